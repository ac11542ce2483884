/*
 * Checks which part of the roto overlay a mouse position falls on. The first tests select the
 * points of a square, which makes the interact compute their bounding box, and then probe its
 * handles, its middle and its inside. The last one calls the feather bar geometry directly, with
 * no node or selection. Positions are chosen just inside and just outside the limits, so moving a
 * limit slightly makes a case fail.
 */
#include <cmath>

#include "engine/roto/interact/RotoInteractGeometry.h"
#include "tests/engine/roto/interact/RotoInteractTest.h"

namespace Ombrix::Test {
namespace {

using RotoHits = RotoInteractTest;

TEST_F(RotoHits, TheBoxHandlesAnswerAtTheirAnchorsAndArrows) {
    const BezierPtr shape = square(context, 0, 0, 100);
    interact->setSelection({shape}, RotoPaintInteract::allPointsOf(shape));
    const std::pair<double, double> scale{1., 1.};
    // The box spans 0 to 100 with y pointing up, so its top left corner is (0, 100). The middle is
    // at (50, 50): 16 units off on both axes still moves the points, 17 units off on one axis does
    // not.
    const struct {
        QPointF pos;
        EventStateEnum expected;
    } cases[] = {
        {{0, 100}, eEventStateDraggingBBoxTopLeft},
        {{8, 92}, eEventStateDraggingBBoxTopLeft},
        {{-12.5, 102.5}, eEventStateDraggingBBoxTopLeft},  // the arrow's lower bounds are in
        {{-2.5, 112.5}, eEventStateNone},                  // its upper bounds are out
        {{50, 115}, eEventStateDraggingBBoxMidTop},
        {{115, 50}, eEventStateDraggingBBoxMidRight},
        {{50, -15}, eEventStateDraggingBBoxMidBtm},
        {{-15, 50}, eEventStateDraggingBBoxMidLeft},
        {{100, 0}, eEventStateDraggingBBoxBtmRight},
        {{66, 34}, eEventStateDraggingSelectedControlPoints},
        {{67, 50}, eEventStateNone},
        {{30, 30}, eEventStateNone},
    };
    for (const auto& c : cases)
        EXPECT_EQ(interact->isMouseInteractingWithCPSBbox(c.pos, 8., scale), c.expected)
            << c.pos.x() << ", " << c.pos.y();

    // With the sticky box anywhere strictly inside moves the points.
    setToggle("stickyBboxButton", true);
    EXPECT_EQ(interact->isMouseInteractingWithCPSBbox({30, 30}, 8., scale), eEventStateDraggingSelectedControlPoints);
    EXPECT_TRUE(interact->isWithinSelectedCpsBBox({1, 50}));
    EXPECT_FALSE(interact->isWithinSelectedCpsBBox({0, 50}));
    EXPECT_FALSE(interact->isWithinSelectedCpsBBox({50, 100}));

    // One point: the box is computed but answers nothing.
    interact->setSelection({shape}, {RotoPaintInteract::allPointsOf(shape).front()});
    EXPECT_FALSE(interact->isCpsBboxShown());
    EXPECT_EQ(interact->isMouseInteractingWithCPSBbox({0, 0}, 8., scale), eEventStateNone);
}

TEST_F(RotoHits, TheBoxCoversTheTangentHandles) {
    const BezierPtr shape = square(context, 0, 0, 100);
    // The tangent is set as an offset from the point at (0, 0), so it ends at x -40 and pushes the
    // left edge there, while the right edge stays at 100.
    shape->setLeftBezierPoint(0, 0, -40, 0);
    interact->setSelection({shape}, RotoPaintInteract::allPointsOf(shape));
    EXPECT_DOUBLE_EQ(interact->getSelectedCpsBbox().left(), -40);
    EXPECT_DOUBLE_EQ(interact->getSelectedCpsBbox().right(), 100);
}

// A hit needs a direction close to that of the bar and a position within its bounds widened by the
// tolerance. For (10, 2.9) the sine is 2.9 / 10.41 = 0.28, a hit; 3.2 gives 0.305, a miss. With
// tolerance 10 a bar ending at x 20 reaches to 30, so 29 is in and 31 is out.
TEST(RotoFeatherBar, AHitLiesAlongTheBarWithinItsWidenedBounds) {
    const struct {
        Point p1, p2;
        QPointF pos;
        bool hit;
    } cases[] = {
        {{0, 0}, {20, 0}, {10, 0}, true},     {{0, 0}, {20, 0}, {10, 2.9}, true},  // sine 0.28
        {{0, 0}, {20, 0}, {10, 3.2}, false},                                       // sine 0.305
        {{0, 0}, {20, 0}, {0, 0}, false},  // on the control point of a bar with a length
        {{0, 0}, {20, 0}, {29, 0}, true},     {{0, 0}, {20, 0}, {31, 0}, false},
        {{5, 5}, {5, 5}, {12, -3}, true},  // a bar of no length is hit anywhere near
        {{0, 0}, {0, -20}, {0.5, -10}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RotoInteractGeometry::isOnFeatherBar(c.p1, c.p2, c.pos, 10.), c.hit)
            << c.pos.x() << ", " << c.pos.y();
}

}  // namespace
}  // namespace Ombrix::Test
