/*
 * A table drives FrameSequence::next, feeding each position it returns back in, and compares the
 * frames visited in each playback mode with the expected list. Two further checks cover count().
 */
#include "engine/output/FrameSequence.h"

#include <gtest/gtest.h>

#include <climits>

namespace Ombrix {
namespace {

TEST(FrameSequence, StepsLoopsAndBounces) {
    constexpr auto kForward = eRenderDirectionForward;
    constexpr auto kBackward = eRenderDirectionBackward;
    const struct {
        FrameSequence frames;
        PlaybackModeEnum mode;
        FramePosition from;
        // Excludes the start itself: from 1 in steps of 4 up to 10 come 5 and 9, as 13 lies past
        // the end.
        std::vector<int> following;
    } cases[] = {
        {{1, 10, 4}, ePlaybackModeOnce, {1, kForward}, {5, 9}},
        {{1, 3}, ePlaybackModeOnce, {3, kBackward}, {2, 1}},
        {{1, 3}, ePlaybackModeLoop, {2, kForward}, {3, 1, 2, 3, 1}},
        {{1, 3}, ePlaybackModeLoop, {2, kBackward}, {1, 3, 2, 1, 3}},
        {{1, 3}, ePlaybackModeBounce, {1, kForward}, {2, 3, 2, 1, 2}},
        {{5, 6}, ePlaybackModeOnce, {-20, kForward}, {5, 6}},
        {{5, 5}, ePlaybackModeBounce, {5, kForward}, {5, 5, 5, 5, 5}},
        {{INT_MAX - 1, INT_MAX, INT_MAX}, ePlaybackModeOnce, {INT_MAX - 1, kForward}, {}},
    };
    for (const auto& c : cases) {
        std::vector<int> frames;
        // Loop and bounce do not run out, so five frames bound the walk.
        for (auto at = c.frames.next(c.mode, c.from); at && frames.size() < 5; at = c.frames.next(c.mode, *at))
            frames.push_back(at->frame);
        EXPECT_EQ(frames, c.following) << "case " << &c - cases;
    }
    EXPECT_EQ((FrameSequence{1, 10, 4}.count()), 3);
    // These 4294967296 frames do not fit in a 32-bit count.
    EXPECT_EQ((FrameSequence{INT_MIN, INT_MAX}.count()), 1LL << 32);
}

}  // namespace
}  // namespace Ombrix
