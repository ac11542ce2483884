// Resampling an image through a plane transform.
#pragma once

#include "plugins/kelvo/kernels/Image.h"
#include "plugins/kelvo/kernels/Matrix.h"

namespace Kelvo {

/// In the order of the transform effects' "filter" menu.
enum class Filter { Impulse, Box, Bilinear, Cubic, Keys, Simon, Rifman, Mitchell, Parzen, Notch };
constexpr int kFilterCount = 10;

struct ResampleOptions {
    Filter filter = Filter::Cubic;
    /// Keeps each result within the range of the source pixels it is made of, so that sharpening filters do not
    /// overshoot.
    bool clamp = false;
    /// Outside the source is transparent black; otherwise the source's edge pixels extend outwards.
    bool blackOutside = true;
};

/// Writes row y, pixels [x1, x2), of `out`: the average of the source seen through each of the `count` matrices,
/// which take an output pixel position to a source pixel position (pixel (i, j) covers [i, i+1) x [j, j+1)).
/// The filter widens where the map shrinks the source. `scratch` holds 4 * (x2 - x1) floats.
void resampleRow(const ConstImage& source, const Matrix3* outputToSource, int count, const ResampleOptions& options,
                 const Image& out, int y, int x1, int x2, float* scratch);

/// resampleRow over an area, walked in blocks so that the source pixels that neighbouring rows share stay in the
/// cache however the map turns them. `scratch` holds 4 * area.width() floats. Polls `abort` between blocks.
void resampleArea(const ConstImage& source, const Matrix3* outputToSource, int count, const ResampleOptions& options,
                  const Image& out, const Rect& area, float* scratch, const Abort& abort);

/// The pixels of the source that a resample of `window` reads, before clipping to the source.
Rect resampleRegionOfInterest(const Rect& window, const Matrix3* outputToSource, int count, Filter filter);

/// The pixel rectangle that holds the image of `rect` under `m`; unbounded when a corner goes to infinity.
Rect transformedBounds(const Rect& rect, const Matrix3& m);

}  // namespace Kelvo
