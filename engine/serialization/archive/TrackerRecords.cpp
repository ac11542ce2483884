/*
 * Lays out the tracker records: a context is a counted list of tracks, and a track holds its
 * names, its knobs and its user keys. The same functions read and write, so the order of the calls
 * is the order in the file.
 */
#include "engine/serialization/archive/Records.h"

namespace Ombrix {

template <typename Archive>
void serialize(Archive& archive, TrackSerialization& track, unsigned int version) {
    // Files older than version 2 lack this element, and the track keeps its initial setting.
    if (version >= 2) element(archive, "IsZururidER", track.isPatternMatching);
    element(archive, "Enabled", track.enabled);
    element(archive, "ScriptName", track.scriptName);
    element(archive, "Label", track.label);
    sharedRecords(archive, "NbItems", "Item", track.knobs);
    countedItems(archive, "NbUserKeys", track.userKeys, [&](int& frame) { element(archive, "UserKeys", frame); });
}

template <typename Archive>
void serialize(Archive& archive, TrackerContextSerialization& context, unsigned int /*version*/) {
    countedItems(archive, "NbItems", context.tracks, [&](TrackSerialization& track) { element(archive, "Item", track); });
}

OMBRIX_INSTANTIATE_RECORD(TrackSerialization);
OMBRIX_INSTANTIATE_RECORD(TrackerContextSerialization);

}  // namespace Ombrix
