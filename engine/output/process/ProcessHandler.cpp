/*
 * Runs a render in a child process and turns what it says into signals, a log and a final reason.
 * The child connects to _fromRenderer, whose name is on its command line, then names a server of
 * its own to which _toRenderer connects to carry an abort. Each message or output restarts the
 * silence timer, which only reports, while the cancel timer kills. onProcessEnd() weighs the exit
 * against the messages received to settle the outcome.
 */
#include "engine/output/process/ProcessHandler.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "engine/app/Dialogs.h"
#include "engine/node/Node.h"
#include "engine/output/OutputEffectInstance.h"
#include "engine/output/process/ChannelMessages.h"

namespace Ombrix {

using namespace ChannelMessages;

namespace {

/// How a process ended: its exit code, or the signal that ended it.
QString describeEnd(int exitCode, QProcess::ExitStatus status) {
    if (status == QProcess::NormalExit) {
        return QCoreApplication::translate("ProcessHandler", "The render process exited with code %1.").arg(exitCode);
    }
    // For a process that a signal ended, the toolkit gives the signal's number as the exit code.
    const char* const name = ::sigabbrev_np(exitCode);
    // Signal 9 reads "SIGKILL (Killed)"; a signal without an abbreviation shows its number
    // instead.
    return QCoreApplication::translate("ProcessHandler", "The render process was killed by signal %1 (%2).")
        .arg(name ? QString("SIG") + name : QString::number(exitCode), QString::fromLocal8Bit(::strsignal(exitCode)));
}

/// The last lines of a process's error output that say anything, at most `count`, in their order.
QString lastLines(const QString& output, int count) {
    // Walks back from the end and prepends, which keeps the order. "a", "b", an empty line and "c"
    // with a count of 2 give "b" and "c".
    QStringList lines;
    const QStringList all = output.split('\n');
    for (auto line = all.rbegin(); line != all.rend() && lines.size() < count; ++line) {
        if (const QString text = line->trimmed(); !text.isEmpty()) lines.prepend(text);
    }
    return lines.join('\n');
}

// In characters. The cut ignores line ends, so the tail may begin in the middle of a line.
constexpr int kErrorTailLength = 4096;
constexpr int kReasonErrorLines = 3;

int silenceMinimumMs() {
    // Tests shorten the wait rather than sit through it; nothing lengthens it.
    bool isNumber = false;
    // 200 gives 200, while 90000, 0, a negative number or text give the usual 60000.
    const int ms = qEnvironmentVariableIntValue("OMBRIX_TEST_RENDER_SILENCE_MS", &isNumber);
    return isNumber && ms > 0 && ms < ProcessHandler::kSilenceMinimumMs ? ms : ProcessHandler::kSilenceMinimumMs;
}

}  // namespace

ProcessHandler::ProcessHandler(const QString& projectPath, OutputEffectInstance* writer,
                               const std::optional<FrameSequence>& frames, const QString& program)
    : _writer(writer),
      _writerName(writer->getScriptName_mt_safe()),
      _fromRenderer([this](const QString& line) { onMessage(line); }),
      _silenceMinimumMs(silenceMinimumMs()) {
    QStringList arguments = {"-b", "-w", QString::fromStdString(writer->getNode()->getFullyQualifiedName())};
    // Frames 1 to 10 by 2 become "1-10:2". Without this argument the render covers the writer's
    // own range.
    if (frames && canRender(*frames))
        arguments << QString("%1-%2:%3").arg(frames->first).arg(frames->last).arg(frames->step);
    // The server must be listening by now, as its name is passed here; the initialiser list has
    // already made it.
    arguments << "--IPCpipe" << _fromRenderer.name() << projectPath;
    _process.setProgram(program);
    _process.setArguments(arguments);
    _log = tr("Starting background rendering: %1 %2").arg(program, arguments.join(' '));

    connect(&_process, &QProcess::readyReadStandardOutput, this, [this] {
        onWord();
        _log += "Message(stdout): " + QString::fromUtf8(_process.readAllStandardOutput());
    });
    connect(&_process, &QProcess::readyReadStandardError, this, [this] {
        onWord();
        const QString text = QString::fromUtf8(_process.readAllStandardError());
        _log += "Error(stderr): " + text;
        // Trimmed at each read, so a process that writes errors without end does not make the tail
        // grow.
        _errorTail = (_errorTail + text).right(kErrorTailLength);
    });
    connect(&_process, &QProcess::errorOccurred, this, &ProcessHandler::onProcessError);
    connect(&_process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this, &ProcessHandler::onProcessEnd);
    _cancelGrace.setSingleShot(true);
    connect(&_cancelGrace, &QTimer::timeout, this, &ProcessHandler::onCancelIgnored);
    _silence.setSingleShot(true);
    connect(&_silence, &QTimer::timeout, this, &ProcessHandler::onSilence);
    // The clocks start with the process itself: one that fails to start never falls silent, and
    // secondsSinceLastWord() stays at 0 for it.
    connect(&_process, &QProcess::started, this, [this] {
        _sinceLastWord.start();
        _silence.start(silenceLimitMs());
    });
    connect(&_toRenderer, &QLocalSocket::connected, this, [this] {
        _log += "The input channel (the one the bg process listens to) was successfully created and connected.\n";
    });
}

ProcessHandler::~ProcessHandler() {
    Q_EMIT deleted();
    // Must come before close(), which kills the process and waits for it: onProcessEnd() would
    // otherwise run on an object being destroyed.
    _process.disconnect(this);
    _process.close();
}

void ProcessHandler::startProcess() {
    _process.start();
}

void ProcessHandler::onProcessCanceled() {
    Q_EMIT processCanceled();
    // A second cancel, or the repeat that onMessage() makes of a pending one, does not extend the
    // time left before the kill.
    if (_process.state() != QProcess::NotRunning && !_cancelGrace.isActive()) _cancelGrace.start(kCancelGraceMs);
    // An abort that arrives before the render has started finds nothing to stop.
    _isCancelPending = !_hasRenderStarted;
    // The connection began when the process named its server and may still be under way, hence the
    // wait, which blocks for at most kConnectTimeout.
    if (_hasRenderStarted && _toRenderer.waitForConnected(kConnectTimeout)) send(_toRenderer, kAbort);
}

double ProcessHandler::secondsSinceLastWord() const {
    return _sinceLastWord.isValid() ? double(_sinceLastWord.elapsed()) / 1000. : 0.;
}

int ProcessHandler::silenceLimitMs() const {
    // A longest gap of 20 s gives 80 s; one of 10 s gives 40 s, raised to the 60 s minimum. The
    // upper bound is there because a timer takes an int.
    return int(std::clamp<qint64>(kSilenceGapFactor * _longestFrameGapMs, _silenceMinimumMs, INT_MAX));
}

void ProcessHandler::onWord() {
    _sinceLastWord.start();
    // Words can still be read after the process has ended, and they must not set the timer going
    // again.
    if (_process.state() != QProcess::NotRunning) _silence.start(silenceLimitMs());
    endSilence();
}

void ProcessHandler::onSilence() {
    // The process is left running: silence is reported once, until the next word or the end clears
    // it.
    if (_process.state() == QProcess::NotRunning || _isSilent) return;
    _isSilent = true;
    Q_EMIT silenceChanged(true);
}

void ProcessHandler::endSilence() {
    if (!_isSilent) return;
    _isSilent = false;
    Q_EMIT silenceChanged(false);
}

// Gaps count from the start of the render. Frames that arrive 3 s and 10 s after it give gaps of 3
// s and 7 s, and the longest becomes 7 s.
void ProcessHandler::onMessage(const QString& line) {
    // A frame's wait is measured before the silence limit is set again from it.
    if (line.startsWith(kFrameRendered) && _sinceLastFrame.isValid())
        _longestFrameGapMs = std::max(_longestFrameGapMs, _sinceLastFrame.restart());
    else if (line.startsWith(kFrameRendered) || line.startsWith(kRenderStarted))
        _sinceLastFrame.start();
    onWord();
    _log += "Message received: " + line + '\n';
    if (line.startsWith(kFrameRendered)) {
        // A line without a frame number emits nothing, though it has counted as a word.
        if (const auto done = parseFrameRendered(line)) Q_EMIT frameRendered(done->frame, done->progress);
    } else if (line.startsWith(kServerCreated)) {
        // A repeated announcement does not disturb a connection made or under way.
        if (_toRenderer.state() == QLocalSocket::UnconnectedState)
            _toRenderer.connectToServer(line.mid(kServerCreated.size()));
    } else if (line.startsWith(kRenderStarted)) {
        // Set before the pending cancel is repeated: onProcessCanceled() would otherwise put it
        // off again instead of sending the abort.
        _hasRenderStarted = true;
        if (_isCancelPending) onProcessCanceled();
    } else if (line.startsWith(kRenderStopped)) {
        _hasRenderEnded = true;
        // An empty reason does not erase one told earlier.
        if (const QString reason = parseRenderStopped(line); !reason.isEmpty()) _stopReason = reason;
    } else {
        _log += "Error: Unable to interpret message.\n";
    }
}

void ProcessHandler::onProcessError(QProcess::ProcessError error) {
    // After a failed start QProcess emits no finished(), so the end is reported from here. A crash
    // does emit it and is left to onProcessEnd().
    if (error != QProcess::FailedToStart) return;
    _stopReason = tr("The render process failed to start.") + " (" + _process.errorString() + ")";
    _log += _stopReason + '\n';
    Dialogs::errorDialog(_writerName, tr("The render process failed to start.").toStdString());
    Q_EMIT processFinished(1);
}

void ProcessHandler::onCancelIgnored() {
    if (_process.state() == QProcess::NotRunning) return;
    _log += tr("The render process did not stop within %1 seconds of the cancel: it was killed.\n")
                .arg(kCancelGraceMs / 1000);
    // The kill ends in onProcessEnd() as a crash exit, hence code 2.
    _process.kill();
}

void ProcessHandler::onProcessEnd(int exitCode, QProcess::ExitStatus status) {
    _cancelGrace.stop();
    // The line that tells the end of the render may still be in the socket when the process exits.
    // Unless it is read before _hasRenderEnded is tested, a complete render would pass for an
    // unfinished one.
    _fromRenderer.drain();
    // Stopped after the drain, whose lines also pass through onWord().
    _silence.stop();
    endSilence();
    _log += describeEnd(exitCode, status) + '\n';
    // A process that exits cleanly without having told the end of its render quit before or during it: its frames
    // are not all there.
    const bool unfinished = status == QProcess::NormalExit && exitCode == 0 && !_hasRenderEnded;
    // A process that fails before its render, or crashes during it, tells no reason: how it ended and what it
    // last wrote on its error output are what is known.
    if (_stopReason.isEmpty() && (status == QProcess::CrashExit || exitCode != 0 || unfinished)) {
        // A reason told by the process takes precedence; the error output serves only when there
        // is none.
        const QString errors = lastLines(_errorTail, kReasonErrorLines);
        const QString end = unfinished ? tr("The render process exited with code 0 before the end of its render.")
                                       : describeEnd(exitCode, status);
        _stopReason = end + (errors.isEmpty() ? QString() : '\n' + errors);
    }
    // Exit code 3 gives 1, and so does 0 without the end message; a signal gives 2. Only 0 with
    // that message gives 0.
    Q_EMIT processFinished(status == QProcess::CrashExit ? 2 : exitCode != 0 || unfinished);
}

}  // namespace Ombrix
