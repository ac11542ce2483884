#pragma once

#include "libs/tracking/image/Array3D.h"
#include "libs/tracking/region/TrackRegionOptions.h"

namespace tracking {

/// Finds the pattern of the reference image `image1` whose corners are (x1, y1)[0 ... 3] in the target image
/// `image2`, under the options' motion model, starting from the guess (x2, y2). Both images have one channel;
/// points are pixels (x along a row, y down the rows; integer positions are pixel centres). The point arrays
/// hold 4 + extraPointCount points, the four corners first, in order around the quad. On return (x2, y2)
/// hold the tracked points, except after eOutcomeReferenceOutside, eOutcomeGuessOutside and
/// eOutcomeNoBruteMatch, which leave them as they were, and after a failure before the solve. An unknown
/// motion model writes nothing. Runs on the calling thread; calls may run on several threads at once.
/// Prints nothing.
void TrackRegion(const Array3D<float>& image1, const Array3D<float>& image2, const double* x1, const double* y1,
                 const TrackRegionOptions& options, double* x2, double* y2, TrackRegionResult* result);

}  // namespace tracking
