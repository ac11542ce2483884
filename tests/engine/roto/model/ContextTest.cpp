/*
 * Checks how a roto context names, places, selects and removes the items of its tree, and when its
 * age and the roto node's hash move. A newly made layer or shape becomes the selection, and the
 * selection decides which layer takes the next one, so the tests clear it where items must end up
 * side by side. Signals are recorded by lambdas connected just before the step under test, so that
 * the set-up leaves nothing in the records.
 */
#include <functional>

#include "engine/roto/model/RotoStrokeItem.h"
#include "tests/engine/roto/model/RotoModelTest.h"

namespace Ombrix::Test {
namespace {

using ContextTest = RotoModelTest;

TEST_F(ContextTest, StartsWithOneUnselectedBaseLayer) {
    ASSERT_EQ(context->getLayers().size(), 1u);
    EXPECT_EQ(base()->getScriptName(), "Layer1");
    EXPECT_FALSE(base()->getParentLayer());
    EXPECT_TRUE(context->getSelectedItems().empty());
    EXPECT_FALSE(context->isEmpty());
    EXPECT_TRUE(context->isAutoKeyingEnabled());
    EXPECT_TRUE(context->isFeatherLinkEnabled());
    EXPECT_FALSE(context->isRippleEditEnabled());
}

TEST_F(ContextTest, UniqueNamesFollowTheCurrentTreeAcrossItemKinds) {
    const RotoLayerPtr layer2 = context->addLayer();
    // Keeps the next layer out of Layer2. Inside it, it would leave the tree when Layer2 is
    // removed below, and its name would be free again.
    context->clearSelection(RotoItem::eSelectionReasonOther);
    const RotoLayerPtr layer3 = context->addLayer();
    EXPECT_EQ(layer2->getScriptName(), "Layer2");
    EXPECT_EQ(layer3->getScriptName(), "Layer3");
    context->removeItem(layer2);
    EXPECT_EQ(context->generateUniqueName("Layer"), "Layer2");
    const BezierPtr shape = context->makeBezier(0, 0, "Bezier", 0, false);
    ASSERT_TRUE(shape->setScriptName("Layer2"));
    // Layer1 is the base layer, Layer2 now names a shape and Layer3 the remaining layer, so 4 is
    // the first free number.
    EXPECT_EQ(context->generateUniqueName("Layer"), "Layer4");
    EXPECT_EQ(context->getItemByName("Layer2"), shape);
}

/// A label that only showed the name follows a rename, and a new item takes neither a name nor a label that is
/// shown already; a label of its own stays through a rename.
TEST_F(ContextTest, RenamedItemsShowTheirNewNameAndNewItemsNoLabelThatIsShown) {
    const RotoLayerPtr renamed = context->addLayer();
    context->clearSelection(RotoItem::eSelectionReasonOther);
    const RotoLayerPtr labelled = context->addLayer();
    context->clearSelection(RotoItem::eSelectionReasonOther);
    labelled->setLabel("Layer4");
    std::vector<std::string> relabelled;
    QObject::connect(context.get(), &RotoContext::itemLabelChanged,
                     [&](const RotoItemPtr& item) { relabelled.push_back(item->getLabel()); });

    ASSERT_TRUE(renamed->setScriptName("Sky"));
    ASSERT_TRUE(labelled->setScriptName("Ground"));
    EXPECT_EQ(renamed->getLabel(), "Sky");
    EXPECT_EQ(labelled->getLabel(), "Layer4");
    EXPECT_THAT(relabelled, testing::ElementsAre("Sky"));
    // The renames freed the script names Layer2 and Layer3, so the next two layers take these.
    // After them 4 is free as a name, but a label still shows it, and the generator goes on to 5.
    const RotoLayerPtr next = context->addLayer();
    EXPECT_EQ(next->getScriptName(), "Layer2");
    context->clearSelection(RotoItem::eSelectionReasonOther);
    EXPECT_EQ(context->addLayer()->getLabel(), "Layer3");
    EXPECT_EQ(context->generateUniqueName("Layer"), "Layer5") << "Layer4 is shown as a label";
}

TEST_F(ContextTest, NewItemsGoToTheDeepestSelectedLayer) {
    const RotoLayerPtr sub = context->addLayer();
    EXPECT_EQ(sub->getParentLayer(), base());
    const BezierPtr first = context->makeBezier(0, 0, "Bezier", 0, false);
    EXPECT_EQ(first->getParentLayer(), sub);
    // The new shape is selected, and it is in the sub-layer, which therefore stays the target.
    const BezierPtr second = context->makeBezier(0, 0, "Bezier", 0, false);
    EXPECT_EQ(second->getParentLayer(), sub);
    // New items go to the front of their layer's list, before the ones already there.
    EXPECT_EQ(sub->getItems().front(), second);
    context->clearSelection(RotoItem::eSelectionReasonOther);
    const BezierPtr third = context->makeBezier(0, 0, "Bezier", 0, false);
    EXPECT_EQ(third->getParentLayer(), base());
    EXPECT_EQ(base()->getItems().front(), third);
}

TEST_F(ContextTest, AddItemAppendsPastTheEndAndAnnouncesTheIndexAsGiven) {
    context->addLayer();
    context->addLayer();
    context->clearSelection(RotoItem::eSelectionReasonOther);
    const auto item = std::make_shared<RotoLayer>(context, "Extra", nullptr);
    std::vector<std::pair<int, int>> inserted;
    QObject::connect(context.get(), &RotoContext::itemInserted,
                     [&](int index, int reason) { inserted.emplace_back(index, reason); });
    // The base layer holds one child here, as the second layer went into the first while that was
    // selected. Index 5 therefore lands at position 1, but the signal still carries 5, so a
    // receiver can't take it as the item's real place.
    context->addItem(base(), 5, item, RotoItem::eSelectionReasonPanel);
    EXPECT_EQ(base()->getItems().back(), item);
    EXPECT_EQ(inserted, (std::vector<std::pair<int, int>>{{5, RotoItem::eSelectionReasonPanel}}));
    EXPECT_EQ(context->getLastInsertedItem(), item);
    const auto count = context->getLayers().size();
    // addItem has already listed this layer, so registering it again must leave the count alone.
    context->addLayer(item);
    EXPECT_EQ(context->getLayers().size(), count);
}

TEST_F(ContextTest, DeepestSelectedLayerIsDecidedByTheFirstOfEqualDepth) {
    const RotoLayerPtr layer = context->addLayer();
    context->clearSelection(RotoItem::eSelectionReasonOther);
    const BezierPtr shape = context->makeBezier(0, 0, "Bezier", 0, false);
    ASSERT_EQ(shape->getParentLayer(), base());
    context->clearSelection(RotoItem::eSelectionReasonOther);
    // A selected layer stands for itself and a selected shape for the layer that holds it. Both
    // items are at level 1, so the one selected first decides: the layer here, and the base layer
    // once the order is swapped below.
    context->selectInternal(layer);
    context->selectInternal(shape);
    EXPECT_EQ(context->findDeepestSelectedLayer(), layer);
    context->clearSelection(RotoItem::eSelectionReasonOther);
    context->selectInternal(shape);
    context->selectInternal(layer);
    EXPECT_EQ(context->findDeepestSelectedLayer(), base());
}

TEST_F(ContextTest, SelectionHoldsEachItemOnce) {
    const RotoLayerPtr layer = context->addLayer();
    // Lands inside the layer, which is still selected. Selecting the shape both before and after
    // its layer must still leave two entries, one for each item.
    const BezierPtr shape = context->makeBezier(0, 0, "Bezier", 0, false);
    context->clearSelection(RotoItem::eSelectionReasonOther);
    context->selectInternal(shape);
    context->selectInternal(layer);
    context->selectInternal(shape);
    const std::list<RotoItemPtr> selected = context->getSelectedItems();
    EXPECT_EQ(std::count(selected.begin(), selected.end(), RotoItemPtr(shape)), 1);
    EXPECT_EQ(selected.size(), 2u);
}

TEST_F(ContextTest, AgeAndReRender) {
    const std::uint64_t age = context->getAge();
    const std::uint64_t hash = rotoNode->getHashValue();
    context->setAutoKeyingEnabled(false);
    context->setRippleEditEnabled(true);
    context->setFeatherLinkEnabled(false);
    EXPECT_EQ(context->getAge(), age);
    context->incrementAge();
    EXPECT_EQ(context->getAge(), age + 1);
    context->evaluateChange();
    EXPECT_EQ(context->getAge(), age + 2);
    EXPECT_NE(rotoNode->getHashValue(), hash);
}

TEST_F(ContextTest, MovingItemsBetweenLayersChangesTheNodesHash) {
    const RotoLayerPtr layer = context->addLayer();
    // Puts the shape beside the layer rather than in it, so that the first move really changes its
    // parent.
    context->clearSelection(RotoItem::eSelectionReasonOther);
    const BezierPtr shape = context->makeBezier(0, 0, "Bezier", 0, false);
    const BezierPtr other = context->makeBezier(5, 5, "Bezier", 0, false);
    // The moves that the panel and undo make, which no script call follows with a re-render of its own.
    const std::vector<std::pair<std::string, std::function<void()>>> moves = {
        {"add", [&] { layer->addItem(shape); }},
        {"insert", [&] { base()->insertItem(shape, -1); }},
        {"reorder", [&] { base()->insertItem(shape, 0); }},
        {"remove", [&] { base()->removeItem(other); }},
    };
    // The moves build on each other and must run in this order. The shape goes from the base layer
    // into the sub-layer, back to the end of the base layer (-1 appends), then to its front, and
    // last the other shape is taken out.
    for (const auto& [name, move] : moves) {
        const std::uint64_t before = rotoNode->getHashValue();
        move();
        processEvents();
        EXPECT_NE(rotoNode->getHashValue(), before) << name;
    }
    // What a layer refuses or ignores changes nothing.
    const std::uint64_t before = rotoNode->getHashValue();
    // The base layer is above this layer, so adding it would make a cycle. The other shape was
    // taken out by the last move, so there is nothing to remove.
    EXPECT_FALSE(layer->addItem(base()));
    layer->removeItem(other);
    processEvents();
    EXPECT_EQ(rotoNode->getHashValue(), before);
}

TEST_F(ContextTest, RemovingALayerReportsItsSubtreeDepthFirstAndKeepsIt) {
    const auto l = std::make_shared<RotoLayer>(context, "L", nullptr);
    const auto l2 = std::make_shared<RotoLayer>(context, "L2", nullptr);
    const auto s = std::make_shared<Bezier>(context, "S", nullptr, false);
    const auto k = std::make_shared<Bezier>(context, "K", nullptr, false);
    // L holds S and then L2, and L2 holds K. Children are reported before the layer that holds
    // them, which gives S, K, L2, L.
    context->addItem(base(), 0, l, RotoItem::eSelectionReasonOther);
    context->addItem(l, 0, s, RotoItem::eSelectionReasonOther);
    context->addItem(l, 1, l2, RotoItem::eSelectionReasonOther);
    context->addItem(l2, 0, k, RotoItem::eSelectionReasonOther);
    context->select(l, RotoItem::eSelectionReasonOther);
    ASSERT_EQ(context->getLayers().size(), 3u);

    std::vector<RotoItemPtr> order;
    int selectionSignals = 0;
    QObject::connect(context.get(), &RotoContext::itemRemoved,
                     [&](const RotoItemPtr& item, int) { order.push_back(item); });
    QObject::connect(context.get(), &RotoContext::selectionChanged, [&](int) { ++selectionSignals; });
    context->removeItem(l, RotoItem::eSelectionReasonOther);
    EXPECT_EQ(order, (std::vector<RotoItemPtr>{s, k, l2, l}));
    EXPECT_EQ(selectionSignals, 1);
    EXPECT_EQ(context->getLayers().size(), 1u);
    // Only the link from the base layer is cut: the removed layer still holds its subtree, so it
    // can be put back whole.
    EXPECT_EQ(l->getItems().size(), 2u);
    EXPECT_EQ(k->getParentLayer(), l2);
    EXPECT_TRUE(context->getSelectedItems().empty());
}

TEST_F(ContextTest, EllipsesAndSquaresHaveTheirFixedPointsAndHandles) {
    const BezierPtr centred = context->makeEllipse(0, 0, 10, true, 3);
    EXPECT_EQ(centred->getScriptName(), "Ellipse1");
    EXPECT_TRUE(centred->isCurveFinished());
    // A size of 10 gives a radius of 5, and the handles are half a radius long: point 1 at (5, 0)
    // has them at y -2.5 and 2.5.
    const Point points[] = {{0, -5}, {5, 0}, {0, 5}, {-5, 0}};
    const Point lefts[] = {{-2.5, -5}, {5, -2.5}, {2.5, 5}, {-5, 2.5}};
    const Point rights[] = {{2.5, -5}, {5, 2.5}, {-2.5, 5}, {-5, -2.5}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(position(centred, i, 3), points[i]) << i;
        EXPECT_EQ(left(centred, i, 3), lefts[i]) << i;
        EXPECT_EQ(right(centred, i, 3), rights[i]) << i;
    }
    const BezierPtr fromTop = context->makeEllipse(0, 0, 10, false, 3);
    // Uncentred, the ellipse has its middle at (0, -5), and its points run the other way in y:
    // point 2, at y 5 before, is now the one at y -10.
    EXPECT_EQ(position(fromTop, 2, 3), Point({0, -10}));
    EXPECT_EQ(position(fromTop, 3, 3), Point({-5, -5}));

    // Without auto-keying the tools still draw the whole shape, as static values.
    context->setAutoKeyingEnabled(false);
    const BezierPtr square = context->makeSquare(0, 0, 10, 3);
    EXPECT_EQ(square->getScriptName(), "Rectangle1");
    const Point corners[] = {{0, 0}, {10, 0}, {10, -10}, {0, -10}};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(position(square, i, 99), corners[i]) << i;
    const BezierPtr still = context->makeEllipse(0, 0, 10, true, 3);
    // Handles lying on their points would give straight sides, so this one has to be 2.5 away from
    // (5, 0).
    EXPECT_EQ(left(still, 1, 99), Point({5, -2.5})) << "not a diamond";
}

TEST_F(ContextTest, StrokesGoOnTopAndAgeTheContext) {
    const BezierPtr shape = context->makeBezier(0, 0, "Bezier", 0, false);
    const std::uint64_t age = context->getAge();
    const RotoStrokeItemPtr stroke = context->makeStroke(eRotoStrokeTypeSolid, "Brush", false);
    EXPECT_GT(context->getAge(), age);
    EXPECT_EQ(stroke->getScriptName(), "Brush1");
    EXPECT_EQ(base()->getItems().front(), stroke);
    EXPECT_EQ(context->getSelectedItems(), (std::list<RotoItemPtr>{shape})) << "the selection stays";
    EXPECT_TRUE(stroke->getMergeNode());
    // With true as the last argument the new stroke replaces the selection, instead of leaving it
    // as the first call did.
    context->makeStroke(eRotoStrokeTypeSolid, "Brush", true);
    EXPECT_EQ(context->getSelectedItems().size(), 1u);
    EXPECT_NE(context->getSelectedItems().front(), shape);
}

TEST_F(ContextTest, ANewShapeIsKeyedWhereItsFirstPointIs) {
    const BezierPtr shape = context->makeBezier(1, 2, "Bezier", 20, false);
    std::set<double> times;
    shape->getKeyframeTimes(&times);
    EXPECT_EQ(times, std::set<double>({20}));
    EXPECT_EQ(context->getSelectedItems(), (std::list<RotoItemPtr>{shape}));
}

}  // namespace
}  // namespace Ombrix::Test
