/*
 * Keeps the count of a run's finished frames and turns it into a fraction. In background mode each
 * report also prints a line and sends it through the output pipe, all under one lock.
 */
#include "engine/output/RenderProgress.h"

#include <algorithm>
#include <iostream>

#include "engine/app/AppManager.h"
#include "engine/base/time/Timer.h"
#include "engine/output/process/ChannelMessages.h"

namespace Ombrix {

void RenderProgress::start(const std::string& outputName, std::int64_t totalFrames) {
    const std::lock_guard lock(_mutex);
    _outputName = QString::fromStdString(outputName);
    _start = std::chrono::steady_clock::now();
    _total = totalFrames;
    _done = 0;
}

double RenderProgress::report(int frame, bool isLastView) {
    const std::lock_guard lock(_mutex);
    if (isLastView) ++_done;
    // A total of zero gives 0, and a count beyond the total is capped at 1.
    const double progress = _total > 0 ? std::min(1., static_cast<double>(_done) / _total) : 0.;
    if (!appPTR->isBackground()) return progress;

    const QString line = describe(frame, progress);
    // Pads to the previous line's length: 40 characters after 45 become 45. A longer line is not
    // cut.
    std::cout << line.leftJustified(std::exchange(_lastLineLength, line.size())).toStdString() + '\n' << std::flush;
    appPTR->writeToOutputPipe(line, ChannelMessages::frameRendered(frame, progress), false);
    return progress;
}

QString RenderProgress::describe(int frame, double progress) const {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - _start).count();
    // With a quarter done after 30 seconds, 30 / 0.25 - 30 leaves 90.
    const QString remaining = progress > 0 ? Timer::printAsTime(elapsed / progress - elapsed, true) : tr("unknown");
    return tr("%1 ==> Frame: %2, Progress: %3%, %4 Fps, Time Remaining: %5")
        .arg(_outputName, QString::number(frame), QString::number(progress * 100, 'f', 1),
             QString::number(_done / elapsed, 'f', 1), remaining);
}

}  // namespace Ombrix
