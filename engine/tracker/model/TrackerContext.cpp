/*
 * Ties together a tracker node's track list, selection, parameters and run thread, and tells
 * listeners of changes through signals. An edit of a per-track parameter reaches the selected
 * tracks through a connection made in the constructor, and a selected track's own change comes
 * back through onTrackPerTrackKnobChanged. The scheduler works on its own thread; its signals are
 * handled here, shown as progress in the application and passed on. The node is held weakly, so
 * code that needs it locks it first and does nothing, or falls back, when it is gone.
 */
#include "engine/tracker/model/TrackerContext.h"

#include <QThread>
#include <climits>
#include <optional>

#include "engine/app/AppInstance.h"
#include "engine/base/geometry/RenderScale.h"
#include "engine/base/time/TimeLine.h"
#include "engine/effect/EffectInstance.h"
#include "engine/knobs/core/KnobSignalSlotHandler.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "engine/python/ScriptNames.h"
#include "engine/tracker/model/TrackList.h"
#include "engine/tracker/model/TrackMarker.h"
#include "engine/tracker/model/TrackSelection.h"
#include "engine/tracker/params/TrackerParams.h"
#include "engine/tracker/run/TrackScheduler.h"

namespace Ombrix {

// TrackerParamsProvider

void TrackerParamsProvider::setCenterOnTrack(bool center) {
    // The lock covers one flag at a time, so a run reading both settings may see one from before a
    // click and the other from after it.
    const std::lock_guard lock(_paramsMutex);
    _centerViewerOnTrack = center;
}

bool TrackerParamsProvider::isCenterViewerOnTrack() const {
    const std::lock_guard lock(_paramsMutex);
    return _centerViewerOnTrack;
}

void TrackerParamsProvider::setUpdateViewer(bool update) {
    const std::lock_guard lock(_paramsMutex);
    _updateViewerWhileTracking = update;
}

bool TrackerParamsProvider::isUpdateViewerWhileTracking() const {
    const std::lock_guard lock(_paramsMutex);
    return _updateViewerWhileTracking;
}

// Creation

TrackerContext::TrackerContext(const NodePtr& node)
    : _node(node),
      _params(std::make_unique<TrackerParams>(node)),
      _tracks(std::make_unique<TrackList>()),
      _selection(std::make_unique<TrackSelection>(*this)),
      _scheduler(std::make_shared<TrackScheduler>(this, node)) {
    // With Qt's default connection type, a signal emitted on another thread is queued to the
    // thread the context lives in, so these slots may use the application's progress display.
    connect(_scheduler.get(), &TrackScheduler::trackingStarted, this, &TrackerContext::onSchedulerTrackingStarted);
    connect(_scheduler.get(), &TrackScheduler::trackingFinished, this, &TrackerContext::onSchedulerTrackingFinished);
    connect(_scheduler.get(), &TrackScheduler::trackingProgress, this, &TrackerContext::onSchedulerTrackingProgress);
    // An edit of a per-track parameter goes to the selected tracks; the selection's own writes do not.
    for (const KnobIPtr& knob : _params->perTrackKnobs()) {
        KnobI* raw = knob.get();
        // Naming `this` as the receiver ends the connection with the context, so the lambda cannot
        // run on a destroyed one.
        connect(knob->getSignalSlotHandler().get(), &KnobSignalSlotHandler::valueChanged, this,
                [this, raw](ViewSpec /*view*/, int /*dimension*/, int reason) {
                    // These two reasons mean that the shown value moved with the time or through a
                    // link, without an edit. Passing it on would write a value into every selected
                    // track merely because the timeline moved.
                    if (reason == eValueChangedReasonTimeChanged || reason == eValueChangedReasonSlaveRefresh) return;
                    _selection->applyPerTrackEdit(raw, raw->getCurrentTime());
                });
    }
}

TrackerContext::~TrackerContext() {
    // The run reads the context: it must be over before anything goes.
    _scheduler->quitThread(false);
    // quitThread only asks the thread to end, so the wait is what keeps the members alive until
    // the run has let go of them.
    _scheduler->waitForThreadToQuit_enforce_blocking();
}

TrackerContextPtr TrackerContext::create(const NodePtr& node) {
    // std::make_shared needs a constructor it can reach, and the context's is private. A local
    // struct of a member function may call it, which keeps create() the way in and ensures that a
    // shared_ptr owns the context, as shared_from_this requires.
    struct MakeSharedEnabler : TrackerContext {
        explicit MakeSharedEnabler(const NodePtr& n) : TrackerContext(n) {}
    };
    return std::make_shared<MakeSharedEnabler>(node);
}

NodePtr TrackerContext::getNode() const { return _node.lock(); }

void TrackerContext::getMotionModelsAndHelps(bool addPerspective, std::vector<ChoiceOption>* models) {
    struct Model {
        const char* id;
        const char* help;
    };
    // The table is built once, so it holds the untranslated texts: QT_TRANSLATE_NOOP only marks
    // them for extraction, and the loop below translates them at each call, in the language then
    // in use.
    static const Model all[] = {
        {"Trans.", QT_TRANSLATE_NOOP("TrackerContext", "Search for markers that are only translated between frames.")},
        {"Trans.+Rot.", QT_TRANSLATE_NOOP("TrackerContext",
                                          "Search for markers that are translated and rotated between frames.")},
        {"Trans.+Scale",
         QT_TRANSLATE_NOOP("TrackerContext", "Search for markers that are translated and scaled between frames.")},
        {"Trans.+Rot.+Scale", QT_TRANSLATE_NOOP("TrackerContext", "Search for markers that are translated, rotated "
                                                                  "and scaled between frames.")},
        {"Affine", QT_TRANSLATE_NOOP("TrackerContext", "Search for markers that are affine transformed (t,r,k and "
                                                       "skew) between frames.")},
        {"Perspective", QT_TRANSLATE_NOOP("TrackerContext", "Search for markers that are perspectively deformed "
                                                            "(homography) between frames.")},
    };
    for (const Model& model : all) {
        // Stops the loop rather than skipping one entry, so "Perspective" must stay last: a model
        // placed after it would vanish whenever perspective is not asked for.
        if (!addPerspective && std::string(model.id) == "Perspective") break;
        models->emplace_back(model.id, "", QCoreApplication::translate("TrackerContext", model.help).toStdString());
    }
}

// Tracks

std::string TrackerContext::generateUniqueTrackName(const std::string& base) const {
    // Takes the first gap, not the number after the highest: with track1 and track3 in the list,
    // the base "track" gives "track2".
    for (int n = 1;; ++n) {
        std::string candidate = base + std::to_string(n);
        if (!_tracks->findByName(candidate)) return candidate;
    }
}

std::string TrackerContext::freeScriptNameFor(const TrackMarker& track) const {
    std::string name = Python::makeNameScriptFriendly(track.getScriptName_mt_safe());
    if (name.empty()) name = "track";
    // The track itself is left out of the search, so one that is already listed does not lose its
    // name to itself.
    if (!_tracks->findOtherByName(name, &track)) return name;
    // track1 taken becomes the first free trackN.
    const std::string base = name.substr(0, name.find_last_not_of("0123456789") + 1);
    // For a taken "track12" the trailing digits are cut to give the base "track", and then track1,
    // track2 and so on are tried. A name without digits, such as "left", becomes "left1".
    for (int n = 1;; ++n) {
        std::string candidate = base + std::to_string(n);
        if (!_tracks->findOtherByName(candidate, &track)) return candidate;
    }
}

TrackMarkerPtr TrackerContext::createMarker() {
    const TrackMarkerPtr track = TrackMarker::create(shared_from_this());
    // The index is kept from here for the signal at the end, which goes out only once the track
    // has its parameters, name and centre, so that listeners never receive a half-made track.
    const int index = _tracks->append(track);
    track->initializeKnobsPublic();
    const std::string name = generateUniqueTrackName("track");
    track->setScriptName(name);
    track->setLabel(name);
    track->resetCenter();
    Q_EMIT trackInserted(track, index);
    return track;
}

// INT_MAX lies past any real index, which insertMarker takes as the end of the list.
void TrackerContext::appendMarker(const TrackMarkerPtr& track) { insertMarker(track, INT_MAX); }

void TrackerContext::insertMarker(const TrackMarkerPtr& track, int index) {
    if (!track) return;
    // The name may have been given to another track while this one was away.
    track->restoreScriptName(freeScriptNameFor(*track));
    _tracks->insert(track, index);
    declareItemAsPythonField(track);
    Q_EMIT trackInserted(track, index);
}

void TrackerContext::removeMarker(const TrackMarkerPtr& track) {
    if (!track) return;
    const bool wasListed = _tracks->remove(track);
    // At this point the track is off the list, but if it was selected it still is; listeners learn
    // of the deselection from the selection signals that follow.
    Q_EMIT trackRemoved(track);
    // The attribute of an absent track's name may be another track's.
    if (wasListed) removeItemAsPythonField(track);
    // The edit is announced with selectionChanged only if the track was in fact selected;
    // selectionAboutToChange is emitted either way.
    beginEditSelection(eTrackSelectionReasonInternal);
    removeTrackFromSelection(track, eTrackSelectionReasonInternal);
    endEditSelection(eTrackSelectionReasonInternal);
}

int TrackerContext::getMarkerIndex(const TrackMarkerPtr& track) const { return _tracks->indexOf(track); }

TrackMarkerPtr TrackerContext::getMarkerByName(const std::string& name) const {
    // An exact match wins over any renaming, so a track that now bears the name is found even if
    // the load once renamed another one from it.
    if (TrackMarkerPtr track = _tracks->findByName(name)) return track;
    const std::string scriptName = Python::makeNameScriptFriendly(name);
    // A name that is its own script form has had its only lookup above, and one with no script
    // form cannot name a track.
    if (scriptName.empty() || scriptName == name) return nullptr;
    // Scripts and expressions keep naming a track as the file that they came with did, after the load gave it a
    // script name.
    if (const auto renamed = _loadedTrackRenames.find(name); renamed != _loadedTrackRenames.end()) {
        if (TrackMarkerPtr track = _tracks->findByName(renamed->second)) return track;
    }
    return _tracks->findByName(scriptName);
}

TrackMarkerPtr TrackerContext::getPrevMarker(const TrackMarkerPtr& track, bool loop) const {
    return _tracks->previous(track, loop);
}

TrackMarkerPtr TrackerContext::getNextMarker(const TrackMarkerPtr& track, bool loop) const {
    return _tracks->next(track, loop);
}

void TrackerContext::getAllMarkers(std::vector<TrackMarkerPtr>* tracks) const { *tracks = _tracks->copy(); }

void TrackerContext::getAllEnabledMarkers(std::vector<TrackMarkerPtr>* tracks) const {
    _tracks->appendEnabled(tracks);
}

void TrackerContext::onMarkerEnabledChanged(int reason) {
    // sender() is set only while a signal's connection runs this slot. Called directly, it gives
    // null and the method does nothing.
    auto* track = qobject_cast<TrackMarker*>(sender());
    if (!track) return;
    Q_EMIT enabledChanged(track->shared_from_this(), reason);
}

// Selection

void TrackerContext::beginEditSelection(TrackSelectionReason reason) { _selection->beginEdit(reason); }

void TrackerContext::endEditSelection(TrackSelectionReason reason) { _selection->endEdit(reason); }

void TrackerContext::addTrackToSelection(const TrackMarkerPtr& track, TrackSelectionReason reason) {
    _selection->add({track}, reason);
}

void TrackerContext::addTracksToSelection(const std::list<TrackMarkerPtr>& tracks, TrackSelectionReason reason) {
    _selection->add(tracks, reason);
}

void TrackerContext::removeTrackFromSelection(const TrackMarkerPtr& track, TrackSelectionReason reason) {
    _selection->remove({track}, reason);
}

void TrackerContext::removeTracksFromSelection(const std::list<TrackMarkerPtr>& tracks,
                                               TrackSelectionReason reason) {
    _selection->remove(tracks, reason);
}

void TrackerContext::clearSelection(TrackSelectionReason reason) { _selection->clear(reason); }

void TrackerContext::selectAll(TrackSelectionReason reason) {
    // The surrounding edit makes the add below a nested change, so the selection is announced
    // once, at the end. Nothing is deselected: a disabled track that was selected stays so, and
    // tracks already selected keep their place in the order.
    beginEditSelection(reason);
    const NodePtr node = getNode();
    const AppInstancePtr app = node ? node->getApp() : nullptr;
    // Without an application there is no timeline, and frame 0 decides which tracks count as
    // enabled.
    const double time = app ? app->getTimeLine()->currentFrame() : 0.;
    std::list<TrackMarkerPtr> enabled;
    for (const TrackMarkerPtr& track : _tracks->copy()) {
        if (track->isEnabled(time)) enabled.push_back(track);
    }
    _selection->add(enabled, reason);
    endEditSelection(reason);
}

void TrackerContext::getSelectedMarkers(std::list<TrackMarkerPtr>* tracks) const { *tracks = _selection->selected(); }

bool TrackerContext::isMarkerSelected(const TrackMarkerPtr& track) const { return _selection->contains(track); }

// Navigation and input

namespace {

void seekToKeyframe(const NodePtr& node, int frame) {
    const AppInstancePtr app = node ? node->getApp() : nullptr;
    if (!app) return;
    app->setLastViewerUsingTimeline(nullptr);
    app->getTimeLine()->seekFrame(frame, false, nullptr, eTimelineChangeReasonPlaybackSeek);
}

}  // namespace

// A track answers the first or last frame when it has no key before or after the time: a key may lie there too.

void TrackerContext::goToPreviousKeyFrame(int time) {
    // Stays empty until a track offers a real key, so a key at INT_MIN is not mistaken for "none
    // found".
    std::optional<int> best;
    for (const TrackMarkerPtr& track : _selection->selected()) {
        const int key = track->getPreviousKeyframe(time);
        if (key >= time || (key == INT_MIN && !track->isUserKeyframe(INT_MIN))) continue;
        // The latest of the earlier keys is the nearest: at time 50, tracks whose previous keys
        // are 10 and 40 lead to 40.
        best = std::max(best.value_or(INT_MIN), key);
    }
    if (best) seekToKeyframe(getNode(), *best);
}

void TrackerContext::goToNextKeyFrame(int time) {
    std::optional<int> best;
    for (const TrackMarkerPtr& track : _selection->selected()) {
        const int key = track->getNextKeyframe(time);
        // Mirrors the test for the previous key: INT_MAX counts only if the track really has a
        // user key there.
        if (key <= time || (key == INT_MAX && !track->isUserKeyframe(INT_MAX))) continue;
        // The earliest of the later keys is the nearest: at time 50, next keys 60 and 90 lead to
        // 60.
        best = std::min(best.value_or(INT_MAX), key);
    }
    if (best) seekToKeyframe(getNode(), *best);
}

void TrackerContext::setFromPointsToInputRod() {
    const NodePtr node = getNode();
    const AppInstancePtr app = node ? node->getApp() : nullptr;
    if (!app) return;
    const double time = app->getTimeLine()->currentFrame();
    RectD rod;
    const NodePtr input = node->getInput(0);
    const EffectInstancePtr effect = input ? input->getEffectInstance() : nullptr;
    const bool ok = effect && effect->getRegionOfDefinition_public(input->getHashValue(), time, RenderScale(1.),
                                                                   ViewIdx(0), &rod) == eStatusOK;
    // Reached without an input, but also when the input has no effect or cannot give its region,
    // so `rod` is filled in every case.
    if (!ok) {
        Format format;
        app->getProject()->getProjectDefaultFormat(&format);
        rod = format.toCanonicalFormat();
    }
    // Goes round the rectangle from (x1, y1). A region from (0, 0) to (1920, 1080) gives the
    // points (0, 0), (1920, 0), (1920, 1080) and (0, 1080), in the order of fromPoint(0) to
    // fromPoint(3).
    const double corners[4][2] = {{rod.x1, rod.y1}, {rod.x2, rod.y1}, {rod.x2, rod.y2}, {rod.x1, rod.y2}};
    for (int i = 0; i < 4; ++i) {
        if (const KnobDoublePtr from = _params->fromPoint(i)) {
            from->setValues(corners[i][0], corners[i][1], ViewSpec::all(), eValueChangedReasonPluginEdited);
        }
    }
}

void TrackerContext::inputChanged(int inputNb) {
    const KnobBoolPtr fromPointsSet = _params->fromPointsSet();
    // The flag parameter makes this happen once: later input changes leave the points alone, so
    // positions set by hand are not overwritten. The signal below goes out each time.
    if (fromPointsSet && !fromPointsSet->getValue(0)) {
        setFromPointsToInputRod();
        fromPointsSet->setValue(true, ViewSpec::all(), 0);
    }
    Q_EMIT onNodeInputChanged(inputNb);
}

// Parameters

KnobPagePtr TrackerContext::getTrackingPageKnob() const { return _params->trackingPage(); }

KnobIntPtr TrackerContext::getDefaultMarkerPatternWinSizeKnob() const { return _params->defaultPatternSize(); }

KnobIntPtr TrackerContext::getDefaultMarkerSearchWinSizeKnob() const { return _params->defaultSearchSize(); }

KnobChoicePtr TrackerContext::getDefaultMotionModelKnob() const { return _params->defaultMotionModel(); }

int TrackerContext::getTransformReferenceFrame() const {
    const KnobIntPtr reference = _params->referenceFrame();
    // Without the parameter the reference frame is 0.
    return reference ? reference->getValue(0) : 0;
}

void TrackerContext::onKnobsLoaded() {
    _params->setSolverParamsEnabled(true);
    _params->refreshVisibilityFromTransformType();
}

// Progress of a run, on the main thread

void TrackerContext::onSchedulerTrackingStarted(int frameStep) {
    const NodePtr node = getNode();
    if (const AppInstancePtr app = node ? node->getApp() : nullptr) {
        // Opens the progress display that onSchedulerTrackingProgress updates and
        // onSchedulerTrackingFinished closes. Listeners get their signal even when there is no
        // application to show it.
        app->progressStart(node, tr("Tracking...").toStdString(), std::string(), true);
    }
    Q_EMIT trackingStarted(frameStep);
}

void TrackerContext::onSchedulerTrackingFinished() {
    const NodePtr node = getNode();
    if (const AppInstancePtr app = node ? node->getApp() : nullptr) app->progressEnd(node);
    Q_EMIT trackingFinished();
}

void TrackerContext::onSchedulerTrackingProgress(double progress) {
    const NodePtr node = getNode();
    const AppInstancePtr app = node ? node->getApp() : nullptr;
    // progressUpdate answers false when the run should not go on, and that answer is how the
    // progress display stops the tracking.
    if (app && !app->progressUpdate(node, progress)) _scheduler->abortThreadedTask(true);
}

// The tracker's thread. It starts with the first run.

bool TrackerContext::isCurrentlyTracking() const { return _scheduler->isRunning_mt_safe(); }

void TrackerContext::abortTracking() { _scheduler->abortTracking(); }

void TrackerContext::abortTracking_blocking() {
    // The request must come first: waiting alone would last until the run had gone through all its
    // frames. Unlike the quit calls below, this ends the run and does not ask the thread to quit.
    _scheduler->abortTracking();
    _scheduler->waitForRunToEnd();
}

bool TrackerContext::hasTrackerThreadQuit() const { return !_scheduler->isRunning(); }

void TrackerContext::quitTrackerThread_non_blocking() { _scheduler->quitThread(true); }

void TrackerContext::quitTrackerThread_blocking(bool allowRestarts) {
    // The same two steps as in the destructor, except that the caller decides whether the thread
    // may be started again.
    _scheduler->quitThread(allowRestarts);
    _scheduler->waitForThreadToQuit_enforce_blocking();
}

void TrackerContext::refreshPerTrackKnobs() { _selection->refreshPerTrackKnobs(); }

void TrackerContext::onTrackPerTrackKnobChanged(const TrackMarkerPtr& track) {
    // An unselected track is not shown in the per-track parameters, so its changes need no
    // refresh.
    if (!track || !_selection->contains(track)) return;
    if (QThread::currentThread() != thread()) {
        // The parameters are written on the context's thread only, so a change made elsewhere is
        // posted there. The weak pointer lets the posted call do nothing if the context has gone
        // by then, and locking it keeps the context alive during the refresh.
        QMetaObject::invokeMethod(
            this,
            [weak = weak_from_this()] {
                if (const TrackerContextPtr context = weak.lock()) context->refreshPerTrackKnobs();
            },
            Qt::QueuedConnection);
        return;
    }
    // Goes through the selection's own check, unlike the posted call: here the change may be an
    // edit that applyPerTrackEdit is still handing from track to track, and a refresh in the
    // middle would bring back an old value.
    _selection->onSelectedTrackKnobChanged();
}

}  // namespace Ombrix
