/*
 * Compiles the tracker for the affine and homography warps by explicit instantiation. TrackRegion
 * sees only the template's declaration and links against these definitions, so their parameter
 * lists must change together with it.
 */
#include "libs/tracking/region/TrackRegionWithWarp.h"

namespace tracking {

template void TrackRegionWithWarp<AffineWarp>(const Array3D<float>&, const Array3D<float>&, const double*,
                                              const double*, const TrackRegionOptions&, double*, double*,
                                              TrackRegionResult*);
template void TrackRegionWithWarp<HomographyWarp>(const Array3D<float>&, const Array3D<float>&, const double*,
                                                  const double*, const TrackRegionOptions&, double*, double*,
                                                  TrackRegionResult*);

}  // namespace tracking
