#pragma once

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/EngineFwd.h"
#include "engine/node/UndoCommand.h"

namespace Ombrix {

/// Takes back the creation of a track. Pushed just after the track was appended to the context: the first redo only
/// selects it, later ones put it back where it was.
class AddTrackCommand : public UndoCommand {
public:
    AddTrackCommand(const TrackMarkerPtr& track, const TrackerContextPtr& context);

    void redo() override;
    void undo() override;

private:
    bool _firstRedoPending = true;
    /// By their index in the context when the command was made.
    std::map<int, TrackMarkerPtr> _tracksByIndex;
    std::weak_ptr<TrackerContext> _context;
};

/// Removes tracks on its first redo; undo puts each one back at the index it had, among the tracks that remain.
class RemoveTracksCommand : public UndoCommand {
public:
    /// The tracks are still in the context.
    RemoveTracksCommand(const std::list<TrackMarkerPtr>& tracks, const TrackerContextPtr& context);

    void redo() override;
    void undo() override;

private:
    struct RemovedTrack {
        TrackMarkerPtr track;
        /// The track before it when the command was made; empty for the first.
        std::weak_ptr<TrackMarker> previousTrack;
        /// Its index at the last removal; -1 when it was not in the list.
        int index = -1;
    };

    std::list<RemovedTrack> _removedTracks;
    std::weak_ptr<TrackerContext> _context;
};

/// A track's placement: its centre, offset, pattern corners, search window and tracking error with all their keys, and
/// its user keyframes. Taken as a copy, which later edits of the track leave as it is.
class TrackPlacement {
public:
    explicit TrackPlacement(const TrackMarker& track);

    bool differsFrom(const TrackPlacement& other) const;
    /// Gives the track this placement where the step being undone or redone changed it, the step having left it as
    /// `left`: parameters that the step did not change, and keys set on the others since, stay as they are.
    void applyTo(TrackMarker& track, const TrackPlacement& left) const;

private:
    /// In the order of `placementKnobs`; null where the track lacks the parameter.
    std::vector<KnobDoublePtr> _knobs;
    std::set<int> _userKeyframes;
};

/// Takes back one drag of a track's centre, offset, pattern or search window in the viewer, one nudge of the selected
/// tracks from the keyboard, or one click of a button that clears or resets their placement. Pushed after the tracks
/// were changed: the first redo leaves them as they are.
class DragTrackCommand : public UndoCommand {
public:
    struct Move {
        std::weak_ptr<TrackMarker> track;
        TrackPlacement before;
        TrackPlacement after;
    };

    DragTrackCommand(const TrackMarkerPtr& track, TrackPlacement before, TrackPlacement after);
    explicit DragTrackCommand(std::vector<Move> moves);
    DragTrackCommand(std::vector<Move> moves, const std::string& label);

    void redo() override;
    void undo() override;

private:
    bool _firstRedoPending = true;
    std::vector<Move> _moves;
};

/// Takes back one edit of the pattern keys of tracks, such as a click on a button that adds or removes a key. Pushed
/// once the keys are changed: the first redo leaves them as they are.
class PatternKeysCommand : public UndoCommand {
public:
    struct Keys {
        std::weak_ptr<TrackMarker> track;
        std::set<int> before;
        std::set<int> after;
    };

    PatternKeysCommand(std::vector<Keys> keys, const std::string& label);

    /// Runs `edit` on each of `tracks` and returns the step that takes it back, or null when no track's keys changed.
    static std::shared_ptr<PatternKeysCommand> editTracks(const std::list<TrackMarkerPtr>& tracks,
                                                          const std::string& label,
                                                          const std::function<void(TrackMarker&)>& edit);

    void redo() override;
    void undo() override;

private:
    std::vector<Keys> _keys;
    bool _firstRedoPending = true;
};

/// Resets tracks on its first redo; undo gives each back what it held, keys and user keyframes included. The tracks are
/// reset while none is selected, then selected again, as they were.
class ResetTracksCommand : public UndoCommand {
public:
    /// `label` is the step's name as the user reads it.
    ResetTracksCommand(const std::list<TrackMarkerPtr>& tracks, const TrackerContextPtr& context,
                       const std::string& label);

    void redo() override;
    void undo() override;

private:
    struct Reset {
        TrackMarkerPtr track;
        TrackMarkerPtr before;
        TrackMarkerPtr after;
    };

    void apply(const std::function<void(Reset&)>& change);

    std::list<Reset> _tracks;
    std::weak_ptr<TrackerContext> _context;
    bool _resetOnce = false;
};

}  // namespace Ombrix
