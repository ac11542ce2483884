// The node graph in the real windowed program: the user creates a node with Tab and takes it back with undo; the
// viewers show the tools of the node the user picks, also the viewers made after its panel was opened.

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <map>
#include <regex>
#include <tuple>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QCursor>
#include <QPointer>
#include <QTest>
#include <QUndoGroup>
#include <QUndoStack>

#include "engine/app/CreateNodeArgs.h"
#include "engine/app/PluginIds.h"
#include "engine/base/time/TimeLine.h"
#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"
#include "engine/group/NodeGroup.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/knobs/types/KnobInt.h"
#include "engine/knobs/types/KnobPage.h"
#include "engine/node/InspectorNode.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "engine/roto/model/Bezier.h"
#include "engine/roto/model/RotoContext.h"
#include "engine/roto/model/RotoLayer.h"
#include "engine/viewer/ViewerInstance.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/nodegraph/Edge.h"
#include "gui/nodegraph/MoveMultipleNodesCommand.h"
#include "gui/nodegraph/NodeCreationDialog.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/nodegraph/NodeTies.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/window/Gui.h"
#include "tests/gui/support/GuiApp.h"
#include "tests/gui/support/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace Ombrix::Test {
namespace {

NodeGuiPtr itemOf(const NodePtr& node) {
    return std::dynamic_pointer_cast<NodeGui>(node->getNodeGui());
}

/// A Roto node at the top of the project, connected to nothing.
NodePtr createLoneRoto(const GuiAppInstancePtr& instance) {
    CreateNodeArgs args(kPluginIdRoto, std::static_pointer_cast<NodeCollection>(instance->getProject()));
    args.setProperty<bool>(kCreateNodeArgsPropAutoConnect, false);
    return instance->createNode(args);
}

/// Two lone roto nodes, the second with a shape whose opacity follows the first's parameter of that name.
struct LinkedShape {
    NodePtr master;
    NodePtr roto;
    BezierPtr shape;
    KnobDoublePtr followed;
};

LinkedShape makeLinkedShape(const GuiAppInstancePtr& instance) {
    LinkedShape made{createLoneRoto(instance), createLoneRoto(instance), nullptr, nullptr};
    const RotoContextPtr context = made.roto ? made.roto->getRotoContext() : nullptr;
    made.shape = context ? context->makeBezier(0, 0, "Bezier", 0, false) : nullptr;
    if (!made.master || !made.shape) return {};
    const KnobDoublePtr opacity = made.shape->getOpacityKnob();
    made.followed = std::dynamic_pointer_cast<KnobDouble>(made.master->getKnobByName(opacity->getName()));
    // The other roto node has a parameter of that name.
    if (!made.followed || !opacity->slaveTo(0, made.followed, 0)) return {};
    return made;
}

/// Moves the shape into a new layer that is off.
void putInLayerThatIsOff(const BezierPtr& shape) {
    const RotoContextPtr context = shape->getContext();
    const RotoLayerPtr layer = context->addLayer();
    shape->getParentLayer()->removeItem(shape);
    context->addItem(layer, 0, shape, RotoItem::eSelectionReasonOther);
    layer->setGloballyActivated(false, true);
}

/// Answers each question with Yes, keeping its text in `questions`; any other dialog is closed.
std::function<void(QWidget*)> answeringYes(std::vector<std::string>* questions) {
    return [questions](QWidget* dialog) {
        QString text;
        for (const QLabel* label : dialog->findChildren<QLabel*>()) text += label->text();
        questions->push_back(text.toStdString());
        for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
            if (button->text().remove('&') == "Yes") return button->click();
        }
        QTest::keyClick(dialog, Qt::Key_Escape);
    };
}

/// A parameter "gain" that the user added to `node`.
KnobDoublePtr addGain(const Node& node) {
    const EffectInstancePtr effect = node.getEffectInstance();
    const KnobDoublePtr gain = effect->createDoubleKnob("gain", "Gain", 1);
    effect->getOrCreateUserPageKnob()->addKnob(gain);
    return gain;
}

/// What a copy made of the nodes that the graph did not hold `before`: the copied shape of that name, and the other
/// node copied, if any.
std::pair<BezierPtr, NodePtr> copiesSince(const NodeGraph& graph, const NodesGuiList& before,
                                          const std::string& shapeName) {
    std::pair<BezierPtr, NodePtr> copies;
    for (const NodeGuiPtr& item : graph.getAllActiveNodes()) {
        if (std::find(before.begin(), before.end(), item) != before.end()) continue;
        const RotoContextPtr context = item->getNode()->getRotoContext();
        const auto shape = std::dynamic_pointer_cast<Bezier>(context ? context->getItemByName(shapeName) : nullptr);
        if (shape) {
            copies.first = shape;
        } else {
            copies.second = item->getNode();
        }
    }
    return copies;
}

TEST(GraphWindow, TabOverTheGraphCreatesTheTypedPluginAndUndoTakesItBack) {
    GuiApp program;
    const int status = program.run({}, [](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        ASSERT_NE(window, nullptr);
        auto* graph = window->findChild<NodeGraph*>();
        ASSERT_NE(graph, nullptr);
        ASSERT_TRUE(app.waitFor([&] { return graph->isVisible(); }));
        const std::size_t before = graph->getAllActiveNodes().size();
        const QPoint centre = graph->viewport()->rect().center();
        QCursor::setPos(graph->viewport()->mapToGlobal(centre));
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(graph, &enter);
        QTest::keyClick(graph, Qt::Key_Tab);
        auto* dialog = graph->findChild<NodeCreationDialog*>();
        ASSERT_NE(dialog, nullptr);
        QTest::keyClicks(dialog->getLineEdit(), "Blur  [Filter]");
        app.save(window->grab().toImage(), "program_creation_dialog");
        QTest::keyClick(dialog->getLineEdit(), Qt::Key_Return);
        ASSERT_TRUE(app.waitFor([&] { return graph->getAllActiveNodes().size() == before + 1; }));
        const NodeGuiPtr item = graph->getAllActiveNodes().back();
        EXPECT_EQ(item->getNode()->getPluginLabel(), "Blur");
        app.save(window->grab().toImage(), "program_graph");
        QApplication::processEvents();
        // The window's undo, as its key gives it, takes back what the graph just did, whatever panel opened.
        ASSERT_NE(window->getUndoGroup(), nullptr);
        EXPECT_EQ(window->getUndoGroup()->activeStack(), graph->getUndoStack());
        EXPECT_TRUE(app.waitFor([&] { return QApplication::activeWindow() == window && graph->hasFocus(); }))
            << "the keys go to the graph again";
        graph->getUndoStack()->undo();
        EXPECT_EQ(graph->getAllActiveNodes().size(), before);
        EXPECT_FALSE(item->getNode()->isActivated());
    });
    EXPECT_EQ(status, 0);
}

TEST(GraphWindow, OnAFreshHomeTheFirstTabOverTheGraphAfterTheStartQuestionCreatesTheTypedPlugin) {
    GuiApp program;
    // A fresh home: start-up asks whether to check for updates. The user puts the pointer over the graph while the
    // question waits, answers it with Escape and leaves the pointer there: the graph gets no enter event.
    program.settings.remove("checkForUpdates");
    bool asked = false;
    program.whenModal = [&](QWidget* dialog) {
        NodeGraph* graph = nullptr;
        for (QWidget* widget : QApplication::allWidgets()) {
            if (auto* found = qobject_cast<NodeGraph*>(widget); found && found->isVisible()) graph = found;
        }
        if (dialog->windowTitle() == "Updates" && graph) {
            asked = true;
            const QPoint over = graph->viewport()->mapToGlobal(graph->viewport()->rect().center());
            xdotool({"mousemove", QString::number(over.x()), QString::number(over.y())});
        }
        QTest::keyClick(dialog, Qt::Key_Escape);
    };
    const int status = program.run({}, [&](GuiApp& app) {
        ASSERT_TRUE(asked) << "the first start asks about updates";
        Gui* window = app.firstInstance()->getGui();
        NodeGraph* graph = window->getNodeGraph();
        ASSERT_TRUE(app.waitFor([&] { return graph->isVisible(); }));
        ASSERT_TRUE(graph->viewport()->rect().contains(graph->viewport()->mapFromGlobal(QCursor::pos())));
        const std::size_t before = graph->getAllActiveNodes().size();

        // Real events from here on, as the user gives them: a click in the graph without moving, Tab, and the name
        // typed as soon as the box shows, before the window system has given it the keyboard; then Return.
        xdotool({"click", "1"});
        xdotool({"key", "Tab"});
        QPointer<NodeCreationDialog> dialog;
        ASSERT_TRUE(app.waitFor([&] {
            dialog = graph->findChild<NodeCreationDialog*>();
            return dialog && dialog->isVisible();
        }, 5000)) << "Tab over the graph opens the node creation box";
        xdotool({"type", "--delay", "50", "Blur"});
        ASSERT_TRUE(app.waitFor([&] { return dialog && dialog->getLineEdit()->text() == "Blur"; }, 5000))
            << "the box stays open and holds the keys";
        app.save(grabScreen(), "fresh_home_creation_box");
        xdotool({"key", "Return"});
        ASSERT_TRUE(app.waitFor([&] { return graph->getAllActiveNodes().size() == before + 1; }, 5000));
        EXPECT_EQ(graph->getAllActiveNodes().back()->getNode()->getPluginLabel(), "Blur");
    });
    EXPECT_EQ(status, 0);
}

/// A roto shape's parameter linked to a parameter of another node: deleting that node warns of the link, and undoing
/// the deletion ties the shape's parameter to it again.
TEST(GraphWindow, DeletingANodeThatARotoShapeFollowsWarnsAndItsUndoTiesTheShapeAgain) {
    GuiApp program;
    std::vector<std::string> questions;
    program.whenModal = answeringYes(&questions);
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        NodeGraph* graph = instance->getGui()->getNodeGraph();
        const LinkedShape linked = makeLinkedShape(instance);
        ASSERT_TRUE(linked.shape);
        const KnobDoublePtr opacity = linked.shape->getOpacityKnob();
        graph->getUndoStack()->clear();
        graph->setSelection({itemOf(linked.master)});
        graph->deleteSelection();
        ASSERT_FALSE(linked.master->isActivated());
        ASSERT_EQ(questions.size(), 1u) << "the deletion asks before it breaks the link";
        // The shape's parameter is named with its shape.
        EXPECT_THAT(questions.front(),
                    testing::HasSubstr(linked.roto->getScriptName() + "." + linked.shape->getScriptName() + "." +
                                       opacity->getName() + " is linked to " + linked.master->getScriptName() + "."));
        EXPECT_FALSE(opacity->isSlave(0));
        graph->getUndoStack()->undo();
        ASSERT_TRUE(linked.master->isActivated());
        EXPECT_TRUE(opacity->getMaster(0).second == linked.followed) << "the shape follows the node again";
    });
    EXPECT_EQ(status, 0);
}

/// A parameter of another node that follows a roto shape, in a layer that is on or off: deleting the roto node warns
/// of the link and lets go of it, keeping the value; undoing the deletion ties it again, and a redo lets go again.
TEST(GraphWindow, DeletingARotoNodeThatANodeFollowsWarnsAndItsUndoTiesTheNodeAgain) {
    GuiApp program;
    std::vector<std::string> questions;
    program.whenModal = answeringYes(&questions);
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        NodeGraph* graph = instance->getGui()->getNodeGraph();
        for (const bool layerOff : {false, true}) {
            SCOPED_TRACE(layerOff ? "in a layer that is off" : "in the base layer");
            questions.clear();
            const LinkedShape linked = makeLinkedShape(instance);
            ASSERT_TRUE(linked.shape);
            const KnobDoublePtr opacity = linked.shape->getOpacityKnob();
            opacity->unSlave(0, false);
            opacity->setValue(0.25, ViewSpec::all(), 0);
            if (layerOff) putInLayerThatIsOff(linked.shape);
            const KnobDoublePtr gain = addGain(*linked.master);
            ASSERT_TRUE(gain->slaveTo(0, opacity, 0));
            graph->getUndoStack()->clear();
            graph->setSelection({itemOf(linked.roto)});
            graph->deleteSelection();
            ASSERT_FALSE(linked.roto->isActivated());
            ASSERT_EQ(questions.size(), 1u) << "the deletion asks before it breaks the link";
            EXPECT_THAT(questions.front(),
                        testing::HasSubstr(linked.master->getScriptName() + ".gain is linked to " +
                                           linked.roto->getScriptName() + "." + linked.shape->getScriptName() + "." +
                                           opacity->getName() + " through"));
            for (int round = 0; round < 2; ++round) {
                SCOPED_TRACE(round == 0 ? "deleted" : "redone");
                EXPECT_FALSE(gain->isSlave(0));
                EXPECT_DOUBLE_EQ(gain->getValue(0), 0.25);
                graph->getUndoStack()->undo();
                ASSERT_TRUE(linked.roto->isActivated());
                EXPECT_EQ(gain->getMaster(0).second, KnobIPtr(opacity)) << "the node follows the shape again";
                graph->getUndoStack()->redo();
            }
        }
    });
    EXPECT_EQ(status, 0);
}

/// A roto node grouped, alone or with another node that a shape of it is linked to, either way: the copies are linked
/// as the nodes were, the copied shape with the copied node or the node left outside, and a parameter of the same name
/// as the shape's follows nothing, also for a shape in a layer that is off. Undo gives the link back to the nodes
/// outside, redo to the copies.
TEST(GraphWindow, GroupingARotoShapeWithTheNodeItIsLinkedToLinksTheCopies) {
    GuiApp program;
    program.whenModal = [](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); };
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        NodeGraph* graph = instance->getGui()->getNodeGraph();
        for (const auto& [shapeFollows, groupBoth, layerOff] :
             {std::tuple(true, true, false), std::tuple(false, true, false), std::tuple(true, false, false),
              std::tuple(false, false, false), std::tuple(true, true, true), std::tuple(false, true, true),
              std::tuple(true, false, true), std::tuple(false, false, true)}) {
            SCOPED_TRACE(shapeFollows ? "the shape follows the node" : "the node follows the shape");
            SCOPED_TRACE(groupBoth ? "both grouped" : "the roto node grouped alone");
            SCOPED_TRACE(layerOff ? "the shape in a layer that is off" : "the shape in the base layer");
            const LinkedShape linked = makeLinkedShape(instance);
            ASSERT_TRUE(linked.shape);
            if (layerOff) putInLayerThatIsOff(linked.shape);
            const KnobDoublePtr opacity = linked.shape->getOpacityKnob();
            if (!shapeFollows) {
                opacity->unSlave(0, true);
                ASSERT_TRUE(linked.followed->slaveTo(0, opacity, 0));
            }
            const std::string name = opacity->getName();
            graph->getUndoStack()->clear();
            graph->setSelection(groupBoth ? NodesGuiList{itemOf(linked.master), itemOf(linked.roto)}
                                          : NodesGuiList{itemOf(linked.roto)});
            graph->createGroupFromSelection();
            const NodesGuiList selected = graph->getSelectedNodes();
            ASSERT_EQ(selected.size(), 1u);
            const std::string group = selected.front()->getNode()->getFullyQualifiedName();
            // The nodes that the shape of `node` and its own parameter of that name follow.
            const auto followed = [&](const NodePtr& node) {
                const RotoItemPtr item = node->getRotoContext()->getItemByName(linked.shape->getScriptName());
                const auto shape = std::dynamic_pointer_cast<Bezier>(item);
                const auto nodeOf = [](const KnobIPtr& knob) {
                    const NodePtr owner = nodeOwningKnob(knob);
                    return owner ? owner->getFullyQualifiedName() : std::string();
                };
                return std::make_pair(nodeOf(shape ? shape->getOpacityKnob()->getMaster(0).second : nullptr),
                                      nodeOf(node->getKnobByName(name)->getMaster(0).second));
            };
            // What the roto node and the other node follow when `roto` and `master` stand for them.
            const auto expected = [&](const NodePtr& roto, const NodePtr& master) {
                using Followed = std::pair<std::string, std::string>;
                return shapeFollows ? std::make_pair(Followed(master->getFullyQualifiedName(), ""), Followed())
                                    : std::make_pair(Followed(), Followed("", roto->getFullyQualifiedName()));
            };
            const auto inGroup = [&](const NodePtr& original) {
                return instance->getProject()->getNodeByFullySpecifiedName(group + "." + original->getScriptName());
            };
            for (int pass = 0; pass < 2; ++pass) {
                SCOPED_TRACE(pass);
                const NodePtr rotoCopy = inGroup(linked.roto);
                // The other node's copy, or the node itself where it stays outside.
                const NodePtr masterNow = groupBoth ? inGroup(linked.master) : linked.master;
                ASSERT_TRUE(rotoCopy && masterNow && rotoCopy->isActivated());
                EXPECT_EQ(std::make_pair(followed(rotoCopy), followed(masterNow)), expected(rotoCopy, masterNow));
                graph->getUndoStack()->undo();
                ASSERT_TRUE(linked.roto->isActivated());
                EXPECT_EQ(std::make_pair(followed(linked.roto), followed(linked.master)),
                          expected(linked.roto, linked.master));
                graph->getUndoStack()->redo();
            }
        }
    });
    EXPECT_EQ(status, 0);
}

/// The script name of the node whose tools the first viewer pane shows for the roto family; empty when none.
std::string shownRotoTools(Gui* window) {
    const std::list<ViewerTab*> panes = window->getViewersList();
    if (panes.empty()) return {};
    std::list<NodeGuiPtr> withTools, shown;
    panes.front()->getNodesViewerInterface(&withTools, &shown);
    for (const NodeGuiPtr& item : shown) {
        const std::string id = item->getNode()->getPluginID();
        if (id == kPluginIdRoto || id == kPluginIdRotoPaint) return item->getNode()->getScriptName();
    }
    return {};
}

TEST(GraphWindow, TheViewerShowsTheToolsOfThePickedNodeAndLosesThemWithIt) {
    GuiApp program;
    const int status = program.run({}, [](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        NodeGraph* graph = window->getNodeGraph();
        ASSERT_FALSE(window->getViewersList().empty()) << "the default layout has a viewer";
        const auto make = [&](const char* id) {
            CreateNodeArgs args(id, std::static_pointer_cast<NodeCollection>(instance->getProject()));
            args.setProperty<bool>(kCreateNodeArgsPropAutoConnect, false);
            const NodePtr node = instance->createNode(args);
            const auto item = node ? std::dynamic_pointer_cast<NodeGui>(node->getNodeGui()) : nullptr;
            if (item) item->setVisibleSettingsPanel(true);
            return item;
        };
        const NodeGuiPtr first = make(kPluginIdRoto);
        const NodeGuiPtr second = make(kPluginIdRotoPaint);
        ASSERT_TRUE(first && second);
        const std::string firstName = first->getNode()->getScriptName();
        ASSERT_EQ(shownRotoTools(window), second->getNode()->getScriptName()) << "the panel opened last shows its tools";

        // Picking the first node in the graph, its panel open, brings its tools back.
        graph->selectNode(first, false);
        EXPECT_EQ(shownRotoTools(window), firstName);

        // Removing it takes its tools away; undoing brings them back with its panel.
        graph->setSelection({first});
        graph->deleteSelection();
        EXPECT_FALSE(first->getNode()->isActivated());
        EXPECT_NE(shownRotoTools(window), firstName);
        graph->getUndoStack()->undo();
        ASSERT_TRUE(first->getNode()->isActivated());
        EXPECT_EQ(shownRotoTools(window), firstName);

        // A node whose panel is closed keeps the tools where they are when it is picked.
        second->setVisibleSettingsPanel(false);
        graph->selectNode(second, false);
        EXPECT_EQ(shownRotoTools(window), firstName);
    });
    EXPECT_EQ(status, 0);
}

/// True when the pane shows the tools of item.
bool showsToolsOf(ViewerTab* pane, const NodeGuiPtr& item) {
    std::list<NodeGuiPtr> withTools, shown;
    pane->getNodesViewerInterface(&withTools, &shown);
    return std::find(shown.begin(), shown.end(), item) != shown.end();
}

TEST(GraphWindow, AViewerMadeLaterShowsTheToolsOfTheOpenPanels) {
    GuiApp program;
    const int status = program.run({}, [](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        const auto make = [&](const char* id) {
            CreateNodeArgs args(id, std::static_pointer_cast<NodeCollection>(instance->getProject()));
            args.setProperty<bool>(kCreateNodeArgsPropAutoConnect, false);
            const NodePtr node = instance->createNode(args);
            return node ? std::dynamic_pointer_cast<NodeGui>(node->getNodeGui()) : nullptr;
        };
        const auto newestPane = [&]() -> ViewerTab* {
            const std::list<ViewerTab*> panes = window->getViewersList();
            return panes.empty() ? nullptr : panes.back();
        };

        // Closing every pane first: the next viewer is the first pane of all and must find the tools on its own.
        for (ViewerTab* pane : window->getViewersList()) window->removeViewerTab(pane, true, true);
        QCoreApplication::processEvents();
        ASSERT_TRUE(window->getViewersList().empty());
        const NodeGuiPtr tracker = make(kPluginIdTracker);
        ASSERT_TRUE(tracker);
        tracker->setVisibleSettingsPanel(true);
        const NodeGuiPtr roto = make(kPluginIdRoto);
        ASSERT_TRUE(roto);
        roto->setVisibleSettingsPanel(false);
        ASSERT_TRUE(make(kPluginIdViewer));
        ViewerTab* first = newestPane();
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(showsToolsOf(first, tracker)) << "the first pane shows the tracker's tools";
        EXPECT_FALSE(showsToolsOf(first, roto)) << "a node whose panel is closed keeps its tools out of sight";
        roto->setVisibleSettingsPanel(true);
        EXPECT_TRUE(showsToolsOf(first, roto)) << "until its panel opens";
        roto->setVisibleSettingsPanel(false);
        EXPECT_FALSE(showsToolsOf(first, roto));

        // A second viewer takes the tools that the first one shows; picking the node keeps them in both.
        ASSERT_TRUE(make(kPluginIdViewer));
        ViewerTab* second = newestPane();
        ASSERT_TRUE(second && second != first);
        EXPECT_TRUE(showsToolsOf(second, tracker));
        window->getNodeGraph()->selectNode(tracker, false);
        EXPECT_TRUE(showsToolsOf(first, tracker));
        EXPECT_TRUE(showsToolsOf(second, tracker));
        app.save(window->grab().toImage(), "program_later_viewer_tools");
    });
    EXPECT_EQ(status, 0);
}

/// The viewer keys feed the selected node to the viewer of the graph; once that viewer was removed, they make a new
/// one rather than reach for the removed one, which nothing shows any more.
TEST(GraphWindow, TheViewerKeyFeedsTheSelectionToAViewerAndMakesOneOnceTheLastWasRemoved) {
    GuiApp program;
    const int status = program.run({}, [](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        NodeGraph* graph = window->getNodeGraph();
        ASSERT_EQ(window->getViewersList().size(), 1u) << "the default layout has a viewer";
        const NodePtr first = window->getViewersList().front()->getInternalNode()->getNode();
        const NodePtr roto = createLoneRoto(instance);
        ASSERT_NE(roto, nullptr);
        const auto activeViewers = [&] {
            NodesList viewers;
            for (const NodePtr& node : instance->getProject()->getNodes()) {
                if (node->isEffectViewer() && node->isActivated()) viewers.push_back(node);
            }
            return viewers;
        };

        graph->selectNode(itemOf(roto), false);
        graph->connectCurrentViewerToSelection(0, true);
        EXPECT_EQ(first->getInput(0), roto);

        graph->selectNode(itemOf(first), false);
        graph->deleteSelection();
        ASSERT_FALSE(first->isActivated());
        ASSERT_TRUE(activeViewers().empty());
        graph->selectNode(itemOf(roto), false);
        graph->connectCurrentViewerToSelection(0, true);
        const NodesList viewers = activeViewers();
        ASSERT_EQ(viewers.size(), 1u) << "a new viewer is made";
        EXPECT_NE(viewers.front(), first);
        EXPECT_EQ(viewers.front()->getInput(0), roto);
        EXPECT_EQ(graph->getSelectedNodes(), NodesGuiList{itemOf(viewers.front())})
            << "the new viewer is the selection, as every new node is";
    });
    EXPECT_EQ(status, 0);
}

/// A viewer key pressed while the graph has no viewer makes one and feeds it the selected node on the input of that
/// key, whichever it is, and shows it there.
TEST(GraphWindow, TheViewerKeyOfASecondInputWithNoViewerFeedsTheSelectionToThatInputOfANewViewer) {
    GuiApp program;
    const int status = program.run({}, [](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        NodeGraph* graph = window->getNodeGraph();
        ASSERT_EQ(window->getViewersList().size(), 1u);
        graph->selectNode(itemOf(window->getViewersList().front()->getInternalNode()->getNode()), false);
        graph->deleteSelection();
        const NodePtr roto = createLoneRoto(instance);
        ASSERT_NE(roto, nullptr);

        graph->selectNode(itemOf(roto), false);
        graph->connectCurrentViewerToSelection(1, true);
        NodePtr viewer;
        for (const NodePtr& node : instance->getProject()->getNodes()) {
            if (node->isEffectViewer() && node->isActivated()) viewer = node;
        }
        ASSERT_NE(viewer, nullptr) << "a new viewer is made";
        EXPECT_EQ(viewer->getInput(1), roto);
        EXPECT_EQ(viewer->getInput(0), nullptr) << "on that input only";
        int a = -1, b = -1;
        dynamic_cast<InspectorNode*>(viewer.get())->getActiveInputs(a, b);
        EXPECT_EQ(a, 1) << "and shows the node on that input";
        // The connection is a step of its own after the viewer's making.
        graph->getUndoStack()->undo();
        EXPECT_TRUE(viewer->isActivated());
        EXPECT_EQ(viewer->getInput(1), nullptr);
        graph->getUndoStack()->undo();
        EXPECT_FALSE(viewer->isActivated());
    });
    EXPECT_EQ(status, 0);
}

/// The number key over the graph shows a node that is on that input already, on either side, instead of pushing a
/// connection that changes nothing and leaving the viewer on another input.
TEST(GraphWindow, TheViewerKeyOnANodeAlreadyOnThatInputShowsIt) {
    GuiApp program;
    const int status = program.run({}, [](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        NodeGraph* graph = window->getNodeGraph();
        ASSERT_EQ(window->getViewersList().size(), 1u) << "the default layout has a viewer";
        const NodePtr viewerNode = window->getViewersList().front()->getInternalNode()->getNode();
        auto* viewer = dynamic_cast<InspectorNode*>(viewerNode.get());
        ASSERT_NE(viewer, nullptr);
        const NodePtr first = createLoneRoto(instance), third = createLoneRoto(instance);
        ASSERT_TRUE(first && third);
        const auto press = [&](const NodePtr& node, int input, bool aSide) {
            graph->selectNode(itemOf(node), false);
            graph->connectCurrentViewerToSelection(input, aSide);
        };
        press(first, 0, true);
        press(third, 2, true);
        ASSERT_EQ(viewerNode->getInput(0), first);
        ASSERT_EQ(viewerNode->getInput(2), third);
        int a = -1, b = -1;
        viewer->getActiveInputs(a, b);
        ASSERT_EQ(a, 2) << "the input connected last is shown";
        const int steps = graph->getUndoStack()->count();

        press(first, 0, true);
        viewer->getActiveInputs(a, b);
        EXPECT_EQ(a, 0) << "the key shows the input the node is on";
        press(third, 2, false);
        viewer->getActiveInputs(a, b);
        EXPECT_EQ(a, 0);
        EXPECT_EQ(b, 2) << "the B side key shows it on the B side";
        EXPECT_EQ(graph->getUndoStack()->count(), steps) << "nothing changed in the graph, nothing to undo";
        EXPECT_EQ(viewerNode->getInput(0), first);
        EXPECT_EQ(viewerNode->getInput(2), third);
    });
    EXPECT_EQ(status, 0);
}

/// The graph's switches that are saved with the project leave a change to save, as its undoable edits do.
TEST(GraphWindow, SwitchesSavedWithTheProjectLeaveAChangeToSave) {
    const TempDir folder;
    const std::string file = folder.file("switches.oxp");
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        NodeGraph* graph = window->getNodeGraph();
        const NodePtr roto = createLoneRoto(instance);
        ASSERT_NE(roto, nullptr);
        graph->selectNode(std::dynamic_pointer_cast<NodeGui>(roto->getNodeGui()), false);
        const ProjectPtr project = instance->getProject();
        const std::pair<const char*, std::function<void()>> switches[] = {
            {"Hide inputs", [&] { graph->toggleHideInputs(); }},
            {"Toggle Auto Previews", [&] { graph->toggleAutoPreview(); }},
            {"Toggle Preview Images", [&] { graph->togglePreviewsForSelectedNodes(); }},
        };
        for (const auto& [name, toggle] : switches) {
            SCOPED_TRACE(name);
            ASSERT_TRUE(window->saveProjectAs(file));
            ASSERT_TRUE(project->isSaveUpToDate());
            toggle();
            EXPECT_FALSE(project->isSaveUpToDate());
        }
        EXPECT_TRUE(roto->getHideInputsKnobValue());
    });
    EXPECT_EQ(status, 0);
}

/// Clicks in the graph of a Python plug-in that is still locked change nothing in the project; pressing its lock
/// does, since the group is then saved in the project rather than read from its script.
TEST(GraphWindow, ClicksInALockedPythonPluginGraphLeaveNothingToSaveUntilItsLockIsPressed) {
    const TempDir folder;
    const std::string file = folder.file("locked.oxp");
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        const ProjectPtr project = instance->getProject();
        CreateNodeArgs args(kPluginIdGroup, std::static_pointer_cast<NodeCollection>(project));
        args.setProperty<bool>(kCreateNodeArgsPropNodeGroupDisableCreateInitialNodes, true);
        args.setProperty<bool>(kCreateNodeArgsPropAutoConnect, false);
        const NodePtr group = instance->createNode(args);
        ASSERT_NE(group, nullptr);
        NodeGroup* groupEffect = group->isEffectGroup();
        group->setPluginPythonModule("/plugs/Sharpen.py");
        group->setPyPlugEdited(false);
        groupEffect->setSubGraphEditable(true);
        auto* graph = dynamic_cast<NodeGraph*>(groupEffect->getNodeGraph());
        ASSERT_NE(graph, nullptr);
        graph->resize(600, 400);
        const auto click = [&](QPoint pos) {
            for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                QMouseEvent event(type, pos, graph->viewport()->mapToGlobal(pos), Qt::LeftButton,
                                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(graph->viewport(), &event);
            }
        };
        ASSERT_TRUE(window->saveProjectAs(file));
        ASSERT_TRUE(project->isSaveUpToDate());
        click(QPoint(40, graph->height() - 40));
        click(QPoint(graph->width() / 2, graph->height() / 2));
        EXPECT_TRUE(project->isSaveUpToDate()) << "a click on the locked graph changed nothing";
        click(QPoint(graph->viewport()->width() - 15, 12));
        ASSERT_TRUE(group->hasPyPlugBeenEdited());
        EXPECT_FALSE(project->isSaveUpToDate()) << "the unlocked group is saved in the project";
    });
    EXPECT_EQ(status, 0);
}

/// A project that a program without a window wrote has no place for its nodes: the graph lays them out, each chain
/// from its inputs down to its output and the chains side by side, instead of leaving them all on one spot.
TEST(GraphWindow, AProjectWrittenWithoutAWindowOpensWithItsNodesLaidOut) {
    TempDir folder;
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        NodeGraph* graph = window->getNodeGraph();
        const auto project = std::static_pointer_cast<NodeCollection>(instance->getProject());
        const auto dot = [&] {
            CreateNodeArgs args(kPluginIdDot, project);
            args.setProperty<bool>(kCreateNodeArgsPropAutoConnect, false);
            return instance->createNode(args);
        };
        const NodePtr a = dot(), b = dot(), c = dot(), d = dot(), e = dot();
        ASSERT_TRUE(a && b && c && d && e);
        b->connectInput(a, 0);
        c->connectInput(b, 0);
        e->connectInput(d, 0);
        // Branches, as a comp has them: a merge of two chains, one of which a second merge also takes.
        CreateNodeArgs mergeArgs(kPluginIdOfxMerge, project);
        mergeArgs.setProperty<bool>(kCreateNodeArgsPropAutoConnect, false);
        const NodePtr over = instance->createNode(mergeArgs), under = instance->createNode(mergeArgs);
        const NodePtr f = dot(), g = dot(), h = dot(), k = dot();
        ASSERT_TRUE(over && under && f && g && h && k);
        g->connectInput(f, 0);
        k->connectInput(h, 0);
        over->connectInput(g, 0);
        over->connectInput(k, 1);
        under->connectInput(over, 0);
        under->connectInput(k, 1);
        ASSERT_TRUE(window->saveProjectAs(folder.file("shot.oxp")));
        std::string text = readFile(folder.file("shot.oxp"));
        text = std::regex_replace(text, std::regex("<Background_project>0"), "<Background_project>1");
        // The window's part of the file, cut by hand: a pattern over the whole of it recurses once a character and
        // runs out of stack under the address sanitizer.
        const std::string guiEnd = "</ProjectGui>";
        const std::size_t guiFrom = text.find("<ProjectGui");
        const std::size_t guiTo = text.rfind(guiEnd);
        ASSERT_TRUE(guiFrom != std::string::npos && guiTo != std::string::npos && guiFrom < guiTo);
        text.erase(guiFrom, guiTo + guiEnd.size() - guiFrom);
        ASSERT_EQ(text.find("ProjectGui"), std::string::npos);
        folder.write("bare.oxp", text);

        ASSERT_TRUE(instance->getProject()->loadProject(QString::fromStdString(folder.path()), "bare.oxp"));
        app.wait(300);
        const NodesGuiList items = graph->getAllActiveNodes();
        ASSERT_EQ(items.size(), 12u) << "the nine dots, two merges and the viewer that the window started with";
        std::map<std::string, QRectF> boxes;
        for (const NodeGuiPtr& item : items) boxes[item->getNode()->getScriptName()] = item->sceneBoundingRect();
        for (auto i = boxes.begin(); i != boxes.end(); ++i) {
            for (auto j = std::next(i); j != boxes.end(); ++j) {
                EXPECT_FALSE(i->second.intersects(j->second)) << i->first << " lies over " << j->first;
            }
            EXPECT_TRUE(graph->visibleSceneRect().intersects(i->second)) << i->first << " is out of view";
        }
        const auto above = [&](const NodePtr& input, const NodePtr& output) {
            return boxes[input->getScriptName()].center().y() < boxes[output->getScriptName()].center().y();
        };
        EXPECT_TRUE(above(a, b) && above(b, c) && above(d, e)) << "inputs above their outputs";
        EXPECT_TRUE(above(g, over) && above(k, over) && above(over, under) && above(f, g) && above(h, k));
        app.save(window->grab().toImage(), "graph_project_without_window");
    });
    EXPECT_EQ(status, 0);
}

/// A group made at a point of the graph (under the cursor, as Tab and the node keys make it) stays there, as any
/// other node does, rather than going to the middle of the view.
TEST(GraphWindow, AGroupMadeAtAPointStaysThere) {
    GuiApp program;
    const int status = program.run({}, [](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        NodeGraph* graph = instance->getGui()->getNodeGraph();
        graph->clearSelection();
        const QPointF corner = graph->visibleSceneRect().topLeft() + QPointF(40, 40);
        CreateNodeArgs args(kPluginIdGroup, std::static_pointer_cast<NodeCollection>(instance->getProject()));
        args.setProperty<double>(kCreateNodeArgsPropNodeInitialPosition, corner.x(), 0);
        args.setProperty<double>(kCreateNodeArgsPropNodeInitialPosition, corner.y(), 1);
        const NodePtr group = instance->createNode(args);
        ASSERT_NE(group, nullptr);
        const auto item = std::dynamic_pointer_cast<NodeGui>(group->getNodeGui());
        ASSERT_NE(item, nullptr);
        const QPointF at = item->mapToScene(QPointF(0, 0));
        EXPECT_NEAR(at.x(), corner.x(), 1.);
        EXPECT_NEAR(at.y(), corner.y(), 1.);
    });
    EXPECT_EQ(status, 0);
}

/// The preferences that the graphs follow (the automatic hiding of optional inputs, the length of the history) reach
/// the graph of every open group, not only the project's.
TEST(GraphWindow, TheGraphPreferencesReachTheGraphsOfGroups) {
    GuiApp program;
    const int status = program.run({}, [](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        NodeGraph* top = instance->getGui()->getNodeGraph();
        const NodeCollectionPtr project = std::static_pointer_cast<NodeCollection>(instance->getProject());
        const auto make = [&](const char* id, const NodeCollectionPtr& where) {
            CreateNodeArgs args(id, where);
            args.setProperty<bool>(kCreateNodeArgsPropAutoConnect, false);
            const NodePtr node = instance->createNode(args);
            return node ? std::dynamic_pointer_cast<NodeGui>(node->getNodeGui()) : nullptr;
        };
        const NodeGuiPtr group = make(kPluginIdGroup, project);
        ASSERT_NE(group, nullptr);
        NodeGroup* groupEffect = group->getNode()->isEffectGroup();
        auto* inner = dynamic_cast<NodeGraph*>(groupEffect->getNodeGraph());
        ASSERT_NE(inner, nullptr);
        const NodeCollectionPtr inside(group->getNode()->getEffectInstance(), groupEffect);
        const NodeGuiPtr merges[] = {make(kPluginIdOfxMerge, project), make(kPluginIdOfxMerge, inside)};
        ASSERT_TRUE(merges[0] && merges[1]);
        top->clearSelection();
        inner->clearSelection();
        const auto shownInputs = [](const NodeGuiPtr& item) {
            int shown = 0;
            for (Edge* edge : item->getInputsArrows()) shown += edge && edge->isVisible() ? 1 : 0;
            return shown;
        };
        const auto settings = appPTR->getCurrentSettings();
        const bool hidden = settings->areOptionalInputsAutoHidden();
        const int before[] = {shownInputs(merges[0]), shownInputs(merges[1])};
        settings->setOptionalInputsAutoHidden(!hidden);
        QCoreApplication::processEvents();
        EXPECT_NE(shownInputs(merges[0]), before[0]) << "the project's graph";
        EXPECT_NE(shownInputs(merges[1]), before[1]) << "the group's graph";
        settings->setOptionalInputsAutoHidden(hidden);

        appPTR->setUndoRedoStackLimit(7);
        // Steps made stay; the limit holds once the history is emptied.
        top->getUndoStack()->clear();
        inner->getUndoStack()->clear();
        EXPECT_EQ(top->getUndoStack()->undoLimit(), 7);
        EXPECT_EQ(inner->getUndoStack()->undoLimit(), 7);
    });
    EXPECT_EQ(status, 0);
}

/// A new limit of the history, set in the preferences, keeps the steps already made: they still undo and redo. The
/// limit holds from the moment the history is next emptied.
TEST(GraphWindow, ANewUndoLimitKeepsTheHistoryAndHoldsOnceItIsEmptied) {
    GuiApp program;
    program.settings["maxUndoRedo"] = 10;
    const int status = program.run({}, [](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        NodeGraph* graph = instance->getGui()->getNodeGraph();
        QUndoStack* stack = graph->getUndoStack();
        ASSERT_EQ(stack->undoLimit(), 10);
        CreateNodeArgs args(kPluginIdDot, std::static_pointer_cast<NodeCollection>(instance->getProject()));
        args.setProperty<bool>(kCreateNodeArgsPropAutoConnect, false);
        const NodeGuiPtr dot = itemOf(instance->createNode(args));
        ASSERT_NE(dot, nullptr);
        stack->clear();
        const QPointF start = dot->getPos_mt_safe();
        // A drag moves the node, then records the step.
        const auto drag = [&] {
            const QPointF at = dot->getPos_mt_safe();
            dot->setPosition(at.x() + 10, at.y());
            stack->push(new MoveMultipleNodesCommand({dot}, 10, 0));
        };
        for (int step = 0; step < 4; ++step) drag();
        ASSERT_EQ(dot->getPos_mt_safe(), start + QPointF(40, 0));

        const auto limit = appPTR->getCurrentSettings()->getKnobByNameAndType<KnobInt>("maxUndoRedo");
        ASSERT_NE(limit, nullptr);
        limit->setValue(2);
        QCoreApplication::processEvents();
        ASSERT_EQ(stack->count(), 4) << "the steps made stay";
        for (int step = 0; step < 4; ++step) stack->undo();
        EXPECT_EQ(dot->getPos_mt_safe(), start) << "and undo, each of them";
        for (int step = 0; step < 4; ++step) stack->redo();
        EXPECT_EQ(dot->getPos_mt_safe(), start + QPointF(40, 0));

        stack->clear();
        EXPECT_EQ(stack->undoLimit(), 2);
        for (int step = 0; step < 3; ++step) drag();
        EXPECT_EQ(stack->count(), 2) << "the emptied history keeps the new number of steps";
    });
    EXPECT_EQ(status, 0);
}

/// The player's keys typed in the graph step the viewer of a project just opened, before any viewer node was picked.
TEST(GraphWindow, ThePlayerKeysOfTheGraphStepTheViewerOfAnOpenedProject) {
    const TempDir folder;
    const std::string file = folder.file("opened.oxp");
    GuiApp program;
    ASSERT_EQ(program.run({}, [&](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        window->getNodeGraph()->clearSelection();
        ASSERT_TRUE(window->saveProjectAs(file));
    }), 0);
    GuiApp again;
    const int status = again.run({QString::fromStdString(file)}, [](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        NodeGraph* graph = instance->getGui()->getNodeGraph();
        ASSERT_FALSE(instance->getGui()->getViewersList().empty());
        EXPECT_TRUE(graph->getSelectedNodes().empty());
        const TimeLinePtr timeline = instance->getTimeLine();
        const double before = timeline->currentFrame();
        QTest::keyClick(graph, Qt::Key_Right);
        EXPECT_EQ(timeline->currentFrame(), before + 1);
    });
    EXPECT_EQ(status, 0);
}

/// A backdrop made from the menus with nothing selected frames nothing: it comes in the middle of the part of the
/// graph in view, wherever the graph was panned to, rather than at the origin out of sight.
TEST(GraphWindow, ABackdropMadeWithNothingSelectedComesIntoView) {
    GuiApp program;
    const int status = program.run({}, [](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        NodeGraph* graph = instance->getGui()->getNodeGraph();
        graph->clearSelection();
        graph->moveRootInternal(-5000, -3000);
        CreateNodeArgs args(kPluginIdBackdrop, std::static_pointer_cast<NodeCollection>(instance->getProject()));
        const NodePtr backdrop = instance->createNode(args);
        ASSERT_NE(backdrop, nullptr);
        const auto item = std::dynamic_pointer_cast<NodeGui>(backdrop->getNodeGui());
        ASSERT_NE(item, nullptr);
        const QRectF visible = graph->visibleSceneRect();
        EXPECT_TRUE(visible.contains(item->sceneBoundingRect()));
        EXPECT_LE(QLineF(item->sceneBoundingRect().center(), visible.center()).length(), 1.);
    });
    EXPECT_EQ(status, 0);
}

/// A roto shape that follows a parameter of another node, copied by each way of the graph: the copied shape follows
/// the copy of that node when both are copied, and the node itself when it stays where it was.
TEST(GraphWindow, ACopiedRotoShapeFollowsTheCopyOfItsMasterOrElseItsMaster) {
    GuiApp program;
    program.whenModal = [](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); };
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        NodeGraph* graph = instance->getGui()->getNodeGraph();
        struct Row {
            const char* step;
            bool withMaster;  ///< the followed node is copied too
            std::function<void(const LinkedShape&)> copy;
        };
        const Row rows[] = {
            {"duplicated with the node it follows", true,
             [&](const LinkedShape& linked) {
                 graph->setSelection({itemOf(linked.roto), itemOf(linked.master)});
                 graph->duplicateSelectedNodes(QPointF(300, 400));
             }},
            {"duplicated alone", false,
             [&](const LinkedShape& linked) {
                 graph->setSelection({itemOf(linked.roto)});
                 graph->duplicateSelectedNodes(QPointF(300, 400));
             }},
            {"copied alone and pasted", false,
             [&](const LinkedShape& linked) {
                 graph->setSelection({itemOf(linked.roto)});
                 graph->copySelectedNodes();
                 graph->pasteNodeClipBoards(QPointF(300, 400));
             }},
            {"grouped alone, then the group expanded", false,
             [&](const LinkedShape& linked) {
                 graph->setSelection({itemOf(linked.roto)});
                 graph->createGroupFromSelection();
                 const NodesGuiList group = graph->getSelectedNodes();
                 ASSERT_EQ(group.size(), 1u);
                 graph->setSelection(group);
                 graph->expandSelectedGroups();
             }},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.step);
            LinkedShape linked = makeLinkedShape(instance);
            ASSERT_TRUE(linked.shape);
            // The node's own shape parameters are not saved, and a record names no link to them: the shape follows a
            // parameter that the user added.
            linked.followed = addGain(*linked.master);
            linked.shape->getOpacityKnob()->unSlave(0, false);
            ASSERT_TRUE(linked.shape->getOpacityKnob()->slaveTo(0, linked.followed, 0));
            const NodesGuiList before = graph->getAllActiveNodes();
            row.copy(linked);
            const auto [copiedShape, masterCopy] = copiesSince(*graph, before, linked.shape->getScriptName());
            ASSERT_TRUE(copiedShape);
            ASSERT_EQ(masterCopy != nullptr, row.withMaster);
            const NodePtr followed = row.withMaster ? masterCopy : linked.master;
            EXPECT_EQ(copiedShape->getOpacityKnob()->getMaster(0).second,
                      followed->getKnobByName(linked.followed->getName()));
        }
    });
    EXPECT_EQ(status, 0);
}

/// A parameter that follows a roto shape, duplicated: with the roto node it follows the copied shape, alone the shape
/// it followed.
TEST(GraphWindow, ADuplicatedParameterThatFollowsARotoShapeFollowsTheCopiedShapeOrElseTheShape) {
    GuiApp program;
    program.whenModal = [](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); };
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        NodeGraph* graph = instance->getGui()->getNodeGraph();
        for (const bool withRoto : {true, false}) {
            SCOPED_TRACE(withRoto ? "duplicated with the roto node" : "duplicated alone");
            LinkedShape linked = makeLinkedShape(instance);
            ASSERT_TRUE(linked.shape);
            const KnobDoublePtr opacity = linked.shape->getOpacityKnob();
            opacity->unSlave(0, false);
            const KnobDoublePtr gain = addGain(*linked.master);
            ASSERT_TRUE(gain->slaveTo(0, opacity, 0));
            const NodesGuiList before = graph->getAllActiveNodes();
            graph->setSelection(withRoto ? NodesGuiList{itemOf(linked.master), itemOf(linked.roto)}
                                         : NodesGuiList{itemOf(linked.master)});
            graph->duplicateSelectedNodes(QPointF(300, 400));
            const auto [shapeCopy, followerCopy] = copiesSince(*graph, before, linked.shape->getScriptName());
            ASSERT_TRUE(followerCopy);
            ASSERT_EQ(shapeCopy != nullptr, withRoto);
            EXPECT_EQ(followerCopy->getKnobByName("gain")->getMaster(0).second,
                      KnobIPtr(withRoto ? shapeCopy->getOpacityKnob() : opacity));
        }
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace Ombrix::Test
