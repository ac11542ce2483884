#pragma once

#include "engine/base/geometry/RectI.h"

namespace Ombrix {

/// Calls `visit` with each of the up to four disjoint rectangles that make up the part of `area` outside `hole`.
template <typename Visit>
void forEachBandAround(const RectI& area, const RectI& hole, Visit visit) {
    const RectI inner = area.intersected(hole);
    if (inner.isNull()) {
        if (!area.isNull()) visit(area);
        return;
    }
    const RectI bands[] = {{area.x1, inner.y1, inner.x1, inner.y2},
                           {area.x1, area.y1, area.x2, inner.y1},
                           {inner.x2, inner.y1, area.x2, inner.y2},
                           {area.x1, inner.y2, area.x2, area.y2}};
    for (const RectI& band : bands) {
        if (!band.isNull()) visit(band);
    }
}

}  // namespace Ombrix
