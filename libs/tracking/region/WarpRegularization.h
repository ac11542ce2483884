#pragma once

// The region tracker's companions of the solve. Only the tracker's sources include this.

#include <ceres/iteration_callback.h>

#include <algorithm>
#include <cmath>

#include "libs/tracking/image/Array3D.h"
#include "libs/tracking/region/PixelDifferenceCost.h"
#include "libs/tracking/region/TrackRegionOptions.h"

namespace tracking {

/// Eight residuals, (x, y) of each corner, that grow with the quad's departure from a pure translation onto
/// the guess's centroid, times `regularisationWeight`; an evaluation that is not finite fails. Reads the corner arrays
/// and the model, which must outlive it.
template <typename Warp>
class WarpRegularizingCostFunctor {
public:
    WarpRegularizingCostFunctor(const TrackRegionOptions& options, const double* x1, const double* y1,
                                const double* guessX, const double* guessY, const Warp& warp)
        : options(options), x1(x1), y1(y1), guessX(guessX), guessY(guessY), warp(warp) {
        guessCentroid[0] = (guessX[0] + guessX[1] + guessX[2] + guessX[3]) * 0.25;
        guessCentroid[1] = (guessY[0] + guessY[1] + guessY[2] + guessY[3]) * 0.25;
    }

    template <typename T>
    bool operator()(const T* warpParameters, T* residuals) const {
        T mapped[8];
        for (int i = 0; i < 4; ++i) warp.MapPoint(warpParameters, x1[i], y1[i], &mapped[2 * i], &mapped[2 * i + 1]);
        const T meanX = (mapped[0] + mapped[2] + mapped[4] + mapped[6]) * 0.25;
        const T meanY = (mapped[1] + mapped[3] + mapped[5] + mapped[7]) * 0.25;
        const double w = options.regularisationWeight;
        for (int i = 0; i < 4; ++i) {
            residuals[2 * i] = (mapped[2 * i] - x1[i] + (guessCentroid[0] - meanX)) * w;
            residuals[2 * i + 1] = (mapped[2 * i + 1] - y1[i] + (guessCentroid[1] - meanY)) * w;
        }
        return AllFinite(residuals, 8);
    }

    const TrackRegionOptions& options;
    const double* x1;
    const double* y1;
    const double* guessX;
    const double* guessY;
    double guessCentroid[2];
    const Warp& warp;
};

/// After every successful step: aborts the solve when a mapped corner left the target image (or is not a
/// number), and ends it as converged when no corner moved by `cornerShiftTolerance` since the previous
/// successful step. Reads the model's parameters, which the solver keeps at the current iterate.
template <typename Warp>
class TerminationCheckingCallback : public ceres::IterationCallback {
public:
    TerminationCheckingCallback(const TrackRegionOptions& options, const Array3D<float>& image2, const Warp& warp,
                                const double* x1, const double* y1)
        : options(options), image2(image2), warp(warp), x1(x1), y1(y1) {}

    ceres::CallbackReturnType operator()(const ceres::IterationSummary& summary) override {
        if (!summary.step_is_successful) return ceres::SOLVER_CONTINUE;
        double x2[4], y2[4];
        const double width = image2.Width(), height = image2.Height();
        for (int i = 0; i < 4; ++i) {
            warp.MapPoint(warp.parameters, x1[i], y1[i], &x2[i], &y2[i]);
            if (!(x2[i] >= 0 && x2[i] < width && y2[i] >= 0 && y2[i] < height)) return ceres::SOLVER_ABORT;
        }
        if (hasRecordedCorners) {
            double largest = 0;
            for (int i = 0; i < 4; ++i) {
                largest = std::max(largest, (x2[i] - recordedX[i]) * (x2[i] - recordedX[i]) +
                                                (y2[i] - recordedY[i]) * (y2[i] - recordedY[i]));
            }
            if (std::sqrt(largest) < options.cornerShiftTolerance) return ceres::SOLVER_TERMINATE_SUCCESSFULLY;
        }
        std::copy(x2, x2 + 4, recordedX);
        std::copy(y2, y2 + 4, recordedY);
        hasRecordedCorners = true;
        return ceres::SOLVER_CONTINUE;
    }

    const TrackRegionOptions& options;
    const Array3D<float>& image2;
    const Warp& warp;
    const double* x1;
    const double* y1;
    bool hasRecordedCorners = false;
    double recordedX[4] = {};
    double recordedY[4] = {};
};

}  // namespace tracking
