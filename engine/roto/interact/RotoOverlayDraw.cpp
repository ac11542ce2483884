// What the roto overlay draws, where and in which colour; no OpenGL here.
#include "engine/roto/interact/RotoOverlayDraw.h"

#include <cmath>

#include "engine/base/geometry/Transform.h"
#include "engine/effect/OverlaySupport.h"
#include "engine/roto/model/Bezier.h"
#include "engine/roto/model/BezierCP.h"
#include "engine/roto/model/RotoStrokeItem.h"
#include "engine/roto/render/BezierMath.h"

namespace Ombrix {
namespace {

using Colour = std::array<double, 4>;
using Primitive = RotoOverlayPrimitive;
using State = RotoOverlayState;
namespace Colours = RotoOverlayColours;

// Widths and point sizes are in screen pixels; Builder::add() turns them into device pixels.
constexpr double kItemLineWidth = 1.5;
constexpr double kItemPointSize = 6.;
constexpr double kBoxPointSize = 5.;
constexpr int kSamplesPerSegment = 100;
// This and the three distances below are lengths in screen pixels. They are multiplied by a pixel
// scale to become canonical units, so they keep their size on screen at any zoom: at 0.5 units per
// pixel, a 20 pixel bar is 10 units long.
constexpr double kFeatherBarLength = 20.;
constexpr double kCrossHairHalfLength = 8.;
constexpr double kArrowDistance = 15.;
constexpr double kBentArrowDistance = 7.5;
constexpr double kPi = 3.14159265358979323846;
const ViewIdx kView0(0);

/// Builds the primitives of one repaint, with the sizes of the current pass.
class Builder {
public:
    // Keeps references to the state and the viewport and a bare pointer to the output, so all
    // three must outlive the builder.
    Builder(const State& state, const RotoOverlayViewport& viewport, RotoOverlayPrimitives* out)
        : _state(state), _viewport(viewport), _out(out) {}

    // Each primitive goes through here, so this is the one place where the device pixel ratio is
    // applied: a 1.5 pixel line becomes 3 on a display with ratio 2. Callers must pass sizes that
    // are not yet multiplied.
    void add(Primitive::Mode mode, const Colour& colour, double size, std::vector<Point> vertices, bool stipple = false,
             bool smoothPoints = false) {
        // An empty batch is dropped, so callers can pass the outline of a shape that has no points
        // without testing it first.
        if (vertices.empty()) return;
        Primitive p;
        p.mode = mode;
        p.colour = colour;
        p.size = size * _viewport.devicePixelRatio;
        p.stipple = stipple;
        p.smoothPoints = smoothPoints;
        p.vertices = std::move(vertices);
        _out->push_back(std::move(p));
    }
    void line(Primitive::Mode mode, const Colour& colour, std::vector<Point> vertices, bool stipple = false) {
        add(mode, colour, kItemLineWidth, std::move(vertices), stipple);
    }
    void point(const Colour& colour, const Point& p) { add(Primitive::ePoints, colour, kItemPointSize, {p}); }

    void drawItem(const RotoDrawableItem& item, double time);

private:
    void drawStroke(const RotoStrokeItem& stroke, const Colour& outline, double time);
    void drawShape(const Bezier& shape, const Colour& outline, double time);
    void drawPoints(const Bezier& shape, const Colour& outline, double time);
    void drawSelectedCp(const BezierCP& cp, const Point& at, const Transform::Matrix3x3& transform, double time,
                        const Colour& colour);

    const State& _state;
    const RotoOverlayViewport& _viewport;
    RotoOverlayPrimitives* _out;
};

// Reads the point and both of its tangent ends at one time in view 0. The item's transform is not
// applied; callers do that, or pass the transform on with the values.
RotoMath::ControlPointValues valuesOf(const BezierCP& point, double time) {
    RotoMath::ControlPointValues v;
    point.getPositionAtTime(true, time, kView0, &v.position.x, &v.position.y);
    point.getLeftBezierPointAtTime(true, time, kView0, &v.left.x, &v.left.y);
    point.getRightBezierPointAtTime(true, time, kView0, &v.right.x, &v.right.y);
    return v;
}

/// The outline through the points, as the viewer shows it: through the item's transform, divided by the third
/// coordinate. An unfinished shape ends at its last point.
std::vector<Point> outlineOf(const BezierCPs& points, bool finished, const Transform::Matrix3x3& transform,
                             double time) {
    RotoMath::ControlPointList values;
    values.reserve(points.size());
    for (const BezierCPPtr& point : points) values.push_back(valuesOf(*point, time));
    RotoMath::ParametricPoints polygon;
    RotoMath::deCasteljau(values, finished, 0, kSamplesPerSegment, transform, nullptr, &polygon, nullptr);
    std::vector<Point> vertices;
    // One slot more than the polygon needs, for the end point that an unfinished shape may add
    // below.
    vertices.reserve(polygon.size() + 1);
    for (const RotoMath::ParametricPoint& p : polygon) vertices.push_back({p.x, p.y});
    // The end point is added only when the sampled polygon does not already stop there, which
    // avoids a doubled vertex. If the sampling gave nothing, the result is that point alone.
    if (!finished && !values.empty()) {
        const Point last = RotoMath::applyTransform(transform, values.back().position);
        if (vertices.empty() || vertices.back() != last) vertices.push_back(last);
    }
    return vertices;
}

// Compares identity, not position, so two points at the same place stay distinct. A null point
// matches nothing, not even a pair with an empty half.
bool holds(const RotoPointPair& pair, const BezierCP* point) {
    return point && (pair.first.get() == point || pair.second.get() == point);
}

// `p` is an offset from `centre`, not a position, and positive angles turn counter-clockwise with
// y upwards. With the centre at the origin, (0, 10) turned by 90 degrees lands on (-10, 0).
Point rotated(const Point& p, double degrees, const Point& centre) {
    const double a = degrees * kPi / 180.;
    const double c = std::cos(a), s = std::sin(a);
    return {centre.x + p.x * c - p.y * s, centre.y + p.x * s + p.y * c};
}

void Builder::drawItem(const RotoDrawableItem& item, double time) {
    // Starts from the grey of locked items; the item's own colour is written over it only when the
    // item is not locked.
    Colour outline = Colours::kLocked;
    if (!item.isLockedRecursive()) item.getOverlayColor(outline.data());
    // The concrete type picks the drawing; an item that is neither a stroke nor a Bezier adds
    // nothing.
    if (const auto* stroke = dynamic_cast<const RotoStrokeItem*>(&item))
        drawStroke(*stroke, outline, time);
    else if (const auto* shape = dynamic_cast<const Bezier*>(&item))
        drawShape(*shape, outline, time);
}

void Builder::drawStroke(const RotoStrokeItem& stroke, const Colour& outline, double time) {
    // Strokes show their centre line only under the select-all tool, and then only when they are
    // selected. Shapes are outlined whatever the tool or selection.
    if (_state.tool != eRotoToolSelectAll) return;
    bool selected = false;
    for (const RotoDrawableItemPtr& item : _state.selectedItems) selected = selected || item.get() == &stroke;
    if (!selected) return;
    std::list<StrokePoints> strokes;
    stroke.evaluateStroke(0, time, &strokes);
    // One strip for each evaluated sub-stroke, since a shared strip would join the end of one to
    // the start of the next. Pressure has no effect on the line.
    for (const StrokePoints& points : strokes) {
        std::vector<Point> vertices;
        vertices.reserve(points.size());
        for (const auto& [position, pressure] : points) vertices.push_back(position);
        line(Primitive::eLineStrip, outline, std::move(vertices));
    }
}

void Builder::drawShape(const Bezier& shape, const Colour& outline, double time) {
    Transform::Matrix3x3 transform;
    shape.getTransformAtTime(time, &transform);
    const bool finished = shape.isCurveFinished();
    line(Primitive::eLineStrip, outline, outlineOf(shape.getControlPoints(), finished, transform, time));
    if (_state.featherVisible)
        line(Primitive::eLineStrip, outline, outlineOf(shape.getFeatherPoints(), finished, transform, time), true);

    // Selection is decided by identity. Points come after both outlines in the list, so they are
    // painted over them; a locked shape keeps its outlines but shows no points, even when
    // selected.
    bool selected = false;
    for (const RotoDrawableItemPtr& item : _state.selectedItems) selected = selected || item.get() == &shape;
    if (selected && !shape.isLockedRecursive()) drawPoints(shape, outline, time);
}

void Builder::drawPoints(const Bezier& shape, const Colour& outline, double time) {
    // Copied into vectors because the loop below walks both lists by index and reaches for the
    // neighbours of a feather point.
    const std::vector<BezierCPPtr> cps(shape.getControlPoints().begin(), shape.getControlPoints().end());
    const std::vector<BezierCPPtr> fps(shape.getFeatherPoints().begin(), shape.getFeatherPoints().end());
    if (cps.empty()) return;
    Transform::Matrix3x3 transform;
    shape.getTransformAtTime(time, &transform);
    const bool clockwise = shape.isFeatherPolygonClockwiseOriented(true, time);
    const double sx = _viewport.pixelScaleX, sy = _viewport.pixelScaleY;
    const bool draggingPoints = _state.drag == State::eDragPoints;
    const bool onlyOnePair = _state.selectedCps.size() == 1;
    const RotoPointPair* firstPair = _state.selectedCps.empty() ? nullptr : &_state.selectedCps.front();
    const bool featherBarTool = _state.tool == eRotoToolSelectAll || _state.tool == eRotoToolSelectFeather;
    // Bars along the normals stand in for feather points that lie on their control point. They
    // need a closed shape and at least two points, because the direction is worked out from the
    // neighbours on either side.
    const bool barsOnNormals = _state.featherVisible && !shape.isOpenBezier() && featherBarTool && cps.size() >= 2;

    // Control and feather points are paired by index; stopping at the shorter list keeps both
    // lookups in range.
    const std::size_t count = std::min(cps.size(), fps.size());
    for (std::size_t i = 0; i < count; ++i) {
        const BezierCP& cp = *cps[i];
        const BezierCP& fp = *fps[i];
        const RotoMath::ControlPointValues cpValues = valuesOf(cp, time), fpValues = valuesOf(fp, time);
        const Point at = RotoMath::applyTransform(transform, cpValues.position);
        const Point featherAt = RotoMath::applyTransform(transform, fpValues.position);
        // False when the feather point equals its control point, in which case the point can still
        // get a bar along the normal at the end of the loop.
        const bool drawFeather = _state.featherVisible && !cp.equalsAtTime(true, time, kView0, fp);

        Colour colour = Colours::kPoint;
        bool colourChanged = false;
        // While a single pair is dragged, its tangents take this colour. The point itself does
        // not: the loop below passes the colour to drawSelectedCp() and then replaces it with the
        // highlight before the point is drawn.
        if (firstPair && holds(*firstPair, &cp) && onlyOnePair && draggingPoints) {
            colour = Colours::kDraggedTangents;
            colourChanged = true;
        }
        for (const RotoPointPair& pair : _state.selectedCps) {
            if (!holds(pair, &cp)) continue;
            // A pair may hold the control point in either half, so the other half is taken as the
            // feather side. Its tangents are drawn around `featherAt`, which relies on it being
            // the feather point of the same index.
            const BezierCPPtr& other = pair.first.get() == &cp ? pair.second : pair.first;
            drawSelectedCp(cp, at, transform, time, colour);
            if (drawFeather && other) drawSelectedCp(*other, featherAt, transform, time, colour);
            colour = Colours::kHighlight;
            colourChanged = true;
            // Stops at the first pair that holds the point, so its tangents are added once even if
            // it was picked twice.
            break;
        }
        // Added after the tangents, so the point covers the place where the handle line passes
        // through it.
        point(colour, at);

        colour = Colours::kPoint;
        if (firstPair && firstPair->first.get() == &fp && onlyOnePair && draggingPoints && !colourChanged)
            colour = Colours::kHighlight;

        const RotoPointPair& hoveredBar = _state.featherBarBeingHovered;
        const bool hovered = (hoveredBar.first && hoveredBar.first.get() == &fp) ||
                             (hoveredBar.second && hoveredBar.second.get() == &fp);
        // The dragged bar counts only while the drag is a feather bar drag; a pair left in the
        // state during another kind of drag does not light up. Hovering needs no such test.
        const bool barHighlighted =
            hovered || (_state.drag == State::eDragFeatherBar && holds(_state.featherBarBeingDragged, &fp));
        const Colour& barColour = barHighlighted ? Colours::kHighlight : outline;

        if (drawFeather) {
            point(colour, featherAt);
            line(Primitive::eLineStrip, barColour, {at, featherAt, featherBarEnd(at, featherAt, sx, sy)});
        } else if (barsOnNormals) {
            // Neighbours wrap around the closed shape: with four points, point 0 has neighbours 3
            // and 1, and point 3 has 2 and 0. With two points, both neighbours are the same one.
            const std::size_t previous = i == 0 ? fps.size() - 1 : i - 1;
            const std::size_t next = i + 1 == fps.size() ? 0 : i + 1;
            // `at` and `featherAt` have already been transformed, while the three sets of feather
            // values have not, which is why the transform is passed along with them.
            const Point pushed =
                RotoMath::expandToFeatherDistance(at, featherAt, kFeatherBarLength * sx, clockwise, transform,
                                                  valuesOf(*fps[previous], time), fpValues, valuesOf(*fps[next], time));
            line(Primitive::eLineStrip, barColour, {at, pushed});
        }
    }
}

void Builder::drawSelectedCp(const BezierCP& cp, const Point& at, const Transform::Matrix3x3& transform, double time,
                             const Colour& colour) {
    // The pointer tells which point is being dragged and the drag kind tells which of its two
    // tangents, so both are needed to highlight one end.
    const bool isDragged = _state.tangentBeingDragged.get() == &cp;
    const bool leftSelected = isDragged && _state.drag == State::eDragLeftTangent;
    const bool rightSelected = isDragged && _state.drag == State::eDragRightTangent;
    const RotoMath::ControlPointValues values = valuesOf(cp, time);
    const Point left = RotoMath::applyTransform(transform, values.left);
    const Point right = RotoMath::applyTransform(transform, values.right);
    // `at` must be the transformed position of `cp`, since a tangent end equal to it counts as
    // retracted and gets no dot and no handle.
    const bool drawLeft = left != at;
    const bool drawRight = right != at;

    if (drawLeft)
        add(Primitive::ePoints, leftSelected ? Colours::kHighlight : colour, kItemPointSize, {left}, false, true);
    if (drawRight)
        add(Primitive::ePoints, rightSelected ? Colours::kHighlight : colour, kItemPointSize, {right}, false, true);
    // One strip runs from left to right through the point. With a single tangent it has two
    // vertices; with none, just the point, and no line is drawn.
    std::vector<Point> handles;
    if (drawLeft) handles.push_back(left);
    handles.push_back(at);
    if (drawRight) handles.push_back(right);
    if (handles.size() > 1) line(Primitive::eLineStrip, colour, std::move(handles));
}

/// A double-headed straight arrow, or a bent one around a corner, of `s` canonical units per screen pixel.
void appendArrow(Builder& builder, const Point& centre, double degrees, bool bent, bool hovered, double s) {
    const Colour& colour = hovered ? Colours::kArrowHovered : Colours::kArrow;
    // Arrow shapes are written in screen pixels around the origin, then scaled, turned and moved
    // to `centre`, in that order. At 0.5 units per pixel, the tip at (0, 10) ends up 5 units from
    // the centre.
    auto place = [&](std::initializer_list<Point> points) {
        std::vector<Point> out;
        for (const Point& p : points) out.push_back(rotated({p.x * s, p.y * s}, degrees, centre));
        return out;
    };
    if (!bent) {
        builder.line(Primitive::eLines, colour, place({{0, 10}, {0, -10}}));
        builder.line(Primitive::eTriangles, colour, place({{0, -10}, {3, -6}, {-3, -6}, {0, 10}, {-3, 6}, {3, 6}}));
    } else {
        // At 0 degrees the elbow sits on the centre with one arm down and one to the right, which
        // wraps the top left corner of the box; other corners are reached by turning it.
        builder.line(Primitive::eLineStrip, colour, place({{0, -5}, {0, 0}, {5, 0}}));
        builder.line(Primitive::eTriangles, colour, place({{0, -9}, {-3, -5}, {3, -5}, {9, 0}, {5, -3}, {5, 3}}));
    }
}

}  // namespace

RotoOverlayViewport RotoOverlayViewport::of(const OverlaySupport& viewport) {
    RotoOverlayViewport v;
    viewport.getPixelScale(v.pixelScaleX, v.pixelScaleY);
    v.devicePixelRatio = viewport.getScreenPixelRatio();
    // Written as a negated comparison so that NaN is caught along with zero and negative ratios;
    // all of them fall back to 1.
    if (!(v.devicePixelRatio > 0.)) v.devicePixelRatio = 1.;
    v.visible = viewport.getViewportRect();
    viewport.getCursorPosition(v.cursor.x, v.cursor.y);
    return v;
}

Point featherBarEnd(const Point& control, const Point& feather, double pixelScaleX, double pixelScaleY) {
    const double dx = feather.x - control.x, dy = feather.y - control.y;
    const double d = std::sqrt(dx * dx + dy * dy);
    // Without a direction there is nothing to extend, and the division below would be by zero.
    if (d == 0.) return feather;
    // Stretches the vector from the control point. With control (0, 0), feather (3, 4) and both
    // scales 1, d is 5 and the factor 25 / 5, so the bar ends at (15, 20), 20 beyond the feather
    // point.
    return {control.x + dx * (kFeatherBarLength * pixelScaleX + d) / d,
            control.y + dy * (kFeatherBarLength * pixelScaleY + d) / d};
}

std::vector<Point> ellipseVertices(double cx, double cy, double radiusX, double radiusY) {
    constexpr int kVertices = 40;
    std::vector<Point> vertices;
    vertices.reserve(kVertices);
    // Vertices are 9 degrees apart and the first is not repeated at the end; draw them as
    // eLineLoop to close the outline.
    for (int k = 0; k < kVertices; ++k) {
        const double a = 2. * kPi * k / kVertices;
        vertices.push_back({cx + std::cos(a) * radiusX, cy + std::sin(a) * radiusY});
    }
    return vertices;
}

void appendSelectedPointsBox(const RotoOverlayState& state, const RotoOverlayViewport& viewport,
                             RotoOverlayPrimitives* out) {
    Builder builder(state, viewport, out);
    const double sx = viewport.pixelScaleX, sy = viewport.pixelScaleY;
    // The y axis points up, so `top` is the larger value. The clamping of the cross-hair relies on
    // left <= right and bottom <= top.
    const double left = state.bboxLeft, right = state.bboxRight, top = state.bboxTop, bottom = state.bboxBottom;
    const double midX = (left + right) / 2., midY = (top + bottom) / 2.;

    builder.line(Primitive::eLineLoop, Colours::kBox, {{left, bottom}, {left, top}, {right, top}, {right, bottom}});
    // Each arm is cut at the box edge. In a box from 0 to 10 at scale 1, the horizontal arm would
    // run from -3 to 13 and is drawn from 0 to 10.
    builder.line(Primitive::eLines, Colours::kBox,
                 {{std::max(midX - kCrossHairHalfLength * sx, left), midY},
                  {std::min(midX + kCrossHairHalfLength * sx, right), midY},
                  {midX, std::max(midY - kCrossHairHalfLength * sy, bottom)},
                  {midX, std::min(midY + kCrossHairHalfLength * sy, top)}});
    builder.add(Primitive::ePoints, Colours::kBox, kBoxPointSize,
                {{left, top},
                 {right, top},
                 {right, bottom},
                 {left, bottom},
                 {midX, top},
                 {right, midY},
                 {midX, bottom},
                 {left, midY}});
    // The box, cross-hair and handle points stay visible during a handle drag; the arrows are left
    // out.
    if (state.drag == State::eDragBoxHandle) return;

    const double d = kArrowDistance * sx;
    const bool rotate = state.rotateAndSkew;
    struct Handle {
        State::BoxHandle handle;
        Point centre;
        double degrees;
        bool bent;
    };
    const double e = kBentArrowDistance * sx;
    // Straight arrows on the sides point across their edge for scaling and along it for skewing,
    // hence the 90 degree swap. Corners get a diagonal arrow for scaling and a bent one, set
    // closer to the box, for rotating.
    const Handle handles[] = {
        {State::eHandleMidTop, {midX, top + d}, rotate ? 90. : 0., false},
        {State::eHandleMidRight, {right + d, midY}, rotate ? 0. : 90., false},
        {State::eHandleMidBtm, {midX, bottom - d}, rotate ? 90. : 0., false},
        {State::eHandleMidLeft, {left - d, midY}, rotate ? 0. : 90., false},
        rotate ? Handle{State::eHandleTopLeft, {left - e, top + e}, 0., true}
               : Handle{State::eHandleTopLeft, {left - d, top + d}, 45., false},
        rotate ? Handle{State::eHandleTopRight, {right + e, top + e}, -90., true}
               : Handle{State::eHandleTopRight, {right + d, top + d}, -45., false},
        rotate ? Handle{State::eHandleBtmRight, {right + e, bottom - e}, -180., true}
               : Handle{State::eHandleBtmRight, {right + d, bottom - d}, 45., false},
        rotate ? Handle{State::eHandleBtmLeft, {left - e, bottom - e}, 90., true}
               : Handle{State::eHandleBtmLeft, {left - d, bottom - d}, -45., false},
    };
    for (const Handle& h : handles)
        appendArrow(builder, h.centre, h.degrees, h.bent, state.hoveredHandle == h.handle, sy);
}

RotoOverlayPrimitives buildRotoOverlay(const RotoOverlayState& state, const std::list<RotoDrawableItemPtr>& items,
                                       double time, const RotoOverlayViewport& viewport) {
    RotoOverlayPrimitives out;
    Builder builder(state, viewport, &out);
    // Null and deactivated items are skipped. The list order becomes the painting order, so later
    // items lie on top.
    for (const RotoDrawableItemPtr& item : items)
        if (item && item->isGloballyActivated()) builder.drawItem(*item, time);

    const bool brushRole = isRotoPaintingRole(state.role);
    const RectD& visible = viewport.visible;
    const Point& cursor = viewport.cursor;
    // Half-open test: a pointer exactly on the right or top edge counts as outside.
    const bool cursorInside =
        visible.x1 <= cursor.x && cursor.x < visible.x2 && visible.y1 <= cursor.y && cursor.y < visible.y2;
    // The viewport's cursor only decides whether the brush is shown; where it is drawn comes from
    // the state's own positions.
    if (state.paintNode && brushRole && state.tool != eRotoToolPencil && cursorInside) {
        // The brush size is a diameter in canonical units, so the circle grows with the zoom: a
        // size of 25 gives a radius of 12.5.
        const double halfSize = state.brushSize * 0.5;
        const double opacity = state.brushOpacity;
        const bool sizing = state.drag == State::eDragBrushSize || state.drag == State::eDragBrushOpacity;
        // While size or opacity is being dragged, the circle stays where the drag began instead of
        // following the pointer.
        const Point centre = sizing ? state.brushDragOrigin : state.lastMousePos;
        const bool cloneMarker = (state.tool == eRotoToolClone || state.tool == eRotoToolReveal) &&
                                 (state.cloneOffset.x != 0. || state.cloneOffset.y != 0.);
        // A black shadow one screen pixel right and down, then the cursor itself.
        for (const int level : {0, 1}) {
            const Point shift = level == 0 ? Point{viewport.pixelScaleX, -viewport.pixelScaleY} : Point{};
            const Point c{centre.x + shift.x, centre.y + shift.y};
            // Opacity is shown as brightness, not as transparency: 0.6 gives a 0.6 grey with alpha
            // 1. At level 0 the product is black, which makes the shadow.
            const Colour circle{level * opacity, level * opacity, level * opacity, 1.};
            builder.line(Primitive::eLineLoop, circle, ellipseVertices(c.x, c.y, halfSize, halfSize));
            if (!cloneMarker) continue;
            const double grey = level * opacity * 0.5;
            const Point source{c.x + state.cloneOffset.x, c.y + state.cloneOffset.y};
            std::vector<Point> lines;
            // The link from brush to source appears only while the offset is dragged. eLines takes
            // vertices in pairs, so its two must go in together to keep the cross arms below
            // paired correctly.
            if (state.drag == State::eDragCloneOffset) lines = {c, source};
            lines.insert(lines.end(), {{source.x, source.y - halfSize},
                                       {source.x, source.y + halfSize},
                                       {source.x - halfSize, source.y},
                                       {source.x + halfSize, source.y}});
            builder.line(Primitive::eLines, {grey, grey, grey, 1.}, std::move(lines));
            builder.line(Primitive::eLineLoop, {grey, grey, grey, 1.},
                         ellipseVertices(source.x, source.y, halfSize, halfSize));
        }
    }

    // Added last, so the box and its arrows are painted over the shapes and the brush cursor.
    if (state.showCpsBbox) appendSelectedPointsBox(state, viewport, &out);
    return out;
}

}  // namespace Ombrix
