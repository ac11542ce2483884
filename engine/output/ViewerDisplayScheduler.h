#pragma once

#include "engine/output/OutputSchedulerThread.h"

namespace Ombrix {

/// Playback of a viewer: each render thread prepares and renders one frame, through the viewer cache where it can,
/// and the frames reach the widget on the main thread in time-line order, at the desired rate.
class ViewerDisplayScheduler final : public OutputSchedulerThread {
    Q_OBJECT

public:
    ViewerDisplayScheduler(RenderEngine* engine, const std::shared_ptr<ViewerInstance>& viewer);
    ~ViewerDisplayScheduler() override { stopAndJoin(); }

private:
    SchedulingPolicyEnum getSchedulingPolicy() const override { return eSchedulingPolicyOrdered; }
    BufferedFrames renderFrame(int time, const RenderRequest& request) override;
    void handleRenderFailure(const std::string& message) override;
    void onRenderStopped(RenderOutcomeEnum outcome) override;
    void processFrame(const BufferedFrames& frames) override;
    /// The bounds of the time line of the last viewer that moved it, else this one's.
    void getFrameRangeToRender(int& first, int& last) const override;
    int timelineGetTime() const override;
    void timelineGoTo(int time) override;
    int getLastRenderedTime() const override;

    const std::weak_ptr<ViewerInstance> _viewer;
};

}  // namespace Ombrix
