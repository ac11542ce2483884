/*
 * Lets scripts find, create, list and run the tracks of a tracker node. Track and Tracker hold
 * weak pointers and lock them anew in each call, which keeps the object alive for that call but
 * not beyond it. If the lock fails, the call returns an empty result or changes nothing. Markers
 * from the context are wrapped in new Track handles, and startTracking turns such handles back
 * into markers.
 */
#include "engine/scripting/Tracker.h"

#include "engine/knobs/core/KnobI.h"
#include "engine/scripting/Effect.h"
#include "engine/tracker/model/TrackMarker.h"
#include "engine/tracker/model/TrackerContext.h"

namespace Scripting {

Track::Track(const Ombrix::TrackMarkerPtr& marker) : _marker(marker) {}

Track::~Track() = default;

Ombrix::TrackMarkerPtr Track::getInternalMarker() const {
    return _marker.lock();
}

void Track::setScriptName(const QString& scriptName) {
    if (const auto marker = _marker.lock()) marker->setScriptName(scriptName.toStdString());
}

QString Track::getScriptName() const {
    const auto marker = _marker.lock();
    return marker ? QString::fromStdString(marker->getScriptName_mt_safe()) : QString();
}

Param* Track::getParam(const QString& name) const {
    const auto marker = _marker.lock();
    const Ombrix::KnobIPtr knob = marker ? marker->getKnobByName(name.toStdString()) : nullptr;
    return knob ? Effect::createParamWrapperForKnob(knob) : nullptr;
}

std::list<Param*> Track::getParams() const {
    std::list<Param*> params;
    const auto marker = _marker.lock();
    if (!marker) return params;
    for (const Ombrix::KnobIPtr& knob : marker->getKnobs_mt_safe()) {
        // A parameter without a script class gives null and is skipped, so the list can be shorter
        // than the track's own and holds no null.
        if (Param* param = Effect::createParamWrapperForKnob(knob)) params.push_back(param);
    }
    return params;
}

void Track::reset() {
    if (const auto marker = _marker.lock()) marker->resetTrack();
}

Tracker::Tracker(const Ombrix::TrackerContextPtr& context) : _context(context) {}

Tracker::~Tracker() = default;

Ombrix::TrackerContextPtr Tracker::getInternalContext() const {
    return _context.lock();
}

Track* Tracker::getTrackByName(const QString& name) const {
    const auto context = _context.lock();
    const Ombrix::TrackMarkerPtr marker = context ? context->getMarkerByName(name.toStdString()) : nullptr;
    return marker ? new Track(marker) : nullptr;
}

Track* Tracker::createTrack() {
    const auto context = _context.lock();
    const Ombrix::TrackMarkerPtr marker = context ? context->createMarker() : nullptr;
    return marker ? new Track(marker) : nullptr;
}

void Tracker::getAllTracks(std::list<Track*>* tracks) const {
    const auto context = _context.lock();
    // Tested before the list is touched, so what it already holds stays, and new handles are added
    // after it.
    if (!context || !tracks) return;
    std::vector<Ombrix::TrackMarkerPtr> markers;
    context->getAllMarkers(&markers);
    for (const Ombrix::TrackMarkerPtr& marker : markers) tracks->push_back(new Track(marker));
}

void Tracker::getSelectedTracks(std::list<Track*>* tracks) const {
    const auto context = _context.lock();
    if (!context || !tracks) return;
    std::list<Ombrix::TrackMarkerPtr> markers;
    context->getSelectedMarkers(&markers);
    for (const Ombrix::TrackMarkerPtr& marker : markers) tracks->push_back(new Track(marker));
}

void Tracker::startTracking(const std::list<Track*>& tracks, int start, int end, bool forward) {
    const auto context = _context.lock();
    if (!context) return;
    std::list<Ombrix::TrackMarkerPtr> markers;
    for (const Track* track : tracks) {
        // Null handles and tracks that are gone both end up as a null marker. From A, null, a
        // deleted B and C, only A and C are passed on, in that order.
        if (const Ombrix::TrackMarkerPtr marker = track ? track->getInternalMarker() : nullptr) {
            markers.push_back(marker);
        }
    }
    // The direction becomes a step of 1 or -1, while the bounds are passed unchanged. A backward
    // run thus needs `start` above `end`: from 20 to 10 it covers frames 20 down to 11.
    context->trackMarkers(markers, start, end, forward ? 1 : -1, nullptr);
}

void Tracker::stopTracking() {
    if (const auto context = _context.lock()) context->abortTracking();
}

}  // namespace Scripting
