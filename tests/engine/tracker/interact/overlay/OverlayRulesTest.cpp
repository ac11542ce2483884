/*
 * Checks the calculations behind a tracker's viewer overlay: joining x, y and error keys into a
 * trajectory, choosing and bordering keyframe thumbnails, converting image pixels to packed sRGB
 * words, and placing and hit-testing the magnification window. The tests share no state and can
 * run in any order. Expected values are worked out by hand, mostly in tables whose failure
 * messages name the case. Only the window test needs a viewer, and a fake one supplies its
 * coordinate mapping. The conversion test builds a small float image and computes its expected
 * grey from the same lookup table.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numeric>
#include <set>

#include "engine/base/color/Lut.h"
#include "engine/base/gl/TextureRect.h"
#include "engine/image/Image.h"
#include "engine/image/ImagePlaneDesc.h"
#include "engine/tracker/interact/overlay/MarkerPictures.h"
#include "engine/tracker/interact/overlay/TrackTrajectory.h"
#include "tests/engine/tracker/interact/overlay/FakeOverlayViewer.h"

namespace Ombrix::Test {
namespace {

// One trajectory point with its time, flattened so that whole sequences can be compared. Equality
// is exact, which holds because the tables use small whole numbers.
struct Drawn {
    double time, x, y, error;
    bool complete;
    bool operator==(const Drawn& o) const {
        return time == o.time && x == o.x && y == o.y && error == o.error && complete == o.complete;
    }
};

// Lets a failed comparison print readable points. It sits in the same namespace as Drawn so that
// GoogleTest finds it by argument-dependent lookup.
std::ostream& operator<<(std::ostream& out, const Drawn& d) {
    return out << "{" << d.time << ": " << d.x << ", " << d.y << ", " << d.error << (d.complete ? " complete}" : "}");
}

// Builds keys whose value is base + time, so keys({1, 2}, 10) holds 11 and 12. Different bases for
// x and y reveal in the result which list a value came from.
std::vector<TrajectoryKey> keys(std::initializer_list<double> times, double base) {
    std::vector<TrajectoryKey> result;
    for (double t : times) result.push_back({t, base + t});
    return result;
}

// The x keys decide which times appear: in the case of the parting lists, the y key at 3 has no x
// key and yields no point. A value without a key at that exact time stays 0 and leaves the point
// incomplete, except for errors that are not shown.
TEST(TrackTrajectory, DrawsAPointOnlyWhereBothCoordinatesAndTheShownErrorAreKeyed) {
    const struct {
        const char* what;
        std::vector<TrajectoryKey> x, y, error;
        bool showError;
        std::vector<Drawn> expected;
    } cases[] = {
        {"keys in step", keys({1, 2}, 10), keys({1, 2}, 20), {}, false, {{1, 11, 21, 0, true}, {2, 12, 22, 0, true}}},
        {"a missing y key", keys({1, 2}, 10), keys({1}, 20), {}, false, {{1, 11, 21, 0, true}, {2, 12, 0, 0, false}}},
        {"a missing error key",
         keys({1, 2, 3}, 10),
         keys({1, 2, 3}, 20),
         keys({1, 3}, 0.),
         true,
         {{1, 11, 21, 1, true}, {2, 12, 22, 0, false}, {3, 13, 23, 3, true}}},
        {"an x and an error key without a y key",
         keys({1, 2}, 10),
         keys({1}, 20),
         keys({1, 2}, 0.),
         true,
         {{1, 11, 21, 1, true}, {2, 12, 0, 2, false}}},
        {"lists that part after the first key",
         keys({1, 2, 4}, 10),
         keys({1, 3, 4}, 20),
         {},
         false,
         {{1, 11, 21, 0, true}, {2, 12, 0, 0, false}, {4, 14, 24, 0, true}}},
        {"errors not shown", keys({1}, 10), keys({1}, 20), keys({5}, 0.), false, {{1, 11, 21, 0, true}}},
    };
    for (const auto& c : cases) {
        std::vector<Drawn> drawn;
        for (const auto& [time, p] : buildTrajectory(c.x, c.y, c.error, c.showError)) {
            drawn.push_back({time, p.x, p.y, p.error, p.complete});
        }
        // Vector equality also checks the order, so points must come out by ascending time.
        EXPECT_EQ(drawn, c.expected) << c.what;
    }
}

// The ramp runs from green at 0 through yellow near 0.1 to red at 0.2. Values outside are clamped
// to its ends, and NaN counts as red.
TEST(TrackTrajectory, ColoursErrorsFromGreenToRed) {
    const struct {
        double error;
        float r, g, b;
    } cases[] = {
        {0., 0.02f, 1.f, 0.f}, {-1., 0.02f, 1.f, 0.f}, {0.1, 1.f, 0.99f, 0.f},
        {0.2, 1.f, 0.f, 0.f},  {0.35, 1.f, 0.f, 0.f},  {NAN, 1.f, 0.f, 0.f},
    };
    for (const auto& c : cases) {
        float r, g, b;
        trajectoryErrorColour(c.error, &r, &g, &b);
        EXPECT_NEAR(r, c.r, 1e-5) << c.error;
        EXPECT_NEAR(g, c.g, 1e-5) << c.error;
        EXPECT_NEAR(b, c.b, 1e-5) << c.error;
    }
}

TEST(MarkerKeyframeStrip, ShowsTenThumbnailsEachSideAndBordersTheNearest) {
    std::set<int> thirty;
    for (int k = 1; k <= 30; ++k) thirty.insert(k);
    // A key at the current time belongs to the later half: 5 to 14 come before, 15 to 24 follow.
    const std::set<int> shown = keysShownInStrip(15., thirty);
    EXPECT_EQ(*shown.begin(), 5);
    EXPECT_EQ(*shown.rbegin(), 24);
    EXPECT_EQ(shown.size(), 20u);
    // Past the last key only the earlier half is left, here 21 to 30.
    EXPECT_EQ(keysShownInStrip(40.9, thirty).size(), 10u);
    EXPECT_EQ(keysShownInStrip(1., std::set<int>{3, 7}), (std::set<int>{3, 7}));

    constexpr Rgba kNearest{0.93f, 0.54f, 0.f, 1.f}, kEnclosing{1.f, 0.75f, 0.47f, 1.f}, kOther{1.f, 1.f, 1.f, .5f};
    const std::vector<int> all(shown.begin(), shown.end());
    EXPECT_EQ(stripBorderColour(all, 10, 15), kNearest);  // key 15
    EXPECT_EQ(stripBorderColour(all, 9, 15), kOther);
    const struct {
        int time;
        Rgba ten, twenty;
    } cases[] = {{15, kEnclosing, kEnclosing}, {25, kOther, kNearest}, {5, kNearest, kOther}, {20, kOther, kNearest}};
    // Time 15 is equally far from 10 and 20, so both get the enclosing colour. On a key, or beyond
    // either end, one key is the nearest and the other stays plain.
    for (const auto& c : cases) {
        EXPECT_EQ(stripBorderColour({10, 20}, 0, c.time), c.ten) << c.time;
        EXPECT_EQ(stripBorderColour({10, 20}, 1, c.time), c.twenty) << c.time;
    }
}

/// A linear grey whose sRGB code lies well between two 8-bit codes.
float greyBetweenCodes() {
    const Color::Lut* lut = Color::LutManager::sRGBLut();
    lut->ensureTablesFilled();
    // The low byte of the lookup result is the fraction between two 8-bit codes, so the accepted
    // range is roughly its middle half. The loop ends only when such a value is found.
    for (float v = 0.2f;; v += 0.001f) {
        const int fraction = lut->toColorSpaceUint8xxFromLinearFloatFast(v) & 0xFF;
        if (fraction > 64 && fraction < 192) return v;
    }
}

TEST(MarkerPictures, ConvertToDitheredSRGBWordsOfTheRegionInsideTheImage) {
    const float grey = greyBetweenCodes();
    const RectI bounds(0, 0, 64, 3);
    Image image(ImagePlaneDesc::getRGBComponents(), RectD(0, 0, 64, 3), bounds, 0, 1., eImageBitDepthFloat,
                eImagePremultiplicationOpaque, eImageFieldingOrderNone);
    {
        // The enclosing block releases write access before the image is read below.
        const Image::WriteAccess access(&image);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 64; ++x) {
                auto* p = reinterpret_cast<float*>(access.pixelAt(x, y));
                const float rows[3][3] = {
                    {1.f, 1.f, 1.f}, {grey, grey, grey}, {x < 32 ? 1.f : 0.f, 0.f, x < 32 ? 0.f : 1.f}};
                std::copy(rows[y], rows[y] + 3, p);
            }
        }
    }
    // Clipping cuts x from 60..70 to 60..64 and y from -5..2 to 0..2. A region wholly outside
    // becomes null, while without an image the region is returned unchanged.
    EXPECT_EQ(markerUploadRegion(&image, RectI(60, -5, 70, 2)), RectI(60, 0, 64, 2));
    EXPECT_TRUE(markerUploadRegion(&image, RectI(70, 0, 80, 2)).isNull());
    EXPECT_EQ(markerUploadRegion(nullptr, RectI(70, 0, 80, 2)), RectI(70, 0, 80, 2));

    // A fixed seed keeps the dithering repeatable between runs.
    std::minstd_rand random(7);
    std::vector<std::uint32_t> words(64 * 3);
    convertToSRGBWords(&image, bounds, random, words.data());
    for (int x = 0; x < 64; ++x) EXPECT_EQ(words[x], 0xFFFFFFFFu) << x;  // white never overflows
    EXPECT_EQ(words[2 * 64 + 0], 0xFFFF0000u);                           // red in the second byte from the top
    EXPECT_EQ(words[2 * 64 + 63], 0xFF0000FFu);                          // blue in the lowest
    // A grey between two codes: the carried remainder keeps the row's mean on the exact value, with both codes used.
    const double exact = Color::LutManager::sRGBLut()->toColorSpaceUint8xxFromLinearFloatFast(grey) / 256.;
    double sum = 0.;
    std::set<unsigned> codes;
    for (int x = 0; x < 64; ++x) {
        const std::uint32_t w = words[64 + x];
        EXPECT_EQ(w >> 24, 0xFFu);
        EXPECT_EQ((w >> 16) & 0xFF, w & 0xFF);
        sum += w & 0xFF;
        codes.insert(w & 0xFF);
    }
    // Allows the row's total to be off by two codes over its 64 pixels.
    EXPECT_NEAR(sum / 64, exact, 2. / 64);
    // The chosen grey is never a whole code, so floor and ceil are two different values.
    EXPECT_EQ(codes, (std::set<unsigned>{unsigned(std::floor(exact)), unsigned(std::ceil(exact))}));

    // Without an image the output is filled with opaque black, not left as it was.
    std::vector<std::uint32_t> none(4, 0u);
    convertToSRGBWords(nullptr, RectI(0, 0, 2, 2), random, none.data());
    EXPECT_EQ(none, std::vector<std::uint32_t>(4, 0xFF000000u));
}

TEST(MagnificationWindow, SitsInTheTopLeftCornerWithThePicturesAspectAndHitsItsEdges) {
    FakeOverlayViewer viewer;  // canonical (0, 100) at the top-left corner, one unit a pixel
    // 20 x 10 pixels twice as wide as high: 40 x 10 canonical units.
    const TextureRect picture(10, 20, 30, 30, 1, 2.);
    RectD window;
    // At 100 wide, the 40 x 10 picture becomes 25 high, hanging from the top edge at 100 down to
    // 75.
    ASSERT_TRUE(magWindowCanonicalRect(viewer, 100, picture, &window));
    EXPECT_EQ(window, RectD(0, 75, 100, 100));
    RectD cell;
    // The cell starts at the window's right edge; its width of 75 gives a height of 18.75, hence
    // the bottom at 81.25.
    ASSERT_TRUE(stripCellCanonicalRect(viewer, picture, 100, stripCellWidth(1.), &cell));
    EXPECT_EQ(cell, RectD(100, 81.25, 175, 100));
    RectD untouched(1, 2, 3, 4);
    // An empty picture has no aspect to follow: the call fails and leaves the output alone.
    EXPECT_FALSE(magWindowCanonicalRect(viewer, 100, TextureRect(5, 5, 5, 9, 1, 1.), &untouched));
    EXPECT_EQ(untouched, RectD(1, 2, 3, 4));

    // The top and left edges count as inside, the right and bottom ones do not.
    EXPECT_TRUE(isInsideRect(viewer, window, {0, 100}));
    EXPECT_FALSE(isInsideRect(viewer, window, {100, 90}));
    EXPECT_FALSE(isInsideRect(viewer, window, {50, 75}));
    EXPECT_TRUE(isInsideRect(viewer, window, {99.5, 75.5}));

    // The anchor is the bottom-right corner, at widget (100, 25); 6 pixels at 72 DPI, 9 at 108.
    EXPECT_EQ(magWindowAnchorTolerance(1.), 6);
    EXPECT_EQ(magWindowAnchorTolerance(1.5), 9);
    // 75 x 1.5 is 112.5, and the half pixel is dropped.
    EXPECT_EQ(stripCellWidth(1.5), 112);
    // Six pixels right and six up from the anchor still hit, so the tolerance is inclusive on both
    // axes.
    EXPECT_TRUE(isNearbyResizeAnchor(viewer, window, {106, 81}, 6));
    EXPECT_FALSE(isNearbyResizeAnchor(viewer, window, {107, 75}, 6));
    EXPECT_TRUE(isNearbyResizeAnchor(viewer, window, {109, 66}, 9));

    EXPECT_EQ(mapBetweenRects({20, 25}, RectD(10, 20, 30, 30), window), (Point{50, 87.5}));
    // A source without width maps x to the target's left edge instead of dividing by zero; y is
    // still mapped.
    EXPECT_EQ(mapBetweenRects({20, 25}, RectD(10, 20, 10, 30), window), (Point{0, 87.5}));
    // Coordinates shrink towards the given centre: 0.5 + (0 - 0.5) x 0.5 = 0.25.
    EXPECT_EQ(zoomTextureCoordinate({0, 0}, {0.5, 0.25}, 0.5), (Point{0.25, 0.125}));
    EXPECT_EQ(zoomTextureCoordinate({1, 1}, {0.5, 0.25}, 0.5), (Point{0.75, 0.625}));
}

}  // namespace
}  // namespace Ombrix::Test
