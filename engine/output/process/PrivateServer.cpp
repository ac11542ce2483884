#include "engine/output/process/PrivateServer.h"

#include <QDir>
#include <QLocalSocket>

#include "engine/output/process/ChannelMessages.h"

namespace Ombrix {

namespace {

/// A socket's whole path must fit in 108 bytes.
QString directoryTemplate() {
    constexpr int kLongestUsableParent = 80;
    const QString parent = QDir::tempPath();
    return (parent.toLocal8Bit().size() <= kLongestUsableParent ? parent : "/tmp") + "/Ombrix-XXXXXX";
}

}  // namespace

PrivateServer::PrivateServer(std::function<void(const QString& line)> onLine)
    : _onLine(std::move(onLine)), _directory(directoryTemplate()) {
    QObject::connect(&_server, &QLocalServer::newConnection, &_server, [this] { accept(); });
    if (_directory.isValid()) _server.listen(_directory.filePath("channel"));
}

bool PrivateServer::waitForPeer(int milliseconds) {
    return _peer || _server.waitForNewConnection(milliseconds);
}

void PrivateServer::drain() {
    if (!waitForPeer(0) || !_peer) return;
    while (_peer->state() == QLocalSocket::ConnectedState && _peer->waitForReadyRead(0)) {
    }
    deliverLines();
}

void PrivateServer::accept() {
    if (_peer) return;
    _peer = _server.nextPendingConnection();
    if (_peer) QObject::connect(_peer, &QLocalSocket::readyRead, &_server, [this] { deliverLines(); });
}

void PrivateServer::deliverLines() {
    for (const QString& line : ChannelMessages::receive(*_peer)) _onLine(line);
}

}  // namespace Ombrix
