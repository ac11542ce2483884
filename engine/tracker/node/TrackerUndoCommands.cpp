#include "engine/tracker/node/TrackerUndoCommands.h"

#include <QCoreApplication>
#include <algorithm>
#include <set>
#include <vector>

#include "engine/animation/Curve.h"
#include "engine/animation/KeyFrame.h"
#include "engine/app/AppInstance.h"
#include "engine/knobs/core/KnobFactory.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/node/Node.h"
#include "engine/tracker/model/TrackMarker.h"
#include "engine/tracker/model/TrackerContext.h"

namespace Ombrix {

namespace {

constexpr TrackerContext::TrackSelectionReason kInternal = TrackerContext::eTrackSelectionReasonInternal;

void restartAutoSave(const TrackerContext& context) {
    const NodePtr node = context.getNode();
    if (const AppInstancePtr app = node ? node->getApp() : nullptr) app->triggerAutoSave();
}

/// Takes a step's change of the user keyframes of `track` from the keys `from` to the keys `to`: removes those of
/// `from` that `to` lacks and sets those of `to` that `from` lacks. A key set or removed meanwhile at another frame (by
/// a tracking run, a script) is another edit's and stays as it is.
void changeUserKeyframes(TrackMarker& track, const std::set<int>& from, const std::set<int>& to) {
    std::set<int> current;
    track.getUserKeyframes(&current);
    for (const int frame : from) {
        if (!to.count(frame) && current.count(frame)) track.removeUserKeyframe(frame);
    }
    for (const int frame : to) {
        if (!from.count(frame) && !current.count(frame)) track.setUserKeyframe(frame);
    }
}

std::vector<KnobDoublePtr> placementKnobs(const TrackMarker& track) {
    return {track.getCenterKnob(),
            track.getOffsetKnob(),
            track.getPatternTopLeftKnob(),
            track.getPatternTopRightKnob(),
            track.getPatternBtmRightKnob(),
            track.getPatternBtmLeftKnob(),
            track.getSearchWindowBottomLeftKnob(),
            track.getSearchWindowTopRightKnob(),
            track.getErrorKnob()};
}

/// A parameter of no holder, holding a copy of `knob`'s values, keys and expressions.
KnobDoublePtr copyOf(KnobDouble& knob) {
    const KnobDoublePtr copy = KnobFactory::createKnob<KnobDouble>(nullptr, knob.getName(), knob.getDimension(), false);
    if (copy) copy->clone(&knob);
    return copy;
}

bool sameState(KnobDouble& a, KnobDouble& b) {
    // Copying the one over a copy of the other tells whether anything differs.
    const KnobDoublePtr probe = copyOf(a);
    return probe && !probe->cloneAndCheckIfChanged(&b);
}

/// The keys of `knob` that `left` does not hold, dimension by dimension: those set since the step being undone or
/// redone left the parameter as `left`, by a tracking run, a script or the curve editor. They are another edit's.
std::vector<std::pair<int, KeyFrame>> keysSince(const KnobI& knob, const KnobI* left) {
    std::vector<std::pair<int, KeyFrame>> since;
    for (int d = 0; d < knob.getDimension(); ++d) {
        const CurvePtr now = knob.getCurve(ViewSpec(0), d);
        if (!now) continue;
        const CurvePtr kept = left && d < left->getDimension() ? left->getCurve(ViewSpec(0), d) : CurvePtr();
        const KeyFrameSet keptKeys = kept ? kept->getKeyFrames_mt_safe() : KeyFrameSet();
        for (const KeyFrame& key : now->getKeyFrames_mt_safe()) {
            const auto same = keptKeys.find(key);
            const bool leftByStep = same != keptKeys.end() && same->getValue() == key.getValue() &&
                                    same->getInterpolation() == key.getInterpolation();
            if (!leftByStep) since.emplace_back(d, key);
        }
    }
    return since;
}

void setKeysAgain(KnobI& knob, const std::vector<std::pair<int, KeyFrame>>& keys) {
    if (keys.empty()) return;
    knob.beginChanges();
    for (const auto& [dimension, key] : keys) {
        knob.setKeyFrame(key, ViewSpec::all(), dimension, eValueChangedReasonOmbrixInternalEdited);
    }
    knob.endChanges();
}

/// Gives `knob` the state of `copy`, but keeps the keys set on it since the step left it as `left`.
void giveBackKeepingKeysSince(KnobDouble& knob, KnobDouble& copy, const KnobDouble& left) {
    const std::vector<std::pair<int, KeyFrame>> since = keysSince(knob, &left);
    knob.cloneAndUpdateGui(&copy);
    setKeysAgain(knob, since);
}

/// A track of no list holding what `track` holds now: its parameters with their keys, and its user keyframes. It is
/// a plain track whatever the kind of `track`: a pattern-matching track has no parameters but those of every track,
/// and a copy of its kind would make a private node of its own, which may fail.
TrackMarkerPtr copyOfTrack(const TrackMarker& track, const TrackerContextPtr& context) {
    const TrackMarkerPtr copy = TrackMarker::create(context);
    if (!copy) return copy;
    copy->initializeKnobsPublic();
    copy->clone(track);
    return copy;
}

/// Gives `track` what `state` holds, as a clone does, but keeps what was set on it since the step being undone or
/// redone left it as `left`: keys of its parameters and pattern keys set meanwhile, and pattern keys removed meanwhile.
void giveBackKeepingKeysSince(TrackMarker& track, const TrackMarker& state, const TrackMarker& left) {
    std::vector<std::pair<KnobIPtr, std::vector<std::pair<int, KeyFrame>>>> since;
    for (const KnobIPtr& knob : track.getKnobs_mt_safe()) {
        const KnobIPtr kept = left.getKnobByName(knob->getName());
        std::vector<std::pair<int, KeyFrame>> keys = keysSince(*knob, kept.get());
        if (!keys.empty()) since.emplace_back(knob, std::move(keys));
    }
    std::set<int> now, leftKeys;
    track.getUserKeyframes(&now);
    left.getUserKeyframes(&leftKeys);
    track.clone(state);
    for (const auto& [knob, keys] : since) setKeysAgain(*knob, keys);
    // The pattern keys that changed since, set or removed, change again.
    changeUserKeyframes(track, leftKeys, now);
}

}  // namespace

TrackPlacement::TrackPlacement(const TrackMarker& track) {
    for (const KnobDoublePtr& knob : placementKnobs(track)) _knobs.push_back(knob ? copyOf(*knob) : nullptr);
    track.getUserKeyframes(&_userKeyframes);
}

bool TrackPlacement::differsFrom(const TrackPlacement& other) const {
    if (_userKeyframes != other._userKeyframes || _knobs.size() != other._knobs.size()) return true;
    for (std::size_t i = 0; i < _knobs.size(); ++i) {
        if (!_knobs[i] || !other._knobs[i]) {
            if (_knobs[i] != other._knobs[i]) return true;
            continue;
        }
        if (!sameState(*_knobs[i], *other._knobs[i])) return true;
    }
    return false;
}

void TrackPlacement::applyTo(TrackMarker& track, const TrackPlacement& left) const {
    const std::vector<KnobDoublePtr> knobs = placementKnobs(track);
    for (std::size_t i = 0; i < knobs.size() && i < _knobs.size(); ++i) {
        if (!knobs[i] || !_knobs[i]) continue;
        const KnobDoublePtr& stepLeft = i < left._knobs.size() ? left._knobs[i] : KnobDoublePtr();
        if (!stepLeft) {
            knobs[i]->cloneAndUpdateGui(_knobs[i].get());
            continue;
        }
        // A parameter that the step did not change is not the step's: a value set on it since stays.
        if (sameState(*_knobs[i], *stepLeft)) continue;
        giveBackKeepingKeysSince(*knobs[i], *_knobs[i], *stepLeft);
    }
    changeUserKeyframes(track, left._userKeyframes, _userKeyframes);
}

DragTrackCommand::DragTrackCommand(const TrackMarkerPtr& track, TrackPlacement before, TrackPlacement after)
    : DragTrackCommand(std::vector<Move>{Move{track, std::move(before), std::move(after)}}) {}

DragTrackCommand::DragTrackCommand(std::vector<Move> moves) : _moves(std::move(moves)) {
    const QString label = _moves.size() > 1 ? QCoreApplication::translate("DragTrackCommand", "Move Tracks")
                                            : QCoreApplication::translate("DragTrackCommand", "Move Track");
    setLabel(label.toStdString());
}

DragTrackCommand::DragTrackCommand(std::vector<Move> moves, const std::string& label) : _moves(std::move(moves)) {
    setLabel(label);
}

void DragTrackCommand::redo() {
    const bool first = _firstRedoPending;
    _firstRedoPending = false;
    std::set<TrackerContextPtr> contexts;
    for (const Move& move : _moves) {
        const TrackMarkerPtr track = move.track.lock();
        if (!track) continue;
        if (!first) move.after.applyTo(*track, move.before);
        if (const TrackerContextPtr context = track->getContext()) contexts.insert(context);
    }
    for (const TrackerContextPtr& context : contexts) restartAutoSave(*context);
}

void DragTrackCommand::undo() {
    std::set<TrackerContextPtr> contexts;
    for (const Move& move : _moves) {
        const TrackMarkerPtr track = move.track.lock();
        if (!track) continue;
        move.before.applyTo(*track, move.after);
        if (const TrackerContextPtr context = track->getContext()) contexts.insert(context);
    }
    for (const TrackerContextPtr& context : contexts) restartAutoSave(*context);
}

AddTrackCommand::AddTrackCommand(const TrackMarkerPtr& track, const TrackerContextPtr& context) : _context(context) {
    setLabel(QCoreApplication::translate("AddTrackCommand", "Add Track(s)").toStdString());
    if (track && context) _tracksByIndex[context->getMarkerIndex(track)] = track;
}

void AddTrackCommand::redo() {
    const TrackerContextPtr context = _context.lock();
    if (!context) return;
    context->beginEditSelection(kInternal);
    context->clearSelection(kInternal);
    if (!_firstRedoPending) {
        for (const auto& [index, track] : _tracksByIndex) context->insertMarker(track, index);
    }
    for (const auto& entry : _tracksByIndex) context->addTrackToSelection(entry.second, kInternal);
    context->endEditSelection(kInternal);
    restartAutoSave(*context);
    _firstRedoPending = false;
}

void AddTrackCommand::undo() {
    const TrackerContextPtr context = _context.lock();
    if (!context) return;
    context->beginEditSelection(kInternal);
    for (const auto& entry : _tracksByIndex) context->removeMarker(entry.second);
    context->endEditSelection(kInternal);
    restartAutoSave(*context);
}

RemoveTracksCommand::RemoveTracksCommand(const std::list<TrackMarkerPtr>& tracks, const TrackerContextPtr& context)
    : _context(context) {
    setLabel(QCoreApplication::translate("RemoveTracksCommand", "Remove Track(s)").toStdString());
    std::set<TrackMarker*> seen;
    for (const TrackMarkerPtr& track : tracks) {
        if (!track || !seen.insert(track.get()).second) continue;
        RemovedTrack entry;
        entry.track = track;
        if (context) entry.previousTrack = context->getPrevMarker(track, false);
        _removedTracks.push_back(std::move(entry));
    }
}

void RemoveTracksCommand::redo() {
    const TrackerContextPtr context = _context.lock();
    if (!context || _removedTracks.empty()) return;

    // The track that takes over the selection is the first after the last removed one, wrapping, that stays.
    std::set<TrackMarker*> removed;
    for (const RemovedTrack& entry : _removedTracks) removed.insert(entry.track.get());
    TrackMarkerPtr next;
    const TrackMarkerPtr& last = _removedTracks.back().track;
    for (TrackMarkerPtr candidate = context->getNextMarker(last, true); candidate && candidate != last;
         candidate = context->getNextMarker(candidate, true)) {
        if (!removed.count(candidate.get())) {
            next = candidate;
            break;
        }
    }

    for (RemovedTrack& entry : _removedTracks) entry.index = context->getMarkerIndex(entry.track);

    context->beginEditSelection(kInternal);
    for (const RemovedTrack& entry : _removedTracks) context->removeMarker(entry.track);
    if (next) context->addTrackToSelection(next, kInternal);
    context->endEditSelection(kInternal);
    restartAutoSave(*context);
}

void RemoveTracksCommand::undo() {
    const TrackerContextPtr context = _context.lock();
    if (!context) return;

    // Inserting by increasing former index gives every track its old place among those that stayed.
    std::vector<const RemovedTrack*> byIndex;
    for (const RemovedTrack& entry : _removedTracks) byIndex.push_back(&entry);
    std::stable_sort(byIndex.begin(), byIndex.end(),
                     [](const RemovedTrack* a, const RemovedTrack* b) { return a->index < b->index; });

    context->beginEditSelection(kInternal);
    context->clearSelection(kInternal);
    for (const RemovedTrack* entry : byIndex) {
        if (context->getMarkerIndex(entry->track) >= 0) continue;
        if (entry->index >= 0) {
            context->insertMarker(entry->track, entry->index);
        } else {
            const TrackMarkerPtr previous = entry->previousTrack.lock();
            const int previousIndex = previous ? context->getMarkerIndex(previous) : -1;
            if (previousIndex >= 0) {
                context->insertMarker(entry->track, previousIndex + 1);
            } else {
                context->appendMarker(entry->track);
            }
        }
    }
    for (const RemovedTrack& entry : _removedTracks) {
        if (context->getMarkerIndex(entry.track) >= 0) context->addTrackToSelection(entry.track, kInternal);
    }
    context->endEditSelection(kInternal);
    restartAutoSave(*context);
}

PatternKeysCommand::PatternKeysCommand(std::vector<Keys> keys, const std::string& label) : _keys(std::move(keys)) {
    setLabel(label);
}

std::shared_ptr<PatternKeysCommand> PatternKeysCommand::editTracks(const std::list<TrackMarkerPtr>& tracks,
                                                                   const std::string& label,
                                                                   const std::function<void(TrackMarker&)>& edit) {
    std::vector<Keys> changes;
    for (const TrackMarkerPtr& track : tracks) {
        if (!track) continue;
        Keys keys{track, {}, {}};
        track->getUserKeyframes(&keys.before);
        edit(*track);
        track->getUserKeyframes(&keys.after);
        if (keys.after != keys.before) changes.push_back(std::move(keys));
    }
    if (changes.empty()) return nullptr;
    return std::make_shared<PatternKeysCommand>(std::move(changes), label);
}

void PatternKeysCommand::redo() {
    if (_firstRedoPending) {
        _firstRedoPending = false;
        return;
    }
    for (const Keys& keys : _keys) {
        if (const TrackMarkerPtr track = keys.track.lock()) changeUserKeyframes(*track, keys.before, keys.after);
    }
}

void PatternKeysCommand::undo() {
    for (const Keys& keys : _keys) {
        if (const TrackMarkerPtr track = keys.track.lock()) changeUserKeyframes(*track, keys.after, keys.before);
    }
}

ResetTracksCommand::ResetTracksCommand(const std::list<TrackMarkerPtr>& tracks, const TrackerContextPtr& context,
                                       const std::string& label)
    : _context(context) {
    setLabel(label);
    for (const TrackMarkerPtr& track : tracks) {
        if (track) _tracks.push_back({track, copyOfTrack(*track, context), nullptr});
    }
}

void ResetTracksCommand::redo() {
    if (_resetOnce) {
        // The reset keeps the centre where it is at the current frame: a later redo gives what the first gave.
        apply([](Reset& reset) {
            if (reset.after) giveBackKeepingKeysSince(*reset.track, *reset.after, *reset.before);
        });
        return;
    }
    _resetOnce = true;
    const TrackerContextPtr context = _context.lock();
    apply([&context](Reset& reset) {
        reset.track->resetTrack();
        reset.after = copyOfTrack(*reset.track, context);
    });
}

void ResetTracksCommand::undo() {
    apply([](Reset& reset) {
        if (reset.after) {
            giveBackKeepingKeysSince(*reset.track, *reset.before, *reset.after);
        } else {
            reset.track->clone(*reset.before);
        }
    });
}

void ResetTracksCommand::apply(const std::function<void(Reset&)>& change) {
    const TrackerContextPtr context = _context.lock();
    if (!context) return;
    // A track that left the tracker since (a script took it out) is selected no more.
    std::list<TrackMarkerPtr> tracks;
    for (const Reset& reset : _tracks) {
        if (context->getMarkerIndex(reset.track) >= 0) tracks.push_back(reset.track);
    }
    context->clearSelection(kInternal);
    for (Reset& reset : _tracks) {
        if (reset.before) change(reset);
    }
    context->beginEditSelection(kInternal);
    context->addTracksToSelection(tracks, kInternal);
    context->endEditSelection(kInternal);
}

}  // namespace Ombrix
