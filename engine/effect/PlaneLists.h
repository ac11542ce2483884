#pragma once

// Lists of planes, in which any colour plane stands for any other.

#include "engine/effect/EffectTypes.h"

namespace Ombrix {

/// The last colour plane for a colour plane, else the first equal one; `planes.end()` when there is none.
PlaneList::const_iterator findMatchingPlane(const PlaneList& planes, const ImagePlaneDesc& plane);

/// `planes.end()` when there is none.
PlaneList::const_iterator findFirstColorPlane(const PlaneList& planes);

void removeMatchingPlane(PlaneList& planes, const ImagePlaneDesc& plane);

/// Appends `plane` in place of its match.
void mergePlane(const ImagePlaneDesc& plane, PlaneList& destination);

/// Appends each plane of `source` in place of its match.
void mergePlanes(const PlaneList& source, PlaneList& destination);

}  // namespace Ombrix
