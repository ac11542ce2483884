/*
 * Checks the geometry behind dragging a track's pattern and search window, without a viewer or a
 * node. One function reshapes the whole shape in place, two others work out the result of moving a
 * single corner, and the last two project a point onto a line and scale the magnifier's zoom.
 * Nearly all cases start from the same square about the origin, so an expected value is a corner
 * plus the drag, clamped or mirrored.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/tracker/interact/TrackerPatternEdit.h"

namespace Ombrix {

// googletest finds this printer by the namespace of its argument, so it has to stand beside Point;
// in the test namespace below it would be missed and failures would not show readable coordinates.
inline void PrintTo(const Point& p, std::ostream* os) {
    *os << "(" << p.x << ", " << p.y << ")";
}

}  // namespace Ombrix

namespace Ombrix::Test {
namespace {

/// A square pattern of half-size 10 inside a search window of half-size 20, about the origin.
TrackPatternShape square() {
    // The pattern corners run clockwise from the top left, with y pointing up. The search window
    // is stored as two corners only, bottom left and top right; its other two borrow one
    // coordinate from each.
    return {{-10, 10}, {10, 10}, {10, -10}, {-10, -10}, {-20, -20}, {20, 20}};
}

void expectShape(const TrackPatternShape& got, const TrackPatternShape& want) {
    // The rows must stay in step with the names below and with the loop's count of six, because
    // the index ties them together.
    const std::pair<const Point*, const Point*> points[] = {{&got.topLeft, &want.topLeft},
                                                            {&got.topRight, &want.topRight},
                                                            {&got.bottomRight, &want.bottomRight},
                                                            {&got.bottomLeft, &want.bottomLeft},
                                                            {&got.searchBottomLeft, &want.searchBottomLeft},
                                                            {&got.searchTopRight, &want.searchTopRight}};
    const char* names[] = {"TL", "TR", "BR", "BL", "search BL", "search TR"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_DOUBLE_EQ(points[i].first->x, points[i].second->x) << names[i];
        EXPECT_DOUBLE_EQ(points[i].first->y, points[i].second->y) << names[i];
    }
}

TEST(TrackerPatternEdit, HandleDragsGrowSymmetricallyOrMoveOneSideWithControl) {
    // Without Control a drag is mirrored about the centre: (-2, 3) on the top left takes the
    // half-size from 10 by 10 to 12 by 13, and the search window grows alike from 20 by 20 to 22
    // by 23. With Control just the dragged corner or edge moves, and the search window follows
    // only where it stores that corner or side. An edge ignores the part of the drag that runs
    // along it, as 5 does in (5, -3) on the bottom edge.
    const struct {
        const char* what;
        TrackerMouseStateEnum state;
        Point delta;
        bool control;
        TrackPatternShape want;
    } cases[] = {
        {"pattern top-left, mirrored",
         eTrackerMouseStateDraggingPatternTopLeft,
         {-2, 3},
         false,
         {{-12, 13}, {12, 13}, {12, -13}, {-12, -13}, {-22, -23}, {22, 23}}},
        {"pattern top-left alone",
         eTrackerMouseStateDraggingPatternTopLeft,
         {-2, 3},
         true,
         {{-12, 13}, {10, 10}, {10, -10}, {-10, -10}, {-20, -20}, {20, 20}}},
        {"pattern top-right drags the search window's stored corner",
         eTrackerMouseStateDraggingPatternTopRight,
         {4, 1},
         true,
         {{-10, 10}, {14, 11}, {10, -10}, {-10, -10}, {-20, -20}, {24, 21}}},
        {"pattern bottom-left drags the other stored corner",
         eTrackerMouseStateDraggingPatternBottomLeft,
         {-1, -2},
         true,
         {{-10, 10}, {10, 10}, {10, -10}, {-11, -12}, {-21, -22}, {20, 20}}},
        {"pattern bottom edge, mirrored",
         eTrackerMouseStateDraggingPatternBottomEdge,
         {5, -3},
         false,
         {{-10, 13}, {10, 13}, {10, -13}, {-10, -13}, {-20, -23}, {20, 23}}},
        {"pattern left edge alone",
         eTrackerMouseStateDraggingPatternLeftEdge,
         {-3, 5},
         true,
         {{-13, 10}, {10, 10}, {10, -10}, {-13, -10}, {-23, -20}, {20, 20}}},
        {"search top-left, mirrored",
         eTrackerMouseStateDraggingSearchTopLeft,
         {-2, 3},
         false,
         {{-10, 10}, {10, 10}, {10, -10}, {-10, -10}, {-22, -23}, {22, 23}}},
        {"search top-left with Control: not a stored corner",
         eTrackerMouseStateDraggingSearchTopLeft,
         {-2, 3},
         true,
         square()},
        {"search bottom-right with Control", eTrackerMouseStateDraggingSearchBottomRight, {2, -3}, true, square()},
        {"search right edge alone",
         eTrackerMouseStateDraggingSearchRightEdge,
         {4, 9},
         true,
         {{-10, 10}, {10, 10}, {10, -10}, {-10, -10}, {-20, -20}, {24, 20}}},
        {"not a handle", eTrackerMouseStateDraggingCenter, {4, 9}, false, square()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The transform writes into the shape, so each case needs a fresh square or it would start
        // from the previous result.
        TrackPatternShape shape = square();
        transformPatternShape(c.state, c.delta, c.control, &shape);
        expectShape(shape, c.want);
    }
}

TEST(TrackerPatternEdit, ACornerMovedAloneStaysConvexAndInsideTheSearchWindow) {
    // Expected values are positions, not offsets. The top left at (-10, 10) dragged by (-30, 0)
    // would reach x = -40 and stops at the window's -20; the bottom right would reach (60, -60)
    // and is held in both directions at (20, -20).
    const struct {
        const char* what;
        TrackerMouseStateEnum corner;
        Point delta;
        Point want;
    } cases[] = {
        {"a free move", eTrackerMouseStateDraggingPatternTopLeft, {-3, 2}, {-13, 12}},
        {"clamped at the search window's left edge", eTrackerMouseStateDraggingPatternTopLeft, {-30, 0}, {-20, 10}},
        // Past the diagonal from top-right to bottom-left the quad would fold: the corner lands on that line, at the
        // foot of the perpendicular from (5, -5).
        {"pulled back onto the diagonal", eTrackerMouseStateDraggingPatternTopLeft, {15, -15}, {0, 0}},
        {"bottom-right clamped at the corner", eTrackerMouseStateDraggingPatternBottomRight, {50, -50}, {20, -20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The shape is only read; the function returns the new place of the one corner.
        const Point got = movePatternCorner(square(), c.corner, c.delta);
        EXPECT_NEAR(got.x, c.want.x, 1e-12);
        EXPECT_NEAR(got.y, c.want.y, 1e-12);
    }
}

TEST(TrackerPatternEdit, ASearchCornerMovedAloneNeverShrinksInsideThePattern) {
    // The top left of the search window is made of the bottom-left corner's x and the top-right
    // corner's y. From (-20, 20) the drag leads to (-5, 5), inside the pattern, so it stops at the
    // pattern's own corner (-10, 10): x = -10 goes to one stored point and y = 10 to the other.
    const SearchCornerMove inward = moveSearchCorner(square(), eTrackerMouseStateDraggingSearchTopLeft, {15, -15});
    EXPECT_EQ(inward.searchBottomLeft, (Point{-10, -20}));
    EXPECT_EQ(inward.searchTopRight, (Point{20, 10}));
    // The flags tell which stored coordinates the move concerns; the other two keep their values
    // of -20 and 20.
    EXPECT_TRUE(inward.bottomLeftX && inward.topRightY);
    EXPECT_FALSE(inward.bottomLeftY || inward.topRightX);

    // The bottom left is itself a stored corner, so both coordinates land in one point: (-20, -20)
    // plus (-4, -6). Outward there is no limit from the pattern.
    const SearchCornerMove outward = moveSearchCorner(square(), eTrackerMouseStateDraggingSearchBottomLeft, {-4, -6});
    EXPECT_EQ(outward.searchBottomLeft, (Point{-24, -26}));
    EXPECT_EQ(outward.searchTopRight, (Point{20, 20}));
    EXPECT_TRUE(outward.bottomLeftX && outward.bottomLeftY);
    EXPECT_FALSE(outward.topRightX || outward.topRightY);
}

TEST(TrackerPatternEdit, ProjectionOntoALineAndOntoCoincidentPoints) {
    // The foot of the perpendicular on the x axis keeps x and loses y.
    const Point foot = findLineIntersection({3, 7}, {0, 0}, {10, 0});
    EXPECT_EQ(foot, (Point{3, 0}));
    // On the line y = x, the point (2, 0) projects halfway along, to (1, 1).
    const Point diagonal = findLineIntersection({2, 0}, {0, 0}, {1, 1});
    EXPECT_DOUBLE_EQ(diagonal.x, 1.);
    EXPECT_DOUBLE_EQ(diagonal.y, 1.);
    // Two equal corners make no line: the result is that point, not a division by zero.
    const Point degenerate = findLineIntersection({3, 7}, {1, 2}, {1, 2});
    EXPECT_EQ(degenerate, (Point{1, 2}));
}

TEST(TrackerPatternEdit, TheMagnifierZoomFollowsTheDistanceToTheTrackWithinItsLimits) {
    const Point anchor{0, 0};
    // The zoom is multiplied by the new distance over the old one: 0.5 * 15 / 10 = 0.75. At
    // distance 40 the product is 2 and is cut to 1; at 0.1 it is 0.005 and is raised to 0.05. A
    // start on the anchor has distance zero, so the ratio cannot be formed and the zoom stays.
    const struct {
        double zoom;
        Point from, to;
        double want;
    } cases[] = {
        {0.5, {10, 0}, {15, 0}, 0.75},                                // half as far again
        {0.5, {10, 0}, {5, 0}, 0.25},   {0.5, {10, 0}, {40, 0}, 1.},  // at most 1
        {0.5, {10, 0}, {0, 0.1}, 0.05},                               // at least 0.05
        {0.5, {0, 0}, {30, 0}, 0.5},                                  // from the anchor itself: no reference distance
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(scaleMagWindowZoom(c.zoom, anchor, c.from, c.to), c.want);
}

}  // namespace
}  // namespace Ombrix::Test
