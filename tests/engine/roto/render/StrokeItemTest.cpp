#include <gtest/gtest.h>

#include "RotoTestImages.h"
#include "engine/animation/Curve.h"
#include "engine/base/geometry/Transform.h"
#include "engine/knobs/types/KnobBool.h"
#include "engine/knobs/types/KnobChoice.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/roto/model/RotoStrokeItem.h"
#include "engine/serialization/RotoSerialization.h"
#include "tests/engine/roto/model/RotoModelTest.h"

namespace Ombrix::Test {
namespace {

class StrokeItemTest : public RotoModelTest {
protected:
    RotoStrokeItemPtr stroke(RotoStrokeType type = eRotoStrokeTypeSolid) {
        auto item = std::make_shared<RotoStrokeItem>(type, context, "Brush1", base());
        item->createNodes(false);
        return item;
    }

    static std::vector<double> keyTimes(const std::shared_ptr<Curve>& curve) {
        std::vector<double> times;
        for (const KeyFrame& key : curve->getKeyFrames_mt_safe()) times.push_back(key.getTime());
        return times;
    }
};

TEST_F(StrokeItemTest, PenSamplesBecomeStrictlyIncreasingCatmullRomKeys) {
    const RotoStrokeItemPtr item = stroke();
    EXPECT_TRUE(item->isEmpty());
    const struct {
        bool newStroke;
        double timestamp;
    } samples[] = {{true, 100.}, {false, 100.004}, {false, 100.5}, {false, 99.}, {true, 0.}, {false, 0.}, {false, 0.}};
    for (const auto& s : samples) item->appendPoint(s.newStroke, {{1., 2.}, 0.5, s.timestamp});
    const auto curves = item->getXControlPoints();
    ASSERT_EQ(curves.size(), 2u);
    EXPECT_EQ(keyTimes(curves.front()), (std::vector<double>{0., 0.01, 0.5, 0.51})) << "the clock went back";
    EXPECT_EQ(keyTimes(curves.back()), (std::vector<double>{0., 1., 2.})) << "without time stamps: the count";
    for (const KeyFrame& key : curves.front()->getKeyFrames_mt_safe()) {
        EXPECT_EQ(key.getInterpolation(), eKeyframeTypeCatmullRom);
    }
}

TEST_F(StrokeItemTest, OnlyASubStrokeBeingDrawnPutsTheNodesInThePaintingState) {
    const RotoStrokeItemPtr item = stroke();
    const NodePtr effect = item->getEffectNode();
    ASSERT_TRUE(effect);
    EXPECT_FALSE(effect->isDuringPaintStrokeCreation()) << "making the nodes is not painting";
    item->appendPoint(true, {{1., 2.}, 1., 0.});
    EXPECT_TRUE(effect->isDuringPaintStrokeCreation());
    EXPECT_TRUE(item->getMergeNode()->isDuringPaintStrokeCreation());
    item->setStrokeFinished();
    EXPECT_FALSE(effect->isDuringPaintStrokeCreation());
    EXPECT_FALSE(item->getMergeNode()->isDuringPaintStrokeCreation());
}

TEST_F(StrokeItemTest, EvaluationScalesPointsAndWidensBoxesByTheBrush) {
    const RotoStrokeItemPtr item = stroke();
    item->getBrushSizeKnob()->setValue(25.);
    item->getPressureSizeKnob()->setValue(true);
    item->appendPoint(true, {{10., 20.}, 0.5, 0.});
    std::list<StrokePoints> strokes;
    RectD box;
    item->evaluateStroke(0, 0, &strokes, &box);
    ASSERT_EQ(strokes.size(), 1u);
    ASSERT_EQ(strokes.front().size(), 1u);
    EXPECT_EQ(strokes.front().front(), std::make_pair(Point{10., 20.}, 0.5));
    EXPECT_EQ(box, RectD(3.25, 13.25, 16.75, 26.75)) << "margin (25 / 2 + 1) x 0.5";
    EXPECT_EQ(item->computeBoundingBox(0), box);
    strokes.clear();
    item->evaluateStroke(1, 0, &strokes, &box);
    EXPECT_EQ(strokes.front().front().first, (Point{5., 10.}));
    EXPECT_EQ(box, RectD(3.25, 13.25, 16.75, 26.75)) << "boxes stay at full scale";

    // An empty sub-stroke after it changes neither the box nor the other points.
    item->addStroke(std::make_shared<Curve>(), std::make_shared<Curve>(), std::make_shared<Curve>());
    EXPECT_EQ(item->computeBoundingBox(0), RectD(3.25, 13.25, 16.75, 26.75));
    strokes.clear();
    item->evaluateStroke(0, 0, &strokes, &box);
    EXPECT_EQ(box, RectD(3.25, 13.25, 16.75, 26.75));

    // Through the item's transform, divided by w.
    item->getTranslateKnob()->setValue(20., ViewSpec::all(), 0);
    strokes.clear();
    item->evaluateStroke(0, 0, &strokes, nullptr);
    EXPECT_EQ(strokes.front().front().first, (Point{30., 20.}));
    item->getTranslateKnob()->setValue(0., ViewSpec::all(), 0);
    item->setExtraMatrix(false, 0, Transform::Matrix3x3(1, 0, 0, 0, 1, 0, 0, 0, 2));
    strokes.clear();
    item->evaluateStroke(0, 0, &strokes, nullptr);
    EXPECT_EQ(strokes.front().front().first, (Point{5., 10.})) << "a projective transform that halves";
    item->setExtraMatrix(false, 0, Transform::Matrix3x3());

    // Off: no box, although the item has samples.
    item->setGloballyActivated(false, false);
    EXPECT_TRUE(item->getBoundingBox(0).isNull());
}

TEST_F(StrokeItemTest, SegmentsAreSampledByTheirLength) {
    const RotoStrokeItemPtr item = stroke();
    item->appendPoint(true, {{0., 0.}, 1., 0.});
    item->appendPoint(false, {{40., 0.}, 1., 0.});
    std::list<StrokePoints> strokes;
    item->evaluateStroke(0, 0, &strokes);
    // Two Catmull-Rom keys: the handles lie on the segment, so the control polygon is 40 long: 10 samples.
    ASSERT_EQ(strokes.front().size(), 10u);
    EXPECT_EQ(strokes.front().front().first, (Point{0., 0.}));
    EXPECT_EQ(strokes.front().back().first, (Point{40., 0.}));
}

TEST_F(StrokeItemTest, PaintingHandsOutOnlyTheNewSamples) {
    const RotoStrokeItemPtr item = stroke();
    StrokePoints points;
    RectD pointsBox, whole;
    int age = -7, index = -7;
    item->appendPoint(true, {{0., 0.}, 1., 0.});
    EXPECT_FALSE(item->getMostRecentStrokeChangesSinceAge(0, -1, 0, &points, &pointsBox, &whole, &age, &index));
    EXPECT_EQ(age, 0);
    item->appendPoint(false, {{8., 0.}, 1., 0.});
    ASSERT_TRUE(item->getMostRecentStrokeChangesSinceAge(0, -1, 0, &points, &pointsBox, &whole, &age, &index));
    EXPECT_EQ(age, 1);
    EXPECT_EQ(points.front().first, (Point{0., 0.}));
    EXPECT_EQ(points.back().first, (Point{8., 0.}));
    points.clear();
    EXPECT_FALSE(item->getMostRecentStrokeChangesSinceAge(0, 1, 0, &points, &pointsBox, &whole, &age, &index));
    item->appendPoint(false, {{16., 0.}, 1., 0.});
    ASSERT_TRUE(item->getMostRecentStrokeChangesSinceAge(0, 1, 0, &points, &pointsBox, &whole, &age, &index));
    EXPECT_EQ(points.front().first, (Point{8., 0.})) << "from the last keyframe the caller has";
    EXPECT_EQ(points.back().first, (Point{16., 0.}));
    EXPECT_EQ(item->getWholeStrokeRoDWhilePainting(), whole);
    EXPECT_LE(whole.x1, 0.);

    // The next sub-stroke: its index, and its samples from its first keyframe once it has two.
    item->appendPoint(true, {{50., 50.}, 1., 0.});
    item->appendPoint(false, {{60., 50.}, 1., 0.});
    points.clear();
    ASSERT_TRUE(item->getMostRecentStrokeChangesSinceAge(0, 2, 0, &points, &pointsBox, &whole, &age, &index));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(points.front().first, (Point{50., 50.}));
    EXPECT_FALSE(item->getMostRecentStrokeChangesSinceAge(0, -1, 5, &points, &pointsBox, &whole, &age, &index));
    EXPECT_FALSE(item->getMostRecentStrokeChangesSinceAge(0, -1, -1, &points, &pointsBox, &whole, &age, &index));
}

TEST_F(StrokeItemTest, MultiStrokeUndoGivesBackTheVeryCurves) {
    const RotoStrokeItemPtr item = stroke();
    std::shared_ptr<Curve> x, y, p;
    EXPECT_TRUE(item->removeLastStroke(&x, &y, &p));
    EXPECT_FALSE(x);
    item->appendPoint(true, {{0., 0.}, 1., 0.});
    item->appendPoint(true, {{5., 5.}, 1., 0.});
    EXPECT_FALSE(item->removeLastStroke(&x, &y, &p)) << "one of two removed";
    ASSERT_TRUE(x);
    item->addStroke(x, y, p);
    EXPECT_EQ(item->getXControlPoints().back(), x);
    item->removeLastStroke(&x, &y, &p);
    EXPECT_TRUE(item->removeLastStroke(&x, &y, &p));
    EXPECT_TRUE(item->isEmpty());
}

TEST_F(StrokeItemTest, CopiesAndRecordsKeepTypeAndKeysButShareNoCurve) {
    const RotoStrokeItemPtr item = stroke(eRotoStrokeTypeBlur);
    item->appendPoint(true, {{1., 2.}, 0.3, 10.});
    item->appendPoint(false, {{3., 4.}, 0.6, 10.25});
    item->setStrokeFinished();
    item->getCenterKnob()->setValue(77., ViewSpec::all(), 0);
    EXPECT_EQ(item->getPatternCount(), 0u);

    RotoStrokeItemSerialization record;
    item->save(&record);
    EXPECT_EQ(record.brushType, eRotoStrokeTypeBlur);
    ASSERT_EQ(record.subStrokes.size(), 1u);
    const auto loaded = std::make_shared<RotoStrokeItem>(eRotoStrokeTypeSolid, context, "Brush2", base());
    loaded->createNodes(false);
    loaded->load(record);
    EXPECT_EQ(loaded->getBrushType(), eRotoStrokeTypeBlur);
    EXPECT_EQ(keyTimes(loaded->getXControlPoints().front()), (std::vector<double>{0., 0.25}));
    EXPECT_EQ(loaded->getYControlPoints().front()->getValueAt(0.25), 4.);
    EXPECT_EQ(loaded->getCenterKnob()->getValue(0), 77.) << "loading keeps the saved centre";

    const auto copy = std::make_shared<RotoStrokeItem>(eRotoStrokeTypeSolid, context, "Brush3", base());
    copy->createNodes(false);
    copy->clone(item.get());
    EXPECT_EQ(copy->getBrushType(), eRotoStrokeTypeBlur);
    EXPECT_NE(copy->getXControlPoints().front(), item->getXControlPoints().front());
    EXPECT_EQ(keyTimes(copy->getXControlPoints().front()), keyTimes(item->getXControlPoints().front()));

    const BezierPtr shape = staticSquare();
    EXPECT_THROW(copy->clone(shape.get()), std::logic_error);
    BezierSerialization shapeRecord;
    EXPECT_THROW(copy->save(&shapeRecord), std::logic_error);
}

TEST_F(StrokeItemTest, EveryBrushRendersItsMaskAlongTheStroke) {
    for (int type = eRotoStrokeTypeSolid; type <= eRotoStrokeTypeBurn; ++type) {
        const RotoStrokeItemPtr item = stroke(static_cast<RotoStrokeType>(type));
        item->getBrushSizeKnob()->setValue(6.);
        item->getBrushHardnessKnob()->setValue(1.);
        for (int i = 0; i <= 10; ++i) item->appendPoint(i == 0, {{10. + 4. * i, 10.}, 1., 0.});
        item->setStrokeFinished();
        const ImagePtr mask =
            item->renderMask(ImagePlaneDesc::getAlphaComponents(), 0, ViewIdx(0), eImageBitDepthFloat, 0, 1., RectD());
        ASSERT_TRUE(mask) << type;
        if (type == eRotoStrokeTypeSolid) savePicture(*mask, "roto_stroke_mask.png");
        // A hard brush of 6 along 40 units: a band 6 high from x = 7 to 53.
        EXPECT_NEAR(coveredArea(*mask), 40. * 6. + M_PI * 9., 20.) << type;
        EXPECT_EQ(sampleAt(*mask, 30, 10), 1.) << type;
    }
}

}  // namespace
}  // namespace Ombrix::Test
