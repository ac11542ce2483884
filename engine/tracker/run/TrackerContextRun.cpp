// Starting a tracking run: what the caller's thread prepares before the tracker's thread takes over.

#include <climits>

#include "engine/app/AppInstance.h"
#include "engine/effect/OverlaySupport.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "engine/tracker/model/TrackMarker.h"
#include "engine/tracker/model/TrackSelection.h"
#include "engine/tracker/model/TrackerContext.h"
#include "engine/tracker/params/TrackerParams.h"
#include "engine/tracker/run/TrackArgs.h"
#include "engine/tracker/run/TrackScheduler.h"
#include "engine/tracker/run/TrackerFrameAccessor.h"

namespace Ombrix {

namespace {

bool valueOf(const KnobBoolPtr& knob, bool fallback) { return knob ? knob->getValue() : fallback; }

}  // namespace

// Keeps the selected tracks that are enabled at their own current time, which need not be `start`.
// When none is left, the empty list still goes to trackMarkers, which then announces the end of
// the run.
void TrackerContext::trackSelectedMarkers(int start, int end, int frameStep, OverlaySupport* overlay) {
    std::list<TrackMarkerPtr> tracks;
    for (const TrackMarkerPtr& track : _selection->selected()) {
        if (track->isEnabled(track->getCurrentTime())) tracks.push_back(track);
    }
    trackMarkers(tracks, start, end, frameStep, overlay);
}

void TrackerContext::trackMarkers(const std::list<TrackMarkerPtr>& tracks, int start, int end, int frameStep,
                                  OverlaySupport* overlay) {
    const NodePtr node = getNode();
    const AppInstancePtr app = node ? node->getApp() : nullptr;
    // A range that was never set, or a step of 0, tracks nothing.
    const bool unsetRange = start == INT_MIN || start == INT_MAX || frameStep == 0;
    // A null node gives a null `app`, so `!app` has to be tested before `node` is dereferenced.
    // The signal is sent here because this path returns without handing anything to the scheduler.
    if (tracks.empty() || !app || !node->getInput(0) || unsetRange) {
        Q_EMIT trackingFinished();
        return;
    }

    ViewerInstance* viewer = overlay ? overlay->getInternalViewerNode() : nullptr;
    const bool red = valueOf(_params->trackRed(), true);
    const bool green = valueOf(_params->trackGreen(), true);
    const bool blue = valueOf(_params->trackBlue(), true);
    Format format;
    app->getProject()->getProjectDefaultFormat(&format);
    const bool autoKeyEnabled = valueOf(_params->autoKeyEnabled(), false);

    // AutoTrack gets a bare pointer to the accessor, so both go into the TrackArgs below, which
    // keeps the accessor alive for as long as the run holds its arguments.
    const std::shared_ptr<TrackerFrameAccessor> accessor = makeTrackerFrameAccessor(shared_from_this(), red, green, blue);
    const auto autoTrack = std::make_shared<autotrack::AutoTrack>(accessor.get());
    tracking::TrackRegionOptions baseOptions;
    beginLibraryOptionsForTrack(*this, &baseOptions);

    std::vector<TrackMarkerAndOptionsPtr> states;
    int trackIndex = 0;
    for (const TrackMarkerPtr& track : tracks) {
        // A skipped null does not use up an index: {A, null, B} gives A index 0 and B index 1.
        // trackStepLibrary looks a track up in `states` by this number, so index and position must
        // stay equal.
        if (!track) continue;
        if (autoKeyEnabled) track->setEnabledAtTime(start, true);
        auto state = std::make_shared<TrackMarkerAndOptions>();
        state->trackedMarker = track;
        // The keys are set before prepareTrackForLibrary, because it reads the track's centre and
        // user keyframes to collect past positions.
        track->setKeyFrameOnCenterAndPatternAtTime(start);
        std::set<int> userKeys;
        track->getUserKeyframes(&userKeys);
        // A track that has user keys elsewhere gets none at `start`; trackStepLibrary treats the
        // start frame as a user position all the same.
        if (userKeys.empty()) track->setUserKeyframe(start);
        if (!track->isPatternMatching()) {
            prepareTrackForLibrary(*this, trackIndex, state.get(), start, frameStep, red, green, blue, *autoTrack,
                                   baseOptions);
        }
        states.push_back(state);
        ++trackIndex;
    }

    const auto args = std::make_shared<TrackArgs>(start, end, frameStep, app->getTimeLine(), viewer, autoTrack,
                                                  accessor, states, format.width(), format.height(), autoKeyEnabled);
    _scheduler->track(args);
}

}  // namespace Ombrix
