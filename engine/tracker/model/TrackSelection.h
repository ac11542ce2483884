#pragma once

#include <list>
#include <mutex>

#include "engine/EngineFwd.h"

namespace Ombrix {

class TrackerContext;

/// The selected tracks of one tracker, in the order they were selected, and the edits that change them.
///
/// An edit collects its changes and announces them once, when the outermost edit ends. Selecting never touches a
/// track's parameters: the tracker's per-track parameters show the values of the track selected last, are greyed while
/// nothing is selected and marked dirty while several tracks are; an edit of one of them is applied to exactly the
/// selected tracks (applyPerTrackEdit). Main thread, but for the lookups.
class TrackSelection {
public:
    explicit TrackSelection(TrackerContext& context) : _context(context) {}

    void beginEdit(int reason);
    void endEdit(int reason);
    void add(const std::list<TrackMarkerPtr>& tracks, int reason);
    void remove(const std::list<TrackMarkerPtr>& tracks, int reason);
    void clear(int reason);

    /// Any thread.
    std::list<TrackMarkerPtr> selected() const;
    bool contains(const TrackMarkerPtr& track) const;

    /// Shows the last selected track's values in the per-track parameters, without passing them on.
    void refreshPerTrackKnobs();
    /// A selected track's own per-track parameter changed: refreshes the per-track parameters, unless the change is
    /// their own edit being passed on or their own refresh.
    void onSelectedTrackKnobChanged();
    /// The per-track parameter `perTrackKnob` was edited: applies its value at `time` to the same parameter of each
    /// selected track. Ignored while the selection itself writes the per-track parameters.
    void applyPerTrackEdit(KnobI* perTrackKnob, double time);

private:
    template <typename Change>
    void change(const std::list<TrackMarkerPtr>& tracks, int reason, const Change& apply);
    void endSelection(int reason);

    TrackerContext& _context;
    mutable std::mutex _mutex;
    std::list<TrackMarkerPtr> _selected;
    /// Whether anything changed since the last announcement.
    bool _pending = false;
    int _editDepth = 0;
    int _notifyDepth = 0;
    int _writingPerTrackKnobs = 0;
    int _applyingPerTrackEdit = 0;
};

}  // namespace Ombrix
