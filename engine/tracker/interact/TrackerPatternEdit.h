#pragma once

// The geometry of editing a track's pattern and search window by their handles, on plain points. Every point is
// absolute canonical, unless it says otherwise.

#include "engine/base/geometry/Point.h"
#include "engine/tracker/interact/TrackerInteract.h"

namespace Ombrix {

/// The pattern quad and the search window of a track.
struct TrackPatternShape {
    Point topLeft, topRight, bottomRight, bottomLeft;
    Point searchBottomLeft, searchTopRight;
};

/// Moves the handle `state` by `delta`. Without Control the opposite side moves by the mirrored amount, so that the
/// shape grows or shrinks about its anchor, and the search window follows the pattern; with Control only the handle
/// moves, and a pattern handle on the search window's stored corners (top-right, bottom-left and their edges) drags
/// that coordinate of the search window along. A state that is no pattern or search handle changes nothing.
void transformPatternShape(TrackerMouseStateEnum state, const Point& delta, bool control, TrackPatternShape* shape);

/// The orthogonal projection of `p` onto the line through `p1` and `p2`; `p1` when the two coincide.
Point findLineIntersection(const Point& p, const Point& p1, const Point& p2);

/// A single pattern corner dragged with Control: `corner` (pattern top-left to bottom-right) moved by `delta`, pulled
/// back onto the line of a neighbouring side where the quad would turn concave, then kept inside the search window.
/// Returns the corner's new absolute position.
Point movePatternCorner(const TrackPatternShape& shape, TrackerMouseStateEnum corner, const Point& delta);

/// The search window after its corner `corner` (search top-left to bottom-right) is dragged with Control: the two
/// edges that meet there move, but never inside the pattern.
struct SearchCornerMove {
    Point searchBottomLeft, searchTopRight;
    /// Which coordinates the drag changes: bottom-left x and y, top-right x and y.
    bool bottomLeftX = false, bottomLeftY = false, topRightX = false, topRightY = false;
};
SearchCornerMove moveSearchCorner(const TrackPatternShape& shape, TrackerMouseStateEnum corner, const Point& delta);

/// The zoom of the magnification window after a Shift-drag inside it from `from` to `to`: scaled by how much farther
/// from the track's point `anchor` the pointer went, within [0.05, 1]. `zoom` unchanged when `from` is the anchor.
double scaleMagWindowZoom(double zoom, const Point& anchor, const Point& from, const Point& to);

}  // namespace Ombrix
