#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QTimer>
#include <optional>

#include "engine/EngineFwd.h"
#include "engine/output/FrameSequence.h"
#include "engine/output/process/PrivateServer.h"

namespace Ombrix {

/// The GUI's end of a render in another process: it starts the process, follows its progress, and can cancel it.
/// Main thread.
class ProcessHandler : public QObject {
    Q_OBJECT

public:
    /// Prepares the render of `writer` in the project copy at `projectPath`, over `frames` or else over its own range.
    /// A range that starts before frame 0 cannot be put on a command line: see canRender().
    ProcessHandler(const QString& projectPath, OutputEffectInstance* writer,
                   const std::optional<FrameSequence>& frames = {},
                   const QString& program = QCoreApplication::applicationFilePath());
    /// Ends a process that still runs.
    ~ProcessHandler() override;

    static bool canRender(const FrameSequence& frames) { return frames.first >= 0; }
    static constexpr int kCancelGraceMs = 5000;
    /// A running process that says nothing (no frame, no message, no output) for this long, or for
    /// `kSilenceGapFactor` times the longest wait between two of its frames so far when that is longer, is silent:
    /// it may be stopped or stuck, or only slower than ever. The environment variable OMBRIX_TEST_RENDER_SILENCE_MS
    /// shortens the wait, for tests.
    static constexpr int kSilenceMinimumMs = 60000;
    static constexpr int kSilenceGapFactor = 4;

    OutputEffectInstance* getWriter() const { return _writer; }
    /// True from the start of the process until its end is reported (`processFinished`).
    bool isRunning() const { return _process.state() != QProcess::NotRunning; }
    /// The command line, and everything that the process said.
    const QString& getProcessLog() const { return _log; }
    /// Why the render failed or stopped, as the process told at its end. A process that failed without telling why
    /// (it could not start or load the project, it crashed or was killed) is described by how it ended and the last
    /// lines of its error output. Empty for a success or while the process runs without having told a reason.
    const QString& getRenderStopReason() const { return _stopReason; }
    /// True from the moment the running process has said nothing for silenceLimitMs() until it speaks again or ends.
    bool isSilent() const { return _isSilent; }
    /// How long the process has said nothing, in seconds; 0 before it started.
    double secondsSinceLastWord() const;
    int silenceLimitMs() const;

public Q_SLOTS:
    void startProcess();
    /// Asks the process to abort its render, now or as soon as that has started. A process that is still there
    /// `kCancelGraceMs` later (its render hangs) is killed.
    void onProcessCanceled();

Q_SIGNALS:
    void deleted();
    void frameRendered(int frame, double progress);
    void processCanceled();
    /// 0 on success, 1 when the process failed, could not start or exited before the end of its render, 2 when it
    /// crashed.
    void processFinished(int code);
    /// The process fell silent (true), or spoke again or ended after it had (false).
    void silenceChanged(bool silent);

private:
    void onMessage(const QString& line);
    void onProcessError(QProcess::ProcessError error);
    void onProcessEnd(int exitCode, QProcess::ExitStatus status);
    void onCancelIgnored();
    /// Anything that came from the process.
    void onWord();
    void onSilence();
    void endSilence();

    OutputEffectInstance* const _writer;
    const std::string _writerName;
    QString _log;
    QString _stopReason;
    /// The end of the process's error output, for a reason it does not tell.
    QString _errorTail;
    bool _hasRenderStarted = false;
    /// The process told the end of its render: only then is a clean exit a success.
    bool _hasRenderEnded = false;
    bool _isCancelPending = false;
    PrivateServer _fromRenderer;
    QLocalSocket _toRenderer;
    QProcess _process;
    QTimer _cancelGrace;
    const int _silenceMinimumMs;
    qint64 _longestFrameGapMs = 0;
    QElapsedTimer _sinceLastWord;
    /// Since the last frame, or the start of the render for the first one.
    QElapsedTimer _sinceLastFrame;
    bool _isSilent = false;
    QTimer _silence;
};

}  // namespace Ombrix
