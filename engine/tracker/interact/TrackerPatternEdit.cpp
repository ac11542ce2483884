/*
 * Computes the new geometry of a track's pattern quad and search window while a handle is dragged,
 * on plain points with no access to knobs or interact state. One function edits a shape in place
 * for all handles; two others take a constant shape and return the constrained result for a single
 * corner dragged with Control. Deltas are increments added to the shape as passed in, so a caller
 * reads the current shape before each call and stores the result after it. The y axis points up: a
 * top edge has the larger y.
 */
#include "engine/tracker/interact/TrackerPatternEdit.h"

#include <algorithm>
#include <cmath>

namespace Ombrix {

namespace {

Point operator+(const Point& a, const Point& b) {
    return {a.x + b.x, a.y + b.y};
}
Point operator-(const Point& a, const Point& b) {
    return {a.x - b.x, a.y - b.y};
}
void move(Point& p, double dx, double dy) {
    p.x += dx;
    p.y += dy;
}

}  // namespace

// The opposite points get the same delta with the sign flipped along the axes on which they mirror
// the handle. Dragging top-left by (2, 3) without Control moves top-right by (-2, 3), bottom-right
// by (-2, -3) and bottom-left by (2, -3); these sum to zero with the handle's own move, so the
// mean of the corners stays put.
void transformPatternShape(TrackerMouseStateEnum state, const Point& delta, bool control, TrackPatternShape* s) {
    const double dx = delta.x;
    const double dy = delta.y;
    Point& tl = s->topLeft;
    Point& tr = s->topRight;
    Point& br = s->bottomRight;
    Point& bl = s->bottomLeft;
    Point& sb = s->searchBottomLeft;
    Point& st = s->searchTopRight;
    switch (state) {
        case eTrackerMouseStateDraggingPatternTopLeft:
            move(tl, dx, dy);
            if (!control) {
                move(tr, -dx, dy);
                move(br, -dx, -dy);
                move(bl, dx, -dy);
                // Each stored search corner takes the move of the pattern corner of the same name:
                // `sb` goes with `bl`, `st` with `tr`. With Control neither moves here, as
                // top-left is not a stored search corner.
                move(sb, dx, -dy);
                move(st, -dx, dy);
            }
            break;
        case eTrackerMouseStateDraggingPatternTopRight:
            move(tr, dx, dy);
            if (!control) {
                move(tl, -dx, dy);
                move(bl, -dx, -dy);
                move(br, dx, -dy);
                move(sb, -dx, -dy);
            }
            // Outside the Control test, because `st` sits on the dragged corner and has to follow
            // it in both modes.
            move(st, dx, dy);
            break;
        case eTrackerMouseStateDraggingPatternBottomLeft:
            move(bl, dx, dy);
            if (!control) {
                move(tl, dx, -dy);
                move(tr, -dx, -dy);
                move(br, -dx, dy);
                move(st, -dx, -dy);
            }
            move(sb, dx, dy);
            break;
        case eTrackerMouseStateDraggingPatternBottomRight:
            move(br, dx, dy);
            if (!control) {
                move(bl, -dx, dy);
                move(tl, -dx, -dy);
                move(tr, dx, -dy);
                move(sb, -dx, dy);
                move(st, dx, -dy);
            }
            break;
        case eTrackerMouseStateDraggingPatternTopEdge:
            // An edge slides only across itself: the top and bottom edges ignore `dx`, the left
            // and right edges ignore `dy`.
            tl.y += dy;
            tr.y += dy;
            if (!control) {
                bl.y -= dy;
                br.y -= dy;
                sb.y -= dy;
            }
            st.y += dy;
            break;
        case eTrackerMouseStateDraggingPatternRightEdge:
            tr.x += dx;
            br.x += dx;
            if (!control) {
                tl.x -= dx;
                bl.x -= dx;
                sb.x -= dx;
            }
            st.x += dx;
            break;
        case eTrackerMouseStateDraggingPatternBottomEdge:
            bl.y += dy;
            br.y += dy;
            if (!control) {
                tl.y -= dy;
                tr.y -= dy;
                st.y -= dy;
            }
            sb.y += dy;
            break;
        case eTrackerMouseStateDraggingPatternLeftEdge:
            tl.x += dx;
            bl.x += dx;
            if (!control) {
                tr.x -= dx;
                br.x -= dx;
                st.x -= dx;
            }
            sb.x += dx;
            break;
        // The search window's top-left and bottom-right corners are not stored: they move only symmetrically.
        case eTrackerMouseStateDraggingSearchTopLeft:
            // With Control this function leaves the shape as it is for this corner;
            // moveSearchCorner computes that drag instead.
            if (!control) {
                move(sb, dx, -dy);
                move(st, -dx, dy);
            }
            break;
        case eTrackerMouseStateDraggingSearchTopRight:
            move(st, dx, dy);
            if (!control) move(sb, -dx, -dy);
            break;
        case eTrackerMouseStateDraggingSearchBottomLeft:
            move(sb, dx, dy);
            if (!control) move(st, -dx, -dy);
            break;
        case eTrackerMouseStateDraggingSearchBottomRight:
            if (!control) {
                move(sb, -dx, dy);
                move(st, dx, -dy);
            }
            break;
        case eTrackerMouseStateDraggingSearchTopEdge:
            // The window's top is `st.y` and its right `st.x`; its bottom is `sb.y` and its left
            // `sb.x`. Each edge is therefore a single coordinate.
            st.y += dy;
            if (!control) sb.y -= dy;
            break;
        case eTrackerMouseStateDraggingSearchRightEdge:
            st.x += dx;
            if (!control) sb.x -= dx;
            break;
        case eTrackerMouseStateDraggingSearchBottomEdge:
            sb.y += dy;
            if (!control) st.y -= dy;
            break;
        case eTrackerMouseStateDraggingSearchLeftEdge:
            sb.x += dx;
            if (!control) st.x -= dx;
            break;
        default:
            break;
    }
}

// `t` is the position along p1 to p2 and is not clamped, so the result may lie beyond either
// point. For p (3, 4) on the line from (0, 0) to (10, 0), t is 30 / 100 = 0.3 and the result is
// (3, 0).
Point findLineIntersection(const Point& p, const Point& p1, const Point& p2) {
    const Point d = p2 - p1;
    const double length2 = d.x * d.x + d.y * d.y;
    if (length2 == 0.) return p1;
    const double t = ((p.x - p1.x) * d.x + (p.y - p1.y) * d.y) / length2;
    return {p1.x + d.x * t, p1.y + d.y * t};
}

Point movePatternCorner(const TrackPatternShape& shape, TrackerMouseStateEnum corner, const Point& delta) {
    // The corners in their cycle around the quad.
    const Point corners[4] = {shape.topLeft, shape.bottomLeft, shape.bottomRight, shape.topRight};
    // The order top-left, bottom-left, bottom-right, top-right runs counter-clockwise with y up,
    // so a convex quad has a non-negative cross product at each turn. The tests below depend on
    // this order.
    int k = 0;
    switch (corner) {
        case eTrackerMouseStateDraggingPatternBottomLeft:
            k = 1;
            break;
        case eTrackerMouseStateDraggingPatternBottomRight:
            k = 2;
            break;
        case eTrackerMouseStateDraggingPatternTopRight:
            k = 3;
            break;
        default:
            k = 0;
            break;
    }
    Point cur = corners[k] + delta;
    // Adding 3 modulo 4 steps back by one without a negative index: for k = 0 it gives 3,
    // top-right.
    const Point prev = corners[(k + 3) % 4];
    const Point next = corners[(k + 1) % 4];
    const Point opp = corners[(k + 2) % 4];
    // Both side vectors are taken from the dragged position, and a projection below does not
    // update them. In a square from 0 to 10, top-left dragged to (7, 2) gives a cross product of 6
    // - 56 = -50 at the corner, so it is projected onto the diagonal from top-right to
    // bottom-left, at (4.5, 4.5).
    const Point toNext = next - cur;
    const Point fromPrev = cur - prev;

    // Where the quad would turn concave, the corner goes back onto the line of the side that it crossed.
    if (fromPrev.x * toNext.y - fromPrev.y * toNext.x < 0.) cur = findLineIntersection(cur, prev, next);
    // This is the turn at `prev`; it becomes negative when the corner passes the line through
    // `prev` and `opp`.
    if ((prev.x - opp.x) * fromPrev.y - (prev.y - opp.y) * fromPrev.x < 0.) cur = findLineIntersection(cur, prev, opp);
    // The same for the turn at `next`, with the line through `next` and `opp`.
    if ((opp.y - next.y) * toNext.x - (opp.x - next.x) * toNext.y < 0.) cur = findLineIntersection(cur, next, opp);

    // And it stays inside the search window.
    const double left = std::min(shape.searchBottomLeft.x, shape.searchTopRight.x);
    const double right = std::max(shape.searchBottomLeft.x, shape.searchTopRight.x);
    const double bottom = std::min(shape.searchBottomLeft.y, shape.searchTopRight.y);
    const double top = std::max(shape.searchBottomLeft.y, shape.searchTopRight.y);
    // The bounds were sorted with min and max above, as std::clamp requires low <= high. Clamping
    // comes last, so the window takes precedence over the projections.
    cur.x = std::clamp(cur.x, left, right);
    cur.y = std::clamp(cur.y, bottom, top);
    return cur;
}

SearchCornerMove moveSearchCorner(const TrackPatternShape& shape, TrackerMouseStateEnum corner, const Point& delta) {
    const Point pattern[4] = {shape.topLeft, shape.topRight, shape.bottomRight, shape.bottomLeft};
    // The quad can have any shape, so its bounding box needs all four corners rather than a fixed
    // pair.
    double minX = pattern[0].x, maxX = pattern[0].x, minY = pattern[0].y, maxY = pattern[0].y;
    for (const Point& p : pattern) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // An edge pushed past the pattern stops at the pattern's bounds: with the left edge at 0, a
    // delta of 30 and the pattern starting at 20, min(30, 20) gives 20.
    const double left = std::min(shape.searchBottomLeft.x + delta.x, minX);
    const double right = std::max(shape.searchTopRight.x + delta.x, maxX);
    const double bottom = std::min(shape.searchBottomLeft.y + delta.y, minY);
    const double top = std::max(shape.searchTopRight.y + delta.y, maxY);

    // Starts from the unmoved window with all flags false, so the two edges away from the dragged
    // corner keep their exact values.
    SearchCornerMove result{shape.searchBottomLeft, shape.searchTopRight};
    const bool onLeft =
        corner == eTrackerMouseStateDraggingSearchTopLeft || corner == eTrackerMouseStateDraggingSearchBottomLeft;
    const bool onTop =
        corner == eTrackerMouseStateDraggingSearchTopLeft || corner == eTrackerMouseStateDraggingSearchTopRight;
    // Top-left changes the x of one stored point and the y of the other; bottom-right does
    // likewise. The flags tell the caller which coordinates to write.
    if (onLeft) {
        result.searchBottomLeft.x = left;
        result.bottomLeftX = true;
    } else {
        result.searchTopRight.x = right;
        result.topRightX = true;
    }
    if (onTop) {
        result.searchTopRight.y = top;
        result.topRightY = true;
    } else {
        result.searchBottomLeft.y = bottom;
        result.bottomLeftY = true;
    }
    return result;
}

// At zoom 0.5, a pointer going from 10 to 15 units away from the anchor gives 0.75; going to 30
// gives 1.5, which is clamped to 1.
double scaleMagWindowZoom(double zoom, const Point& anchor, const Point& from, const Point& to) {
    const double d0 = std::hypot(from.x - anchor.x, from.y - anchor.y);
    // The negated comparison also catches NaN, which `d0 <= 0.` would let through.
    if (!(d0 > 0.) || !std::isfinite(d0)) return zoom;
    const double scaled = zoom * std::hypot(to.x - anchor.x, to.y - anchor.y) / d0;
    if (!std::isfinite(scaled)) return zoom;
    return std::clamp(scaled, 0.05, 1.);
}

}  // namespace Ombrix
