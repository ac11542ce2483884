#pragma once

#include <QCoreApplication>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

namespace Ombrix {

/// Counts the frames of a run and, in background mode, tells the terminal and the GUI that started the process.
class RenderProgress {
    Q_DECLARE_TR_FUNCTIONS(OutputSchedulerThread)

public:
    void start(const std::string& outputName, std::int64_t totalFrames);

    /// One view of `frame` is done; its last view counts the frame. Returns the fraction done. Any thread.
    double report(int frame, bool isLastView);

private:
    QString describe(int frame, double progress) const;

    /// Also keeps the lines whole and in the order of their counts.
    std::mutex _mutex;
    QString _outputName;
    std::chrono::steady_clock::time_point _start;
    std::int64_t _total = 0;
    std::int64_t _done = 0;
    int _lastLineLength = 0;
};

}  // namespace Ombrix
