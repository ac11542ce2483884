#pragma once

#include <mutex>
#include <set>
#include <string>

#include "engine/effect/EffectTypes.h"
#include "engine/output/OutputSchedulerThread.h"

namespace Ombrix {

/// The scheduler of writers, and of every other output that is no viewer. It announces each run, and runs the node's
/// Python callbacks around the run and around each frame.
class DefaultScheduler final : public OutputSchedulerThread {
    Q_OBJECT

public:
    DefaultScheduler(RenderEngine* engine, const OutputEffectInstancePtr& output);
    ~DefaultScheduler() override { stopAndJoin(); }

private:
    SchedulingPolicyEnum getSchedulingPolicy() const override { return eSchedulingPolicyAnyOrder; }
    BufferedFrames renderFrame(int time, const RenderRequest& request) override;
    void handleRenderFailure(const std::string& message) override;
    void onFrameRendered(int time) override;
    void aboutToStartRender() override;
    void onRenderStopped(RenderOutcomeEnum outcome) override;

    RenderRoIResultEnum renderView(OutputEffectInstance& output, int time, ViewIdx view, const RenderStatsPtr& stats);
    void announce(const QString& event, const QString& channelMessage, bool print = true) const;

    /// The failures that this run has printed. Threads that fail together for one reason print it once.
    std::mutex _reportedMutex;
    std::set<std::string> _reported;
};

}  // namespace Ombrix
