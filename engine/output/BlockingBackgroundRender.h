#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>

#include "engine/EngineFwd.h"
#include "engine/output/RenderOutcome.h"

class QEventLoop;

namespace Ombrix {

/// One render of a writer that its caller waits for. To render several writers side by side, start each, then wait for
/// each.
class BlockingBackgroundRender {
public:
    explicit BlockingBackgroundRender(OutputEffectInstance* writer) : _writer(writer) {}
    /// Waits for a render that was started.
    ~BlockingBackgroundRender();

    RenderOutcomeEnum blockingRender(bool enableRenderStats, int firstFrame, int lastFrame, int frameStep) {
        start(enableRenderStats, firstFrame, lastFrame, frameStep);
        return wait();
    }

    void start(bool enableRenderStats, int firstFrame, int lastFrame, int frameStep);
    /// Gives up the interpreter lock meanwhile. The main thread goes on serving events other than the user's input,
    /// since the render may need it and a request to end the process arrives that way.
    RenderOutcomeEnum wait();

    /// For the writer. Any thread.
    void notifyFinished(RenderOutcomeEnum outcome);

private:
    void serveEventsUntilFinished();

    OutputEffectInstance* const _writer;
    bool _isStarted = false;

    std::mutex _mutex;
    std::condition_variable _finished;
    std::optional<RenderOutcomeEnum> _outcome;
    QEventLoop* _eventLoop = nullptr;
};

}  // namespace Ombrix
