/*
 * Tracks markers through synthetic frames whose movement is known exactly, so each result can be
 * compared with the true shift to 0.02 pixels. The tracker pulls its images from a fake accessor,
 * which renders just the requested region and records each request, so the tests also see what was
 * asked for and whether it was released. A step starts from a reference marker stored with
 * AddMarker, copies it to the next frame and lets TrackMarker move the copy; storing the result is
 * up to the caller. TrackMarker's return value and the usability of its result are separate
 * answers, and several tests depend on the difference.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "libs/tracking/autotrack/AutoTrack.h"
#include "libs/tracking/autotrack/Predict.h"
#include "tests/libs/tracking/SyntheticImages.h"

namespace Ombrix::Test {
namespace {

using autotrack::FrameAccessor;
using autotrack::Marker;
using tracking::Array3D;

// Frames of one clip showing the texture shifted by a known amount per frame. Colour frames carry the texture
// in green only, with unrelated values in red and blue.
class FakeFrames : public FrameAccessor {
public:
    // Each shift is measured from frame 0, not from the frame before: from 1 to 2 the texture
    // moves by (2.6, -1.9). A frame without an entry has no image.
    std::map<int, Eigen::Vector2d> shifts = {{0, {0, 0}}, {1, {3.3, -2.1}}, {2, {5.9, -4.0}}};
    bool colour = false;
    int refuseFrame = -1;
    std::vector<autotrack::Region> regions;
    std::vector<int64_t> signatures;
    int liveImages = 0;

    Key GetImage(int, int frame, InputMode mode, int downscale, const autotrack::Region* region,
                 const Transform* transform, Array3D<float>** destination) override {
        // The tracker may ask from several threads at once, and the lists, the counter and the
        // image store are shared.
        const std::lock_guard<std::mutex> guard(lock);
        EXPECT_EQ(mode, eInputModeSingleChannel);
        EXPECT_EQ(downscale, 0);
        regions.push_back(*region);
        // Signatures of real transforms are their channel bits, which are not negative, so -1 can
        // stand for no transform.
        signatures.push_back(transform ? transform->Signature() : -1);
        // The request is recorded before it is refused, so tests can count attempts as well as
        // successes.
        if (frame == refuseFrame || !shifts.count(frame)) return nullptr;
        const Eigen::Vector2d shift = shifts.at(frame);
        const int width = int(region->max.x() - region->min.x()), height = int(region->max.y() - region->min.y());
        Array3D<float> frameImage(height, width, colour ? 3 : 1);
        for (int r = 0; r < height; ++r) {
            for (int c = 0; c < width; ++c) {
                // Subtracting the shift moves the content forwards: with a shift of 3.3, the pixel
                // at x = 103.5 shows what frame 0 has at 100.2.
                const double x = region->min.x() + c - shift.x(), y = region->min.y() + r - shift.y();
                frameImage(r, c, 0) = float(colour ? Texture(y, -x) : Texture(x, y));
                if (!colour) continue;
                frameImage(r, c, 1) = float(Texture(x, y));
                frameImage(r, c, 2) = float(std::cos(0.9 * x * y));
            }
        }
        // A deque does not move its elements when it grows at the back, so the pointers handed out
        // stay valid while other threads add images. Images live until the fake is destroyed; a
        // release only lowers the count.
        images.emplace_back();
        if (transform) {
            transform->Apply(frameImage, &images.back());
        } else {
            images.back() = std::move(frameImage);
        }
        *destination = &images.back();
        ++liveImages;
        return &images.back();
    }
    void ReleaseImage(Key) override {
        const std::lock_guard<std::mutex> guard(lock);
        --liveImages;
    }
    // A null key means there is no mask, and the same null is expected back on release.
    Key GetMaskForTrack(int, int, int, const autotrack::Region*, Array3D<float>*) override { return nullptr; }
    void ReleaseMask(Key key) override { EXPECT_EQ(key, nullptr); }
    bool GetClipDimensions(int, int*, int*) override { return false; }
    int NumClips() override { return 1; }
    int NumFrames(int) override { return int(shifts.size()); }

private:
    std::mutex lock;
    std::deque<Array3D<float>> images;
};

// A 21 pixel square pattern inside a search area of 71 by 71 pixels. The area is off centre and
// ends on fractions, so that rounding and moving it can be observed. The marker is its own
// reference until Next() makes a copy.
Marker Feature(int track, int frame, float x, float y) {
    Marker m;
    m.track = track, m.frame = frame, m.refFrame = frame;
    m.centre = Eigen::Vector2f(x, y);
    // The values fill the matrix row by row, one corner per row, so pattern(2, 0) is the x of the
    // third corner.
    m.pattern << x - 10.5f, y - 10.5f, x + 10.5f, y - 10.5f, x + 10.5f, y + 10.5f, x - 10.5f, y + 10.5f;
    m.searchArea.min = Eigen::Vector2f(x - 35.3f, y - 34.8f);
    m.searchArea.max = Eigen::Vector2f(x + 35.7f, y + 36.2f);
    return m;
}

// The marker to track into `frame` from the stored one, as the tracking engine makes it.
Marker Next(const Marker& from, int frame) {
    Marker next = from;
    next.frame = frame;
    next.refFrame = from.frame;
    return next;
}

TEST(AutoTrack, TracksAMarkerIntoTheNextFrameAndMovesItsSearchArea) {
    FakeFrames frames;
    autotrack::AutoTrack tracker(&frames);
    const Marker reference = Feature(1, 0, 100.2f, 80.7f);
    tracker.AddMarker(reference);

    Marker marker = Next(reference, 1);
    tracking::TrackRegionResult result;
    ASSERT_TRUE(tracker.TrackMarker(&marker, &result));
    EXPECT_TRUE(tracking::IsUsable(result));
    EXPECT_NEAR(marker.centre.x(), 100.2 + 3.3, 0.02);
    EXPECT_NEAR(marker.centre.y(), 80.7 - 2.1, 0.02);
    // The pattern must move with the centre: its third corner goes from 110.7 to 114.0.
    EXPECT_NEAR(marker.pattern(2, 0), 100.2 + 10.5 + 3.3, 0.02);
    const Eigen::Vector2f moved = marker.centre - reference.centre;
    // The search area follows the movement that was found, without rounding, and keeps its size.
    EXPECT_FLOAT_EQ(marker.searchArea.min.x(), reference.searchArea.min.x() + moved.x());
    EXPECT_FLOAT_EQ(marker.searchArea.max.y(), reference.searchArea.max.y() + moved.y());
    EXPECT_EQ(marker.origin, autotrack::eMarkerOriginTracked);
    EXPECT_EQ(marker.refFrame, 0);
    EXPECT_EQ(frames.liveImages, 0);
    // The cut-outs are the search areas rounded up to whole pixels.
    ASSERT_EQ(frames.regions.size(), 2u);
    // Here 64.9 becomes 65 and 45.9 becomes 46, and the far corner (135.9, 116.9) becomes (136,
    // 117). Next() copies the search area, so both frames are asked for the same region and the
    // order of the requests does not matter.
    EXPECT_EQ(frames.regions[0].min, Eigen::Vector2f(std::ceil(100.2f - 35.3f), std::ceil(80.7f - 34.8f)));
    EXPECT_EQ(frames.regions[0].max, Eigen::Vector2f(std::ceil(100.2f + 35.7f), std::ceil(80.7f + 36.2f)));
    EXPECT_THAT(frames.signatures, testing::ElementsAre(-1, -1));
}

TEST(AutoTrack, AFilterStatePredictsEachFrameAndLearnsFromUsableResults) {
    FakeFrames frames;
    autotrack::AutoTrack tracker(&frames);
    const Marker first = Feature(1, 0, 60, 60);
    tracker.AddMarker(first);
    autotrack::KalmanFilterState kalman;
    kalman.Init(first, 1);

    Marker marker = Next(first, 1);
    tracking::TrackRegionResult result;
    ASSERT_TRUE(tracker.TrackMarker(&marker, &result, &kalman));
    ASSERT_TRUE(tracking::IsUsable(result));
    // A usable result is fed back into the filter, which then stands at frame 1 and predicts the
    // next step from there.
    EXPECT_EQ(kalman.lastMarker.centre, marker.centre);
    EXPECT_EQ(kalman.stateFrame, 1);
    // The next step names frame 1 as its reference, and the tracker looks that marker up in its
    // store, so it has to be added first.
    tracker.AddMarker(marker);

    Marker second = Next(marker, 2);
    ASSERT_TRUE(tracker.TrackMarker(&second, &result, &kalman));
    EXPECT_TRUE(tracking::IsUsable(result));
    EXPECT_NEAR(second.centre.x(), 60 + 5.9, 0.02);
    EXPECT_NEAR(second.centre.y(), 60 - 4.0, 0.02);
}

TEST(AutoTrack, GivesUpWithoutItsReferenceOrItsImages) {
    FakeFrames frames;
    autotrack::AutoTrack tracker(&frames);
    tracking::TrackRegionResult result;

    Marker orphan = Next(Feature(7, 0, 60, 60), 1);
    const Marker untouched = orphan;
    EXPECT_FALSE(tracker.TrackMarker(&orphan, &result));
    // Track 7 was never stored, so the step ends before any image is requested.
    EXPECT_TRUE(frames.regions.empty());
    EXPECT_EQ(orphan.centre, untouched.centre);
    EXPECT_FALSE(tracking::IsUsable(result));

    // A result kept from an earlier step does not pass for the verdict of a step that tracked nothing.
    tracker.AddMarker(Feature(1, 0, 60, 60));
    Marker unknownModel = Next(Feature(1, 0, 60, 60), 1);
    tracking::TrackRegionOptions options;
    // The cast makes a motion model that the tracker does not know. The step still returns true,
    // so callers must look at the result; it is set to converged beforehand to show that the old
    // verdict is overwritten.
    options.motionModel = tracking::MotionModel(6);
    result.outcome = tracking::eOutcomeConverged;
    EXPECT_TRUE(tracker.TrackMarker(&unknownModel, &result, nullptr, &options));
    EXPECT_FALSE(tracking::IsUsable(result));

    frames.regions.clear();
    frames.refuseFrame = 1;
    Marker marker = Next(Feature(1, 0, 60, 60), 1);
    EXPECT_FALSE(tracker.TrackMarker(&marker, &result));
    // Both images are asked for although one is refused, and the one granted must still be
    // released.
    EXPECT_EQ(frames.regions.size(), 2u);
    EXPECT_EQ(frames.liveImages, 0);
}

TEST(AutoTrack, LeavesOutTheChannelsTheMarkerDisables) {
    FakeFrames frames;
    frames.colour = true;
    autotrack::AutoTrack tracker(&frames);
    Marker reference = Feature(1, 0, 60, 60);
    reference.disabledChannelBits = Marker::eChannelRed | Marker::eChannelBlue;
    tracker.AddMarker(reference);
    Marker marker = Next(reference, 1);
    tracking::TrackRegionResult result;
    ASSERT_TRUE(tracker.TrackMarker(&marker, &result));
    // Red and blue together are bits 1 and 4, so both images are requested with signature 5. The
    // reference and the new frame must be reduced alike, or they could not be compared.
    EXPECT_THAT(frames.signatures, testing::ElementsAre(5, 5));
    EXPECT_TRUE(tracking::IsUsable(result));
    EXPECT_NEAR(marker.centre.x(), 60 + 3.3, 0.02);

    // With every channel left out there is nothing to track.
    reference.disabledChannelBits = 7;
    tracker.AddMarker(reference);
    marker = Next(reference, 1);
    testing::internal::CaptureStderr();
    // The step counts as carried out but gives no usable result, and nothing may be printed on the
    // way.
    EXPECT_TRUE(tracker.TrackMarker(&marker, &result));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(tracking::IsUsable(result));
}

TEST(AutoTrack, TracksOnSeveralThreadsWhileMarkersAreAdded) {
    FakeFrames frames;
    autotrack::AutoTrack tracker(&frames);
    constexpr int kTracks = 6;
    for (int track = 0; track < kTracks; ++track) tracker.AddMarker(Feature(track, 0, 50 + 15 * track, 70));
    std::vector<Marker> tracked(kTracks);
    std::vector<char> usable(kTracks);  // not vector<bool>, whose elements share words
    std::vector<std::thread> threads;
    std::atomic<int> running = kTracks;
    for (int track = 0; track < kTracks; ++track) {
        // `track` is captured by value because the loop changes it while the threads run.
        // Everything else is shared, but each thread writes only its own elements of `tracked` and
        // `usable`.
        threads.emplace_back([&, track] {
            Marker reference;
            EXPECT_TRUE(tracker.GetMarker(0, 0, track, &reference));
            // Several steps each, so that the steps and the insertions overlap.
            for (int attempt = 0; attempt < 5; ++attempt) {
                tracked[track] = Next(reference, 1);
                tracking::TrackRegionResult result;
                usable[track] = tracker.TrackMarker(&tracked[track], &result) && tracking::IsUsable(result);
            }
            tracker.AddMarker(tracked[track]);
            // Counted down only after the result is stored, so the loop below keeps adding markers
            // for as long as any thread still uses the store.
            --running;
        });
    }
    // New tracks reshape the store's map while the steps read it.
    for (int track = 100; running > 0 && track < 100000; ++track) tracker.AddMarker(Feature(track, 0, 60, 60));
    for (std::thread& thread : threads) thread.join();
    for (int track = 0; track < kTracks; ++track) {
        EXPECT_TRUE(usable[track]) << track;
        Marker stored;
        ASSERT_TRUE(tracker.GetMarker(0, 1, track, &stored));
        EXPECT_NEAR(stored.centre.x(), 50 + 15 * track + 3.3, 0.02) << track;
    }
}

TEST(DisableChannelsTransform, WeighsTheChannelsLeftInByLuminance) {
    Array3D<float> rgb(1, 2, 3);
    const float pixels[] = {0.2f, 0.5f, 0.9f, 1.0f, 0.0f, 0.25f};
    std::copy(pixels, pixels + 6, rgb.Data());
    // Leaving out channels divides by the sum of the remaining weights. Without green, 0.2126 +
    // 0.0722 = 0.2848 remains, so the first pixel gives (0.04252 + 0.06498) / 0.2848, about 0.377.
    // Green alone has its weight raised to 1 and gives 0.5 unchanged.
    const struct {
        int bits;
        float first, second;
    } cases[] = {
        {0, 0.2126f * 0.2f + 0.7152f * 0.5f + 0.0722f * 0.9f, 0.2126f + 0.0722f * 0.25f},
        {1 | 4, 0.5f, 0.0f},
        {2, (0.2126f * 0.2f + 0.0722f * 0.9f) / 0.2848f, (0.2126f + 0.0722f * 0.25f) / 0.2848f},
    };
    for (const auto& c : cases) {
        const autotrack::DisableChannelsTransform transform(c.bits);
        Array3D<float> out;
        transform.Apply(rgb, &out);
        EXPECT_EQ(transform.Signature(), c.bits);
        ASSERT_EQ(out.Depth(), 1);
        EXPECT_NEAR(out(0, 0), c.first, 1e-6) << c.bits;
        EXPECT_NEAR(out(0, 1), c.second, 1e-6) << c.bits;
    }
    // A grey image has only its first channel to give.
    const Array3D<float> grey = MakeImage(2, 1, [](double x, double) { return 0.25 + x; });
    Array3D<float> out;
    // Green is disabled, but the single channel is passed through unweighted: the second pixel
    // stays 0.25 + 1.
    autotrack::DisableChannelsTransform(Marker::eChannelGreen).Apply(grey, &out);
    EXPECT_FLOAT_EQ(out(0, 1), 1.25f);
}

TEST(AutoTrack, DetectAndTrackCarriesOnlyTheTracksMissingFromTheNextFrame) {
    FakeFrames frames;
    // Without frame 2 the clip has two frames, leaving 0 to 1 as the only step.
    frames.shifts.erase(2);
    autotrack::AutoTrack tracker(&frames);
    tracker.AddMarker(Feature(1, 0, 60, 60));
    tracker.AddMarker(Feature(2, 0, 130, 90));
    // Track 1 already has a marker in frame 1, placed far from the true position (63.3, 57.9), so
    // tracking it again would visibly overwrite it.
    Marker kept = Feature(1, 1, 10, 10);
    kept.refFrame = 0;
    tracker.AddMarker(kept);

    tracker.DetectAndTrack({});
    Marker out;
    ASSERT_TRUE(tracker.GetMarker(0, 1, 1, &out));
    EXPECT_EQ(out.centre, kept.centre);
    ASSERT_TRUE(tracker.GetMarker(0, 1, 2, &out));
    EXPECT_NEAR(out.centre.x(), 130 + 3.3, 0.02);
    EXPECT_NEAR(out.centre.y(), 90 - 2.1, 0.02);
    // Two images are one step's worth: only track 2 was carried on.
    EXPECT_EQ(frames.regions.size(), 2u);
}

}  // namespace
}  // namespace Ombrix::Test
