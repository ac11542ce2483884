/*
 * Checks the table of texts behind an animated string, where a curve's key values are indices into
 * the texts ordered by time. The tests look texts up by index, interpolate between keys through a
 * callback, and take the texts through a save and a load, after which curve and texts must be
 * brought back in step. Most results are read back through save, which keys the texts by whole
 * frame.
 */
#include "engine/animation/StringAnimationManager.h"

#include <gmock/gmock.h>

#include "engine/animation/Curve.h"
#include "ofx/Core.h"

namespace Ombrix {
namespace {

using Saved = std::map<int, std::string>;

Saved saved(const StringAnimationManager& texts) {
    Saved keys;
    texts.save(&keys);
    return keys;
}

TEST(StringAnimation, AnIndexDesignatesTheNearestText) {
    StringAnimationManager texts;
    texts.load({{10, "a"}, {20, "b"}});
    // Indices count from 0 and have nothing to do with the times 10 and 20. Halves round up, an
    // index past the end takes the last text, and one that rounds below 0 leaves the output as it
    // was.
    const std::pair<double, std::string> cases[] = {{0.4, "a"}, {0.5, "b"}, {7., "b"}, {-0.6, "untouched"}};
    for (const auto& [index, expected] : cases) {
        std::string text = "untouched";
        texts.stringFromInterpolatedIndex(index, &text);
        EXPECT_EQ(text, expected) << index;
    }
}

TEST(StringAnimation, TheCustomInterpolationIsAskedOnlyBetweenKeys) {
    StringAnimationManager texts;
    texts.setCustomInterpolation([&](double, const auto& previous, const auto& next) {
        // The callback reads the manager that is calling it, so the manager must not hold a lock
        // that save needs while it runs the callback. The size lands in the text: "a2b".
        return previous.value + std::to_string(saved(texts).size()) + next.value;
    });
    std::string text;
    EXPECT_FALSE(texts.customInterpolation(15., &text));
    texts.load({{10, "a"}, {20, "b"}});
    const std::pair<double, std::string> cases[] = {{5., "a"}, {10., "a"}, {15., "a2b"}, {20., "b"}, {25., "b"}};
    for (const auto& [time, expected] : cases) {
        EXPECT_TRUE(texts.customInterpolation(time, &text));
        EXPECT_EQ(text, expected) << time;
    }
}

TEST(StringAnimation, TextsSavedUnderWholeFramesGoBackToTheirKeys) {
    StringAnimationManager original;
    Curve curve;
    for (const auto& [time, text] : std::map<double, std::string>{{1.2, "a"}, {1.7, "b"}, {3.5, "c"}, {4., "d"}}) {
        double index = 0.;
        original.insertKeyFrame(time, text, &index);
        curve.addKeyFrame(KeyFrame(time, index, 0., 0., eKeyframeTypeConstant));
    }
    // Saving drops the fraction of the time: 1.2 and 1.7 both become frame 1, where the first text
    // stays and "b" is lost.
    ASSERT_EQ(saved(original), (Saved{{1, "a"}, {3, "c"}, {4, "d"}}));

    StringAnimationManager loaded;
    loaded.load(saved(original));
    // The curve still has four keys, with indices 0 to 3, but only three texts were loaded.
    // Without this step the key at 1.7 would designate "c" instead of sharing "a".
    loaded.renumber(curve);
    std::string designated;
    for (const KeyFrame& key : curve.getKeyFrames_mt_safe()) {
        std::string text;
        loaded.stringFromInterpolatedIndex(key.getValue(), &text);
        designated += text;
    }
    EXPECT_EQ(designated, "aacd");
}

TEST(StringAnimation, LoadsAddAndCopiesReplace) {
    StringAnimationManager texts;
    texts.load({{0, "a"}, {10, "b"}});
    // A load keeps the text already at time 10 and adds only the one at 11.
    texts.load({{10, "ignored"}, {11, "c"}});
    EXPECT_FALSE(texts.cloneAndCheckIfChanged(texts));
    const OfxRangeD range{0., 10.};
    // The source is also the destination. The range applies to the times before the offset and
    // includes both ends: 0 and 10 move to 5 and 15, and 11 is dropped.
    texts.clone(texts, 5, &range);
    EXPECT_EQ(saved(texts), (Saved{{5, "a"}, {15, "b"}}));
}

}  // namespace
}  // namespace Ombrix
