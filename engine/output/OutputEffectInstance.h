#pragma once

#include "engine/effect/EffectInstance.h"

namespace Ombrix {

class BlockingBackgroundRender;

/// An effect that owns a render engine: the application renders by asking one of these.
class OutputEffectInstance : public EffectInstance {
    Q_OBJECT

public:
    explicit OutputEffectInstance(const NodePtr& node);
    /// For render clones, which share the engine.
    OutputEffectInstance(const OutputEffectInstance& other);
    ~OutputEffectInstance() override;

    bool isOutput() const override { return true; }

    /// Null before initializeData().
    RenderEnginePtr getRenderEngine() const { return _engine; }

    void renderCurrentFrame(bool canAbort);
    void renderCurrentFrameWithRenderStats(bool canAbort);
    /// Checks the file pattern and the views, then renders the range once the ranges asked before it have ended.
    void renderFullSequence(bool isBlocking, bool enableRenderStats, BlockingBackgroundRender* renderController,
                            int first, int last, int frameStep);

    bool isSequentialRenderBeingAborted() const override;
    bool isDoingSequentialRender() const override;
    void abortOwnRenders(bool autoRestart) override;

private:
    RenderEnginePtr _engine;
};

}  // namespace Ombrix
