#pragma once

#include <list>
#include <string>

#include "engine/EngineFwd.h"

namespace Ombrix {

/// The saved form of a track.
struct TrackSerialization {
    /// Unused: whether the track is enabled is one of its parameters.
    bool enabled = true;
    /// The track follows its pattern with the pattern-matching plug-in rather than with the built-in tracker.
    bool isPatternMatching = false;
    std::string label;
    std::string scriptName;
    std::list<KnobSerializationPtr> knobs;
    /// The frames at which the user placed the track, ascending.
    std::list<int> userKeys;
};

class TrackerContextSerialization {
public:
    std::list<TrackSerialization> tracks;
};

}  // namespace Ombrix
