/*
 * Sets up what is settled for one render call and derives values that depend on several settings,
 * such as the level of the inputs. The plan keeps references to the effect, the arguments and the
 * frame, so these must outlive it. The last two functions turn the codes of actions and inputs
 * into render outcomes.
 */
#include "engine/render/roi/RenderPlan.h"

#include "engine/node/Node.h"
#include "engine/render/inputs/InputRequests.h"

namespace Ombrix {

RenderPlan::RenderPlan(EffectInstance& effect, const RenderRoIArgs& args, const ParallelRenderArgs& frame)
    : effect(effect),
      node(effect.getNode()),
      app(effect.getApp()),
      args(args),
      frame(frame),
      request(frame.request ? frame.request->getFrameViewRequest(args.time, args.view) : nullptr),
      par(effect.getAspectRatio(-1)) {}

// If level 2 is asked for and the effect renders at level 0, the inputs come at 0 when it wants
// them at full scale, otherwise at 2.
unsigned RenderPlan::inputLevel() const {
    return renderFullScaleThenDownscale() && wantsFullScaleInputs(effect) ? 0 : args.mipMapLevel;
}

RenderStats* RenderPlan::profiler() const {
    return frame.stats && frame.stats->isInDepthProfilingEnabled() ? frame.stats.get() : nullptr;
}

bool RenderPlan::callerUsesAlpha0() const {
    return args.caller && args.caller->getNode()->usesAlpha0ToConvertFromRGBToRGBA();
}

bool RenderPlan::writerRendersForAnotherNode() const {
    return effect.isWriter() && frame.treeRoot && frame.treeRoot != node;
}

RenderRoIArgs RenderPlan::upstreamRequest(const EffectInstance& source, double time, ViewIdx view) const {
    RenderRoIArgs upstream;
    upstream.time = time;
    upstream.view = view;
    upstream.mipMapLevel = inputLevel();
    upstream.bitDepth = source.getBitDepth(-1);
    upstream.returnStorage = useOpenGL() ? eStorageModeTexture : eStorageModeMemory;
    upstream.caller = &effect;
    upstream.callerRenderTime = args.time;
    upstream.byPassCache = args.byPassCache;
    upstream.droppedKeys = args.droppedKeys;
    return upstream;
}

RenderOutcomeEnum outcomeOfAction(StatusEnum status) {
    if (status == eStatusFailed) return eRenderOutcomeFailed;
    // Other codes count as done, even eStatusReplyDefault, which RectRenderer::callRenderAction()
    // therefore catches beforehand.
    return status == eStatusOutOfMemory ? eRenderOutcomeOutOfGPUMemory : eRenderOutcomeDone;
}

RenderOutcomeEnum outcomeOfInput(RenderRoIResultEnum result) {
    if (result == eRenderRoIResultOk) return eRenderOutcomeDone;
    return result == eRenderRoIResultAborted ? eRenderOutcomeAborted : eRenderOutcomeInputFailed;
}

}  // namespace Ombrix
