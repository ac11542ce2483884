#pragma once

#include "engine/base/threading/GenericSchedulerThread.h"

namespace Ombrix {

/// The thread that renders the frame under the time line's cursor, for an output that shows it.
class CurrentFrameScheduler : public GenericSchedulerThread {
public:
    /// Main thread.
    virtual void renderCurrentFrame(bool enableRenderStats, bool canAbort) = 0;
};

}  // namespace Ombrix
