#pragma once

#include <QLocalServer>
#include <QTemporaryDir>
#include <functional>

namespace Ombrix {

/// A local server for one peer, listening in a directory that only this user can enter.
class PrivateServer {
public:
    /// `onLine` gets each line that the first peer sends, from this thread's event loop. Later peers are never heard.
    explicit PrivateServer(std::function<void(const QString& line)> onLine);

    /// Empty when it could not listen.
    QString name() const { return _server.fullServerName(); }
    bool waitForPeer(int milliseconds);
    /// Delivers now what the peer has sent so far.
    void drain();

    /// Removes the channel folders that processes of this user which no longer run left in `parent` (the folder
    /// where servers listen when empty) and returns how many. A folder of a running process is never touched.
    static int removeStaleDirectories(const QString& parent = QString());

private:
    void accept();
    void deliverLines();

    const std::function<void(const QString&)> _onLine;
    QTemporaryDir _directory;
    QLocalServer _server;
    QLocalSocket* _peer = nullptr;
};

}  // namespace Ombrix
