#pragma once

#include <QTimer>
#include <functional>
#include <future>

namespace Ombrix {

/// The delay before an auto-save, and the worker that writes its file while the user goes on. Main thread.
class AutoSaver {
public:
    /// `onDue` runs each time the delay has passed.
    explicit AutoSaver(std::function<void()> onDue);

    /// Starts the delay, or starts it over.
    void schedule(int milliseconds) { _timer.start(milliseconds); }
    void cancel() { _timer.stop(); }

    /// Runs `write` on a worker, then `onWritten` back on the main thread with what `write` answered.
    void writeInBackground(std::function<bool()> write, std::function<void(bool)> onWritten);
    /// Waits for the write under way, if any, and runs its `onWritten`. The destructor only waits.
    void finishWriting();

private:
    QTimer _timer;
    std::function<void(bool)> _onWritten;
    unsigned _writeCount = 0;
    std::future<bool> _writing;  // Last, so that its wait comes before anything else is destroyed.
};

}  // namespace Ombrix
