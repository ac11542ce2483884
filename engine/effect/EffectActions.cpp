// The wrappers of an effect's actions, and the actions' default answers.

#include <QScopeGuard>
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/app/AppManager.h"
#include "engine/base/threading/MainThread.h"
#include "engine/effect/EffectImplementation.h"
#include "engine/image/Image.h"
#include "engine/knobs/value/Knob.h"
#include "engine/node/Node.h"

namespace Ombrix {

namespace {

/// The rectangle that a worker thread is rendering for the effect, which spares some actions.
const RenderArgs* workerRenderArgs(const EffectInstance& effect) {
    // Null on the main thread even when render arguments are set, so a caller there works out its
    // answer in full.
    const auto tls = effect.implementation().tlsData->getTLSData();
    return tls && tls->currentRenderArgs && !isMainThread() ? &*tls->currentRenderArgs : nullptr;
}

RenderScale scaleAcceptedBy(const EffectInstance& effect, const RenderScale& scale) {
    // Only a definite no changes the scale; an effect that has not settled the question is asked
    // at the scale given.
    return effect.supportsRenderScaleMaybe() == eSupportsNo ? RenderScale() : scale;
}

std::optional<RectD> regionOf(EffectInstance& input, double time, const RenderScale& scale, ViewIdx view) {
    RectD rod;
    // The input is asked under its own render hash, not that of the effect that reads it. Only
    // eStatusFailed means no region; eStatusReplyDefault still yields one.
    if (input.getRegionOfDefinition_public(input.getRenderHash(), time, scale, view, &rod) == eStatusFailed) {
        return std::nullopt;
    }
    return rod;
}

void unite(std::optional<RectD>& total, const RectD& region) {
    // The first region is taken as it is. The optional keeps "no input so far" apart from an empty
    // region.
    if (total) {
        total->merge(region);
    } else {
        total = region;
    }
}

RectD canonicalOutputFormat(const EffectInstance& effect) {
    RectD format;
    effect.getOutputFormat().toCanonical_noClipping(0, effect.getAspectRatio(-1), &format);
    return format;
}

/// Gives the infinite ends of the span from `low` to `high` the ends of the limit.
void clipSpan(double& low, double& high, double limitLow, double limitHigh) {
    // Read before either end is changed. Take a limit of 0 to 1920: a span from minus infinity to
    // 500 becomes 0 to 500, one from minus infinity to -200 collapses to 0 to 0, and one from 3000
    // to infinity collapses to 1920 to 1920. The ends thus never cross.
    const bool isHighInfinite = high >= RectD::kInfiniteMax;
    if (low <= RectD::kInfiniteMin) {
        low = limitLow;
        high = std::max(high, low);
    }
    if (isHighInfinite) {
        high = limitHigh;
        low = std::min(low, high);
    }
}

/// Whether the host bypasses the effect, whatever the effect would say.
bool isSwitchedOff(const Node& node, double time) {
    const auto item = node.getAttachedPaintItemI();
    return (item && !item->isActivated(time)) || node.isNodeDisabledAt(time) || !node.hasAtLeastOneChannelToProcess();
}

IdentityAnswer askIdentity(EffectInstance& effect, double time, const RenderScale& scale, const RectI& window,
                           ViewIdx view, bool* isIdentity) {
    const ActionScope action(effect);
    const NodePtr node = effect.getNode();
    *isIdentity = true;
    // Comes first, so that a bypassed effect is not consulted at all and its preferred input
    // stands in at the same time and view.
    if (isSwitchedOff(*node, time)) return {node->getPreferredInput(), time, view};
    // In a background process a disk cache effect passes its input 0 through.
    if (effect.isDiskCacheEffect() && appPTR->isBackground()) return {0, time, view};

    // The time and view asked are filled in beforehand, so an effect that names only an input
    // keeps them. An effect that renders only sequentially is never asked for an identity, because
    // the && below stops first.
    IdentityAnswer answer{-1, time, view};
    *isIdentity = effect.getSequentialPreference() != eSequentialPreferenceOnlySequential &&
                  effect.isIdentity(time, scale, window, view, &answer.inputTime, &answer.inputView, &answer.inputNb);
    // A time that is no number leads nowhere: followed, it would never equal the time asked, and the effect would
    // be asked for itself again and again.
    if (*isIdentity && !std::isfinite(answer.inputTime)) *isIdentity = false;
    // Whatever the effect wrote before saying no is discarded.
    return *isIdentity ? answer : IdentityAnswer{-1, time, view};
}

/// Asks each effect once during one outermost call, however many paths lead to it.
TimeRange frameRangeOf(EffectInstance& input) {
    using Ranges = std::unordered_map<const EffectInstance*, TimeRange>;
    // Set by the outermost call on this thread and found by those nested in it through
    // getFrameRange(). If both inputs of an effect read the same node, the second path finds that
    // node's range here. Without this the work would double at each such fork: ten of them in a
    // row would ask the topmost node 1024 times.
    thread_local Ranges* known = nullptr;

    Ranges ownRanges;
    Ranges* const outerRanges = known;
    if (!known) known = &ownRanges;
    // Also runs when an effect throws. Otherwise `known` would go on pointing at the outermost
    // call's map after that map is gone.
    const auto restore = qScopeGuard([outerRanges] { known = outerRanges; });

    if (const auto found = known->find(&input); found != known->end()) return found->second;
    TimeRange range;
    input.getFrameRange(&range.min, &range.max);
    return (*known)[&input] = range;
}

}  // namespace

// ---- Region of definition

StatusEnum EffectInstance::getRegionOfDefinition(std::uint64_t /*hash*/, double time, const RenderScale& scale,
                                                 ViewIdx view, RectD* rod) {
    std::optional<RectD> total;
    for (int i = 0; i < getNInputs(); ++i) {
        // Masks do not extend the region: they are treated like unconnected inputs.
        const EffectInstancePtr input = isInputMask(i) ? nullptr : getInput(i);
        if (!input) continue;
        const std::optional<RectD> region = regionOf(*input, time, scale, view);
        // One failing input fails the whole answer, whereas ifInfiniteApplyHeuristic() passes over
        // such an input.
        if (!region) return eStatusFailed;
        unite(total, *region);
    }
    // With no connected input other than masks, `rod` is left untouched.
    if (!total) return eStatusReplyDefault;
    *rod = *total;
    return eStatusOK;
}

void EffectInstance::calcDefaultRegionOfDefinition(std::uint64_t /*hash*/, double /*time*/,
                                                   const RenderScale& /*scale*/, ViewIdx /*view*/, RectD* rod) {
    *rod = canonicalOutputFormat(*this);
}

StatusEnum EffectInstance::getRegionOfDefinition_public(std::uint64_t hash, double time, const RenderScale& scale,
                                                        ViewIdx view, RectD* rod, bool* isProjectFormat) {
    if (!isEffectCreated()) return eStatusFailed;
    if (isProjectFormat) *isProjectFormat = false;

    // The memo is keyed by a level taken from the horizontal scale alone.
    const unsigned level = Image::getLevelFromScale(scale.x);
    if (const auto known = _imp->actionsCache->getRoDResult(hash, time, view, level)) {
        *rod = *known;
        // An empty rectangle in the memo records that no region could be had, so this is reported
        // as a failure without asking the effect again.
        return rod->isNull() ? eStatusFailed : eStatusOK;
    }
    // A worker that is rendering already has the region in its arguments. This answer is not put
    // in the memo.
    if (const RenderArgs* render = workerRenderArgs(*this)) {
        *rod = render->rod;
        return eStatusOK;
    }
    // A disabled node has the region of its preferred input, asked under the input's hash; without
    // that input there is none.
    if (const NodePtr node = getNode(); node->isNodeDisabledAt(time)) {
        const EffectInstancePtr input = getInput(node->getPreferredInput());
        if (!input) return eStatusFailed;
        return input->getRegionOfDefinition_public(input->getRenderHash(), time, scale, view, rod, isProjectFormat);
    }

    StatusEnum status;
    {
        const ActionScope action(*this);
        status = getRegionOfDefinition(hash, time, scaleAcceptedBy(*this, scale), view, rod);
    }
    const bool hasRegion = (status == eStatusOK || status == eStatusReplyDefault) && !rod->isNull();
    if (hasRegion) {
        // Done before the memo is written, so that later calls get the clipped region rather than
        // the infinite one.
        const bool tookFormat = ifInfiniteApplyHeuristic(hash, time, scale, view, rod);
        if (isProjectFormat) *isProjectFormat = tookFormat;
    }
    _imp->actionsCache->setRoDResult(hash, time, view, level, hasRegion ? *rod : RectD());
    return status;
}

StatusEnum EffectInstance::getRegionOfDefinitionFromCache(std::uint64_t hash, double time, const RenderScale& scale,
                                                          ViewIdx view, RectD* rod, bool* isProjectFormat) const {
    const auto known = _imp->actionsCache->getRoDResult(hash, time, view, Image::getLevelFromScale(scale.x));
    // The effect is never asked here, so a failure can mean either that nothing is known yet or
    // that the known region is empty.
    if (!known) return eStatusFailed;
    *rod = *known;
    // The memo does not record whether the region came from the format.
    if (isProjectFormat) *isProjectFormat = false;
    return rod->isNull() ? eStatusFailed : eStatusOK;
}

bool EffectInstance::ifInfiniteApplyHeuristic(std::uint64_t hash, double time, const RenderScale& scale, ViewIdx view,
                                              RectD* rod) {
    if (rod->isNull()) rod->clear();
    if (!rod->isInfinite()) return false;

    std::optional<RectD> inputsUnion;
    for (int i = 0; i < getNInputs(); ++i) {
        const EffectInstancePtr input = getInput(i);
        if (!input) continue;
        if (const auto region = regionOf(*input, time, scaleAcceptedBy(*input, scale), view)) {
            unite(inputsUnion, *region);
        }
    }
    // With no region from any input, the effect's default region takes their place.
    if (!inputsUnion) calcDefaultRegionOfDefinition(hash, time, scale, view, &inputsUnion.emplace());

    // The limit covers at least the output format. With a format from 0 to 1920 and inputs from
    // -100 to 500 it runs from -100 to 1920, and a region infinite on both sides gets exactly
    // those ends. Finite ends are not cut to it, even when they lie outside.
    RectD limit = canonicalOutputFormat(*this);
    if (!inputsUnion->isNull()) limit.merge(*inputsUnion);
    clipSpan(rod->x1, rod->x2, limit.x1, limit.x2);
    clipSpan(rod->y1, rod->y2, limit.y1, limit.y2);
    return inputsUnion->isNull() && isGenerator();
}

// ---- Identity

bool EffectInstance::isIdentity_public(bool useIdentityCache, std::uint64_t hash, double time, const RenderScale& scale,
                                       const RectI& renderWindow, ViewIdx view, double* inputTime, ViewIdx* inputView,
                                       int* inputNb) {
    // Dividing by the scale makes the memo independent of it: 0 to 960 at scale 0.5 and 0 to 1920
    // at scale 1 are the same window.
    const RectD window(renderWindow.x1 / scale.x, renderWindow.y1 / scale.y, renderWindow.x2 / scale.x,
                       renderWindow.y2 / scale.y);
    std::optional<IdentityAnswer> answer;
    if (useIdentityCache) answer = _imp->actionsCache->getIdentityResult(hash, time, view, window);

    // In the memo, input -1 stands for "no identity", so a remembered no is also answered without
    // asking the effect.
    bool identity = answer && answer->inputNb != -1;
    if (!answer) {
        answer = askIdentity(*this, time, scale, renderWindow, view, &identity);
        // The memo would read an identity of no input as no identity, and the effect would then render.
        const bool isIdentityOfNothing = identity && answer->inputNb == -1;
        if (useIdentityCache && !isIdentityOfNothing) {
            _imp->actionsCache->setIdentityResult(hash, time, view, window, *answer);
        }
    }
    *inputNb = answer->inputNb;
    *inputTime = answer->inputTime;
    *inputView = answer->inputView;
    return identity;
}

// ---- Regions of interest

void EffectInstance::getRegionsOfInterest(double time, const RenderScale& scale, const RectD& /*outputRoD*/,
                                          const RectD& renderWindow, ViewIdx view, InputRoIMap* regions) {
    // An effect that supports tiles needs from each input just the window being rendered; any
    // other needs the input's whole region.
    const bool tiles = supportsTiles();
    for (int i = 0; i < getNInputs(); ++i) {
        const EffectInstancePtr input = getInput(i);
        if (!input) continue;
        const std::optional<RectD> region =
            tiles ? renderWindow
                  : regionOf(*input, time, RenderScale(input->supportsRenderScale() ? scale.x : 1.), view);
        // Ends the loop, not just this turn: regions of earlier inputs stay in the map, later
        // inputs get none.
        if (!region) return;
        regions->emplace(input, *region);
    }
}

void EffectInstance::getRegionsOfInterest_public(double time, const RenderScale& scale, const RectD& outputRoD,
                                                 const RectD& renderWindow, ViewIdx view, InputRoIMap* regions) {
    // Not memoized: the effect is asked on each call.
    const ActionScope action(*this);
    getRegionsOfInterest(time, scale, outputRoD, renderWindow, view, regions);
}

// ---- Frames

NeededFramesMap EffectInstance::getFramesNeeded(double time, ViewIdx view) {
    NeededFramesMap frames;
    for (int i = 0; i < getNInputs(); ++i) {
        // A roto brush input gets an entry even when nothing is connected to it. The span is a
        // single frame: time 12 gives 12 to 12.
        if (isInputRotoBrush(i) || getInput(i)) frames[i][view] = {{time, time}};
    }
    return frames;
}

NeededFramesMap EffectInstance::getFramesNeeded_public(std::uint64_t hash, double time, ViewIdx view,
                                                       unsigned mipMapLevel) {
    // Read with the values shown, the answer is none of the hash's: it is neither taken from the memo nor kept there.
    const bool shown = ShownValuesScope::active();
    if (auto known = shown ? std::nullopt : _imp->actionsCache->getFramesNeededResult(hash, time, view, mipMapLevel)) {
        return std::move(*known);
    }

    NeededFramesMap frames;
    try {
        const ActionScope action(*this);
        frames = getFramesNeeded(time, view);
    } catch (const std::exception& error) {
        // A message already shown is not replaced. After an exception `frames` is still empty, and
        // that empty map is returned and memoized like any other answer.
        if (!hasPersistentMessage()) setPersistentMessage(eMessageTypeError, error.what());
    }
    if (!shown) _imp->actionsCache->setFramesNeededResult(hash, time, view, mipMapLevel, frames);
    return frames;
}

void EffectInstance::getFrameRange(double* first, double* last) {
    *first = RectD::kInfiniteMin;
    *last = RectD::kInfiniteMax;
    // Inputs 0 and 1 with ranges 1 to 100 and 50 to 200 give 1 to 200. With nothing connected the
    // range stays infinite.
    for (int i = 0; i < getNInputs(); ++i) {
        const EffectInstancePtr input = getInput(i);
        if (!input) continue;
        const TimeRange range = frameRangeOf(*input);
        *first = i == 0 ? range.min : std::min(*first, range.min);
        *last = i == 0 ? range.max : std::max(*last, range.max);
    }
}

void EffectInstance::getFrameRange_public(std::uint64_t hash, double* first, double* last, bool byPassCache) {
    const bool shown = ShownValuesScope::active();
    // `byPassCache` skips only the reading; the fresh answer is still stored below. The ends read
    // from the memo are rounded to the nearest frame, halves upwards: 10.4 gives 10 and 10.5 gives
    // 11.
    if (const auto known = byPassCache || shown ? std::nullopt : _imp->actionsCache->getTimeDomainResult(hash)) {
        *first = std::floor(known->min + 0.5);
        *last = std::floor(known->max + 0.5);
    } else if (const RenderArgs* render = workerRenderArgs(*this)) {
        *first = render->frameRange.min;
        *last = render->frameRange.max;
    } else {
        const ActionScope action(*this);
        getFrameRange(first, last);
        // As with the needed frames, an answer read with the values shown does not belong to this
        // hash and is not kept.
        if (!shown) _imp->actionsCache->setTimeDomainResult(hash, {*first, *last});
    }
}

// ---- Actions without a memo

StatusEnum EffectInstance::getTransform_public(double time, const RenderScale& scale, bool draftRender, ViewIdx view,
                                               EffectInstancePtr* inputToTransform, Transform::Matrix3x3* transform) {
    const ActionScope action(*this);
    return getTransform(time, scale, draftRender, view, inputToTransform, transform);
}

StatusEnum EffectInstance::beginSequenceRender_public(const SequenceRenderArgs& args) {
    const ActionScope action(*this, ActionScope::eMayNest, "OfxImageEffectActionBeginSequenceRender");
    return beginSequenceRender(args);
}

StatusEnum EffectInstance::endSequenceRender_public(const SequenceRenderArgs& args) {
    const ActionScope action(*this, ActionScope::eMayNest, "OfxImageEffectActionEndSequenceRender");
    return endSequenceRender(args);
}

StatusEnum EffectInstance::render_public(const RenderActionArgs& args) {
    // Unlike the two sequence actions, which may run inside another action, this one is opened as
    // one that must not nest.
    const ActionScope action(*this, ActionScope::eMustNotNest, "OfxImageEffectActionRender");
    return render(args);
}

void EffectInstance::clearActionsCache() {
    // Regions, identities, needed frames and time domains all live in this one memo, so they are
    // dropped together.
    _imp->actionsCache->clearAll();
}

}  // namespace Ombrix
