/*
 * Matches a marker from its stored reference frame into a target frame, and guards the marker
 * store with a mutex. TrackMarker copies the reference and predicts the position under the lock,
 * then fetches both images and the optional mask, runs the region tracker in coordinates relative
 * to each cut-out, and shifts the points back to frame pixels. Prediction comes first because it
 * can move the search area that decides which target pixels are fetched.
 */
#include "libs/tracking/autotrack/AutoTrack.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "libs/tracking/autotrack/Predict.h"
#include "libs/tracking/region/TrackRegion.h"

namespace autotrack {
namespace {

// The search area with whole-pixel coordinates, as the frame source cuts it.
Region wholePixels(const Region& region) {
    // Both ends round up, so x from 10.2 to 20.5 becomes 11 to 21. With a whole-number origin, a
    // frame position minus that origin is directly a column or row position in the delivered
    // image.
    Region out;
    out.min = Eigen::Vector2f(std::ceil(region.min.x()), std::ceil(region.min.y()));
    out.max = Eigen::Vector2f(std::ceil(region.max.x()), std::ceil(region.max.y()));
    return out;
}

// The pattern corners and the centre relative to the origin of the marker's cut-out.
void pointsInSearchArea(const Marker& marker, const Eigen::Vector2f& origin, double* x, double* y) {
    for (int i = 0; i < 4; ++i) {
        x[i] = marker.pattern(i, 0) - origin.x();
        y[i] = marker.pattern(i, 1) - origin.y();
    }
    // Slot 4 is the extra point that TrackMarker announces with extraPointCount = 1.
    x[4] = marker.centre.x() - origin.x();
    y[4] = marker.centre.y() - origin.y();
}

std::unique_ptr<FrameAccessor::Transform> transformFor(const Marker& marker) {
    if (marker.disabledChannelBits == 0) return nullptr;
    return std::make_unique<DisableChannelsTransform>(marker.disabledChannelBits);
}

// Releases what the frame source handed out, on every way out of a tracking step.
struct FetchedImages {
    FrameAccessor* accessor;
    FrameAccessor::Key reference = nullptr, target = nullptr, mask = nullptr;
    // The image keys are tested because a step can end before either was obtained; ReleaseMask
    // takes null itself.
    ~FetchedImages() {
        if (reference) accessor->ReleaseImage(reference);
        if (target) accessor->ReleaseImage(target);
        accessor->ReleaseMask(mask);
    }
};

}  // namespace

void DisableChannelsTransform::Apply(const tracking::Array3D<float>& input, tracking::Array3D<float>* output) const {
    const float weights[3] = {disabledChannelBits_ & Marker::eChannelRed ? 0.0f : 0.2126f,
                              disabledChannelBits_ & Marker::eChannelGreen ? 0.0f : 0.7152f,
                              disabledChannelBits_ & Marker::eChannelBlue ? 0.0f : 0.0722f};
    // Channels that the image lacks count as left out.
    const int channels = std::min(input.Depth(), 3);
    // Dividing by the remaining weight keeps the brightness range: with red left out the total is
    // 0.7874, so green counts 0.908 and blue 0.092. A total of 0 makes the scale infinite, and 0
    // times infinity gives the NaN.
    float total = 0;
    for (int c = 0; c < channels; ++c) total += weights[c];
    const float scale = 1.0f / total;
    output->Reshape(input.Height(), input.Width(), 1);
    for (int y = 0; y < input.Height(); ++y) {
        for (int x = 0; x < input.Width(); ++x) {
            float sum = 0;
            for (int c = 0; c < channels; ++c) {
                // Skipping a left-out channel, instead of multiplying it by 0, keeps an infinity
                // or NaN in it out of the sum.
                if (weights[c] != 0.0f) sum += weights[c] * input(y, x, c);
            }
            (*output)(y, x, 0) = sum * scale;
        }
    }
}

void AutoTrack::AddMarker(const Marker& marker) {
    const std::lock_guard<std::mutex> guard(lock_);
    tracks_.AddMarker(marker);
}

void AutoTrack::SetMarkers(Tracks::MarkerMap* markers) {
    const std::lock_guard<std::mutex> guard(lock_);
    tracks_.SetMarkers(markers);
}

bool AutoTrack::GetMarker(int clip, int frame, int track, Marker* marker) const {
    const std::lock_guard<std::mutex> guard(lock_);
    return tracks_.GetMarker(clip, frame, track, marker);
}

bool AutoTrack::TrackMarker(Marker* marker, tracking::TrackRegionResult* result, KalmanFilterState* kalman,
                            const tracking::TrackRegionOptions* options) {
    Marker reference;
    bool predicted;
    {
        // Prediction from history reads the store, so it shares the lock with the look-up. The
        // reference is a copy, which later changes to the store cannot affect.
        const std::lock_guard<std::mutex> guard(lock_);
        if (!tracks_.GetMarker(marker->refClip, marker->refFrame, marker->track, &reference)) return false;
        predicted = kalman ? kalman->PredictForward(marker->frame, marker) : PredictMarkerPosition(tracks_, marker);
    }

    const Region referenceRegion = wholePixels(reference.searchArea);
    const Region targetRegion = wholePixels(marker->searchArea);
    double x1[5], y1[5], x2[5], y2[5];
    pointsInSearchArea(reference, referenceRegion.min, x1, y1);
    pointsInSearchArea(*marker, targetRegion.min, x2, y2);

    FetchedImages fetched{frameAccessor_};
    tracking::Array3D<float>* referenceImage = nullptr;
    tracking::Array3D<float>* targetImage = nullptr;
    // The transform is a temporary destroyed at the end of this statement, so the frame source may
    // use it during the call but not keep the pointer.
    fetched.reference =
        frameAccessor_->GetImage(reference.clip, reference.frame, FrameAccessor::eInputModeSingleChannel, 0,
                                 &referenceRegion, transformFor(reference).get(), &referenceImage);
    if (!fetched.reference || !referenceImage) return false;
    tracking::Array3D<float> mask;
    fetched.mask =
        frameAccessor_->GetMaskForTrack(reference.clip, reference.frame, reference.track, &referenceRegion, &mask);
    fetched.target = frameAccessor_->GetImage(marker->clip, marker->frame, FrameAccessor::eInputModeSingleChannel, 0,
                                              &targetRegion, transformFor(*marker).get(), &targetImage);
    if (!fetched.target || !targetImage) return false;

    const Eigen::Vector2f predictedCentre = marker->centre;
    tracking::TrackRegionOptions trackOptions = options ? *options : tracking::TrackRegionOptions();
    trackOptions.referenceMask = fetched.mask && !mask.IsEmpty() ? &mask : nullptr;
    trackOptions.extraPointCount = 1;
    trackOptions.refineFirst = predicted;
    // A motion model the tracker does not know leaves the result alone: it must not keep an earlier verdict.
    result->outcome = tracking::eOutcomeSolverFailed;
    tracking::TrackRegion(*referenceImage, *targetImage, x1, y1, trackOptions, x2, y2, result);

    const Eigen::Vector2f origin = targetRegion.min;
    for (int i = 0; i < 4; ++i) {
        marker->pattern(i, 0) = float(x2[i] + origin.x());
        marker->pattern(i, 1) = float(y2[i] + origin.y());
    }
    marker->centre = Eigen::Vector2f(float(x2[4] + origin.x()), float(y2[4] + origin.y()));
    // The search area has already followed the prediction, so it moves by the remaining correction
    // alone: predicted (100, 50) and tracked (102, 49) shift it by (2, -1).
    const Eigen::Vector2f moved = marker->centre - predictedCentre;
    marker->searchArea.min += moved;
    marker->searchArea.max += moved;
    marker->origin = eMarkerOriginTracked;
    marker->judgement = eMarkerJudgementNone;
    marker->refClip = reference.clip;
    marker->refFrame = reference.frame;

    // Without a usable result the filter stays at its prediction for this frame, and the next step
    // goes on from there. True means that matching ran, so callers must still test the result.
    if (kalman && tracking::IsUsable(*result)) kalman->Update(*marker);
    return true;
}

}  // namespace autotrack
