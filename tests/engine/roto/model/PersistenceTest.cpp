/*
 * Checks that roto items keep their data when they are saved, loaded or copied. The round trips
 * save the fixture's context into a record, pass it through XML text and load it into the context
 * of a second node, so that nothing found there can come from the original items. One test loads a
 * record built by hand, to fix which of two conflicting parents wins, and another copies a layer
 * in memory without any record. The fixture sets up a new node and context for each test.
 */
#include "engine/knobs/types/KnobDouble.h"
#include "engine/roto/model/RotoStrokeItem.h"
#include "engine/serialization/NodeSerialization.h"
#include "engine/serialization/RotoSerialization.h"
#include "engine/serialization/archive/Records.h"
#include "tests/engine/roto/model/RotoModelTest.h"

namespace Ombrix::Test {
namespace {

using PersistenceTest = RotoModelTest;

/// The record through the project file's archive and back.
RotoContextSerialization throughArchive(RotoContextSerialization& record) {
    // Writer and reader name the same element, "Root". The result starts as a default record, so
    // whatever it holds beyond its defaults was read from the text.
    const std::string text = writeXmlArchive([&](XmlWriter& archive) { element(archive, "Root", record); });
    RotoContextSerialization loaded;
    readXmlArchive(text, [&](XmlReader& archive) { element(archive, "Root", loaded); });
    return loaded;
}

// Gives the context values that differ from a new one's, then compares the loaded items with the
// live originals, which stay untouched in the first context.
TEST_F(PersistenceTest, ShapesLayersAndFlagsSurviveTheProjectFile) {
    const RotoLayerPtr layer = context->addLayer();
    const BezierPtr shape = context->makeBezier(0, 0, "Bezier", 1, false);
    shape->addControlPoint(10, 0, 1);
    shape->addControlPoint(10, 10, 1);
    shape->setCurveFinished(true);
    // The shape's points are 0 at (0, 0), which makeBezier places, 1 at (10, 0) and 2 at (10, 10),
    // all entered at time 1. Moving point 2 by (4, 4) at time 5 gives the shape motion to save.
    shape->movePointByIndex(2, 5, 4, 4);
    shape->moveFeatherByIndex(0, 1, -3, -3);
    shape->setOpacity(0.5, 1);
    shape->getTranslateKnob()->setValue(7., ViewSpec::all(), 0);
    shape->setKeyFrameInterpolation(eKeyframeTypeConstant, 0);
    const BezierPtr open = context->makeBezier(1, 2, "Pencil", 1, true);
    context->setRippleEditEnabled(true);
    context->setFeatherLinkEnabled(false);
    // Leaves the first shape as the sole selected item, whatever creating the open one selected,
    // so the restored selection can be checked exactly.
    context->clearSelection(RotoItem::eSelectionReasonOther);
    context->selectInternal(shape);

    RotoContextSerialization record;
    context->save(&record);
    const RotoContextSerialization loaded = throughArchive(record);

    const NodePtr otherNode = createNode<RotoHostEffect>();
    const RotoContextPtr restored = otherNode->getRotoContext();
    restored->load(loaded);
    EXPECT_TRUE(restored->isRippleEditEnabled());
    EXPECT_FALSE(restored->isFeatherLinkEnabled());
    // The base layer and the added one, which the shape went into without being told to.
    ASSERT_EQ(restored->getLayers().size(), 2u);
    const auto copy = std::dynamic_pointer_cast<Bezier>(restored->getItemByName(shape->getScriptName()));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->getParentLayer()->getScriptName(), layer->getScriptName());
    // Compares pointers, not names: the parent must be the very layer that the restored context
    // lists.
    EXPECT_EQ(copy->getParentLayer(), restored->getLayers().back());
    EXPECT_TRUE(copy->isCurveFinished());
    // The edits were made at times 1 and 5, so these times fall before, on, between and after
    // them.
    for (const double t : {0., 1., 3., 5., 9.}) {
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(position(copy, i, t), position(shape, i, t)) << i << " at " << t;
            // The loaded GUI copy is held against the original's render copy, so loading has to
            // fill both copies of each point.
            EXPECT_EQ(position(copy, i, t, true), position(shape, i, t)) << "the GUI copy too";
            EXPECT_EQ(featherPosition(copy, i, t), featherPosition(shape, i, t)) << i << " at " << t;
        }
        EXPECT_EQ(copy->getOpacity(t), shape->getOpacity(t));
    }
    std::list<std::pair<double, KeyframeTypeEnum>> keys;
    copy->getKeyframeTimesAndInterpolation(&keys);
    EXPECT_EQ(keys.front().second, eKeyframeTypeConstant);
    EXPECT_EQ(copy->getTranslateKnob()->getValue(0), 7.);
    const auto pencil = std::dynamic_pointer_cast<Bezier>(restored->getItemByName(open->getScriptName()));
    ASSERT_TRUE(pencil);
    EXPECT_TRUE(pencil->isOpenBezier());
    EXPECT_FALSE(pencil->isCurveFinished());
    // The list holds pointers, so the selection must have been resolved to the loaded shape; the
    // original would not match.
    EXPECT_EQ(restored->getSelectedItems(), (std::list<RotoItemPtr>{copy}));
    // Loading keeps the saved centre even though the shape is finished.
    EXPECT_EQ(copy->getCenterKnob()->getValue(0), shape->getCenterKnob()->getValue(0));
}

// Goes through the node's record instead of calling save on the context, and shows that a context
// is recorded even when its base layer has no children.
TEST_F(PersistenceTest, AContextWithoutItemsKeepsItsBaseLayerAndFlags) {
    context->getLayers().front()->setScriptName("Main");
    context->setAutoKeyingEnabled(false);
    context->setRippleEditEnabled(true);
    NodeSerialization record;
    context->saveTo(&record);
    ASSERT_TRUE(record.rotoContext);
    EXPECT_TRUE(record.rotoContext->baseLayer.children.empty());
    const RotoContextSerialization loaded = throughArchive(*record.rotoContext);

    const RotoContextPtr restored = createNode<RotoHostEffect>()->getRotoContext();
    restored->load(loaded);
    ASSERT_EQ(restored->getLayers().size(), 1u);
    EXPECT_EQ(restored->getLayers().front()->getScriptName(), "Main");
    EXPECT_FALSE(restored->isAutoKeyingEnabled());
    EXPECT_TRUE(restored->isRippleEditEnabled());
}

// The record contradicts itself: S names A as its parent but sits among B's children. The nesting
// decides.
TEST_F(PersistenceTest, ALoadedChildBelongsToTheLayerThatListsIt) {
    RotoContextSerialization record;
    record.baseLayer.name = "Layer1";
    const auto a = std::make_shared<RotoLayerSerialization>();
    a->name = "A";
    a->parentLayerName = "Layer1";
    const auto b = std::make_shared<RotoLayerSerialization>();
    b->name = "B";
    b->parentLayerName = "Layer1";
    const auto shape = std::make_shared<BezierSerialization>();
    shape->name = "S";
    shape->parentLayerName = "A";  // but B lists it
    b->children.push_back(shape);
    // A is listed ahead of B and does exist, so the saved parent name is not merely a dangling one
    // that loading would have to ignore.
    record.baseLayer.children = {a, b};
    context->load(record);
    const RotoItemPtr s = context->getItemByName("S");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->getParentLayer()->getScriptName(), "B");
}

TEST_F(PersistenceTest, CopyingALayerCopiesItsSubtreeInFull) {
    const RotoLayerPtr layer = context->addLayer();
    const BezierPtr shape = context->makeBezier(0, 0, "Bezier", 0, false);
    shape->addControlPoint(3, 4, 0);
    const RotoLayerPtr sub = std::make_shared<RotoLayer>(context, "Sub", nullptr);
    context->addItem(layer, -1, sub, RotoItem::eSelectionReasonOther);
    // Counted once the sub-layer is in, so the difference measured below comes from the copy
    // alone. It is one, not two: the copied top layer is not added to the context's list.
    const std::size_t layers = context->getLayers().size();
    const RotoLayerPtr copy = RotoLayer::makeCopy(*layer);
    ASSERT_EQ(copy->getItems().size(), 2u);
    const auto shapeCopy = std::dynamic_pointer_cast<Bezier>(copy->getItems().front());
    ASSERT_TRUE(shapeCopy);
    EXPECT_NE(shapeCopy, shape);
    EXPECT_EQ(shapeCopy->getParentLayer(), copy);
    // Index 1 is the point added at (3, 4); index 0 is the one makeBezier placed at (0, 0).
    EXPECT_EQ(position(shapeCopy, 1, 0), Point({3, 4}));
    // The copied shape comes with a merge node, without a call to createNodes here.
    EXPECT_TRUE(shapeCopy->getMergeNode());
    EXPECT_EQ(context->getLayers().size(), layers + 1) << "the sub-layer's copy is registered";
}

// Uses one child of each kind, since the children are held through a common base type and each
// must come back as its own kind, in its place.
TEST_F(PersistenceTest, ALayerSavesAndLoadsEachKindOfChildInOrder) {
    const RotoLayerPtr layer = base();
    const auto shape = std::make_shared<Bezier>(context, "Shape", nullptr, false);
    const auto stroke = std::make_shared<RotoStrokeItem>(eRotoStrokeTypeBlur, context, "Stroke", nullptr);
    const auto sub = std::make_shared<RotoLayer>(context, "Sub", nullptr);
    // The stroke is constructed directly and not through makeStroke, so its nodes are asked for
    // here.
    stroke->createNodes(false);
    // True starts a new sub-stroke and false continues the current one, so this stroke ends up
    // with two, of two and three points.
    stroke->appendPoint(true, RotoPoint{{1, 2}, 0.5, 0.});
    stroke->appendPoint(false, RotoPoint{{3, 4}, 0.5, 0.1});
    // A second sub-stroke, with pressures of its own.
    stroke->appendPoint(true, RotoPoint{{20, 5}, 0.2, 0.});
    stroke->appendPoint(false, RotoPoint{{26, 9}, 0.9, 0.05});
    stroke->appendPoint(false, RotoPoint{{31, 2}, 0.6, 0.12});
    stroke->getBrushSizeKnob()->setValue(12., ViewSpec::all(), 0);
    layer->addItem(shape);
    layer->addItem(stroke);
    // An index of -1 puts the sub-layer last, after the shape and the stroke, as the checks on the
    // last child rely on.
    context->addItem(layer, -1, sub, RotoItem::eSelectionReasonOther);

    RotoContextSerialization record;
    context->save(&record);
    const RotoContextSerialization loaded = throughArchive(record);
    const auto& children = loaded.baseLayer.children;
    ASSERT_EQ(children.size(), 3u);
    EXPECT_TRUE(dynamic_cast<const BezierSerialization*>(children.front().get()));
    EXPECT_TRUE(dynamic_cast<const RotoLayerSerialization*>(children.back().get()));

    const NodePtr otherNode = createNode<RotoHostEffect>();
    const RotoContextPtr restored = otherNode->getRotoContext();
    restored->load(loaded);
    const RotoItems items = restored->getLayers().front()->getItems();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_TRUE(std::dynamic_pointer_cast<Bezier>(items.front()));
    const auto strokeCopy = std::dynamic_pointer_cast<RotoStrokeItem>(*std::next(items.begin()));
    ASSERT_TRUE(strokeCopy);
    EXPECT_EQ(strokeCopy->getBrushType(), eRotoStrokeTypeBlur);
    EXPECT_EQ(strokeCopy->getBrushSizeKnob()->getValue(0), 12.);
    std::list<StrokePoints> painted, reloaded;
    stroke->evaluateStroke(0, 1., &painted);
    strokeCopy->evaluateStroke(0, 1., &reloaded);
    // Requiring both sub-strokes first keeps the comparison from passing on two empty lists.
    ASSERT_EQ(reloaded.size(), 2u);
    EXPECT_EQ(reloaded, painted);
    EXPECT_EQ(items.back()->getScriptName(), "Sub");

    // A copy of the layer copies the stroke in full, under a name of its own.
    const RotoLayerPtr copy = RotoLayer::makeCopy(*restored->getLayers().front());
    const auto copiedStroke = std::dynamic_pointer_cast<RotoStrokeItem>(*std::next(copy->getItems().begin()));
    ASSERT_TRUE(copiedStroke);
    // The restored layer still holds "Stroke", so the copy gets "copy" appended to that name.
    EXPECT_EQ(copiedStroke->getScriptName(), "Strokecopy");
    EXPECT_FALSE(copiedStroke->isEmpty());
}

}  // namespace
}  // namespace Ombrix::Test
