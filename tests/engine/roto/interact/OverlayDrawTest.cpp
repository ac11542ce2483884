/*
 * Checks, without an OpenGL context, which primitives the roto overlay consists of: their mode,
 * colour, size and vertices. The fixture supplies a selected square from (10, 10) to (30, 30); a
 * test changes the shape, the state or the viewport, builds the list again and searches it by
 * position, colour or mode. The state and the viewport persist within a test, so later steps build
 * on earlier ones, and iterators into a list end with the next build. The selected points' box,
 * the feather bar's end and the ellipse are also tested through their own functions.
 */
#include "engine/roto/model/RotoStrokeItem.h"
#include "tests/engine/roto/interact/OverlayTest.h"

namespace Ombrix::Test {
namespace {

namespace Colours = RotoOverlayColours;
using Primitive = RotoOverlayPrimitive;

// The same values that the fixture gives the shape as its overlay colour. Colours are compared
// exactly, so the two must change together.
const Colour kOwn{0.1, 0.2, 0.3, 1.};

bool isStippled(const Primitive& p) {
    return p.stipple;
}

TEST_F(RotoOverlayTest, OutlinesShowAlwaysAndPointsOnlyOnASelectedUnlockedShape) {
    // The third row shows that a lock wins over selection: the outline takes the locked colour and
    // the corner loses its point. The first row keeps the outline although nothing is selected.
    struct Case {
        bool selected, locked, featherVisible;
        Colour outline;
        std::size_t cornerPoints;  ///< point primitives at the first corner
    } const cases[] = {
        {false, false, true, kOwn, 0},
        {true, false, true, kOwn, 1},
        {true, true, true, Colours::kLocked, 0},
        {true, false, false, kOwn, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.selected << c.locked << c.featherVisible);
        // One shape serves all rows, so the lock is written for false as well; otherwise a locked
        // row would leak into the next one.
        shape->setLocked(c.locked, false, RotoItem::eSelectionReasonOther);
        state.selectedItems.clear();
        if (c.selected) state.selectedItems = {shape};
        state.featherVisible = c.featherVisible;
        const RotoOverlayPrimitives primitives = build();
        ASSERT_FALSE(primitives.empty());
        const Primitive& outline = primitives.front();
        EXPECT_EQ(outline.mode, Primitive::eLineStrip);
        EXPECT_EQ(outline.colour, c.outline);
        // The width at a device pixel ratio of 1; SizesFollowTheDevicePixelRatio expects twice
        // this at a ratio of 2.
        EXPECT_EQ(outline.size, 1.5);
        for (const Point corner : {Point{10, 10}, Point{30, 10}, Point{30, 30}, Point{10, 30}})
            EXPECT_TRUE(std::any_of(outline.vertices.begin(), outline.vertices.end(),
                                    [&](const Point& v) { return near(v, corner); }));
        // The feather curve is dashed, in the outline's colour, and only while the feather shows.
        EXPECT_EQ(countIf(primitives, isStippled), c.featherVisible ? 1u : 0u);
        // The feather point still lies on its control point here, so a selected corner yields one
        // point primitive, not two, even while the feather shows.
        const std::vector<Colour> corner = pointColoursAt(primitives, {10, 10});
        EXPECT_EQ(corner.size(), c.cornerPoints);
        for (const Colour& colour : corner) EXPECT_EQ(colour, Colours::kPoint);
    }
}

TEST_F(RotoOverlayTest, AProjectiveTransformPlacesPointsAndHandlesWhereTheOutlineRuns) {
    // The last row makes w = 1 + 0.01 * x, so the divisor differs from point to point: 1.1 at x =
    // 10 and 1.3 at x = 30. Code that left out the division would still draw the corner at (30,
    // 10).
    shape->setExtraMatrix(false, 0, Transform::Matrix3x3(1, 0, 0, 0, 1, 0, 0.01, 0, 1));
    // Pulls the left handle 10 units below point 1, so that it is drawn apart from the point and
    // its own projection can be checked.
    shape->setLeftBezierPoint(1, 0, 30, 0);
    state.selectedCps = {pair(1)};
    const RotoOverlayPrimitives primitives = build();
    // (30, 10, 1) becomes (30, 10, 1.3), drawn at (30 / 1.3, 10 / 1.3); the handle (30, 0) at (30 / 1.3, 0).
    const Point point{30 / 1.3, 10 / 1.3};
    // Comparing with a one-element list also proves that nothing else is drawn there: the right
    // handle, which coincides with the point, adds no second primitive.
    EXPECT_EQ(pointColoursAt(primitives, point), std::vector<Colour>{Colours::kHighlight});
    EXPECT_EQ(pointColoursAt(primitives, {30 / 1.3, 0}), std::vector<Colour>{Colours::kPoint});
    const auto& outline = primitives.front().vertices;
    EXPECT_TRUE(near(outline.front(), {10 / 1.1, 10 / 1.1}));
    EXPECT_TRUE(std::any_of(outline.begin(), outline.end(), [&](const Point& v) { return near(v, point); }));
}

TEST_F(RotoOverlayTest, ASelectedPointShowsItsDistinctTangentsInTheColourOfTheDrag) {
    shape->setLeftBezierPoint(1, 0, 30, 5);  // the right handle stays on the point
    const BezierCPPtr cp = shape->getControlPointAtIndex(1);
    state.selectedCps = {pair(1)};
    // Dragging the left tangent highlights its handle but not the line. Dragging the right one
    // changes nothing visible, because that handle lies on the point and is not drawn. Dragging
    // whole points recolours both handle and line.
    struct Case {
        RotoOverlayState::Drag drag;
        Colour handle, line;
    } const cases[] = {
        {RotoOverlayState::eDragNone, Colours::kPoint, Colours::kPoint},
        {RotoOverlayState::eDragLeftTangent, Colours::kHighlight, Colours::kPoint},
        {RotoOverlayState::eDragRightTangent, Colours::kPoint, Colours::kPoint},
        {RotoOverlayState::eDragPoints, Colours::kDraggedTangents, Colours::kDraggedTangents},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drag);
        state.drag = c.drag;
        // Set in all rows, including the one without a drag, so the colours must follow the kind
        // of drag and not merely the presence of this point.
        state.tangentBeingDragged = cp;
        const RotoOverlayPrimitives primitives = build();
        EXPECT_EQ(pointColoursAt(primitives, {30, 5}), std::vector<Colour>{c.handle});
        // The tangent line leaves out the handle that lies on the point.
        const auto line = std::find_if(primitives.begin(), primitives.end(), [](const Primitive& p) {
            // The outline is a line strip too, but starts at the corner (10, 10); a first vertex
            // on the handle tells the tangent line apart. The emptiness test has to come before
            // front().
            return p.mode == Primitive::eLineStrip && !p.vertices.empty() && near(p.vertices.front(), {30, 5});
        });
        ASSERT_NE(line, primitives.end());
        EXPECT_EQ(line->vertices.size(), 2u);
        EXPECT_TRUE(near(line->vertices.back(), {30, 10}));
        EXPECT_EQ(line->colour, c.line);
        EXPECT_EQ(pointColoursAt(primitives, {30, 10}), std::vector<Colour>{Colours::kHighlight});
    }
}

TEST_F(RotoOverlayTest, FeatherBarsReachTwentyScreenPixelsBeyondTheFeather) {
    viewport.pixelScaleX = viewport.pixelScaleY = 2;
    // The feather is offset by (-3, -4), a length of 5. Twenty screen pixels at 2 units each add
    // 40, so the whole bar is 45 long, nine times the offset, and ends at (-17, -26).
    setFeather(0, 7, 6);  // 5 units from (10, 10): the bar ends 40 + 5 units from it
    // Takes the list by reference because the iterator it returns points into the caller's list; a
    // copy would leave it dangling.
    auto barOf = [](const RotoOverlayPrimitives& primitives) {
        return std::find_if(primitives.begin(), primitives.end(), [](const Primitive& p) {
            return p.mode == Primitive::eLineStrip && p.vertices.size() == 3 && near(p.vertices[1], {7, 6});
        });
    };
    RotoOverlayPrimitives primitives = build();
    auto bar = barOf(primitives);
    ASSERT_NE(bar, primitives.end());
    EXPECT_TRUE(near(bar->vertices[0], {10, 10}));
    EXPECT_TRUE(near(bar->vertices[2], {10 - 3 * 9, 10 - 4 * 9}));
    EXPECT_EQ(bar->colour, kOwn);
    EXPECT_EQ(pointColoursAt(primitives, {7, 6}), std::vector<Colour>{Colours::kPoint});

    state.featherBarBeingHovered = pair(0);
    primitives = build();
    // The rebuilt list has invalidated the old iterator, so the bar must be looked up again before
    // it is used.
    bar = barOf(primitives);
    ASSERT_NE(bar, primitives.end());
    EXPECT_EQ(bar->colour, Colours::kHighlight);

    // The bar is still marked as hovered here, yet hiding the feather removes both the bar and the
    // feather point.
    state.featherVisible = false;
    primitives = build();
    EXPECT_EQ(barOf(primitives), primitives.end());
    EXPECT_TRUE(pointColoursAt(primitives, {7, 6}).empty());
}

TEST_F(RotoOverlayTest, AFeatherOnItsPointShowsABarOnTheNormalOnlyWithTheSelectAndFeatherTools) {
    viewport.pixelScaleX = viewport.pixelScaleY = 2;
    // Builds afresh on each call, so it sees the current tool, and copies the bars because the
    // built list dies with the loop. A bar on the normal has two vertices, the point and the end,
    // where a bar through a separate feather point has three.
    auto normalBars = [&]() {
        std::vector<Primitive> bars;
        for (const Primitive& p : build())
            if (p.mode == Primitive::eLineStrip && p.vertices.size() == 2 && near(p.vertices[0], {30, 10}))
                bars.push_back(p);
        return bars;
    };
    for (const RotoToolEnum tool : {eRotoToolSelectAll, eRotoToolSelectFeather}) {
        state.tool = tool;
        const std::vector<Primitive> bars = normalBars();
        ASSERT_EQ(bars.size(), 1u) << tool;
        const Point& end = bars[0].vertices[1];
        // 20 screen pixels at 2 canonical units each.
        EXPECT_NEAR(std::hypot(end.x - 30, end.y - 10), 40, 1e-6);
        // Outwards: away from the square's inside.
        EXPECT_TRUE(end.x > 30 || end.y < 10);
    }
    state.tool = eRotoToolSelectPoints;
    EXPECT_TRUE(normalBars().empty());
}

TEST_F(RotoOverlayTest, TheBoxOfSelectedPointsLosesItsArrowsWhileAHandleIsDragged) {
    state.showCpsBbox = true;
    // Four units wide and 20 high, with its centre at (2, 20). The cross-hair's vertical arms
    // reach 8 units either way, while the horizontal ones are cut to the half width of 2.
    state.bboxLeft = 0, state.bboxRight = 4, state.bboxTop = 30, state.bboxBottom = 10;
    state.hoveredHandle = RotoOverlayState::eHandleMidRight;
    auto triangles = [](const RotoOverlayPrimitives& p) {
        return countIf(p, [](const Primitive& q) { return q.mode == Primitive::eTriangles; });
    };
    RotoOverlayPrimitives box;
    appendSelectedPointsBox(state, viewport, &box);
    ASSERT_GE(box.size(), 3u);
    EXPECT_EQ(box[0].mode, Primitive::eLineLoop);
    EXPECT_EQ(box[0].colour, Colours::kBox);
    // The cross-hair stays inside a box narrower than it.
    ASSERT_EQ(box[1].mode, Primitive::eLines);
    EXPECT_TRUE(near(box[1].vertices[0], {0, 20}));
    EXPECT_TRUE(near(box[1].vertices[1], {4, 20}));
    EXPECT_TRUE(near(box[1].vertices[2], {2, 12}));
    EXPECT_TRUE(near(box[1].vertices[3], {2, 28}));
    EXPECT_EQ(box[2].size, 5.);
    EXPECT_EQ(box[2].vertices.size(), 8u);
    EXPECT_EQ(triangles(box), 8u);
    // The hovered middle-right arrow is green and lies across the edge, 15 pixels right of it.
    std::vector<Primitive> green;
    for (const Primitive& p : box)
        if (p.colour == Colours::kArrowHovered) green.push_back(p);
    // The hovered arrow takes two primitives. The first holds the ends of its shaft, centred at x
    // = 4 + 15 = 19 and reaching 10 to either side.
    ASSERT_EQ(green.size(), 2u);
    EXPECT_TRUE(near(green[0].vertices[0], {19 - 10, 20}));
    EXPECT_TRUE(near(green[0].vertices[1], {19 + 10, 20}));

    state.rotateAndSkew = true;
    // The function appends to the list it is given, so without clearing, the counts below would
    // include the previous box.
    box.clear();
    appendSelectedPointsBox(state, viewport, &box);
    EXPECT_EQ(countIf(box, [](const Primitive& p) { return p.mode == Primitive::eLineStrip; }), 4u)
        << "a bent arrow at each corner";

    state.drag = RotoOverlayState::eDragBoxHandle;
    box.clear();
    appendSelectedPointsBox(state, viewport, &box);
    // The box, its cross-hair and its handle points remain.
    EXPECT_EQ(box.size(), 3u);
    EXPECT_EQ(triangles(box), 0u);

    // Shown only when the interaction says so.
    state.showCpsBbox = false;
    EXPECT_EQ(triangles(build()), 0u);
}

TEST_F(RotoOverlayTest, TheBrushCursorFollowsThePointerInsideTheViewport) {
    // Without a selection, the line loops counted below come from the brush alone.
    state.selectedItems.clear();
    state.role = eRotoRolePaintBrush;
    state.tool = eRotoToolPaintSolid;
    state.brushSize = 10;
    state.brushOpacity = 0.5;
    state.lastMousePos = {40, 40};
    state.brushDragOrigin = {60, 60};
    // Unequal scales, so that swapping the axes in the shadow's offset would show.
    viewport.pixelScaleX = 2, viewport.pixelScaleY = 3;
    auto circles = [&]() {
        std::vector<Primitive> loops;
        for (const Primitive& p : build())
            if (p.mode == Primitive::eLineLoop) loops.push_back(p);
        return loops;
    };
    // The visible area is half open: its left and bottom edges count as inside, its right and top
    // edges (100 here) as outside.
    struct Case {
        Point cursor;
        bool drawn;
    } const cases[] = {{{50, 50}, true}, {{0, 0}, true}, {{100, 50}, false}, {{50, 100}, false}, {{-1, 50}, false}};
    for (const Case& c : cases) {
        viewport.cursor = c.cursor;
        EXPECT_EQ(circles().size(), c.drawn ? 2u : 0u) << c.cursor.x << "," << c.cursor.y;
    }

    // This position only decides whether the circle is drawn; its centre is the state's last mouse
    // position, (40, 40).
    viewport.cursor = {50, 50};
    std::vector<Primitive> loops = circles();
    ASSERT_EQ(loops.size(), 2u);
    // The black shadow one screen pixel right and down, then white scaled by the opacity, of the brush's radius.
    EXPECT_EQ(loops[0].colour, (Colour{0, 0, 0, 1}));
    EXPECT_TRUE(near(loops[0].vertices[0], {40 + 5 + 2, 40 - 3}));
    EXPECT_EQ(loops[1].colour, (Colour{0.5, 0.5, 0.5, 1}));
    EXPECT_TRUE(near(loops[1].vertices[0], {45, 40}));
    EXPECT_EQ(loops[1].vertices.size(), 40u);

    state.drag = RotoOverlayState::eDragBrushSize;
    EXPECT_TRUE(near(circles()[1].vertices[0], {65, 60})) << "centred where the drag started";
    // Back to no drag, so that the clone circles are measured from the mouse position again and
    // not from the drag's origin.
    state.drag = RotoOverlayState::eDragNone;

    // The clone source: a cross and a circle at the offset, unless the offset is zero.
    state.role = eRotoRoleClone;
    state.tool = eRotoToolClone;
    state.cloneOffset = {0, 0};
    EXPECT_EQ(circles().size(), 2u);
    state.cloneOffset = {-20, 0};
    loops = circles();
    ASSERT_EQ(loops.size(), 4u);
    // Half the brush circle's 0.5. The source's circle lies at 40 - 20 = 20, so its first vertex
    // is at 20 + 5 = 25.
    EXPECT_EQ(loops[3].colour, (Colour{0.25, 0.25, 0.25, 1}));
    EXPECT_TRUE(near(loops[3].vertices[0], {25, 40}));

    for (const RotoToolEnum tool : {eRotoToolPencil}) {
        state.role = eRotoRolePaintBrush;
        state.tool = tool;
        EXPECT_TRUE(circles().empty());
    }
    state.tool = eRotoToolPaintSolid;
    state.paintNode = false;
    EXPECT_TRUE(circles().empty()) << "the roto node has no brush";
}

TEST_F(RotoOverlayTest, AStrokeShowsOnlyWhenSelectedUnderTheSelectAllTool) {
    const RotoStrokeItemPtr stroke = context->makeStroke(eRotoStrokeTypeSolid, "Paint", false);
    stroke->appendPoint(true, RotoPoint{{50, 60}, 1., 0.});
    stroke->appendPoint(false, RotoPoint{{70, 80}, 1., 0.1});
    const double colour[4] = {0.9, 0.8, 0.7, 1.};
    stroke->setOverlayColor(colour);
    auto strokeLines = [&]() {
        // Passes the stroke as the only curve, so the fixture's square cannot add primitives; the
        // stroke's colour also differs from the square's.
        return countIf(buildRotoOverlay(state, {stroke}, 0, viewport), [](const Primitive& p) {
            return p.colour == Colour{0.9, 0.8, 0.7, 1.};
        });
    };
    struct Case {
        bool selected;
        RotoToolEnum tool;
        std::size_t lines;
    } const cases[] = {{true, eRotoToolSelectAll, 1}, {false, eRotoToolSelectAll, 0}, {true, eRotoToolSelectPoints, 0}};
    for (const Case& c : cases) {
        state.selectedItems.clear();
        if (c.selected) state.selectedItems = {stroke};
        state.tool = c.tool;
        EXPECT_EQ(strokeLines(), c.lines) << c.selected << " " << c.tool;
    }
}

TEST_F(RotoOverlayTest, SizesFollowTheDevicePixelRatio) {
    viewport.devicePixelRatio = 2;
    state.selectedCps = {pair(0)};
    const RotoOverlayPrimitives primitives = build();
    EXPECT_EQ(primitives.front().size, 3.);
    const auto point = std::find_if(primitives.begin(), primitives.end(),
                                    [](const Primitive& p) { return p.mode == Primitive::ePoints; });
    ASSERT_NE(point, primitives.end());
    // Points are 6 wide at a ratio of 1.
    EXPECT_EQ(point->size, 12.);
}

TEST(RotoOverlayGeometry, FeatherBarEndsAndEllipses) {
    // The direction is (0.6, 0.8) and the length 5 + 20, which gives (15, 20). In the next case
    // the vertical scale of 0.5 turns 20 pixels into 10 units.
    EXPECT_TRUE(near(featherBarEnd({0, 0}, {3, 4}, 1, 1), {3 * 5. / 5 + 3 * 20. / 5, 4 + 4 * 20. / 5}));
    EXPECT_TRUE(near(featherBarEnd({0, 0}, {0, 2}, 1, 0.5), {0, 2 + 10}));
    // A feather on its point has no direction, so the end is the point itself; a division by the
    // zero length would give NaN, which near() rejects.
    EXPECT_TRUE(near(featherBarEnd({1, 1}, {1, 1}, 1, 1), {1, 1}));
    const std::vector<Point> ellipse = ellipseVertices(5, 5, 2, 1);
    ASSERT_EQ(ellipse.size(), 40u);
    EXPECT_TRUE(near(ellipse[0], {7, 5}));
    // Forty vertices are 9 degrees apart, counter-clockwise from the right, so index 10 is the top
    // and index 20 the left.
    EXPECT_TRUE(near(ellipse[10], {5, 6}));
    EXPECT_TRUE(near(ellipse[20], {3, 5}));
}

}  // namespace
}  // namespace Ombrix::Test
