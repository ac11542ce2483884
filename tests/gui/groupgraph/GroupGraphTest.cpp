#include <gtest/gtest.h>

#include <algorithm>
#include <list>

#include "engine/app/CreateNodeArgs.h"
#include "engine/app/PluginIds.h"
#include "engine/effect/EffectInstance.h"
#include "engine/group/NodeGroup.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "engine/python/Interpreter.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/nodegraph/Edge.h"
#include "gui/nodegraph/LinkArrow.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panel/DockablePanel.h"
#include "gui/panes/TabWidget.h"
#include "gui/window/Gui.h"
#include "tests/gui/support/GuiApp.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QUndoStack>
#include <map>

namespace Ombrix::Test {
namespace {

NodePtr create(const GuiAppInstancePtr& app, const std::string& id, const NodeCollectionPtr& where) {
    CreateNodeArgs args(id, where);
    args.setProperty<bool>(kCreateNodeArgsPropSettingsOpened, false);
    args.setProperty<bool>(kCreateNodeArgsPropAutoConnect, false);
    return app->createNode(args);
}

NodeGuiPtr itemOf(const NodePtr& node) {
    return node ? std::dynamic_pointer_cast<NodeGui>(node->getNodeGui()) : nullptr;
}

/// In the running program a group's inside is a graph of its own, whose nodes have items and panels, so that a
/// selection can be grouped and the group goes with its graph.
/// The "mix" parameter that the test effects share.
std::shared_ptr<KnobDouble> mixOf(const NodePtr& node) {
    return std::dynamic_pointer_cast<KnobDouble>(node->getKnobByName("mix"));
}

TEST(GroupGraph, AGroupsNodesGetTheirItemsInItsOwnGraphAndASelectionGroupsInTheWindow) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        const auto project = std::static_pointer_cast<NodeCollection>(instance->getProject());

        const NodePtr group = create(instance, "velkafx.built-in.Group", project);
        ASSERT_TRUE(group && group->isEffectGroup());
        auto* inner = dynamic_cast<NodeGraph*>(group->isEffectGroup()->getNodeGraph());
        ASSERT_TRUE(inner) << "the group has its graph";
        EXPECT_NE(std::find(window->getGroupGraphs().begin(), window->getGroupGraphs().end(), inner),
                  window->getGroupGraphs().end());
        const NodesList insideNodes = group->isEffectGroup()->getNodes();
        ASSERT_FALSE(insideNodes.empty()) << "a new group holds its Input and Output nodes";
        for (const NodePtr& node : insideNodes) {
            const NodeGuiPtr item = itemOf(node);
            ASSERT_TRUE(item) << node->getScriptName();
            EXPECT_EQ(item->getDagGui(), inner) << node->getScriptName() << " is drawn in the group's graph";
            item->setVisibleSettingsPanel(true);
            EXPECT_TRUE(item->isSettingsPanelVisible() || !item->getSettingsPanel()) << node->getScriptName();
        }

        // Grouping a chain of the project's graph in the real window.
        const NodePtr a = create(instance, "velkafx.built-in.Dot", project);
        const NodePtr b = create(instance, "velkafx.built-in.Dot", project);
        ASSERT_TRUE(a && b);
        ASSERT_TRUE(b->connectInput(a, 0));
        NodeGraph* root = window->getNodeGraph();
        root->setSelection({itemOf(a), itemOf(b)});
        const std::size_t before = window->getGroupGraphs().size();
        root->createGroupFromSelection();
        ASSERT_FALSE(a->isActivated()) << "the chain went into a group";
        ASSERT_EQ(window->getGroupGraphs().size(), before + 1);
        NodeGraph* made = window->getGroupGraphs().back();
        NodePtr grouped;
        for (const NodeGuiPtr& item : root->getSelectedNodes()) grouped = item->getNode();
        ASSERT_TRUE(grouped && grouped->isEffectGroup());
        EXPECT_EQ(grouped->isEffectGroup()->getNodeGraph(), made);
        for (const NodePtr& node : grouped->isEffectGroup()->getNodes()) {
            EXPECT_TRUE(itemOf(node)) << node->getScriptName() << " has its item inside the group";
        }

        // The group goes: its graph goes with it.
        grouped->destroyNode(false, false);
        grouped.reset();
        EXPECT_EQ(window->getGroupGraphs().size(), before);
    });
    EXPECT_EQ(status, 0);
}

/// The keys of the graph, as the user presses them over it.
void press(NodeGraph* graph, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(graph, key, modifiers);
    QApplication::processEvents();
}

/// After a selection is grouped (Ctrl+G) and the group expanded again (Ctrl+Alt+G), F brings every node of the graph
/// into view, the expanded ones as well as those that stayed outside, whether or not the expansion is still
/// selected; and framing moves the view alone, never the nodes.
TEST(GroupGraph, FramingAfterExpandingAGroupShowsEveryNodeAndMovesNone) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        NodeGraph* root = instance->getGui()->getNodeGraph();
        const auto project = std::static_pointer_cast<NodeCollection>(instance->getProject());

        // A chain at the top-left corner of the scene, and a node above it: the group stands at the chain's mean
        // position, and its expansion, centred there, spreads left of the scene's origin.
        const NodePtr a = create(instance, kPluginIdDot, project);
        const NodePtr b = create(instance, kPluginIdDot, project);
        const NodePtr c = create(instance, kPluginIdDot, project);
        const NodePtr away = create(instance, kPluginIdDot, project);
        ASSERT_TRUE(a && b && c && away);
        ASSERT_TRUE(b->connectInput(a, 0));
        ASSERT_TRUE(c->connectInput(b, 0));
        itemOf(a)->setPosition(0, 0);
        itemOf(b)->setPosition(600, 300);
        itemOf(c)->setPosition(0, 600);
        itemOf(away)->setPosition(900, -400);

        root->setFocus();
        root->setSelection({itemOf(a), itemOf(b), itemOf(c)});
        press(root, Qt::Key_G, Qt::ControlModifier);
        ASSERT_FALSE(a->isActivated()) << "the chain went into a group";
        press(root, Qt::Key_F);
        press(root, Qt::Key_G, Qt::ControlModifier | Qt::AltModifier);
        ASSERT_EQ(root->getSelectedNodes().size(), 3u) << "the expansion is selected";

        const auto shown = [&] {
            NodesGuiList items;
            for (const NodeGuiPtr& item : root->getAllActiveNodes()) {
                if (item->isVisible()) items.push_back(item);
            }
            return items;
        };
        const auto framesEvery = [&](const NodesGuiList& items) {
            const QRectF visible = root->visibleSceneRect().adjusted(-1, -1, 1, 1);
            for (const NodeGuiPtr& item : items) {
                const QRectF box = item->sceneBoundingRect();
                EXPECT_TRUE(visible.contains(box))
                    << item->getNode()->getScriptName() << " at " << box.x() << "," << box.y() << " outside "
                    << visible.x() << "," << visible.y() << " " << visible.width() << "x" << visible.height();
            }
        };
        std::map<NodeGuiPtr, QPointF> placed;
        for (const NodeGuiPtr& item : shown()) placed[item] = item->scenePos();
        ASSERT_TRUE(placed.count(itemOf(away)));
        {
            SCOPED_TRACE("the expansion selected: F frames it");
            press(root, Qt::Key_F);
            framesEvery(root->getSelectedNodes());
        }
        {
            SCOPED_TRACE("nothing selected: F frames the whole graph");
            root->clearSelection();
            press(root, Qt::Key_F);
            framesEvery(shown());
            app.save(root->grab().toImage(), "groupgraph-expanded-framed");
        }
        for (const auto& [item, position] : placed) {
            EXPECT_EQ(item->scenePos(), position) << item->getNode()->getScriptName() << " was moved by framing";
        }
    });
    EXPECT_EQ(status, 0);
}

/// Grouping a selection keeps its nodes deactivated for undo, and expanding that group gives the copies the names
/// that the nodes had: scripts and expressions that name them reach the copies, and undo and redo hand the names
/// back and forth.
TEST(GroupGraph, ExpandingAGroupMadeFromASelectionGivesItsNodesTheirNamesBack) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        NodeGraph* root = instance->getGui()->getNodeGraph();
        const auto project = std::static_pointer_cast<NodeCollection>(instance->getProject());

        const NodePtr a = create(instance, kPluginIdOfxGrade, project);
        const NodePtr b = create(instance, kPluginIdOfxGrade, project);
        const NodePtr reader = create(instance, kPluginIdOfxGrade, project);
        ASSERT_TRUE(a && b && reader && mixOf(a) && mixOf(reader));
        for (const auto& [node, name] : {std::pair{a, "A"}, std::pair{b, "B"}}) {
            node->setScriptName(name);
            node->setLabel(name);
        }
        ASSERT_TRUE(b->connectInput(a, 0));
        itemOf(a)->setPosition(0, 0);
        itemOf(b)->setPosition(0, 200);
        itemOf(reader)->setPosition(400, 0);
        mixOf(a)->setValue(0.5);
        mixOf(reader)->setExpression(0, "A.mix.get() / 2", false, true);
        ASSERT_DOUBLE_EQ(mixOf(reader)->getValue(), 0.25);

        root->setFocus();
        root->setSelection({itemOf(a), itemOf(b)});
        press(root, Qt::Key_G, Qt::ControlModifier);
        ASSERT_FALSE(a->isActivated());
        press(root, Qt::Key_G, Qt::ControlModifier | Qt::AltModifier);

        NodePtr copyOfA, copyOfB;
        for (const NodeGuiPtr& item : root->getSelectedNodes()) {
            (item->getNode()->getLabel() == "A" ? copyOfA : copyOfB) = item->getNode();
        }
        ASSERT_TRUE(copyOfA && copyOfB && copyOfA != a);
        const auto namesAre = [&](const NodePtr& named, const NodePtr& namedB, const char* when) {
            SCOPED_TRACE(when);
            EXPECT_EQ(named->getScriptName(), "A");
            EXPECT_EQ(namedB->getScriptName(), "B");
            EXPECT_EQ(named->getLabel(), "A");
            EXPECT_EQ(namedB->getLabel(), "B");
            EXPECT_EQ(project->getNodeByName("A"), named);
            EXPECT_EQ(project->getNodeByName("B"), namedB);
        };
        namesAre(copyOfA, copyOfB, "expanded");
        EXPECT_EQ(copyOfB->getInput(0), copyOfA);

        // A script that names A reaches the copy, and so does the expression.
        std::string error, output;
        ASSERT_TRUE(Python::interpretPythonScript("app1.A.getParam('mix').setValue(0.8)\n", &error, &output)) << error;
        EXPECT_DOUBLE_EQ(mixOf(copyOfA)->getValue(), 0.8);
        EXPECT_DOUBLE_EQ(mixOf(a)->getValue(), 0.5);
        EXPECT_DOUBLE_EQ(mixOf(reader)->getValue(), 0.4);
        const auto linkArrowFrom = [&](const NodePtr& master) {
            QApplication::processEvents();
            const std::vector<LinkArrow*>& arrows = itemOf(reader)->getLinkArrows();
            return std::any_of(arrows.begin(), arrows.end(), [&](LinkArrow* arrow) {
                return arrow->getMaster() == itemOf(master) && arrow->isVisible();
            });
        };
        EXPECT_TRUE(linkArrowFrom(copyOfA)) << "the graph shows the expression's link from the copy";

        root->getUndoStack()->undo();
        root->getUndoStack()->undo();
        ASSERT_TRUE(a->isActivated() && b->isActivated());
        ASSERT_FALSE(copyOfA->isActivated());
        namesAre(a, b, "both undone");
        EXPECT_DOUBLE_EQ(mixOf(reader)->getValue(), 0.25);
        EXPECT_TRUE(linkArrowFrom(a));

        root->getUndoStack()->redo();
        root->getUndoStack()->redo();
        ASSERT_TRUE(copyOfA->isActivated() && !a->isActivated());
        namesAre(copyOfA, copyOfB, "both redone");
        EXPECT_DOUBLE_EQ(mixOf(reader)->getValue(), 0.4);
        app.save(root->grab().toImage(), "groupgraph-expanded-names");
    });
    EXPECT_EQ(status, 0);
}

/// Expanding a group brings its nodes out under the names they had inside: a name is only changed when the graph
/// that takes the node already has it, and undo gives the group back with its own nodes untouched.
TEST(GroupGraph, ExpandingAGroupKeepsItsNodesNamesUnlessTheyClash) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        NodeGraph* root = window->getNodeGraph();
        const auto project = std::static_pointer_cast<NodeCollection>(instance->getProject());

        struct Case {
            const char* what;
            std::vector<std::string> rootLabels;  // nodes already in the project's graph
            std::vector<std::string> expected;    // labels of the expanded A and B
        };
        const std::vector<Case> cases = {
            {"free names", {}, {"A", "B"}},
            {"A taken", {"A"}, {"A_2", "B"}},
            {"A and A_2 taken", {"A", "A_2"}, {"A_3", "B"}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            NodesList made;
            for (const std::string& label : c.rootLabels) {
                const NodePtr node = create(instance, "velkafx.built-in.Dot", project);
                ASSERT_TRUE(node);
                node->setScriptName(label);
                node->setLabel(label);
                made.push_back(node);
            }
            const NodePtr groupNode = create(instance, "velkafx.built-in.Group", project);
            ASSERT_TRUE(groupNode && groupNode->isEffectGroup());
            NodeGroup* group = groupNode->isEffectGroup();
            const NodeCollectionPtr inside(groupNode->getEffectInstance(), group);
            std::vector<NodePtr> inputs;
            group->getInputs(&inputs, true);
            const NodePtr output = group->getOutputNode(true);
            ASSERT_TRUE(!inputs.empty() && inputs[0] && output);
            const NodePtr a = create(instance, "velkafx.built-in.Dot", inside);
            const NodePtr b = create(instance, "velkafx.built-in.Dot", inside);
            ASSERT_TRUE(a && b);
            a->setScriptName("A");
            a->setLabel("A");
            b->setScriptName("B");
            b->setLabel("B");
            ASSERT_TRUE(a->connectInput(inputs[0], 0));
            ASSERT_TRUE(b->connectInput(a, 0));
            output->disconnectInput(0);
            ASSERT_TRUE(output->connectInput(b, 0));

            root->setSelection({itemOf(groupNode)});
            root->expandSelectedGroups();
            ASSERT_FALSE(groupNode->isActivated()) << "the group was expanded";
            std::vector<std::string> labels;
            NodePtr copyOfB;
            for (const NodeGuiPtr& item : root->getSelectedNodes()) {
                labels.push_back(item->getNode()->getLabel());
                EXPECT_EQ(item->getNode()->getScriptName(), item->getNode()->getLabel());
                if (item->getNode()->getInput(0) && item->getNode()->getInput(0)->getGroup() == project) {
                    copyOfB = item->getNode();
                }
            }
            std::sort(labels.begin(), labels.end());
            EXPECT_EQ(labels, c.expected);
            ASSERT_TRUE(copyOfB) << "the copies stay wired to each other";
            EXPECT_EQ(copyOfB->getLabel(), "B");

            root->getUndoStack()->undo();
            EXPECT_TRUE(groupNode->isActivated());
            EXPECT_EQ(a->getLabel(), "A");
            EXPECT_EQ(a->getScriptName(), "A");
            EXPECT_EQ(b->getLabel(), "B");
            EXPECT_EQ(b->getScriptName(), "B");
            for (const std::string label : {"A", "B", "A_2", "A_3"}) {
                const auto shown = std::count_if(root->getAllActiveNodes().begin(), root->getAllActiveNodes().end(),
                                                 [&](const NodeGuiPtr& item) { return item->getNode()->getLabel() == label; });
                EXPECT_EQ(shown, std::count(c.rootLabels.begin(), c.rootLabels.end(), label))
                    << label << ": after undo the graph holds what it held before";
            }

            root->getUndoStack()->clear();
            groupNode->destroyNode(false, false);
            for (const NodePtr& node : made) node->destroyNode(false, false);
        }
    });
    EXPECT_EQ(status, 0);
}

/// The node whose parameter `knob` follows in its first dimension, if any.
NodePtr followed(const KnobIPtr& knob) {
    const KnobIPtr master = knob ? knob->getMaster(0).second : nullptr;
    auto* holder = master ? dynamic_cast<EffectInstance*>(master->getHolder()) : nullptr;
    return holder ? holder->getNode() : nullptr;
}

/// A master M with a clone C and a parameter of another node L linked to it. Grouping M, with or without C, and
/// expanding the group again keep the clone and the link on M's copy; undo gives them back to M, and redo to the
/// copy again; nothing lets them go.
TEST(GroupGraph, GroupingAndExpandingAMasterKeepItsClonesAndLinks) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        NodeGraph* root = instance->getGui()->getNodeGraph();
        QUndoStack* history = root->getUndoStack();
        const auto project = std::static_pointer_cast<NodeCollection>(instance->getProject());
        const auto selected = [&] {
            NodesList nodes;
            for (const NodeGuiPtr& item : root->getSelectedNodes()) nodes.push_back(item->getNode());
            return nodes;
        };

        for (const bool withClone : {false, true}) {
            SCOPED_TRACE(withClone ? "master grouped with its clone" : "master grouped alone");
            const NodePtr m = create(instance, kPluginIdOfxGrade, project);
            const NodePtr l = create(instance, kPluginIdOfxGrade, project);
            ASSERT_TRUE(m && l);
            root->setSelection({itemOf(m)});
            root->cloneSelectedNodes(QPointF(300, 0));
            ASSERT_EQ(selected().size(), 1u);
            const NodePtr c = selected().front();
            ASSERT_TRUE(c != m && c->getMasterNode() == m);
            ASSERT_TRUE(mixOf(l)->slaveTo(0, mixOf(m), 0));

            // `clone` is a clone of `master` and the link of L follows it: an edit of the master reaches both.
            double value = 0.1;
            const auto tiedTo = [&](const NodePtr& master, const NodePtr& clone, const char* when) {
                SCOPED_TRACE(when);
                ASSERT_TRUE(master && master->isActivated());
                EXPECT_EQ(clone->getMasterNode(), master);
                EXPECT_TRUE(clone->getEffectInstance()->isSlave());
                EXPECT_EQ(followed(mixOf(clone)), master);
                EXPECT_EQ(followed(mixOf(l)), master);
                value += 0.1;
                mixOf(master)->setValue(value);
                EXPECT_DOUBLE_EQ(mixOf(clone)->getValue(), value);
                EXPECT_DOUBLE_EQ(mixOf(l)->getValue(), value);
            };
            tiedTo(m, c, "before");

            NodesGuiList toGroup{itemOf(m)};
            if (withClone) toGroup.push_back(itemOf(c));
            root->setSelection(toGroup);
            root->createGroupFromSelection();
            ASSERT_EQ(selected().size(), 1u);
            const NodePtr group = selected().front();
            ASSERT_TRUE(group && group->isEffectGroup() && !m->isActivated());
            const NodePtr inner = group->isEffectGroup()->getNodeByName(m->getScriptName());
            const NodePtr innerClone = withClone ? group->isEffectGroup()->getNodeByName(c->getScriptName()) : c;
            ASSERT_TRUE(inner && innerClone);
            tiedTo(inner, innerClone, "grouped");
            history->undo();
            tiedTo(m, c, "grouping undone");
            history->redo();
            tiedTo(inner, innerClone, "grouping redone");

            root->setSelection({itemOf(group)});
            root->expandSelectedGroups();
            ASSERT_FALSE(group->isActivated());
            NodePtr outer, outerClone = c;
            for (const NodePtr& node : selected()) {
                (node->getLabel() == m->getLabel() ? outer : outerClone) = node;
            }
            ASSERT_TRUE(outer && outerClone && outer != inner);
            tiedTo(outer, outerClone, "expanded");
            history->undo();
            tiedTo(inner, innerClone, "expanding undone");
            history->undo();
            tiedTo(m, c, "both undone");
            history->redo();
            history->redo();
            tiedTo(outer, outerClone, "both redone");
            history->undo();
            history->undo();
            tiedTo(m, c, "both undone again");
        }
    });
    EXPECT_EQ(status, 0);
}

/// A clone C of a master M that stays outside, and a node L whose parameter is linked to M: grouping C and L, and
/// expanding the group again, give copies that follow M as C and L did; undo and redo move the ties back and forth.
TEST(GroupGraph, GroupingAndExpandingNodesTiedToANodeOutsideKeepTheirTies) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        NodeGraph* root = instance->getGui()->getNodeGraph();
        QUndoStack* history = root->getUndoStack();
        const auto project = std::static_pointer_cast<NodeCollection>(instance->getProject());
        const NodePtr m = create(instance, kPluginIdOfxGrade, project);
        const NodePtr l = create(instance, kPluginIdOfxGrade, project);
        ASSERT_TRUE(m && l);
        root->setSelection({itemOf(m)});
        root->cloneSelectedNodes(QPointF(300, 0));
        ASSERT_EQ(root->getSelectedNodes().size(), 1u);
        const NodePtr c = root->getSelectedNodes().front()->getNode();
        ASSERT_TRUE(c != m && c->getMasterNode() == m);
        ASSERT_TRUE(mixOf(l)->slaveTo(0, mixOf(m), 0));
        itemOf(l)->setPosition(0, 300);

        double value = 0.1;
        const auto follow = [&](const NodePtr& clone, const NodePtr& linked, const char* when) {
            SCOPED_TRACE(when);
            ASSERT_TRUE(clone && linked && clone->isActivated() && linked->isActivated());
            EXPECT_EQ(clone->getMasterNode(), m);
            EXPECT_EQ(followed(mixOf(clone)), m);
            EXPECT_EQ(followed(mixOf(linked)), m);
            value += 0.1;
            mixOf(m)->setValue(value);
            EXPECT_DOUBLE_EQ(mixOf(clone)->getValue(), value);
            EXPECT_DOUBLE_EQ(mixOf(linked)->getValue(), value);
        };
        follow(c, l, "before");

        root->setSelection({itemOf(c), itemOf(l)});
        root->createGroupFromSelection();
        ASSERT_EQ(root->getSelectedNodes().size(), 1u);
        const NodePtr group = root->getSelectedNodes().front()->getNode();
        ASSERT_TRUE(group && group->isEffectGroup() && !c->isActivated());
        const NodePtr innerClone = group->isEffectGroup()->getNodeByName(c->getScriptName());
        const NodePtr innerLinked = group->isEffectGroup()->getNodeByName(l->getScriptName());
        follow(innerClone, innerLinked, "grouped");
        history->undo();
        follow(c, l, "grouping undone");
        history->redo();
        follow(innerClone, innerLinked, "grouping redone");

        root->setSelection({itemOf(group)});
        root->expandSelectedGroups();
        NodePtr outerClone, outerLinked;
        for (const NodeGuiPtr& item : root->getSelectedNodes()) {
            (item->getNode()->getMasterNode() ? outerClone : outerLinked) = item->getNode();
        }
        follow(outerClone, outerLinked, "expanded");
        history->undo();
        follow(innerClone, innerLinked, "expanding undone");
        history->undo();
        follow(c, l, "both undone");
    });
    EXPECT_EQ(status, 0);
}

/// A clone follows every parameter of its master, and the pages they lie on too: deleting the master warns of the
/// first parameter that the clone follows, never of a page.
TEST(GroupGraph, DeletingACloneMasterWarnsOfAParameterTheCloneFollows) {
    GuiApp program;
    QStringList questions;
    program.whenModal = [&](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        if (!box) return;
        questions << box->text();
        QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
    };
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        NodeGraph* root = instance->getGui()->getNodeGraph();
        const auto project = std::static_pointer_cast<NodeCollection>(instance->getProject());
        const NodePtr master = create(instance, kPluginIdOfxGrade, project);
        ASSERT_TRUE(master);
        root->setSelection({itemOf(master)});
        root->cloneSelectedNodes(QPointF(300, 0));
        ASSERT_EQ(root->getSelectedNodes().size(), 1u);
        const NodePtr clone = root->getSelectedNodes().front()->getNode();
        ASSERT_TRUE(clone && clone->getMasterNode() == master);

        root->setSelection({itemOf(master)});
        root->deleteSelection();
        ASSERT_EQ(questions.size(), 1);
        EXPECT_TRUE(master->isActivated()) << "No cancels";
        const QRegularExpression named(
            "^" + QRegularExpression::escape(QString::fromStdString(clone->getScriptName())) +
            "\\.(\\w+) is linked to " + QRegularExpression::escape(QString::fromStdString(master->getScriptName())) +
            "\\.(\\w+) through a link or expression\\.");
        const QRegularExpressionMatch match = named.match(questions.front());
        ASSERT_TRUE(match.hasMatch()) << questions.front().toStdString();
        EXPECT_EQ(match.captured(1), match.captured(2));
        const KnobIPtr knob = clone->getKnobByName(match.captured(1).toStdString());
        ASSERT_TRUE(knob);
        EXPECT_FALSE(knob->isContainer()) << match.captured(1).toStdString() << " is a page or a group";
        EXPECT_EQ(followed(knob), master);
    });
    EXPECT_EQ(status, 0);
}

/// Nodes of a group whose parameters are linked to other nodes of that group, with namesakes of those nodes at the
/// project's top: pasting a copy of them into the group's own graph, or expanding the inner group that holds them
/// into the outer one, links the copies to the nodes of the graph they land in (the copy of a copied node, or the
/// node itself when it stays), never to a namesake elsewhere; undo and redo keep it so.
TEST(GroupGraph, PastingOrExpandingInsideAGroupLinksTheCopiesWithinThatGroup) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        const auto project = std::static_pointer_cast<NodeCollection>(instance->getProject());
        const auto named = [&](const std::string& name, const NodeCollectionPtr& where) {
            const NodePtr node = create(instance, kPluginIdOfxGrade, where);
            if (node) node->setScriptName(name), node->setLabel(name);
            return node;
        };
        const auto collectionOf = [](const NodePtr& group) {
            return std::dynamic_pointer_cast<NodeCollection>(group->getEffectInstance());
        };

        for (const bool nested : {false, true}) {
            SCOPED_TRACE(nested ? "an inner group expanded" : "a copy pasted in the group");
            const NodePtr outer = create(instance, "velkafx.built-in.Group", project);
            ASSERT_TRUE(outer && outer->isEffectGroup());
            const NodeCollectionPtr outerNodes = collectionOf(outer);
            auto* graph = dynamic_cast<NodeGraph*>(outer->isEffectGroup()->getNodeGraph());
            ASSERT_TRUE(graph);
            const NodePtr inner = nested ? create(instance, "velkafx.built-in.Group", outerNodes) : nullptr;
            const NodeCollectionPtr home = nested ? collectionOf(inner) : outerNodes;
            ASSERT_TRUE(home);
            // Script names are unique in a graph, and the stray namesakes of each round stay at the top.
            const std::string round = nested ? "n" : "p";

            // L1 follows B, both taken along; L2 follows C, which stays in the outer group.
            const NodePtr l1 = named("L1" + round, home), b = named("B" + round, home), l2 = named("L2" + round, home);
            const NodePtr c = named("C" + round, outerNodes);
            const NodePtr strayB = named("B" + round, project), strayC = named("C" + round, project);
            ASSERT_TRUE(l1 && b && l2 && c && strayB && strayC);
            ASSERT_EQ(b->getScriptName(), "B" + round);
            ASSERT_EQ(strayB->getScriptName(), "B" + round);
            ASSERT_TRUE(mixOf(l1)->slaveTo(0, mixOf(b), 0));
            ASSERT_TRUE(mixOf(l2)->slaveTo(0, mixOf(c), 0));
            itemOf(l1)->setPosition(0, 0);
            itemOf(b)->setPosition(0, 200);
            itemOf(l2)->setPosition(200, 0);

            const NodesList before = outerNodes->getNodes();
            if (nested) {
                graph->setSelection({itemOf(inner)});
                graph->expandSelectedGroups();
            } else {
                graph->setSelection({itemOf(l1), itemOf(b), itemOf(l2)});
                graph->copySelectedNodes();
                ASSERT_TRUE(graph->pasteNodeClipBoards(QPointF(600, 600)));
            }
            // The copy that the operation put in the outer group for the node labelled `label`.
            const auto copyOf = [&](const std::string& label) -> NodePtr {
                for (const NodePtr& node : outerNodes->getNodes()) {
                    if (node->isActivated() && node->getLabel().rfind(label, 0) == 0 &&
                        std::find(before.begin(), before.end(), node) == before.end()) {
                        return node;
                    }
                }
                return nullptr;
            };
            const auto linkedWithin = [&](const char* when) {
                SCOPED_TRACE(when);
                const NodePtr l1Copy = copyOf("L1" + round), bCopy = copyOf("B" + round), l2Copy = copyOf("L2" + round);
                ASSERT_TRUE(l1Copy && bCopy && l2Copy);
                EXPECT_EQ(followed(mixOf(l1Copy)), bCopy);
                EXPECT_EQ(followed(mixOf(l2Copy)), c);
                if (nested) return;  // the expanded group has gone with its nodes
                EXPECT_EQ(followed(mixOf(l1)), b) << "the originals keep their links";
                EXPECT_EQ(followed(mixOf(l2)), c);
            };
            linkedWithin("done");
            QUndoStack* history = graph->getUndoStack();
            ASSERT_TRUE(history && history->canUndo());
            history->undo();
            EXPECT_FALSE(copyOf("L1" + round)) << "undo takes the copies away";
            history->redo();
            linkedWithin("redone");
        }
    });
    EXPECT_EQ(status, 0);
}

/// A deleted group gives up its name, its graph's as well as its node's: the window finds a new group's graph under
/// the name that the new group took (a tab dragged by its name, a script's moveTab), and the old group's graph again
/// under the name it comes back with, whether undo gives it back the name or a script's group holds that name.
TEST(GroupGraph, AGroupThatTakesADeletedGroupsNameIsTheOneWhoseGraphTheWindowFinds) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        NodeGraph* root = window->getNodeGraph();
        QUndoStack* stack = root->getUndoStack();
        const auto project = std::static_pointer_cast<NodeCollection>(instance->getProject());
        const auto graphOf = [](const NodePtr& group) {
            return dynamic_cast<NodeGraph*>(group->isEffectGroup()->getNodeGraph());
        };
        const auto found = [&](const NodePtr& group) {
            return window->findExistingTab(graphOf(group)->getScriptName().toStdString());
        };

        const NodePtr old = create(instance, kPluginIdGroup, project);
        ASSERT_TRUE(old && graphOf(old));
        root->setSelection({itemOf(old)});
        root->deleteSelection();
        ASSERT_FALSE(old->isActivated());

        const auto makeGroup = [&](bool undoable) {
            CreateNodeArgs args(kPluginIdGroup, project);
            args.setProperty<bool>(kCreateNodeArgsPropSettingsOpened, false);
            args.setProperty<bool>(kCreateNodeArgsPropAutoConnect, false);
            args.setProperty<bool>(kCreateNodeArgsPropAddUndoRedoCommand, undoable);
            return instance->createNode(args);
        };
        const NodePtr fresh = makeGroup(true);
        ASSERT_TRUE(fresh && graphOf(fresh));
        ASSERT_EQ(fresh->getScriptName(), old->getScriptName()) << "the deleted group's name was free";
        EXPECT_EQ(found(fresh), graphOf(fresh));

        stack->undo();
        stack->undo();
        ASSERT_TRUE(old->isActivated() && !fresh->isActivated());
        EXPECT_EQ(found(old), graphOf(old)) << "undo of the deletion";
        stack->redo();
        stack->redo();
        ASSERT_TRUE(fresh->isActivated() && !old->isActivated());
        EXPECT_EQ(found(fresh), graphOf(fresh)) << "redo of the creation";

        // A group that a script makes holds the name while the deletion is undone: the old group comes back under
        // a name of its own, by which its graph is found, and the script's group keeps its own.
        stack->undo();
        const NodePtr scripted = makeGroup(false);
        ASSERT_TRUE(scripted && graphOf(scripted));
        stack->undo();
        ASSERT_TRUE(old->isActivated() && scripted->isActivated());
        EXPECT_NE(old->getScriptName(), scripted->getScriptName());
        EXPECT_EQ(found(scripted), graphOf(scripted));
        EXPECT_EQ(found(old), graphOf(old));
    });
    EXPECT_EQ(status, 0);
}

/// A group's graph that was shown in a pane when the group was deleted comes back there, among the same tabs, when
/// undo brings the group back.
TEST(GroupGraph, UndoingTheDeletionOfAGroupShowsItsGraphAgainWhereItWas) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp&) {
        const GuiAppInstancePtr instance = program.firstInstance();
        Gui* window = instance->getGui();
        NodeGraph* root = window->getNodeGraph();
        const auto project = std::static_pointer_cast<NodeCollection>(instance->getProject());
        const NodePtr group = create(instance, kPluginIdGroup, project);
        ASSERT_TRUE(group);
        auto* inner = dynamic_cast<NodeGraph*>(group->isEffectGroup()->getNodeGraph());
        ASSERT_TRUE(inner);
        TabWidget* pane = root->getParentPane();
        ASSERT_TRUE(pane);
        PanelWidget* after = window->findExistingTab("curveEditor");
        ASSERT_TRUE(after);
        ASSERT_TRUE(TabWidget::moveTab(inner, inner, pane));
        pane->removeTab(after, false);
        ASSERT_TRUE(pane->appendTab(after, after));
        const auto tabs = [&] { return pane->getTabScriptNames().join(',').toStdString(); };
        const std::string shown = tabs();
        ASSERT_NE(shown.find(inner->getScriptName().toStdString() + ",curveEditor"), std::string::npos) << shown;

        root->setSelection({itemOf(group)});
        root->deleteSelection();
        ASSERT_FALSE(group->isActivated());
        EXPECT_EQ(inner->getParentPane(), nullptr) << "the graph goes with its group";
        root->getUndoStack()->undo();
        ASSERT_TRUE(group->isActivated());
        EXPECT_EQ(inner->getParentPane(), pane);
        EXPECT_EQ(tabs(), shown);
        EXPECT_EQ(pane->currentWidget(), after) << "the tab that was current is current again";
        // The pane shows its current tab alone: the graph back behind it must not lie over it.
        EXPECT_TRUE(after->getWidget()->isVisibleTo(pane));
        EXPECT_FALSE(inner->isVisibleTo(pane)) << "a tab that is not current is drawn over the current one";

        // The graph that was the current tab comes back current and shown.
        pane->setCurrentWidget(inner);
        root->deleteSelection();
        ASSERT_FALSE(group->isActivated());
        root->getUndoStack()->undo();
        ASSERT_TRUE(group->isActivated());
        EXPECT_EQ(pane->currentWidget(), inner);
        EXPECT_TRUE(inner->isVisibleTo(pane));
        EXPECT_FALSE(after->getWidget()->isVisibleTo(pane));
    });
    EXPECT_EQ(status, 0);
}

TEST(GroupGraph, AGraphWhoseGroupGoesWhileItsMenuIsOpenClosesTheMenuAndDoesNothingMore) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp&) {
        const GuiAppInstancePtr instance = program.firstInstance();
        const auto project = std::static_pointer_cast<NodeCollection>(instance->getProject());
        const NodePtr group = create(instance, kPluginIdGroup, project);
        ASSERT_TRUE(group);
        QPointer<NodeGraph> inner = dynamic_cast<NodeGraph*>(group->isEffectGroup()->getNodeGraph());
        ASSERT_TRUE(inner);
        inner->show();
        // While the menu waits, something else (a script, a timer) takes the group away for good, and its graph
        // goes with it.
        bool menuShown = false;
        QTimer::singleShot(100, [&] {
            menuShown = QApplication::activePopupWidget() != nullptr;
            group->destroyNode(true, false);
        });
        QTimer::singleShot(3000, [] {
            if (QWidget* menu = QApplication::activePopupWidget()) menu->close();
        });
        inner->showMenu(inner->mapToGlobal(inner->rect().center()));
        EXPECT_TRUE(menuShown);
        EXPECT_TRUE(inner.isNull()) << "the graph went with its group while its menu was open";
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    });
    EXPECT_EQ(status, 0);
}

TEST(GroupGraph, TheOutputNodesPanelShowsItsNameAsItChanges) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        const auto project = std::static_pointer_cast<NodeCollection>(instance->getProject());
        const NodePtr groupNode = create(instance, "velkafx.built-in.Group", project);
        ASSERT_TRUE(groupNode && groupNode->isEffectGroup());
        const NodePtr output = groupNode->isEffectGroup()->getOutputNode(true);
        const NodeGuiPtr item = itemOf(output);
        ASSERT_TRUE(item);
        item->setVisibleSettingsPanel(true);
        DockablePanel* panel = item->getSettingsPanel();
        ASSERT_TRUE(panel);
        ASSERT_FALSE(panel->getNameLineEdit()) << "the output node's name is a label";
        EXPECT_EQ(panel->getPanelName(), QString::fromStdString(output->getLabel()));
        // Renamed by a script, and by an undo: the header follows as a node's editable name does.
        output->setLabel("Result");
        EXPECT_EQ(panel->getPanelName(), "Result");
        // A name is no markup: one from a project file shows as it is written, reading nothing that it names.
        const QString marked = "<b>Out</b><img src=\"/nonexistent/picture.png\">";
        output->setLabel(marked.toStdString());
        EXPECT_EQ(panel->getPanelName(), marked);
        QLabel* shown = nullptr;
        for (QLabel* label : panel->getHeaderWidget()->findChildren<QLabel*>())
            if (label->text() == marked) shown = label;
        ASSERT_TRUE(shown);
        EXPECT_GE(shown->sizeHint().width(), shown->fontMetrics().horizontalAdvance(marked)) << "the tags show";
        output->setLabel("Output");
        EXPECT_EQ(panel->getPanelName(), "Output");
    });
    EXPECT_EQ(status, 0);
}

/// Deleting an Input node inside a group takes away the group's input that it stands for, with its connection
/// outside; undoing it gives the group that input back, as its last, fed by what fed it.
TEST(GroupGraph, UndoingTheDeletionOfAnInputNodeGivesTheGroupItsInputAndItsSourceBack) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        const auto project = std::static_pointer_cast<NodeCollection>(instance->getProject());
        const NodePtr group = create(instance, kPluginIdGroup, project);
        ASSERT_TRUE(group && group->isEffectGroup());
        const auto inside = std::dynamic_pointer_cast<NodeCollection>(group->getEffectInstance());
        NodePtr first;
        for (const NodePtr& node : group->isEffectGroup()->getNodes()) {
            if (node->getPluginID() == kPluginIdInput) first = node;
        }
        const NodePtr second = create(instance, kPluginIdInput, inside);
        ASSERT_TRUE(first && second);
        ASSERT_EQ(group->getNInputs(), 2);
        const NodePtr a = create(instance, kPluginIdDot, project);
        const NodePtr b = create(instance, kPluginIdDot, project);
        ASSERT_TRUE(group->connectInput(a, 0));
        ASSERT_TRUE(group->connectInput(b, 1));
        const std::string firstLabel = group->isEffectGroup()->getInputLabel(0);
        auto* graph = dynamic_cast<NodeGraph*>(group->isEffectGroup()->getNodeGraph());
        ASSERT_TRUE(graph);
        graph->setSelection({itemOf(first)});
        graph->deleteSelection();
        ASSERT_FALSE(first->isActivated());
        ASSERT_EQ(group->getNInputs(), 1);
        ASSERT_EQ(group->getInput(0), b) << "the other input moves down with its source";
        for (int round = 0; round < 2; ++round) {
            graph->getUndoStack()->undo();
            ASSERT_EQ(group->getNInputs(), 2) << round;
            EXPECT_EQ(group->getInput(0), b) << round;
            EXPECT_EQ(group->isEffectGroup()->getInputLabel(1), firstLabel) << round;
            EXPECT_EQ(group->getInput(1), a) << round << ": the input that comes back is fed as it was";
            EXPECT_EQ(itemOf(group)->getInputArrow(1)->getSource(), itemOf(a)) << round << ": and shows it";
            graph->getUndoStack()->redo();
            EXPECT_EQ(group->getNInputs(), 1) << round;
            EXPECT_EQ(group->getInput(0), b) << round;
        }

        // A group that a script takes out of the graph meanwhile gets the source back with the Input node, as a node
        // out of the graph keeps its inputs: it is no consumer of that source until it comes back, and then it is.
        const auto consumers = [&] {
            const std::list<NodeWPtr> outputs(a->getGuiOutputs().begin(), a->getGuiOutputs().end());
            return std::count_if(outputs.begin(), outputs.end(), [&](const NodeWPtr& o) { return o.lock() == group; });
        };
        group->deactivate();
        graph->getUndoStack()->undo();
        ASSERT_TRUE(first->isActivated());
        EXPECT_EQ(consumers(), 0);
        group->activate();
        EXPECT_EQ(group->getInput(1), a);
        EXPECT_EQ(consumers(), 1);
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace Ombrix::Test
