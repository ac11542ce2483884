// The making of a plug-in's instance inside a node, its render clones, and what the plug-in says of itself.

#include <limits>
#include <stdexcept>

#include "engine/app/AppInstance.h"
#include "engine/app/PluginIds.h"
#include "engine/base/time/TimeLine.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/Node.h"
#include "engine/ofx/clip/OfxClipInstance.h"
#include "engine/ofx/effect/ActionScopes.h"
#include "engine/ofx/effect/OfxEffectInstance.h"
#include "engine/ofx/effect/OfxImageEffectInstance.h"
#include "engine/ofx/effect/OfxOverlayInteract.h"
#include "engine/serialization/NodeSerialization.h"
#include "hostsupport/effect/ImageEffectPlugin.h"

namespace Ombrix {
namespace {

constexpr char kRotoClipName[] = "Roto";

// For actions in which reply-default counts as done, such as creating an instance. Populating is
// stricter and accepts OK alone.
bool succeeded(int status) {
    return status == kOfxStatOK || status == kOfxStatReplyDefault;
}

}  // namespace

// The preferences lock is made here once and then shared with the render clones.
OfxEffectInstance::OfxEffectInstance(const NodePtr& node)
    : AbstractOfxEffectInstance(node), _preferencesLock(std::make_shared<PreferencesLock>()) {
    connect(this, &OfxEffectInstance::syncPrivateDataRequested, this, &OfxEffectInstance::onSyncPrivateDataRequested);
}

// Builds a render clone's shell. It shares the original's clips and preferences lock, so a change
// made under the lock waits for actions of the clones as well. The plug-in's instance isn't
// copied: _effect stays empty until createRenderClone fills it. Atomics can't be copied, hence the
// load() calls.
OfxEffectInstance::OfxEffectInstance(const OfxEffectInstance& other)
    : AbstractOfxEffectInstance(other),
      _plugin(other._plugin),
      _pluginID(other._pluginID),
      _context(other._context),
      _traits(other._traits),
      _sequentialPreference(other._sequentialPreference),
      _clipsInfos(other._clipsInfos),
      _outputClip(other._outputClip),
      _preferencesLock(other._preferencesLock),
      _output(other._output),
      _overlaysHandleRenderScale(other._overlaysHandleRenderScale),
      _created(other._created.load()),
      _initialized(other._initialized.load()),
      _supportsConcurrentGLRenders(other._supportsConcurrentGLRenders.load()),
      _isRenderClone(true) {
    _renderSafety = other._renderSafety.load();
    connect(this, &OfxEffectInstance::syncPrivateDataRequested, this, &OfxEffectInstance::onSyncPrivateDataRequested);
}

OfxEffectInstance::~OfxEffectInstance() {
    // Clones use this instance's clips: they go first.
    if (!_isRenderClone) clearRenderInstances();
    _overlayInteract.reset();
    if (!_effect) return;
    // The parameters' interacts live in knobs, which may outlive this instance; they must go while it still exists.
    for (const KnobIPtr& knob : _isRenderClone ? KnobsVec() : getKnobs()) {
        if (knob && knob->getCustomInteract()) knob->setCustomInteract(nullptr);
    }
    // Comes last, while _effect is still alive. An instance whose creation failed has no _effect
    // and has returned above.
    _effect->destroyInstanceAction();
}

// The instance's properties may have changed since it was made, so they come before the
// descriptor's. Without an instance _plugin must not be null; the callers here test it first.
const OFX::Host::ImageEffect::Base& OfxEffectInstance::properties() const {
    if (_effect) return *_effect;
    return _plugin->getDescriptor();
}

// Order matters throughout: inputs are described from the descriptor, clips and parameters are
// populated, the node gets its knobs and saved values, and then the plug-in's create action runs.
// Failures are reported by exception, after the catch block has dropped the instance.
void OfxEffectInstance::createOfxImageEffectInstance(OFX::Host::ImageEffect::ImageEffectPlugin* plugin,
                                                     OFX::Host::ImageEffect::Descriptor* descriptor,
                                                     ContextEnum context, const NodeSerialization* serialization,
                                                     const CreateNodeArgs& args) {
    // Thrown before a member is changed.
    if (!plugin || !descriptor) throw std::runtime_error("The plug-in has no description in its context.");
    _plugin = plugin;
    _context = context;
    if (context == eContextWriter) {
        _output = true;
        // Readers and writers are settled here, so the later probe, which runs while the answer is
        // still "maybe", skips them.
        setSupportsRenderScaleMaybe(eSupportsNo);
    } else if (context == eContextReader) {
        setSupportsRenderScaleMaybe(eSupportsNo);
    }
    _effect = std::make_unique<OfxImageEffectInstance>(plugin, *descriptor, mapContextToString(context), false);
    try {
        // shared_from_this needs this object to be owned by a shared_ptr already, so the method
        // can't be called from a constructor.
        _effect->setOfxEffectInstance(std::static_pointer_cast<OfxEffectInstance>(shared_from_this()));
        _pluginID = plugin->getIdentifier();
        const NodePtr node = getNode();
        _clipsInfos.clear();
        // The clips themselves don't exist before populate(), so this pass records what the
        // descriptors know. setUpClipsInfos adds the clip pointers at the same indices.
        for (const auto* clip : inputClipsCopyWithoutOutput()) {
            ClipsInfo info;
            info.optional = clip->isOptional();
            info.mask = clip->isMask();
            info.rotoBrush = clip->getName() == kRotoClipName && node && node->isRotoNode();
            _clipsInfos.push_back(info);
        }
        if (node) node->refreshAcceptedBitDepths();
        _traits.multipleClipPARs = _effect->supportsMultipleClipPARs();
        _traits.multipleClipDepths = _effect->supportsMultipleClipDepths();
        _traits.temporalAccess = _effect->temporalAccess();
        _traits.multiPlanar = _effect->isMultiPlanar();
        // As unsigned, a negative value becomes a huge one: -1 turns into 4294967295. The single
        // test against 2 therefore rejects values on both sides of the enum's range.
        const unsigned sequential = static_cast<unsigned>(
            plugin->getDescriptor().getProps().getIntProperty(kOfxImageEffectInstancePropSequentialRender));
        _sequentialPreference =
            sequential <= 2 ? static_cast<SequentialPreferenceEnum>(sequential) : eSequentialPreferenceNotSequential;
        {
            const ScopedChanges changes(this);
            const OfxStatus populated = _effect->populate();
            if (populated != kOfxStatOK) throw std::runtime_error("Error while populating the Ofx image effect");
            setUpClipsInfos();
            _effect->addParamsToTheirParents();
            const std::vector<std::string>& pages =
                descriptor->getProps().getStringValues(kOfxPluginPropParamPageOrder);
            if (!pages.empty() && node) node->setPagesOrder({pages.begin(), pages.end()});
            // Before the create action, so the plug-in finds the saved parameter values when it
            // reads them there.
            setUpNode(serialization, args);

            OfxStatus status = kOfxStatFailed;
            {
                // This scope ends before the status is examined; preference changes the plug-in
                // asked for while being created run at that point, if no outer read is open.
                const PreferencesLock::Reader reading(*_preferencesLock);
                status = _effect->createInstanceAction();
            }
            // Set even if the action failed; the catch block takes it back.
            _created = true;
            if (!succeeded(status)) {
                QString message;
                int type = 0;
                const NodePtr container = node ? node->getIOContainer() : nullptr;
                // A node inside a reader or writer container shows its messages on the container,
                // so that is asked first. If no message is found, a generic text is thrown.
                if (const NodePtr messenger = container ? container : node)
                    messenger->getPersistentMessage(&message, &type);
                throw std::runtime_error(message.isEmpty() ? std::string("Could not create effect instance for plugin")
                                                           : message.toStdString());
            }
            if (supportsRenderScaleMaybe() == eSupportsMaybe) probeRenderScaleSupport();
            if (serialization && !serialization->isNull && context == eContextReader && node) {
                node->refreshCreatedViews(true);
            }
            // Last, so that _initialized is still false during the probe and the create action, in
            // which _created may already be true.
            _initialized = true;
        }
    } catch (...) {
        // With _effect gone, properties() answers from the descriptor again and the destructor
        // runs no destroy action.
        _effect.reset();
        _created = false;
        _initialized = false;
        throw;
    }
}

// Pairs descriptors and infos by position, which holds because both come from
// inputClipsCopyWithoutOutput in the same order. A missing clip throws, and the creation fails as
// a whole.
void OfxEffectInstance::setUpClipsInfos() {
    const auto descriptors = inputClipsCopyWithoutOutput();
    for (size_t i = 0; i < descriptors.size() && i < _clipsInfos.size(); ++i) {
        auto* clip = dynamic_cast<OfxClipInstance*>(_effect->getClip(descriptors[i]->getName()));
        if (!clip) throw std::runtime_error("The plug-in's input " + descriptors[i]->getName() + " has no clip.");
        ClipsInfo& info = _clipsInfos[i];
        info.clip = clip;
        info.label = clip->getShortLabel();
        info.hint = clip->getHint();
        info.visible = !clip->isSecret();
    }
    _outputClip = dynamic_cast<OfxClipInstance*>(_effect->getClip(kOfxImageEffectOutputClipName));
    if (!_outputClip) throw std::runtime_error("The plug-in has no Output clip.");
}

// Inputs and knobs have to exist before values can be loaded into them. The values from args are
// applied after the saved ones, and the default metadata is set once the parameters have their
// values.
void OfxEffectInstance::setUpNode(const NodeSerialization* serialization, const CreateNodeArgs& args) {
    const NodePtr node = getNode();
    if (!node) return;
    node->createRotoContextConditionnally();
    node->initializeInputs();
    node->initializeKnobs(serialization != nullptr);
    findSpecialKnobs();
    if (serialization && !serialization->isNull) node->loadKnobs(*serialization);
    node->setValuesFromSerialization(args);
    setDefaultMetadata();
}

void OfxEffectInstance::findSpecialKnobs() {
    // The type to cast to is taken from the reference being filled. A knob of another type gives
    // an empty reference, and a missing name leaves the reference as it was, so users of these
    // references have to check them.
    const auto find = [this](const char* name, auto& reference) {
        using Knob = typename std::decay_t<decltype(reference)>::element_type;
        if (const KnobIPtr knob = getKnobByName(name)) reference = std::dynamic_pointer_cast<Knob>(knob);
    };
    find(kOmbrixOfxParamCursorName, _specialKnobs.cursor);
    find(kOmbrixOfxImageEffectSelectionRectangle, _specialKnobs.selectionRectangleState);
    find(kOmbrixOfxParamUndoRedoText, _specialKnobs.undoRedoText);
    find(kOmbrixOfxParamUndoRedoState, _specialKnobs.undoRedoState);
}

// Finds out by trial whether the plug-in accepts a reduced scale, asking for its region of
// definition at full and then at half scale. The region itself is not used, just the status.
void OfxEffectInstance::probeRenderScaleSupport() {
    double first = std::numeric_limits<int>::min();
    double last = std::numeric_limits<int>::max();
    getFrameRange(&first, &last);
    // An unbounded end can't serve as a frame to probe. A range of 1 to 100 is probed at frame 1;
    // an unbounded one at the timeline's current frame, or at 0 without a timeline.
    if (first == std::numeric_limits<int>::min() || last == std::numeric_limits<int>::max()) {
        const AppInstancePtr app = getApp();
        const TimeLinePtr timeLine = app ? app->getTimeLine() : nullptr;
        first = timeLine ? timeLine->currentFrame() : 0;
    }
    RectD rod;
    // A failure at full scale says nothing about scaling, so the setting stays "maybe".
    if (!succeeded(runRegionOfDefinitionAction(first, RenderScale(1., 1.), ViewIdx(0), &rod))) return;
    const bool halfScale = succeeded(runRegionOfDefinitionAction(first, RenderScale(0.5, 0.5), ViewIdx(0), &rod));
    setSupportsRenderScaleMaybe(halfScale ? eSupportsYes : eSupportsNo);
}

// Makes a second plug-in instance over the same clips. Returns null when there is no instance to
// copy or when the plug-in refuses to create another.
EffectInstancePtr OfxEffectInstance::createRenderClone() {
    if (!_effect) return nullptr;
    std::shared_ptr<OfxEffectInstance> clone(new OfxEffectInstance(*this));
    clone->_effect = std::make_unique<OfxImageEffectInstance>(*_effect);
    // Before the create action, during which the plug-in can already call back into the host and
    // need the clone.
    clone->_effect->setOfxEffectInstance(clone);
    OfxStatus status = kOfxStatFailed;
    {
        // The lock is the original's, shared by the copy constructor, so preferences hold still
        // for the new instance too.
        const PreferencesLock::Reader reading(*clone->_preferencesLock);
        status = clone->_effect->createInstanceAction();
    }
    if (!succeeded(status)) return nullptr;
    return clone;
}

// The order of this list defines the input numbers used throughout the class. The pointers belong
// to the effect's descriptor, not to the caller.
std::vector<OFX::Host::ImageEffect::ClipDescriptor*> OfxEffectInstance::inputClipsCopyWithoutOutput() const {
    std::vector<OFX::Host::ImageEffect::ClipDescriptor*> clips;
    if (!_effect) return clips;
    for (const auto& clip : _effect->getDescriptor().getClipsByOrder()) {
        if (!clip->isOutput()) clips.push_back(clip.get());
    }
    return clips;
}

// What the plug-in says of itself

std::string OfxEffectInstance::getPluginID() const {
    // Falls back on the plug-in while the creation hasn't stored the identifier yet.
    return _pluginID.empty() && _plugin ? _plugin->getIdentifier() : _pluginID;
}

std::string OfxEffectInstance::getPluginLabel() const {
    if (!_plugin) return {};
    const auto& props = properties();
    return makePluginLabel(props.getShortLabel(), props.getLabel(), props.getLongLabel());
}

std::string OfxEffectInstance::getShortLabel() const {
    return _plugin ? properties().getShortLabel() : std::string();
}

std::string OfxEffectInstance::getPluginDescription() const {
    return _effect ? _effect->getProps().getStringProperty(kOfxPropPluginDescription) : std::string();
}

bool OfxEffectInstance::isPluginDescriptionInMarkdown() const {
    return _effect && _effect->isPluginDescriptionInMarkdown();
}

void OfxEffectInstance::getPluginGrouping(std::list<std::string>* grouping) const {
    if (!_plugin) return;
    QStringList levels = makePluginGrouping(getPluginID(), properties().getPluginGrouping());
    // A grouping with a single empty level would leave the plug-in without a menu entry name, so
    // it goes under "Misc".
    if (levels == QStringList{QString()}) levels = QStringList{"Misc"};
    for (const QString& level : levels) grouping->push_back(level.toStdString());
}

int OfxEffectInstance::getMajorVersion() const {
    return _plugin ? _plugin->getVersionMajor() : 0;
}

int OfxEffectInstance::getMinorVersion() const {
    return _plugin ? _plugin->getVersionMinor() : 0;
}

bool OfxEffectInstance::isVideoReader() const {
    return isReader() && getPluginID() == kPluginIdOfxReadFFmpeg;
}

bool OfxEffectInstance::isVideoWriter() const {
    return isWriter() && getPluginID() == kPluginIdOfxWriteFFmpeg;
}

// Goes by the contexts the plug-in declares, not by the one this instance was created in. Readers
// count as generators.
bool OfxEffectInstance::isGenerator() const {
    if (!_plugin) return false;
    const std::set<std::string>& contexts = _plugin->getContexts();
    return contexts.count(kOfxImageEffectContextGenerator) || contexts.count(kOfxImageEffectContextReader);
}

bool OfxEffectInstance::isFilter() const {
    if (!_plugin) return false;
    const std::set<std::string>& contexts = _plugin->getContexts();
    if (contexts.count(kOfxImageEffectContextFilter)) return true;
    // The general context says nothing about inputs, so at least one is required. Before the
    // creation has filled _clipsInfos, such a plug-in isn't reported as a filter.
    return contexts.count(kOfxImageEffectContextGeneral) && !_clipsInfos.empty();
}

// Inputs

OfxClipInstance* OfxEffectInstance::getClipCorrespondingToInput(int inputNb) const {
    if (inputNb < 0 || inputNb >= static_cast<int>(_clipsInfos.size())) return nullptr;
    return _clipsInfos[inputNb].clip;
}

int OfxEffectInstance::getClipInputNumber(const OfxClipInstance* clip) const {
    for (size_t i = 0; i < _clipsInfos.size(); ++i) {
        if (_clipsInfos[i].clip == clip) return static_cast<int>(i);
    }
    // The output is -1, in line with addAcceptedComponents, which takes negative numbers as the
    // output. A clip that is neither an input nor the output gives 0.
    return clip == _outputClip ? -1 : 0;
}

std::string OfxEffectInstance::getInputLabel(int inputNb) const {
    // A reader shows this fixed text for its input, whatever the clip is called.
    if (_context == eContextReader) return "Sync";
    const OfxClipInstance* clip = getClipCorrespondingToInput(inputNb);
    return clip ? clip->getShortLabel() : std::string();
}

std::string OfxEffectInstance::getInputHint(int inputNb) const {
    if (_context == eContextReader) return "Sync";
    const OfxClipInstance* clip = getClipCorrespondingToInput(inputNb);
    return clip ? clip->getHint() : std::string();
}

bool OfxEffectInstance::isInputOptional(int inputNb) const {
    return inputNb >= 0 && inputNb < getNInputs() && _clipsInfos[inputNb].optional;
}

bool OfxEffectInstance::isInputMask(int inputNb) const {
    return inputNb >= 0 && inputNb < getNInputs() && _clipsInfos[inputNb].mask;
}

bool OfxEffectInstance::isInputRotoBrush(int inputNb) const {
    return inputNb >= 0 && inputNb < getNInputs() && _clipsInfos[inputNb].rotoBrush;
}

int OfxEffectInstance::getRotoBrushInputIndex() const {
    for (int i = 0; i < getNInputs(); ++i) {
        if (_clipsInfos[i].rotoBrush) return i;
    }
    return -1;
}

// Keeps the stored info and the node's input in step when the plug-in renames a clip. The info is
// updated even if the node is already gone.
void OfxEffectInstance::onClipLabelChanged(int inputNb, const std::string& label) {
    if (inputNb < 0 || inputNb >= getNInputs()) return;
    _clipsInfos[inputNb].label = label;
    if (const NodePtr node = getNode()) node->setInputLabel(inputNb, label);
}

void OfxEffectInstance::onClipHintChanged(int inputNb, const std::string& hint) {
    if (inputNb < 0 || inputNb >= getNInputs()) return;
    _clipsInfos[inputNb].hint = hint;
    if (const NodePtr node = getNode()) node->setInputHint(inputNb, hint);
}

void OfxEffectInstance::onClipSecretChanged(int inputNb, bool isSecret) {
    if (inputNb < 0 || inputNb >= getNInputs()) return;
    // Secret is the opposite of visible, here as in setUpClipsInfos: a clip made secret hides its
    // input on the node.
    _clipsInfos[inputNb].visible = !isSecret;
    if (const NodePtr node = getNode()) node->setInputVisible(inputNb, !isSecret);
}

}  // namespace Ombrix
