// The selection, kept the same in the table and in the tracker context, and the time line's marks of the selected
// tracks' keyframes, which the panel keeps as an exact account of what it added.

#include <QItemSelectionModel>
#include <algorithm>
#include <climits>
#include <limits>

#include "engine/animation/Curve.h"
#include "engine/app/AppInstance.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/tracker/interact/TrackerInteractTime.h"
#include "engine/tracker/model/TrackMarker.h"
#include "engine/tracker/model/TrackerContext.h"
#include "gui/filedialog/TableModel.h"
#include "gui/tracker/TrackerPanelPrivate.h"

namespace Ombrix {

namespace {

// Keeps one selection in two places, the table and the tracker context, and brings the time line's
// marks into line with it. Changes made in the table enter through onModelSelectionChanged, those
// of the context through onContextSelectionChanged, and both go on to selectInternal. That method
// writes the table unless the panel was the source, writes the context, then calls
// syncMarksToSelection. selectionRecursion stops these writes from echoing back, and
// selectionBlocked suspends them. Marks are taken back from the records in trackKeys, so a record
// has to change together with the marks it stands for.
constexpr auto kPanel = TrackerContext::eTrackSelectionReasonPanel;

// Several centre keys can fall on one frame, and each has a mark of its own there, so the frames
// are kept with their counts: keys at 5.2 and 5.8 give {5, 5}. A plain set would lose one of the
// two.
std::multiset<int> truncated(const std::set<double>& times) {
    std::multiset<int> frames;
    for (const double time : times) frames.insert(frameOfTime(time));
    return frames;
}

// User keys come one to a frame, so the counts here are all one; the copy just gives them the type
// that indicatorChanges compares.
std::multiset<int> asMultiset(const std::set<int>& frames) {
    return std::multiset<int>(frames.begin(), frames.end());
}

std::list<int> asList(const std::multiset<int>& frames) {
    return std::list<int>(frames.begin(), frames.end());
}

}  // namespace

// Compares by count, not by mere presence: with {5, 5} shown and {5, 7} wanted, `added` gets 7 and
// `removed` gets one 5, leaving the other mark of frame 5 in place. Results are appended, so a
// caller that uses the same lists twice must clear them in between.
void indicatorChanges(const std::multiset<int>& shown, const std::multiset<int>& wanted, std::list<int>* added,
                      std::list<int>* removed) {
    std::set_difference(wanted.begin(), wanted.end(), shown.begin(), shown.end(), std::back_inserter(*added));
    std::set_difference(shown.begin(), shown.end(), wanted.begin(), wanted.end(), std::back_inserter(*removed));
}

// Conversions.

void TrackerPanelPrivate::markersToSelection(const std::list<TrackMarkerPtr>& tracks, QItemSelection* out) const {
    // A track without a row adds nothing. A found one adds its whole row, from the first column to
    // the last, so that the cells are selected together.
    for (const TrackMarkerPtr& track : tracks) {
        for (std::size_t row = 0; row < rows.size(); ++row) {
            if (rows[row].marker.lock() != track) continue;
            out->select(model->index(int(row), 0), model->index(int(row), kColumnCount - 1));
            break;
        }
    }
}

void TrackerPanelPrivate::selectionFromIndexList(const QList<QModelIndex>& indexes,
                                                 std::list<TrackMarkerPtr>* out) const {
    for (const QModelIndex& index : indexes) {
        // Indexes may come several to a row or lie outside `rows`. Those outside, and those whose
        // track is gone, are skipped; a track already in the list is not added again, so the order
        // is that of first appearance.
        if (index.row() < 0 || index.row() >= int(rows.size())) continue;
        const TrackMarkerPtr track = rows[index.row()].marker.lock();
        if (!track || std::find(out->begin(), out->end(), track) != out->end()) continue;
        out->push_back(track);
    }
}

// The marks on the time line.

void TrackerPanelPrivate::setVisibleItemKeyframes(const std::list<int>& keys, bool visible, bool emitSignal) {
    const AppInstancePtr instance = app();
    if (!instance || keys.empty()) return;
    if (visible) {
        instance->addMultipleKeyframeIndicatorsAdded(keys, emitSignal);
    } else {
        instance->removeMultipleKeyframeIndicator(keys, emitSignal);
    }
}

void TrackerPanelPrivate::setVisibleItemUserKeyframes(const std::list<int>& keys, bool visible, bool emitSignal) {
    const AppInstancePtr instance = app();
    if (!instance || keys.empty()) return;
    if (visible) {
        instance->addUserMultipleKeyframeIndicatorsAdded(keys, emitSignal);
    } else {
        instance->removeUserMultipleKeyframeIndicator(keys, emitSignal);
    }
}

// Does nothing while the panel is closed, so no record is made then either. The keys are copied
// into the record before they are marked, since hideTrackKeys later takes back that copy. A record
// already visible is left as it stands; bringing it up to date is the work of refreshTrackKeys.
void TrackerPanelPrivate::showTrackKeys(const TrackMarkerPtr& track) {
    if (!track || !panelOpen) return;
    TrackKeys& record = trackKeys[track];
    if (record.visible) return;
    record.userKeys.clear();
    record.centerKeys.clear();
    track->getUserKeyframes(&record.userKeys);
    track->getCenterKeyframes(&record.centerKeys);
    record.visible = true;
    setVisibleItemKeyframes(asList(truncated(record.centerKeys)), true, true);
    setVisibleItemUserKeyframes(std::list<int>(record.userKeys.begin(), record.userKeys.end()), true, true);
}

// Works from the record alone and never asks the track, whose keys may have changed since or which
// may no longer exist. What was added is thus what is taken back. The record stays in the map,
// empty and hidden, so callers can run this while they iterate over the map.
void TrackerPanelPrivate::hideTrackKeys(TrackKeys& record) {
    if (!record.visible) return;
    record.visible = false;
    setVisibleItemKeyframes(asList(truncated(record.centerKeys)), false, true);
    setVisibleItemUserKeyframes(std::list<int>(record.userKeys.begin(), record.userKeys.end()), false, true);
    record.userKeys.clear();
    record.centerKeys.clear();
}

void TrackerPanelPrivate::refreshTrackKeys(const TrackMarkerPtr& track) {
    if (!track) return;
    // The map is ordered by ownership, not by address, so a shared pointer finds its record, and
    // the keys of expired tracks keep their place in the order.
    const auto found = trackKeys.find(track);
    if (found == trackKeys.end() || !found->second.visible) return;
    TrackKeys& record = found->second;
    std::set<int> user;
    std::set<double> center;
    track->getUserKeyframes(&user);
    track->getCenterKeyframes(&center);
    std::list<int> added, removed;
    // Just the differences reach the time line. A centre key moved from 3.2 to 3.7 stays on frame
    // 3 and changes no mark, yet the record must still take the new time below.
    indicatorChanges(truncated(record.centerKeys), truncated(center), &added, &removed);
    setVisibleItemKeyframes(removed, false, true);
    setVisibleItemKeyframes(added, true, true);
    added.clear();
    removed.clear();
    indicatorChanges(asMultiset(record.userKeys), asMultiset(user), &added, &removed);
    setVisibleItemUserKeyframes(removed, false, true);
    setVisibleItemUserKeyframes(added, true, true);
    // Stored last, because both comparisons above need the old keys.
    record.userKeys = std::move(user);
    record.centerKeys = std::move(center);
}

void TrackerPanelPrivate::refreshTrackKeysAt(const TrackMarkerPtr& track, int frame, bool user) {
    if (!track) return;
    const auto found = trackKeys.find(track);
    if (found == trackKeys.end() || !found->second.visible) return;
    TrackKeys& record = found->second;
    if (user) {
        const bool now = track->isUserKeyframe(frame);
        // A second notice of the same change ends here. Without this check the frame would be
        // marked or unmarked twice, and the marks would no longer agree with the record.
        if (now == (record.userKeys.count(frame) != 0)) return;
        if (now) {
            record.userKeys.insert(frame);
        } else {
            record.userKeys.erase(frame);
        }
        setVisibleItemUserKeyframes({frame}, now, true);
        return;
    }
    // The times that fall on the frame lie between the frames beside it; past the ends of the frames, all of them.
    const double low = frame == INT_MIN ? -std::numeric_limits<double>::infinity() : double(frame) - 1.;
    const double high = frame == INT_MAX ? std::numeric_limits<double>::infinity() : double(frame) + 1.;
    std::set<double> now;
    const KnobDoublePtr center = track->getCenterKnob();
    if (const CurvePtr curve = center ? center->getCurve(ViewSpec::current(), 0) : CurvePtr()) {
        KeyFrame key;
        double time = low;
        // The search below starts after `low`, so a key exactly at `low` is looked up on its own.
        // For frame 5 the range is 4 to 6; a key at either end falls on another frame, and the
        // frameOfTime test drops it.
        if (curve->getKeyFrameWithTime(time, &key) && frameOfTime(key.getTime()) == frame) now.insert(key.getTime());
        // Each key found becomes the start of the next search, which ends when the curve has no
        // later key or the key lies beyond `high`.
        while (curve->getNextKeyframeTime(time, &key) && key.getTime() <= high) {
            time = key.getTime();
            if (frameOfTime(time) == frame) now.insert(time);
        }
    }
    std::size_t before = 0;
    // Takes the record's old keys of this frame out and counts them; `now` then replaces them.
    // With 5.2 and 5.8 recorded and only 5.4 on the curve, `before` is 2 and `now` holds one, so
    // one mark of frame 5 goes. Equal counts change no mark, but the record still gets the new
    // times.
    for (auto it = record.centerKeys.lower_bound(low); it != record.centerKeys.end() && *it <= high;) {
        if (frameOfTime(*it) != frame) {
            ++it;
            continue;
        }
        ++before;
        it = record.centerKeys.erase(it);
    }
    record.centerKeys.insert(now.begin(), now.end());
    // One mark of the frame for each key on it.
    if (now.size() > before) setVisibleItemKeyframes(std::list<int>(now.size() - before, frame), true, true);
    if (now.size() < before) setVisibleItemKeyframes(std::list<int>(before - now.size(), frame), false, true);
}

// Takes back first, then adds. Tracks already marked are untouched by both steps, so calling this
// again without a change of selection does nothing to the time line. With the panel closed or the
// context gone, `wanted` stays empty and whatever is marked is taken back.
void TrackerPanelPrivate::syncMarksToSelection() {
    // Only tracks of the list: a selected track that was taken out is not the tracker's any more.
    std::list<TrackMarkerPtr> wanted;
    if (const TrackerContextPtr c = context.lock(); c && panelOpen) {
        std::list<TrackMarkerPtr> selected;
        c->getSelectedMarkers(&selected);
        for (const TrackMarkerPtr& track : selected) {
            if (c->getMarkerIndex(track) >= 0) wanted.push_back(track);
        }
    }
    for (auto& [track, record] : trackKeys) {
        if (!record.visible) continue;
        const TrackMarkerPtr alive = track.lock();
        if (!alive || std::find(wanted.begin(), wanted.end(), alive) == wanted.end()) hideTrackKeys(record);
    }
    // Records of tracks that are gone mark nothing and can go.
    for (auto it = trackKeys.begin(); it != trackKeys.end();) {
        it = it->first.expired() && !it->second.visible ? trackKeys.erase(it) : std::next(it);
    }
    for (const TrackMarkerPtr& track : wanted) showTrackKeys(track);
}

// The selection.

void TrackerPanel::blockSelection() {
    // Calls nest: the selection is free again when each block has met its unblock. An unblock
    // without a block is ignored and does not drive the count below zero.
    ++_imp->selectionBlocked;
}

void TrackerPanel::unblockSelection() {
    if (_imp->selectionBlocked > 0) --_imp->selectionBlocked;
}

void TrackerPanel::getSelectedRows(std::set<int>* rows) const {
    for (const QModelIndex& index : _imp->view->selectionModel()->selectedIndexes()) rows->insert(index.row());
}

// Makes `tracks` the selection on both sides. Writing to the table or the context can call back
// into the panel; the recursion count turns such calls away, so every way out must lower it again.
// While the selection is blocked nothing is written.
void TrackerPanel::selectInternal(const std::list<TrackMarkerPtr>& tracks, int reason) {
    if (_imp->selectionRecursion > 0) return;
    ++_imp->selectionRecursion;
    if (_imp->selectionBlocked > 0) {
        --_imp->selectionRecursion;
        return;
    }
    QItemSelection selection;
    _imp->markersToSelection(tracks, &selection);
    // A change that began in the table is already shown there, so just the context needs it. Any
    // other reason replaces the table's selection with whole rows.
    if (reason != kPanel) {
        _imp->view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect |
                                                            QItemSelectionModel::Rows);
    }
    if (const TrackerContextPtr context = getContext()) {
        // Clearing and adding are bracketed as one edit, and carry the panel's reason so that
        // listeners such as onContextSelectionAboutToChange can tell whose change it is.
        context->beginEditSelection(kPanel);
        context->clearSelection(kPanel);
        context->addTracksToSelection(tracks, kPanel);
        context->endEditSelection(kPanel);
    }
    // The marks follow what the context holds now, which a nested edit may have kept from changing.
    _imp->syncMarksToSelection();
    _imp->updateTrackKeysInfoBar(_imp->currentFrame());
    --_imp->selectionRecursion;
}

void TrackerPanel::onSelectionAboutToChangeInternal(const std::list<TrackMarkerPtr>& tracks) {
    // The marks of the tracks being left go once the new selection is known (syncMarksToSelection): taking them back
    // here would lose those of an announced change that never comes.
    (void)tracks;
}

void TrackerPanel::onContextSelectionAboutToChange(int reason) {
    if (reason == kPanel) return;
    std::list<TrackMarkerPtr> selected;
    if (const TrackerContextPtr context = getContext()) context->getSelectedMarkers(&selected);
    onSelectionAboutToChangeInternal(selected);
}

void TrackerPanel::onContextSelectionChanged(int reason) {
    std::list<TrackMarkerPtr> selected;
    if (const TrackerContextPtr context = getContext()) context->getSelectedMarkers(&selected);
    selectInternal(selected, reason);
    // Needed when selectInternal left early because the selection is blocked: the context has
    // changed all the same, and the marks follow the context. Inside a running selectInternal this
    // is skipped, since the outer call does it at its end.
    if (_imp->selectionRecursion == 0) {
        _imp->syncMarksToSelection();
        _imp->updateTrackKeysInfoBar(_imp->currentFrame());
    }
}

// Reads the table's full selection instead of adding up the two differences, so selectInternal
// gets the complete list of tracks.
void TrackerPanel::onModelSelectionChanged(const QItemSelection& /*oldSelection*/,
                                           const QItemSelection& /*newSelection*/) {
    if (_imp->selectionRecursion > 0 || _imp->selectionBlocked > 0) return;
    std::list<TrackMarkerPtr> selected;
    _imp->selectionFromIndexList(_imp->view->selectionModel()->selectedRows(0), &selected);
    selectInternal(selected, kPanel);
}

void TrackerPanel::onSettingsPanelClosed(bool closed) {
    // Set before anything else, because syncMarksToSelection and showTrackKeys read it to decide
    // whether to mark.
    _imp->panelOpen = !closed;
    if (closed) {
        // The marks must go before the records are cleared, as the records are the account of
        // which marks to take back.
        for (auto& entry : _imp->trackKeys) _imp->hideTrackKeys(entry.second);
        _imp->trackKeys.clear();
        return;
    }
    // Every selected track, once.
    _imp->syncMarksToSelection();
}

}  // namespace Ombrix
