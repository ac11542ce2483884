/*
 * Keeps the ordered list of selected tracks and turns the edits of it into single announcements.
 * Changes go through change(), which notes under _mutex whether anything really changed; once the
 * outermost edit ends, endSelection() refreshes the per-track parameters and emits
 * selectionChanged. Values travel both ways between those parameters and the tracks, and two
 * counters stop one direction from setting off the other. Signals are emitted with _mutex
 * released, so a listener may query or change the selection.
 */
#include "engine/tracker/model/TrackSelection.h"

#include <algorithm>

#include "engine/knobs/types/KnobTypes.h"
#include "engine/tracker/model/TrackMarker.h"
#include "engine/tracker/model/TrackerContext.h"
#include "engine/tracker/params/TrackerParams.h"

namespace Ombrix {

namespace {

/// Counts the selection's own writes of the per-track parameters, which are no edits to pass on.
class WritingGuard {
public:
    // A count rather than a flag lets guards nest, and the destructor lowers it on every way out
    // of the scope.
    explicit WritingGuard(int& count) : _count(count) { ++_count; }
    ~WritingGuard() { --_count; }
    WritingGuard(const WritingGuard&) = delete;
    WritingGuard& operator=(const WritingGuard&) = delete;

private:
    int& _count;
};

}  // namespace

void TrackSelection::beginEdit(int reason) {
    // Emitted before the lock is taken: _mutex is not recursive, so a listener calling selected()
    // would otherwise deadlock. A nested beginEdit emits it again.
    Q_EMIT _context.selectionAboutToChange(reason);
    const std::lock_guard lock(_mutex);
    ++_editDepth;
}

void TrackSelection::endEdit(int reason) {
    int depth = 0;
    {
        const std::lock_guard lock(_mutex);
        // An end without a matching begin leaves the depth at 0 instead of making it negative,
        // which would upset the next edit.
        if (_editDepth > 0) --_editDepth;
        depth = _editDepth;
    }
    if (depth == 0) endSelection(reason);
}

template <typename Change>
void TrackSelection::change(const std::list<TrackMarkerPtr>& tracks, int reason, const Change& apply) {
    std::unique_lock lock(_mutex);
    const bool ownEdit = _editDepth == 0;
    if (ownEdit) {
        lock.unlock();
        Q_EMIT _context.selectionAboutToChange(reason);
        lock.lock();
        ++_editDepth;
    }
    for (const TrackMarkerPtr& track : tracks) {
        // `apply` answers false for a track already in the wanted state, so adding a selected
        // track or removing an unselected one announces nothing.
        if (track && apply(track)) _pending = true;
    }
    // Inside an outer edit the change is only noted in _pending; the outermost endEdit announces
    // it.
    if (!ownEdit) return;
    if (_editDepth > 0) --_editDepth;
    lock.unlock();
    endSelection(reason);
}

void TrackSelection::add(const std::list<TrackMarkerPtr>& tracks, int reason) {
    change(tracks, reason, [this](const TrackMarkerPtr& track) {
        // A track selected again keeps its place, so it does not become the last one, whose values
        // are shown.
        if (std::find(_selected.begin(), _selected.end(), track) != _selected.end()) return false;
        _selected.push_back(track);
        return true;
    });
}

void TrackSelection::remove(const std::list<TrackMarkerPtr>& tracks, int reason) {
    change(tracks, reason, [this](const TrackMarkerPtr& track) {
        const auto found = std::find(_selected.begin(), _selected.end(), track);
        if (found == _selected.end()) return false;
        _selected.erase(found);
        return true;
    });
}

void TrackSelection::clear(int reason) {
    // A copy, because remove() takes the lock itself and erases from _selected while it walks the
    // list it was given.
    const std::list<TrackMarkerPtr> current = selected();
    if (!current.empty()) remove(current, reason);
}

std::list<TrackMarkerPtr> TrackSelection::selected() const {
    const std::lock_guard lock(_mutex);
    return _selected;
}

bool TrackSelection::contains(const TrackMarkerPtr& track) const {
    const std::lock_guard lock(_mutex);
    return std::find(_selected.begin(), _selected.end(), track) != _selected.end();
}

void TrackSelection::endSelection(int reason) {
    {
        const std::lock_guard lock(_mutex);
        const bool pending = _pending;
        _pending = false;
        // A listener that changes the selection while it is announced changes it without a second announcement.
        if (_notifyDepth > 0 || !pending) return;
        ++_notifyDepth;
    }
    // Refreshed before the signal, so that listeners find the parameters already showing the new
    // selection.
    refreshPerTrackKnobs();
    Q_EMIT _context.selectionChanged(reason);
    const std::lock_guard lock(_mutex);
    --_notifyDepth;
}

void TrackSelection::refreshPerTrackKnobs() {
    const std::list<TrackMarkerPtr> tracks = selected();
    const WritingGuard writing(_writingPerTrackKnobs);
    for (const KnobIPtr& shown : _context.params().perTrackKnobs()) {
        if (!shown) continue;
        // After selecting A, B and C the parameters show C's values; deselecting C brings back
        // B's.
        const KnobIPtr own = tracks.empty() ? nullptr : tracks.back()->getKnobByName(shown->getName());
        if (own) {
            shown->blockListenersNotification();
            shown->cloneAndUpdateGui(own.get(), -1, -1);
            shown->unblockListenersNotification();
        }
        // With nothing selected the last shown values stay, greyed and not dirty.
        shown->setAllDimensionsEnabled(!tracks.empty());
        shown->setDirty(tracks.size() > 1);
    }
}

void TrackSelection::onSelectedTrackKnobChanged() {
    // Passing an edit on to the tracks one after the other must not show the next track's old value before it is
    // written, or that old value would be passed on in its place.
    if (_writingPerTrackKnobs > 0 || _applyingPerTrackEdit > 0) return;
    refreshPerTrackKnobs();
}

void TrackSelection::applyPerTrackEdit(KnobI* perTrackKnob, double time) {
    if (_writingPerTrackKnobs > 0 || !perTrackKnob) return;
    const WritingGuard applying(_applyingPerTrackEdit);
    auto* shownBool = dynamic_cast<KnobBool*>(perTrackKnob);
    auto* shownInt = dynamic_cast<Knob<int>*>(perTrackKnob);
    for (const TrackMarkerPtr& track : selected()) {
        const KnobIPtr own = track->getKnobByName(perTrackKnob->getName());
        // A track without this parameter, or with one of another type, gives a null cast and is
        // skipped.
        if (const auto ownBool = std::dynamic_pointer_cast<KnobBool>(own); ownBool && shownBool) {
            ownBool->setValue(shownBool->getValueAtTime(time), ViewSpec::all(), 0);
        } else if (const auto ownInt = std::dynamic_pointer_cast<Knob<int>>(own); ownInt && shownInt) {
            ownInt->setValue(shownInt->getValueAtTime(time), ViewSpec::all(), 0);
        }
    }
}

}  // namespace Ombrix
