/*
 * Turns the motion model chosen at run time into a warp type fixed at compile time, and hands all
 * other arguments on unchanged. The template has no body here, so each case needs a matching
 * explicit instantiation elsewhere.
 */
#include "libs/tracking/region/TrackRegion.h"

#include "libs/tracking/region/MotionModels.h"

namespace tracking {

// Instantiated once each, in the files beside this one.
template <typename Warp>
void TrackRegionWithWarp(const Array3D<float>& image1, const Array3D<float>& image2, const double* x1, const double* y1,
                         const TrackRegionOptions& options, double* x2, double* y2, TrackRegionResult* result);

void TrackRegion(const Array3D<float>& image1, const Array3D<float>& image2, const double* x1, const double* y1,
                 const TrackRegionOptions& options, double* x2, double* y2, TrackRegionResult* result) {
    // Without a default, a value outside the six enumerators falls through to the end and `result`
    // keeps what the caller put there; a freshly constructed one reads as eOutcomeSolverFailed. A
    // new model needs an enumerator, a case and an instantiation.
    switch (options.motionModel) {
        case eMotionModelTranslation:
            return TrackRegionWithWarp<TranslationWarp>(image1, image2, x1, y1, options, x2, y2, result);
        case eMotionModelTranslationRotation:
            return TrackRegionWithWarp<TranslationRotationWarp>(image1, image2, x1, y1, options, x2, y2, result);
        case eMotionModelTranslationScale:
            return TrackRegionWithWarp<TranslationScaleWarp>(image1, image2, x1, y1, options, x2, y2, result);
        case eMotionModelTranslationRotationScale:
            return TrackRegionWithWarp<TranslationRotationScaleWarp>(image1, image2, x1, y1, options, x2, y2, result);
        case eMotionModelAffine:
            return TrackRegionWithWarp<AffineWarp>(image1, image2, x1, y1, options, x2, y2, result);
        case eMotionModelHomography:
            return TrackRegionWithWarp<HomographyWarp>(image1, image2, x1, y1, options, x2, y2, result);
    }
}

}  // namespace tracking
