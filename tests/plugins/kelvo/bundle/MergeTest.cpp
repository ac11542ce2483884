/*
 * Runs the Merge plug-in in the test host and checks its pixels, region of definition and identity
 * answer against values worked out from the inputs. Each test makes its own instance, connects
 * images to named clips, sets parameters and then asks for a result. Noise images within one test
 * have different seeds, so that a swapped input shows.
 */
#include <gtest/gtest.h>

#include "tests/plugins/kelvo/bundle/Host.h"

namespace Kelvo::Test {
namespace {

TEST(MergePlugin, CompositesEachAOntoBWithinTheMaskAndByTheMix) {
    auto merge = instantiate("kelvo.openfx.MergePlugin");
    const Pixels b = noise({0, 0, 16, 12}, 4, 1), a = noise({4, 2, 20, 14}, 4, 2), a2 = noise({-2, 6, 8, 9}, 4, 3);
    Pixels mask({0, 0, 20, 14}, 4);
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 20; ++x) mask.at(x, y)[3] = x < 10 ? 1.f : 0.f;
    connect(*merge, "B", b);
    connect(*merge, "A", a);
    connect(*merge, "A3", a2);
    connect(*merge, "Mask", mask);
    setParam(*merge, "operation", {31});  // plus
    setParam(*merge, "mix", {0.5});
    // The region is the union of the inputs: -2 comes from A3, the lower 0 from B, and 20 and 14
    // from A.
    const OfxRectD rod = regionOfDefinition(*merge);
    EXPECT_EQ(rod.x1, -2);
    EXPECT_EQ(rod.y1, 0);
    EXPECT_EQ(rod.x2, 20);
    EXPECT_EQ(rod.y2, 14);
    const Rect window{-2, 0, 20, 14};
    const Pixels out = render(*merge, window);
    ASSERT_FALSE(out.values.empty());
    // Pixels beyond an image's bounds count as 0, so the sum below holds over the whole union.
    auto value = [](const Pixels& p, int x, int y, int c) { return p.bounds.contains(x, y) ? p.at(x, y)[c] : 0.f; };
    for (int y = window.y1; y < window.y2; ++y)
        for (int x = window.x1; x < window.x2; ++x) {
            // Outside the mask the result is B.
            const float m = 0.5f * value(mask, x, y, 3);
            for (int c = 0; c < 4; ++c) {
                // Plus at strength m is (1 - m) * B + m * (A + B) = B + m * A, and A3 goes onto
                // that result in the same way. At x = 5 the mask is 1 and m is 0.5; at x = 12 both
                // are 0.
                const float once = value(b, x, y, c) + m * value(a, x, y, c);
                ASSERT_NEAR(out.at(x, y)[c], once + m * value(a2, x, y, c), 1e-6) << x << ',' << y;
            }
        }
}

TEST(MergePlugin, IsBItselfWithoutAnAOrWithNothingMixedIn) {
    auto merge = instantiate("kelvo.openfx.MergePlugin");
    connect(*merge, "B", noise({0, 0, 4, 4}, 4, 1));
    Identity identity = isIdentity(*merge, 1);
    EXPECT_EQ(identity.status, kOfxStatOK);
    EXPECT_EQ(identity.clip, "B");
    // One connected A ends the identity, even with the clip "A" itself left open.
    connect(*merge, "A5", noise({0, 0, 4, 4}, 4, 2));
    EXPECT_NE(isIdentity(*merge, 1).status, kOfxStatOK);
    setParam(*merge, "mix", {0});
    EXPECT_EQ(isIdentity(*merge, 1).clip, "B");
}

TEST(MergePlugin, AnAWithNothingInItIsLeftOutRatherThanCopiedAsBlack) {
    auto merge = instantiate("kelvo.openfx.MergePlugin");
    const Pixels b = noise({0, 0, 8, 8}, 4, 4);
    connect(*merge, "B", b);
    connect(*merge, "A", Pixels({0, 0, 0, 0}));
    setParam(*merge, "operation", {6});  // copy
    const Pixels out = render(*merge, {0, 0, 8, 8});
    EXPECT_EQ(out.values, b.values);
}

TEST(MergePlugin, AnAWithoutPixelsInTheWindowIsTransparentBlackThere) {
    auto merge = instantiate("kelvo.openfx.MergePlugin");
    const Pixels b = noise({0, 0, 8, 8}, 4, 5);
    connect(*merge, "B", b);
    // A host hands no pixels of an A that lies outside the window, though the A holds some.
    connect(*merge, "A", Pixels({4, 4, 4, 4}))->rod = {0, 0, 4, 4};
    for (int op : {6, 19, 21}) {  // copy, in, mask: A's transparent black takes B away
        setParam(*merge, "operation", {double(op)});
        // B covers this window with noise, so zeros here come from the operation and not from a
        // missing B.
        const Pixels tile = render(*merge, {4, 4, 8, 8});
        ASSERT_FALSE(tile.values.empty());
        EXPECT_EQ(tile.values, std::vector<float>(4 * 4 * 4, 0.f)) << op;
    }
}

}  // namespace
}  // namespace Kelvo::Test
