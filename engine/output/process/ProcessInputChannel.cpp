/*
 * Runs the render's side of a line-based exchange with the GUI on a thread of its own. The
 * constructor starts that thread and blocks until run() has tried the connection and published the
 * socket. A write is then posted to the socket's thread and sent by its event loop, while lines
 * from the GUI come in through a second socket and end in onMessage().
 */
#include "engine/output/process/ProcessInputChannel.h"

#include <QLocalSocket>
#include <QTimer>
#include <cstdlib>
#include <iostream>

#include "engine/base/threading/HandOver.h"
#include "engine/output/process/ChannelMessages.h"
#include "engine/output/process/PrivateServer.h"

namespace Ombrix {

using namespace ChannelMessages;

ProcessInputChannel::ProcessInputChannel(const QString& guiServerName, std::function<void()> onAbort)
    : _guiServerName(guiServerName), _onAbort(std::move(onAbort)) {
    const std::future<void> connected = _connected.get_future();
    start();
    connected.wait();
}

ProcessInputChannel::~ProcessInputChannel() {
    // Behind the lines that are queued.
    QMetaObject::invokeMethod(
        _toGui, handOver([this] { quit(); }), Qt::QueuedConnection);
    wait();
}

void ProcessInputChannel::writeToOutputChannel(const QString& message) {
    // The socket may be touched only on its own thread, so its state is checked there, when the
    // call runs; without a connection the line is dropped silently.
    const auto write = [socket = _toGui, message] {
        if (socket->state() == QLocalSocket::ConnectedState) send(*socket, message);
    };
    QMetaObject::invokeMethod(_toGui, handOver(write), Qt::QueuedConnection);
}

void ProcessInputChannel::run() {
    QLocalSocket toGui;
    PrivateServer fromGui([this](const QString& line) { onMessage(line); });

    toGui.connectToServer(_guiServerName);
    std::cout << "Attempting connection to " << _guiServerName.toStdString() << std::endl;
    _isConnected = toGui.waitForConnected(kConnectTimeout);
    if (_isConnected) {
        send(toGui, kServerCreated + fromGui.name());
        fromGui.waitForPeer(kConnectTimeout);
    } else {
        std::cout
            << "WARNING: The GUI application failed to respond, canceling this process will not be possible unless it "
               "finishes or you kill it."
            << std::endl;
    }
    // A render that its GUI no longer follows has no one to report to, and no one could cancel it: it aborts, and a
    // render that does not stop within the grace time (a hung one) ends the process.
    QTimer orphanGrace;
    orphanGrace.setSingleShot(true);
    QObject::connect(&orphanGrace, &QTimer::timeout, &orphanGrace, [] {
        std::cerr << "The render did not stop after the GUI had gone: the process ends." << std::endl;
        std::_Exit(EXIT_FAILURE);
    });
    // Kept so that the lambda, which refers to orphanGrace, can be cut off before that timer is
    // destroyed, which happens ahead of toGui.
    QMetaObject::Connection watch;
    if (_isConnected) {
        watch = QObject::connect(&toGui, &QLocalSocket::disconnected, &toGui, [this, &orphanGrace] {
            std::cerr << "The GUI that started this render has gone: the render is aborted." << std::endl;
            _onAbort();
            orphanGrace.start(kOrphanGraceMs);
        });
    }
    // Set before the promise: fulfilling it releases the constructor, after which other threads
    // read this pointer and _isConnected without a lock.
    _toGui = &toGui;
    _connected.set_value();

    exec();
    // From here on the channel closes itself.
    QObject::disconnect(watch);
    // The event loop has ended, so the rest of the buffer is pushed out here; a wait that fails or
    // times out gives it up.
    while (toGui.bytesToWrite() > 0 && toGui.waitForBytesWritten(kConnectTimeout)) {
    }
}

void ProcessInputChannel::onMessage(const QString& line) const {
    if (line.startsWith(kAbort)) {
        _onAbort();
    } else {
        std::cerr << "Error: Unable to interpret message: " << line.toStdString() << std::endl;
    }
}

}  // namespace Ombrix
