/*
 * Measures durations on a clock that never runs backwards, so a change of the system's time cannot
 * spoil them; the reporter prints from its destructor.
 */
#include "engine/base/time/TimeLapse.h"

#include <iostream>
#include <utility>

namespace Ombrix {

using Seconds = std::chrono::duration<double>;

double TimeLapse::getTimeElapsedReset() {
    const Clock::time_point now = Clock::now();
    // One reading ends this lap and starts the next, so no time is lost between them.
    return Seconds(now - std::exchange(_previous, now)).count();
}

void TimeLapse::reset() {
    _previous = Clock::now();
}

double TimeLapse::getTimeSinceCreation() const {
    return Seconds(Clock::now() - _constructed).count();
}

TimeLapseReporter::TimeLapseReporter(std::string message) : _message(std::move(message)) {}

TimeLapseReporter::~TimeLapseReporter() {
    std::cout << _message << ' ' << _lapse.getTimeSinceCreation() << std::endl;
}

}  // namespace Ombrix
