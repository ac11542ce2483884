#include <fstream>

#include "engine/group/NodeCollection.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/project/Project.h"
#include "engine/serialization/KnobSerialization.h"
#include "engine/serialization/NodeSerialization.h"
#include "tests/engine/roto/node/RotoNodeTest.h"
#include "tests/support/TempDir.h"

namespace Ombrix::Test {
namespace {

using testing::HasSubstr;

// An animated, feathered, transformed ellipse and a square in a layer, as a script draws them.
const char* const kDrawing = R"(
roto = app1.Roto1.getRotoContext() if rotoHolder is None else rotoHolder.getRotoContext()
ellipse = roto.createEllipse(32, 24, 20, True, 1)
ellipse.setFeatherDistance(3, 1)
ellipse.setOpacity(0.5, 1)
ellipse.movePointByIndex(0, 10, 4, 0)
ellipse.getParam('translate').set(2, 1)
layer = roto.createLayer()
layer.setScriptName('Inner')
box = roto.createRectangle(5, 40, 10, 1)
layer.addItem(box)
box.setScriptName('Box')
)";

class RotoScripts : public RotoNodeTest {
protected:
    /// A roto node holding the drawing, and a group, "levels" to the scripts, with a gain of 3; then runs `script`.
    void drawingAndLevels(const std::string& script) {
        makeRoto();
        runPython(std::string("rotoHolder = None\n") + kDrawing);
        runPython("levels = app1.createNode('velkafx.built-in.Group')\n"
                  "levels.createDoubleParam('gain', 'Gain').set(3)\n" +
                  script);
    }
};

std::string pointsOf(const std::string& shape, double time) {
    return "[" + shape + ".getControlPointPosition(i, " + std::to_string(time) + ") for i in range(" + shape +
           ".getNumControlPoints())] + [" + shape + ".getFeatherPointPosition(0, " + std::to_string(time) + ")]";
}

TEST_F(RotoScripts, ItemsAreAttributesWhateverTheirNames) {
    makeRoto();
    runPython(std::string("rotoHolder = None\n") + kDrawing);
    EXPECT_EQ(evalPython("type(app1.Roto1.roto.Layer1.Inner.Box).__name__"), "BezierCurve");
    EXPECT_EQ(evalPython("type(roto.getItemByName('Inner')).__name__"), "Layer");
    EXPECT_EQ(evalPython("roto.getItemByName('nothing')"), "None");
    EXPECT_EQ(evalPython("[type(c).__name__ for c in roto.getBaseLayer().getChildren()]"),
              "['ItemBase', 'ItemBase']");

    // Keywords and method names are names like any other; the methods stay.
    runPython(R"(
assert ellipse.setScriptName('class')
assert box.setScriptName('getItemByName')
layer.setScriptName('addItem')
)");
    EXPECT_EQ(evalPython("getattr(app1.Roto1.roto.Layer1, 'class').getScriptName()"), "class");
    EXPECT_EQ(evalPython("callable(app1.Roto1.roto.getItemByName)"), "True");
    EXPECT_EQ(evalPython("callable(app1.Roto1.roto.Layer1.addItem)"), "True");
    EXPECT_EQ(evalPython("hasattr(app1.Roto1.roto.Layer1, 'Ellipse1')"), "False");
    EXPECT_EQ(evalPython("app1.Roto1.roto.getItemByName('getItemByName').getNumControlPoints()"), "4");
    EXPECT_EQ(evalPython("ellipse.setScriptName('getItemByName')"), "False");

    // The objects that scripts hold keep attributes of their own.
    runPython("app1.Roto1.roto.note = 'kept'\n");
    EXPECT_EQ(evalPython("app1.Roto1.roto.note"), "kept");

    runPython("roto.getBaseLayer().removeItem(roto.getItemByName('class'))\n");
    EXPECT_EQ(evalPython("hasattr(app1.Roto1.roto.Layer1, 'class')"), "False");
}

TEST_F(RotoScripts, AttributesFollowRenamesOfTheNodeAndOfLayersAndComeBackWithTheNode) {
    const NodePtr node = makeRoto();
    runPython(std::string("rotoHolder = None\n") + kDrawing);
    const auto has = [&](const std::string& path) {
        const std::size_t dot = path.rfind('.');
        return evalPython("hasattr(" + path.substr(0, dot) + ", '" + path.substr(dot + 1) + "')") == "True";
    };
    node->setScriptName("Mask");
    ASSERT_TRUE(has("app1.Mask.roto.Layer1.Ellipse1"));
    runPython("ellipse.setScriptName('Round')\n");
    EXPECT_TRUE(has("app1.Mask.roto.Layer1.Round"));
    EXPECT_FALSE(has("app1.Mask.roto.Layer1.Ellipse1"));
    runPython("roto.getBaseLayer().removeItem(ellipse)\n");
    EXPECT_FALSE(has("app1.Mask.roto.Layer1.Round"));

    // A renamed layer takes its children along, and they stay in step with the tree.
    runPython("layer.setScriptName('Outer')\n");
    ASSERT_TRUE(has("app1.Mask.roto.Layer1.Outer.Box"));
    runPython("box.setScriptName('Square')\n");
    EXPECT_TRUE(has("app1.Mask.roto.Layer1.Outer.Square"));
    EXPECT_FALSE(has("app1.Mask.roto.Layer1.Outer.Box"));

    // A node taken out and put back has its items again.
    node->deactivate();
    node->activate();
    EXPECT_TRUE(has("app1.Mask.roto.Layer1.Outer.Square"));
    runPython("layer.removeItem(box)\n");
    EXPECT_FALSE(has("app1.Mask.roto.Layer1.Outer.Square"));
}

/// A deleted roto node, kept for undo, gives its name to the next one. A script that still holds its items renames and
/// removes them: the attributes under that name stay the new node's, and the deleted node's items are attributes
/// again once it is back.
TEST_F(RotoScripts, TheItemsOfADeletedNodeLeaveTheAttributesOfTheNodeThatTookItsName) {
    const NodePtr gone = makeRoto();
    runPython(std::string("rotoHolder = None\n") + kDrawing);
    gone->deactivate();
    const NodePtr taker = makeRoto();
    ASSERT_EQ(taker->getScriptName(), "Roto1");
    runPython(std::string("goneEllipse, goneLayer, goneBox = ellipse, layer, box\nrotoHolder = app1.Roto1\n") + kDrawing);

    runPython("goneEllipse.setScriptName('Round')\ngoneLayer.removeItem(goneBox)\n");
    EXPECT_EQ(evalPython("app1.Roto1.roto.Layer1.Ellipse1.getScriptName()"), "Ellipse1");
    EXPECT_EQ(evalPython("app1.Roto1.roto.Layer1.Inner.Box.getScriptName()"), "Box");
    EXPECT_EQ(evalPython("hasattr(app1.Roto1.roto.Layer1, 'Round')"), "False");

    gone->activate();
    const std::string layer = "app1." + gone->getScriptName() + ".roto.Layer1";
    ASSERT_NE(layer, "app1.Roto1.roto.Layer1");
    EXPECT_EQ(evalPython(layer + ".Round.getScriptName()"), "Round");
    EXPECT_EQ(evalPython("hasattr(" + layer + ".Inner, 'Box')"), "False");
}

/// A roto node that a script makes in a deleted group may bear the name of a roto node of the group that took the
/// deleted one's name: its items leave that node's attributes alone, and are attributes of their own once the group
/// is back.
TEST_F(RotoScripts, TheItemsOfANodeInADeletedGroupLeaveTheAttributesOfTheGroupThatTookItsName) {
    const DeletedGroup gone = makeDeletedGroup();
    const NodePtr stray = createNode(kPluginIdRoto, gone.contents);
    const NodePtr held = createNode(kPluginIdRoto, gone.takerContents);
    ASSERT_EQ(held->getFullyQualifiedName(), "Group1." + stray->getScriptName());
    square(contextOf(held), 0, 0, 10);
    square(contextOf(stray), 0, 0, 10);
    ASSERT_EQ(square(contextOf(stray), 20, 0, 10)->getFullyQualifiedName(), "Layer1.Bezier2");
    EXPECT_EQ(evalPython("hasattr(app1.Group1.Roto1.roto.Layer1, 'Bezier2')"), "False");

    gone.node->activate();
    EXPECT_EQ(evalPython("app1." + stray->getFullyQualifiedName() + ".roto.Layer1.Bezier2.getScriptName()"), "Bezier2");
}

TEST_F(RotoScripts, ShapesSelectionAndFlagsSurviveSaveAndLoad) {
    const NodePtr node = makeRoto();
    runPython(std::string("rotoHolder = None\n") + kDrawing);
    const RotoContextPtr context = contextOf(node);
    context->clearSelection(RotoItem::eSelectionReasonOther);
    context->select(std::list<RotoItemPtr>{context->getItemByName("Inner"), context->getItemByName("Ellipse1")},
                    RotoItem::eSelectionReasonOther);
    context->setRippleEditEnabled(true);
    const std::string ellipseAt5 = evalPython(pointsOf("ellipse", 5));
    const std::string boxAt1 = evalPython(pointsOf("box", 1));
    TempDir folder;
    ASSERT_TRUE(project()->saveProject(folder.path().c_str(), "roto.oxp"));

    ASSERT_TRUE(app()->loadProject(folder.file("roto.oxp")));
    const NodePtr loaded = project()->getNodeByFullySpecifiedName("Roto1");
    ASSERT_TRUE(loaded);
    const RotoContextPtr restored = contextOf(loaded);
    runPython("roto = app1.Roto1.getRotoContext()\nellipse = roto.getItemByName('Ellipse1')\n"
              "box = roto.getItemByName('Box')\n");
    EXPECT_EQ(evalPython(pointsOf("ellipse", 5)), ellipseAt5);
    EXPECT_EQ(evalPython(pointsOf("app1.Roto1.roto.Layer1.Inner.Box", 1)), boxAt1);
    EXPECT_EQ(evalPython("(ellipse.getFeatherDistance(1), ellipse.getOpacity(1), ellipse.getParam('translate').get()[0])"),
              "(3.0, 0.5, 2.0)");
    EXPECT_EQ(evalPython("ellipse.getKeyframes()"), "[1.0, 10.0]");
    // The layer's shapes come back selected, then the shape; the layer itself does not.
    std::list<std::string> names;
    for (const RotoItemPtr& item : restored->getSelectedItems()) names.push_back(item->getScriptName());
    EXPECT_EQ(names, (std::list<std::string>{"Box", "Ellipse1"}));
    EXPECT_TRUE(restored->isRippleEditEnabled());
}

// An expression on a shape's parameter reads the node's parameters; it comes back with the project, and runs.
TEST_F(RotoScripts, AnExpressionOnAShapesParameterComesBackWithTheProject) {
    makeRoto();
    runPython(std::string("rotoHolder = None\n") + kDrawing);
    runPython("app1.Roto1.getParam('featherFallOff').set(3)\n"
              "assert box.getOpacityParam().setExpression('frame / 100.0', False)\n"
              "assert box.getFeatherDistanceParam().setExpression('thisNode.getParam(\"featherFallOff\").get() * 2', False)\n");
    TempDir folder;
    ASSERT_TRUE(project()->saveProject(folder.path().c_str(), "expressions.oxp"));

    ASSERT_TRUE(app()->loadProject(folder.file("expressions.oxp")));
    const NodePtr loaded = project()->getNodeByFullySpecifiedName("Roto1");
    ASSERT_TRUE(loaded);
    const auto box = std::dynamic_pointer_cast<RotoDrawableItem>(contextOf(loaded)->getItemByName("Box"));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->getOpacityKnob()->getExpression(0), "frame / 100.0");
    std::string error;
    EXPECT_TRUE(box->getOpacityKnob()->isExpressionValid(0, &error)) << error;
    EXPECT_DOUBLE_EQ(box->getOpacity(40), 0.4);
    EXPECT_DOUBLE_EQ(box->getFeatherDistance(1), 6);
    runPython("app1.Roto1.getParam('featherFallOff').set(4)");
    EXPECT_DOUBLE_EQ(box->getFeatherDistance(1), 8);
}

// A link between a shape's parameter and a parameter of another node, either way, comes back with the project, also
// for a shape in a layer that is off.
TEST_F(RotoScripts, LinksOfAndToAShapesParameterComeBackWithTheProject) {
    for (const auto& [shapeFollows, layerOff] : {std::pair(true, false), std::pair(false, false),
                                                  std::pair(true, true), std::pair(false, true)}) {
        SCOPED_TRACE(shapeFollows ? "the shape follows the node" : "the node follows the shape");
        SCOPED_TRACE(layerOff ? "in a layer that is off" : "in a layer that is on");
        drawingAndLevels(layerOff ? "layer.setVisible(False)\n" : "");
        // The group's gain and the shape's opacity, in the project as it is now.
        const auto knobs = [&] {
            const NodePtr group = project()->getNodeByFullySpecifiedName("Group1");
            const NodePtr roto = project()->getNodeByFullySpecifiedName("Roto1");
            const auto box =
                roto ? std::dynamic_pointer_cast<RotoDrawableItem>(contextOf(roto)->getItemByName("Box")) : nullptr;
            return std::make_pair(group ? group->getKnobByName("gain") : nullptr,
                                  box ? KnobIPtr(box->getOpacityKnob()) : nullptr);
        };
        const auto [gain, opacity] = knobs();
        ASSERT_TRUE(gain && opacity);
        ASSERT_TRUE(shapeFollows ? opacity->slaveTo(0, gain, 0) : gain->slaveTo(0, opacity, 0));
        TempDir folder;
        ASSERT_TRUE(project()->saveProject(folder.path().c_str(), "links.oxp"));

        ASSERT_TRUE(app()->loadProject(folder.file("links.oxp")));
        const auto [loadedGain, loadedOpacity] = knobs();
        ASSERT_TRUE(loadedGain && loadedOpacity);
        if (shapeFollows) {
            EXPECT_EQ(loadedOpacity->getMaster(0).second, loadedGain);
        } else {
            EXPECT_EQ(loadedGain->getMaster(0).second, loadedOpacity);
        }
        project()->reset(false, true);
    }
}

// A shape of a roto node inside a group that follows a node at the top comes back tied to that node, not to none or
// to a node of the same name beside the roto node.
TEST_F(RotoScripts, AShapeInAGroupLinkedToANodeAtTheTopComesBackWithTheProject) {
    drawingAndLevels("top = app1.createNode('velkafx.built-in.Group')\n"
                     "top.createDoubleParam('gain', 'Gain').set(5)\n");
    const NodePtr group = project()->getNodeByFullySpecifiedName("Group1");
    const NodePtr top = project()->getNodeByFullySpecifiedName("Group2");
    ASSERT_TRUE(group && top);
    const auto inner = createNode(kPluginIdRoto, std::dynamic_pointer_cast<NodeCollection>(group->getEffectInstance()));
    ASSERT_TRUE(inner && inner->getRotoContext());
    // A namesake of the followed node beside the roto node, which the link must not reach.
    const NodePtr namesake =
        createNode(kPluginIdGroup, std::dynamic_pointer_cast<NodeCollection>(group->getEffectInstance()));
    ASSERT_TRUE(namesake);
    namesake->setScriptName("Group2");
    ASSERT_EQ(namesake->getScriptName(), "Group2");
    const BezierPtr shape = square(contextOf(inner), 0, 0, 10);
    ASSERT_TRUE(shape->getOpacityKnob()->slaveTo(0, top->getKnobByName("gain"), 0));
    // The group alone cannot be exported with a link that leaves it; the refusal names the shape's parameter.
    try {
        QString script;
        std::dynamic_pointer_cast<NodeCollection>(group->getEffectInstance())
            ->exportGroupToPython("test.Linked", "Linked", "", "", "Other", 1, script);
        ADD_FAILURE() << "exported a link to a node outside the group";
    } catch (const std::logic_error& error) {
        EXPECT_THAT(error.what(), HasSubstr("Group1." + inner->getScriptName() + "." + shape->getScriptName() +
                                            ".opacity is linked to a parameter outside"));
    }
    TempDir folder;
    ASSERT_TRUE(project()->saveProject(folder.path().c_str(), "links.oxp"));

    ASSERT_TRUE(app()->loadProject(folder.file("links.oxp")));
    const NodePtr loadedTop = project()->getNodeByFullySpecifiedName("Group2");
    const NodePtr loadedInner = project()->getNodeByFullySpecifiedName("Group1." + inner->getScriptName());
    ASSERT_TRUE(loadedTop && loadedInner);
    const auto loadedShape =
        std::dynamic_pointer_cast<RotoDrawableItem>(contextOf(loadedInner)->getItemByName(shape->getScriptName()));
    ASSERT_TRUE(loadedShape);
    EXPECT_EQ(loadedShape->getOpacityKnob()->getMaster(0).second, loadedTop->getKnobByName("gain"));
}

// A rename rewrites the expressions on a shape's parameters that name the node, and those of a node that read a
// shape of the renamed roto node; renaming back, as undo does, gives the texts that were.
TEST_F(RotoScripts, ExpressionsOnAndOfShapesParametersFollowARenamedNode) {
    drawingAndLevels(R"(
mix = levels.createDoubleParam('mix', 'Mix')
opacity = box.getOpacityParam()
assert opacity.setExpression('Group1.getParam("gain").get() / 10', False)
assert mix.setExpression('Roto1.getRotoContext().getItemByName("Box").getOpacityParam().get() * 2', False)
)");
    const NodePtr group = project()->getNodeByFullySpecifiedName("Group1");
    const NodePtr roto = project()->getNodeByFullySpecifiedName("Roto1");
    ASSERT_TRUE(group && roto);
    const auto values = [&] { return evalPython("(round(opacity.get(), 6), round(mix.get(), 6))"); };
    const auto texts = [&] { return evalPython("(opacity.getExpression(0)[0], mix.getExpression(0)[0])"); };
    const std::string before = texts();
    EXPECT_EQ(values(), "(0.3, 0.6)");

    group->setScriptName("Levels");
    roto->setScriptName("Mask");
    EXPECT_EQ(texts(), "('Levels.getParam(\"gain\").get() / 10', "
                       "'Mask.getRotoContext().getItemByName(\"Box\").getOpacityParam().get() * 2')");
    runPython("levels.getParam('gain').set(4)");
    EXPECT_EQ(values(), "(0.4, 0.8)") << "the rewritten expressions still read the renamed nodes";

    group->setScriptName("Group1");
    roto->setScriptName("Roto1");
    EXPECT_EQ(texts(), before);
    runPython("levels.getParam('gain').set(5)");
    EXPECT_EQ(values(), "(0.5, 1.0)");
}

// A shape's expression that reads a node fails while the node is deleted, and holds again once the deletion is
// undone, as a node's parameter does.
TEST_F(RotoScripts, AShapesExpressionOnADeletedNodeIsInvalidUntilTheNodeComesBack) {
    drawingAndLevels(R"(
assert box.getOpacityParam().setExpression('Group1.getParam("gain").get() / 10', False)
)");
    const NodePtr group = project()->getNodeByFullySpecifiedName("Group1");
    const NodePtr roto = project()->getNodeByFullySpecifiedName("Roto1");
    ASSERT_TRUE(group && roto);
    const auto box = std::dynamic_pointer_cast<RotoDrawableItem>(contextOf(roto)->getItemByName("Box"));
    ASSERT_TRUE(box);
    const KnobIPtr opacity = box->getOpacityKnob();
    std::string error;
    ASSERT_TRUE(opacity->isExpressionValid(0, &error)) << error;

    group->deactivate();
    EXPECT_FALSE(opacity->isExpressionValid(0, &error));
    EXPECT_EQ(error, "Missing node Group1 in expression.");
    EXPECT_EQ(opacity->getExpression(0), "Group1.getParam(\"gain\").get() / 10") << "the text stays";

    group->activate();
    EXPECT_TRUE(opacity->isExpressionValid(0, &error)) << error;
    EXPECT_DOUBLE_EQ(box->getOpacity(1), 0.3);
}

// The exported script rebuilds a shape's expressions, whatever node of the group they read.
TEST_F(RotoScripts, AnExportedGroupRebuildsTheExpressionsOfItsShapes) {
    runPython("group = app1.createNode('velkafx.built-in.Group')\n"
              "app1.createNode('velkafx.built-in.Roto', -1, group)\n");
    runPython(std::string("rotoHolder = group.getNode('Roto1')\n") + kDrawing);
    runPython(R"(
ellipse.setCurveFinished(True)
group.getNode('Roto1').getParam('featherFallOff').set(3)
assert box.getOpacityParam().setExpression('frame / 100.0', False)
assert box.getColorParam().setExpression('ret = thisGroup.Roto1.getParam("featherFallOff").get() / 10', True, 2)
assert ellipse.getFeatherDistanceParam().setExpression('thisNode.getParam("featherFallOff").get() * 2', False)
)");
    const auto group = std::dynamic_pointer_cast<NodeCollection>(
        project()->getNodeByFullySpecifiedName(evalPython("group.getScriptName()"))->getEffectInstance());
    QString script;
    group->exportGroupToPython("test.RotoGroup", "RotoGroup", "", "", "Other", 1, script);
    const std::string text = script.toStdString();
    const std::string body = text.substr(text.find("def createInstance"));
    runPython(std::string(body).replace(0, 18, "def rebuild") +
              "\nrebuilt = app1.createNode('velkafx.built-in.Group')\nrebuild(app1, rebuilt)\n"
              "copy = rebuilt.getNode('Roto1').getRotoContext()\n");
    const std::string expressionsOf =
        "[(s, n, d, r.getItemByName(s).getParam(n).getExpression(d), "
        "round(r.getItemByName(s).getParam(n).getValueAtTime(40, d), 6)) "
        "for s in ('Ellipse1', 'Box') for n in ('opacity', 'feather', 'color') "
        "for d in range(r.getItemByName(s).getParam(n).getNumDimensions())]";
    const auto of = [&](const std::string& context) {
        return evalPython("(lambda r: " + expressionsOf + ")(" + context + ")");
    };
    EXPECT_EQ(of("copy"), of("roto"));
    EXPECT_EQ(evalPython("copy.getItemByName('Box').getOpacityParam().getExpression(0)"), "('frame / 100.0', False)");
    EXPECT_EQ(evalPython("round(copy.getItemByName('Box').getColorParam().getValue(2), 6)"), "0.3");
    runPython("rebuilt.getNode('Roto1').getParam('featherFallOff').set(4)");
    EXPECT_EQ(evalPython("copy.getItemByName('Ellipse1').getFeatherDistance(1)"), "8.0")
        << "the rebuilt expression reads the rebuilt node";
}

// The exported script rebuilds the links of and to a shape's parameters, as a node's: a node of the group, the group
// itself and another shape follow one, and a shape follows a node, one of them as an alias. A link to a shape without
// points, which the script does not make, is left out with it, and the rest of its parameter is written.
TEST_F(RotoScripts, AnExportedGroupRebuildsTheLinksOfAndToItsShapes) {
    runPython("group = app1.createNode('velkafx.built-in.Group')\n"
              "app1.createNode('velkafx.built-in.Roto', -1, group)\n");
    runPython(std::string("rotoHolder = group.getNode('Roto1')\n") + kDrawing);
    runPython(R"(
other = app1.createNode('velkafx.built-in.Roto', -1, group)
follower = other.createDoubleParam('follower', 'Follower')
alias = other.createDoubleParam('alias', 'Alias')
leader = other.createDoubleParam('leader', 'Leader')
shown = group.createDoubleParam('shown', 'Shown')
pair = other.createDouble2DParam('pair', 'Pair')
empty = roto.createBezier(0, 0, 1)
empty.removeControlPointByIndex(0)
assert empty.getNumControlPoints() == 0
assert pair.setExpression('7', False, 1)
links = [pair.slaveTo(empty.getOpacityParam(), 0, 0), follower.slaveTo(box.getFeatherDistanceParam(), 0, 0), box.getOpacityParam().setAsAlias(alias),
         box.getFeatherFallOffParam().slaveTo(leader, 0, 0),
         ellipse.getFeatherDistanceParam().slaveTo(box.getFeatherFallOffParam(), 0, 0),
         shown.slaveTo(ellipse.getOpacityParam(), 0, 0)]
)");
    ASSERT_EQ(evalPython("links"), "[True, True, True, True, True, True]");
    const auto group = std::dynamic_pointer_cast<NodeCollection>(
        project()->getNodeByFullySpecifiedName(evalPython("group.getScriptName()"))->getEffectInstance());
    QString script;
    group->exportGroupToPython("test.RotoGroup", "RotoGroup", "", "", "Other", 1, script);
    const std::string text = script.toStdString();
    runPython(text.substr(text.find("def createInstance")).replace(0, 18, "def rebuild") +
              "\nrebuilt = app1.createNode('velkafx.built-in.Group')\nrebuild(app1, rebuilt)\n");
    const std::string rebuilt = evalPython("rebuilt.getScriptName()");
    const NodePtr groupNode = project()->getNodeByFullySpecifiedName(rebuilt);
    const NodePtr roto = project()->getNodeByFullySpecifiedName(rebuilt + ".Roto1");
    const NodePtr other = project()->getNodeByFullySpecifiedName(rebuilt + ".Roto2");
    ASSERT_TRUE(groupNode && roto && other);
    const auto item = [&](const char* name) {
        return std::dynamic_pointer_cast<RotoDrawableItem>(contextOf(roto)->getItemByName(name));
    };
    const RotoDrawableItemPtr box = item("Box"), ellipse = item("Ellipse1");
    ASSERT_TRUE(box && ellipse);
    const auto masterOf = [](const KnobIPtr& knob) { return knob ? knob->getMaster(0).second : nullptr; };
    EXPECT_EQ(masterOf(other->getKnobByName("follower")), box->getFeatherKnob());
    EXPECT_EQ(other->getKnobByName("alias")->getAliasMaster(), box->getOpacityKnob());
    EXPECT_EQ(masterOf(box->getFeatherFallOffKnob()), other->getKnobByName("leader"));
    EXPECT_EQ(masterOf(ellipse->getFeatherKnob()), box->getFeatherFallOffKnob());
    EXPECT_EQ(masterOf(groupNode->getKnobByName("shown")), ellipse->getOpacityKnob());
    const KnobIPtr pair = other->getKnobByName("pair");
    ASSERT_TRUE(pair);
    EXPECT_FALSE(pair->isSlave(0));
    EXPECT_EQ(pair->getExpression(1), "7");
}

TEST_F(RotoScripts, AProjectOpenedAndSavedAgainKeepsItsParametersAndTheNamesOfItsShapesNodes) {
    const NodePtr node = makeRoto();
    const BezierPtr shape = square(contextOf(node), 4, 4, 10);
    ASSERT_EQ(contextOf(node)->getSelectedItems(), (std::list<RotoItemPtr>{shape}));
    const auto savedKnobs = [](const NodePtr& saved) {
        std::vector<std::string> names;
        for (const KnobSerializationPtr& knob : NodeSerialization(saved).knobs) names.push_back(knob->getName());
        return names;
    };
    const std::vector<std::string> before = savedKnobs(node);
    const std::string mergeName = shape->getMergeNode()->getScriptName_mt_safe();
    ASSERT_EQ(mergeName.rfind("Roto1_Bezier1_", 0), 0u) << mergeName;
    TempDir folder;
    ASSERT_TRUE(project()->saveProject(folder.path().c_str(), "roto.oxp"));

    ASSERT_TRUE(app()->loadProject(folder.file("roto.oxp")));
    const NodePtr loaded = project()->getNodeByFullySpecifiedName("Roto1");
    ASSERT_TRUE(loaded);
    const auto reopened = std::dynamic_pointer_cast<Bezier>(contextOf(loaded)->getItemByName("Bezier1"));
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->getMergeNode()->getScriptName_mt_safe(), mergeName);
    EXPECT_EQ(reopened->getEffectNode()->getScriptName_mt_safe().rfind("Roto1_Bezier1_", 0), 0u);
    EXPECT_EQ(contextOf(loaded)->getSelectedItems(), (std::list<RotoItemPtr>{reopened}));
    // The parameters that the selection turns on and off are saved as they were, not against other defaults.
    EXPECT_EQ(savedKnobs(loaded), before);
}

TEST_F(RotoScripts, AShapeLoadedInPlaceOfAnotherIsDrawnAfreshAndNotFromImagesOfTheFormerOpening) {
    // Both files hold one shape, whose nodes a load names and ages alike, in the same project.
    const NodePtr node = makeRoto();
    const RotoContextPtr context = contextOf(node);
    const BezierPtr left = square(context, 4, 4, 10);
    TempDir folder;
    ASSERT_TRUE(project()->saveProject(folder.path().c_str(), "left.oxp"));
    context->removeItem(left);
    square(context, 40, 30, 10);
    ASSERT_TRUE(project()->saveProject(folder.path().c_str(), "right.oxp"));

    const auto alphaAfterLoading = [&](const std::string& file) {
        EXPECT_TRUE(app()->loadProject(folder.file(file)));
        const NodePtr loaded = project()->getNodeByFullySpecifiedName("Roto1");
        const ImagePtr image = loaded ? renderFrame(*loaded->getEffectInstance()).image() : nullptr;
        return std::pair{sampleAt(image, 8, 8, 3), sampleAt(image, 45, 35, 3)};
    };
    EXPECT_EQ(alphaAfterLoading("left.oxp"), std::pair(1.f, 0.f));
    EXPECT_EQ(alphaAfterLoading("right.oxp"), std::pair(0.f, 1.f));
}

TEST_F(RotoScripts, AnExportedGroupRebuildsItsShapes) {
    runPython("group = app1.createNode('velkafx.built-in.Group')\n"
              "app1.createNode('velkafx.built-in.Roto', -1, group)\n");
    runPython(std::string("rotoHolder = group.getNode('Roto1')\n") + kDrawing);
    runPython("ellipse.setCurveFinished(True)\n"
              "box.getParam('rotate').set(30)\n"
              "box.getParam('center').set(12, 30)\n"
              "box.getParam('scale').setValueAtTime(1, 1, 0)\n"
              "box.getParam('scale').setValueAtTime(2, 5, 0)\n"
              "box.getParam('lifeTime').set(4)\n"
              "box.setActivated(1, True)\n"
              "box.setActivated(10, False)\n");
    const auto group = std::dynamic_pointer_cast<NodeCollection>(
        project()->getNodeByFullySpecifiedName(evalPython("group.getScriptName()"))->getEffectInstance());
    QString script;
    group->exportGroupToPython("test.RotoGroup", "RotoGroup", "", "", "Other", 1, script);
    const std::string text = script.toStdString();
    EXPECT_THAT(text, HasSubstr("roto = lastNode.getRotoContext()"));
    EXPECT_THAT(text, HasSubstr("Inner_layer = roto.createLayer()"));
    EXPECT_THAT(text, HasSubstr("bezier.setFeatherPointAtIndex(0, 10"));

    const std::string body = text.substr(text.find("def createInstance"));
    runPython(std::string(body).replace(0, 18, "def rebuild") +
              "\nrebuilt = app1.createNode('velkafx.built-in.Group')\nrebuild(app1, rebuilt)\n"
              "copy = rebuilt.getNode('Roto1').getRotoContext()\n");
    for (const char* shape : {"Ellipse1", "Box"})
        for (double time : {1., 5., 10.})
            EXPECT_EQ(evalPython(pointsOf("copy.getItemByName('" + std::string(shape) + "')", time)),
                      evalPython(pointsOf("roto.getItemByName('" + std::string(shape) + "')", time)))
                << shape << " at " << time;
    EXPECT_EQ(evalPython("copy.getItemByName('Box').getParentLayer().getScriptName()"), "Inner");
    EXPECT_EQ(evalPython("copy.getItemByName('Ellipse1').getFeatherDistance(1)"), "3.0");
    EXPECT_EQ(evalPython("copy.getItemByName('Ellipse1').isCurveFinished()"), "True");
    // The plug-in draws the shapes where the original draws them: with their transforms.
    const std::string transformOf =
        "[(s.getParam('translate').getValue(0), s.getParam('translate').getValue(1), s.getParam('rotate').get(), "
        "s.getParam('center').getValue(0), s.getParam('center').getValue(1), "
        "s.getParam('scale').getValueAtTime(5, 0), s.getParam('scale').getValueAtTime(1, 0)) "
        "for s in (r.getItemByName('Ellipse1'), r.getItemByName('Box'))]";
    const auto withContext = [&](const std::string& context) {
        return "(lambda r: " + transformOf + ")(" + context + ")";
    };
    EXPECT_EQ(evalPython(withContext("copy")), evalPython(withContext("roto")));
    EXPECT_EQ(evalPython("copy.getItemByName('Box').getParam('rotate').get()"), "30.0");
    EXPECT_EQ(evalPython("[copy.getItemByName('Box').getActivatedParam().getValueAtTime(t) for t in (1, 10)]"),
              "[True, False]");
    EXPECT_EQ(evalPython("copy.getItemByName('Box').getParam('lifeTime').get()"), "4");
}

}  // namespace
}  // namespace Ombrix::Test
