/*
 * Passes frame jobs from a scheduler to render threads through one queue, with one mutex and one
 * condition variable for all waits. Stopping sets the outcome, which ends each of them.
 */
#include "engine/output/RenderRun.h"

namespace Ombrix {

bool RenderRun::stop(RenderOutcomeEnum outcome) {
    const std::lock_guard lock(_mutex);
    // The first outcome stands, and later calls change nothing.
    if (_outcome) return false;
    _outcome = outcome;
    _waiting.clear();
    _changed.notify_all();
    return true;
}

void RenderRun::fail() {
    if (stop(eRenderOutcomeFailed)) return;
    const std::lock_guard lock(_mutex);
    // Reached only when an outcome existed already; an abort is left as it is.
    if (_outcome == eRenderOutcomeFinished) _outcome = eRenderOutcomeFailed;
}

bool RenderRun::isStopped() const {
    const std::lock_guard lock(_mutex);
    return _outcome.has_value();
}

RenderOutcomeEnum RenderRun::outcome() const {
    const std::lock_guard lock(_mutex);
    return _outcome.value_or(eRenderOutcomeAborted);
}

FrameJobPtr RenderRun::push(FramePosition position) {
    const std::lock_guard lock(_mutex);
    _changed.notify_all();
    return _waiting.emplace_back(std::make_shared<FrameJob>(FrameJob{position}));
}

void RenderRun::dropWaitingJobs() {
    const std::lock_guard lock(_mutex);
    _waiting.clear();
}

void RenderRun::setConcurrency(int jobs) {
    const std::lock_guard lock(_mutex);
    // Lowering it interrupts no job; take() just holds back until enough have finished.
    _concurrency = jobs;
    _changed.notify_all();
}

int RenderRun::activeJobs() const {
    const std::lock_guard lock(_mutex);
    return _active;
}

template <typename Condition>
bool RenderRun::waitFor(Condition condition) {
    std::unique_lock lock(_mutex);
    _changed.wait(lock, [&] { return _outcome || condition(); });
    // A stop wins even if the condition holds as well.
    return !_outcome;
}

bool RenderRun::waitForFewerJobsThan(int limit) {
    return waitFor([&] { return static_cast<int>(_waiting.size()) + _active < limit; });
}

bool RenderRun::waitUntilFinished(const FrameJob& job) {
    return waitFor([&] { return job.isFinished; });
}

void RenderRun::waitUntilStopped() {
    waitFor([] { return false; });
}

FrameJobPtr RenderRun::take() {
    std::unique_lock lock(_mutex);
    // With two jobs active and a concurrency of two, a waiting job stays queued until finish()
    // lowers the count.
    _changed.wait(lock, [this] { return _outcome || (!_waiting.empty() && _active < _concurrency); });
    if (_outcome) return nullptr;
    FrameJobPtr job = std::move(_waiting.front());
    _waiting.pop_front();
    ++_active;
    return job;
}

void RenderRun::finish(FrameJob& job) {
    const std::lock_guard lock(_mutex);
    // Set under the mutex, so whoever sees it in waitUntilFinished() also sees the results written
    // before.
    job.isFinished = true;
    --_active;
    _changed.notify_all();
}

}  // namespace Ombrix
