#pragma once

#include <functional>

#include "engine/EngineFwd.h"
#include "engine/base/geometry/Point.h"
#include "engine/roto/render/StrokeTypes.h"

namespace Ombrix {

/// Where a smear walk along a stroke stands between two pieces of it.
struct SmearWalk {
    Point lastDot;                  ///< the last dot stamped
    Point position;                 ///< how far the walk has come
    double distanceSinceDot = 0.;   ///< length walked since the last dot
};

/// A brush dot's coverage: 8-bit alpha, `height` rows of `stride` bytes, the first row at the bottom.
struct SmearDotPattern {
    const unsigned char* data = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
};

/// The spacing that the smear walks with: the spacing fraction (at least 0.05) times the full-scale size.
double smearStep(double brushSize, double spacing);

/// Copies the dot's worth of pixels around `from` out of `image` and lays them down at `at`, blended by the dot's
/// coverage, over the first `channels` channels. Pixels outside the image, at either end, are left alone. Float
/// images only.
void smearStamp(Image* image, int channels, const SmearDotPattern& dot, double dotSize, const Point& from,
                const Point& at);

/// Smears `image` along `visible` (the visible points of one sub-stroke, in pixels of the image's level), a dot
/// every `step`. From the first point, the first dot goes to the second point with pixels from the first;
/// otherwise the walk continues from `*walk`. `*walk` receives where the walk stands. Returns whether any dot was
/// stamped; false too when `aborted` said so, and then `*walk` is not to be kept.
bool smearAlongStroke(Image* image, int channels, const SmearDotPattern& dot, double dotSize, double step,
                      const StrokePoints& visible, bool startFromFirstPoint, SmearWalk* walk,
                      const std::function<bool()>& aborted, bool* wasAborted);

}  // namespace Ombrix
