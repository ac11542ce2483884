/*
 * Translates between a track's knobs and the tracking library's markers, and runs the library for
 * one track at one frame. Before the run, beginLibraryOptionsForTrack fills the options common to
 * the tracks, and prepareTrackForLibrary adds a track's past markers to the AutoTrack and replays
 * them through its motion filter. During the run, trackStepLibrary builds a marker from the knobs,
 * has it matched against its reference frame, writes the result to the knobs and adds it to the
 * AutoTrack for later frames. The marker reads and additions of a step hold the mutex from
 * TrackArgs; the match itself does not.
 */
#include "engine/tracker/run/TrackerLibraryBridge.h"

#include <algorithm>
#include <cmath>

#include "engine/effect/EffectInstance.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/Node.h"
#include "engine/node/graph/GroupRedirection.h"
#include "engine/tracker/model/TrackMarker.h"
#include "engine/tracker/model/TrackerContext.h"
#include "engine/tracker/params/TrackerParams.h"
#include "engine/tracker/run/TrackArgs.h"
#include "engine/tracker/run/TrackerFrameAccessor.h"
#include "libs/tracking/autotrack/AutoTrack.h"
#include "libs/tracking/autotrack/Predict.h"
#include "libs/tracking/region/TrackRegionOptions.h"

namespace Ombrix {

namespace LibraryBridge {

namespace {

constexpr double kHalfPixel = 0.5;
/// The most past positions that a run feeds to a track's motion filter.
constexpr int kMaxPastMarkers = 20;

struct Canonical {
    double x = 0., y = 0.;
};

// Without a knob the value is (0, 0), so a missing offset moves nothing.
Canonical valueAt(const KnobDoublePtr& knob, int time) {
    if (!knob) return {};
    return {knob->getValueAtTime(time, 0), knob->getValueAtTime(time, 1)};
}

/// Canonical to library pixels: x by the pixel aspect ratio, then the half pixel.
Eigen::Vector2f toLibrary(double x, double y, double par) {
    // With a pixel aspect ratio of 2, canonical x = 21 becomes 21 / 2 - 0.5 = 10. A whole number
    // in library coordinates is thus the centre of a pixel.
    return Eigen::Vector2f(float(x / par - kHalfPixel), float(y - kHalfPixel));
}

// The exact inverse of toLibrary, in reverse order: half pixel first, then the ratio, so 10 gives
// (10 + 0.5) * 2 = 21. Change both together, or positions drift with each step that reads and
// writes the knobs.
Canonical toCanonical(float x, float y, double par) {
    return {(double(x) + kHalfPixel) * par, double(y) + kHalfPixel};
}

// The library wants the channels to leave out, so the flags are inverted: tracking red alone sets
// the green and blue bits.
int disabledChannelBits(const std::array<bool, 3>& channels) {
    return (channels[0] ? 0 : autotrack::Marker::eChannelRed) | (channels[1] ? 0 : autotrack::Marker::eChannelGreen) |
           (channels[2] ? 0 : autotrack::Marker::eChannelBlue);
}

bool finite(const Canonical& p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

}  // namespace

void beginOptions(const Settings& settings, tracking::TrackRegionOptions* options) {
    // The user sets a largest error, the library takes a smallest correlation: an error of 0.2
    // becomes a threshold of 0.8. setKnobKeyframesFromMarker writes the error knob on the same
    // scale.
    options->correlationThreshold = 1. - settings.maxError;
    options->iterationLimit = settings.maxIterations;
    options->bruteForceStart = settings.bruteForcePreTrack;
    options->normaliseIntensities = settings.normalizeIntensities;
    options->blurSigma = settings.preBlurSigma;
    options->esmEnabled = false;
}

void endOptionsForTrack(int motionModelIndex, tracking::TrackRegionOptions* options) {
    // The cast to unsigned turns a negative index into a very large one, so a single comparison
    // rejects both ends. Indices 0 to 5 pass through; -1 and 6 both give the affine model.
    options->motionModel = unsigned(motionModelIndex) <= 5u ? tracking::MotionModel(motionModelIndex)
                                                             : tracking::eMotionModelAffine;
}

// Builds a marker from the knobs at `trackedTime`. Pattern corners and search window are stored
// relative to centre plus offset, so that sum is added to them; the marker's own centre leaves the
// offset out. `useTrackedTimeForSearch` chooses whether the window is read at the tracked frame or
// at its reference frame.
void trackToLibraryMarker(bool useTrackedTimeForSearch, const std::array<bool, 3>& channels, const TrackMarker& track,
                          int trackIndex, int trackedTime, int frameStep, double par, autotrack::Marker* marker) {
    const int reference = track.getReferenceFrame(trackedTime, frameStep);
    const int searchTime = useTrackedTimeForSearch ? trackedTime : reference;
    const Canonical centre = valueAt(track.getCenterKnob(), trackedTime);
    const Canonical offset = valueAt(track.getOffsetKnob(), trackedTime);
    const Canonical origin{centre.x + offset.x, centre.y + offset.y};

    marker->clip = 0;
    marker->frame = trackedTime;
    marker->track = trackIndex;
    marker->centre = toLibrary(centre.x, centre.y, par);
    // The order sets the rows of `marker->pattern`: 0 bottom left, 1 bottom right, 2 top right, 3
    // top left. setKnobKeyframesFromMarker relies on the same numbering.
    const KnobDoublePtr corners[4] = {track.getPatternBtmLeftKnob(), track.getPatternBtmRightKnob(),
                                      track.getPatternTopRightKnob(), track.getPatternTopLeftKnob()};
    for (int i = 0; i < 4; ++i) {
        const Canonical c = valueAt(corners[i], trackedTime);
        // With centre 100, offset 5, a corner at -10 and a ratio of 1, the corner lies at 95 and
        // is stored as 94.5.
        const Eigen::Vector2f p = toLibrary(c.x + origin.x, c.y + origin.y, par);
        marker->pattern(i, 0) = p.x();
        marker->pattern(i, 1) = p.y();
    }
    // The window's extent may come from the reference frame, but it is placed around the track's
    // position at `trackedTime`.
    const Canonical searchMin = valueAt(track.getSearchWindowBottomLeftKnob(), searchTime);
    const Canonical searchMax = valueAt(track.getSearchWindowTopRightKnob(), searchTime);
    marker->searchArea.min = toLibrary(searchMin.x + origin.x, searchMin.y + origin.y, par);
    marker->searchArea.max = toLibrary(searchMax.x + origin.x, searchMax.y + origin.y, par);
    marker->weight = 1.f;
    // trackStepLibrary decides by this value whether to match the frame or keep it as it is.
    marker->origin = track.isUserKeyframe(trackedTime) ? autotrack::eMarkerOriginUser : autotrack::eMarkerOriginTracked;
    marker->refClip = 0;
    marker->refFrame = reference;
    marker->motionKind = 0;
    marker->motionArgument = 0;
    marker->disabledChannelBits = disabledChannelBits(channels);
}

// Writes a marker back to the knobs as keyframes at its frame, all or nothing: every value is
// computed and checked before the first knob is set. A null `result` means that nothing was
// matched, and the error is keyed as 0.
bool setKnobKeyframesFromMarker(const autotrack::Marker& marker, const tracking::TrackRegionResult* result, double par,
                                const TrackMarker& track) {
    const int frame = marker.frame;
    const double error = result ? 1. - result->correlation : 0.;
    const Canonical centre = toCanonical(marker.centre.x(), marker.centre.y(), par);
    const Canonical offset = valueAt(track.getOffsetKnob(), frame);
    Canonical corners[4];
    bool ok = std::isfinite(error) && finite(centre) && finite(offset);
    for (int i = 0; i < 4; ++i) {
        const Canonical c = toCanonical(marker.pattern(i, 0), marker.pattern(i, 1), par);
        // Undoes the sum made in trackToLibraryMarker: a stored 94.5 is 95 in canonical units, and
        // 95 - 100 - 5 gives back -10.
        corners[i] = {c.x - centre.x - offset.x, c.y - centre.y - offset.y};
        ok = ok && finite(corners[i]);
    }
    // A lost match must not key a position that is nowhere.
    if (!ok) return false;

    const ViewSpec view = ViewSpec::current();
    const ValueChangedReasonEnum reason = eValueChangedReasonOmbrixInternalEdited;
    if (const KnobDoublePtr knob = track.getErrorKnob()) knob->setValueAtTime(frame, error, view, 0, reason, nullptr);
    if (const KnobDoublePtr knob = track.getCenterKnob()) knob->setValuesAtTime(frame, centre.x, centre.y, view, reason);
    // The number is the corner's row in `marker.pattern`, which differs from the order of the
    // knobs here.
    const std::pair<KnobDoublePtr, int> pattern[4] = {{track.getPatternTopLeftKnob(), 3},
                                                      {track.getPatternTopRightKnob(), 2},
                                                      {track.getPatternBtmLeftKnob(), 0},
                                                      {track.getPatternBtmRightKnob(), 1}};
    for (const auto& [knob, corner] : pattern) {
        if (knob) knob->setValuesAtTime(frame, corners[corner].x, corners[corner].y, view, reason);
    }
    return true;
}

// Picks up to `maxCount` frames on the side the run comes from, farthest first and `start` last.
// With start 10, step 1, user keys {5, 20} and centre keys {7, 8, 12} the result is {5, 7, 8, 10};
// a limit of 2 leaves {8, 10}. A run backwards from 10 gives {20, 12, 10}.
std::vector<int> pastFramesForRun(const std::set<int>& userKeyframes, const std::set<double>& centerKeyframes,
                                  int start, int frameStep, int maxCount) {
    if (frameStep == 0 || maxCount <= 0) return {};
    const bool forward = frameStep > 0;
    std::set<int> user = userKeyframes;
    // Counting `start` as a user key guarantees that it is in the result, whatever keys the track
    // has.
    user.insert(start);
    std::set<int> past;
    for (const int k : user) {
        if (forward ? k <= start : k >= start) past.insert(k);
    }
    for (const double time : centerKeyframes) {
        // Keeps the cast below within the range of int, and drops NaN and infinite times.
        if (!std::isfinite(time) || std::abs(time) > 1e9) continue;
        const int k = int(std::trunc(time));
        if (user.count(k)) continue;
        if (forward ? time < start : time > start) past.insert(k);
    }
    // The nearest to start, in the run's direction, start last.
    std::vector<int> frames;
    if (forward) {
        for (auto it = past.rbegin(); it != past.rend() && int(frames.size()) < maxCount; ++it) frames.push_back(*it);
    } else {
        for (auto it = past.begin(); it != past.end() && int(frames.size()) < maxCount; ++it) frames.push_back(*it);
    }
    std::reverse(frames.begin(), frames.end());
    return frames;
}

// Keeps the frames a whole number of steps away from `start`. With start 10 and step 3, {4, 5, 7,
// 10} becomes {4, 7, 10}. The 64-bit difference cannot overflow, and testing the remainder against
// 0 works for negative steps as well.
std::vector<int> filterReplayFrames(const std::vector<int>& frames, int start, int frameStep) {
    std::vector<int> grid;
    if (frameStep == 0) return grid;
    for (const int f : frames) {
        if ((std::int64_t{start} - f) % frameStep == 0) grid.push_back(f);
    }
    return grid;
}

// Follows the same rule as the TrackerFrameAccessor constructor: the redirected input's ratio, or
// 1 when there is none or it is unusable. The two must agree, since markers prepared with this
// ratio are later read beside markers converted with the accessor's.
double inputPixelAspectRatio(const NodePtr& trackerNode) {
    const NodePtr input = trackerNode ? trackerNode->getInput(0) : nullptr;
    const NodePtr source = input ? resolveInputRedirection(input, ConnectionCopy::Render) : nullptr;
    const EffectInstancePtr effect = source ? source->getEffectInstance() : nullptr;
    const double par = effect ? effect->getAspectRatio(-1) : 1.;
    return std::isfinite(par) && par > 0. ? par : 1.;
}

}  // namespace LibraryBridge

// ---- What a run asks of the bridge ---------------------------------------------------------------------------------

namespace {

template <typename T, typename KnobPtr>
T valueOr(const KnobPtr& knob, T fallback) {
    return knob ? T(knob->getValue()) : fallback;
}

}  // namespace

void beginLibraryOptionsForTrack(const TrackerContext& context, tracking::TrackRegionOptions* options) {
    const TrackerParams& params = context.params();
    LibraryBridge::Settings settings;
    // Each setting is its own fallback, so a parameter without a knob keeps the default from
    // Settings.
    settings.maxError = valueOr<double>(params.maxError(), settings.maxError);
    settings.maxIterations = valueOr<int>(params.maxIterations(), settings.maxIterations);
    settings.bruteForcePreTrack = valueOr<bool>(params.bruteForcePreTrack(), settings.bruteForcePreTrack);
    settings.normalizeIntensities = valueOr<bool>(params.normalizeIntensities(), settings.normalizeIntensities);
    settings.preBlurSigma = valueOr<double>(params.preBlurSigma(), settings.preBlurSigma);
    LibraryBridge::beginOptions(settings, options);
}

// Called for one track before the run's TrackArgs exist, so it adds markers without taking their
// mutex. `trackIndex` must be the number later given to trackStepLibrary, which finds the markers
// again by it.
void prepareTrackForLibrary(const TrackerContext& context, int trackIndex, TrackMarkerAndOptions* state, int start,
                            int frameStep, bool red, bool green, bool blue, autotrack::AutoTrack& autoTrack,
                            const tracking::TrackRegionOptions& baseOptions) {
    const TrackMarker& track = *state->trackedMarker;
    const std::array<bool, 3> channels{red, green, blue};
    const double par = LibraryBridge::inputPixelAspectRatio(context.getNode());

    std::set<int> userKeys;
    track.getUserKeyframes(&userKeys);
    std::set<double> centerKeys;
    track.getCenterKeyframes(&centerKeys);
    const std::vector<int> past = LibraryBridge::pastFramesForRun(userKeys, centerKeys, start, frameStep,
                                                                  LibraryBridge::kMaxPastMarkers);
    std::map<int, autotrack::Marker> markers;
    for (const int frame : past) {
        autotrack::Marker marker;
        LibraryBridge::trackToLibraryMarker(true, channels, track, trackIndex, frame, frameStep, par, &marker);
        autoTrack.AddMarker(marker);
        markers.emplace(frame, marker);
    }

    // The filter replays the frames on the run's grid, so that each prediction is a whole number of steps.
    const std::vector<int> replay = LibraryBridge::filterReplayFrames(past, start, frameStep);
    if (!replay.empty()) {
        // Starts the filter at the earliest frame, then predicts and corrects at each following
        // one: for {4, 7, 10} it starts at 4, then handles 7 and 10. If a prediction fails, the
        // filter keeps what it has learnt so far. `markers.at` finds each frame, because `replay`
        // is drawn from `past`.
        state->filterState.Init(markers.at(replay.front()), frameStep);
        for (std::size_t i = 1; i < replay.size(); ++i) {
            autotrack::Marker predicted;
            if (!state->filterState.PredictForward(replay[i], &predicted)) break;
            state->filterState.Update(markers.at(replay[i]));
        }
    }

    // The common options are copied first, since the motion model is then set in the track's own
    // copy. Without a knob, index 0 is used.
    state->regionOptions = baseOptions;
    const KnobChoicePtr motionModel = track.getMotionModelKnob();
    LibraryBridge::endOptionsForTrack(motionModel ? motionModel->getValue() : 0, &state->regionOptions);
}

// Handles one track at one frame and returns true when the knobs were keyed there. False means
// missing run data, a failed or unusable match, or a position that is not finite.
bool trackStepLibrary(int trackIndex, const TrackArgs& args, int time) {
    if (trackIndex < 0 || trackIndex >= args.getNumTracks()) return false;
    const TrackMarkerAndOptionsPtr& state = args.getTracks()[std::size_t(trackIndex)];
    const TrackMarkerPtr track = state ? state->trackedMarker : nullptr;
    const std::shared_ptr<autotrack::AutoTrack>& autoTrack = args.getLibraryAutoTrack();
    const std::shared_ptr<TrackerFrameAccessor>& accessor = args.getFrameAccessor();
    if (!track || !autoTrack || !accessor) return false;
    std::array<bool, 3> channels{};
    accessor->getEnabledChannels(&channels[0], &channels[1], &channels[2]);
    const double par = accessor->getInputPixelAspectRatio();
    const int step = args.getStep();
    autotrack::Marker& marker = state->libraryMarker;

    {
        const std::lock_guard<std::mutex> guard(args.getAutoTrackMutex());
        // prepareTrackForLibrary has normally added the start marker already, so it is reused. Its
        // origin is forced to user because the track may have its user keys on other frames only.
        if (time == args.getStart() && autoTrack->GetMarker(0, time, trackIndex, &marker)) {
            marker.origin = autotrack::eMarkerOriginUser;
        } else {
            // The knobs' value at `time` serves as the first guess, with the search window read at
            // the reference frame.
            LibraryBridge::trackToLibraryMarker(false, channels, *track, trackIndex, time, step, par, &marker);
            if (time == args.getStart()) marker.origin = autotrack::eMarkerOriginUser;
            autoTrack->AddMarker(marker);
        }
    }
    // The start frame and the user's keyframes are never tracked over: they stay and become references.
    if (marker.origin == autotrack::eMarkerOriginUser) {
        return LibraryBridge::setKnobKeyframesFromMarker(marker, nullptr, par, *track);
    }
    {
        const std::lock_guard<std::mutex> guard(args.getAutoTrackMutex());
        autotrack::Marker reference;
        // The reference is usually a frame already tracked or prepared. When it is not in the
        // AutoTrack it is built from the knobs, as the match needs a marker at `refFrame`. The
        // block ends before TrackMarker, so the mutex is free while the match runs.
        if (!autoTrack->GetMarker(0, marker.refFrame, trackIndex, &reference)) {
            LibraryBridge::trackToLibraryMarker(true, channels, *track, trackIndex, marker.refFrame, step, par,
                                                &reference);
            autoTrack->AddMarker(reference);
        }
    }
    tracking::TrackRegionResult result;
    const bool ok = autoTrack->TrackMarker(&marker, &result, &state->filterState, &state->regionOptions);
    // Returning here leaves the knobs at this frame as they were, so a lost match adds no
    // keyframe.
    if (!ok || !tracking::IsUsable(result)) return false;
    if (!LibraryBridge::setKnobKeyframesFromMarker(marker, &result, par, *track)) return false;
    // The tracked position, not the guess, is what the next frames match against.
    const std::lock_guard<std::mutex> guard(args.getAutoTrackMutex());
    autoTrack->AddMarker(marker);
    return true;
}

std::shared_ptr<TrackerFrameAccessor> makeTrackerFrameAccessor(const TrackerContextPtr& context, bool red, bool green,
                                                               bool blue) {
    // A null context gives an accessor without a node, whose images all fail, instead of a null
    // accessor.
    return std::make_shared<TrackerFrameAccessor>(context ? context->getNode() : nullptr,
                                                  std::array<bool, 3>{red, green, blue});
}

}  // namespace Ombrix
