/*
 * Holds one track's parameters, names and user keyframes and tells the tracker's context what
 * changes in them. initializeKnobs() makes the knobs and connects their signals to the relays,
 * which mostly pass them on through announce() as signals of the context; the context is held
 * weakly, and without it nothing is sent. While a run tracks the marker, changes of the center and
 * error values are held back and new center keys are collected, and notifyTrackingEnded() sends
 * them when the last run ends. _markerMutex guards the label, script name and user keys;
 * _pendingMutex guards the collected keys.
 */
#include "engine/tracker/model/TrackMarker.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/animation/Curve.h"
#include "engine/app/AppInstance.h"
#include "engine/base/geometry/RenderScale.h"
#include "engine/base/threading/MainThread.h"
#include "engine/base/time/TimeLine.h"
#include "engine/effect/EffectInstance.h"
#include "engine/knobs/core/KnobFactory.h"
#include "engine/knobs/core/KnobSignalSlotHandler.h"
#include "engine/tracker/run/MarkerImage.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/Node.h"
#include "engine/python/ScriptNames.h"
#include "engine/serialization/KnobSerialization.h"
#include "engine/serialization/TrackerSerialization.h"
#include "engine/tracker/interact/TrackerInteractTime.h"
#include "engine/tracker/model/TrackerContext.h"

namespace Ombrix {

namespace {

// Registers the type by name at start-up, which Qt needs to carry it through queued connections.
// The constant exists just so that the call runs during static initialization.
[[maybe_unused]] const int kTrackMarkerPtrMetaType = qRegisterMetaType<TrackMarkerPtr>("TrackMarkerPtr");

// One row per window corner, so that initializeKnobs() can make the six point knobs in one loop.
// `field` names the member that receives the knob, and x and y give the corner's side of the
// center, to be multiplied by half the pattern or search size.
struct CornerRow {
    KnobDoubleWPtr TrackMarker::*field;
    const char* name;
    const char* label;
    double x;  ///< In units of the half size: -1 or 1.
    double y;
    bool search;
    const char* hint;
};

KnobDoublePtr makeDouble(TrackMarker* holder, const char* name, const QString& label, int dimensions) {
    auto knob = KnobFactory::createKnob<KnobDouble>(holder, label, dimensions, false);
    knob->setName(name);
    return knob;
}

/// The first keyframe time of a dimension that truncates to a user keyframe is kept.
bool isKeptByUserKey(double time, const std::set<int>& userKeys) {
    // Truncation goes toward zero: a key at 12.7 is kept by user key 12, and one at -0.5 by user
    // key 0.
    return userKeys.count(static_cast<int>(std::trunc(time))) != 0;
}

}  // namespace

// shared_from_this() does not work until construction is over, so nothing called from here may use
// announce(). The knobs are made later, in initializeKnobs().
TrackMarker::TrackMarker(const TrackerContextPtr& context)
    : NamedKnobHolder(context && context->getNode() ? context->getNode()->getApp() : nullptr), _context(context) {}

TrackMarker::~TrackMarker() = default;

TrackMarkerPtr TrackMarker::create(const TrackerContextPtr& context) { return make<TrackMarker>(context); }

TrackerContextPtr TrackMarker::getContext() const { return _context.lock(); }

// Calls `emit` with the context and a shared pointer to this track, which keeps the track alive
// while directly connected slots run. When the tracker is gone the call does nothing. With a
// context, the track has to be owned by a shared pointer, or shared_from_this() throws.
template <typename Emit>
void TrackMarker::announce(const Emit& emit) {
    const TrackerContextPtr context = getContext();
    if (context) emit(*context, shared_from_this());
}

// Asks for an autosave from the main thread only, and not before the node reports itself created,
// so that changes made while the node is being built do not trigger one.
void TrackMarker::markProjectChanged() const {
    if (!isMainThread()) return;
    const TrackerContextPtr context = getContext();
    const NodePtr node = context ? context->getNode() : nullptr;
    if (!node || !node->isNodeCreated()) return;
    if (const AppInstancePtr app = node->getApp()) app->triggerAutoSave();
}

void TrackMarker::onSignificantEvaluateAboutToBeCalled(KnobI* knob) {
    // A null knob counts as a change; a knob that does not evaluate on change is left out.
    if (!knob || knob->getEvaluateOnChange()) markProjectChanged();
}

void TrackMarker::initializeKnobs() {
    const TrackerContextPtr context = getContext();
    const KnobIntPtr patternSize = context ? context->getDefaultMarkerPatternWinSizeKnob() : nullptr;
    const KnobIntPtr searchSize = context ? context->getDefaultMarkerSearchWinSizeKnob() : nullptr;
    const KnobChoicePtr defaultModel = context ? context->getDefaultMotionModelKnob() : nullptr;
    // Without a context the windows are 21 and 71 units wide. Halved, a pattern of 21 puts the top
    // left corner at (-10.5, 10.5) and the bottom right one at (10.5, -10.5); a search size of 71
    // spans -35.5 to 35.5.
    const double p = (patternSize ? patternSize->getValue() : 21) * 0.5;
    const double s = (searchSize ? searchSize->getValue() : 71) * 0.5;
    const int m = defaultModel ? defaultModel->getValue() : 0;

    // The table is static and shared by all tracks, so it holds plain text; tr() is applied for
    // each track below.
    static const CornerRow corners[] = {
        {&TrackMarker::_searchWndBtmLeft, "searchWndBtmLeft", "Search Window Bottom Left", -1, -1, true,
         "The bottom left point of the search window, relative to the center point."},
        {&TrackMarker::_searchWndTopRight, "searchWndTopRight", "Search Window Top Right", 1, 1, true,
         "The top right point of the search window, relative to the center point."},
        {&TrackMarker::_patternTopLeft, "patternTopLeft", "Pattern Top Left", -1, 1, false,
         "The top left point of the quad defining the pattern to track"},
        {&TrackMarker::_patternTopRight, "patternTopRight", "Pattern Top Right", 1, 1, false,
         "The top right point of the quad defining the pattern to track"},
        {&TrackMarker::_patternBtmRight, "patternBtmRight", "Pattern Bottom Right", 1, -1, false,
         "The bottom right point of the quad defining the pattern to track"},
        {&TrackMarker::_patternBtmLeft, "patternBtmLeft", "Pattern Bottom Left", -1, -1, false,
         "The bottom left point of the quad defining the pattern to track"},
    };
    for (const CornerRow& row : corners) {
        const KnobDoublePtr knob = makeDouble(this, row.name, tr(row.label), 2);
        const double half = row.search ? s : p;
        knob->setDefaultValue(row.x * half, 0);
        knob->setDefaultValue(row.y * half, 1);
        knob->setHintToolTip(tr(row.hint));
        this->*row.field = knob;
    }

    const KnobDoublePtr center = makeDouble(this, "centerPoint", tr("Center"), 2);
    center->setHintToolTip(tr("The point to track"));
    _centerPoint = center;

    const KnobDoublePtr offset = makeDouble(this, "offset", tr("Offset"), 2);
    offset->setHintToolTip(tr("The offset applied to the center point relative to the real tracked position"));
    _offset = offset;

    const auto model = KnobFactory::createKnob<KnobChoice>(this, tr("Motion model"), 1, false);
    model->setHintToolTip(tr("The motion model to use for tracking."));
    model->setName("motionModel");
    std::vector<ChoiceOption> models;
    TrackerContext::getMotionModelsAndHelps(true, &models);
    model->populateChoices(models);
    model->setDefaultValue(m);
    _motionModel = model;

    const KnobDoublePtr error = makeDouble(this, "errorValue", tr("Error"), 1);
    _errorValue = error;

    const auto enabled = KnobFactory::createKnob<KnobBool>(this, tr("Enabled"), 1, false);
    enabled->setName("enabled");
    enabled->setHintToolTip(
        tr("When checked, this track data will be used to generate the resulting Transform/CornerPin out of the "
           "tracker. You can animate this parameter to control the lifetime of the track."));
    enabled->setAnimationEnabled(true);
    enabled->setDefaultValue(true);
    _enabled = enabled;

    // The connections come after the defaults are set, so the relays hear nothing of the set-up
    // above.
    if (context) connect(this, &TrackMarker::enabledChanged, context.get(), &TrackerContext::onMarkerEnabledChanged);
    const KnobSignalSlotHandler* centerSignals = center->getSignalSlotHandler().get();
    connect(centerSignals, &KnobSignalSlotHandler::keyFrameSet, this, &TrackMarker::onCenterKeyframeSet);
    connect(centerSignals, &KnobSignalSlotHandler::keyFrameRemoved, this, &TrackMarker::onCenterKeyframeRemoved);
    connect(centerSignals, &KnobSignalSlotHandler::keyFrameMoved, this, &TrackMarker::onCenterKeyframeMoved);
    connect(centerSignals, &KnobSignalSlotHandler::multipleKeyFramesSet, this, &TrackMarker::onCenterKeyframesSet);
    connect(centerSignals, &KnobSignalSlotHandler::multipleKeyFramesRemoved, this,
            &TrackMarker::onCenterMultipleKeysRemoved);
    connect(centerSignals, &KnobSignalSlotHandler::animationRemoved, this, &TrackMarker::onCenterAnimationRemoved);
    connect(centerSignals, &KnobSignalSlotHandler::valueChanged, this, &TrackMarker::onCenterKnobValueChanged);
    const std::pair<KnobIPtr, void (TrackMarker::*)(ViewSpec, int, int)> relays[] = {
        {offset, &TrackMarker::onOffsetKnobValueChanged},
        {error, &TrackMarker::onErrorKnobValueChanged},
        {model, &TrackMarker::onMotionModelKnobValueChanged},
        {getSearchWindowBottomLeftKnob(), &TrackMarker::onSearchBtmLeftKnobValueChanged},
        {getSearchWindowTopRightKnob(), &TrackMarker::onSearchTopRightKnobValueChanged},
        {enabled, &TrackMarker::onEnabledValueChanged},
    };
    for (const auto& [knob, slot] : relays) {
        connect(knob->getSignalSlotHandler().get(), &KnobSignalSlotHandler::valueChanged, this, slot);
    }
}

// Names

bool TrackMarker::setScriptName(const std::string& name) {
    // Returns false, with nothing changed, for an empty name, for one that turns into the name
    // already held, and for one that another track has.
    if (name.empty()) return false;
    const std::string oldName = getScriptName_mt_safe();
    const std::string newName = Python::makeNameScriptFriendly(name);
    if (newName.empty() || newName == oldName) return false;
    const TrackerContextPtr context = getContext();
    // The name that is stored is the one that must be free: "a b" and "a_b" are one name.
    const TrackMarkerPtr holder = context ? context->getMarkerByName(newName) : nullptr;
    if (holder && holder.get() != this) return false;

    const TrackMarkerPtr self = shared_from_this();
    // Only a track of the tracker's list is an attribute of the tracker. One taken out (by a step that undo may give
    // back) has none: the attribute of its old name may be another track's by now. It is declared when it comes back.
    const bool listed = context && context->getMarkerIndex(self) >= 0;
    // The calls get the track and not the name, so the order matters: the old attribute is removed
    // while the track still has its old name, and the new one is declared after the new name is
    // stored.
    if (!oldName.empty() && listed) context->removeItemAsPythonField(self);
    {
        const std::lock_guard lock(_markerMutex);
        _scriptName = newName;
    }
    if (listed) context->declareItemAsPythonField(self);
    markProjectChanged();
    announce([](TrackerContext& c, const TrackMarkerPtr& t) { Q_EMIT c.trackScriptNameChanged(t); });
    return true;
}

// Stores the name as given: no script-friendly form, no test for duplicates, no Python attribute
// and no signal. The caller has to see to those.
void TrackMarker::restoreScriptName(const std::string& name) {
    const std::lock_guard lock(_markerMutex);
    _scriptName = name;
}

std::string TrackMarker::getScriptName_mt_safe() const {
    const std::lock_guard lock(_markerMutex);
    return _scriptName;
}

std::string TrackMarker::getTrackerScriptName() const {
    const TrackerContextPtr context = getContext();
    const NodePtr node = context ? context->getNode() : nullptr;
    return node ? node->getScriptName_mt_safe() : std::string();
}

void TrackMarker::setLabel(const std::string& label) {
    {
        // The block ends before the project is marked and the signal is sent, so a slot can read
        // the label without meeting this lock.
        const std::lock_guard lock(_markerMutex);
        if (_label == label) return;
        _label = label;
    }
    markProjectChanged();
    announce([](TrackerContext& c, const TrackMarkerPtr& t) { Q_EMIT c.trackLabelChanged(t); });
}

std::string TrackMarker::getLabel() const {
    const std::lock_guard lock(_markerMutex);
    return _label;
}

// Enabled state and the panel's edits

bool TrackMarker::isEnabled(double time) const {
    const KnobBoolPtr enabled = getEnabledKnob();
    return enabled && enabled->getValueAtTime(time, 0, ViewSpec::current(), true, true);
}

void TrackMarker::setEnabledAtTime(double time, bool enabled) {
    if (const KnobBoolPtr knob = getEnabledKnob()) {
        knob->setValueAtTime(time, enabled, ViewSpec::current(), 0, eValueChangedReasonOmbrixInternalEdited, nullptr);
    }
}

AnimationLevelEnum TrackMarker::getEnabledNessAnimationLevel() const {
    const KnobBoolPtr enabled = getEnabledKnob();
    return enabled ? enabled->getAnimationLevel(0) : eAnimationLevelNone;
}

void TrackMarker::resetCenter() {
    const TrackerContextPtr context = getContext();
    const NodePtr node = context ? context->getNode() : nullptr;
    const NodePtr input = node ? node->getInput(0) : nullptr;
    const AppInstancePtr app = input ? input->getApp() : nullptr;
    const EffectInstancePtr effect = input ? input->getEffectInstance() : nullptr;
    const KnobDoublePtr center = getCenterKnob();
    if (!effect || !app || !center) return;

    const double time = app->getTimeLine()->currentFrame();
    RectD rod;
    const StatusEnum status =
        effect->getRegionOfDefinition_public(input->getHashValue(), time, RenderScale(1.), ViewIdx(0), &rod);
    // The center goes to the middle of the input's region of definition at the timeline's frame: x
    // from 0 to 1920 gives 960. When the region cannot be had, it goes to (0, 0).
    const bool ok = status == eStatusOK;
    center->setValue(ok ? (rod.x1 + rod.x2) / 2. : 0., ViewSpec::all(), 0, false);
    center->setValue(ok ? (rod.y1 + rod.y2) / 2. : 0., ViewSpec::all(), 1, false);
}

// User keyframes

bool TrackMarker::isUserKeyframe(int time) const {
    const std::lock_guard lock(_markerMutex);
    return _userKeys.count(time) != 0;
}

int TrackMarker::getPreviousKeyframe(int time) const {
    const std::lock_guard lock(_markerMutex);
    // The search is strict. With user keys 10 and 20, time 20 gives 10, and time 10 gives INT_MIN
    // for none.
    const auto below = _userKeys.lower_bound(time);
    return below == _userKeys.begin() ? INT_MIN : *std::prev(below);
}

int TrackMarker::getNextKeyframe(int time) const {
    const std::lock_guard lock(_markerMutex);
    // Strict as well: with keys 10 and 20, time 10 gives 20 and time 20 gives INT_MAX for none.
    const auto above = _userKeys.upper_bound(time);
    return above == _userKeys.end() ? INT_MAX : *above;
}

void TrackMarker::getUserKeyframes(std::set<int>* keyframes) const {
    const std::lock_guard lock(_markerMutex);
    *keyframes = _userKeys;
}

void TrackMarker::setUserKeyframe(int time) {
    bool added;
    {
        const std::lock_guard lock(_markerMutex);
        added = _userKeys.insert(time).second;
    }
    // Setting a key that exists already leaves the project unmarked, but the signal goes out all
    // the same.
    if (added) markProjectChanged();
    announce([time](TrackerContext& c, const TrackMarkerPtr& t) { Q_EMIT c.keyframeSetOnTrack(t, time); });
}

void TrackMarker::removeUserKeyframe(int time) {
    {
        const std::lock_guard lock(_markerMutex);
        // A frame without a user key ends the call here, with no signal.
        if (_userKeys.erase(time) == 0) return;
    }
    markProjectChanged();
    announce([time](TrackerContext& c, const TrackMarkerPtr& t) { Q_EMIT c.keyframeRemovedOnTrack(t, time); });
}

void TrackMarker::removeAllUserKeyframes() {
    bool had;
    {
        const std::lock_guard lock(_markerMutex);
        had = !_userKeys.empty();
        _userKeys.clear();
    }
    if (had) markProjectChanged();
    announce([](TrackerContext& c, const TrackMarkerPtr& t) { Q_EMIT c.allKeyframesRemovedOnTrack(t); });
}

int TrackMarker::getReferenceFrame(int time, int frameStep) const {
    const std::lock_guard lock(_markerMutex);
    // With user keys 10 and 20: time 5 gives 10, time 10 gives 10, time 14 gives 10, time 15 gives
    // 20 and time 30 gives 20. Without any keys the reference is the frame one step back, so time
    // 7 with a step of -1 gives 8. The distances are computed as long long because the difference
    // of two int frames far apart would overflow.
    const auto upper = _userKeys.upper_bound(time);
    if (upper == _userKeys.end()) return _userKeys.empty() ? time - frameStep : *_userKeys.rbegin();
    if (upper == _userKeys.begin()) return *upper;
    const int lower = *std::prev(upper);
    if (lower == time) return time;
    // At equal distance the later keyframe is the reference.
    return static_cast<long long>(time) - lower < static_cast<long long>(*upper) - time ? lower : *upper;
}

void TrackMarker::getCenterKeyframes(std::set<double>* keyframes) const {
    const KnobDoublePtr center = getCenterKnob();
    const CurvePtr curve = center ? center->getCurve(ViewSpec::current(), 0) : nullptr;
    if (!curve) return;
    // The times are those of the x curve and are added to what the set holds already.
    for (const KeyFrame& key : curve->getKeyFrames_mt_safe()) keyframes->insert(key.getTime());
}

void TrackMarker::setKeyFrameOnCenterAndPatternAtTime(int time) {
    for (const KnobDoublePtr& knob : {getCenterKnob(), getPatternBtmLeftKnob(), getPatternTopLeftKnob(),
                                      getPatternTopRightKnob(), getPatternBtmRightKnob()}) {
        if (!knob) continue;
        for (int dimension = 0; dimension < knob->getDimension(); ++dimension) {
            // Writing back the value read at this time turns an interpolated point into a key
            // without moving the track at that frame.
            const double value = knob->getValueAtTime(time, dimension);
            knob->setValueAtTime(time, value, ViewSpec::current(), dimension, eValueChangedReasonOmbrixInternalEdited,
                                 nullptr);
        }
    }
}

// Clearing

void TrackMarker::clearCenterOffsetAndError(Clearing which, int time) {
    // A copy of the user keys is taken first, so their lock is not held while keys are deleted
    // below.
    std::set<int> userKeys;
    getUserKeyframes(&userKeys);
    for (const KnobDoublePtr& knob : {getOffsetKnob(), getCenterKnob(), getErrorKnob()}) {
        if (!knob) continue;
        for (int dimension = 0; dimension < knob->getDimension(); ++dimension) {
            const CurvePtr curve = knob->getCurve(ViewSpec::current(), dimension);
            if (!curve) continue;
            std::list<double> times;
            for (const KeyFrame& key : curve->getKeyFrames_mt_safe()) {
                const double t = key.getTime();
                if (isKeptByUserKey(t, userKeys)) continue;
                // Both comparisons are strict, so a key at `time` itself survives. Clearing before
                // 12 with keys 5, 10, 12 and 15 and user key 10 deletes 5 alone.
                if (which == Clearing::All || (which == Clearing::Before && t < time)) {
                    times.push_back(t);
                } else if (which == Clearing::After && t > time) {
                    times.push_front(t);
                }
            }
            if (!times.empty()) {
                knob->deleteValuesAtTime(eCurveChangeReasonFromEngine, times, ViewSpec::current(), dimension, true);
            }
        }
    }
}

void TrackMarker::clearAnimation() { clearCenterOffsetAndError(Clearing::All, 0); }

void TrackMarker::clearAnimationBeforeTime(int time) { clearCenterOffsetAndError(Clearing::Before, time); }

void TrackMarker::clearAnimationAfterTime(int time) { clearCenterOffsetAndError(Clearing::After, time); }

void TrackMarker::resetOffset() {
    if (const KnobDoublePtr offset = getOffsetKnob()) {
        for (int dimension = 0; dimension < offset->getDimension(); ++dimension) offset->resetToDefaultValue(dimension);
    }
}

void TrackMarker::resetTrack() {
    // The position is read before the animation is removed, because it is the one value the reset
    // keeps: the center stays at its current place as a constant, while the other knobs return to
    // their defaults.
    const KnobDoublePtr center = getCenterKnob();
    const double x = center ? center->getValue(0) : 0.;
    const double y = center ? center->getValue(1) : 0.;
    const TrackerContextPtr context = getContext();
    const NodePtr node = context ? context->getNode() : nullptr;
    {
        const ScopedChanges changes(node ? node->getEffectInstance().get() : nullptr);
        for (const KnobIPtr& knob : getKnobs_mt_safe()) {
            if (knob == center) {
                for (int dimension = 0; dimension < 2; ++dimension) {
                    center->removeAnimation(ViewSpec::current(), dimension);
                }
                center->setValue(x, ViewSpec::all(), 0, false);
                center->setValue(y, ViewSpec::all(), 1, false);
                continue;
            }
            for (int dimension = 0; dimension < knob->getDimension(); ++dimension) knob->resetToDefaultValue(dimension);
        }
    }
    removeAllUserKeyframes();
}

// Tracking bracket

void TrackMarker::notifyTrackingStarted() {
    // Counted rather than flagged: the held changes are sent when the last open run ends.
    ++_trackingCounter;
    const std::lock_guard lock(_pendingMutex);
    _pendingCenterKeys.clear();
}

void TrackMarker::notifyTrackingEnded() {
    // When compare_exchange_weak fails it writes the value it found into `counter`, so the loop
    // retries with a fresh number and never takes the count below zero. Afterwards `counter` holds
    // the count from before this call: from 2 the method returns because another run is still
    // open, from 1 it goes on to announce.
    int counter = _trackingCounter.load();
    while (counter > 0 && !_trackingCounter.compare_exchange_weak(counter, counter - 1)) {
    }
    if (counter > 1) return;

    std::list<double> pending;
    {
        const std::lock_guard lock(_pendingMutex);
        // Swapping empties the shared list under a short lock, and the slots below work on a local
        // one.
        pending.swap(_pendingCenterKeys);
    }
    // These stand in for the value changes that the relays dropped during the run, and they go out
    // even if nothing changed. The key list is sent only when it holds something.
    announce([&pending](TrackerContext& c, const TrackMarkerPtr& t) {
        Q_EMIT c.errorKnobValueChanged(t, 0, eValueChangedReasonOmbrixInternalEdited);
        Q_EMIT c.centerKnobValueChanged(t, 0, eValueChangedReasonOmbrixInternalEdited);
        Q_EMIT c.centerKnobValueChanged(t, 1, eValueChangedReasonOmbrixInternalEdited);
        if (!pending.empty()) Q_EMIT c.multipleKeyframesSetOnTrackCenter(t, pending);
    });
}

// Relays

void TrackMarker::onCenterKeyframeSet(double time, ViewSpec /*view*/, int /*dimension*/, int /*reason*/,
                                      bool added) {
    if (!added) return;
    // During a run the exact time is stored under the lock and goes out with the others as one
    // list at the end. Outside a run the time is turned into a frame and announced at once.
    if (isBeingTracked()) {
        const std::lock_guard lock(_pendingMutex);
        _pendingCenterKeys.push_back(time);
        return;
    }
    const int frame = frameOfTime(time);
    announce([frame](TrackerContext& c, const TrackMarkerPtr& t) { Q_EMIT c.keyframeSetOnTrackCenter(t, frame); });
}

void TrackMarker::onCenterKeyframeRemoved(double time, ViewSpec /*view*/, int /*dimension*/, int /*reason*/) {
    const int frame = frameOfTime(time);
    announce(
        [frame](TrackerContext& c, const TrackMarkerPtr& t) { Q_EMIT c.keyframeRemovedOnTrackCenter(t, frame); });
}

void TrackMarker::onCenterMultipleKeysRemoved(std::list<double> times, ViewSpec /*view*/, int /*dimension*/,
                                              int /*reason*/) {
    announce([&times](TrackerContext& c, const TrackMarkerPtr& t) {
        Q_EMIT c.multipleKeyframesRemovedOnTrackCenter(t, times);
    });
}

void TrackMarker::onCenterKeyframeMoved(ViewSpec /*view*/, int /*dimension*/, double oldTime, double newTime) {
    const int from = frameOfTime(oldTime);
    const int to = frameOfTime(newTime);
    announce([from, to](TrackerContext& c, const TrackMarkerPtr& t) {
        // Removal comes first: when both times fall in the same frame, the opposite order would
        // leave listeners without a key that is still there.
        Q_EMIT c.keyframeRemovedOnTrackCenter(t, from);
        Q_EMIT c.keyframeSetOnTrackCenter(t, to);
    });
}

void TrackMarker::onCenterKeyframesSet(std::list<double> keys, ViewSpec /*view*/, int /*dimension*/,
                                       int /*reason*/) {
    announce(
        [&keys](TrackerContext& c, const TrackMarkerPtr& t) { Q_EMIT c.multipleKeyframesSetOnTrackCenter(t, keys); });
}

void TrackMarker::onCenterAnimationRemoved(ViewSpec /*view*/, int /*dimension*/) {
    announce([](TrackerContext& c, const TrackMarkerPtr& t) { Q_EMIT c.allKeyframesRemovedOnTrackCenter(t); });
}

void TrackMarker::onCenterKnobValueChanged(ViewSpec /*view*/, int dimension, int reason) {
    if (isBeingTracked()) return;
    announce([=](TrackerContext& c, const TrackMarkerPtr& t) { Q_EMIT c.centerKnobValueChanged(t, dimension, reason); });
}

void TrackMarker::onOffsetKnobValueChanged(ViewSpec /*view*/, int dimension, int reason) {
    announce([=](TrackerContext& c, const TrackMarkerPtr& t) { Q_EMIT c.offsetKnobValueChanged(t, dimension, reason); });
}

void TrackMarker::onErrorKnobValueChanged(ViewSpec /*view*/, int dimension, int reason) {
    if (isBeingTracked()) return;
    announce([=](TrackerContext& c, const TrackMarkerPtr& t) { Q_EMIT c.errorKnobValueChanged(t, dimension, reason); });
}

void TrackMarker::onWeightKnobValueChanged(ViewSpec /*view*/, int dimension, int reason) {
    announce([=](TrackerContext& c, const TrackMarkerPtr& t) { Q_EMIT c.weightKnobValueChanged(t, dimension, reason); });
}

void TrackMarker::onMotionModelKnobValueChanged(ViewSpec /*view*/, int dimension, int reason) {
    showInPerTrackKnobs(reason);
    announce([=](TrackerContext& c, const TrackMarkerPtr& t) {
        Q_EMIT c.motionModelKnobValueChanged(t, dimension, reason);
    });
}

void TrackMarker::onSearchBtmLeftKnobValueChanged(ViewSpec /*view*/, int dimension, int reason) {
    announce([=](TrackerContext& c, const TrackMarkerPtr& t) {
        Q_EMIT c.searchBtmLeftKnobValueChanged(t, dimension, reason);
    });
}

void TrackMarker::onSearchTopRightKnobValueChanged(ViewSpec /*view*/, int dimension, int reason) {
    announce([=](TrackerContext& c, const TrackMarkerPtr& t) {
        Q_EMIT c.searchTopRightKnobValueChanged(t, dimension, reason);
    });
}

void TrackMarker::onEnabledValueChanged(ViewSpec /*view*/, int /*dimension*/, int reason) {
    showInPerTrackKnobs(reason);
    // Goes out as the track's own signal, which initializeKnobs() connected to the context, and
    // unlike the step above it is not held back during a run.
    Q_EMIT enabledChanged(reason);
}

void TrackMarker::showInPerTrackKnobs(int reason) {
    // The per-track parameters hold a copy of the curve, which follows the time by itself. A run sets keys on the
    // enabled state of the tracks it tracks and shows them once at its end.
    if (reason == eValueChangedReasonTimeChanged || reason == eValueChangedReasonSlaveRefresh || isBeingTracked()) {
        return;
    }
    const TrackerContextPtr context = getContext();
    // weak_from_this().lock() gives null where shared_from_this() would throw, so a knob change
    // while no shared pointer owns the track is passed over.
    if (const TrackMarkerPtr self = weak_from_this().lock(); context && self) context->onTrackPerTrackKnobChanged(self);
}

// A track has no handling of its own for linked knobs: the tracker's effect gets the call, and
// without an effect it is dropped.
void TrackMarker::onKnobSlaved(const KnobIPtr& slave, const KnobIPtr& master, int dimension, bool isSlave) {
    const TrackerContextPtr context = getContext();
    const NodePtr node = context ? context->getNode() : nullptr;
    if (const EffectInstancePtr effect = node ? node->getEffectInstance() : nullptr) {
        effect->onKnobSlaved(slave, master, dimension, isSlave);
    }
}

NodePtr TrackMarker::getOwnerNode() const {
    const TrackerContextPtr context = getContext();
    return context ? context->getNode() : nullptr;
}

std::optional<ScriptLocation> TrackMarker::getScriptLocation() const {
    // While they are made, the track's parameters take names that are the track's, not attributes of the node.
    if (isInitializingKnobs()) return std::nullopt;
    const NodePtr node = getOwnerNode();
    const EffectInstancePtr effect = node ? node->getEffectInstance() : nullptr;
    std::optional<ScriptLocation> location = effect ? effect->getScriptLocation() : std::nullopt;
    const std::string name = getScriptName_mt_safe();
    // A node name of "Tracker1" and a track name of "track1" give "Tracker1.tracker.track1".
    // Without the effect's location or a track name there is no path to give.
    if (!location || name.empty()) return std::nullopt;
    // Scripts reach the track's parameters as attributes of the track, itself an attribute of the tracker.
    location->nodeName += ".tracker." + name;
    return location;
}

std::vector<std::string> TrackMarker::getSiblingScriptNames() const {
    const NodePtr node = getOwnerNode();
    const EffectInstancePtr effect = node ? node->getEffectInstance() : nullptr;
    return effect ? effect->getSiblingScriptNames() : std::vector<std::string>();
}

// Project file

void TrackMarker::clone(const TrackMarker& other) {
    if (&other == this) return;
    announce([](TrackerContext& c, const TrackMarkerPtr& t) { Q_EMIT c.trackAboutToClone(t); });
    const KnobsVec sources = other.getKnobs_mt_safe();
    // Knobs are paired by name and not by position; one without a counterpart keeps its value. The
    // script name and the label are not copied, so the two tracks stay distinct.
    for (const KnobIPtr& knob : getKnobs_mt_safe()) {
        const auto source = std::find_if(sources.begin(), sources.end(),
                                         [&](const KnobIPtr& s) { return s->getName() == knob->getName(); });
        if (source != sources.end()) knob->clone(*source);
    }
    // The other track's keys are read under its lock, which is released before this track's lock
    // is taken. Holding both could deadlock two threads that clone the tracks onto each other.
    std::set<int> keys;
    other.getUserKeyframes(&keys);
    {
        const std::lock_guard lock(_markerMutex);
        _userKeys = std::move(keys);
    }
    announce([](TrackerContext& c, const TrackMarkerPtr& t) { Q_EMIT c.trackCloned(t); });
}

void TrackMarker::load(const TrackSerialization& serialization) {
    // Name and label are taken as saved, without the checks and signals of their setters.
    const std::lock_guard lock(_markerMutex);
    _label = serialization.label;
    _scriptName = serialization.scriptName;
    const KnobsVec knobs = getKnobs_mt_safe();
    for (const KnobSerializationPtr& saved : serialization.knobs) {
        const KnobIPtr source = saved ? saved->getKnob() : nullptr;
        if (!source) continue;
        for (const KnobIPtr& knob : knobs) {
            if (knob->getName() != source->getName()) continue;
            // Value changes are blocked round the copy so that loading a knob is not treated as an
            // edit, and the break ends the search at the first knob of that name. A saved knob
            // with no match is skipped.
            knob->blockValueChanges();
            knob->clone(source);
            knob->unblockValueChanges();
            break;
        }
    }
    // Saved keys are added to those the track already has.
    _userKeys.insert(serialization.userKeys.begin(), serialization.userKeys.end());
}

void TrackMarker::save(TrackSerialization* serialization) const {
    const std::lock_guard lock(_markerMutex);
    serialization->isPatternMatching = isPatternMatching();
    serialization->label = _label;
    serialization->scriptName = _scriptName;
    for (const KnobIPtr& knob : getKnobs_mt_safe()) {
        // Knobs are appended, so the serialization should arrive with an empty knob list; the user
        // keys below replace what was there.
        serialization->knobs.push_back(std::make_shared<KnobSerialization>(knob));
    }
    serialization->userKeys.assign(_userKeys.begin(), _userKeys.end());
}

RectI TrackMarker::getMarkerImageRoI(int time) const {
    // The qualification is needed: inside the class the plain name finds this method, which hides
    // the function of the namespace.
    return Ombrix::getMarkerImageRoI(*this, time);
}

std::pair<ImagePtr, RectI> TrackMarker::getMarkerImage(int time, const RectI& roi) const {
    return Ombrix::getMarkerImage(*this, time, roi);
}

}  // namespace Ombrix
