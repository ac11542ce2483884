// An instance's life cycle, its computed properties, and the actions that tell it of changes.

#include "hostsupport/effect/Instance.h"

#include <cmath>
#include <cstdio>

#include "hostsupport/effect/ActionArgs.h"
#include "hostsupport/effect/ImageEffectPlugin.h"
#include "hostsupport/property/HookValues.h"

namespace OFX::Host::ImageEffect {
namespace {

using Property::eDouble, Property::eInt, Property::ePointer, Property::eString, Property::Exception;

// A dimension of 0 means that the number of values may vary, as it does for the list of planes.
const Property::PropSpecs instanceProperties = {
    {kOfxImageEffectPropContext, eString, 1},       {kOfxPropInstanceData, ePointer, 1},
    {kOfxImageEffectPropPluginHandle, ePointer, 1}, {kOfxPropIsInteractive, eInt, 1},
    {kOfxImageEffectPropInAnalysis, eInt, 1},       {kOfxImageEffectPropVegasContext, eString, 1},
    {kOmbrixOfxExtraCreatedPlanes, eString, 0},
};

/// Computed on each read.
const Property::PropSpecs projectProperties = {
    {kOfxImageEffectPropProjectSize, eDouble, 2},
    {kOfxImageEffectPropProjectOffset, eDouble, 2},
    {kOfxImageEffectPropProjectExtent, eDouble, 2},
    {kOfxImageEffectPropPixelAspectRatio, eDouble, 1},
    {kOfxImageEffectInstancePropEffectDuration, eDouble, 1},
    {kOfxImageEffectPropFrameRate, eDouble, 1},
};

// Gives one value for the ratio, the duration and the rate, and an x, y pair for the other three.
// A frame rate of 25 comes back as {25}, a project size of 1920 by 1080 as {1920, 1080}. Any other
// name throws, so a property added to projectProperties needs a branch here as well.
Property::HookDoubles projectDoubles(const Instance& effect, const std::string& name) {
    if (name == kOfxImageEffectPropPixelAspectRatio) return {effect.getProjectPixelAspectRatio()};
    if (name == kOfxImageEffectInstancePropEffectDuration) return {effect.getEffectDuration()};
    if (name == kOfxImageEffectPropFrameRate) return {effect.getFrameRate()};

    double x = 0, y = 0;
    if (name == kOfxImageEffectPropProjectSize) {
        effect.getProjectSize(x, y);
    } else if (name == kOfxImageEffectPropProjectOffset) {
        effect.getProjectOffset(x, y);
    } else if (name == kOfxImageEffectPropProjectExtent) {
        effect.getProjectExtent(x, y);
    } else {
        throw Exception(kOfxStatErrUnknown);
    }
    return {x, y};
}

// Asking for the handle loads and describes the plug-in if that has not happened yet, so this call
// can send actions. Null passes through from a missing plug-in or a failed load.
OfxPlugin* loadedPlugin(ImageEffectPlugin* plugin) {
    const PluginHandle* handle = plugin ? plugin->getPluginHandle() : nullptr;
    return handle ? handle->getOfxPlugin() : nullptr;
}

Property::Set reasonArgs(const std::string& reason) {
    return {{kOfxPropChangeReason, eString, 1, reason.c_str()}};
}

}  // namespace

Instance::Instance(ImageEffectPlugin* plugin, Descriptor& descriptor, const std::string& context, bool interactive)
    : Base(descriptor.getProps()), _plugin(plugin), _descriptor(descriptor), _context(context) {
    // The properties have to be added before the values and hooks below are set on them.
    _properties.addProperties(instanceProperties);
    _properties.addProperties(projectProperties);
    _properties.setChainedSet(&descriptor.getProps());
    _properties.setPointerProperty(kOfxImageEffectPropPluginHandle, loadedPlugin(plugin));
    _properties.setStringProperty(kOfxImageEffectPropContext, context);
    _properties.setIntProperty(kOfxPropIsInteractive, interactive);
    // This only registers the object. Reading one of these properties before the subclass is
    // constructed would reach pure virtual functions.
    for (const Property::PropSpec& spec : projectProperties) _properties.setGetHook(spec.name, this);
}

// Copies the clip pointers but not _ownedClips, so the original alone destroys the clips. _created
// keeps its default of false, so the clone owes no destroy action until its own create action
// succeeds.
Instance::Instance(const Instance& other)
    : Base(other),
      SetInstance(other),
      _clipPrefsDirty(other._clipPrefsDirty),
      _continuousSamples(other._continuousSamples),
      _frameVarying(other._frameVarying),
      _outputPreMultiplication(other._outputPreMultiplication),
      _outputFielding(other._outputFielding),
      _outputFrameRate(other._outputFrameRate),
      _plugin(other._plugin),
      _descriptor(other._descriptor),
      _context(other._context),
      _clips(other._clips) {
    // Hooks are taken from every property of the original, which includes those that a subclass
    // hooked. A hook that is the original itself becomes this clone, so that reads use the clone's
    // own state; a hook on another object, or none, is carried over as it is.
    for (const auto& property : other._properties.getProperties()) {
        GetHook* hook = property->getGetHook();
        _properties.setGetHook(property->getName(), hook == &other ? this : hook);
    }
}

Instance::~Instance() {
    // The subclass, which answered the hooks, is gone.
    for (const auto& property : _properties.getProperties()) property->setGetHook(nullptr);
    // The hooks are cleared first because the plug-in may read properties during this action, and
    // the hooks would call functions of the destroyed subclass. If the owner has already sent the
    // action, _created is false and nothing is sent.
    Instance::destroyInstanceAction();
}

OfxStatus Instance::populate() {
    const OfxStatus status = populateClips();
    return status == kOfxStatOK ? populateParams() : status;
}

OfxStatus Instance::populateClips() {
    int index = 0;
    for (const auto& descriptor : _descriptor.getClipsByOrder()) {
        // The index follows the order of declaration from 0: with clips Source and Output declared
        // in that order, Source gets 0 and Output 1.
        auto clip = newClipInstance(this, descriptor.get(), index++);
        if (!clip) return kOfxStatFailed;
        // _ownedClips holds the clip and _clips only points to it, which lets a render clone share
        // the map without owning anything. Clips made before a failure stay owned here and go with
        // the instance.
        _clips[descriptor->getName()] = _ownedClips.emplace_back(std::move(clip)).get();
    }
    return kOfxStatOK;
}

OfxStatus Instance::populateParams() {
    // Children are collected by the name of their parent and attached after the loop, because a
    // group may be declared after its members. If A and B both name G as parent, G receives {A, B}
    // in the order of declaration.
    std::map<std::string, std::vector<Param::Instance*>> childrenByParent;
    for (const auto& descriptor : _descriptor.getParamList()) {
        auto owned = newParam(descriptor->getName(), *descriptor);
        // Kept because owned is empty once it has been moved into addParam.
        Param::Instance* param = owned.get();
        if (!param) return kOfxStatFailed;
        if (const OfxStatus status = addParam(descriptor->getName(), std::move(owned)); status != kOfxStatOK)
            return status;
        if (!param->getParentName().empty()) childrenByParent[param->getParentName()].push_back(param);
    }
    for (auto& [parent, children] : childrenByParent) {
        // A parent name that is unknown, or belongs to a parameter that is not a group, is skipped
        // without an error.
        if (auto* group = dynamic_cast<Param::GroupInstance*>(getParam(parent)))
            group->setChildren(std::move(children));
    }
    return kOfxStatOK;
}

Interact::Descriptor& Instance::getOverlayDescriptor(int bitDepthPerComponent, bool hasAlpha) {
    return _descriptor.getOverlayDescriptor(bitDepthPerComponent, hasAlpha);
}

ClipInstance* Instance::getClip(const std::string& name) const {
    const auto found = _clips.find(name);
    return found == _clips.end() ? nullptr : found->second;
}

ClipInstance* Instance::getNthClip(int index) const {
    // The lookup by name goes through the virtual getClip, so a subclass that overrides it also
    // decides what is returned here.
    return getClip(_descriptor.getClipsByOrder().at(index)->getName());
}

bool Instance::checkClipConnectionStatus() const {
    // An effect without clips counts as connected.
    return std::all_of(_clips.begin(), _clips.end(),
                       [](const auto& clip) { return clip.second->isOptional() || clip.second->getConnected(); });
}

std::unique_ptr<Memory::Instance> Instance::imageMemoryAlloc(size_t byteCount) {
    return Memory::suppliedOrPlain(newMemoryInstance(byteCount), byteCount);
}

std::unique_ptr<Memory::Instance> Instance::newMemoryInstance(size_t) {
    return nullptr;
}

bool Instance::isInViewportParam(const std::string& name) const {
    return contains(kOmbrixOfxParamPropInViewerContextParamsOrder, name);
}

const std::vector<std::string>& Instance::getUserCreatedPlanes() const {
    // Static, so that the returned reference stays valid after the call.
    static const std::vector<std::string> none;
    return none;
}

// Lets the subclass add to the arguments before the call and look at the outputs after it. When
// the plug-in cannot be loaded, none of these functions runs.
OfxStatus Instance::mainEntry(const char* action, const void* handle, Property::Set* inArgs, Property::Set* outArgs) {
    const OfxPlugin* plugin = loadedPlugin(_plugin);
    if (!plugin) return kOfxStatFailed;
    if (inArgs) setCustomInArgs(action, *inArgs);
    if (outArgs) setCustomOutArgs(action, *outArgs);
    const OfxStatus status = EntryPoint::of(*plugin).call(action, handle, handleOf(inArgs), handleOf(outArgs));
    // Called for failures too, so an override has to check the status before it relies on the
    // outputs.
    if (outArgs) examineOutArgs(action, status, *outArgs);
    return status;
}

void Instance::setCustomInArgs(const char*, Property::Set&) {}

void Instance::setCustomOutArgs(const char*, Property::Set&) {}

void Instance::examineOutArgs(const char*, OfxStatus, const Property::Set&) {}

OfxStatus Instance::createInstanceAction() {
    // The preferences come first, so that the clips already have them if the plug-in asks during
    // its create action.
    setDefaultClipPreferences();
    return sendCreateInstance();
}

OfxStatus Instance::sendCreateInstance() {
    const OfxStatus status = send(kOfxActionCreateInstance);
    // From here on a destroy action is due, and parameter changes made by the plug-in are reported
    // back to it.
    if (succeeded(status)) _created = true;
    return status;
}

OfxStatus Instance::destroyInstanceAction() {
    if (!_created) return kOfxStatFailed;
    // Cleared before sending, so that a parameter the plug-in changes while being destroyed starts
    // no change actions, and a second call sends nothing.
    _created = false;
    return send(kOfxActionDestroyInstance);
}

OfxStatus Instance::beginInstanceChangedAction(const std::string& reason) {
    Property::Set inArgs = reasonArgs(reason);
    return send(kOfxActionBeginInstanceChanged, &inArgs);
}

OfxStatus Instance::paramInstanceChangedAction(const std::string& name, const std::string& reason, OfxTime time,
                                               const OfxPointD& renderScale) {
    // Done before the checks, so the preferences become dirty even when the action is then refused
    // for an unknown name or a NaN time.
    if (isClipPreferencesSlaveParam(name)) _clipPrefsDirty = true;
    if (!getParam(name) || std::isnan(time)) return kOfxStatFailed;
    Property::Set inArgs = Args::instanceChanged(kOfxTypeParameter, name, reason, time, renderScale);
    inArgs.createProperty(Args::view);
    return send(kOfxActionInstanceChanged, &inArgs);
}

OfxStatus Instance::clipInstanceChangedAction(const std::string& name, const std::string& reason, OfxTime time,
                                              const OfxPointD& renderScale) {
    if (std::isnan(time)) return kOfxStatFailed;
    // Any clip change makes the preferences dirty, even one for a name that is not found below. A
    // NaN time has already returned and leaves them as they were.
    _clipPrefsDirty = true;
    ClipInstance* clip = getClip(name);
    return clip ? clip->instanceChangedAction(reason, time, renderScale) : kOfxStatFailed;
}

OfxStatus Instance::endInstanceChangedAction(const std::string& reason) {
    Property::Set inArgs = reasonArgs(reason);
    return send(kOfxActionEndInstanceChanged, &inArgs);
}

void Instance::paramChangedByPlugin(Param::Instance* param) {
    // While the create action runs _created is still false, so values that the plug-in sets there
    // cause no change actions.
    if (!_created) return;
    const OfxTime time = getFrameRecursive();
    // The scale is 1 by 1 unless the host's function overwrites it.
    OfxPointD renderScale{1, 1};
    getRenderScaleRecursive(renderScale.x, renderScale.y);

    // The change is sent between a begin and an end with the same reason. The statuses are not
    // looked at, so the end follows even when an earlier action fails.
    beginInstanceChangedAction(kOfxChangePluginEdited);
    paramInstanceChangedAction(param->getName(), kOfxChangePluginEdited, time, renderScale);
    endInstanceChangedAction(kOfxChangePluginEdited);
}

OfxStatus Instance::purgeCachesAction() {
    return send(kOfxActionPurgeCaches);
}

OfxStatus Instance::syncPrivateDataAction() {
    Property::Int* needsSyncing = _properties.fetchIntProperty(kOfxPropParamSetNeedsSyncing);
    // A flag of 0 means there is nothing to sync, and the plug-in is not called. Without such a
    // property the action is sent each time.
    if (needsSyncing && needsSyncing->getValue(0) == 0) return kOfxStatReplyDefault;
    const OfxStatus status = send(kOfxActionSyncPrivateData);
    // Lowered whatever the status, so the next call sends nothing until the flag is raised again.
    if (needsSyncing) needsSyncing->setValue(0, 0);
    return status;
}

OfxStatus Instance::beginInstanceEditAction() {
    return send(kOfxActionBeginInstanceEdit);
}

OfxStatus Instance::endInstanceEditAction() {
    return send(kOfxActionEndInstanceEdit);
}

OfxStatus Instance::dialog(void* userData) {
    Property::Set inArgs = {{kOfxPropInstanceData, ePointer, 1}};
    // The pointer travels in the arguments of this action; the instance's own property of the same
    // name is not touched.
    inArgs.setPointerProperty(kOfxPropInstanceData, userData);
    return send(kOfxActionDialog, &inArgs);
}

double Instance::getDoubleProperty(const std::string& name, int index) const {
    // Each read computes all values of the property and picks one: index 1 of a 1920 by 1080
    // project size gives 1080.
    return projectDoubles(*this, name).at(index);
}

void Instance::getDoublePropertyN(const std::string& name, double* values, int count) const {
    projectDoubles(*this, name).copyTo(values, count);
}

const std::string& Instance::getStringProperty(const std::string& name, int index) const {
    // The planes are the one string property answered here. The constructor does not hook it, so
    // this is reached only once some other code has set the hook.
    if (name != kOmbrixOfxExtraCreatedPlanes) throw Exception(kOfxStatErrValue);
    return Property::hookString(getUserCreatedPlanes(), index);
}

void Instance::getStringPropertyN(const std::string& name, const char** values, int count) const {
    if (name != kOmbrixOfxExtraCreatedPlanes) throw Exception(kOfxStatErrValue);
    Property::copyHookStrings(getUserCreatedPlanes(), values, count);
}

// Throws for every name, so a subclass that hooks a property of varying length has to override it.
int Instance::getDimension(const std::string& name) const {
    std::printf("failing in %s with name=%s\n", __PRETTY_FUNCTION__, name.c_str());
    throw Exception(kOfxStatErrMissingHostFeature);
}

void Instance::reset(const std::string&) {
    std::printf("failing in %s\n", __PRETTY_FUNCTION__);
    throw Exception(kOfxStatErrMissingHostFeature);
}

// Prints and returns, unlike getDimension and reset, so a notification does not interrupt the
// property change that caused it.
void Instance::notify(const std::string&, bool, int) {
    std::printf("failing in %s\n", __PRETTY_FUNCTION__);
}

}  // namespace OFX::Host::ImageEffect
