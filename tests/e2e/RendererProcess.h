#pragma once

// Running the real programs from end-to-end tests. OMBRIX_RENDERER is the path of the renderer, which the build of
// each test program that runs it defines. When OMBRIX_E2E_GUI_PROGRAM names the windowed program, the tests run it in
// background mode in place of the renderer, which it must equal: ctest runs each end-to-end program both ways.

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <cstdlib>
#include <string>

#include "tests/support/TempDir.h"

namespace Ombrix::Test {

#ifdef OMBRIX_RENDERER
/// The program that renders and the options that make it a renderer: OmbrixRenderer, or `Ombrix -b`.
inline QStringList rendererCommand() {
    if (const char* program = std::getenv("OMBRIX_E2E_GUI_PROGRAM")) return {QString::fromLocal8Bit(program), "-b"};
    return {OMBRIX_RENDERER};
}

/// Runs the renderer with default settings and no standard input, with `dir` as its home and working folder, and
/// gives its exit status, or -1 when it crashed or ran past `limitMs` (ten minutes). `output` gets what it printed,
/// both streams together.
inline int render(const TempDir& dir, const QStringList& arguments, std::string* output, int limitMs = 600000) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", QString::fromStdString(dir.path()));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(QString::fromStdString(dir.path()));
    const QStringList command = rendererCommand();
    process.start(command.front(), command.mid(1) + QStringList{"--no-settings"} + arguments);
    process.closeWriteChannel();
    const bool ended = process.waitForFinished(limitMs);
    if (!ended) process.kill();
    *output = process.readAll().toStdString();
    return ended && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

struct RendererRun {
    int exitCode = -1;
    std::string output;
};

inline RendererRun runRenderer(const TempDir& dir, const QStringList& arguments, int limitMs = 600000) {
    RendererRun run;
    run.exitCode = render(dir, arguments, &run.output, limitMs);
    return run;
}

/// Writes `script` into `dir` as script.py and renders it.
inline RendererRun runScript(const TempDir& dir, const std::string& script, int limitMs = 600000) {
    return runRenderer(dir, {QString::fromStdString(dir.write("script.py", script))}, limitMs);
}
#endif

/// Whether a shell command succeeded; what it prints is dropped.
inline bool shell(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace Ombrix::Test
