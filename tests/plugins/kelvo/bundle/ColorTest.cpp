/*
 * Checks the arithmetic of the grade and colour correction plug-ins on one-row images small enough
 * to work out by hand. Each test connects a row of RGBA pixels, sets parameters, renders and
 * compares the result with expected values. Parameters stay set on the instance, so later checks
 * in a test build on the earlier ones. The tests also ask when the effect counts as identity,
 * which lets a host pass the source through.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "tests/plugins/kelvo/bundle/Host.h"

namespace Kelvo::Test {
namespace {

/// One row of pixels, RGBA, from x = 0.
Pixels row(const std::vector<std::array<float, 4>>& pixels) {
    Pixels p({0, 0, int(pixels.size()), 1});
    for (std::size_t i = 0; i < pixels.size(); ++i)
        for (int c = 0; c < 4; ++c) p.values[4 * i + std::size_t(c)] = pixels[i][std::size_t(c)];
    return p;
}

// The size check is fatal only to this helper: it returns before indexing past the end, and the
// calling test goes on.
void expectPixels(const Pixels& out, const std::vector<std::array<double, 4>>& expected) {
    ASSERT_EQ(out.values.size(), 4 * expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(out.values[4 * i + std::size_t(c)], expected[i][std::size_t(c)], 1e-6)
                << "pixel " << i << " channel " << c;
}

TEST(GradePlugin, GradesEachChannelByItsOwnValuesAndMixes) {
    auto grade = instantiate("kelvo.openfx.GradePlugin", kOfxImageEffectContextFilter);
    const Pixels source = row({{0.5f, 0.25f, 0.1f, 1.f}});
    // The region of definition is made larger than the single pixel, so the checks below can tell
    // it from the image bounds.
    connect(*grade, kOfxImageEffectSimpleSourceClipName, source)->rod = {-3, -2, 5, 4};
    // Red and green reach their gains at 0.5: 0.5 * 1 / 0.5 and 0.25 * 2 / 0.5 are both 1. Blue: 2 * 0.1 + 0.1,
    // then a gamma of 2: the square root of 0.3.
    setParam(*grade, "whitePoint", {0.5, 0.5, 0.5, 1});
    setParam(*grade, "gain", {1, 2, 1, 1});
    setParam(*grade, "offset", {0, 0, 0.1, 0});
    setParam(*grade, "gamma", {1, 1, 2, 1});
    setParam(*grade, "clampWhite", {1});
    expectPixels(render(*grade, {0, 0, 1, 1}), {{1, 1, std::sqrt(0.3), 1}});
    setParam(*grade, "mix", {0.5});
    // Half of the way from source to graded: red 0.5 + 0.5 * (1 - 0.5) = 0.75, green 0.25 + 0.5 *
    // (1 - 0.25) = 0.625.
    expectPixels(render(*grade, {0, 0, 1, 1}), {{0.75, 0.625, 0.1 + 0.5 * (std::sqrt(0.3) - 0.1), 1}});

    const OfxRectD rod = regionOfDefinition(*grade);
    EXPECT_EQ(rod.x1, -3);
    EXPECT_EQ(rod.y2, 4);
    EXPECT_NE(isIdentity(*grade, 1).status, kOfxStatOK);
    setParam(*grade, "mix", {0});
    EXPECT_EQ(isIdentity(*grade, 1).clip, kOfxImageEffectSimpleSourceClipName);
}

TEST(GradePlugin, IsTheSourceWithDefaultValuesOnlyOnceNoClampIsOn) {
    auto grade = instantiate("kelvo.openfx.GradePlugin", kOfxImageEffectContextFilter);
    // The negative red shows the black clamp, which is on by default; the blue of 2 must survive
    // because the white clamp is off.
    connect(*grade, kOfxImageEffectSimpleSourceClipName, row({{-0.5f, 0.5f, 2.f, 1.f}}));
    EXPECT_NE(isIdentity(*grade, 1).status, kOfxStatOK);
    expectPixels(render(*grade, {0, 0, 1, 1}), {{0, 0.5, 2, 1}});
    setParam(*grade, "clampBlack", {0});
    const Identity identity = isIdentity(*grade, 7);
    EXPECT_EQ(identity.status, kOfxStatOK);
    EXPECT_EQ(identity.clip, kOfxImageEffectSimpleSourceClipName);
    EXPECT_EQ(identity.time, 7);
}

TEST(ColorCorrectPlugin, CorrectsShadowsAndHighlightsByLuminanceThenTheWholeAndKeepsAlpha) {
    auto correct = instantiate("kelvo.openfx.ColorCorrectPlugin", kOfxImageEffectContextFilter);
    connect(*correct, kOfxImageEffectSimpleSourceClipName,
            row({{0.05f, 0.05f, 0.05f, 0.5f}, {0.75f, 0.75f, 0.75f, 1.f}, {0.2f, 0.4f, 0.6f, 0.25f}}));
    EXPECT_EQ(isIdentity(*correct, 1).status, kOfxStatOK);
    setParam(*correct, "shadowsEnd", {0.1});
    setParam(*correct, "highlightsStart", {0.5});
    setParam(*correct, "shadowsGain", {2, 2, 2});
    setParam(*correct, "highlightsOffset", {0.2, 0.2, 0.2});
    setParam(*correct, "masterOffset", {0.1, 0.1, 0.1});
    EXPECT_NE(isIdentity(*correct, 1).status, kOfxStatOK);
    // Grey 0.05 is half shadow: 0.5 * 0.1 + 0.5 * 0.05. Grey 0.75 is half highlight: 0.5 * 0.95 + 0.5 * 0.75. The
    // colour's luminance, 0.37192, is all midtone. The master then adds 0.1 to each.
    expectPixels(render(*correct, {0, 0, 3, 1}),
                 {{0.175, 0.175, 0.175, 0.5}, {0.95, 0.95, 0.95, 1}, {0.3, 0.5, 0.7, 0.25}});

    // The luma weights add up to 1 and the master offset is equal in all channels, so the result
    // is 0.37192 + 0.1 whichever of saturation and offset comes first. The window covers only the
    // third pixel.
    setParam(*correct, "masterSaturation", {0, 0, 0});
    const double luma = 0.2126 * 0.2 + 0.7152 * 0.4 + 0.0722 * 0.6;
    expectPixels(render(*correct, {2, 0, 3, 1}), {{luma + 0.1, luma + 0.1, luma + 0.1, 0.25}});
    setParam(*correct, "mix", {0});
    EXPECT_EQ(isIdentity(*correct, 1).status, kOfxStatOK);
}

}  // namespace
}  // namespace Kelvo::Test
