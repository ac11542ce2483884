/*
 * Runs tracking on a thread of its own, from the queued request to the final solve. A request is
 * recorded as waiting, claimed by the thread, stepped frame by frame with all tracks in parallel,
 * and closed by a stage that solves, notifies the tracks and puts the timeline on the last frame.
 * The waiting request and the running flag share one mutex, and a condition variable wakes those
 * who wait for both to clear. Work for the viewer and the tracker's knobs is posted through Qt's
 * event queue rather than done on this thread.
 */
#include "engine/tracker/run/TrackScheduler.h"

#include <QDebug>
#include <QScopeGuard>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <exception>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/base/geometry/RectD.h"
#include "engine/base/threading/HandOver.h"
#include "engine/base/threading/ParallelFor.h"
#include "engine/base/threading/TLSHolder.h"
#include "engine/base/time/TimeLine.h"
#include "engine/effect/EffectInstance.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/node/Node.h"
#include "engine/tracker/model/TrackMarker.h"
#include "engine/tracker/model/TrackerContext.h"
#include "engine/tracker/run/TrackArgs.h"
#include "engine/viewer/ViewerInstance.h"

namespace Ombrix {

namespace {

// Only the side effect of the initialiser matters: it registers the type with Qt before any run
// starts, so that queued calls can carry it.
[[maybe_unused]] const int kViewerMetaType =
    qRegisterMetaType<std::weak_ptr<ViewerInstance>>("std::weak_ptr<ViewerInstance>");

/// Viewer refreshes and progress reports are spaced by at least this much.
constexpr auto kReportInterval = std::chrono::milliseconds(200);

// The exception stops here because on the scheduler thread it would skip the rest of endRun,
// including the tracks' end notifications, and on the main thread it would escape into Qt's event
// handling.
void solveAfterRun(TrackerContext& context) {
    try {
        context.solveTransformParams();
    } catch (const std::exception& error) {
        qWarning() << "The transform could not be solved after tracking:" << error.what();
    }
}

/// A frame number past the ends of int stays at the end it passed.
int clampFrame(long long frame) { return static_cast<int>(std::clamp<long long>(frame, INT_MIN, INT_MAX)); }

}  // namespace

TrackScheduler::TrackScheduler(TrackerParamsProvider* provider, const NodeWPtr& node)
    : _provider(provider), _node(node) {
    setThreadName("TrackScheduler");
}

void TrackScheduler::doRenderCurrentFrameForViewer(const std::weak_ptr<ViewerInstance>& viewer) {
    if (const std::shared_ptr<ViewerInstance> shown = viewer.lock()) shown->renderCurrentFrame(true);
}

// The thread uses the mutex, the condition variable and the waiting request, so it must have ended
// before these members are destroyed.
TrackScheduler::~TrackScheduler() { stopAndJoin(); }

// The request is recorded before the task starts, since the thread may pick it up at once and
// beginRun refuses anything that is not the recorded one.
void TrackScheduler::track(const std::shared_ptr<TrackArgs>& args) {
    {
        const std::lock_guard lock(_runMutex);
        _queued = args;
    }
    // A task that was refused would never be claimed, and waitForRunToEnd would block for good if
    // the request stayed recorded.
    if (!startTask(args)) dropQueuedRun();
}

// The waiting request goes first: should the thread still receive its task, beginRun then turns it
// down.
void TrackScheduler::abortTracking() {
    dropQueuedRun();
    abortThreadedTask(true);
}

void TrackScheduler::onQuitRequested(bool /*allowRestarts*/) { dropQueuedRun(); }

// Waiters check their condition again after the wake-up, so a run that is still going keeps them
// blocked.
void TrackScheduler::dropQueuedRun() {
    {
        const std::lock_guard lock(_runMutex);
        _queued.reset();
    }
    _runEnded.notify_all();
}

// Waiting turns into running under a single lock, so isRunning_mt_safe cannot catch a moment in
// between when neither is set.
bool TrackScheduler::beginRun(const GenericThreadStartArgsPtr& args) {
    const std::lock_guard lock(_runMutex);
    // Null needs its own test, because it would compare equal to an empty _queued.
    if (!args || args != _queued) return false;
    _queued.reset();
    _running = true;
    return true;
}

void TrackScheduler::endRunning() {
    {
        const std::lock_guard lock(_runMutex);
        _running = false;
    }
    _runEnded.notify_all();
}

// Rounds the division up, so a last partial stride still counts. From 1 to 10 by 4 the span is 9
// and (9 + 3) / 4 = 3, for frames 1, 5 and 9; from 10 to 1 by -4 it is also 3, for 10, 6 and 2.
// The span is taken in long long because the distance between two ints may not fit an int.
int TrackScheduler::framesCount(int start, int end, int step) {
    if (step == 0) return 0;
    const long long span = step > 0 ? static_cast<long long>(end) - start : static_cast<long long>(start) - end;
    return span <= 0 ? 0 : clampFrame((span + std::llabs(step) - 1) / std::llabs(step));
}

bool TrackScheduler::trackStep(int trackIndex, const TrackArgs& args, int time) {
    const TrackMarkerAndOptionsPtr& state = args.getTracks()[static_cast<std::size_t>(trackIndex)];
    const TrackMarkerPtr track = state ? state->trackedMarker : nullptr;
    // A disabled track counts as not tracked, and returning here keeps it from being keyed
    // disabled below.
    if (!track || !track->isEnabled(time)) return false;
    bool ok = false;
    try {
        // The step's keys reach the track's listeners as one change, not one per curve.
        const ScopedChanges changes(track.get());
        // A pattern-matching track steps through its private node and needs only a direction and a
        // reference frame; other tracks go through the library, which finds its state by index in
        // `args`.
        if (auto* matched = dynamic_cast<TrackMarkerPM*>(track.get())) {
            ok = matched->trackMarker(args.getStep() > 0, track->getReferenceFrame(time, args.getStep()), time);
        } else {
            ok = trackStepLibrary(trackIndex, args, time);
        }
    } catch (const std::exception& error) {
        qWarning() << "Tracking" << QString::fromStdString(track->getScriptName_mt_safe()) << "at frame" << time
                   << "failed:" << error.what();
        ok = false;
    }
    // Reached after an ordinary failure and after a caught exception alike.
    if (!ok && args.isAutoKeyingEnabledParamEnabled()) track->setEnabledAtTime(time, false);
    return ok;
}

ThreadStateEnum TrackScheduler::threadLoopOnce(const GenericThreadStartArgsPtr& inArgs) {
    const auto args = std::dynamic_pointer_cast<TrackArgs>(inArgs);
    // A task whose request was dropped or replaced is skipped, and the thread stays ready for the
    // next one.
    if (!args || !beginRun(inArgs)) return eThreadStateActive;
    // The guard fires when this function is left, thus after endRun, so those who wait for the run
    // also wait for its closing work. It fires on an exception too.
    const auto running = qScopeGuard([this] { endRunning(); });
    int lastFrame = 0;
    const ThreadStateEnum state = runFrames(*args, &lastFrame);
    endRun(*args, lastFrame);
    return state;
}

// On return `lastFrame` is the last frame attempted, even if its steps failed. If no frame was
// visited it lies one before the start in the run's direction: 9 for a forward run from 10.
ThreadStateEnum TrackScheduler::runFrames(const TrackArgs& args, int* lastFrame) {
    const int start = args.getStart();
    const int end = args.getEnd();
    const int step = args.getStep();
    const int frames = framesCount(start, end, step);
    const int numTracks = args.getNumTracks();
    for (const TrackMarkerAndOptionsPtr& state : args.getTracks()) state->trackedMarker->notifyTrackingStarted();

    *lastFrame = clampFrame(step > 0 ? static_cast<long long>(start) - 1 : static_cast<long long>(start) + 1);
    const bool reportProgress = numTracks > 1 || frames > 1;
    // From 8 tracks on, the viewer's whole visible area costs less than many small rectangles.
    const bool partialUpdates = numTracks < 8;
    const NodePtr node = _node.lock();
    const bool hasEffect = node && node->getEffectInstance();
    if (hasEffect && reportProgress) Q_EMIT trackingStarted(step);
    if (const std::shared_ptr<ViewerInstance> viewer = args.getViewer(); viewer && partialUpdates) {
        viewer->setDoingPartialUpdates(true);
    }

    ThreadStateEnum state = eThreadStateActive;
    auto lastReport = std::chrono::steady_clock::now();
    // Elements are char because parallel steps each write their own: std::vector<bool> packs
    // several flags into shared storage, and the writes would race.
    std::vector<char> succeeded(static_cast<std::size_t>(numTracks));
    // The counter is wider than int so that adding the step near the limits of int cannot
    // overflow. Requiring `frames > 0` also keeps out a step of 0, which would never reach the
    // end.
    for (long long cur = start; frames > 0 && (step > 0 ? cur < end : cur > end); cur += step) {
        const int frame = static_cast<int>(cur);
        *lastFrame = frame;
        // All steps of a frame share one copy of the run, and so its lock of the library's markers. The scheduler
        // takes part in the loop, so more tracks than cores cannot starve it.
        const TrackArgs frameArgs(args);
        std::fill(succeeded.begin(), succeeded.end(), 0);
        parallelFor(numTracks, [&](int i) { succeeded[static_cast<std::size_t>(i)] = trackStep(i, frameArgs, frame); });
        // One successful track is enough to go on. A run without tracks stops here as well, since
        // none_of is true for an empty range.
        if (std::none_of(succeeded.begin(), succeeded.end(), [](char ok) { return ok != 0; })) break;

        const long long next = cur + step;
        // For start 1, step 2 and 5 frames, finishing frame 5 makes next 7, so (7 - 1) / 2 = 3
        // frames are done and progress is 0.6. Going backwards, the two negative signs cancel.
        const double progress = std::min(1., double((next - start) / step) / frames);
        const auto now = std::chrono::steady_clock::now();
        const bool reportDue = now - lastReport > kReportInterval;
        if (reportDue) lastReport = now;
        const std::shared_ptr<ViewerInstance> viewer = args.getViewer();
        // The timeline moves at every frame, while the costlier redraw waits until a report is
        // due.
        if (viewer && _provider->isUpdateViewerWhileTracking()) {
            if (const TimeLinePtr& timeline = args.getTimeLine()) {
                timeline->seekFrame(clampFrame(next), true, nullptr, eTimelineChangeReasonOtherSeek);
            }
            if (reportDue) {
                if (partialUpdates) {
                    std::list<RectD> areas;
                    args.getRedrawAreasNeeded(clampFrame(next), &areas);
                    viewer->setPartialUpdateParams(areas, _provider->isCenterViewerOnTrack());
                } else {
                    viewer->clearPartialUpdateParams();
                }
                // Posted to the thread that this object belongs to. The weak pointer lets the
                // viewer go away before the call is delivered.
                QMetaObject::invokeMethod(
                    this, handOver([this, shown = std::weak_ptr<ViewerInstance>(viewer)] {
                        doRenderCurrentFrameForViewer(shown);
                    }),
                    Qt::QueuedConnection);
            }
        }
        if (reportDue && reportProgress && hasEffect) Q_EMIT trackingProgress(progress);

        // Checked only once a whole frame is done, so an abort takes effect between frames and the
        // keys already written stay.
        state = resolveState();
        if (state == eThreadStateStopped || state == eThreadStateAborted) break;
    }

    // Comes after the loop so that the ways of breaking out of it pass here too and the viewer
    // does not stay in partial mode.
    if (const std::shared_ptr<ViewerInstance> viewer = args.getViewer(); viewer && partialUpdates) {
        viewer->setDoingPartialUpdates(false);
    }
    if (hasEffect && reportProgress) Q_EMIT trackingFinished();
    return state;
}

// Closes a run however it stopped: solve, notify the tracks, refresh the knobs, place the
// timeline. It runs before the run counts as ended.
void TrackScheduler::endRun(const TrackArgs& args, int lastFrame) {
    // The provider need not be a TrackerContext; if it is not, the solve, the knob refresh and the
    // autosave are left out.
    auto* context = dynamic_cast<TrackerContext*>(_provider);
    // A context that is going away no longer solves; it waits for this run to end first.
    const TrackerContextPtr alive = context ? context->weak_from_this().lock() : nullptr;
    // With a window the solve opens a progress panel and reads the keys that the run handed to the main thread, so
    // it runs there, after them. Without one it is done before the run counts as ended, for a script that polls.
    const bool solveOnMainThread = appPTR && !appPTR->isBackground();
    if (alive && !solveOnMainThread) solveAfterRun(*alive);
    AppTLS::cleanupTLSForThread();
    for (const TrackMarkerAndOptionsPtr& state : args.getTracks()) state->trackedMarker->notifyTrackingEnded();
    if (alive) {
        const std::weak_ptr<TrackerContext> weak = alive;
        QMetaObject::invokeMethod(
            alive.get(),
            handOver([weak, solveOnMainThread] {
                // The context may have been released between posting and delivery, hence the
                // second lock.
                const TrackerContextPtr c = weak.lock();
                if (!c) return;
                if (solveOnMainThread) solveAfterRun(*c);
                c->refreshPerTrackKnobs();
                // The keys the run wrote from its thread are the project's: they leave changes to save.
                const NodePtr node = c->getNode();
                if (const AppInstancePtr app = node ? node->getApp() : nullptr) app->triggerAutoSave();
            }),
            Qt::QueuedConnection);
    }
    if (_provider->isUpdateViewerWhileTracking()) {
        if (const TimeLinePtr& timeline = args.getTimeLine()) {
            // The loop leaves the timeline one step ahead. After frames 1 to 9 with end 10 it
            // stands at 10, and this brings it back to 9.
            timeline->seekFrame(lastFrame, true, nullptr, eTimelineChangeReasonOtherSeek);
        }
    }
}

}  // namespace Ombrix
