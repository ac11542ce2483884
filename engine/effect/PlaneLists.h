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

/// The same planes in the same order, down to their labels and channel names.
bool samePlanes(const PlaneList& a, const PlaneList& b);

/// Answers that read the same in every member, planes compared as samePlanes does.
bool sameComponents(const ComponentsNeeded& a, const ComponentsNeeded& b);

}  // namespace Ombrix
