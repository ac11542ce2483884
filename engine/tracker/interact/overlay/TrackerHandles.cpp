/*
 * Places a track's handles, finds the one under the pointer and encodes handles as the integers
 * used for hover and pointer state. `TrackGeometry` turns the relative parameters into absolute
 * positions once, and everything else asks its `position`, so ticks and hit tests agree on where a
 * handle is. The order of the tables matters: it decides which handle wins an overlap and to which
 * side a tick points.
 */
#include "engine/tracker/interact/overlay/TrackerHandles.h"

#include <cmath>

#include "engine/effect/OverlaySupport.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/tracker/model/TrackMarker.h"

namespace Ombrix {

namespace {

// `handleOfHoverValue` casts any integer between these two bounds to a handle, so the enumerators
// from Center to SearchLeftEdge have to be contiguous, and a new handle has to fall between them.
constexpr int kFirstNamedHandle = static_cast<int>(TrackHandle::Center);
constexpr int kLastNamedHandle = static_cast<int>(TrackHandle::SearchLeftEdge);
// These two states are fixed numbers, while the other handles use their own value plus one. Those
// sums have to stay above 2, or `handleOfPointerState` would take them for a drag of the centre or
// offset.
constexpr int kPointerDraggingCenter = 1;
constexpr int kPointerDraggingOffset = 2;

// A missing parameter reads as a default point, so `ofTrack` needs no complete set of parameters.
Point readPoint(const KnobDoublePtr& knob, double time) {
    if (!knob) return {};
    return {knob->getValueAtTime(time, 0), knob->getValueAtTime(time, 1)};
}

Point plus(const Point& a, const Point& b) {
    return {a.x + b.x, a.y + b.y};
}
Point middle(const Point& a, const Point& b) {
    return {(a.x + b.x) / 2., (a.y + b.y) / 2.};
}

/// The two corners passed for a mid-point's tick, first then second.
struct TickSide {
    TrackHandle edge;
    TrackHandle first;
    TrackHandle second;
};

// The corners are ordered so that the outside lies to the right when going from first to second,
// with y up. Top-left to bottom-left, for instance, runs down and has the left side on its right.
// Swapping a pair would turn that tick inward.
constexpr TickSide kTickSides[] = {
    {TrackHandle::PatternLeftEdge, TrackHandle::PatternTopLeft, TrackHandle::PatternBottomLeft},
    {TrackHandle::PatternRightEdge, TrackHandle::PatternBottomRight, TrackHandle::PatternTopRight},
    {TrackHandle::PatternTopEdge, TrackHandle::PatternTopRight, TrackHandle::PatternTopLeft},
    {TrackHandle::PatternBottomEdge, TrackHandle::PatternBottomLeft, TrackHandle::PatternBottomRight},
    {TrackHandle::SearchLeftEdge, TrackHandle::SearchTopLeft, TrackHandle::SearchBottomLeft},
    {TrackHandle::SearchRightEdge, TrackHandle::SearchBottomRight, TrackHandle::SearchTopRight},
    {TrackHandle::SearchTopEdge, TrackHandle::SearchTopRight, TrackHandle::SearchTopLeft},
    {TrackHandle::SearchBottomEdge, TrackHandle::SearchBottomLeft, TrackHandle::SearchBottomRight},
};

// The first hit wins, so where handles crowd together on a small track, the pattern comes before
// the search window and, within each, corners come before mid-points.
constexpr TrackHandle kSelectedHitOrder[] = {
    TrackHandle::PatternTopLeft,    TrackHandle::PatternTopRight,   TrackHandle::PatternBottomRight,
    TrackHandle::PatternBottomLeft, TrackHandle::PatternTopEdge,    TrackHandle::PatternRightEdge,
    TrackHandle::PatternLeftEdge,   TrackHandle::PatternBottomEdge, TrackHandle::SearchTopLeft,
    TrackHandle::SearchTopRight,    TrackHandle::SearchBottomRight, TrackHandle::SearchBottomLeft,
    TrackHandle::SearchTopEdge,     TrackHandle::SearchBottomEdge,  TrackHandle::SearchLeftEdge,
    TrackHandle::SearchRightEdge,
};

}  // namespace

// Each edge listed here needs an entry in `kTickSides`; without one, `tickEnd` returns the centre.
const std::array<TrackHandle, 8> kTrackTickOrder = {
    TrackHandle::PatternLeftEdge,   TrackHandle::PatternTopEdge,   TrackHandle::PatternRightEdge,
    TrackHandle::PatternBottomEdge, TrackHandle::SearchLeftEdge,   TrackHandle::SearchTopEdge,
    TrackHandle::SearchRightEdge,   TrackHandle::SearchBottomEdge,
};

// Holds the corners and mid-points only; Center and OffsetPoint are left out.
const std::array<TrackHandle, 16> kTrackLitHandleOrder = {
    TrackHandle::PatternBottomLeft, TrackHandle::PatternBottomEdge, TrackHandle::PatternBottomRight,
    TrackHandle::PatternLeftEdge,   TrackHandle::PatternRightEdge,  TrackHandle::PatternTopLeft,
    TrackHandle::PatternTopEdge,    TrackHandle::PatternTopRight,   TrackHandle::SearchBottomLeft,
    TrackHandle::SearchBottomEdge,  TrackHandle::SearchBottomRight, TrackHandle::SearchLeftEdge,
    TrackHandle::SearchRightEdge,   TrackHandle::SearchTopLeft,     TrackHandle::SearchTopEdge,
    TrackHandle::SearchTopRight,
};

// The offset point shares the centre's hover value, so converting back through
// `handleOfHoverValue` yields Center for both.
int hoverValueOfHandle(TrackHandle handle) {
    return handle == TrackHandle::OffsetPoint ? static_cast<int>(TrackHandle::Center) : static_cast<int>(handle);
}

int pointerStateOfHandle(TrackHandle handle, bool controlHeld) {
    switch (handle) {
        case TrackHandle::OffsetPoint:
            return kPointerDraggingOffset;
        case TrackHandle::Center:
            // Dragging the centre with Control held edits the offset instead. The state is then
            // the same as for a drag of the offset point, and `handleOfPointerState` returns
            // OffsetPoint for it.
            return controlHeld ? kPointerDraggingOffset : kPointerDraggingCenter;
        default:
            return static_cast<int>(handle) + 1;
    }
}

std::optional<TrackHandle> handleOfHoverValue(int hover) {
    // The range is checked before the cast, so a hover value that names no handle becomes an empty
    // result and not an invalid enumerator.
    if (hover < kFirstNamedHandle || hover > kLastNamedHandle) return std::nullopt;
    return static_cast<TrackHandle>(hover);
}

std::optional<TrackHandle> handleOfPointerState(int pointerState) {
    if (pointerState == kPointerDraggingCenter) return TrackHandle::Center;
    if (pointerState == kPointerDraggingOffset) return TrackHandle::OffsetPoint;
    // Undoes the plus one of `pointerStateOfHandle`. States of 0 and below give no handle.
    return pointerState > kPointerDraggingOffset ? handleOfHoverValue(pointerState - 1) : std::nullopt;
}

Point midPointTickEnd(const Point& prev, const Point& next, const Point& point, const Point& size) {
    Point d{next.x - prev.x, next.y - prev.y};
    double length = std::hypot(d.x, d.y);
    // Coinciding corners have no direction, and dividing by a zero length would give NaN. A second
    // vector is tried first, and a default point is returned if that has no length either.
    if (length == 0.) {
        d = {prev.x - 2. * point.x, prev.y - 2. * point.y};
        length = std::hypot(d.x, d.y);
        if (length == 0.) return {};
    }
    const Point u{d.x / length, d.y / length};
    // Steps from `point` at a right angle to the side. For a left side from (0, 10) to (0, 0) the
    // unit vector is (0, -1), so the mid-point (0, 5) with size (3, 3) gives (-3, 5). The axes are
    // scaled separately because `size` may differ between them.
    return {point.x + size.x * u.y, point.y - size.y * u.x};
}

TrackGeometry TrackGeometry::fromRelative(const Point& center, const Point& offset, const std::array<Point, 4>& pattern,
                                          const Point& searchBottomLeft, const Point& searchTopRight) {
    TrackGeometry g;
    g.center = center;
    g.offset = offset;
    // Pattern and search window hang on centre plus offset, not on the centre alone, so this has
    // to be set before the lines below use it. Centre (100, 50), offset (10, 0) and corner (-5, 5)
    // give (105, 55).
    g.offsetPoint = plus(center, offset);
    for (std::size_t i = 0; i < pattern.size(); ++i) g.pattern[i] = plus(pattern[i], g.offsetPoint);
    g.left = searchBottomLeft.x + g.offsetPoint.x;
    g.bottom = searchBottomLeft.y + g.offsetPoint.y;
    g.right = searchTopRight.x + g.offsetPoint.x;
    g.top = searchTopRight.y + g.offsetPoint.y;
    return g;
}

TrackGeometry TrackGeometry::ofTrack(const TrackMarker& track, double time) {
    return fromRelative(
        readPoint(track.getCenterKnob(), time), readPoint(track.getOffsetKnob(), time),
        {readPoint(track.getPatternTopLeftKnob(), time), readPoint(track.getPatternTopRightKnob(), time),
         readPoint(track.getPatternBtmRightKnob(), time), readPoint(track.getPatternBtmLeftKnob(), time)},
        readPoint(track.getSearchWindowBottomLeftKnob(), time), readPoint(track.getSearchWindowTopRightKnob(), time));
}

Point TrackGeometry::position(TrackHandle handle) const {
    const Point& tl = pattern[0];
    const Point& tr = pattern[1];
    const Point& br = pattern[2];
    const Point& bl = pattern[3];
    // The search window is an upright rectangle, so its mid-points follow from four numbers. The
    // pattern can be any quadrilateral, which is why its mid-points are averaged from two corners
    // each.
    const double midX = (left + right) / 2., midY = (bottom + top) / 2.;
    switch (handle) {
        case TrackHandle::Center:
            return center;
        case TrackHandle::OffsetPoint:
            return offsetPoint;
        case TrackHandle::PatternTopLeft:
            return tl;
        case TrackHandle::PatternTopRight:
            return tr;
        case TrackHandle::PatternBottomRight:
            return br;
        case TrackHandle::PatternBottomLeft:
            return bl;
        case TrackHandle::PatternTopEdge:
            return middle(tl, tr);
        case TrackHandle::PatternRightEdge:
            return middle(tr, br);
        case TrackHandle::PatternBottomEdge:
            return middle(br, bl);
        case TrackHandle::PatternLeftEdge:
            return middle(tl, bl);
        case TrackHandle::SearchTopLeft:
            return {left, top};
        case TrackHandle::SearchTopRight:
            return {right, top};
        case TrackHandle::SearchBottomRight:
            return {right, bottom};
        case TrackHandle::SearchBottomLeft:
            return {left, bottom};
        case TrackHandle::SearchTopEdge:
            return {midX, top};
        case TrackHandle::SearchRightEdge:
            return {right, midY};
        case TrackHandle::SearchBottomEdge:
            return {midX, bottom};
        case TrackHandle::SearchLeftEdge:
            return {left, midY};
    }
    // Reached only by a value that matches none of the cases, which then falls back to the centre.
    return center;
}

// Looks up the two corners of the edge and leaves the direction to `midPointTickEnd`. A handle
// that is not an edge mid-point has no entry and gets the centre.
Point TrackGeometry::tickEnd(TrackHandle edge, const Point& size) const {
    for (const TickSide& side : kTickSides) {
        if (side.edge == edge) {
            return midPointTickEnd(position(side.first), position(side.second), position(edge), size);
        }
    }
    return center;
}

bool isNearbyHandle(const Point& handlePos, const Point& pos, const Point& pixelScale, double tolerance) {
    // In widget pixels, the way the pointer sees it; the slack absorbs the rounding of the division.
    const double slack = 1e-9 * tolerance;
    const auto near = [&](double a, double b, double scale) {
        // An infinite scale would make every distance 0 and hit everything, and a zero scale
        // cannot be divided by, so only an exact match counts in either case.
        if (scale == 0. || !std::isfinite(scale)) return a == b;
        // Dividing by the scale gives widget pixels: a distance of 2 at a scale of 0.5 is 4
        // pixels, which a tolerance of 4 accepts.
        return std::abs(a - b) / std::abs(scale) <= tolerance + slack;
    };
    // Each axis is tested separately, so the area that reacts is a square and reaches further
    // along its diagonals than a circle would.
    return near(handlePos.x, pos.x, pixelScale.x) && near(handlePos.y, pos.y, pixelScale.y);
}

std::optional<TrackHandle> hitTestTrackHandles(const TrackGeometry& track, bool selected, const Point& pos,
                                               const Point& pixelScale, double tolerance) {
    const auto hits = [&](TrackHandle handle) {
        return isNearbyHandle(track.position(handle), pos, pixelScale, tolerance);
    };
    // The centre goes first and so wins where it overlaps another handle, the offset point
    // included. These two can be hit on any track, the offset point only while it is shown; the
    // others need the track to be selected.
    if (hits(TrackHandle::Center)) return TrackHandle::Center;
    if (track.isOffsetShown() && hits(TrackHandle::OffsetPoint)) return TrackHandle::OffsetPoint;
    if (!selected) return std::nullopt;
    for (const TrackHandle handle : kSelectedHitOrder) {
        if (hits(handle)) return handle;
    }
    return std::nullopt;
}

std::optional<TrackHandle> hitTestTrackHandles(const TrackGeometry& track, bool selected, const Point& pos,
                                               const OverlaySupport& viewport, double tolerance) {
    return hitTestTrackHandles(track, selected, pos, pixelScaleOf(viewport), tolerance);
}

// Returns the canonical size of one widget pixel per axis, the unit by which `isNearbyHandle`
// divides.
Point pixelScaleOf(const OverlaySupport& viewport) {
    Point scale;
    viewport.getPixelScale(scale.x, scale.y);
    return scale;
}

}  // namespace Ombrix
