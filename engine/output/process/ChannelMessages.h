#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QLocalSocket;

/// The lines that the GUI and a render process exchange. A line's prefix says what it is.
namespace Ombrix::ChannelMessages {

// To the GUI
inline const QString kFrameRendered = "-r";
inline const QString kRenderStopped = "-e";
/// Followed by the name of the server on which the render process listens.
inline const QString kServerCreated = "--bg_server_created";
inline const QString kRenderStarted = "-b";

// To the render process
inline const QString kAbort = "-a";

/// How long either side waits for the other to connect, in milliseconds.
constexpr int kConnectTimeout = 5000;

struct FrameProgress {
    int frame = 0;
    double progress = 0.;
};

/// "-r12-p0.5".
QString frameRendered(int frame, double progress);
/// Nothing when the line names no frame.
std::optional<FrameProgress> parseFrameRendered(const QString& line);
/// "-e", followed by why the render failed or stopped when it did: its lines joined by "\n", a backslash doubled.
QString renderStopped(const QString& reason = {});
/// The reason that a "-e" line gives; empty when none.
QString parseRenderStopped(const QString& line);

void send(QLocalSocket& socket, const QString& line);
/// Every complete line that has arrived, without its line feed. Empty lines are dropped.
QStringList receive(QLocalSocket& socket);

}  // namespace Ombrix::ChannelMessages
