#pragma once

#include <QThread>
#include <functional>
#include <future>

class QLocalSocket;

namespace Ombrix {

/// A render process's end of the channel to the GUI that started it. Its thread owns both sockets. The process does
/// not outlive the GUI: when the GUI's end closes without the render having ended, the render is aborted.
class ProcessInputChannel : public QThread {
public:
    /// Returns when the GUI has connected back, or has failed to in time; the render then goes on without it.
    /// `onAbort` runs on the channel's thread each time the GUI cancels.
    ProcessInputChannel(const QString& guiServerName, std::function<void()> onAbort);
    /// Sends what is still queued first.
    ~ProcessInputChannel() override;

    /// Whether the GUI took the connection. When it did not, nothing that is written reaches it. Any thread.
    bool isConnected() const { return _isConnected; }
    /// Queues one line for the GUI. Any thread.
    void writeToOutputChannel(const QString& message);

    /// How long a render may take to stop once the GUI that started it is gone, in milliseconds.
    static constexpr int kOrphanGraceMs = 5000;

private:
    void run() override;
    void onMessage(const QString& line) const;

    const QString _guiServerName;
    const std::function<void()> _onAbort;
    std::promise<void> _connected;
    bool _isConnected = false;
    /// Lives on the thread's stack.
    QLocalSocket* _toGui = nullptr;
};

}  // namespace Ombrix
