#pragma once

#include <list>

#include <QString>

#include "engine/EngineFwd.h"

namespace Scripting {

class Param;

/// A script's handle on one track. Holds it weakly: once the track is gone the queries answer empty values (an empty
/// name, null, an empty list) and changes do nothing. Every parameter handle returned is new and owned by the caller.
class Track {
public:
    explicit Track(const Ombrix::TrackMarkerPtr& marker);
    ~Track();

    Ombrix::TrackMarkerPtr getInternalMarker() const;

    /// Renames the track; an empty name, or one that another track of the tracker has, leaves it unchanged.
    void setScriptName(const QString& scriptName);
    QString getScriptName() const;
    /// Null when the track has no such parameter, or scripts have no class for it.
    Param* getParam(const QString& name) const;
    /// One handle per parameter that scripts have a class for, in the track's order.
    std::list<Param*> getParams() const;
    /// Removes the track's animation and user keyframes and restores its defaults, the centre where it is.
    void reset();

private:
    const std::weak_ptr<Ombrix::TrackMarker> _marker;
};

/// A script's handle on the tracks of one tracker node. Holds the tracker weakly, as Track does its track. Every
/// track handle returned is new and owned by the caller.
class Tracker {
public:
    explicit Tracker(const Ombrix::TrackerContextPtr& context);
    ~Tracker();

    Ombrix::TrackerContextPtr getInternalContext() const;

    /// Null when no track has that script name.
    Track* getTrackByName(const QString& name) const;
    /// A new track of the tracker, with a name of its own.
    Track* createTrack();
    /// Append, in the tracker's order, and in the order of its selection.
    void getAllTracks(std::list<Track*>* tracks) const;
    void getSelectedTracks(std::list<Track*>* tracks) const;
    /// Tracks the given tracks from `start` up to, not including, `end`: forward frame by frame, or backward with a
    /// step of -1. Returns once the run is queued; it goes on on the tracker's own thread, without the interpreter
    /// lock, until `end` or stopTracking. Tracks that are gone are left out.
    void startTracking(const std::list<Track*>& tracks, int start, int end, bool forward);
    /// Asks a running run to stop, without waiting.
    void stopTracking();

private:
    const std::weak_ptr<Ombrix::TrackerContext> _context;
};

}  // namespace Scripting
