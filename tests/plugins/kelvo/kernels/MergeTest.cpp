/*
 * Checks the merge operators at two levels: the formulas on single premultiplied pixels, and the
 * image rows that add bounds, masks, mixing and several layers. Tables of expected colours are
 * looked up by operator name, which also ties the names to the numeric order of the operators. The
 * image tests recompute the result pixel by pixel, treating places outside an input as transparent
 * black. A last comparison runs the same composite through oiiotool.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>

#include "plugins/kelvo/kernels/Merge.h"
#include "tests/plugins/kelvo/Pixels.h"
#include "tests/support/TempDir.h"

namespace Kelvo::Test {
namespace {

using Rgba = std::array<float, 4>;

// One expected RGBA result, tied to its operator by name so that a table may list only some of the
// operators.
struct Case {
    const char* name;
    Rgba expected;
};

// Compares the text of each name in turn and returns -1 for one that does not exist, which
// expectMerge reports before it casts the number to an operator.
int operatorByName(const std::string& name) {
    for (int op = 0; op < kMergeOperatorCount; ++op)
        if (name == mergeOperatorName(op)) return op;
    return -1;
}

void expectMerge(const Rgba& a, const Rgba& b, const Case& c) {
    const int op = operatorByName(c.name);
    ASSERT_GE(op, 0) << c.name;
    Rgba out{};
    mergeRow(static_cast<MergeOperator>(op), a.data(), b.data(), out.data(), 1);
    // The tolerance leaves room for table values rounded to about six digits, such as 1.33333,
    // besides float error.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], c.expected[i], 2e-5) << c.name << " channel " << i;
}

TEST(MergeOperators, ComputeEachFormulaOnPremultipliedPixels) {
    // A = (0.4, 0.2, 0.1, 0.5) over B = (0.3, 0.6, 0.2, 0.8), in menu order.
    const Case cases[] = {
        {"atop", {0.47, 0.46, 0.18, 0.8}},
        {"average", {0.35, 0.4, 0.15, 0.65}},
        {"color", {0.617, 0.417, 0.317, 0.9}},
        {"color-burn", {0, 0, 0, 0.9}},
        {"color-dodge", {0.5, 0.75, 0.222222, 0.9}},
        {"conjoint-over", {0.5125, 0.425, 0.175, 0.8}},
        {"copy", {0.4, 0.2, 0.1, 0.5}},
        {"difference", {0.1, 0.4, 0.1, 0.3}},
        {"disjoint-over", {0.5875, 0.575, 0.225, 1}},
        {"divide", {1.33333, 0.333333, 0.5, 0.625}},
        {"exclusion", {0.46, 0.56, 0.26, 0.9}},
        {"freeze", {0, 0, 0, 0.9}},
        {"from", {-0.1, 0.4, 0.1, 0.3}},
        {"geometric", {0.342857, 0.3, 0.133333, 0.615385}},
        {"grain-extract", {0.4, 0.9, 0.6, 0.9}},
        {"grain-merge", {0.2, 0.3, -0.2, 0.9}},
        {"hard-light", {0.24, 0.24, 0.04, 0.9}},
        {"hue", {0.667333, 0.400667, 0.267333, 0.9}},
        {"hypot", {0.5, 0.632456, 0.223607, 0.943398}},
        {"in", {0.32, 0.16, 0.08, 0.4}},
        {"luminosity", {0.093609, 0.374436, 0, 0.9}},
        {"mask", {0.15, 0.3, 0.1, 0.4}},
        {"matte", {0.35, 0.4, 0.15, 0.9}},
        {"max", {0.4, 0.6, 0.2, 0.8}},
        {"min", {0.3, 0.2, 0.1, 0.5}},
        {"minus", {0.1, -0.4, -0.1, -0.3}},
        {"multiply", {0.12, 0.12, 0.02, 0.4}},
        {"out", {0.08, 0.04, 0.02, 0.1}},
        {"over", {0.55, 0.5, 0.2, 0.9}},
        {"overlay", {0.24, 0.36, 0.04, 0.9}},
        {"pinlight", {0.4, 0.2, 0.1, 0.9}},
        {"plus", {0.7, 0.8, 0.3, 1.3}},
        {"reflect", {0.228571, 0.1, 0.0125, 0.9}},
        {"saturation", {0.3415, 0.5665, 0.2665, 0.9}},
        {"screen", {0.58, 0.68, 0.28, 0.9}},
        {"soft-light", {0.258, 0.456, 0.072, 0.9}},
        {"stencil", {0.15, 0.3, 0.1, 0.4}},
        {"under", {0.38, 0.64, 0.22, 0.9}},
        {"xor", {0.23, 0.34, 0.12, 0.5}},
    };
    // An operator added without a row in the table stops the build here, and this also keeps the
    // index into cases below within bounds.
    static_assert(std::size(cases) == kMergeOperatorCount);
    // The row number must equal the operator's number, so reordering the operators fails even if
    // their formulas still hold.
    for (int op = 0; op < kMergeOperatorCount; ++op) EXPECT_STREQ(mergeOperatorName(op), cases[op].name);
    // For example, over gives red 0.4 + 0.3 * (1 - 0.5) = 0.55 and alpha 0.5 + 0.8 * (1 - 0.5) =
    // 0.9.
    for (const Case& c : cases) expectMerge({0.4, 0.2, 0.1, 0.5}, {0.3, 0.6, 0.2, 0.8}, c);
}

TEST(MergeOperators, TakeTheOtherBranchOfConditionalFormulas) {
    // A = (0.8, 0.7, 0.9, 0.9) over B = (0.9, 0.3, 0.6, 0.2).
    const Case cases[] = {
        {"color-burn", {0.875, 0, 0.555556, 0.92}},
        {"color-dodge", {1, 1, 1, 0.92}},
        {"conjoint-over", {0.8, 0.7, 0.9, 0.9}},
        {"disjoint-over", {1.25, 0.85, 1.2, 1}},
        {"freeze", {0.503096, 0, 0.472954, 0.92}},
        {"hard-light", {0.96, 0.58, 0.92, 0.92}},
        {"overlay", {0.96, 0.42, 0.92, 0.92}},
        {"pinlight", {0.8, 0.6, 0.9, 0.92}},
        {"reflect", {1, 0.7, 1, 0.92}},
        {"soft-light", {0.92921, 0.399089, 0.739677, 0.92}},
    };
    // In color-burn, red was cut off at 0 with the first pair; here it is 1 - (1 - 0.9) / 0.8 =
    // 0.875. In conjoint-over A now has the larger alpha, so A comes through alone.
    for (const Case& c : cases) expectMerge({0.8, 0.7, 0.9, 0.9}, {0.9, 0.3, 0.6, 0.2}, c);
}

TEST(MergeOperators, NameAndFormulaOfAValueOutOfRangeAreUnknown) {
    // Covers the values just below and just above the valid range, and one far outside it.
    for (int op : {-1, kMergeOperatorCount, 1000}) {
        EXPECT_STREQ(mergeOperatorName(op), "unknown");
        EXPECT_STREQ(mergeOperatorFormula(op), "unknown");
    }
    // Fixed numbers, so a shift of the operators is noticed even if the table above moves along
    // with them. Number 30 is pinlight, whose formula has a condition.
    EXPECT_STREQ(mergeOperatorName(28), "over");
    EXPECT_STREQ(mergeOperatorName(6), "copy");
    EXPECT_STREQ(mergeOperatorFormula(30), "if B >= 0.5 then max(A, 2*B - 1), min(A, B * 2.0 ) else");
}

/// B covers (0,0)-(8,8), A (4,2)-(12,10); out over (0,0)-(12,10).
struct Layers {
    // The two overlap only in (4,2)-(8,8), so the output also has places with one input and places
    // with none.
    Pixels b = noise({0, 0, 8, 8}, 4, 1), a = noise({4, 2, 12, 10}, 4, 2);
    // Filled with -1, so that pixels left unwritten do not pass for transparent black.
    Pixels out{{0, 0, 12, 10}, 4, -1};
    // Eight floats for each of the 12 pixels in a row; the other tests size their scratch by the
    // same rule.
    std::vector<float> scratch = std::vector<float>(8 * 12);

    // Renders the full width row by row with A as the only layer, using the same scratch again for
    // each row.
    void render(MergeOperator op, const ConstImage* mask, double mix) {
        const MergeLayer layer{a.constView()};
        for (int y = 0; y < 10; ++y)
            mergeImageRow(op, b.constView(), &layer, 1, mask, mix, out.view(), y, 0, 12, scratch.data());
    }
    // Outside the bounds it returns four zeros, the value the merge must assume for a missing
    // input.
    Rgba pixel(const Pixels& p, int x, int y) const {
        if (!p.bounds.contains(x, y)) return {};
        const float* v = p.at(x, y);
        return {v[0], v[1], v[2], v[3]};
    }
};

TEST(MergeImages, MaskAndMixBlendTheResultWithB) {
    Layers l;
    Pixels mask({0, 0, 12, 10}, 1);
    // The left half of the mask is 0 and must show B unchanged; the right half runs through 0,
    // 0.25, 0.5, 0.75 and 1 from row to row.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) *mask.at(x, y) = x < 6 ? 0.f : 0.25f * (y % 5);
    const ConstImage maskView = mask.constView();
    l.render(MergeOperator::Plus, &maskView, 0.5);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) {
            const Rgba a = l.pixel(l.a, x, y), b = l.pixel(l.b, x, y), out = l.pixel(l.out, x, y);
            // Mask and mix multiply. Plus differs from B by exactly A, so the blend reduces to B +
            // m * A; where the mask is 1, half of A is added.
            const float m = 0.5f * *mask.at(x, y);
            for (int c = 0; c < 4; ++c) ASSERT_NEAR(out[c], b[c] + m * a[c], 1e-6) << x << ',' << y;
        }
}

TEST(MergeImages, OverIsTheSameWhereBothInputsCoverTheRowAndWhereOneDoesNot) {
    // Rows 2 to 7 are covered by both from x 4 to 8; elsewhere a missing input is transparent black.
    for (const auto& [x1, x2] : {std::pair{4, 8}, std::pair{0, 12}}) {
        // Fresh layers for each span, so that output from the first cannot hide pixels missed in
        // the second.
        Layers l;
        const MergeLayer layer{l.a.constView()};
        for (int y = 0; y < 10; ++y)
            mergeImageRow(MergeOperator::Over, l.b.constView(), &layer, 1, nullptr, 1, l.out.view(), y, x1, x2,
                          l.scratch.data());
        for (int y = 0; y < 10; ++y)
            for (int x = x1; x < x2; ++x) {
                const Rgba a = l.pixel(l.a, x, y), b = l.pixel(l.b, x, y), out = l.pixel(l.out, x, y);
                for (int c = 0; c < 4; ++c) ASSERT_FLOAT_EQ(out[c], a[c] + b[c] * (1 - a[3])) << x << ',' << y;
            }
    }
}

TEST(MergeImages, LayersComeInOrderAndOneWithoutPixelsIsTransparentBlack) {
    const Pixels b({0, 0, 1, 1}, 4, 0.5f), a1({0, 0, 1, 1}, 4, 0.25f), a2({0, 0, 1, 1}, 4, 0.5f);
    // The empty image in the middle has no pixels at all, but it still counts as a layer.
    const MergeLayer layers[] = {{a1.constView()}, {ConstImage{}}, {a2.constView()}};
    Pixels out({0, 0, 1, 1});
    std::vector<float> scratch(8);
    // from is B - A, minus A - B: each A is applied to the result of the one before.
    mergeImageRow(MergeOperator::From, b.constView(), layers, 3, nullptr, 1, out.view(), 0, 0, 1, scratch.data());
    // 0.5 - 0.25 = 0.25, then minus 0 for the empty layer, then 0.25 - 0.5 = -0.25.
    EXPECT_FLOAT_EQ(out.values[0], 0.25f - 0.5f);
    mergeImageRow(MergeOperator::Minus, b.constView(), layers, 3, nullptr, 1, out.view(), 0, 0, 1, scratch.data());
    // Here the empty layer shows: 0.25 - 0.5 = -0.25, then 0 - (-0.25) = 0.25, then 0.5 - 0.25 =
    // 0.25. Skipping it would give 0.75.
    EXPECT_FLOAT_EQ(out.values[0], 0.5f - (0.f - (0.25f - 0.5f)));
}

TEST(MergeImages, OverAgreesWithOiiotool) {
    // oiiotool works on RGB files here, so give A an alpha of its own through a constant: A over B with a = 0.6.
    const Ombrix::Test::TempDir dir;
    Pixels a({0, 0, 8, 8}, 4), b = noise({0, 0, 8, 8}, 3, 7), rgbA = noise({0, 0, 8, 8}, 3, 8);
    for (int i = 0; i < 64; ++i) {
        // The colours are multiplied by the alpha because the operators expect premultiplied
        // pixels; the command below does the same with --mulc.
        for (int c = 0; c < 3; ++c) a.values[4 * i + c] = rgbA.values[3 * i + c] * 0.6f;
        a.values[4 * i + 3] = 0.6f;
    }
    writePfm(dir.file("a.pfm"), rgbA);
    writePfm(dir.file("b.pfm"), b);
    ASSERT_TRUE(oiiotool(dir.file("a.pfm") + " --mulc 0.6 --ch R,G,B,A=0.6 " + dir.file("b.pfm") +
                         " --ch R,G,B,A=1 --over --ch R,G,B -o " + dir.file("over.exr")));
    const Pixels expected = readWithOiiotool(dir.file("over.exr"));
    // The size is checked first because the loop at the end indexes both arrays together.
    ASSERT_EQ(expected.values.size(), 64u * 3);
    // A has four components while B and the output have three. Over needs only the alpha of A for
    // the colours, here A + B * (1 - 0.6), so B can do without one.
    const MergeLayer layer{a.constView()};
    Pixels out({0, 0, 8, 8}, 3);
    std::vector<float> scratch(64);
    for (int y = 0; y < 8; ++y)
        mergeImageRow(MergeOperator::Over, b.constView(), &layer, 1, nullptr, 1, out.view(), y, 0, 8, scratch.data());
    for (std::size_t i = 0; i < out.values.size(); ++i) ASSERT_NEAR(out.values[i], expected.values[i], 1e-6) << i;
}

}  // namespace
}  // namespace Kelvo::Test
