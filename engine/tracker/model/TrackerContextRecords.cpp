// The tracks in the project file: saving, loading, and the links and expressions of their parameters.

#include <algorithm>
#include <set>

#include "engine/effect/EffectInstance.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/node/Node.h"
#include "engine/python/ScriptNames.h"
#include "engine/serialization/KnobSerialization.h"
#include "engine/serialization/NodeSerialization.h"
#include "engine/serialization/TrackerSerialization.h"
#include "engine/tracker/model/TrackList.h"
#include "engine/tracker/model/TrackMarker.h"
#include "engine/tracker/model/TrackerContext.h"

namespace Ombrix {

void TrackerContext::load(const TrackerContextSerialization& record) {
    const TrackerContextPtr self = shared_from_this();
    _loadedTracks.clear();
    _loadedTrackRenames.clear();
    std::set<std::string> taken;
    for (const TrackMarkerPtr& track : _tracks->copy()) taken.insert(track->getScriptName_mt_safe());

    // A name from a file may be anything: it becomes a script name, and no other track's. A script name that the
    // file gives one track only stays that track's, so that what the file calls by it reaches it and not a track
    // whose name only became the same.
    // Every track is made before any joins the tracker: one that cannot be made (a pattern-matching track whose
    // plug-in makes no node) throws, and leaves the tracker with the tracks it had.
    std::vector<TrackMarkerPtr> made;
    made.reserve(record.tracks.size());
    for (const TrackSerialization& saved : record.tracks) {
        const TrackMarkerPtr track = saved.isPatternMatching ? TrackMarkerPM::create(self) : TrackMarker::create(self);
        track->initializeKnobsPublic();
        track->load(saved);
        made.push_back(track);
    }
    std::vector<TrackMarkerPtr> renamed;
    for (const TrackMarkerPtr& track : made) {
        const std::string name = track->getScriptName_mt_safe();
        const bool isOwnScriptName = !name.empty() && Python::makeNameScriptFriendly(name) == name;
        if (!isOwnScriptName || !taken.insert(name).second) renamed.push_back(track);
        _tracks->append(track);
        _loadedTracks.push_back(track);
    }
    for (const TrackMarkerPtr& track : renamed) {
        const std::string savedName = track->getScriptName_mt_safe();
        track->restoreScriptName(freeScriptNameFor(*track));
        if (const std::string name = track->getScriptName_mt_safe(); name != savedName) {
            _loadedTrackRenames.emplace(savedName, name);
        }
    }
}

void TrackerContext::save(TrackerContextSerialization* record) const {
    for (const TrackMarkerPtr& track : _tracks->copy()) {
        TrackSerialization saved;
        track->save(&saved);
        record->tracks.push_back(std::move(saved));
    }
}

void TrackerContext::restoreTrackLinks(const TrackerContextSerialization& record, const NodesList& allNodes,
                                       const ScriptNameMapping& scriptNameChanges) {
    const NodePtr tracker = getNode();
    auto loaded = _loadedTracks.begin();
    for (const TrackSerialization& saved : record.tracks) {
        if (loaded == _loadedTracks.end()) break;
        const TrackMarkerPtr track = (loaded++)->lock();
        if (!track) continue;
        // The tracker's inputs are connected after its tracks are made, and a load tells no effect of them.
        if (auto* matched = dynamic_cast<TrackMarkerPM*>(track.get())) matched->onTrackerNodeInputChanged(0);
        for (const KnobSerializationPtr& savedKnob : saved.knobs) {
            const KnobIPtr live = savedKnob ? track->getKnobByName(savedKnob->getName()) : nullptr;
            if (!live) continue;
            // Older files link the selected tracks' enabled and motion model to the tracker's per-track parameters;
            // selecting no longer links, so those links are not brought back.
            const bool isPerTrack =
                (live->getName() == "enabled" || live->getName() == "motionModel") &&
                std::any_of(savedKnob->values.begin(), savedKnob->values.end(), [&](const ValueSerialization& value) {
                    return value.master.masterTrackName.empty() && value.master.masterKnobName == live->getName();
                });
            const auto findHolder = [&](const std::string& scriptName) -> KnobHolder* {
                for (const NodePtr& node : allNodes) {
                    if (node->getScriptName() != scriptName) continue;
                    if (isPerTrack && node == tracker) return nullptr;
                    return node->getEffectInstance().get();
                }
                return nullptr;
            };
            savedKnob->restoreKnobLinks(live, findHolder, scriptNameChanges);
            savedKnob->restoreExpressions(live, scriptNameChanges);
        }
    }
}

void TrackerContext::loadFrom(const NodeSerialization& record) {
    if (record.trackerContext) load(*record.trackerContext);
}

void TrackerContext::saveTo(NodeSerialization* record) const {
    auto saved = std::make_shared<TrackerContextSerialization>();
    save(saved.get());
    record->trackerContext = saved;
}

void TrackerContext::restoreLinks(const NodeSerialization& record, const NodesList& allNodes,
                                  const ScriptNameMapping& scriptNameChanges) {
    if (record.trackerContext) restoreTrackLinks(*record.trackerContext, allNodes, scriptNameChanges);
}

KnobHolder* TrackerContext::findTrackHolder(const std::string& scriptName) const {
    return getMarkerByName(scriptName).get();
}

KnobsVec TrackerContext::getTracksKnobs() const {
    KnobsVec knobs;
    for (const TrackMarkerPtr& track : _tracks->copy()) {
        const KnobsVec own = track->getKnobs_mt_safe();
        knobs.insert(knobs.end(), own.begin(), own.end());
    }
    return knobs;
}

}  // namespace Ombrix
