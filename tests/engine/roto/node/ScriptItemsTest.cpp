/*
 * Drives roto shapes, layers and strokes from Python and compares what the scripts see with what
 * the C++ model holds. The tests make one or more roto nodes, run a script in an interpreter whose
 * variables last from one runPython or evalPython call to the next within a test, then check the
 * text that evalPython gives for an expression. Scripts reach nodes by name, as app1.Roto1, so the
 * order in which nodes are made matters. Several tests also save the project and load it again,
 * after which both the Python variables and the C++ pointers must be looked up afresh.
 */
#include "engine/app/AppInstance.h"
#include "engine/base/time/TimeLine.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/project/Project.h"
#include "engine/roto/model/RotoStrokeItem.h"
#include "tests/engine/roto/node/RotoNodeTest.h"
#include "tests/support/TempDir.h"

namespace Ombrix::Test {
namespace {

using ScriptItems = RotoNodeTest;

// A closed square with keys at frame 1, an open curve of one point and an empty layer.
const char* const kShapes = R"(
import OmbrixEngine
roto = app1.Roto1.getRotoContext()
shape = roto.createRectangle(10, 10, 20, 1)
curve = roto.createBezier(0, 0, 1)
layer = roto.createLayer()
)";

// The edits run in order on the same shapes and build on one another. A point is added on segment
// 0 before one is removed, the shape moves into the layer before it goes back to the base layer,
// and False comes before True for visibility. Put a new edit where it changes something, since one
// that sets a value already held may leave the hash as it was.
TEST_F(ScriptItems, EveryScriptedEditChangesTheNodesHash) {
    const NodePtr node = makeRoto();
    runPython(kShapes);
    const char* const edits[] = {
        "shape.movePointByIndex(1, 1, 2, 0)",
        "shape.moveFeatherByIndex(1, 1, 2, 0)",
        "shape.moveLeftBezierPoint(1, 1, 2, 0)",
        "shape.moveRightBezierPoint(1, 1, 0, 2)",
        "shape.setPointAtIndex(2, 1, 30, 31, 29, 31, 31, 31)",
        "shape.setFeatherPointAtIndex(2, 1, 32, 33, 31, 33, 33, 33)",
        "shape.addControlPointOnSegment(0, 0.5)",
        "shape.removeControlPointByIndex(1)",
        "curve.addControlPoint(5, 0)",
        "curve.setCurveFinished(True)",
        "shape.setOpacity(0.5, 1)",
        "shape.setFeatherDistance(4, 1)",
        "shape.setFeatherFallOff(2, 1)",
        "shape.setColor(1, 0.2, 0.3, 0.4)",
        "shape.setActivated(1, False)",
        "shape.setActivated(1, True)",
        "shape.setCompositingOperator(OmbrixEngine.Ombrix.MergingFunctionEnum.eMergeScreen)",
        "shape.setVisible(False)",
        "shape.setVisible(True)",
        "layer.addItem(shape)",
        "roto.getBaseLayer().insertItem(0, shape)",
        "roto.getBaseLayer().removeItem(curve)",
        "roto.createEllipse(40, 30, 10, True, 1)",
        "shape.getParam('translate').set(3, 0)",
        "shape.getOpacityParam().setValueAtTime(0.25, 5)",
        "shape.getFeatherDistanceParam().set(6)",
        "shape.getColorParam().set(0.5, 0.5, 0.5, 1)",
        "shape.getCompositingOperatorParam().set('over')",
        "shape.getActivatedParam().set(False)",
    };
    for (const char* edit : edits) {
        // The hash is read again for each edit, so an edit is compared with the state just before
        // it and not with the start. An edit that has no effect can't hide behind an earlier one.
        const std::uint64_t before = node->getHashValue();
        runPython(edit);
        EXPECT_NE(node->getHashValue(), before) << edit;
    }
    // The operator was set to screen through the enum and later to 'over' by its option name.
    // Reading eMergeOver here shows that the parameter and the item's own getter share one value.
    EXPECT_EQ(evalPython("shape.getCompositingOperator() == OmbrixEngine.Ombrix.MergingFunctionEnum.eMergeOver"),
              "True");
}

// The square has points 0 to 3, so 4 is the first index past the end, and the negative ones show
// that Python's counting from the end is not accepted. A closed shape of four points has four
// segments, so segment 4 is out of range too.
TEST_F(ScriptItems, ABadPointIndexRaisesAndChangesNothing) {
    makeRoto();
    runPython(kShapes);
    // Each call names a point that the four-point square does not have.
    runPython(R"(
def outline():
    return ([shape.getControlPointPosition(i, 1) for i in range(shape.getNumControlPoints())] +
            [shape.getFeatherPointPosition(i, 1) for i in range(shape.getNumControlPoints())], shape.getKeyframes())
calls = {
    'getControlPointPosition': lambda: shape.getControlPointPosition(4, 1),
    'getFeatherPointPosition': lambda: shape.getFeatherPointPosition(-1, 1),
    'removeControlPointByIndex': lambda: shape.removeControlPointByIndex(4),
    'movePointByIndex': lambda: shape.movePointByIndex(-1, 1, 1, 1),
    'moveFeatherByIndex': lambda: shape.moveFeatherByIndex(4, 1, 1, 1),
    'moveLeftBezierPoint': lambda: shape.moveLeftBezierPoint(4, 1, 1, 1),
    'moveRightBezierPoint': lambda: shape.moveRightBezierPoint(-2, 1, 1, 1),
    'setPointAtIndex': lambda: shape.setPointAtIndex(4, 1, 0, 0, 0, 0, 0, 0),
    'setFeatherPointAtIndex': lambda: shape.setFeatherPointAtIndex(-3, 1, 0, 0, 0, 0, 0, 0),
    'addControlPointOnSegment': lambda: shape.addControlPointOnSegment(4, 0.5),
}
before = outline()
wrong = []
for name, call in calls.items():
    try:
        call()
        wrong.append(name + ' raised nothing')
    except RuntimeError:
        pass
    if outline() != before:
        wrong.append(name + ' changed the shape')
)");
    // The list gathers both kinds of failure, a call that raised nothing and one that altered the
    // outline, so a failing run names each method at fault. The outline holds point and feather
    // positions at frame 1 and the keyframes, which catches a key added before the index was
    // refused.
    EXPECT_EQ(evalPython("wrong"), "[]");
    EXPECT_EQ(evalPython("shape.getNumControlPoints()"), "4");
}

// The calls mix wrong types with wrong counts: createRectangle lacks its frame, and
// setPointAtIndex gets seven arguments where it takes eight. The plain integer 1 is not taken as
// an operator either. The error's text must hold the method's name, so that a script's author can
// tell which call was wrong.
TEST_F(ScriptItems, WrongArgumentTypesAndCountsRaiseTypeErrorBeforeAnythingRuns) {
    makeRoto();
    runPython(kShapes);
    runPython(R"(
base = roto.getBaseLayer()
calls = {
    'createEllipse': lambda: roto.createEllipse(0, 0, 100, 'a', 1),
    'createRectangle': lambda: roto.createRectangle(0, 0, 100),
    'setCompositingOperator': lambda: shape.setCompositingOperator(1),
    'getControlPointPosition': lambda: shape.getControlPointPosition('a', 1.0),
    'setPointAtIndex': lambda: shape.setPointAtIndex(0, 1, 0, 0, 0, 0, 0),
    'addItem': lambda: base.addItem('x'),
    'insertItem': lambda: base.insertItem('0', shape),
    'getItemByName': lambda: roto.getItemByName(3),
}
count = len(base.getChildren())
wrong = []
for name, call in calls.items():
    try:
        call()
        wrong.append(name + ' raised nothing')
    except TypeError as error:
        if name not in str(error):
            wrong.append(name + ': ' + str(error))
)");
    EXPECT_EQ(evalPython("wrong"), "[]");
    // The number of children was taken before the calls, so a rectangle, an ellipse or an item
    // added by a refused call would show here.
    EXPECT_EQ(evalPython("(len(base.getChildren()) == count, shape.getNumControlPoints())"), "(True, 4)");
}

// Two nodes are needed: the shapes and layers belong to Roto1, and Roto2 supplies the foreign
// item.
TEST_F(ScriptItems, LayersIgnoreNoneAndCyclesAndRefuseItemsOfAnotherNode) {
    makeRoto();
    makeRoto();
    runPython(kShapes);
    // The helper tree() lists an item by its name and a layer as a pair of its name and its own
    // subtree, so a change of order, parent or content makes two results differ. With inner inside
    // layer, adding layer to inner, inner to itself or the base layer to either of them would
    // close a loop.
    runPython(R"(
base = roto.getBaseLayer()
inner = roto.createLayer()
layer.addItem(inner)
def tree(parent):
    return [(c.getScriptName(), tree(roto.getItemByName(c.getScriptName())))
            if type(roto.getItemByName(c.getScriptName())) is OmbrixEngine.Layer else c.getScriptName()
            for c in parent.getChildren()]
before = tree(base)
base.addItem(None)
base.insertItem(0, None)
base.removeItem(None)
inner.addItem(layer)
inner.insertItem(0, inner)
layer.addItem(base)
inner.addItem(base)
)");
    EXPECT_EQ(evalPython("tree(base) == before"), "True") << evalPython("tree(base)");
    // Layers are compared by script name because two calls for the same layer can give distinct
    // Python objects, as the base layer does in TreeQueriesColoursAndNewShapes.
    EXPECT_EQ(evalPython("inner.getParentLayer().getScriptName() == layer.getScriptName()"), "True");

    runPython(R"(
other = app1.Roto2.getRotoContext().createRectangle(0, 0, 5, 1)
try:
    base.addItem(other)
    refusal = 'none'
except RuntimeError as error:
    refusal = str(error)
try:
    base.insertItem(0, other)
    refusal2 = 'none'
except RuntimeError as error:
    refusal2 = str(error)
)");
    EXPECT_THAT(evalPython("refusal"), testing::HasSubstr("another roto node"));
    EXPECT_THAT(evalPython("refusal2"), testing::HasSubstr("another roto node"));
    // No layer was made in Roto2, so the rectangle's parent is that node's base layer, Layer1. A
    // refused move must not take the item out of its old tree first: it keeps its parent, is still
    // found by name there, and Roto1's tree is unchanged.
    EXPECT_EQ(evalPython("other.getParentLayer().getScriptName()"), "Layer1");
    EXPECT_EQ(evalPython("app1.Roto2.getRotoContext().getItemByName(other.getScriptName()) is not None"), "True");
    EXPECT_EQ(evalPython("tree(base) == before"), "True");
}

// The timeline stands at 20 while the curve is made at 12, so the two possible sources of the
// key's frame can be told apart. The second point takes 12 from the first. Once both points are
// gone there is no key to follow, and the next point is keyed at 20.
TEST_F(ScriptItems, AddedPointsKeyAtTheFirstPointsFirstKeyOrTheCurrentFrame) {
    makeRoto();
    app()->getTimeLine()->seekFrame(20, false, nullptr, eTimelineChangeReasonOtherSeek);
    runPython(R"(
roto = app1.Roto1.getRotoContext()
curve = roto.createBezier(0, 0, 12)
curve.addControlPoint(5, 0)
keyed = curve.getKeyframes()
curve.removeControlPointByIndex(1)
curve.removeControlPointByIndex(0)
curve.addControlPoint(1, 1)
empty = curve.getKeyframes()
)");
    EXPECT_EQ(evalPython("keyed"), "[12.0]");
    // Only the first two values, x and y, are compared, as the position holds more than these.
    EXPECT_EQ(evalPython("curve.getControlPointPosition(0, 20)[:2]"), "(1.0, 1.0)");
    EXPECT_EQ(evalPython("empty"), "[20.0]");
}

// The script keeps its handles to the context and the shape past the node's end. Creators must
// then give None and not raise, while the shape that already exists still accepts edits and gives
// back the opacity set on it.
TEST_F(ScriptItems, CreatorsMakeNothingOnceTheNodeIsDeleted) {
    makeRoto();
    runPython(R"(
node = app1.Roto1
roto = node.getRotoContext()
shape = roto.createRectangle(0, 0, 10, 1)
node.destroy()
made = [roto.createLayer(), roto.createBezier(0, 0, 1), roto.createEllipse(0, 0, 10, True, 1),
        roto.createRectangle(0, 0, 10, 1)]
shape.movePointByIndex(0, 1, 1, 1)
shape.setOpacity(0.5, 1)
)");
    EXPECT_EQ(evalPython("made"), "[None, None, None, None]");
    EXPECT_EQ(evalPython("shape.getOpacity(1)"), "0.5");
}

// A parameter of another node that follows a shape's own parameter lets go of it and keeps the value it had when the
// shape leaves the tree, alone or with its layer, or when its roto node is deleted: the project could not keep the
// link. So does one that follows it as an alias, and another shape that stays; a shape that goes with it keeps its
// link to it.
TEST_F(ScriptItems, WhatFollowsAShapeLetsGoOfItWhenTheShapeOrItsNodeGoes) {
    const char* const removals[] = {
        "layer.removeItem(shape)",
        "roto.getBaseLayer().removeItem(layer)",
        "app1.Roto1.destroy()",
    };
    // Each pass makes its own pair of nodes, because a removal can't be undone for the next one.
    for (const char* removal : removals) {
        SCOPED_TRACE(removal);
        const NodePtr roto = makeRoto();
        const NodePtr other = makeRoto();
        // The scripts and one of the removals spell out Roto1, so the pass means nothing under
        // another name. The name is free again only because the end of the previous pass destroyed
        // both nodes.
        ASSERT_EQ(roto->getScriptName(), "Roto1");
        // A new shape goes into the layer made just before it, so shape and mate land in layer,
        // and stays is then moved to the base layer. The directions of the links differ:
        // follower.slaveTo(x) makes follower the one that follows, while x.setAsAlias(alias) makes
        // alias follow x. The opacity of 0.25 differs from the default of 1, so a kept value can
        // be told from a reset one.
        runPython(R"(
roto = app1.Roto1.getRotoContext()
layer = roto.createLayer()
shape = roto.createRectangle(10, 10, 20, 1)
mate = roto.createRectangle(40, 40, 5, 1)
stays = roto.createRectangle(60, 60, 5, 1)
roto.getBaseLayer().addItem(stays)
layer.setVisible(False)
shape.getOpacityParam().set(0.25)
follower = app1.)" + other->getScriptName() + R"(.createDoubleParam('follower', 'Follower')
alias = app1.)" + other->getScriptName() + R"(.createDoubleParam('alias', 'Alias')
linked = [follower.slaveTo(shape.getOpacityParam(), 0, 0), shape.getOpacityParam().setAsAlias(alias),
          mate.getOpacityParam().slaveTo(shape.getOpacityParam(), 0, 0),
          stays.getOpacityParam().slaveTo(shape.getOpacityParam(), 0, 0)]
)");
        ASSERT_EQ(evalPython("linked"), "[True, True, True, True]");
        const auto item = [&](const char* name) {
            return std::dynamic_pointer_cast<RotoDrawableItem>(contextOf(roto)->getItemByName(name));
        };
        // Both shapes are found before the removal, as a lookup by name goes through the node's
        // context and may no longer find them afterwards. Rectangle1 is the shape itself; the
        // numbers follow the order of creation.
        const RotoDrawableItemPtr mate = item("Rectangle2"), stays = item("Rectangle3");
        ASSERT_TRUE(mate && stays);
        runPython(removal);
        const KnobIPtr follower = other->getKnobByName("follower");
        const KnobIPtr alias = other->getKnobByName("alias");
        ASSERT_TRUE(follower && alias);
        EXPECT_FALSE(follower->isSlave(0));
        EXPECT_FALSE(alias->isSlave(0));
        // Unlinking must leave the last value that was followed, 0.25, in the parameter itself.
        EXPECT_EQ(evalPython("(follower.get(), alias.get())"), "(0.25, 0.25)");
        // After app1.Roto1.destroy() the shape that stays has gone with its node, so these checks
        // apply only to the two removals that leave the node in place.
        if (roto->isActivated()) {
            EXPECT_EQ(alias->getAliasMaster(), nullptr);
            EXPECT_FALSE(stays->getOpacityKnob()->isSlave(0));
            EXPECT_EQ(evalPython("stays.getOpacityParam().get()"), "0.25");
        }
        // The text "layer)" occurs only in the removal of the whole layer, the one case where mate
        // leaves the tree together with the shape and both ends of their link go along.
        if (std::string(removal).find("layer)") != std::string::npos) {
            EXPECT_TRUE(mate->getOpacityKnob()->isSlave(0)) << "it went with the shape";
        }
        // The third removal has destroyed this node already, so it is destroyed here only if still
        // active.
        if (roto->isActivated()) roto->destroyNode(true, false);
        other->destroyNode(true, false);
    }
}

TEST_F(ScriptItems, TreeQueriesColoursAndNewShapes) {
    makeRoto();
    runPython(kShapes);
    runPython(R"(
base = roto.getBaseLayer()
layer.addItem(shape)
shape.setColor(1, 0.25, 0.5, 0.75)
shape.setOverlayColor(0.1, 0.2, 0.3)
ellipse = roto.createEllipse(0, 0, 100, True, 1)
layer.setLocked(True)
)");
    // The expressions run in order in one interpreter and some of them change the shape, so a new
    // row must allow for the rows above it. Inside a tuple the setters run first, from left to
    // right, and show as None. Locking the layer also locks the shape inside it but not the curve
    // outside. For the ellipse of size 100, each point lies at a squared distance of 2500 from the
    // centre, that is 50, so the size is a diameter.
    const std::pair<const char*, const char*> cases[] = {
        {"base.getParentLayer()", "None"},
        {"shape.getParentLayer().getScriptName() == layer.getScriptName()", "True"},
        {"layer.getParentLayer().getScriptName() == base.getScriptName()", "True"},
        {"base is not roto.getBaseLayer() and base.getScriptName() == roto.getBaseLayer().getScriptName()", "True"},
        {"layer.getParam('opacity')", "None"},
        {"type(shape.getParam('opacity')).__name__", "DoubleParam"},
        {"shape.getParam('nothing')", "None"},
        {"(shape.setScriptName(''), shape.getScriptName())", "(False, 'Rectangle1')"},
        {"[shape.getColor(1)[i] for i in range(4)]", "[0.25, 0.5, 0.75, 1.0]"},
        {"[shape.getOverlayColor()[i] for i in range(4)]", "[0.1, 0.2, 0.3, 1.0]"},
        {"(layer.getLocked(), shape.getLocked(), shape.getLockedRecursive(), curve.getLockedRecursive())",
         "(True, True, True, False)"},
        {"(curve.isCurveFinished(), curve.getNumControlPoints(), curve.getControlPointPosition(0, 1)[:2])",
         "(False, 1, (0.0, 0.0))"},
        {"(ellipse.isCurveFinished(), ellipse.getNumControlPoints())", "(True, 4)"},
        {"(shape.setCompositingOperator(OmbrixEngine.Ombrix.MergingFunctionEnum.eMergeScreen), "
         "shape.getCompositingOperatorParam().getOption(shape.getCompositingOperatorParam().get()))",
         "(None, 'screen')"},
        {"sorted(round(ellipse.getControlPointPosition(i, 1)[0] ** 2 + ellipse.getControlPointPosition(i, 1)[1] ** 2)"
         " for i in range(4))",
         "[2500, 2500, 2500, 2500]"},
        // Keys at 1 and at 10; the activated curve counts in the "Custom" life time.
        {"(shape.setOpacity(1, 1), shape.setOpacity(0.5, 10), shape.getOpacity(10), shape.getOpacity(1))",
         "(None, None, 0.5, 1.0)"},
        {"(shape.getParam('lifeTime').set(4), shape.setActivated(1, True), shape.setActivated(10, False), "
         "shape.getIsActivated(10), shape.getIsActivated(1))",
         "(None, None, None, False, True)"},
    };
    for (const auto& [expression, expected] : cases) EXPECT_EQ(evalPython(expression), expected) << expression;
}

TEST_F(ScriptItems, ScriptedFlagsAndValuesComeBackFromTheProject) {
    makeRoto();
    runPython(kShapes);
    // The values are chosen away from what a new item would have, so that a field lost in the file
    // shows up as a difference. Layer and shape get names of their own, by which they are found
    // after the load.
    runPython(R"(
layer.addItem(shape)
layer.setScriptName('Held')
shape.setScriptName('Boxed')
shape.setLabel('A box')
layer.setLocked(True)
curve.setVisible(False)
shape.setColor(1, 0.25, 0.5, 0.75)
shape.setOverlayColor(0.1, 0.2, 0.3)
shape.setCompositingOperator(OmbrixEngine.Ombrix.MergingFunctionEnum.eMergeScreen)
shape.setFeatherFallOff(2.5, 1)
shape.getParam('lifeTime').set(4)
shape.setActivated(1, True)
shape.setActivated(10, False)
)");
    // The same text is evaluated before the save and after the load, so it may use only names that
    // are bound again in between. The overlay colour is rounded to three decimals, which leaves
    // room for a small loss of precision on the way through the file.
    const char* const state =
        "(shape.getLabel(), shape.getParentLayer().getScriptName(), shape.getLocked(), layer.getLocked(), "
        "curve.getVisible(), shape.getVisible(), [shape.getColor(1)[i] for i in range(3)], "
        "[round(shape.getOverlayColor()[i], 3) for i in range(3)], shape.getCompositingOperator(), "
        "shape.getFeatherFallOff(1), shape.getIsActivated(1), shape.getIsActivated(10))";
    const std::string before = evalPython(state);
    TempDir folder;
    ASSERT_TRUE(project()->saveProject(folder.path().c_str(), "items.oxp"));
    ASSERT_TRUE(app()->loadProject(folder.file("items.oxp")));
    // The old variables still refer to items from before the load, so they are bound again by
    // name. The curve was never renamed; its name is read from the old variable while this
    // argument is built, before the script that rebinds it runs.
    runPython(
        "roto = app1.Roto1.getRotoContext()\nshape = roto.getItemByName('Boxed')\n"
        "layer = roto.getItemByName('Held')\ncurve = roto.getItemByName('" +
        evalPython("curve.getScriptName()") + "')\n");
    EXPECT_EQ(evalPython(state), before);
}

TEST_F(ScriptItems, AnOperatorOutOfRangeIsKeptAndFailsTheRender) {
    const NodePtr node = makeRoto();
    ASSERT_TRUE(node->connectInput(createNode<FlatEffect>(), 0));
    runPython(kShapes);
    // One index lies above the range of operators and one below it, so both ends are tried.
    for (const int index : {99, -1}) {
        SCOPED_TRACE(index);
        // Items that share an operator meet in the context's merge, which then has it too.
        runPython("for item in (shape, curve): item.getCompositingOperatorParam().set(" + std::to_string(index) +
                  ")");
        processEvents();
        // The bad index is kept as it was given, neither clamped nor replaced by a default. It is
        // the render that must fail.
        EXPECT_EQ(evalPython("int(shape.getCompositingOperator())"), std::to_string(index));
        const NodePtr merge = contextOf(node)->getRotoPaintBottomMergeNode();
        ASSERT_TRUE(merge);
        EXPECT_ANY_THROW(renderFrame(*node->getEffectInstance()));
        QString message;
        int type = -1;
        // The error is left on the merge inside the paint tree, not on the roto node that was
        // rendered, and names the offending index.
        merge->getPersistentMessage(&message, &type, false);
        EXPECT_EQ(message.toStdString(), "Merge: no operator has the index " + std::to_string(index));
    }
}

// A shape's parameter whose expression reads the node's input follows a new input, as the node's own would.
TEST_F(ScriptItems, AnItemsExpressionThatReadsTheInputFollowsANewInput) {
    // Two candidate inputs hold different fall-offs, 2 and 3, so the opacity tells which one the
    // expression read: 2 / 10 = 0.2 from Roto2, then 3 / 10 = 0.3 from Roto3.
    const NodePtr node = makeRoto();
    const NodePtr two = makeRoto(), three = makeRoto();
    ASSERT_TRUE(node->connectInput(two, 0));
    runPython("app1.Roto2.getParam('featherFallOff').set(2)\n"
              "app1.Roto3.getParam('featherFallOff').set(3)\n"
              "shape = app1.Roto1.getRotoContext().createRectangle(10, 10, 20, 1)\n"
              "shape.setScriptName('Outline')\n");
    EXPECT_EQ(evalPython("shape.getOpacityParam().setExpression("
                         "\"thisNode.getInput(0).getParam('featherFallOff').get() / 10\", False)"),
              "True");
    const auto shape = std::dynamic_pointer_cast<RotoDrawableItem>(contextOf(node)->getItemByName("Outline"));
    ASSERT_TRUE(shape);
    EXPECT_DOUBLE_EQ(shape->getOpacity(1), 0.2);
    ASSERT_TRUE(node->replaceInput(three, 0));
    EXPECT_DOUBLE_EQ(shape->getOpacity(1), 0.3);

    // The same shape read back from the project file, whose inputs' parameters come back at their defaults.
    ASSERT_TRUE(node->replaceInput(two, 0));
    TempDir folder;
    ASSERT_TRUE(project()->saveProject(folder.path().c_str(), "reading.oxp"));
    ASSERT_TRUE(app()->loadProject(folder.file("reading.oxp")));
    const NodePtr loaded = project()->getNodeByFullySpecifiedName("Roto1");
    ASSERT_TRUE(loaded);
    const auto loadedShape = std::dynamic_pointer_cast<RotoDrawableItem>(contextOf(loaded)->getItemByName("Outline"));
    ASSERT_TRUE(loadedShape);
    // The fall-off set on Roto2 is not kept in the file and is back at its default of 1, so the
    // expression gives 1 / 10 = 0.1.
    EXPECT_DOUBLE_EQ(loadedShape->getOpacity(1), 0.1);
    // Roto3 has lost its value in the load as well, so it is set to 3 again before it becomes the
    // input.
    runPython("app1.Roto3.getParam('featherFallOff').set(3)\n");
    ASSERT_TRUE(loaded->replaceInput(project()->getNodeByFullySpecifiedName("Roto3"), 0));
    EXPECT_DOUBLE_EQ(loadedShape->getOpacity(1), 0.3);
}

TEST_F(ScriptItems, APaintStrokeIsAPlainItemWithItsOwnParameters) {
    const NodePtr node = makeRoto(true);
    const RotoStrokeItemPtr stroke = contextOf(node)->makeStroke(eRotoStrokeTypeSolid, "Brush", false);
    runPython("roto = app1.RotoPaint1.getRotoContext()\nstroke = roto.getItemByName('" + stroke->getScriptName() +
              "')\nlayer = roto.createLayer()\nlayer.addItem(stroke)\n");
    // Scripts get a stroke as the base item type, without the point methods of a curve, but its
    // parameters still come with their proper types.
    EXPECT_EQ(evalPython("type(stroke).__name__"), "ItemBase");
    EXPECT_EQ(evalPython("type(stroke.getParam('brushSize')).__name__"), "DoubleParam");
    EXPECT_EQ(evalPython("stroke.getParentLayer().getScriptName() == layer.getScriptName()"), "True");
    // The parent is read from the C++ stroke too, which shows that addItem moved the item itself
    // and not only what the script sees of it.
    EXPECT_EQ(stroke->getParentLayer()->getScriptName(), evalPython("layer.getScriptName()"));
}

// An item's parameter read without a time gives its value at the node's frame, as a node's own parameter does.
TEST_F(ScriptItems, AnItemsParameterWithoutATimeIsAtTheNodesFrame) {
    makeRoto();
    app()->getTimeLine()->seekFrame(30, false, nullptr, eTimelineChangeReasonOtherSeek);
    // At frame 30 the expression gives 30 / 100 = 0.3. The expression is then cleared so that the
    // keys count: from 0.1 at frame 0 to 0.5 at frame 40, frame 30 lies three quarters of the way,
    // 0.1 + 0.4 * 0.75 = 0.4.
    runPython(R"(
shape = app1.Roto1.getRotoContext().createRectangle(0, 0, 10, 1)
opacity = shape.getParam('opacity')
opacity.setExpression('frame / 100.0', False)
driven = opacity.getValue()
opacity.setExpression('', False)
opacity.setValueAtTime(0.1, 0)
opacity.setValueAtTime(0.5, 40)
keyed = opacity.getValue()
)");
    EXPECT_EQ(evalPython("driven"), "0.3");
    EXPECT_EQ(evalPython("round(keyed, 6)"), "0.4");
}

// An item is not a node: its parameters' expressions see the roto node as thisNode, and find thisParam through it.
TEST_F(ScriptItems, ExpressionsOnAnItemsParametersRunAsOnTheNodes) {
    const NodePtr node = makeRoto();
    runPython(kShapes);
    runPython("shape.setScriptName('Outline')\n"
              "opacity = shape.getOpacityParam()\n"
              "feather = shape.getFeatherDistanceParam()\n"
              "app1.Roto1.getParam('featherFallOff').set(3)\n");
    auto shape = std::dynamic_pointer_cast<RotoDrawableItem>(contextOf(node)->getItemByName("Outline"));
    ASSERT_TRUE(shape);
    // The expected values follow from the defaults and the fall-off of 3 set above: 40 / 100 =
    // 0.4, the default opacity 1 / 4 = 0.25, 3 * 2 plus the five letters of Roto1 = 11, and 3 plus
    // dimension 0 = 3. The frame in an expression is the time the value is asked for, not the
    // timeline's.
    const struct {
        const char* param;
        const char* text;
        double time, expected;
    } runs[] = {
        {"opacity", "frame / 100.0", 40, 0.4},
        {"opacity", "thisParam.getDefaultValue() / 4", 1, 0.25},
        {"feather", "thisNode.getParam('featherFallOff').get() * 2 + len(thisNode.getScriptName())", 1, 11},
        {"feather", "thisGroup.Roto1.getParam('featherFallOff').get() + dimension", 1, 3},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(evalPython(std::string(r.param) + ".setExpression(\"" + r.text + "\", False)"), "True");
        EXPECT_EQ(evalPython(std::string(r.param) + ".getExpression(0)[0]"), r.text);
        const double value = std::string(r.param) == "opacity" ? shape->getOpacity(r.time)
                                                               : shape->getFeatherDistance(r.time);
        EXPECT_DOUBLE_EQ(value, r.expected);
    }
    // The node's parameter that the expression reads drives the item's.
    runPython("app1.Roto1.getParam('featherFallOff').set(4)");
    // The last feather expression of the table is still in force, so the new fall-off of 4 plus
    // dimension 0 gives 4.
    EXPECT_DOUBLE_EQ(shape->getFeatherDistance(1), 4);

    // The check that the editors make runs at the node's frame, and still refuses a text that does not run.
    app()->getTimeLine()->seekFrame(30, false, nullptr, eTimelineChangeReasonOtherSeek);
    const auto opacity = [](const RotoDrawableItemPtr& item) { return item->getOpacityKnob(); };
    std::string result;
    opacity(shape)->validateExpression("frame / 100.0", 0, false, &result);
    EXPECT_EQ(result, "0.3");
    EXPECT_THROW(opacity(shape)->validateExpression("nowhere + 1", 0, false, &result), std::exception);
    // From a script, a text that can't be compiled makes setExpression return False, where
    // validateExpression throws in C++.
    EXPECT_EQ(evalPython("opacity.setExpression('nowhere(', False)"), "False");

    // One set on the panel's parameter goes to the selected shape's, where it runs as the shape's own.
    opacity(shape)->clearExpression(0, true);
    // The shape's own expression was cleared just before, so the one found below can only have
    // come through the panel's parameter while the shape is selected.
    contextOf(node)->select(shape, RotoItem::eSelectionReasonOther);
    runPython("app1.Roto1.getParam('opacity').setExpression('frame / 200.0', False)");
    EXPECT_EQ(opacity(shape)->getExpression(0), "frame / 200.0");
    EXPECT_TRUE(opacity(shape)->isExpressionValid(0));
    EXPECT_DOUBLE_EQ(shape->getOpacity(40), 0.2);
    contextOf(node)->clearSelection(RotoItem::eSelectionReasonOther);

    // A parameter kept by a script after its item went says so, and changes nothing.
    const std::weak_ptr<RotoDrawableItem> gone = shape;
    // The weak pointer expires only when no owner is left, so this pointer, the tree and the
    // script's variable all let go first. The script still holds feather, which must not keep the
    // item alive.
    shape.reset();
    runPython("roto.getBaseLayer().removeItem(shape)\ndel shape\n");
    EXPECT_TRUE(gone.expired());
    runPython(R"(
try:
    feather.setExpression('1', False)
    refusal = 'none'
except RuntimeError as error:
    refusal = str(error)
)");
    EXPECT_EQ(evalPython("refusal"), "The parameter \"feather\" no longer exists.");
}

// The node's shape parameters show the selected item and are not saved, a project setting has no node to be named
// by, and an item taken out of its node is in no record: a script's link or alias to or from any of them would be
// gone after a load, and is refused as it is made. An item's own parameters are saved with the item, whose record
// keeps their links either way.
TEST_F(ScriptItems, ALinkIsRefusedOnlyWhereTheProjectCouldNotKeepIt) {
    const NodePtr node = makeRoto();
    runPython(kShapes);
    // The last rectangle is taken out of its layer while the script keeps its opacity parameter,
    // which gives a parameter whose item is in no tree. The leaders and followers are user
    // parameters of the node, which the project does save.
    runPython(R"(
roto1 = app1.Roto1
follower = roto1.createDoubleParam('follower', 'Follower')
alias = roto1.createDoubleParam('alias', 'Alias')
leader = roto1.createDoubleParam('leader', 'Leader')
span = roto1.createInt2DParam('span', 'Span')
spanLeader = roto1.createInt2DParam('spanLeader', 'Span Leader')
gone = roto.createRectangle(40, 40, 5, 1)
goneOpacity = gone.getOpacityParam()
gone.getParentLayer().removeItem(gone)
)");
    // Links are tried in both directions, with the unsaved parameter as the one that leads and as
    // the one that follows. In slaveTo the first number is the dimension of the parameter that
    // follows and the second that of its leader, so follower, which has only dimension 0, can be
    // offered dimension 1 of the frame range.
    const char* const refused[] = {
        "follower.slaveTo(roto1.getParam('opacity'), 0, 0)",
        "follower.slaveTo(app1.getProjectParam('frameRange'), 0, 1)",
        "span.slaveTo(app1.getProjectParam('frameRange'), 1, 1)",
        "roto1.getParam('opacity').setAsAlias(follower)",
        "app1.getProjectParam('frameRange').setAsAlias(span)",
        "app1.getProjectParam('frameRange').slaveTo(span, 1, 1)",
        "spanLeader.setAsAlias(app1.getProjectParam('frameRange'))",
        "follower.slaveTo(goneOpacity, 0, 0)",
        "goneOpacity.slaveTo(leader, 0, 0)",
    };
    for (const char* call : refused) EXPECT_EQ(evalPython(call), "False") << call;
    const KnobIPtr span = node->getKnobByName("span");
    // False alone is not enough: a refused call must not leave a link half made, so the parameters
    // are checked themselves.
    EXPECT_FALSE(node->getKnobByName("follower")->isSlave(0) || span->isSlave(0) || span->isSlave(1));
    EXPECT_EQ(span->getAliasMaster(), nullptr);
    EXPECT_FALSE(project()->getKnobByName("frameRange")->isSlave(1));

    // Links and aliases of and to a shape's own parameter, and between two shapes' parameters, come back with the
    // project.
    const char* const made[] = {
        "follower.slaveTo(shape.getOpacityParam(), 0, 0)",
        "shape.getOpacityParam().setAsAlias(alias)",
        "shape.getFeatherDistanceParam().slaveTo(leader, 0, 0)",
        "curve.getFeatherDistanceParam().slaveTo(shape.getFeatherFallOffParam(), 0, 0)",
        "spanLeader.setAsAlias(span)",
    };
    for (const char* call : made) EXPECT_EQ(evalPython(call), "True") << call;
    TempDir folder;
    ASSERT_TRUE(project()->saveProject(folder.path().c_str(), "links.oxp"));
    ASSERT_TRUE(app()->loadProject(folder.file("links.oxp")));
    const NodePtr loaded = project()->getNodeByFullySpecifiedName("Roto1");
    ASSERT_TRUE(loaded);
    const auto item = [&](const char* name) {
        return std::dynamic_pointer_cast<RotoDrawableItem>(contextOf(loaded)->getItemByName(name));
    };
    // These are the default names of the first rectangle and the first curve. They are looked up
    // in the loaded node, as the masters below must be the new parameters and not those from
    // before the load.
    const RotoDrawableItemPtr square = item("Rectangle1"), bezier = item("Bezier1");
    ASSERT_TRUE(square && bezier);
    // The master is compared by pointer, not by value, so a link restored to the wrong parameter
    // with an equal value would still fail.
    EXPECT_EQ(loaded->getKnobByName("follower")->getMaster(0).second, square->getOpacityKnob());
    EXPECT_EQ(loaded->getKnobByName("alias")->getAliasMaster(), square->getOpacityKnob());
    EXPECT_EQ(square->getFeatherKnob()->getMaster(0).second, loaded->getKnobByName("leader"));
    EXPECT_EQ(bezier->getFeatherKnob()->getMaster(0).second, square->getFeatherFallOffKnob());
    EXPECT_EQ(loaded->getKnobByName("span")->getAliasMaster(), loaded->getKnobByName("spanLeader"));
}

}  // namespace
}  // namespace Ombrix::Test
