/*
 * Tests what a node attached to a paint stroke reports for stroke points, stroke images and its
 * hash. A fake stroke ties two nodes together: the paint node that owns it and an internal node
 * that renders it. The fake app instance supplies the movement being painted and holds the
 * distance that one render passes to the next. The fixture links all of these before each test and
 * drops the links before the base teardown.
 */
#include "tests/engine/node/NodeTest.h"

namespace Ombrix::Test {
namespace {

using testing::ElementsAre;
using testing::Pair;

/// One stroke, and the internal nodes that render it.
class FakeStroke : public RotoContextI, public PaintItemI, public PaintStrokeI {
public:
    // Weak, because the fixture holds the stroke past `TearDown`: a strong pointer would keep the
    // paint node alive that long.
    NodeWPtr owner;
    NodesList treeNodes;

    void loadFrom(const NodeSerialization&) override {}
    void saveTo(NodeSerialization*) const override {}
    void declarePythonFields() override {}
    RotoContextPtr asRotoContext() override { return nullptr; }
    void createBaseLayer() override {}
    void getRotoPaintTreeNodes(NodesList* nodes) const override { *nodes = treeNodes; }
    NodePtr getRotoPaintBottomMergeNode() const override { return nullptr; }
    std::uint64_t getAge() const override { return 7; }
    void dequeueGuiActions() override {}
    void exportToPython(ScriptWriter&) const override {}
    KnobsVec getItemsKnobs() const override { return {}; }
    KnobsVec getExportedItemsKnobs() const override { return {}; }
    void restoreLinks(const NodeSerialization&, const NodesList&, const ScriptNameMapping&) override {}

    RotoDrawableItemPtr asDrawableItem() override { return nullptr; }
    PaintStrokeI* asPaintStroke() override { return this; }
    NodePtr getOwnerNode() const override { return owner.lock(); }
    bool isActivated(double) const override { return {}; }
    bool getInverted(double) const override { return {}; }
    ImagePtr renderMask(const ImagePlaneDesc&, double, ViewIdx, ImageBitDepthEnum, unsigned int, double,
                        const RectD&) override {
        return {};
    }
    RectD getBoundingBox(double) const override { return RectD(0, 0, 9, 9); }

    // Gives a point unlike the one in `PaintingInstance`, so a test can tell which of the two
    // answered.
    void evaluateStroke(unsigned int, double, std::list<StrokePoints>* strokes) const override {
        strokes->push_back({{Point{1, 1}, 1.}});
    }
    // Adds the point count to the incoming distance, so the result shows whether the previous
    // distance was passed in.
    double renderSingleStroke(const RectD&, const StrokePoints& points, unsigned int, double, const ImagePlaneDesc&,
                              ImageBitDepthEnum, double distToNext, ImagePtr*) override {
        return distToNext + points.size();
    }
};

/// The user's latest movement is one point.
class PaintingInstance : public AppInstance {
public:
    using AppInstance::AppInstance;

    const StrokePoints movement = {{Point{100, 40}, 0.5}};
    double distToNext = 0.;

    void getLastPaintStrokePoints(std::list<StrokePoints>* strokes, int* strokeIndex) const override {
        strokes->push_back(movement);
        *strokeIndex = 3;
    }
    // Hands back the distance that `updateStrokeImage` stored last, and leaves the area and the
    // image unwritten.
    void getRenderStrokeData(RectD*, StrokePoints* points, double* distance, ImagePtr*) const override {
        *points = movement;
        *distance = distToNext;
    }
    void updateStrokeImage(const ImagePtr&, double distance, bool) override { distToNext = distance; }
};

class NodePainting : public NodeTest {
protected:
    AppInstancePtr makeInstance(int appID) override { return std::make_shared<PaintingInstance>(appID); }

    void SetUp() override {
        NodeTest::SetUp();
        // Scripts would expect a real roto context.
        runPython("globals().pop('app', None)");
        ProbeSpec spec;
        spec.shapes = stroke;
        // The paint node must exist before the stroke can name it as owner, so the stroke is
        // completed afterwards.
        paint = make(spec);
        internal = make();
        stroke->owner = paint;
        stroke->treeNodes = {internal};
        internal->attachRotoItem(stroke);
    }
    void TearDown() override {
        // These are strong references in an object that outlives this method, so they go before
        // the base class tears down.
        stroke->treeNodes.clear();
        paint = internal = nullptr;
        NodeTest::TearDown();
    }

    const std::shared_ptr<FakeStroke> stroke = std::make_shared<FakeStroke>();
    NodePtr paint;
    NodePtr internal;
};

TEST_F(NodePainting, GivesTheLatestMovementWhilePaintingAndTheWholeStrokeOtherwise) {
    const auto points = [](const NodePtr& node) {
        std::list<StrokePoints> strokes;
        // Neither expected index is -1, so an index left unwritten fails the comparison.
        int index = -1;
        node->getLastPaintStrokePoints(1, 2, &strokes, &index);
        return std::pair(strokes.front(), index);
    };
    EXPECT_THAT(points(internal), Pair(ElementsAre(Pair(Point{1, 1}, 1.)), 0));
    // Only the internal node had the stroke attached, so asking the paint node is a logic error.
    EXPECT_THROW(points(paint), std::logic_error);

    internal->setWhileCreatingPaintStroke(true);
    // Level 2 divides coordinates by 4: (100, 40) becomes (25, 10), while the second value of the
    // pair stays 0.5.
    EXPECT_THAT(points(internal), Pair(ElementsAre(Pair(Point{25, 10}, 0.5)), 3));
    // The movement has one point: the first call gives 0 + 1 = 1 and the second 1 + 1 = 2. Without
    // the stored distance the result would stay 1.
    for (int i = 0; i < 2; ++i) {
        internal->getOrRenderLastStrokeImage(0, 1., ImagePlaneDesc::getAlphaComponents(), eImageBitDepthFloat);
    }
    EXPECT_EQ(static_cast<PaintingInstance&>(*app()).distToNext, 2.);
}

TEST_F(NodePainting, AnInternalNodesHashIgnoresThePaintNodeButNotItsName) {
    internal->connectInput(paint, 0);
    const std::uint64_t hash = internal->getHashValue();
    // The paint node changes while it is still connected, so the internal node's hash would move
    // if it took in that input.
    paint->incrementKnobsAge();
    EXPECT_EQ(internal->getHashValue(), hash);
    internal->disconnectInput(0);
    paint->setScriptName("Touchup");
    EXPECT_NE(internal->getHashValue(), hash);
    EXPECT_EQ(internal->getRotoAge(), 7u);
}

}  // namespace
}  // namespace Ombrix::Test
