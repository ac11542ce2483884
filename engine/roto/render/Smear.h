#pragma once

#include <functional>
#include <vector>

#include "engine/EngineFwd.h"
#include "engine/base/geometry/Point.h"
#include "engine/roto/render/StrokeTypes.h"

namespace Ombrix {

/// Where a smear walk along a stroke stands between two pieces of it.
struct SmearWalk {
    Point lastDot;                 ///< the last dot stamped
    Point position;                ///< how far the walk has come
    double distanceSinceDot = 0.;  ///< length walked since the last dot
};

/// A brush dot's coverage: 8-bit alpha, `height` rows of `stride` bytes.
struct SmearDotPattern {
    const unsigned char* data = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
};

/// The distance between smear dots: the spacing fraction (at least 0.05) times the brush size as given, whatever
/// the level drawn at.
double smearStep(double brushSize, double spacing);

/// What one walk needs, kept for the length of a render.
struct SmearBrush {
    SmearDotPattern dot;
    /// The dot's diameter in pixels of the level.
    double dotSize = 1.;
    /// Distance between dots, see smearStep().
    double step = 1.;
};

/// Smears float images in place. Holds the copy of the source pixels that each stamp reads, reused from stamp to
/// stamp. One per render thread.
class Smearer {
public:
    explicit Smearer(const SmearBrush& brush) : _brush(brush) {}

    /// Copies the dot's worth of pixels around `from` out of `image` and lays them down at `at`, blended by the
    /// dot's coverage, over the first `channels` channels. Only pixels inside the image at both ends are touched.
    void stamp(Image* image, int channels, const Point& from, const Point& at);

    /// Walks `visible` (the visible points of one sub-stroke, in pixels of the image) and stamps a dot every step,
    /// each taking its pixels from a little behind it. From the first point, the first dot goes to the second point
    /// with pixels from the first; otherwise the walk continues from `*walk`. `*walk` receives where the walk stands.
    /// Returns the number of dots stamped; stops at once, returning -1, when `aborted` says so.
    int walk(Image* image, int channels, const std::vector<Point>& visible, bool startFromFirstPoint, SmearWalk* walk,
             const std::function<bool()>& aborted);

private:
    SmearBrush _brush;
    std::vector<float> _source;
    std::vector<unsigned char> _sourceValid;
};

/// The points of a sub-stroke inside its visible portion (fractions of the point count, clamped to 0..1), with x
/// divided by the pixel aspect ratio.
std::vector<Point> visibleSmearPoints(const StrokePoints& stroke, double visibleStart, double visibleEnd,
                                      double pixelAspectRatio);

}  // namespace Ombrix
