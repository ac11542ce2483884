#pragma once

// The overlay of the roto and roto-paint nodes in the viewer: shape outlines and feather curves, the strokes of the
// selection, the points, tangents and feather bars of the selected shapes, the box of the selected points with its
// transform handles, and the brush cursor with the clone source.
//
// Drawing is two steps. buildRotoOverlay() works out every primitive on plain values, in canonical coordinates, with
// its colour and its size in device pixels; paintRotoOverlay() hands them to OpenGL. Only the second needs a context:
// the fixed-function calls go through the run-time GL loader, so the engine links without a display, and they need
// a compatibility-profile context. Main thread.

#include <array>
#include <list>
#include <utility>
#include <vector>

#include "engine/EngineFwd.h"
#include "engine/base/geometry/Point.h"
#include "engine/base/geometry/RectD.h"
#include "engine/roto/interact/RotoTools.h"

namespace Ombrix {

class OverlaySupport;
class RotoPaintInteract;

/// One batch of vertices drawn in one colour.
struct RotoOverlayPrimitive {
    enum Mode { ePoints, eLines, eLineStrip, eLineLoop, eTriangles };

    Mode mode = eLineStrip;
    /// Red, green, blue, alpha.
    std::array<double, 4> colour{1., 1., 1., 1.};
    /// Line width or point size, in device pixels.
    double size = 1.;
    /// Dashed line (factor 2, pattern 0xAAAA).
    bool stipple = false;
    /// Round, antialiased points.
    bool smoothPoints = false;
    /// Canonical coordinates.
    std::vector<Point> vertices;
};

using RotoOverlayPrimitives = std::vector<RotoOverlayPrimitive>;

/// What the overlay reads of the viewer interaction at one repaint.
struct RotoOverlayState {
    /// What the current pen drag does, as far as the drawing is concerned.
    enum Drag {
        eDragNone,
        /// One point, or the selected points, or a whole shape.
        eDragPoints,
        eDragLeftTangent,
        eDragRightTangent,
        eDragFeatherBar,
        /// One of the handles of the selected points' box.
        eDragBoxHandle,
        eDragCloneOffset,
        eDragBrushSize,
        eDragBrushOpacity,
        /// Anything else: building a shape or a stroke.
        eDragOther,
    };
    /// The handles of the selected points' box, in the order of the interaction's hover states.
    enum BoxHandle {
        eHandleNone,
        eHandleTopLeft,
        eHandleTopRight,
        eHandleBtmRight,
        eHandleBtmLeft,
        eHandleMidTop,
        eHandleMidRight,
        eHandleMidBtm,
        eHandleMidLeft,
    };

    std::list<RotoDrawableItemPtr> selectedItems;
    /// (control point, feather point) or (feather point, control point), as picked.
    RotoPointPairs selectedCps;
    RotoToolEnum tool = eRotoToolSelectAll;
    RotoRoleEnum role = eRotoRoleSelection;
    Drag drag = eDragNone;
    BoxHandle hoveredHandle = eHandleNone;
    BezierCPPtr tangentBeingDragged;
    RotoPointPair featherBarBeingDragged;
    RotoPointPair featherBarBeingHovered;

    /// The box of the selected points, drawn with its handles when shown.
    bool showCpsBbox = false;
    double bboxLeft = 0., bboxRight = 0., bboxTop = 0., bboxBottom = 0.;
    /// The handles rotate and skew instead of translating and scaling.
    bool rotateAndSkew = false;

    bool featherVisible = true;
    /// The roto-paint node, which has a brush cursor; the roto node has none.
    bool paintNode = false;
    double brushSize = 25.;
    double brushOpacity = 1.;
    Point cloneOffset;
    Point lastMousePos;
    Point brushDragOrigin;
};

/// What the overlay reads of the viewport it draws into.
struct RotoOverlayViewport {
    /// Canonical units per screen pixel, in x and in y.
    double pixelScaleX = 1., pixelScaleY = 1.;
    /// Device pixels per screen pixel; line widths and point sizes are multiplied by it.
    double devicePixelRatio = 1.;
    /// The visible canonical rectangle and the pointer in canonical coordinates.
    RectD visible;
    Point cursor;

    static RotoOverlayViewport of(const OverlaySupport& viewport);
};

/// Colours of the overlay.
namespace RotoOverlayColours {
constexpr std::array<double, 4> kLocked{0.8, 0.8, 0.8, 1.};
constexpr std::array<double, 4> kPoint{0.85, 0.67, 0., 1.};
constexpr std::array<double, 4> kHighlight{0.2, 1., 0., 1.};
constexpr std::array<double, 4> kDraggedTangents{0., 1., 1., 1.};
constexpr std::array<double, 4> kBox{0.8, 0.8, 0.8, 1.};
constexpr std::array<double, 4> kArrow{1., 1., 1., 1.};
constexpr std::array<double, 4> kArrowHovered{0., 1., 0., 1.};
}  // namespace RotoOverlayColours

/// Everything to draw over `items` (the node's activated items, in render order) at `time`, in drawing order.
RotoOverlayPrimitives buildRotoOverlay(const RotoOverlayState& state, const std::list<RotoDrawableItemPtr>& items,
                                       double time, const RotoOverlayViewport& viewport);

/// The box of the selected points with its cross-hair, handle points and, unless a handle is being dragged, the
/// eight transform arrows. Part of buildRotoOverlay().
void appendSelectedPointsBox(const RotoOverlayState& state, const RotoOverlayViewport& viewport,
                             RotoOverlayPrimitives* out);

/// The end of a feather bar: 20 screen pixels beyond the feather point, on the line from the control point through
/// it (each axis scaled by its own pixel scale). The feather point itself when the two coincide.
Point featherBarEnd(const Point& control, const Point& feather, double pixelScaleX, double pixelScaleY);

/// A closed outline of 40 vertices around (cx, cy).
std::vector<Point> ellipseVertices(double cx, double cy, double radiusX, double radiusY);

/// Draws `primitives` with the context current, inside one push and pop of the attributes it changes. The caller
/// has set the projection from canonical coordinates. False, drawing nothing, in a core-profile context.
bool paintRotoOverlay(const RotoOverlayPrimitives& primitives);

/// What the drawing reads of the interaction and of its node's tool-bar settings now.
RotoOverlayState rotoOverlayStateOf(const RotoPaintInteract& interact);

/// The whole overlay of the interaction's node at `time`: its activated items in render order, drawn into
/// `viewport`, whose context is current with the projection from canonical coordinates. False when the context
/// cannot draw it (a core profile) or the node has no roto context.
bool drawRotoPaintOverlay(const RotoPaintInteract& interact, double time, const OverlaySupport& viewport);

}  // namespace Ombrix
