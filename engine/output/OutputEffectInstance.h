#pragma once

#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/effect/EffectInstance.h"
#include "engine/output/FrameSequence.h"
#include "engine/output/RenderOutcome.h"

namespace Ombrix {

class BlockingBackgroundRender;
class NodeRenderStats;

/// An effect that owns a render engine: the application renders by asking one of these.
class OutputEffectInstance : public EffectInstance {
    Q_OBJECT

public:
    explicit OutputEffectInstance(const NodePtr& node);
    /// For render clones, which share the engine.
    OutputEffectInstance(const OutputEffectInstance& other);
    ~OutputEffectInstance() override;

    bool isOutput() const override { return true; }
    /// Creates the engine.
    void initializeData() override;
    /// Null before initializeData().
    RenderEnginePtr getRenderEngine() const { return _engine; }

    /// Main thread.
    void renderCurrentFrame(bool canAbort);
    void renderCurrentFrameWithRenderStats(bool canAbort);

    /// Checks the file pattern and the views, then renders the range once the ranges asked before it have ended. Each
    /// call ends in one renderFinished() of the engine. With a `renderController`, which is told the outcome, doubts
    /// are warnings; without one they are questions, and the user may cancel.
    void renderFullSequence(bool isBlocking, bool enableRenderStats, BlockingBackgroundRender* renderController,
                            int first, int last, int frameStep);

    bool isSequentialRenderBeingAborted() const override;
    bool isDoingSequentialRender() const override;
    void abortOwnRenders(bool autoRestart) override;
    /// Tells why the range under way stops (an edit of the graph) or fails (the errors of its nodes), for whoever
    /// shows its end. The first reason told during a run holds; one told while no range renders is dropped. Any
    /// thread.
    void setRenderStopReason(const QString& reason);
    /// The reason told during the run under way or the last one; empty when none was. A new range forgets it, and so
    /// does a request refused before it starts while no range renders.
    QString getRenderStopReason() const;

    /// Replaces each infinite edge by that of the project's format. True when there was one.
    bool ifInfiniteclipRectToProjectDefault(RectD* rect) const;

    // For the engine's threads

    /// The effect whose render writes the frames: this one, or the encoder that it embeds. Throws std::runtime_error
    /// for a container that has none.
    EffectInstancePtr getEffectToRender();
    virtual void onSequenceRenderStarted() {}
    /// Writes the statistics of one frame beside the frame's file.
    virtual void reportStats(int time, ViewIdx view, double wallTime, const std::map<NodePtr, NodeRenderStats>& stats);

protected:
    virtual RenderEnginePtr createRenderEngine();

private:
    struct RenderSequenceArgs {
        /// Not owned; may be null.
        BlockingBackgroundRender* renderController = nullptr;
        std::vector<ViewIdx> viewsToRender;
        FrameSequence frames;
        bool enableRenderStats = false;
    };

    void launchRenderSequence(const RenderSequenceArgs& args);
    void notifyRenderFinished(RenderOutcomeEnum outcome, bool hasRun);
    void createWriterPath();

    /// Guards the requests and the stop reason.
    mutable std::mutex _requestsMutex;
    /// The first is being rendered.
    std::list<RenderSequenceArgs> _requests;
    QString _stopReason;
    RenderEnginePtr _engine;
};

}  // namespace Ombrix
