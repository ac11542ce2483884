/*
 * Exercises Bezier shapes and their control points: keys, splits, moves, handles, picking, bounds
 * and copies. Points hold two sets of values, an internal one and one for the GUI, and a boolean
 * argument of the point getters picks the GUI set when true. While a RenderingFlagSetter lives,
 * edits reach the GUI set alone; dequeueGuiActions, or the next edit after the render, hands them
 * to the internal one. Many tests start from staticSquare, a closed shape without keys whose
 * points 0 to 3 are (0,0), (10,0), (10,10) and (0,10). The others build a shape with makeBezier,
 * which already holds its first point.
 */
#include <climits>
#include <memory>
#include <functional>
#include <set>
#include <vector>

#include "engine/base/geometry/Transform.h"
#include "engine/knobs/types/KnobBool.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/node/RenderingFlagSetter.h"
#include "engine/roto/undo/RotoPointRef.h"
#include "engine/serialization/RotoSerialization.h"
#include "tests/engine/roto/model/RotoModelTest.h"

namespace Ombrix::Test {
namespace {

using BezierTest = RotoModelTest;

// For results that pass through a division or a split, where rounding may differ in the last
// digits. The tolerance applies to each axis separately; other tests compare exactly.
bool near(const Point& a, const Point& b) {
    return std::abs(a.x - b.x) < 1e-9 && std::abs(a.y - b.y) < 1e-9;
}

// Takes one free-standing point through its states: no key, a key in both copies, a key in the GUI
// copy alone, and static again.
TEST_F(BezierTest, ControlPointKeysReachBothCopiesOnlyFromTheInternalCopy) {
    BezierCP point;
    double x = -1, y = -1;
    // The return value only says whether a key sits at that exact time. The coordinates are
    // written in either case, which the starting values of -1 make visible.
    EXPECT_FALSE(point.getPositionAtTime(false, 0, ViewIdx(0), &x, &y));
    EXPECT_EQ(Point({x, y}), Point({0, 0}));
    // Without keys the lookup returns the largest 32-bit integer as a double, not an error.
    EXPECT_EQ(point.getKeyframeTime(false, 0), 2147483647.);

    point.setPositionAtTime(false, 10, 1, 2);
    point.setLeftBezierPointAtTime(false, 10, 3, 4);
    point.setRightBezierPointAtTime(false, 10, 5, 6);
    EXPECT_TRUE(point.getPositionAtTime(false, 10, ViewIdx(0), &x, &y));
    // There are values at 11, carried over from the key at 10, but no key, so the answer is false.
    EXPECT_FALSE(point.getPositionAtTime(false, 11, ViewIdx(0), &x, &y));
    // The left handle too: a later commit of the GUI copy must not drop an internal key.
    EXPECT_TRUE(point.getLeftBezierPointAtTime(true, 10, ViewIdx(0), &x, &y));
    EXPECT_EQ(Point({x, y}), Point({3, 4}));
    EXPECT_TRUE(point.getRightBezierPointAtTime(true, 10, ViewIdx(0), &x, &y));

    // A write addressed to the GUI copy stays there, whereas the writes above to the internal copy
    // reached both.
    point.setPositionAtTime(true, 20, 7, 8);
    EXPECT_FALSE(point.hasKeyFrameAtTime(false, 20));
    EXPECT_TRUE(point.hasKeyFrameAtTime(true, 20));

    // Removing the last key leaves its values as static ones.
    point.removeKeyframe(false, 10);
    EXPECT_EQ(point.getKeyframesCount(false), 0);
    // Time 99 has no key, so the call returns false, yet it still delivers the left handle that
    // the removed key held.
    EXPECT_FALSE(point.getLeftBezierPointAtTime(false, 99, ViewIdx(0), &x, &y));
    EXPECT_EQ(Point({x, y}), Point({3, 4}));
}

TEST_F(BezierTest, ControlPointCopiesTakeTheInternalCopy) {
    FeatherPoint source;
    source.setPositionAtTime(false, 1, 2, 3);
    // Makes the two copies differ at the same time, (2,3) inside and (9,9) for the GUI, so the
    // result shows which one was copied.
    source.setPositionAtTime(true, 1, 9, 9);
    // The concrete class is chosen by hand, because constructing a BezierCP from a feather point
    // would slice it and lose its override of isFeatherPoint.
    const std::unique_ptr<BezierCP> copy =
        source.isFeatherPoint() ? std::make_unique<FeatherPoint>(source) : std::make_unique<BezierCP>(source);
    EXPECT_TRUE(copy->isFeatherPoint());
    double x, y;
    // Reads the GUI side of the new point: it must start from the source's internal (2,3), not
    // from the source's GUI value.
    copy->getPositionAtTime(true, 1, ViewIdx(0), &x, &y);
    EXPECT_EQ(Point({x, y}), Point({2, 3}));
    // Making a point static keeps its values at the time.
    copy->removeAnimation(false, 1);
    EXPECT_EQ(copy->getKeyframesCount(false), 0);
    copy->getPositionAtTime(false, 50, ViewIdx(0), &x, &y);
    EXPECT_EQ(Point({x, y}), Point({2, 3}));
}

TEST_F(BezierTest, NewPointsAreKeyedAtTheFirstPointsKeyOrStaticWithoutAutoKeying) {
    const BezierPtr shape = context->makeBezier(0, 0, "Bezier", 20, false);
    // Time 33 is passed on purpose: the new point must take its key from the first point, at 20,
    // so that all points of a shape share the same key times.
    const BezierCPPtr second = shape->addControlPoint(5, 5, 33);
    std::set<double> times;
    second->getKeyframeTimes(false, &times);
    EXPECT_EQ(times, std::set<double>({20}));
    shape->setCurveFinished(true);
    // A finished shape refuses further points with a null result, and the count stays at 2.
    EXPECT_FALSE(shape->addControlPoint(1, 1, 0));
    EXPECT_EQ(shape->getControlPointsCount(), 2);

    const BezierPtr still = staticSquare();
    EXPECT_EQ(still->getKeyframesCount(), 0);
    // With no key in the shape, any time gives the same position; 123 is arbitrary.
    EXPECT_EQ(position(still, 2, 123), Point({10, 10}));
}

TEST_F(BezierTest, SplittingASegmentKeepsBothOutlines) {
    const BezierPtr shape = staticSquare();
    // Push the feather of the first edge outwards, as a user would.
    shape->moveFeatherByIndex(0, 0, 0, -4);
    // Both ends of the edge now have their feather at y = -4, while the outline stays at y = 0.
    // Splitting halfway must therefore give (5,0) on the outline and (5,-4) on the feather.
    shape->moveFeatherByIndex(1, 0, 0, -4);
    shape->addControlPointAfterIndex(0, 0.5);
    ASSERT_EQ(shape->getControlPointsCount(), 5);
    EXPECT_TRUE(near(position(shape, 1, 0), {5, 0}));
    EXPECT_TRUE(near(featherPosition(shape, 1, 0), {5, -4})) << "the feather is split from its own segment";
    // Index -1 splits the closing segment and puts the point first.
    shape->addControlPointAfterIndex(-1, 0.5);
    // The closing segment runs from (0,10) back to (0,0), so its middle is (0,5). Being first, the
    // new point shifts every other index up by one.
    EXPECT_TRUE(near(position(shape, 0, 0), {0, 5}));
}

TEST_F(BezierTest, SplittingAKeyedSegmentKeysTheNewPointAtEveryKey) {
    const BezierPtr shape = context->makeBezier(0, 0, "Bezier", 10, false);
    shape->addControlPoint(10, 0, 10);
    shape->setKeyframe(20);
    // Point 1 is at (10,0) at frame 10 and at (10,10) at frame 20, while point 0 stays at the
    // origin. The midpoint thus differs per key, (5,0) and then (5,5), and a split computed at one
    // time alone would fail.
    shape->movePointByIndex(1, 20, 0, 10);
    shape->addControlPointAfterIndex(0, 0.5);
    std::set<double> times;
    shape->getControlPointAtIndex(1)->getKeyframeTimes(false, &times);
    EXPECT_TRUE(times.count(10) && times.count(20));
    EXPECT_TRUE(near(position(shape, 1, 10), {5, 0}));
    EXPECT_TRUE(near(position(shape, 1, 20), {5, 5}));
}

// The square has indices 0 to 3, so 4 and -1 lie just outside. The messages differ between methods
// and are pinned word for word.
TEST_F(BezierTest, IndexErrorsThrowTheirMessagesAndChangeNothing) {
    const BezierPtr shape = staticSquare();
    const std::pair<double, double> scale{1, 1};
    // The lambdas capture by reference and run later in the loop, within the lifetime of the shape
    // and the scale.
    const std::pair<std::function<void()>, std::string> cases[] = {
        {[&] { shape->addControlPointAfterIndex(4, 0.5); }, "Spline control point index out of range."},
        {[&] { shape->removeControlPointByIndex(4); }, "RotoSpline::atIndex: non-existent control point"},
        {[&] { shape->movePointByIndex(4, 0, 1, 1); }, "invalid index"},
        {[&] { shape->moveLeftBezierPoint(-1, 0, 1, 1); }, "invalid index"},
        {[&] { shape->setPointByIndex(4, 0, 1, 1); }, "RotoSpline::atIndex: non-existent control point"},
        {[&] { shape->setPointAtIndex(false, 4, 0, 0, 0, 0, 0, 0, 0); },
         "Bezier::setPointAtIndex: Index out of range."},
        {[&] { shape->removeFeatherAtIndex(4); }, "Bezier::removeFeatherAtIndex: Index out of range."},
        {[&] { shape->smoothPointAtIndex(4, 0, scale); }, "Bezier::smoothOrCuspPointAtIndex: Index out of range."},
    };
    for (const auto& [call, message] : cases) {
        try {
            call();
            // Reached only when the call returned without throwing; the failure is recorded and
            // the remaining cases still run.
            ADD_FAILURE() << "no error for " << message;
        } catch (const std::exception& error) {
            EXPECT_EQ(error.what(), message);
        }
        EXPECT_EQ(shape->getControlPointsCount(), 4) << message;
    }
    // An open shape has no segment after its last point.
    const BezierPtr open = context->makeBezier(0, 0, "Bezier", 0, true);
    // This shape has a single point, so index 0 exists but is also the last one; the exception
    // type is checked here instead of the message.
    EXPECT_THROW(open->addControlPointAfterIndex(0, 0.5), std::invalid_argument);
}

TEST_F(BezierTest, MovingAPointWithAutoKeyingKeysEveryPointAtTheNewFrame) {
    const BezierPtr shape = context->makeBezier(0, 0, "Bezier", 0, false);
    shape->addControlPoint(10, 0, 0);
    shape->addControlPoint(10, 10, 0);
    // Moves one point by (1,0) at a frame without a key. The whole shape must be keyed there,
    // feather points included.
    shape->movePointByIndex(0, 10, 1, 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(shape->getControlPointAtIndex(i)->hasKeyFrameAtTime(false, 10)) << i;
        EXPECT_TRUE(shape->getFeatherPointAtIndex(i)->hasKeyFrameAtTime(false, 10)) << i;
    }
    // An edit at another frame does not make the unmoved points drift at frame 10.
    shape->movePointByIndex(2, 20, 0, 5);
    // Point 2 goes to (10,15) at frame 20. Without its own key at 10 it would be interpolated from
    // frame 0 and read (10,12.5) here.
    EXPECT_EQ(position(shape, 2, 10), Point({10, 10}));
    EXPECT_EQ(position(shape, 0, 10), Point({1, 0}));
}

TEST_F(BezierTest, MovesGoThroughTheItemTransformAndRipple) {
    const BezierPtr shape = staticSquare();
    shape->getScaleKnob()->setValue(2., ViewSpec::all(), 0);
    // The move is given in displayed units. At a scale of 2, a displayed 10 is 5 in the shape's
    // own units, and 10 + 5 gives 15.
    shape->movePointByIndex(1, 0, 10, 0);
    EXPECT_EQ(position(shape, 1, 0), Point({15, 0}));

    // A projective extra matrix divides by the third coordinate in both directions.
    const BezierPtr projective = staticSquare();
    projective->setExtraMatrix(false, 0, Transform::Matrix3x3(1, 0, 0, 0, 1, 0, 0, 0, 2));
    // The matrix displays stored coordinates at half their size, so a point set at displayed
    // (10,10) has to be stored as (20,20).
    projective->setPointByIndex(2, 0, 10, 10);
    EXPECT_TRUE(near(position(projective, 2, 0), {20, 20}));

    // A singular transform cannot carry a move back: nothing is written.
    const BezierPtr flat = staticSquare();
    flat->getScaleKnob()->setValue(0., ViewSpec::all(), 0);
    flat->movePointByIndex(1, 0, 10, 0);
    EXPECT_EQ(position(flat, 1, 0), Point({10, 0}));

    context->setAutoKeyingEnabled(true);
    context->setRippleEditEnabled(true);
    const BezierPtr keyed = context->makeBezier(0, 0, "Bezier", 10, false);
    keyed->addControlPoint(10, 0, 10);
    keyed->setKeyframe(20);
    keyed->setKeyframe(30);
    keyed->movePointByIndex(1, 20, 1, 1);
    // With ripple edit on, the offset (1,1) made at frame 20 is added at every key, so point 1
    // goes from (10,0) to (11,1) at all three.
    for (const double t : {10., 20., 30.}) EXPECT_EQ(position(keyed, 1, t), Point({11, 1})) << t;
}

TEST_F(BezierTest, FeatherFollowsByLinkOrWhileItCoincides) {
    const BezierPtr shape = staticSquare();
    // The link is switched off so that following can only come from the two points coinciding.
    context->setFeatherLinkEnabled(false);
    shape->movePointByIndex(0, 0, 1, 1);
    EXPECT_EQ(featherPosition(shape, 0, 0), Point({1, 1})) << "a coinciding feather point follows";
    shape->moveFeatherByIndex(0, 0, 5, 0);
    // The feather stands at (6,1) since the line above and no longer coincides, so this move
    // leaves it behind.
    shape->movePointByIndex(0, 0, 1, 1);
    EXPECT_EQ(position(shape, 0, 0), Point({2, 2}));
    EXPECT_EQ(featherPosition(shape, 0, 0), Point({6, 1}));
    shape->removeFeatherAtIndex(0);
    // Removing the feather puts it back onto its control point instead of deleting it, so the
    // index stays valid.
    EXPECT_EQ(featherPosition(shape, 0, 0), Point({2, 2}));
}

TEST_F(BezierTest, EditsDuringARenderWaitInTheGuiCopy) {
    const BezierPtr shape = staticSquare();
    {
        // The scope bounds the render: its end destroys the setter, and only then may the edits be
        // handed over.
        const RenderingFlagSetter rendering(rotoNode);
        ASSERT_FALSE(shape->canSetInternalPoints());
        shape->movePointByIndex(0, 0, 5, 0);
        EXPECT_EQ(position(shape, 0, 0), Point({0, 0}));
        EXPECT_EQ(position(shape, 0, 0, true), Point({5, 0}));
    }
    shape->dequeueGuiActions();
    EXPECT_EQ(position(shape, 0, 0), Point({5, 0}));
    // Nothing is left after the first call, and the return value reports that.
    EXPECT_FALSE(shape->dequeueGuiActions());
}

// A shape closed during a render, after a move that turned it over: both copies end with the orientation of the
// points the user left, as when no render ran.
TEST_F(BezierTest, ClosingAShapeDuringARenderOrientsItByThePendingPoints) {
    // Builds the same square twice, with and without a render around the move and the closing, so
    // the two runs differ in nothing else.
    const auto closedAfterFlip = [&](bool rendering) {
        context->setAutoKeyingEnabled(false);
        const BezierPtr shape = context->makeBezier(0, 0, rendering ? "During" : "Without", 0, false);
        shape->addControlPoint(10, 0, 0);
        shape->addControlPoint(10, 10, 0);
        shape->addControlPoint(0, 10, 0);
        auto render = rendering ? std::make_unique<RenderingFlagSetter>(rotoNode) : nullptr;
        // Point 1 goes from (10,0) to (-30,5), which turns the polygon over: twice its signed area
        // changes from 200 to -250. Orienting by the internal points, still unmoved during a
        // render, would give the opposite answer.
        shape->movePointByIndex(1, 0, -40, 5);
        shape->setCurveFinished(true);
        // Ends the render before the edits are handed over; on the null pointer of the other run
        // this does nothing.
        render.reset();
        shape->dequeueGuiActions();
        return shape;
    };
    // The run without a render supplies the expectation, so the test does not depend on which
    // direction counts as clockwise.
    const bool expected = closedAfterFlip(false)->isFeatherPolygonClockwiseOriented(false, 0);
    const BezierPtr shape = closedAfterFlip(true);
    EXPECT_EQ(shape->isFeatherPolygonClockwiseOriented(false, 0), expected);
    EXPECT_EQ(shape->isFeatherPolygonClockwiseOriented(true, 0), expected);
}

/// Between the end of a render and the moment its end hands the edits made meanwhile to the shape, an edit works on
/// the shape with those edits: a key set during the render can be removed, a key set next keeps it, and a feather
/// removed lands on the point where the render's move left it.
TEST_F(BezierTest, AnEditBeforeARendersEditsAreHandedOverTakesThemFirst) {
    using Edit = std::function<void(Bezier&)>;
    using Probe = std::function<std::vector<double>(const BezierPtr&, bool gui)>;
    // Key times of point 0 in the chosen copy, ascending because they come out of a set. No keys
    // give an empty vector.
    const Probe keys = [](const BezierPtr& shape, bool gui) {
        std::set<double> times;
        shape->getControlPointAtIndex(0)->getKeyframeTimes(gui, &times);
        return std::vector<double>(times.begin(), times.end());
    };
    const Probe feather = [](const BezierPtr& shape, bool gui) {
        double x, y;
        shape->getFeatherPointAtIndex(0)->getPositionAtTime(gui, 0, ViewIdx(0), &x, &y);
        return std::vector<double>{x, y};
    };
    const struct {
        const char* name;
        // Run in this order, the first inside the render and the second after it, with no handover
        // in between.
        Edit duringRender, afterIt;
        Probe probe;
        std::vector<double> expected;
    } cases[] = {
        {"key removed", [](Bezier& s) { s.setKeyframe(5); }, [](Bezier& s) { s.removeKeyframe(5); }, keys, {}},
        {"another key set", [](Bezier& s) { s.setKeyframe(5); }, [](Bezier& s) { s.setKeyframe(15); }, keys, {5, 15}},
        {"feather removed", [](Bezier& s) { s.movePointByIndex(0, 0, 5, 0); }, [](Bezier& s) { s.removeFeatherAtIndex(0); },
         feather, {5, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BezierPtr shape = staticSquare();
        {
            const RenderingFlagSetter rendering(rotoNode);
            c.duringRender(*shape);
        }
        // The render is over, so direct edits are allowed again, but the first edit has not been
        // handed over yet.
        ASSERT_TRUE(shape->canSetInternalPoints());
        c.afterIt(*shape);
        EXPECT_EQ(c.probe(shape, true), c.expected);
        EXPECT_EQ(c.probe(shape, false), c.expected);
        // The results are probed again after the handover, which must not replay the render's edit
        // on top of the later one; otherwise the key removed at 5 would come back.
        shape->dequeueGuiActions();
        EXPECT_EQ(c.probe(shape, true), c.expected);
        EXPECT_EQ(c.probe(shape, false), c.expected);
    }
}

// During a render, and after it until its end hands its edits over to the shape.
TEST_F(BezierTest, SnapshotsAndRecordsTakenDuringARenderHoldThePendingEdits) {
    for (const bool renderEnded : {false, true}) {
        SCOPED_TRACE(renderEnded ? "render ended" : "rendering");
        const BezierPtr shape = staticSquare();
        // Held by pointer so that one of the two rounds can end the render early while the edit is
        // still pending.
        auto rendering = std::make_unique<RenderingFlagSetter>(rotoNode);
        shape->movePointByIndex(1, 0, 0, 5);
        if (renderEnded) rendering.reset();
        // The helper reads the internal values of the snapshot by default, so the pending (10,5)
        // must have become internal there, although the source still holds it for the GUI only.
        const BezierPtr snapshot = Bezier::makeCopy(*shape, nullptr);
        EXPECT_EQ(position(snapshot, 1, 0), Point({10, 5}));
        BezierSerialization record;
        shape->save(&record);
        // The second vertex of the record is point 1, the one that was moved.
        EXPECT_EQ(std::next(record.vertices.begin())->controlPoint.y.value, 5.);
        // The copy of the points that an undo of a point edit puts back.
        const RotoShapePoints points = RotoShapePoints::of(shape);
        ASSERT_GT(points.controls.size(), 1u);
        Point kept;
        points.controls[1]->getPositionAtTime(false, 0, ViewIdx(0), &kept.x, &kept.y);
        EXPECT_EQ(kept, Point({10, 5}));
    }
}

TEST_F(BezierTest, CuspingDrawsHandlesInAndCollapsesShortOnes) {
    const BezierPtr shape = staticSquare();
    // Handles of point 1 at 25 and 26 units, with one unit per viewer pixel.
    shape->setLeftBezierPoint(1, 0, 10 - 25, 0);
    shape->setRightBezierPoint(1, 0, 10, 26);
    shape->cuspPointAtIndex(1, 0, {1., 1.});
    EXPECT_EQ(left(shape, 1, 0), Point({10, 0})) << "25 pixels away, collapsed onto the point";
    // This handle is 26 units long, just over the limit, so it is shortened to nine tenths, 23.4,
    // instead of collapsing.
    EXPECT_TRUE(near(right(shape, 1, 0), {10, 0.9 * 26}));
}

TEST_F(BezierTest, SmoothingLengthensHandlesWhereTheyAreDrawn) {
    const BezierPtr shape = staticSquare();
    // Without this, a value set on the first scale dimension would not be limited to x.
    shape->getScaleUniformKnob()->setValue(false, ViewSpec::all(), 0);
    shape->getScaleKnob()->setValue(2., ViewSpec::all(), 0);
    shape->setRightBezierPoint(0, 0, 5, 0);
    shape->smoothPointAtIndex(0, 0, {1., 1.});
    // The handle starts 5 away from its point and grows by a tenth to 5.5, as stored in the
    // shape's own units.
    EXPECT_TRUE(near(right(shape, 0, 0), {5.5, 0}));
    // A collapsed handle is laid 25 viewer pixels along the curve, here the direction from point 3 to point 1.
    shape->getScaleKnob()->setValue(1., ViewSpec::all(), 0);
    shape->smoothPointAtIndex(2, 0, {1., 1.});
    const Point l = left(shape, 2, 0), r = right(shape, 2, 0);
    EXPECT_NEAR(std::hypot(r.x - 10, r.y - 10), 25, 1e-9);
    // The point is at (10,10), so the coordinates of the handles add up to 20 on each axis exactly
    // when the point lies midway between them.
    EXPECT_NEAR(l.x + r.x, 20, 1e-9) << "both handles on one line through the point";
    EXPECT_NEAR(l.y + r.y, 20, 1e-9);
}

TEST_F(BezierTest, TangentMovesWriteStaticValuesOnAShapeWithoutKeys) {
    const BezierPtr shape = staticSquare();
    shape->moveRightBezierPoint(0, 0, 3, 0);
    EXPECT_EQ(right(shape, 0, 0), Point({3, 0}));
    // The write changes the static values; creating a key here would animate a shape that had
    // none.
    EXPECT_EQ(shape->getKeyframesCount(), 0);
    Point feather;
    shape->getFeatherPointAtIndex(0)->getRightBezierPointAtTime(false, 0, ViewIdx(0), &feather.x, &feather.y);
    EXPECT_EQ(feather, Point({3, 0})) << "the linked feather handle follows";

    const Transform::Matrix3x3 halve(1, 0, 0, 0, 1, 0, 0, 0, 2);
    // The matrix divides by its last entry, 2, so point 2 goes from (10,10) to (5,5).
    shape->transformPoint(shape->getControlPointAtIndex(2), 0, &halve);
    EXPECT_EQ(position(shape, 2, 0), Point({5, 5}));
}

TEST_F(BezierTest, KeyOperations) {
    const BezierPtr shape = context->makeBezier(0, 0, "Bezier", 5, false);
    shape->addControlPoint(10, 0, 5);
    shape->setKeyframe(10);
    shape->setKeyframe(12.5);
    EXPECT_EQ(shape->getPreviousKeyframeTime(10), 5);
    // The next key is at 12.5 but the result is 12: the lookup returns whole frames, dropping the
    // fraction.
    EXPECT_EQ(shape->getNextKeyframeTime(10), 12);
    // INT_MAX and INT_MIN stand for no key after and no key before the given time.
    EXPECT_EQ(shape->getNextKeyframeTime(12.5), INT_MAX);
    EXPECT_EQ(shape->getPreviousKeyframeTime(5), INT_MIN);

    // Keys are indexed from 0 in time order, so index 1 is the key at 10, the one moved below.
    shape->setKeyFrameInterpolation(eKeyframeTypeConstant, 1);
    std::vector<double> events;
    // Removals are logged as negative times, so one vector shows both the kind of each signal and
    // their order.
    QObject::connect(shape.get(), &Bezier::keyframeRemoved, [&](double t) { events.push_back(-t); });
    QObject::connect(shape.get(), &Bezier::keyframeSet, [&](double t) { events.push_back(t); });
    // Moving a key onto its own time must not signal anything, least of all a removal.
    shape->moveKeyframe(10, 10);
    EXPECT_TRUE(events.empty());
    shape->moveKeyframe(10, 15);
    EXPECT_EQ(events, (std::vector<double>{-10, 15}));
    std::list<std::pair<double, KeyframeTypeEnum>> keys;
    shape->getControlPointAtIndex(1)->getKeyFrames(false, &keys);
    // The key passes the one at 12.5, so the list is in the new time order, and it takes its
    // constant interpolation along to 15.
    EXPECT_EQ(keys, (std::list<std::pair<double, KeyframeTypeEnum>>{
                        {5, eKeyframeTypeLinear}, {12.5, eKeyframeTypeLinear}, {15, eKeyframeTypeConstant}}));
}

TEST_F(BezierTest, EditsChangeTheRotoNodesHash) {
    const BezierPtr shape = staticSquare();
    const std::vector<std::pair<std::string, std::function<void()>>> edits = {
        {"move", [&] { shape->movePointByIndex(0, 0, 1, 0); }},
        {"interpolation", [&] { shape->setKeyFrameInterpolation(eKeyframeTypeConstant, 0); }},
        {"split", [&] { shape->addControlPointAfterIndex(0, 0.5); }},
        {"remove", [&] { shape->removeControlPointByIndex(0); }},
        {"opacity", [&] { shape->getOpacityKnob()->setValue(0.5, ViewSpec::all(), 0); }},
    };
    // The edits pile up on one shape, so each is compared with the hash just before it and not
    // with the initial one.
    for (const auto& [name, edit] : edits) {
        const std::uint64_t before = rotoNode->getHashValue();
        edit();
        // Pending events run before the hash is read again, so a change delivered through the
        // event queue counts too.
        processEvents();
        EXPECT_NE(rotoNode->getHashValue(), before) << name;
    }
}

TEST_F(BezierTest, OrientationFollowsThePolygonAndFlipsUnderAMirror) {
    const BezierPtr shape = staticSquare();
    EXPECT_FALSE(shape->isFeatherPolygonClockwiseOriented(false, 0));
    // Only x may be negated. Negating both axes would be a half turn, which keeps the orientation.
    shape->getScaleUniformKnob()->setValue(false, ViewSpec::all(), 0);
    shape->getScaleKnob()->setValue(-1., ViewSpec::all(), 0);
    EXPECT_TRUE(shape->isFeatherPolygonClockwiseOriented(false, 0));
    const BezierPtr two = context->makeBezier(0, 0, "Bezier", 0, false);
    two->addControlPoint(10, 10, 0);
    two->setCurveFinished(true);
    // Two points enclose no area, so the polygon gives no direction; the answer for this case is
    // fixed as true.
    EXPECT_TRUE(two->isFeatherPolygonClockwiseOriented(false, 0));
}

TEST_F(BezierTest, PicksUseDisplayedPositions) {
    const BezierPtr shape = staticSquare();
    shape->getTranslateKnob()->setValue(100., ViewSpec::all(), 0);
    // Starts at a value that is neither an index nor the -1 of a miss, so a call that wrote
    // nothing would be noticed.
    int index = -2;
    auto hit = shape->isNearbyControlPoint(110, 0, 1, Bezier::eControlPointSelectionPrefFeatherFirst, &index);
    EXPECT_EQ(index, 1);
    EXPECT_TRUE(hit.first->isFeatherPoint());
    // The pair puts the picked point first and its counterpart second, here the feather point and
    // then its control point.
    EXPECT_EQ(hit.second, shape->getControlPointAtIndex(1));
    // This is where point 1 is stored, not where it is displayed after the shift by 100, so it
    // must miss, with a null point and index -1.
    hit = shape->isNearbyControlPoint(10, 0, 1, Bezier::eControlPointSelectionPrefControlPointFirst, &index);
    EXPECT_FALSE(hit.first);
    EXPECT_EQ(index, -1);
    // Covers x from 99 to 111 and y from -1 to 1, which takes in points 0 and 1, displayed at
    // (100,0) and (110,0).
    const auto inside = shape->controlPointsWithinRect(99, 111, -1, 1, 0, 0);
    ASSERT_EQ(inside.size(), 2u) << "two control points, each once with its coinciding feather point";
    EXPECT_EQ(inside.front().first, shape->getControlPointAtIndex(0));
}

TEST_F(BezierTest, BoundingBoxCoversFeatherAndBrush) {
    const BezierPtr shape = staticSquare();
    shape->setFeatherDistance(10, 0);
    RectD box = shape->getBoundingBox(0);
    // The feather distance of 10 widens the square from 0..10 to -10..20 on both axes.
    EXPECT_EQ(box, RectD(-10, -10, 20, 20));

    const BezierPtr open = context->makeBezier(0, 0, "Bezier", 0, true);
    open->addControlPoint(10, 0, 0);
    open->getBrushSizeKnob()->setValue(20., ViewSpec::all(), 0);
    // The margin around the points is 11: half the brush size of 20, plus 1.
    EXPECT_EQ(open->getBoundingBox(0), RectD(-11, -11, 21, 11));
}

TEST_F(BezierTest, CloneCopiesEverythingAndKeepsOpenShapesOpen) {
    const BezierPtr shape = staticSquare();
    shape->getOpacityKnob()->setValue(0.25, ViewSpec::all(), 0);
    const BezierPtr copy = Bezier::makeCopy(*shape, base());
    EXPECT_EQ(copy->getControlPointsCount(), 4);
    EXPECT_TRUE(copy->isCurveFinished());
    EXPECT_TRUE(copy->getFeatherPointAtIndex(3)->isFeatherPoint());
    // The copied points must refer to the new shape; a reference left on the source would tie the
    // two shapes together.
    EXPECT_EQ(copy->getControlPointAtIndex(0)->getBezier(), copy);
    EXPECT_EQ(copy->getOpacity(0), 0.25);
    const BezierPtr open = context->makeBezier(0, 0, "Bezier", 0, true);
    open->setCurveFinished(true);
    // Closing was requested on the source, yet the copy of an open shape reports itself
    // unfinished.
    EXPECT_FALSE(Bezier::makeCopy(*open, base())->isCurveFinished());
}

}  // namespace
}  // namespace Ombrix::Test
