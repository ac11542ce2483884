/*
 * Cuts and joins lists of disjoint rectangles, and converts rectangles between mipmap levels by
 * way of canonical coordinates.
 */
#include "engine/render/PixelRegions.h"

namespace Ombrix {

void subtractRect(PixelRegion& region, const RectI& removed) {
    PixelRegion rest;
    for (const RectI& rect : region) {
        const RectI hole = rect.intersected(removed);
        if (hole.isNull()) {
            rest.push_back(rect);
            continue;
        }
        // Full-width strips below and above the hole, then the pieces left and right of it.
        // Cutting (2, 3, 5, 6) from (0, 0, 10, 10) leaves (0, 0, 10, 3), (0, 6, 10, 10), (0, 3, 2,
        // 6) and (5, 3, 10, 6).
        for (const RectI& side :
             {RectI(rect.x1, rect.y1, rect.x2, hole.y1), RectI(rect.x1, hole.y2, rect.x2, rect.y2),
              RectI(rect.x1, hole.y1, hole.x1, hole.y2), RectI(hole.x2, hole.y1, rect.x2, hole.y2)}) {
            if (!side.isNull()) rest.push_back(side);
        }
    }
    region = std::move(rest);
}

void addRect(PixelRegion& region, const RectI& added) {
    if (added.isNull()) return;
    // Cutting first keeps the list free of overlaps.
    subtractRect(region, added);
    region.push_back(added);
}

RectI enclosingAtLevel(const RectI& rect, unsigned fromLevel, unsigned toLevel) {
    RectD fullScale;
    rect.toCanonical_noClipping(fromLevel, 1., &fullScale);
    return enclosingPixels(fullScale, toLevel, 1.);
}

RectI enclosingPixels(const RectD& canonical, unsigned mipMapLevel, double par) {
    RectI pixels;
    // An empty rectangle is not converted and gives a default RectI.
    if (!canonical.isNull()) canonical.toPixelEnclosing(mipMapLevel, par, &pixels);
    return pixels;
}

RectD boundingBox(const RectD& a, const RectD& b) {
    if (a.isNull()) return b;
    RectD box = a;
    if (!b.isNull()) box.merge(b);
    return box;
}

}  // namespace Ombrix
