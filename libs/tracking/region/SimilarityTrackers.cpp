/*
 * Compiles the tracker for the four warps from pure translation up to translation with rotation
 * and scale. Each line generates the full template body, its Ceres cost functions included, for
 * one warp type. TrackRegion's switch calls these functions through a bare declaration, so a
 * missing line shows up only when linking.
 */
#include "libs/tracking/region/TrackRegionWithWarp.h"

namespace tracking {

template void TrackRegionWithWarp<TranslationWarp>(const Array3D<float>&, const Array3D<float>&, const double*,
                                                   const double*, const TrackRegionOptions&, double*, double*,
                                                   TrackRegionResult*);
template void TrackRegionWithWarp<TranslationRotationWarp>(const Array3D<float>&, const Array3D<float>&, const double*,
                                                           const double*, const TrackRegionOptions&, double*, double*,
                                                           TrackRegionResult*);
template void TrackRegionWithWarp<TranslationScaleWarp>(const Array3D<float>&, const Array3D<float>&, const double*,
                                                        const double*, const TrackRegionOptions&, double*, double*,
                                                        TrackRegionResult*);
// A program may hold just one explicit instantiation definition per warp, so none of these may be
// repeated in another source.
template void TrackRegionWithWarp<TranslationRotationScaleWarp>(const Array3D<float>&, const Array3D<float>&,
                                                                const double*, const double*, const TrackRegionOptions&,
                                                                double*, double*, TrackRegionResult*);

}  // namespace tracking
