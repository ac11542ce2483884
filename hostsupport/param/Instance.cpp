/*
 * Links writes to a parameter's properties with virtual calls that the host's subclass can
 * override. One table pairs property names with member functions: the constructor registers a hook
 * for its entries, and notify looks the written name up in it again. Value and keyframe operations
 * get default answers here that report them as unavailable. Groups and pages find their children
 * as plain pointers, while a set owns the instances added to it and looks them up by name.
 */
#include "hostsupport/param/Instance.h"

namespace OFX::Host::Param {
namespace {

struct Callback {
    std::string_view property;
    void (Instance::*function)();
    // Checked when hooks are registered, not in notify: without a hook for the property, the write
    // is not reported to the instance.
    bool onlyInViewer = false;
};

// Minimum and maximum share one function, so writing both of them calls setRange twice, the first
// time with only one of the two new values in place. The same holds for the display range.
constexpr Callback callbacks[] = {
    {kOfxParamPropEnabled, &Instance::setEnabled},
    {kOfxParamPropSecret, &Instance::setSecret},
    {kOfxPropLabel, &Instance::setLabel},
    {kOfxParamPropDefault, &Instance::setDefault},
    {kOfxParamPropHint, &Instance::setHint},
    {kOfxParamPropMin, &Instance::setRange},
    {kOfxParamPropMax, &Instance::setRange},
    {kOfxParamPropDisplayMin, &Instance::setDisplayRange},
    {kOfxParamPropDisplayMax, &Instance::setDisplayRange},
    {kOfxParamPropEvaluateOnChange, &Instance::setEvaluateOnChange},
    {kOmbrixOfxParamPropInViewerContextLabel, &Instance::setInViewportLabel, true},
    {kOmbrixOfxParamPropInViewerContextSecret, &Instance::setInViewportSecret, true},
};

}  // namespace

Instance::Instance(Descriptor& descriptor, SetInstance* set)
    : Base(descriptor.getName(), descriptor.getType(), descriptor.getProperties()), _set(set) {
    // Without a set the parameter counts as not shown in the viewer. The set is asked once, here,
    // so a later change of its answer adds no hooks.
    const bool inViewer = set && set->isInViewportParam(getName());
    for (const Callback& callback : callbacks) {
        if (inViewer || !callback.onlyInViewer) _properties.addNotifyHook(callback.property, this);
    }
}

void Instance::notify(const std::string& name, bool, int) {
    for (const Callback& callback : callbacks) {
        if (callback.property == name) (this->*callback.function)();
    }
}

OfxStatus Instance::copyFrom(const Instance&, OfxTime, const OfxRangeD*) {
    return kOfxStatErrMissingHostFeature;
}

OfxStatus Instance::getV(va_list) {
    return kOfxStatErrUnsupported;
}

OfxStatus Instance::getV(OfxTime, va_list) {
    return kOfxStatErrUnsupported;
}

OfxStatus Instance::setV(va_list) {
    return kOfxStatErrUnsupported;
}

OfxStatus Instance::setV(OfxTime, va_list) {
    return kOfxStatErrUnsupported;
}

OfxStatus Instance::deriveV(OfxTime, va_list) {
    return kOfxStatErrUnsupported;
}

OfxStatus Instance::integrateV(OfxTime, OfxTime, va_list) {
    return kOfxStatErrUnsupported;
}

OfxStatus KeyframeParam::getNumKeys(unsigned int&) const {
    return kOfxStatErrMissingHostFeature;
}

OfxStatus KeyframeParam::getKeyTime(int, OfxTime&) const {
    return kOfxStatErrMissingHostFeature;
}

OfxStatus KeyframeParam::getKeyIndex(OfxTime, int, int&) const {
    return kOfxStatErrMissingHostFeature;
}

OfxStatus KeyframeParam::deleteKey(OfxTime) {
    return kOfxStatErrMissingHostFeature;
}

OfxStatus KeyframeParam::deleteAllKeys() {
    return kOfxStatErrMissingHostFeature;
}

GroupInstance::GroupInstance(Descriptor& descriptor, SetInstance* set) : Instance(descriptor, set) {
    // The shared table has no entry for this property, so the group registers the hook itself and
    // handles it in its own notify.
    _properties.addNotifyHook(kOfxParamPropGroupOpen, this);
}

void GroupInstance::setChildren(std::vector<Instance*> children) {
    _children = std::move(children);
    for (Instance* child : _children) {
        // A null child stays in the list but gets no parent, so users of getChildren must expect
        // null entries.
        if (child) child->setParentInstance(this);
    }
}

void GroupInstance::notify(const std::string& name, bool singleValue, int indexOrCount) {
    // The base must be called too, or the group would lose setEnabled, setLabel and the other
    // shared callbacks.
    Instance::notify(name, singleValue, indexOrCount);
    if (name == kOfxParamPropGroupOpen) setOpen();
}

const std::map<int, Instance*>& PageInstance::getChildren() const {
    // An empty map means not resolved yet. A call made before the set holds the children finds
    // none, and the next call tries again; once one is found, the map stays as it is, even if more
    // children are added later.
    if (_children.empty() && getParamSetInstance()) {
        int index = 0;
        for (const std::string& name : _properties.getStringValues(kOfxParamPropPageChild)) {
            if (Instance* child = getParamSetInstance()->getParam(name)) _children[index] = child;
            // Counts unknown names as well, so each key is the position in the property. With a,
            // x, b and no parameter x, the keys are 0 and 2.
            ++index;
        }
    }
    return _children;
}

Instance* SetInstance::getParam(std::string_view name) const {
    const auto found = _params.find(name);
    return found == _params.end() ? nullptr : found->second;
}

OfxStatus SetInstance::addParam(const std::string& name, std::unique_ptr<Instance> instance) {
    // The map is tried first, so a taken name leaves both lists untouched. The rejected instance
    // is then destroyed with the argument.
    if (!_params.emplace(name, instance.get()).second) return kOfxStatErrExists;
    _paramList.push_back(instance.get());
    // Moved last, since the pointer is empty afterwards and the two lines above still need it.
    _owned.push_back(std::move(instance));
    return kOfxStatOK;
}

bool SetInstance::isInViewportParam(const std::string&) const {
    return false;
}

}  // namespace OFX::Host::Param
