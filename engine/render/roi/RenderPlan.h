#pragma once

#include "engine/effect/EffectInstance.h"
#include "engine/render/ParallelRenderArgs.h"
#include "engine/render/RenderStats.h"

namespace Ombrix {

/// What one call of EffectInstance::renderRoI() has settled. The threads that render its rectangles only read it.
struct RenderPlan {
    RenderPlan(EffectInstance& effect, const RenderRoIArgs& args, const ParallelRenderArgs& frame);

    RenderScale mappedScale() const { return RenderScale::fromMipMapLevel(mappedLevel); }
    /// The effect cannot render at the scale asked for, so its result is reduced afterwards.
    bool renderFullScaleThenDownscale() const { return mappedLevel != args.mipMapLevel; }
    bool useOpenGL() const { return storage == eStorageModeTexture; }
    /// The level at which the inputs are rendered.
    unsigned inputLevel() const;
    /// Null unless statistics are kept for each node.
    RenderStats* profiler() const;
    /// Whether the caller wants a missing alpha to be 0.
    bool callerUsesAlpha0() const;
    /// A writer writes its file only in a render of its own. Rendered for another node (a viewer, also while it
    /// plays, a preview or a writer downstream) it is told that the render answers the user outside a sequence,
    /// so that it only passes its input on.
    bool writerRendersForAnotherNode() const;
    bool isSequentialForEffect() const { return frame.isSequentialRender && !writerRendersForAnotherNode(); }
    bool answersUserForEffect() const { return frame.isRenderResponseToUserInteraction || writerRendersForAnotherNode(); }
    /// The request for `source` that this render makes on its own behalf, still without region and planes.
    RenderRoIArgs upstreamRequest(const EffectInstance& source, double time, ViewIdx view) const;

    /// The main instance, never a render clone.
    EffectInstance& effect;
    const NodePtr node;
    const AppInstancePtr app;
    const RenderRoIArgs& args;
    const ParallelRenderArgs& frame;
    /// What the request pass found; null without one.
    const FrameViewRequest* const request;
    const double par;

    RectD rod;
    bool isProjectFormat = false;
    /// The level at which the effect renders.
    unsigned mappedLevel = 0;
    /// What the caller gets, in pixels at the level that it asked for.
    RectI resultWindow;
    /// What must be rendered for that, in pixels at `mappedLevel`.
    RectI renderWindow;

    NeededComponentsMapPtr componentsNeeded;
    PlaneList planesToProduce;
    ImagePremultiplicationEnum outputPremult = eImagePremultiplicationOpaque;
    InputMatrixMapPtr inputTransforms;

    StorageModeEnum storage = eStorageModeMemory;
    /// Set for a render into textures.
    OSGLContextPtr glContext;
};

/// One rectangle of a render, with what it reads.
struct RectToRender {
    /// In pixels at the level at which the effect renders.
    RectI rect;
    InputRoIMap inputRois;
    InputImagesMap inputImages;
    /// The rectangle is copied from `identityInput`, or black when that is null.
    bool isIdentity = false;
    EffectInstancePtr identityInput;
    double identityTime = 0.;
};

enum RenderOutcomeEnum {
    eRenderOutcomeDone,
    eRenderOutcomeAborted,
    /// An input answered with a failure code, which is passed on as one.
    eRenderOutcomeInputFailed,
    eRenderOutcomeFailed,
    eRenderOutcomeOutOfGPUMemory,
};

RenderOutcomeEnum outcomeOfAction(StatusEnum status);
RenderOutcomeEnum outcomeOfInput(RenderRoIResultEnum result);

}  // namespace Ombrix
