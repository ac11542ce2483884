/*
 * Tests TrackRegion from end to end on synthetic images whose true motion is known. Motion builds
 * a matrix, Moved renders the target it leads to, and Track copies the pattern plus an offset into
 * the output arrays as the guess, which the tracker then updates in place. The error helpers
 * compare the tracked points with the same matrix applied to the pattern. The tests cover the
 * motion models, the ways of starting the solve, masks, regularisation and the correlation
 * threshold, and then the inputs that have to fail with a particular outcome, mostly with nothing
 * written to stderr.
 */
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <limits>

#include "libs/tracking/region/TrackRegion.h"
#include "tests/libs/tracking/SyntheticImages.h"

namespace Ombrix::Test {
namespace {

using tracking::Array3D;
using tracking::TrackRegionOptions;
using tracking::TrackRegionResult;

constexpr int kSize = 71;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The default pattern: 21 x 21 pixels in the middle of a 71 x 71 window, with its centre as a fifth point.
struct Pattern {
    // The quad leaves 25 pixels free on each side of the window, so a guess offset to the right
    // has to stay below 25 to keep the corners inside: 46 + 24 = 70 fits, 46 + 30 = 76 does not.
    double x[5] = {25, 46, 46, 25, 35.5};
    double y[5] = {25, 25, 46, 46, 35.5};
};

// A motion of the plane as a homogeneous matrix from reference to target pixels.
Eigen::Matrix3d Motion(double dx, double dy, double angle = 0, double scale = 1, double shear = 0, double h6 = 0) {
    const Eigen::Vector2d c(35.5, 35.5);
    Eigen::Matrix2d linear;
    linear << std::cos(angle), -std::sin(angle), std::sin(angle), std::cos(angle);
    // The shear stands on the right, so it is applied before the rotation and the scale.
    linear = scale * linear * (Eigen::Matrix2d() << 1, shear, 0, 1).finished();
    Eigen::Matrix3d m = Eigen::Matrix3d::Identity();
    m.topLeftCorner<2, 2>() = linear;
    // This offset sends the centre to itself plus (dx, dy). With a scale of 2 and no shift it is
    // 35.5 - 71 = -35.5, and the centre maps to 71 - 35.5 = 35.5 again.
    m.topRightCorner<2, 1>() = c - linear * c + Eigen::Vector2d(dx, dy);
    Eigen::Matrix3d perspective = Eigen::Matrix3d::Identity();
    perspective(2, 0) = h6;
    // Perspective about the pattern centre, so that the centre stays where the rest of the motion puts it.
    Eigen::Matrix3d toCentre = Eigen::Matrix3d::Identity(), back = Eigen::Matrix3d::Identity();
    toCentre.topRightCorner<2, 1>() = -c;
    back.topRightCorner<2, 1>() = c;
    // Read from the right: the centre goes to the origin, the perspective acts there, the centre
    // goes back, and the other motion follows. The divisor is 1 + h6 (x - 35.5): 1 at the centre,
    // and about 1.016 at x = 46 with h6 = 0.0015.
    return m * back * perspective * toCentre;
}

Eigen::Vector2d Apply(const Eigen::Matrix3d& m, double x, double y) {
    return (m * Eigen::Vector3d(x, y, 1)).hnormalized();
}

// Renders the target by asking, for each of its pixels, which reference point lands there, hence
// the inverse; the motion must be invertible. Texture is evaluated at that point instead of
// resampling an image, so the target has no interpolation error and no empty border. The gain
// scales the brightness.
Array3D<float> Moved(const Eigen::Matrix3d& motion, double gain = 1) {
    const Eigen::Matrix3d inverse = motion.inverse();
    return MakeImage(kSize, kSize, [&](double x, double y) {
        const Eigen::Vector2d p = Apply(inverse, x, y);
        return gain * Texture(p.x(), p.y());
    });
}

// Returns the largest distance among the four corners; the fifth point is left to CentreError. The
// reference has to be the pattern that was tracked, with its corners in the same order, because
// points are compared index by index.
double WorstCornerError(const Pattern& reference, const double* x2, const double* y2, const Eigen::Matrix3d& motion) {
    double worst = 0;
    for (int i = 0; i < 4; ++i) {
        const Eigen::Vector2d expected = Apply(motion, reference.x[i], reference.y[i]);
        worst = std::max(worst, std::hypot(x2[i] - expected.x(), y2[i] - expected.y()));
    }
    return worst;
}

struct Tracked {
    TrackRegionResult result;
    double x2[5], y2[5];
};

// Reads the fifth point, so it tells something about a track only if the tracker was asked to
// carry that point along, as WithModel does.
double CentreError(const double* x2, const double* y2, const Eigen::Matrix3d& motion) {
    const Eigen::Vector2d expected = Apply(motion, 35.5, 35.5);
    return std::hypot(x2[4] - expected.x(), y2[4] - expected.y());
}

Tracked Track(const Array3D<float>& reference, const Array3D<float>& target, const TrackRegionOptions& options,
              const Pattern& pattern = {}, double guessDx = 0, double guessDy = 0) {
    Tracked out;
    // These arrays are both input and output: they hold the guess on entry and the tracked quad
    // afterwards. When the tracker writes nothing, the caller gets the guess back, and the failure
    // tests rely on that.
    for (int i = 0; i < 5; ++i) out.x2[i] = pattern.x[i] + guessDx, out.y2[i] = pattern.y[i] + guessDy;
    tracking::TrackRegion(reference, target, pattern.x, pattern.y, options, out.x2, out.y2, &out.result);
    return out;
}

TrackRegionOptions WithModel(tracking::MotionModel model) {
    TrackRegionOptions options;
    options.motionModel = model;
    // Makes the tracker move the centre along with the corners; without it the fifth point would
    // not be counted as part of the input.
    options.extraPointCount = 1;
    return options;
}

// The translation, measured at the pattern's centre, comes back within 0.02 pixel under every model; the
// shape, measured at the corners, within 0.05 under the model that can express it.
TEST(TrackRegion, EachMotionModelRecoversItsOwnMotionAndAShift) {
    struct Case {
        tracking::MotionModel model;
        Eigen::Matrix3d motion;
    } cases[] = {
        {tracking::eMotionModelTranslation, Motion(3.4, -2.7)},
        {tracking::eMotionModelTranslationRotation, Motion(2.3, 1.6, 0.12)},
        {tracking::eMotionModelTranslationScale, Motion(-1.8, 2.2, 0, 1.07)},
        {tracking::eMotionModelTranslationRotationScale, Motion(1.2, -3.1, -0.09, 0.94)},
        {tracking::eMotionModelAffine, Motion(-2.6, 1.4, 0.05, 1.04, 0.08)},
        {tracking::eMotionModelHomography, Motion(2.1, 2.4, 0.04, 1.03, 0.05, 0.0015)},
    };
    const Array3D<float> reference = MakeImage(kSize, kSize, Texture);
    // The capture spans the whole loop, so a single message from any of the runs fails the test.
    // Only one capture can be open at a time, and GetCapturedStderr closes it.
    testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.model));
        // A plain shift lies within every model, so each of them is tried on it before its own
        // motion.
        const Tracked shifted = Track(reference, Moved(Motion(3.4, -2.7)), WithModel(c.model));
        // The bound lets through outcome values below 2 without insisting on convergence.
        EXPECT_LT(shifted.result.outcome, 2);
        EXPECT_LT(CentreError(shifted.x2, shifted.y2, Motion(3.4, -2.7)), 0.02);

        const Tracked own = Track(reference, Moved(c.motion), WithModel(c.model));
        EXPECT_LT(own.result.outcome, 2);
        EXPECT_LT(CentreError(own.x2, own.y2, c.motion), 0.02);
        EXPECT_LT(WorstCornerError({}, own.x2, own.y2, c.motion), 0.05);
        EXPECT_GT(own.result.correlation, 0.999);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(TrackRegion, NormalisationCopesWithNoiseAndAChangeOfBrightness) {
    Array3D<float> reference = MakeImage(kSize, kSize, Texture);
    // The two images get different seeds, so their noise is unrelated; with the same seed the
    // tracker could match the noise as well.
    AddNoise(&reference, 0.02, 1);
    // Stepping through the models as integers relies on the enumerators being consecutive.
    for (int model = tracking::eMotionModelTranslation; model <= tracking::eMotionModelHomography; ++model) {
        SCOPED_TRACE(int(model));
        const Eigen::Matrix3d motion = Motion(-4.3, 3.6);
        Array3D<float> target = Moved(motion, 1.3);
        AddNoise(&target, 0.02, 2);
        TrackRegionOptions options = WithModel(tracking::MotionModel(model));
        // The target is 1.3 times as bright, so raw differences would not vanish even at the true
        // place. The tolerance is 0.1 pixel here, against 0.02 for images without noise.
        options.normaliseIntensities = true;
        const Tracked tracked = Track(reference, target, options);
        EXPECT_LT(tracked.result.outcome, 2);
        EXPECT_LT(CentreError(tracked.x2, tracked.y2, motion), 0.1);
    }
}

TEST(TrackRegion, TheSearchFindsAShiftFarFromTheGuessAndTheRefinementANearOne) {
    const Array3D<float> reference = MakeImage(kSize, kSize, Texture);
    const Eigen::Matrix3d motion = Motion(11.3, -9.6);
    const Array3D<float> target = Moved(motion);
    TrackRegionOptions searchOnly = WithModel(tracking::eMotionModelTranslation);
    // With the first refinement off, the search has to cover the whole shift from the unmoved
    // guess, almost 15 pixels.
    searchOnly.refineFirst = false;
    const Tracked searched = Track(reference, target, searchOnly);
    EXPECT_EQ(searched.result.outcome, tracking::eOutcomeConverged);
    EXPECT_LT(WorstCornerError({}, searched.x2, searched.y2, motion), 0.02);

    TrackRegionOptions refineOnly = WithModel(tracking::eMotionModelTranslation);
    refineOnly.bruteForceStart = false;
    refineOnly.refineFirst = false;
    // With the search off as well, the solve depends on its guess: (11, -10) is off by (0.3, 0.4),
    // half a pixel.
    const Tracked refined = Track(reference, target, refineOnly, {}, 11, -10);
    EXPECT_LT(refined.result.outcome, 2);
    EXPECT_LT(WorstCornerError({}, refined.x2, refined.y2, motion), 0.02);
}

TEST(TrackRegion, ARejectedRefinementFallsBackToTheSearchFromTheCallersGuess) {
    const Array3D<float> reference = MakeImage(kSize, kSize, Texture);
    const Eigen::Matrix3d motion = Motion(11.3, -9.6);
    TrackRegionOptions options = WithModel(tracking::eMotionModelTranslation);
    // Refining from the unmoved guess settles on a wrong place; the correlation test refuses it.
    options.correlationThreshold = 0.95;
    const Tracked tracked = Track(reference, Moved(motion), options);
    EXPECT_EQ(tracked.result.outcome, tracking::eOutcomeConverged);
    EXPECT_LT(CentreError(tracked.x2, tracked.y2, motion), 0.02);
    EXPECT_GT(tracked.result.correlation, 0.95);
}

TEST(TrackRegion, StoppingAtTheIterationLimitIsUsableButNotConverged) {
    const Array3D<float> reference = MakeImage(kSize, kSize, Texture);
    const Eigen::Matrix3d motion = Motion(1.6, -1.3);
    TrackRegionOptions options = WithModel(tracking::eMotionModelTranslation);
    options.refineFirst = false;
    options.bruteForceStart = false;
    // With both other starts switched off, the limit applies to the one solve there is. The
    // unmoved pattern is the guess, about 2.06 pixels from the truth, and a single step has to
    // improve on it.
    options.iterationLimit = 1;
    const Tracked tracked = Track(reference, Moved(motion), options);
    EXPECT_EQ(tracked.result.outcome, tracking::eOutcomeNotConverged);
    EXPECT_LT(CentreError(tracked.x2, tracked.y2, motion), CentreError(Pattern().x, Pattern().y, motion));
}

TEST(TrackRegion, TheMaskKeepsAnOccluderOutOfTheMatch) {
    const Array3D<float> reference = MakeImage(kSize, kSize, Texture);
    const Eigen::Matrix3d motion = Motion(2.4, 1.7);
    Array3D<float> target = Moved(motion);
    // Something dark covers the left third of the pattern in the target.
    for (int y = 20; y < 52; ++y) {
        for (int x = 20; x < 35; ++x) target(y, x, 0) = 0.05f;
    }
    // The mask leaves out the covered part and the blur's reach beyond it.
    const Array3D<float> mask = MakeImage(kSize, kSize, [](double x, double) { return x < 37 ? 0.0 : 1.0; });
    TrackRegionOptions options = WithModel(tracking::eMotionModelTranslation);
    // The unmasked run shows that the occluder really disturbs the match; otherwise the masked run
    // would prove nothing. It has to come before the mask is set, since the options are reused.
    const Tracked unmasked = Track(reference, target, options);
    // The options keep only a pointer, so the mask must outlive the calls that use them.
    options.referenceMask = &mask;
    const Tracked masked = Track(reference, target, options);
    EXPECT_LT(masked.result.outcome, 2);
    EXPECT_LT(CentreError(masked.x2, masked.y2, motion), 0.02);
    EXPECT_GT(CentreError(unmasked.x2, unmasked.y2, motion), 0.2);

    // A mask without pixels leaves the whole pattern in.
    const Array3D<float> empty;
    options.referenceMask = &empty;
    const Tracked whole = Track(reference, Moved(motion), options);
    EXPECT_LT(whole.result.outcome, 2);
    EXPECT_LT(CentreError(whole.x2, whole.y2, motion), 0.02);
}

TEST(TrackRegion, RegularisationHoldsTheQuadNearATranslationOfTheGuess) {
    const Array3D<float> reference = MakeImage(kSize, kSize, Texture);
    const Eigen::Matrix3d motion = Motion(0.8, 0.6, 0, 1.06);
    TrackRegionOptions options = WithModel(tracking::eMotionModelTranslationScale);
    options.refineFirst = false;
    const Tracked free = Track(reference, Moved(motion), options);
    options.regularisationWeight = 1e3;
    const Tracked held = Track(reference, Moved(motion), options);
    options.regularisationWeight = kNaN;
    const Tracked notANumber = Track(reference, Moved(motion), options);
    // The length of the top edge shows the scale: 21 * 1.06 = 22.26 when the model is free to
    // follow the motion, and 21 when the weight holds the quad to its own size. A shift does not
    // change it.
    const auto width = [](const Tracked& t) { return t.x2[1] - t.x2[0]; };
    EXPECT_NEAR(width(free), 21 * 1.06, 0.05);
    EXPECT_NEAR(width(held), 21, 0.05);
    // A weight that is not a number adds no residuals.
    EXPECT_LT(notANumber.result.outcome, 2);
    EXPECT_NEAR(width(notANumber), 21 * 1.06, 0.05);
}

TEST(TrackRegion, AQuadWhoseCornersRunTheOtherWayTracksAsWell) {
    Pattern reversed;
    // Swapping corners 1 and 3 keeps the same square but runs round it the other way. The error
    // must then be measured against the reversed pattern too, or corners 1 and 3 would be compared
    // with each other's places.
    std::swap(reversed.x[1], reversed.x[3]);
    std::swap(reversed.y[1], reversed.y[3]);
    const Eigen::Matrix3d motion = Motion(6.2, 4.7);
    TrackRegionOptions options = WithModel(tracking::eMotionModelTranslation);
    options.refineFirst = false;
    const Tracked tracked = Track(MakeImage(kSize, kSize, Texture), Moved(motion), options, reversed);
    EXPECT_EQ(tracked.result.outcome, tracking::eOutcomeConverged);
    EXPECT_LT(WorstCornerError(reversed, tracked.x2, tracked.y2, motion), 0.02);
}

TEST(TrackRegion, TheCorrelationIsAlwaysComputedAndOnlyAThresholdRejects) {
    const Array3D<float> reference = MakeImage(kSize, kSize, Texture);
    // Another texture: the pattern is not in it.
    const Array3D<float> other = MakeImage(kSize, kSize, [](double x, double y) { return Texture(y * 1.7, -x); });
    TrackRegionOptions options = WithModel(tracking::eMotionModelTranslation);
    const Tracked accepted = Track(reference, other, options);
    EXPECT_LT(accepted.result.correlation, 0.9);
    // Without a threshold of the test's own, a poor correlation is reported but does not reject
    // the track.
    EXPECT_NE(accepted.result.outcome, tracking::eOutcomeLowCorrelation);

    options.correlationThreshold = 0.9;
    const Tracked rejected = Track(reference, other, options);
    EXPECT_EQ(rejected.result.outcome, tracking::eOutcomeLowCorrelation);
    EXPECT_LT(rejected.result.correlation, 0.9);

    // The same threshold accepts a real match, so the rejection above comes from the images and
    // not from the option itself.
    const Tracked matched = Track(reference, Moved(Motion(1.5, 2.5)), options);
    EXPECT_EQ(matched.result.outcome, tracking::eOutcomeConverged);
    EXPECT_GT(matched.result.correlation, 0.999);
}

TEST(TrackRegion, UntrackableInputsFailBeforeTheSolveAndLeaveTheGuess) {
    const Array3D<float> textured = MakeImage(kSize, kSize, Texture);
    const Array3D<float> flat = MakeImage(kSize, kSize, [](double, double) { return 0.4; });
    const Array3D<float> black = MakeImage(kSize, kSize, [](double, double) { return 0.0; });
    const Array3D<float> notNumbers = MakeImage(kSize, kSize, [](double, double) { return kNaN; });
    Pattern outside, notANumber, collinear, tiny;
    // A coordinate of 71 equals the window's size and is the first one outside.
    outside.x[1] = outside.x[2] = kSize;
    notANumber.y[2] = kNaN;
    // Corners 1 and 3 both move to the centre, so all four lie on the diagonal from (25, 25) to
    // (46, 46) and enclose no area.
    collinear.x[1] = 35.5, collinear.y[1] = 35.5;
    collinear.x[3] = 35.5, collinear.y[3] = 35.5;
    // Leaves a quad 0.8 pixel wide and 0.6 high, which is inside the image but too small to
    // sample.
    tiny.x[1] = tiny.x[2] = 25.8, tiny.y[2] = tiny.y[3] = 25.6;

    struct Case {
        const char* name;
        // The cases refer to the images and do not copy them, so the images must be declared first
        // and outlive the table.
        const Array3D<float>& reference;
        const Array3D<float>& target;
        Pattern pattern;
        double guessDx;
        tracking::Outcome outcome;
    } cases[] = {
        {"flat target", textured, flat, {}, 0, tracking::eOutcomeNoBruteMatch},
        {"black target", textured, black, {}, 0, tracking::eOutcomeNoBruteMatch},
        {"flat reference", flat, textured, {}, 0, tracking::eOutcomeNoBruteMatch},
        {"not-a-number target", textured, notNumbers, {}, 0, tracking::eOutcomeSolverFailed},
        {"not-a-number reference", notNumbers, textured, {}, 0, tracking::eOutcomeSolverFailed},
        {"pattern outside", textured, textured, outside, 0, tracking::eOutcomeReferenceOutside},
        {"corner not a number", textured, textured, notANumber, 0, tracking::eOutcomeReferenceOutside},
        {"collinear corners", textured, textured, collinear, 0, tracking::eOutcomeReferenceOutside},
        {"pattern under a pixel", textured, textured, tiny, 0, tracking::eOutcomeReferenceOutside},
        {"guess outside", textured, textured, {}, 30, tracking::eOutcomeGuessOutside},
    };
    for (const Case& c : cases) {
        // Each input must end in the same outcome whether or not a refinement runs first; a failed
        // first attempt may not change the guess either.
        for (const bool refineFirst : {true, false}) {
            SCOPED_TRACE(c.name + std::string(refineFirst ? " refining first" : ""));
            TrackRegionOptions options = WithModel(tracking::eMotionModelAffine);
            options.refineFirst = refineFirst;
            testing::internal::CaptureStderr();
            const Tracked tracked = Track(c.reference, c.target, options, c.pattern, c.guessDx);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
            EXPECT_EQ(tracked.result.outcome, c.outcome);
            for (int i = 0; i < 5; ++i) {
                // Exact equality is intended: the expected value repeats the sum Track used for
                // the guess, so any write to the arrays would show.
                EXPECT_EQ(tracked.x2[i], c.pattern.x[i] + c.guessDx) << i;
                // A value that is not a number never equals itself, so comparing that corner would
                // fail even when it was left alone.
                if (!std::isnan(c.pattern.y[i])) {
                    EXPECT_EQ(tracked.y2[i], c.pattern.y[i]) << i;
                }
            }
        }
    }
}

TEST(TrackRegion, APixelThatIsNotANumberFailsOnlyThePatternItTouches) {
    const Eigen::Matrix3d motion = Motion(2.6, -1.9);
    // The image is taken by value, so the hole is made in a copy and the caller's image keeps its
    // pixel.
    const auto holed = [](Array3D<float> image, int x, int y) {
        image(y, x, 0) = float(kNaN);
        return image;
    };
    TrackRegionOptions options = WithModel(tracking::eMotionModelTranslation);
    testing::internal::CaptureStderr();
    // Away from the pattern, in either image: the search passes over it and the solve never reads it.
    const Tracked farInTarget = Track(MakeImage(kSize, kSize, Texture), holed(Moved(motion), 3, 60), options);
    const Tracked farInReference = Track(holed(MakeImage(kSize, kSize, Texture), 64, 5), Moved(motion), options);
    // Inside the reference pattern nothing can be compared.
    const Tracked inPattern = Track(holed(MakeImage(kSize, kSize, Texture), 30, 40), Moved(motion), options);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    for (const Tracked* tracked : {&farInTarget, &farInReference}) {
        EXPECT_LT(tracked->result.outcome, 2);
        EXPECT_LT(CentreError(tracked->x2, tracked->y2, motion), 0.02);
    }
    // Only usability is checked here; which failure is reported stays open.
    EXPECT_FALSE(tracking::IsUsable(inPattern.result));
}

TEST(TrackRegion, ResidualsThatAreNotNumbersFailTheSolveQuietly) {
    const Array3D<float> reference = MakeImage(kSize, kSize, Texture);
    // The target is black left of x = 50. The guess of -10 puts the quad at 15 to 36, wholly in
    // that part.
    const Array3D<float> halfBlack =
        MakeImage(kSize, kSize, [](double x, double y) { return x < 50 ? 0 : Texture(x, y); });
    const auto solveOnly = [](tracking::MotionModel model) {
        TrackRegionOptions options = WithModel(model);
        options.bruteForceStart = false;
        options.refineFirst = false;
        return options;
    };
    struct Case {
        const char* name;
        TrackRegionOptions options;
        const Array3D<float>& target;
        double guessDx;
    } cases[] = {
        // Normalised against a black part of the target, every residual divides by a zero mean.
        {"normalised on black", solveOnly(tracking::eMotionModelTranslation), halfBlack, -10},
        // An infinite weight makes the regularising residuals not numbers.
        {"infinite weight", solveOnly(tracking::eMotionModelTranslation), reference, 0},
        // A huge weight keeps the residuals finite but not their derivatives.
        {"huge weight", solveOnly(tracking::eMotionModelAffine), reference, 0},
    };
    // The settings are made by index after the table is built, so the rows and these three lines
    // must keep the same order.
    cases[0].options.normaliseIntensities = true;
    cases[1].options.regularisationWeight = std::numeric_limits<double>::infinity();
    // The largest double is about 1.8e308, so doubling this weight already overflows to infinity.
    cases[2].options.regularisationWeight = 1e308;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        const Tracked tracked = Track(reference, c.target, c.options, {}, c.guessDx);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(tracked.result.outcome, tracking::eOutcomeSolverFailed);
    }
}

TEST(TrackRegion, AGuessCarriedOutOfTheTargetEndsAsLeftImage) {
    // The pattern's true place lies across the window's right edge, and the guess is near it.
    const Array3D<float> reference = MakeImage(kSize, kSize, Texture);
    // The true place spans x from 52.5 to 73.5, past the window's end at 71. The guess of 24 spans
    // 49 to 70, which is still inside, so the track starts normally and leaves the image only as
    // it closes in on the match.
    const Array3D<float> target = Moved(Motion(27.5, 0));
    TrackRegionOptions options = WithModel(tracking::eMotionModelTranslation);
    options.bruteForceStart = false;
    options.refineFirst = false;
    // A generous limit, so that running out of iterations does not end the solve before the quad
    // reaches the edge.
    options.iterationLimit = 200;
    testing::internal::CaptureStderr();
    const Tracked tracked = Track(reference, target, options, {}, 24);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(tracked.result.outcome, tracking::eOutcomeLeftImage);
}

TEST(TrackRegion, AnUnknownModelWritesNothingAndAFreshResultIsAFailure) {
    const Array3D<float> image = MakeImage(kSize, kSize, Texture);
    for (const int model : {-1, 6}) {
        TrackRegionOptions options;
        options.motionModel = tracking::MotionModel(model);
        const Tracked tracked = Track(image, image, options);
        EXPECT_FALSE(tracking::IsUsable(tracked.result));
        // Nothing is written for an unknown model, so the result still holds the values it was
        // created with, and those must already read as a failure with a correlation of 0.
        EXPECT_EQ(tracked.result.correlation, 0.0);
        EXPECT_EQ(tracked.x2[0], 25);
    }
}

}  // namespace
}  // namespace Ombrix::Test
