#pragma once

#include <list>
#include <map>
#include <memory>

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

}  // namespace Ombrix
