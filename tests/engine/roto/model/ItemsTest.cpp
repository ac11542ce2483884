/*
 * Checks single items and the layers that hold them: names set and loaded, positions in a layer,
 * locking, activation, the parameters of a shape and the matrix they make. Many tests build items
 * directly with make_shared and place them with addItem, which appends, so the tree is the one
 * written and no selection steers it. Steps often build on each other, as when one item passes
 * through a table of cases, so their order matters.
 */
#include "engine/base/geometry/Transform.h"
#include "engine/knobs/types/KnobBool.h"
#include "engine/knobs/types/KnobChoice.h"
#include "engine/knobs/types/KnobColor.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/knobs/types/KnobInt.h"
#include "engine/serialization/RotoSerialization.h"
#include "tests/engine/roto/model/RotoModelTest.h"

namespace Ombrix::Test {
namespace {

using ItemsTest = RotoModelTest;

TEST_F(ItemsTest, ScriptNamesAreIdentifiersUniqueInTheirStoredForm) {
    const BezierPtr shape = context->makeBezier(0, 0, "Bezier", 0, false);
    const BezierPtr other = context->makeBezier(0, 0, "Bezier", 0, false);
    // The shape goes through these in order. A null second value means refused, with the previous
    // name kept; a leading digit and the Python keyword are made valid by a p in front. The last
    // row leaves the shape named a_b, which the checks after the loop rely on.
    const std::pair<const char*, const char*> cases[] = {
        {"", nullptr}, {"%%", nullptr}, {"1a", "p1a"}, {"lambda", "pLambda"}, {"a b", "a_b"}};
    for (const auto& [name, stored] : cases) {
        const std::string before = shape->getScriptName();
        EXPECT_EQ(shape->setScriptName(name), stored != nullptr) << name;
        EXPECT_EQ(shape->getScriptName(), stored ? stored : before) << name;
    }
    // "a_b" is taken, and so is "a b", which would be stored as it.
    EXPECT_FALSE(other->setScriptName("a b"));
    EXPECT_FALSE(other->setScriptName("a_b"));
    int renames = 0;
    QObject::connect(context.get(), &RotoContext::itemScriptNameChanged, [&](const RotoItemPtr&) { ++renames; });
    // An item does not clash with its own name: setting it again succeeds and is announced like a
    // rename.
    EXPECT_TRUE(shape->setScriptName("a_b"));
    EXPECT_EQ(renames, 1);
}

TEST_F(ItemsTest, LoadedNamesBecomeIdentifiersThatDoNotClash) {
    const BezierPtr existing = context->makeBezier(0, 0, "Bezier", 0, false);
    ASSERT_EQ(existing->getScriptName(), "Bezier1");
    // Loading repairs names differently from setScriptName: in "12 a-b" the leading digits and the
    // dash are dropped and the space turns into an underscore. A name with nothing usable falls
    // back to the next free Bezier number, even for this layer, and a taken one gets a suffix.
    // Bezier2 comes up twice because the loaded items never join the tree.
    const std::pair<std::string, std::string> cases[] = {
        {"12 a-b", "_ab"}, {"", "Bezier2"}, {"%%", "Bezier2"}, {"Bezier1", "Bezier1_1"}};
    for (const auto& [saved, expected] : cases) {
        RotoItemSerialization record;
        record.name = saved;
        const auto item = std::make_shared<RotoLayer>(context, "Layer", nullptr);
        item->RotoItem::load(record);
        EXPECT_EQ(item->getScriptName(), expected) << saved;
        EXPECT_EQ(item->getLabel(), saved) << "an empty label takes the name as stored";
    }
}

TEST_F(ItemsTest, InsertPositionsCountOnTheListWithoutTheItem) {
    const auto a = std::make_shared<RotoLayer>(context, "A", nullptr);
    const auto b = std::make_shared<RotoLayer>(context, "B", nullptr);
    const auto c = std::make_shared<RotoLayer>(context, "C", nullptr);
    const auto x = std::make_shared<RotoLayer>(context, "X", nullptr);
    for (const auto& item : {a, b, c}) base()->addItem(item);
    const auto names = [&] {
        std::string text;
        for (const RotoItemPtr& item : base()->getItems()) text += item->getScriptName();
        return text;
    };
    // X is taken out first and the index counts on A, B, C. Past the end it appends, and a
    // negative index counts from the end: -1 is position 3, after C, and -2 is position 2, between
    // B and C. So no result depends on where the case before left X.
    const std::pair<int, const char*> cases[] = {{0, "XABC"},  {3, "ABCX"},  {9, "ABCX"},
                                                 {-1, "ABCX"}, {-2, "ABXC"}, {1, "AXBC"}};
    for (const auto& [index, expected] : cases) {
        base()->insertItem(x, index);
        EXPECT_EQ(names(), expected) << index;
        EXPECT_EQ(x->getParentLayer(), base());
    }
    EXPECT_EQ(base()->getChildIndex(x), 1);
    EXPECT_EQ(base()->getChildIndex(std::make_shared<RotoLayer>(context, "Y", nullptr)), -1);
}

TEST_F(ItemsTest, LayersRefuseCyclesAndItemsOfOtherContexts) {
    const auto outer = std::make_shared<RotoLayer>(context, "Outer", nullptr);
    const auto inner = std::make_shared<RotoLayer>(context, "Inner", nullptr);
    base()->addItem(outer);
    outer->addItem(inner);
    // Each of these three would put a layer inside itself, directly or through a layer it holds.
    EXPECT_FALSE(inner->addItem(outer));
    EXPECT_FALSE(inner->insertItem(inner, 0));
    EXPECT_FALSE(inner->addItem(base()));
    // A layer made without a context stands for one that belongs elsewhere, and is refused
    // although it would form no cycle.
    const auto stranger = std::make_shared<RotoLayer>(nullptr, "Stranger", nullptr);
    EXPECT_FALSE(inner->addItem(stranger));
    EXPECT_EQ(outer->getParentLayer(), base());
    EXPECT_TRUE(inner->getItems().empty());

    // Removing an item that another layer lists leaves it where it is.
    base()->removeItem(inner);
    EXPECT_EQ(inner->getParentLayer(), outer);
    EXPECT_EQ(outer->getItems().size(), 1u);
}

TEST_F(ItemsTest, TreeQueries) {
    const auto layer = std::make_shared<RotoLayer>(context, "Sub", nullptr);
    base()->addItem(layer);
    const BezierPtr first = std::make_shared<Bezier>(context, "First", nullptr, false);
    const BezierPtr last = std::make_shared<Bezier>(context, "Last", nullptr, false);
    const BezierPtr after = std::make_shared<Bezier>(context, "After", nullptr, false);
    layer->addItem(first);
    layer->addItem(last);
    base()->addItem(after);
    EXPECT_EQ(base()->getHierarchyLevel(), 0);
    EXPECT_EQ(last->getHierarchyLevel(), 2);
    EXPECT_EQ(last->getFullyQualifiedName(), "Layer1.Sub.Last");
    // The previous item is the next one in the list, as a list is drawn from its back to its
    // front. At the end of a layer the search goes on behind that layer in its parent, so Last
    // leads to After, and After has nothing left.
    EXPECT_EQ(first->getPreviousItemInLayer(), last);
    EXPECT_EQ(last->getPreviousItemInLayer(), after);
    EXPECT_FALSE(after->getPreviousItemInLayer());
    EXPECT_EQ(last->getRotoNodeName(), rotoNode->getScriptName_mt_safe());
}

TEST_F(ItemsTest, LockAndActivationOfSubtrees) {
    const auto layer = std::make_shared<RotoLayer>(context, "Sub", nullptr);
    base()->addItem(layer);
    const BezierPtr a = std::make_shared<Bezier>(context, "A", nullptr, false);
    const BezierPtr b = std::make_shared<Bezier>(context, "B", nullptr, false);
    layer->addItem(a);
    layer->addItem(b);
    std::vector<RotoItemPtr> locked;
    QObject::connect(context.get(), &RotoContext::itemLockedChanged,
                     [&](int) { locked.push_back(context->getLastItemLocked()); });
    layer->setLocked(true, true, RotoItem::eSelectionReasonPanel);
    EXPECT_EQ(locked, (std::vector<RotoItemPtr>{layer, a, b}));
    a->setLocked(true, false, RotoItem::eSelectionReasonOther);
    EXPECT_EQ(locked.size(), 4u) << "reported even when it was locked already";
    // Unlocks the layer alone. Its children keep the lock of their own that the recursive call
    // gave them.
    layer->setLocked(false, false, RotoItem::eSelectionReasonOther);
    EXPECT_TRUE(a->isLockedRecursive());
    EXPECT_FALSE(layer->isLockedRecursive());

    layer->setGloballyActivated(false, true);
    EXPECT_FALSE(a->isGloballyActivated());
    // Switching on the layer alone is not enough: its child was switched off itself by the
    // recursive call and stays off until its own flag is set.
    layer->setGloballyActivated(true, false);
    EXPECT_TRUE(a->isDeactivatedRecursive());
    a->setGloballyActivated(true, false);
    EXPECT_FALSE(a->isDeactivatedRecursive());
}

TEST_F(ItemsTest, DrawableItemParameters) {
    const BezierPtr shape = std::make_shared<Bezier>(context, "S", nullptr, false);
    const std::list<KnobIPtr>& knobs = shape->getKnobs();
    ASSERT_EQ(knobs.size(), 39u);
    EXPECT_EQ(knobs.front()->getName(), "opacity");
    EXPECT_EQ(knobs.back()->getName(), "timeOffsetMode");
    EXPECT_EQ(std::next(knobs.begin(), 4)->get()->getName(), "lifeTimeFrame");
    EXPECT_EQ(shape->getLifeTimeKnob()->getValue(), 0);
    const auto filter = std::dynamic_pointer_cast<KnobChoice>(shape->getKnobByName("cloneFilter"));
    ASSERT_TRUE(filter);
    EXPECT_EQ(filter->getEntry(filter->getValue()).id, "cubic");
    const auto source = std::dynamic_pointer_cast<KnobChoice>(shape->getKnobByName("sourceType"));
    EXPECT_EQ(source->getNumEntries(), 11);
    EXPECT_EQ(source->getEntry(10).id, "background 10");
    // A shape built directly starts with copy, whereas the merge of one made through makeBezier is
    // set to over.
    EXPECT_EQ(shape->getOperatorKnob()->getEntry(shape->getCompositingOperator()).id, "copy");
    EXPECT_FALSE(shape->getKnobByName("nothing"));
    EXPECT_FALSE(shape->getInvertedKnob());
    double overlay[4];
    shape->getOverlayColor(overlay);
    EXPECT_EQ(overlay[0], 0.85164);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(shape->getExtraMatrixKnob()->getValue(i), i % 4 == 0 ? 1. : 0.) << i;
}

TEST_F(ItemsTest, LifeTimeDecidesWhereAnItemIsDrawn) {
    const BezierPtr shape = std::make_shared<Bezier>(context, "S", nullptr, false);
    shape->getLifeTimeFrameKnob()->setValue(12, ViewSpec::all(), 0);
    struct Case {
        int lifeTime;
        std::vector<std::pair<double, bool>> drawn;
    };
    // The life time frame is 12. Mode 0 draws at every frame, 1 at frame 12 alone, 2 up to and
    // including it, and 3 from it on.
    const Case cases[] = {{0, {{-100, true}, {100, true}}},
                          {1, {{11, false}, {12, true}, {13, false}}},
                          {2, {{-5, true}, {12, true}, {13, false}}},
                          {3, {{11, false}, {12, true}, {99, true}}}};
    for (const Case& c : cases) {
        shape->getLifeTimeKnob()->setValue(c.lifeTime, ViewSpec::all(), 0);
        for (const auto& [time, drawn] : c.drawn)
            EXPECT_EQ(shape->isActivated(time), drawn) << c.lifeTime << " " << time;
    }
    // Mode 4 takes the state from what setActivated sets at each time, not from the life time
    // frame.
    shape->getLifeTimeKnob()->setValue(4, ViewSpec::all(), 0);
    shape->setActivated(false, 20);
    shape->setActivated(true, 30);
    EXPECT_FALSE(shape->isActivated(20));
    EXPECT_TRUE(shape->isActivated(30));
    shape->getLifeTimeKnob()->setValue(0, ViewSpec::all(), 0);
    shape->setGloballyActivated(false, false);
    EXPECT_FALSE(shape->isActivated(0));
}

TEST_F(ItemsTest, TransformParametersMakeOneMatrixAfterTheExtraOne) {
    const BezierPtr shape = std::make_shared<Bezier>(context, "S", nullptr, false);
    shape->getRotateKnob()->setValue(90., ViewSpec::all(), 0);
    shape->getCenterKnob()->setValue(10., ViewSpec::all(), 0);
    Transform::Matrix3x3 m;
    shape->getTransformAtTime(0, &m);
    // Turned by 90 degrees about (10, 0), the point 1 to the right of the centre ends 1 above it,
    // at (10, 1). The rotation is not exact in floating point, hence the tolerance.
    const Transform::Point3D p = Transform::matApply(m, Transform::Point3D(11, 0, 1));
    EXPECT_NEAR(p.x, 10, 1e-12);
    EXPECT_NEAR(p.y, 1, 1e-12);

    shape->getRotateKnob()->setValue(0., ViewSpec::all(), 0);
    shape->getScaleKnob()->setValue(2., ViewSpec::all(), 0);
    shape->getScaleKnob()->setValue(3., ViewSpec::all(), 1);
    shape->getCenterKnob()->setValue(0., ViewSpec::all(), 0);
    shape->setExtraMatrix(false, 0, Transform::Matrix3x3(1, 0, 5, 0, 1, 0, 0, 0, 1));
    shape->getTransformAtTime(0, &m);
    // Uniform scale: both axes by 2, after the extra translation by 5.
    EXPECT_EQ(Transform::matApply(m, Transform::Point3D(1, 1, 1)), Transform::Point3D(12, 2, 1));
}

TEST_F(ItemsTest, TransformCentreIsResetOnlyWhileTheTransformIsUnused) {
    const BezierPtr shape = staticSquare();
    Transform::Matrix3x3 m;
    EXPECT_EQ(shape->getCenterKnob()->getValue(0), 5.);
    EXPECT_EQ(shape->getCenterKnob()->getValue(1), 5.);
    shape->getRotateKnob()->setValue(45., ViewSpec::all(), 0);
    // Pulls a corner away so that the middle of the outline is no longer (5, 5). Finishing the
    // curve could then move the centre, were the rotation not set.
    shape->movePointByIndex(2, 0, 20, 20);
    shape->setCurveFinished(true);
    EXPECT_EQ(shape->getCenterKnob()->getValue(0), 5.) << "a rotated shape keeps its centre, so it does not move";
}

}  // namespace
}  // namespace Ombrix::Test
