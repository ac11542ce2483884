#pragma once

#include <cstdarg>

#include "hostsupport/param/Descriptor.h"

namespace OFX::Host::Param {

class SetInstance;

/// A live parameter. It holds a copy of its descriptor's properties but no value: that belongs to the host's subclass.
class Instance : public Base, public Property::NotifyHook {
public:
    /// `set` may be null.
    Instance(Descriptor& descriptor, SetInstance* set);

    SetInstance* getParamSetInstance() const { return _set; }
    Instance* getParentInstance() const { return _parent; }
    void setParentInstance(Instance* parent) { _parent = parent; }

    /// A null range copies every keyframe.
    virtual OfxStatus copyFrom(const Instance& other, OfxTime offset, const OfxRangeD* range);

    /// Each is called after its property was written, by the plug-in or by the host.
    virtual void setEnabled() {}
    virtual void setSecret() {}
    virtual void setLabel() {}
    virtual void setHint() {}
    virtual void setDefault() {}
    virtual void setRange() {}
    virtual void setDisplayRange() {}
    virtual void setEvaluateOnChange() {}

    /// Likewise, but only for a parameter that the set shows in the viewer.
    virtual void setInViewportLabel() {}
    virtual void setInViewportSecret() {}

    /// The suite's value calls, with the plug-in's variable arguments. kOfxStatErrUnsupported by default. Any thread.
    virtual OfxStatus getV(va_list args);
    virtual OfxStatus getV(OfxTime time, va_list args);
    virtual OfxStatus setV(va_list args);
    virtual OfxStatus setV(OfxTime time, va_list args);
    virtual OfxStatus deriveV(OfxTime time, va_list args);
    virtual OfxStatus integrateV(OfxTime time1, OfxTime time2, va_list args);

    void notify(const std::string& name, bool singleValue, int indexOrCount) override;

private:
    SetInstance* _set;
    Instance* _parent = nullptr;
};

/// The keyframes of a parameter. Each operation answers kOfxStatErrMissingHostFeature by default.
class KeyframeParam {
public:
    virtual ~KeyframeParam() = default;

    virtual OfxStatus getNumKeys(unsigned int& count) const;
    virtual OfxStatus getKeyTime(int nth, OfxTime& time) const;

    /// The key at the time (direction 0), before it (negative) or after it (positive).
    virtual OfxStatus getKeyIndex(OfxTime time, int direction, int& index) const;
    virtual OfxStatus deleteKey(OfxTime time);
    virtual OfxStatus deleteAllKeys();
};

class PushbuttonInstance : public Instance, public KeyframeParam {
public:
    using Instance::Instance;
};

class GroupInstance : public Instance {
public:
    GroupInstance(Descriptor& descriptor, SetInstance* set);

    /// Also makes this group their parent.
    void setChildren(std::vector<Instance*> children);
    const std::vector<Instance*>& getChildren() const { return _children; }

    /// Called after kOfxParamPropGroupOpen was written.
    virtual void setOpen() {}

    void notify(const std::string& name, bool singleValue, int indexOrCount) override;

private:
    std::vector<Instance*> _children;
};

class PageInstance : public Instance {
public:
    using Instance::Instance;

    /// By their index in kOfxParamPropPageChild; unknown names leave gaps. Fixed by the first call that finds any.
    const std::map<int, Instance*>& getChildren() const;

private:
    mutable std::map<int, Instance*> _children;
};

/// The parameters of an effect instance.
class SetInstance : public BaseSet {
public:
    SetInstance() = default;

    /// The copy uses the parameters of `other`, which keeps owning them.
    SetInstance(const SetInstance& other) : _params(other._params), _paramList(other._paramList) {}
    SetInstance& operator=(const SetInstance&) = delete;

    const std::map<std::string, Instance*, std::less<>>& getParams() const { return _params; }

    /// In the order of addition.
    const std::vector<Instance*>& getParamList() const { return _paramList; }

    /// Null for an unknown name.
    Instance* getParam(std::string_view name) const;

    /// kOfxStatErrExists, with the set unchanged, when the name is taken.
    virtual OfxStatus addParam(const std::string& name, std::unique_ptr<Instance> instance);

    virtual std::unique_ptr<Instance> newParam(const std::string& name, Descriptor& descriptor) = 0;
    virtual bool isInViewportParam(const std::string& name) const;

    /// Called after the plug-in has set a value.
    virtual void paramChangedByPlugin(Instance* param) = 0;

    /// Bracket the changes that the user undoes as one.
    virtual OfxStatus editBegin(const std::string& name) = 0;
    virtual OfxStatus editEnd() = 0;

private:
    std::map<std::string, Instance*, std::less<>> _params;
    std::vector<Instance*> _paramList;
    std::vector<std::unique_ptr<Instance>> _owned;
};

}  // namespace OFX::Host::Param
