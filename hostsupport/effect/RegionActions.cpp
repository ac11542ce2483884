// The actions that ask an instance what it produces and what it needs: regions, frames, planes and identity.

#include <algorithm>
#include <cmath>
#include <optional>

#include "hostsupport/effect/ActionArgs.h"
#include "hostsupport/effect/Instance.h"
#include "hostsupport/param/ValueInstances.h"

namespace OFX::Host::ImageEffect {
namespace {

using Property::eDouble, Property::eInt, Property::eString, Property::Exception, Property::Set;

Set timeAndViewArgs(OfxTime time, int view) {
    // The rows are built once, on the first call; each action then fills in a set of its own.
    static const Set rows = {Args::time, Args::view};
    return Args::at(rows, time, view);
}

/// Adds a list of doubles for the plug-in to overwrite.
void addDoubles(Set& args, const std::string& name, int dimension, std::initializer_list<double> values) {
    // Dimension 0 declares a list of any length, so the plug-in may answer with more or fewer
    // values than the defaults given here.
    args.createProperty({name.c_str(), eDouble, dimension});
    args.setDoubles(name, values);
}

// The smallest rectangle around both: {0, 0, 10, 10} and {5, -5, 20, 8} give {0, -5, 20, 10}. Any
// gap between the two is covered as well.
OfxRectD unite(const OfxRectD& a, const OfxRectD& b) {
    return {std::min(a.x1, b.x1), std::min(a.y1, b.y1), std::max(a.x2, b.x2), std::max(a.y2, b.y2)};
}

// In these contexts the default region comes from the project, and getRegionOfInterestAction asks
// about the output clip too.
bool makesItsOwnImage(const std::string& context) {
    return context == kOfxImageEffectContextReader || context == kOfxImageEffectContextGenerator;
}

// The lower left corner stays at the origin, as only x2 and y2 are passed to be filled in. An
// extent of 1920 by 1080 gives {0, 0, 1920, 1080}.
OfxRectD projectRegion(const Instance& effect) {
    OfxRectD region{};
    effect.getProjectExtent(region.x2, region.y2);
    return region;
}

// For clips that the context cannot do without. A missing one throws, and since nothing in the
// region actions catches that, the exception reaches the caller of the action.
OfxRectD requiredClipRegion(const Instance& effect, const char* name, OfxTime time, int view) {
    const ClipInstance* clip = effect.getClip(name);
    if (!clip) throw Exception(kOfxStatFailed);
    return clip->getRegionOfDefinition(time, view);
}

// Unites the regions of the inputs that count: every mandatory one, and the optional source clip
// if it is connected. Other optional inputs, such as a mask, do not enlarge the result even when
// connected.
OfxRectD generalRegion(const Instance& effect, OfxTime time, int view) {
    // Starts with no region rather than a zero rectangle, which would pull the origin into the
    // union: an only input at {5, 5, 10, 10} must not become {0, 0, 10, 10}.
    std::optional<OfxRectD> united;
    for (const auto& [name, clip] : effect.getClips()) {
        if (clip->isOutput()) continue;
        if (clip->isOptional() && !(name == kOfxImageEffectSimpleSourceClipName && clip->getConnected())) continue;
        const OfxRectD region = clip->getRegionOfDefinition(time, view);
        united = united ? unite(*united, region) : region;
    }
    // With no input that counts, the effect is taken to cover the project.
    return united ? *united : projectRegion(effect);
}

// The output at `time` shows the source at the time held by the retimer parameter, which may fall
// between two frames. A value of 10.25 unites the source regions at 10 and 11; a whole value asks
// for the same frame twice.
OfxRectD retimerRegion(const Instance& effect, OfxTime time, int view) {
    auto* param = dynamic_cast<Param::DoubleInstance*>(effect.getParam(kOfxImageEffectRetimerParamName));
    if (!param) throw Exception(kOfxStatFailed);
    Param::DoubleInstance::Values sourceTime{};
    if (const OfxStatus status = param->get(time, sourceTime); status != kOfxStatOK) throw Exception(status);
    return unite(requiredClipRegion(effect, kOfxImageEffectSimpleSourceClipName, std::floor(sourceTime[0]), view),
                 requiredClipRegion(effect, kOfxImageEffectSimpleSourceClipName, std::ceil(sourceTime[0]), view));
}

// The list is a run of triples: first frame, last frame, view. {1, 5, 0, 8, 9, 0, 1, 5, 1} gives
// view 0 the ranges 1 to 5 and 8 to 9, and view 1 the range 1 to 5. An empty list gives an empty
// map.
std::map<int, std::vector<OfxRangeD>> readViewRanges(const Set& outArgs, const std::string& name) {
    std::map<int, std::vector<OfxRangeD>> views;
    for (int i = 0, count = outArgs.getDimension(name); i < count; i += 3) {
        const int view = static_cast<int>(outArgs.getDoubleProperty(name, i + 2));
        views[view].push_back({outArgs.getDoubleProperty(name, i), outArgs.getDoubleProperty(name, i + 1)});
    }
    return views;
}

// Prefers the source clip, then a mandatory clip named A, then the last mandatory clip in map
// order. The loop keeps overwriting its candidate until it meets A; if no clip is mandatory, the
// name stays empty.
std::string defaultPassThroughClip(const Instance::ClipMap& clips) {
    if (clips.count(kOfxImageEffectSimpleSourceClipName) > 0) return kOfxImageEffectSimpleSourceClipName;
    std::string lastMandatory;
    for (const auto& [name, clip] : clips) {
        if (clip->isOptional()) continue;
        if (name == "A") return name;
        lastMandatory = name;
    }
    return lastMandatory;
}

}  // namespace

// Picks the region by context when the plug-in leaves it to the host. The render scale has no name
// here because it does not affect the result.
OfxRectD Instance::calcDefaultRegionOfDefinition(OfxTime time, const OfxPointD&, int view) const {
    // Answers with a zero rectangle where the actions answer kOfxStatFailed, since this method has
    // no status to return.
    if (std::isnan(time)) return {};
    if (makesItsOwnImage(_context)) return projectRegion(*this);
    if (_context == kOfxImageEffectContextFilter || _context == kOfxImageEffectContextWriter ||
        _context == kOfxImageEffectContextPaint) {
        return requiredClipRegion(*this, kOfxImageEffectSimpleSourceClipName, time, view);
    }
    if (_context == kOfxImageEffectContextTransition) {
        return unite(requiredClipRegion(*this, kOfxImageEffectTransitionSourceFromClipName, time, view),
                     requiredClipRegion(*this, kOfxImageEffectTransitionSourceToClipName, time, view));
    }
    if (_context == kOfxImageEffectContextGeneral || _context == kOmbrixOfxImageEffectContextTracker)
        return generalRegion(*this, time, view);
    if (_context == kOfxImageEffectContextRetimer) return retimerRegion(*this, time, view);
    // A context that none of the cases above covers has no default region.
    throw Exception(kOfxStatErrMissingHostFeature);
}

// Fills `rod` for two replies: from the plug-in on kOfxStatOK, from calcDefaultRegionOfDefinition
// on kOfxStatReplyDefault. The status is passed on as it came, so callers must accept both as a
// valid region; for other replies `rod` is unchanged.
OfxStatus Instance::getRegionOfDefinitionAction(OfxTime time, const OfxPointD& renderScale, int view, OfxRectD& rod) {
    static const Set inRows = {Args::time, Args::renderScale, Args::view};
    static const Set outRows = {{kOfxImageEffectPropRegionOfDefinition, eDouble, 4}};
    if (std::isnan(time)) return kOfxStatFailed;

    Set inArgs = Args::at(inRows, time, view);
    inArgs.setPoint(kOfxImageEffectPropRenderScale, renderScale);
    Set outArgs(outRows);
    const OfxStatus status = send(kOfxImageEffectActionGetRegionOfDefinition, &inArgs, &outArgs);
    if (status == kOfxStatReplyDefault) rod = calcDefaultRegionOfDefinition(time, renderScale, view);
    if (status == kOfxStatOK) rod = outArgs.getRectD(kOfxImageEffectPropRegionOfDefinition);
    return status;
}

// Offers the plug-in a default region for each clip it is asked about, then reads back what it
// left there. `rois` is emptied first, except for a NaN time, which returns before touching it.
OfxStatus Instance::getRegionOfInterestAction(OfxTime time, const OfxPointD& renderScale, int view, const OfxRectD& roi,
                                              RoIMap& rois) {
    static const Set inRows = {
        Args::time, Args::renderScale, Args::view, {kOfxImageEffectPropRegionOfInterest, eDouble, 4}};
    if (std::isnan(time)) return kOfxStatFailed;
    rois.clear();

    Set inArgs = Args::at(inRows, time, view);
    inArgs.setPoint(kOfxImageEffectPropRenderScale, renderScale);
    inArgs.setRect(kOfxImageEffectPropRegionOfInterest, roi);

    Set outArgs;
    std::vector<std::pair<ClipInstance*, std::string>> answered;
    for (const auto& [name, clip] : _clips) {
        // The output clip is asked about only where the effect has no source to read from.
        if (clip->isOutput() && !makesItsOwnImage(_context)) continue;
        const bool hasImage = clip->isOutput() || clip->getConnected();
        const bool tiled = supportsTiles() && clip->supportsTiles();
        // Without tiles, on the side of the effect or of the clip, the image is needed whole: for
        // a roi of {0, 0, 64, 64} and a clip region of {0, 0, 1920, 1080}, the default is the
        // latter. An unconnected input has no region to ask for and gets the roi.
        const OfxRectD region = hasImage && !tiled ? clip->getRegionOfDefinition(time, view) : roi;
        std::string property = kOfxImageClipPropRoIPrefix + name;
        addDoubles(outArgs, property, 4, {region.x1, region.y1, region.x2, region.y2});
        // Unconnected inputs have a property that the plug-in can see and set, but get no entry in
        // `rois`. The name is moved only here, after its last use in the loop.
        if (hasImage) answered.emplace_back(clip, std::move(property));
    }

    const OfxStatus status = send(kOfxImageEffectActionGetRegionsOfInterest, &inArgs, &outArgs);
    // Read whatever the status, so a default reply yields the defaults set above.
    for (const auto& [clip, property] : answered) rois[clip] = outArgs.getRectD(property);
    return status;
}

// Gives each input clip its frame ranges. They are appended to what `frames` already holds for the
// clip, so callers wanting only this answer pass an empty map.
OfxStatus Instance::getFrameNeededAction(OfxTime time, RangeMap& frames) {
    if (std::isnan(time)) return kOfxStatFailed;

    // An effect without temporal access is not asked at all. It goes on as if it had replied with
    // the default, and each input gets the current frame.
    OfxStatus status = kOfxStatReplyDefault;
    Set outArgs;
    if (temporalAccess()) {
        Set inArgs = timeAndViewArgs(time, 0);
        for (const auto& [name, clip] : _clips) {
            if (!clip->isOutput()) addDoubles(outArgs, kOfxImageClipPropFrameRangePrefix + name, 0, {time, time});
        }
        status = send(kOfxImageEffectActionGetFramesNeeded, &inArgs, &outArgs);
    }

    for (const auto& [name, clip] : _clips) {
        if (clip->isOutput()) continue;
        const std::string property = kOfxImageClipPropFrameRangePrefix + name;
        // The plug-in's lists count only on kOfxStatOK. Any other status, or a list that the
        // plug-in emptied, leads to the single range from `time` to `time`.
        const int count = status == kOfxStatOK ? outArgs.getDimension(property) : 0;
        // Ranges come in pairs: {1, 3, 7, 7} means frames 1 to 3 and frame 7. An odd count leaves
        // a range without an end.
        if (count % 2 != 0) return kOfxStatFailed;
        std::vector<OfxRangeD>& ranges = frames[clip];
        if (count == 0) ranges.push_back({time, time});
        for (int i = 0; i < count; i += 2)
            ranges.push_back({outArgs.getDoubleProperty(property, i), outArgs.getDoubleProperty(property, i + 1)});
    }
    return status;
}

// Like getFrameNeededAction, but with a view for each range, and sent whether or not the effect
// has temporal access.
OfxStatus Instance::getFrameViewsNeeded(OfxTime time, int view, ViewsRangeMap& frames) {
    if (std::isnan(time)) return kOfxStatFailed;

    Set inArgs = timeAndViewArgs(time, view);
    Set outArgs;
    for (const auto& [name, clip] : _clips) {
        if (!clip->isOutput())
            addDoubles(outArgs, kOfxImageClipPropFrameRangeViewPrefix + name, 0,
                       {time, time, static_cast<double>(view)});
    }

    const OfxStatus status = send(kFnOfxImageEffectActionGetFrameViewsNeeded, &inArgs, &outArgs);
    for (const auto& [name, clip] : _clips) {
        // A clip that the caller has already entered in `frames` keeps its entry.
        if (clip->isOutput() || frames.count(clip) > 0) continue;
        if (status == kOfxStatOK) {
            frames[clip] = readViewRanges(outArgs, kOfxImageClipPropFrameRangeViewPrefix + name);
        } else {
            // Without an answer, an input is needed at the current frame in the view being asked
            // about.
            frames[clip][view].push_back({time, time});
        }
    }
    return status;
}

// `time`, `view` and `plane` carry the question in and the answer out. kOfxStatOK means that the
// effect can be replaced by `clip` at the returned time, view and plane; for any other status all
// four stay as they were.
OfxStatus Instance::isIdentityAction(OfxTime& time, const std::string& field, const OfxRectI& renderWindow,
                                     const OfxPointD& renderScale, int& view, std::string& plane, std::string& clip) {
    constexpr Property::PropSpec planeRow{kOfxImageEffectPropIdentityPlane, eString, 1};
    static const Set inRows = {Args::time, Args::field, Args::renderWindow, Args::renderScale, Args::view, planeRow};
    static const Set outRows = {Args::time, Args::name, Args::view, planeRow};
    if (std::isnan(time)) return kOfxStatFailed;

    Set inArgs = Args::at(inRows, time, view);
    inArgs.setStringProperty(kOfxImageEffectPropFieldToRender, field);
    inArgs.setRect(kOfxImageEffectPropRenderWindow, renderWindow);
    inArgs.setPoint(kOfxImageEffectPropRenderScale, renderScale);
    inArgs.setStringProperty(planeRow.name, plane);
    // Loaded with the question's own values, so a plug-in that only names a clip means the same
    // time, view and plane.
    Set outArgs = Args::at(outRows, time, view);
    outArgs.setStringProperty(planeRow.name, plane);

    const OfxStatus status = send(kOfxImageEffectActionIsIdentity, &inArgs, &outArgs);
    if (status == kOfxStatOK) {
        time = outArgs.getDoubleProperty(kOfxPropTime);
        clip = outArgs.getStringProperty(kOfxPropName);
        view = outArgs.getIntProperty(kFnOfxImageEffectPropView);
        plane = outArgs.getStringProperty(planeRow.name);
    }
    return status;
}

// Asks which planes the effect needs from each clip, and which clip passes on the planes it does
// not handle. The results are written on kOfxStatOK only.
OfxStatus Instance::getClipComponentsAction(OfxTime time, int view, ComponentsMap& components,
                                            ClipInstance*& passThroughClip, OfxTime& passThroughTime,
                                            int& passThroughView) {
    static const Set outRows = {
        {kFnOfxImageEffectPropPassThroughClip, eString, 1},
        {kFnOfxImageEffectPropPassThroughTime, eDouble, 1},
        {kFnOfxImageEffectPropPassThroughView, eInt, 1},
    };
    if (std::isnan(time)) return kOfxStatFailed;

    Set inArgs = timeAndViewArgs(time, view);
    Set outArgs(outRows);
    // These defaults stand if the plug-in answers without setting them: the preferred clip, at the
    // same time and in the same view.
    outArgs.setStringProperty(kFnOfxImageEffectPropPassThroughClip, defaultPassThroughClip(_clips));
    outArgs.setDoubleProperty(kFnOfxImageEffectPropPassThroughTime, time);
    outArgs.setIntProperty(kFnOfxImageEffectPropPassThroughView, view);
    for (const auto& clip : _clips) outArgs.createProperty({(kFnOfxNeededCompPrefix + clip.first).c_str(), eString, 0});

    const OfxStatus status = send(kFnOfxImageEffectActionGetClipComponents, &inArgs, &outArgs);
    if (status != kOfxStatOK) return status;

    const std::string& passThroughName = outArgs.getStringProperty(kFnOfxImageEffectPropPassThroughClip);
    for (const auto& [name, clip] : _clips) {
        const auto& planes = outArgs.getStringValues(kFnOfxNeededCompPrefix + name);
        // A clip already present in `components` keeps its planes, as try_emplace does not
        // overwrite.
        components.try_emplace(clip, planes.begin(), planes.end());
        // A name that matches no clip leaves the caller's pointer as it was, so callers should
        // initialise it.
        if (name == passThroughName) passThroughClip = clip;
    }
    passThroughTime = outArgs.getDoubleProperty(kFnOfxImageEffectPropPassThroughTime);
    passThroughView = outArgs.getIntProperty(kFnOfxImageEffectPropPassThroughView);
    return status;
}

// Takes no input arguments, as the answer does not depend on a time. `range` changes on kOfxStatOK
// only.
OfxStatus Instance::getTimeDomainAction(OfxRangeD& range) {
    Set outArgs = {Args::frameRange};
    const OfxStatus status = send(kOfxImageEffectActionGetTimeDomain, nullptr, &outArgs);
    if (status == kOfxStatOK) {
        range = {outArgs.getDoubleProperty(kOfxImageEffectPropFrameRange, 0),
                 outArgs.getDoubleProperty(kOfxImageEffectPropFrameRange, 1)};
    }
    return status;
}

}  // namespace OFX::Host::ImageEffect
