/*
 * Listens on a socket in a new temporary folder and passes on the lines of the first peer to
 * connect. Lines are delivered as they arrive, or at once through drain(). Clean-up recognises
 * left-over folders by the name that directoryTemplate() gives them, so the two patterns must
 * change together.
 */
#include "engine/output/process/PrivateServer.h"

#include <signal.h>
#include <cerrno>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QRegularExpression>

#include "engine/output/process/ChannelMessages.h"

namespace Ombrix {

namespace {

/// A socket's whole path must fit in 108 bytes.
QString directoryParent() {
    constexpr int kLongestUsableParent = 80;
    const QString parent = QDir::tempPath();
    // Counted in bytes of the local encoding, since a path can take more bytes than it has
    // characters.
    return parent.toLocal8Bit().size() <= kLongestUsableParent ? parent : QStringLiteral("/tmp");
}

/// The name holds the pid of the process that made the folder, so that a later start can tell a left-over one.
QString directoryTemplate() {
    return QStringLiteral("%1/Ombrix-%2-XXXXXX").arg(directoryParent()).arg(::getpid());
}

bool isRunning(qint64 pid) {
    // Signal 0 only tests for the process. A refusal for lack of permission still proves that it
    // exists; ESRCH alone means that it is gone.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

}  // namespace

PrivateServer::PrivateServer(std::function<void(const QString& line)> onLine)
    : _onLine(std::move(onLine)), _directory(directoryTemplate()) {
    QObject::connect(&_server, &QLocalServer::newConnection, &_server, [this] { accept(); });
    // The folder is declared before the server, so it is made first and removed last, after the
    // socket has closed.
    if (_directory.isValid()) _server.listen(_directory.filePath("channel"));
}

bool PrivateServer::waitForPeer(int milliseconds) {
    return _peer || _server.waitForNewConnection(milliseconds);
}

void PrivateServer::drain() {
    if (!waitForPeer(0) || !_peer) return;
    while (_peer->state() == QLocalSocket::ConnectedState && _peer->waitForReadyRead(0)) {
    }
    // Lines received before a disconnect can still be read, so this follows the loop whatever
    // ended it.
    deliverLines();
}

int PrivateServer::removeStaleDirectories(const QString& parent) {
    // The first digit shuts out pid 0, which kill() would take as the caller's own process group.
    static const QRegularExpression ownName(QStringLiteral("^Ombrix-([1-9][0-9]{0,9})-[A-Za-z0-9]{6}$"));
    QDir folder(parent.isEmpty() ? directoryParent() : parent);
    int removed = 0;
    for (const QFileInfo& entry : folder.entryInfoList({QStringLiteral("Ombrix-*")}, QDir::Dirs | QDir::NoSymLinks)) {
        const QRegularExpressionMatch match = ownName.match(entry.fileName());
        if (!match.hasMatch() || entry.isSymLink() || entry.ownerId() != ::getuid()) continue;
        const qint64 pid = match.captured(1).toLongLong();
        // A pid that the system has given to a new process counts as running, and the folder
        // stays.
        if (pid == ::getpid() || isRunning(pid)) continue;
        // Only the socket is ever made inside: a folder holding anything more is left as it is.
        QDir inside(entry.absoluteFilePath());
        const QStringList contents = inside.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
        if (contents.size() > 1 || (contents.size() == 1 && contents.front() != QLatin1String("channel"))) continue;
        if (!contents.isEmpty() && !inside.remove(contents.front())) continue;
        // rmdir() fails on a folder that is not empty, so anything added since the listing keeps
        // it in place and out of the count.
        if (folder.rmdir(entry.fileName())) ++removed;
    }
    return removed;
}

void PrivateServer::accept() {
    // Later connections stay untaken in the server's queue.
    if (_peer) return;
    // The socket belongs to the server, which deletes it.
    _peer = _server.nextPendingConnection();
    if (_peer) QObject::connect(_peer, &QLocalSocket::readyRead, &_server, [this] { deliverLines(); });
}

// Needs a peer: drain() checks for one, and accept() connects this only after taking one.
void PrivateServer::deliverLines() {
    for (const QString& line : ChannelMessages::receive(*_peer)) _onLine(line);
}

}  // namespace Ombrix
