#pragma once

#include <QObject>

namespace Ombrix {

/// The threads that render one output effect.
class RenderEngine : public QObject {
    Q_OBJECT

public:
    bool hasThreadsWorking() const;
    /// Whether a scheduler thread runs, even an idle one.
    bool hasThreadsAlive() const;

    /// Asks the threads to end, and returns at once.
    void quitEngine(bool allowRestarts);
    /// Waits for that, even on the main thread.
    void waitForEngineToQuit_enforce_blocking();
    /// Aborts the running renders without restarting playback. Returns whether there were any.
    bool abortRenderingNoRestart(bool keepOldestRender = true);
    void waitForAbortToComplete_enforce_blocking();

Q_SIGNALS:
    void renderFinished(int retCode);
};

}  // namespace Ombrix
