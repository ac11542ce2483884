/*
 * Writes and reads the messages between the GUI and a render process, each one line of UTF-8 text
 * on a local socket. A line feed ends a message, so a stop reason has its own escaped before it is
 * sent.
 */
#include "engine/output/process/ChannelMessages.h"

#include <QLocalSocket>

namespace Ombrix::ChannelMessages {

namespace {

const QString kProgress = "-p";

}  // namespace

QString frameRendered(int frame, double progress) {
    return kFrameRendered + QString::number(frame) + kProgress + QString::number(progress, 'g', 6);
}

// Expects a line already known to start with the prefix. "-r12-p0.5" splits into "12" and "0.5";
// without a "-p" part the progress is 0.
std::optional<FrameProgress> parseFrameRendered(const QString& line) {
    const QStringList fields = line.mid(kFrameRendered.size()).split(kProgress);
    if (fields.front().isEmpty()) return std::nullopt;
    return FrameProgress{fields.front().toInt(), fields.value(1).toDouble()};
}

QString renderStopped(const QString& reason) {
    QString line = kRenderStopped;
    for (const QChar c : reason) {
        if (c == '\\') {
            line += QStringLiteral("\\\\");
        } else if (c == '\n') {
            line += QStringLiteral("\\n");
        } else {
            line += c;
        }
    }
    return line;
}

QString parseRenderStopped(const QString& line) {
    QString reason;
    for (int i = kRenderStopped.size(); i < line.size(); ++i) {
        // Reading a pair at once keeps an escaped backslash followed by "n" from turning into a
        // line feed. A lone backslash at the end stays as it is.
        const bool escape = line[i] == '\\' && i + 1 < line.size();
        reason += !escape ? line[i] : line[++i] == 'n' ? QChar('\n') : line[i];
    }
    return reason;
}

void send(QLocalSocket& socket, const QString& line) {
    socket.write(line.toUtf8() + '\n');
    // Starts the write now rather than at the next turn of the event loop.
    socket.flush();
}

QStringList receive(QLocalSocket& socket) {
    QStringList lines;
    while (socket.canReadLine()) {
        const QString line = QString::fromUtf8(socket.readLine()).chopped(1);
        if (!line.isEmpty()) lines << line;
    }
    return lines;
}

}  // namespace Ombrix::ChannelMessages
