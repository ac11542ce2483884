#pragma once

#include "libs/tracking/image/Array3D.h"

namespace tracking {

/// Of a fixed width, so that any stored value, known or not, is a value of the type.
enum MotionModel : int {
    eMotionModelTranslation = 0,
    eMotionModelTranslationRotation = 1,
    eMotionModelTranslationScale = 2,
    eMotionModelTranslationRotationScale = 3,
    eMotionModelAffine = 4,
    eMotionModelHomography = 5,
};

/// What one call of the region tracker does. A plain value; callers copy it.
struct TrackRegionOptions {
    MotionModel motionModel = eMotionModelTranslation;
    /// The tracked pattern is rejected when its correlation with the reference is below this (-1 ... 1).
    /// 0 or less rejects nothing.
    double correlationThreshold = 0.0;
    int iterationLimit = 20;
    /// Efficient second-order minimisation: the derivatives average the reference and target gradients.
    bool esmEnabled = true;
    /// Search every whole-pixel shift of the guess before the solve.
    bool bruteForceStart = true;
    /// First solve from the caller's guess alone, and keep that result when it converges.
    bool refineFirst = true;
    /// Compare intensities relative to their means, so that a change of brightness does not count.
    bool normaliseIntensities = false;
    /// Blur, in pixels, of both images and of their derivatives.
    double blurSigma = 0.9;
    /// Points after the four corners in the point arrays, carried through the fitted motion.
    int extraPointCount = 0;
    /// Weight of the residuals that hold the quad near a translation of the guess; 0 (or not a number)
    /// adds none.
    double regularisationWeight = 0.0;
    /// The solve ends as converged once no corner moves by this much (pixels) between two steps.
    double cornerShiftTolerance = 0.005;
    /// One-channel weights of the pattern in reference pixels (0 leaves a pixel out), or null. Not owned.
    const Array3D<float>* referenceMask = nullptr;
};

enum Outcome : int {
    /// The solve converged (and the correlation, when tested, passed).
    eOutcomeConverged = 0,
    /// The solver reached its iteration limit (and the correlation, when tested, passed).
    eOutcomeNotConverged = 1,
    /// The solver failed, the pattern reads samples that are not numbers, or an image holds no number at all.
    eOutcomeSolverFailed = 2,
    /// A reference corner lies outside the reference image or is not a number, or the reference quad is
    /// degenerate (under one pixel across, or without area).
    eOutcomeReferenceOutside = 3,
    /// A guessed corner lies outside the target image or is not a number, or the guessed quad has no area.
    eOutcomeGuessOutside = 4,
    /// The solve carried the corners out of the target image.
    eOutcomeLeftImage = 5,
    /// The tracked pattern's correlation is below the threshold.
    eOutcomeLowCorrelation = 6,
    /// No position matches: the search found none, or an image is flat.
    eOutcomeNoBruteMatch = 7,
};

/// How a tracking call ended. Outcomes 0 and 1 are usable tracks; every other is a failure, and a result
/// that nothing wrote reads as one.
struct TrackRegionResult {
    Outcome outcome = eOutcomeSolverFailed;
    /// Correlation of the tracked pattern with the reference, computed after every solve that did not fail.
    /// 1 when both sides are flat, 0 when only one is.
    double correlation = 0.0;
};

/// True for the outcomes whose points can be kept.
inline bool IsUsable(const TrackRegionResult& result) {
    return unsigned(result.outcome) < 2;
}

}  // namespace tracking
