// The engine's render actions, answered by the plug-in's.

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "engine/app/AppInstance.h"
#include "engine/effect/EffectImplementation.h"
#include "engine/effect/state/EffectTLSData.h"
#include "engine/image/Image.h"
#include "engine/node/Node.h"
#include "engine/node/NodeMetadata.h"
#include "engine/ofx/clip/OfxClipInstance.h"
#include "engine/ofx/effect/ActionScopes.h"
#include "engine/ofx/effect/OfxEffectInstance.h"
#include "engine/ofx/effect/OfxGLContextEffectData.h"
#include "engine/ofx/effect/OfxImageEffectInstance.h"
#include "engine/project/Project.h"
#include "hostsupport/property/Property.h"

namespace Ombrix {
namespace {

// Passes the engine's render questions, from region of definition to the render itself, to the
// plug-in's instance and turns its OFX answers into engine types. A call typically opens a scope
// that gives this thread's clips their view and scale level, takes a reader of the preferences
// lock, runs the action and leaves the scope before it interprets the answer. Metadata travels the
// other way: getPreferredMetadata first writes it onto the clips through the lock, then asks the
// plug-in for its preferences. What is learnt about render scale support and thread safety is
// remembered for later calls.
constexpr double kNoFirstFrame = std::numeric_limits<int>::min();
// With kNoFirstFrame this marks a range without limits. getFrameRange compares inputs' bounds with
// both values by equality, which is exact because a double holds every 32-bit int.
constexpr double kNoLastFrame = std::numeric_limits<int>::max();
constexpr OfxStatus kOfxStatErrImageFormatStatus = 1000;

// A default reply counts as success here. Callers for which the default means something else, such
// as isIdentity, getFrameRange and render, compare with kOfxStatOK themselves.
bool succeeded(int status) {
    return status == kOfxStatOK || status == kOfxStatReplyDefault;
}

bool isFullScale(const RenderScale& scale) {
    return scale.x == 1. && scale.y == 1.;
}

// The level comes from the horizontal scale alone, so scale.y has no say in it.
unsigned levelOf(const RenderScale& scale) {
    return Image::getLevelFromScale(scale.x);
}

// Gives null both when there is no context data and when the data is of another type, since
// dynamic_cast of a null pointer is null too.
void* pluginContextData(const OpenGLContextEffectDataPtr& data) {
    const auto* ours = dynamic_cast<const OfxGLContextEffectData*>(data.get());
    return ours ? ours->pluginData : nullptr;
}

/// Whether an input that this thread's render action fetched failed to render.
bool anInputFailed(const EffectInstance& effect) {
    // Each link may be absent, for instance on a thread that has no render arguments set. An
    // absent link means that no input failure is known, so the answer is false.
    const auto tls = effect.implementation().tlsData->getTLSData();
    return tls && tls->currentRenderArgs && tls->currentRenderArgs->inputFailed && *tls->currentRenderArgs->inputFailed;
}

/// A reader of the preferences, unless the effect asks from deep inside its own actions.
class OptionalReader {
public:
    // With take false the optional stays empty and the object does nothing. Otherwise the reader
    // is built in place and held until the end of the enclosing scope.
    OptionalReader(PreferencesLock& lock, bool take) {
        if (take) _reader.emplace(lock);
    }

private:
    std::optional<PreferencesLock::Reader> _reader;
};

/// Marks an action of an effect as running on this thread for the scope, unless it runs there already. A plug-in that
/// asks its own output for what the action answers would otherwise be asked again without end.
class OwnAction {
public:
    OwnAction(std::vector<const OfxEffectInstance*>& running, const OfxEffectInstance* effect)
        : _running(running), _nested(std::find(running.begin(), running.end(), effect) != running.end()) {
        // A nested marker adds nothing, so an effect stands at most once in the list and the
        // marker that pushed it is the one that pops it.
        if (!_nested) _running.push_back(effect);
    }
    ~OwnAction() {
        // pop_back removes the right entry because markers are scoped locals: those made later on
        // this thread are destroyed earlier.
        if (!_nested) _running.pop_back();
    }
    // A copy would pop the same entry a second time.
    OwnAction(const OwnAction&) = delete;
    OwnAction& operator=(const OwnAction&) = delete;

    bool nested() const { return _nested; }

private:
    std::vector<const OfxEffectInstance*>& _running;
    const bool _nested;
};

// The lists are per thread, so the same effect answering on another thread does not count as
// nested. They are separate per action, so a plug-in may read its time domain while it gives its
// region.
thread_local std::vector<const OfxEffectInstance*> tGivingRegionOfDefinition;
thread_local std::vector<const OfxEffectInstance*> tGivingTimeDomain;

}  // namespace

int OfxEffectInstance::runRegionOfDefinitionAction(double time, const RenderScale& scale, ViewIdx view, RectD* rod) {
    // Its own output's region is what the plug-in is giving: it is not known yet.
    const OwnAction own(tGivingRegionOfDefinition, this);
    if (own.nested()) return kOfxStatFailed;
    const ClipsThreadStorageSetter clips(*_effect, view, levelOf(scale));
    // From the second recursion level on no reader is taken. One raise, as in
    // getPreferredMetadata, still leaves the level at which an otherwise outermost call takes it.
    const OptionalReader reading(*_preferencesLock, getRecursionLevel() < 2);
    OfxRectD answer{};
    OfxStatus status;
    try {
        // The answer goes to a local first, and *rod is written on success alone. A caller's
        // rectangle therefore survives a failed, nested or throwing action.
        status = _effect->getRegionOfDefinitionAction(time, {scale.x, scale.y}, view, answer);
    } catch (const OFX::Host::Property::Exception& error) {
        // The host refuses to read back a NaN that the plug-in wrote into its answer.
        if (error.getStatus() != kOfxStatErrValue) throw;
        setPersistentMessage(eMessageTypeError, tr("%1 gave a region of definition that is not a number (%2).")
                                                    .arg(QString::fromStdString(getScriptName_mt_safe()),
                                                         QString::fromLatin1(error.what()))
                                                    .toStdString());
        return kOfxStatErrValue;
    }
    if (succeeded(status)) *rod = RectD(answer.x1, answer.y1, answer.x2, answer.y2);
    return status;
}

// Looks for an unconnected clip that is neither optional nor a mask. Entries without a clip are
// passed over, and an effect with no clips lacks nothing.
bool OfxEffectInstance::lacksMandatoryInput() const {
    for (const ClipsInfo& info : _clipsInfos) {
        if (info.clip && !info.clip->getIsOptional() && !info.clip->getIsMask() && !info.clip->getConnected()) {
            return true;
        }
    }
    return false;
}

// Besides giving the region, this settles whether the plug-in supports render scales while that is
// still eSupportsMaybe. Once it is known to be eSupportsNo, a call at any scale but 1 fails
// without running the action.
StatusEnum OfxEffectInstance::getRegionOfDefinition(std::uint64_t /*hash*/, double time, const RenderScale& scale,
                                                    ViewIdx view, RectD* rod) {
    if (!_initialized || !_effect) return eStatusFailed;
    const SupportsEnum support = supportsRenderScaleMaybe();
    const bool fullScale = isFullScale(scale);
    if (support == eSupportsNo && !fullScale) return eStatusFailed;

    RectD result;
    int status = runRegionOfDefinitionAction(time, scale, view, &result);
    if (support == eSupportsMaybe) {
        if (succeeded(status) && fullScale) {
            // Success at full scale proves nothing about other scales, so the action is tried
            // again at half scale. Its region is thrown away; the status alone decides, and the
            // caller still gets the full-scale result.
            RectD scratch;
            const int half = runRegionOfDefinitionAction(time, RenderScale(0.5, 0.5), view, &scratch);
            setSupportsRenderScaleMaybe(succeeded(half) ? eSupportsYes : eSupportsNo);
        } else if (succeeded(status)) {
            setSupportsRenderScaleMaybe(eSupportsYes);
        } else if (status == kOfxStatFailed && !fullScale) {
            // The failure may come from the scale itself, so full scale is tried. If that works,
            // its region serves the caller, as OFX regions of definition are in canonical
            // coordinates whatever the render scale. A nested call fails here a second time and
            // leaves the support undecided.
            status = runRegionOfDefinitionAction(time, RenderScale(1., 1.), view, &result);
            if (!succeeded(status)) return eStatusFailed;
            setSupportsRenderScaleMaybe(eSupportsNo);
        } else {
            return eStatusFailed;
        }
    }
    if (!succeeded(status)) return eStatusFailed;
    // The unit rectangle is taken as a placeholder when a mandatory input is missing. With its
    // inputs connected, or with none mandatory, an effect may give exactly this region and have it
    // accepted.
    if (result == RectD(0, 0, 1, 1) && lacksMandatoryInput()) return eStatusFailed;
    *rod = result;
    return eStatusOK;
}

void OfxEffectInstance::calcDefaultRegionOfDefinition(std::uint64_t /*hash*/, double time, const RenderScale& scale,
                                                      ViewIdx view, RectD* rod) {
    // There is no status to return, so a call before initialization throws instead of leaving *rod
    // unset.
    if (!_initialized || !_effect) throw std::runtime_error("OfxEffectInstance not initialized");
    OfxRectD answer{};
    // The clips' thread storage and the reader are set up at recursion level 0 alone. A call made
    // from within a raised level goes straight to the plug-in's instance.
    if (getRecursionLevel() == 0) {
        const ClipsThreadStorageSetter clips(*_effect, view, levelOf(scale));
        const PreferencesLock::Reader reading(*_preferencesLock);
        answer = _effect->calcDefaultRegionOfDefinition(time, {scale.x, scale.y}, view);
    } else {
        answer = _effect->calcDefaultRegionOfDefinition(time, {scale.x, scale.y}, view);
    }
    *rod = RectD(answer.x1, answer.y1, answer.x2, answer.y2);
}

// Adds to *regions what each input must supply for renderWindow. Existing entries are kept and
// widened. A failed action throws, whereas a missing effect or a null map returns quietly.
void OfxEffectInstance::getRegionsOfInterest(double time, const RenderScale& scale, const RectD& /*outputRoD*/,
                                             const RectD& renderWindow, ViewIdx view, InputRoIMap* regions) {
    if (!_initialized || !_effect || !regions) return;
    OFX::Host::ImageEffect::RoIMap answer;
    OfxStatus status = kOfxStatFailed;
    {
        const ClipsThreadStorageSetter clips(*_effect, view, levelOf(scale));
        const PreferencesLock::Reader reading(*_preferencesLock);
        status = _effect->getRegionOfInterestAction(
            time, {scale.x, scale.y}, view, {renderWindow.x1, renderWindow.y1, renderWindow.x2, renderWindow.y2},
            answer);
    }
    if (!succeeded(status)) throw std::runtime_error("getRegionsOfInterest action failed");
    for (const auto& [clip, rect] : answer) {
        auto* ours = dynamic_cast<OfxClipInstance*>(clip);
        // The comparison is negated so that a NaN coordinate is refused along with an empty
        // rectangle: x1 = x2 = 10 has no width and asks nothing of the input.
        if (!ours || !(rect.x1 < rect.x2 && rect.y1 < rect.y2)) continue;
        const EffectInstancePtr input = ours->getAssociatedNode();
        if (!input) continue;
        RectD region(rect.x1, rect.y1, rect.x2, rect.y2);
        // Infinite sides are bounded before the merge, since one of them would otherwise make the
        // whole merged region infinite.
        ifInfiniteclipRectToProjectDefault(&region);
        // One input may feed several clips: it must cover all of them.
        const auto [entry, inserted] = regions->emplace(input, region);
        // Regions spanning 0 to 100 and 50 to 200 in x, asked of one input, become 0 to 200.
        if (!inserted) entry->second.merge(region);
    }
}

// The map is keyed by input number, then by view. An uninitialized effect gives an empty map,
// while a failed action throws, so the two cases can be told apart.
NeededFramesMap OfxEffectInstance::getFramesNeeded(double time, ViewIdx view) {
    NeededFramesMap needed;
    if (!_initialized || !_effect) return needed;
    const auto toRanges = [](const std::vector<OfxRangeD>& ranges) {
        std::vector<TimeRange> out;
        for (const OfxRangeD& range : ranges) out.push_back({range.min, range.max});
        return out;
    };
    if (_effect->isViewAware()) {
        OFX::Host::ImageEffect::ViewsRangeMap frames;
        OfxStatus status = kOfxStatFailed;
        {
            const PreferencesLock::Reader reading(*_preferencesLock);
            status = _effect->getFrameViewsNeeded(time, view, frames);
        }
        if (!succeeded(status)) throw std::runtime_error("getFrameViewsNeeded action failed");
        for (const auto& [clip, views] : frames) {
            auto* ours = dynamic_cast<OfxClipInstance*>(clip);
            // -1 stands for a clip with no input number to file the frames under, and such clips
            // are left out.
            const int inputNb = ours ? ours->getInputNb() : -1;
            if (inputNb == -1) continue;
            ViewRangesMap& entry = needed[inputNb];
            // A view-aware plug-in names the views it wants, which may differ from the one being
            // rendered.
            for (const auto& [clipView, ranges] : views) entry[ViewIdx(clipView)] = toRanges(ranges);
        }
    } else {
        OFX::Host::ImageEffect::RangeMap frames;
        OfxStatus status = kOfxStatFailed;
        {
            const PreferencesLock::Reader reading(*_preferencesLock);
            status = _effect->getFrameNeededAction(time, frames);
        }
        if (!succeeded(status)) throw std::runtime_error("getFramesNeeded action failed");
        for (const auto& [clip, ranges] : frames) {
            auto* ours = dynamic_cast<OfxClipInstance*>(clip);
            const int inputNb = ours ? ours->getInputNb() : -1;
            // This action knows nothing of views, so the frames are asked for in the view being
            // rendered.
            if (inputNb != -1) needed[inputNb][view] = toRanges(ranges);
        }
    }
    return needed;
}

void OfxEffectInstance::getFrameRange(double* first, double* last) {
    // Creation asks for the range too, once the instance exists.
    if (!_created || !_effect) return;
    // A plug-in that reads its output's range while it gives its time domain gets the range of its inputs.
    const OwnAction own(tGivingTimeDomain, this);
    // In these contexts the plug-in may define its own range. In others, and when nested, the
    // range is gathered from the inputs below.
    if (!own.nested() && (_context == eContextGenerator || _context == eContextGeneral || _context == eContextReader ||
                          _context == eContextWriter)) {
        OfxRangeD range{};
        OfxStatus status = kOfxStatFailed;
        {
            const PreferencesLock::Reader reading(*_preferencesLock);
            status = _effect->getTimeDomainAction(range);
        }
        if (status == kOfxStatOK) {
            *first = range.min;
            *last = range.max;
            return;
        }
        // A default reply goes on to the inputs. Any other failure returns here with *first and
        // *last just as the caller passed them.
        if (status != kOfxStatReplyDefault) return;
    }
    *first = kNoFirstFrame;
    *last = kNoLastFrame;
    if (_effect->getClips().empty() || _clipsInfos.empty()) return;
    bool any = false;
    for (int i = 0; i < getNInputs(); ++i) {
        const EffectInstancePtr input = getInput(i);
        if (!input) continue;
        double inputFirst = 0;
        double inputLast = 0;
        input->getFrameRange_public(input->getRenderHash(), &inputFirst, &inputLast, false);
        // The first connected input replaces the limitless defaults, because widening from them
        // could never give a finite range. Later inputs extend it: 1 to 50 followed by 20 to 80
        // gives 1 to 80.
        if (!any) {
            *first = inputFirst;
            *last = inputLast;
            any = true;
            continue;
        }
        if (inputFirst != kNoFirstFrame && inputFirst < *first) *first = inputFirst;
        if (inputLast != kNoLastFrame && inputLast > *last) *last = inputLast;
    }
}

bool OfxEffectInstance::isIdentity(double time, const RenderScale& scale, const RectI& roi, ViewIdx view,
                                   double* inputTime, ViewIdx* inputView, int* inputNb) {
    *inputView = view;
    if (!_created || !_effect) {
        *inputNb = -1;
        *inputTime = 0;
        return false;
    }
    if (supportsRenderScaleMaybe() == eSupportsNo && !isFullScale(scale)) {
        // Callers must check the scale support beforehand. A plug-in known to lack it is never
        // asked at another scale.
        throw std::logic_error("isIdentity called with render scale != 1, but effect does not support render scale!");
    }
    // The action receives these as in-out values, starting from the request, so a plug-in that
    // changes nothing but the clip name means the same time.
    double identityTime = time;
    int identityView = view;
    std::string plane = kFnOfxImagePlaneColour;
    std::string clipName;
    OfxStatus status = kOfxStatFailed;
    {
        const ClipsThreadStorageSetter clips(*_effect, view, levelOf(scale));
        const OptionalReader reading(*_preferencesLock, getRecursionLevel() < 2);
        status = _effect->isIdentityAction(identityTime, kOfxFieldNone, {roi.x1, roi.y1, roi.x2, roi.y2},
                                           {scale.x, scale.y}, identityView, plane, clipName);
    }
    // A default reply means that the effect does render, so it is not identity. From here on a
    // false return leaves *inputTime and *inputNb untouched.
    if (status != kOfxStatOK) return false;
    // The output clip is a valid answer too: it means this same effect at identityTime, reported
    // as kIdentityOfSelf instead of an input number.
    auto* clip = dynamic_cast<OfxClipInstance*>(_effect->getClip(clipName));
    if (!clip) return false;
    *inputTime = identityTime;
    *inputNb = clip->isOutput() ? kIdentityOfSelf : clip->getInputNb();
    return true;
}

StatusEnum OfxEffectInstance::beginSequenceRender(const SequenceRenderArgs& args) {
    return sequenceRenderAction(args, true);
}

StatusEnum OfxEffectInstance::endSequenceRender(const SequenceRenderArgs& args) {
    return sequenceRenderAction(args, false);
}

// Begin and end share this body, so equal arguments give the plug-in equal options at both ends of
// a sequence.
StatusEnum OfxEffectInstance::sequenceRenderAction(const SequenceRenderArgs& args, bool begins) {
    if (!_effect) return eStatusFailed;
    OFX::Host::ImageEffect::RenderOptions options;
    options.renderScale = {args.scale.x, args.scale.y};
    options.sequentialRender = args.isSequentialRender;
    options.interactiveRender = args.isRenderResponseToUserInteraction;
    options.openGLRender = args.isOpenGLRender;
    options.contextData = pluginContextData(args.glContextData);
    options.qualityDraft = args.draftMode;
    options.view = args.view;
    const ClipsThreadStorageSetter clips(*_effect, args.view, levelOf(args.scale));
    const PreferencesLock::Reader reading(*_preferencesLock);
    const OfxStatus status =
        begins ? _effect->beginRenderAction(args.first, args.last, args.step, args.interactive, options)
               : _effect->endRenderAction(args.first, args.last, args.step, args.interactive, options);
    return succeeded(status) ? eStatusOK : eStatusFailed;
}

StatusEnum OfxEffectInstance::render(const RenderActionArgs& args) {
    if (!_initialized || !_effect) return eStatusFailed;
    std::list<std::string> planes;
    for (const auto& [plane, image] : args.outputPlanes) {
        // A multi-planar plug-in is asked for the plane by its own name. Any other is asked for
        // the components of the image it will fill, or for the plane when there is no image.
        const ImagePlaneDesc& named = _traits.multiPlanar || !image ? plane : image->getComponents();
        planes.push_back(ImagePlaneDesc::mapPlaneToOFXPlaneString(named));
    }
    OFX::Host::ImageEffect::RenderOptions options;
    options.renderScale = {args.mappedScale.x, args.mappedScale.y};
    options.sequentialRender = args.isSequentialRender;
    options.interactiveRender = args.isRenderResponseToUserInteraction;
    options.openGLRender = args.useOpenGL;
    options.contextData = pluginContextData(args.glContextData);
    options.qualityDraft = args.draftMode;
    options.view = args.view;
    const AppInstancePtr app = getApp();
    const int viewsCount = app && app->getProject() ? app->getProject()->getProjectViewsCount() : 1;
    OfxStatus status = kOfxStatFailed;
    {
        // The clips get the level of the requested scale, while the options above carry the mapped
        // scale at which the plug-in renders. The two may differ, so they must not be swapped.
        const ClipsThreadStorageSetter clips(*_effect, args, levelOf(args.requestedScale));
        const PreferencesLock::Reader reading(*_preferencesLock);
        status = _effect->renderAction(args.time, kOfxFieldNone, {args.roi.x1, args.roi.y1, args.roi.x2, args.roi.y2},
                                       options, viewsCount, planes);
    }
    // Unlike the other actions, a default reply is no success here, as it would mean that nothing
    // was rendered.
    if (status == kOfxStatOK) return eStatusOK;
    // A plug-in that sees its render aborted stops with a failure; that is no fault of the node. Nor is one that an
    // input's failure stopped: that input has said why.
    if (!aborted() && !anInputFailed(*this)) reportRenderFailure(status);
    return eStatusFailed;
}

void OfxEffectInstance::reportRenderFailure(int ofxStatus) {
    const NodePtr node = getNode();
    // A message already on the node, perhaps set by the plug-in during the action, says more than
    // the general texts below and must not be overwritten.
    if (node && node->hasPersistentMessage()) return;
    QString message;
    if (ofxStatus == kOfxStatErrMemory) {
        message = tr("Out of memory!");
    } else if (ofxStatus == kOfxStatErrImageFormatStatus) {
        message = tr("Bad image format was supplied by %1.").arg("Ombrix");
    } else {
        message = tr("Unknown failure reason.");
    }
    setPersistentMessage(eMessageTypeError, message.toStdString());
}

// Asks the plug-in's instance once and keeps the answer in _renderSafety, where a negative value
// means not asked yet. Threads that arrive together may each work it out and store it. Unknown
// strings count as unsafe.
RenderSafetyEnum OfxEffectInstance::renderThreadSafety() const {
    if (!_effect) return eRenderSafetyUnsafe;
    const int known = _renderSafety.load();
    if (known >= 0) return static_cast<RenderSafetyEnum>(known);
    const std::string& safety = _effect->getRenderThreadSafety();
    RenderSafetyEnum answer = eRenderSafetyUnsafe;
    if (safety == kOfxImageEffectRenderInstanceSafe) {
        answer = eRenderSafetyInstanceSafe;
    } else if (safety == kOfxImageEffectRenderFullySafe) {
        // Fully safe plug-ins divide further: with host frame threading the host may also split a
        // single frame among threads.
        answer = _effect->getHostFrameThreading() ? eRenderSafetyFullySafeFrame : eRenderSafetyFullySafe;
    }
    _renderSafety = answer;
    return answer;
}

void OfxEffectInstance::onMetadataRefreshed(const NodeMetadata& metadata) {
    if (!_effect) return;
    // The closure holds its own copy of the metadata and tests _effect again, so it relies on
    // neither the caller's reference nor the test made before the lock.
    _preferencesLock->write([this, metadata] {
        if (!_effect) return;
        const auto& clips = _effect->getClips();
        // The clip casts and input numbers are cached, and rebuilt when the instance or its number
        // of clips changes. A change of input numbers that alters neither would go unnoticed.
        if (_clipInputsOf != _effect.get() || _clipInputsFrom != clips.size()) {
            _clipInputs.clear();
            for (const auto& [name, clip] : clips) {
                if (auto* ours = dynamic_cast<OfxClipInstance*>(clip))
                    _clipInputs.emplace_back(ours, ours->getInputNb());
            }
            _clipInputsOf = _effect.get();
            _clipInputsFrom = clips.size();
        }
        for (const auto& [ours, inputNb] : _clipInputs) {
            // The two motion-like types are told apart by name, since a component count alone
            // would map them to a colour plane.
            const std::string type = metadata.getComponentsType(inputNb);
            std::string components;
            if (type == "Disparity") {
                components = kFnOfxImageComponentStereoDisparity;
            } else if (type == "Motion") {
                components = kFnOfxImageComponentMotionVectors;
            } else {
                components = ImagePlaneDesc::mapPlaneToOFXComponentsTypeString(
                    ImagePlaneDesc::mapNCompsToColorPlane(metadata.getNComps(inputNb)));
            }
            ours->setComponents(components);
            ours->setPixelDepth(OfxClipInstance::ombrixsDepthToOfxDepth(metadata.getBitDepth(inputNb)));
            ours->setAspectRatio(metadata.getPixelAspectRatio(inputNb));
        }
        _effect->updatePreferences_safe(metadata.getOutputFrameRate(),
                                        OfxClipInstance::ombrixsFieldingToOfxFielding(metadata.getOutputFielding()),
                                        OfxClipInstance::ombrixsPremultToOfxPremult(metadata.getOutputPremult()),
                                        metadata.getIsContinuous(), metadata.getIsFrameVarying());
    });
}

StatusEnum OfxEffectInstance::getPreferredMetadata(NodeMetadata& metadata) {
    if (!_created || !_effect) return eStatusFailed;
    // Raised before anything else, so that calls the plug-in makes back into this effect see a
    // level of at least 1.
    const RecursionLevelRaiser raised(*this);
    // The clips must carry the current metadata before the plug-in is asked, because it reads them
    // to form its preferences.
    onMetadataRefreshed(metadata);
    switch (_effect->getClipPreferences_safe(metadata)) {
        case kOfxStatOK:
            return eStatusOK;
        case kOfxStatReplyDefault:
            return eStatusReplyDefault;
        default:
            return eStatusFailed;
    }
}

bool OfxEffectInstance::isViewAware() const {
    return _effect && _effect->isViewAware();
}

}  // namespace Ombrix
