// The node graph as a user edits it: creation, connections, selection, deletion, backdrops and link arrows.

#include <QApplication>
#include <QClipboard>
#include <QGraphicsEllipseItem>
#include <QSettings>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <functional>
#include <map>
#include <set>

#include "engine/app/AppManager.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/app/PluginIds.h"
#include "engine/app/plugins/Plugin.h"
#include "engine/group/NodeGroup.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/knobs/types/KnobString.h"
#include "engine/node/InspectorNode.h"
#include "engine/node/NodeMetadata.h"
#include "engine/project/Project.h"
#include "engine/scripting/Effect.h"
#include "gui/nodegraph/BackdropGui.h"
#include "gui/nodegraph/ConnectCommand.h"
#include "gui/nodegraph/Edge.h"
#include "gui/nodegraph/InsertNodeCommand.h"
#include "gui/nodegraph/LinkArrow.h"
#include "gui/nodegraph/NodeCreationDialog.h"
#include "gui/widgets/GuiScale.h"
#include "gui/roto/TrackerPanelV1.h"
#include "tests/gui/nodegraph/GraphFixture.h"
#include "tests/gui/support/OldTracker.h"
#include "tests/support/TestEffects.h"

namespace Ombrix::Test {
namespace {

using testing::ElementsAre;

class GraphEdit : public GraphFixture {
protected:
    NodeCreationDialog* openCreationDialog(QPoint at) {
        moveTo(at, Qt::NoButton);
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(graph(), &enter);
        // A dialog that was closed before is deleted first.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        key(Qt::Key_Tab);
        return graph()->findChild<NodeCreationDialog*>();
    }

    /// Types `text` into a creation dialog and ends it with `end` (Return chooses, Escape cancels).
    void typeInCreationDialog(const char* text, Qt::Key end) {
        NodeCreationDialog* dialog = openCreationDialog(QPoint(400, 300));
        ASSERT_NE(dialog, nullptr);
        QTest::keyClicks(dialog->getLineEdit(), text);
        QTest::keyClick(dialog->getLineEdit(), end);
        QApplication::processEvents();
    }

    /// A Gain inside a group inside a group of the top level: the outer group and the Gain.
    std::pair<NodePtr, NodePtr> gainTwoGroupsDeep() const {
        const auto groupIn = [&](const NodeCollectionPtr& collection) {
            CreateNodeArgs args(kPluginIdGroup, collection);
            args.setProperty<bool>(kCreateNodeArgsPropNodeGroupDisableCreateInitialNodes, true);
            return app()->createNode(args);
        };
        const auto contents = [](const NodePtr& group) {
            return group ? std::dynamic_pointer_cast<NodeCollection>(group->getEffectInstance()) : nullptr;
        };
        const NodePtr outer = groupIn(app()->getProject());
        const NodeCollectionPtr inner = contents(groupIn(contents(outer)));
        if (!inner) return {outer, nullptr};
        CreateNodeArgs gainArgs("test.Gain", inner);
        return {outer, app()->createNode(gainArgs)};
    }

    /// Deletes `node`, answering No: one question names the amount of `follower` as linked to `followed`, and the
    /// node stays.
    void expectDeletingAsksAboutTheLink(const NodePtr& node, const NodePtr& follower, const std::string& followed) {
        dialogs().clear();
        questionAnswer = eStandardButtonNo;
        graph()->setSelection({itemOf(node)});
        key(Qt::Key_Delete);
        ASSERT_EQ(dialogs().size(), 1u);
        EXPECT_THAT(dialogs().front().message,
                    testing::StartsWith(follower->getFullyQualifiedName() + ".amount is linked to " + followed));
        EXPECT_TRUE(node->isActivated());
    }

    /// Deletes `first`, answering yes to any question, then `master` alone, and undoes both: the second deletion asks
    /// nothing, and everything deleted comes back.
    void expectDeletingAfterThemAsksNothing(const NodesList& first, const NodePtr& master) {
        NodesGuiList items;
        for (const NodePtr& node : first) items.push_back(itemOf(node));
        graph()->setSelection(items);
        questionAnswer = eStandardButtonYes;
        key(Qt::Key_Delete);
        for (const NodePtr& node : first) ASSERT_FALSE(node->isActivated()) << node->getScriptName();
        dialogs().clear();
        graph()->setSelection({itemOf(master)});
        key(Qt::Key_Delete);
        EXPECT_TRUE(dialogs().empty()) << dialogs().front().message;
        ASSERT_FALSE(master->isActivated());
        undoStack()->undo();
        undoStack()->undo();
        for (const NodePtr& node : first) ASSERT_TRUE(node->isActivated()) << node->getScriptName();
        ASSERT_TRUE(master->isActivated());
    }

    /// A tracker of an old project, its panel open, with `tracks` tracks added through the panel.
    std::pair<NodePtr, TrackerPanelV1*> oldTrackerWithTracks(int tracks) {
        registerOldTracker("OldTracker");
        CreateNodeArgs args(kPluginIdOfxPointTracker, app()->getProject());
        const NodePtr tracker = app()->createNode(args);
        if (!tracker) return {};
        itemOf(tracker)->setVisibleSettingsPanel(true);
        auto* panel = dynamic_cast<TrackerPanelV1*>(itemOf(tracker)->getMultiInstancePanel().get());
        for (int i = 0; panel && i < tracks; ++i) panel->onAddButtonClicked();
        return {tracker, panel};
    }

    /// How often the creation dialog counted the plug-in as chosen.
    static int usesOf(const QString& pluginID) {
        QSettings settings(QStringLiteral("Velka"), QStringLiteral("Ombrix"));
        return settings.value(nodeCreationWeightKey(pluginID, 1), 0).toInt();
    }

    /// Where each node of the graph stands.
    std::map<NodeGuiPtr, QPointF> nodePositions() {
        std::map<NodeGuiPtr, QPointF> result;
        for (const NodeGuiPtr& item : graph()->getAllActiveNodes()) result[item] = item->getPos_mt_safe();
        return result;
    }

    /// Three sources side by side.
    NodesList threeRamps() {
        return {createNode("test.Ramp", 100, 100), createNode("test.Ramp", 400, 100), createNode("test.Ramp", 700, 100)};
    }
};

TEST_F(GraphEdit, TabCreatesTheTypedPluginConnectedBelowTheSelectionAndUndoRestoresTheConnections) {
    const NodePtr ramp = createNode("test.Ramp", 100, 100);
    const NodePtr gain = createNode("test.Gain", 100, 300);
    ASSERT_TRUE(gain->connectInput(ramp, 0));
    graph()->selectNode(itemOf(ramp), false);
    const int stepsBefore = undoStack()->count();
    const QPointF gainPos = itemOf(gain)->getPos_mt_safe();

    graph()->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(graph()->getGui()->getLastSelectedGraph(), graph()) << "new nodes go to the graph used last";

    const QPoint cursor = viewPointOf(itemOf(ramp)) + QPoint(250, 0);
    NodeCreationDialog* dialog = openCreationDialog(cursor);
    ASSERT_NE(dialog, nullptr);
    // The user types at once, without clicking into the dialog: it holds the keyboard as soon as it shows.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == dialog->getLineEdit(); }, 2000));
    QTest::keyClicks(QApplication::focusWidget(), "blu");
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->getLineEdit()->getListedEntries().size() == 1; }, 2000))
        << "the typed letters leave one entry listed";
    EXPECT_THAT(dialog->getLineEdit()->getListedEntries(), ElementsAre("Blur  [Filter]"));
    screenshot("creation_dialog");
    QTest::keyClick(dialog->getLineEdit(), Qt::Key_Return);
    QApplication::processEvents();

    const NodePtr blur = nodeLabelled("Blur1");
    ASSERT_NE(blur, nullptr);
    EXPECT_EQ(blur->getInput(0), ramp);
    EXPECT_EQ(gain->getInput(0), blur) << "a filter goes between the selected node and its outputs";
    const QPointF rampPos = itemOf(ramp)->getPos_mt_safe();
    EXPECT_GT(itemOf(blur)->getPos_mt_safe().y(), rampPos.y()) << "below the selected node";
    EXPECT_GT(itemOf(gain)->getPos_mt_safe().y(), itemOf(blur)->getPos_mt_safe().y()) << "outputs pushed down";
    EXPECT_EQ(undoStack()->count(), stepsBefore + 1);
    EXPECT_TRUE(itemOf(blur)->isSettingsPanelVisible()) << "the new node's panel opens in the properties bin";
    screenshot("created_below");

    NodeCreationDialog* again = openCreationDialog(cursor);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getLineEdit()->text(), "Blur") << "the last choice, ready to be typed over";
    EXPECT_EQ(again->getLineEdit()->selectedText(), "Blur");
    QTest::keyClick(again->getLineEdit(), Qt::Key_Escape);
    QApplication::processEvents();
    // Turned off since, the last choice is one the list no longer offers: the field starts empty, rather than with a
    // name whose Return would take another entry.
    Plugin* blurPlugin = appPTR->getPluginBinary("test.Blur", -1, -1, false);
    ASSERT_NE(blurPlugin, nullptr);
    blurPlugin->setActivated(false);
    NodeCreationDialog* turnedOff = openCreationDialog(cursor);
    blurPlugin->setActivated(true);
    ASSERT_NE(turnedOff, nullptr);
    EXPECT_EQ(turnedOff->getLineEdit()->text(), "");
    QTest::keyClick(turnedOff->getLineEdit(), Qt::Key_Escape);
    QApplication::processEvents();

    undoStack()->undo();
    EXPECT_FALSE(blur->isActivated());
    EXPECT_EQ(gain->getInput(0), ramp);
    EXPECT_EQ(itemOf(gain)->getPos_mt_safe(), gainPos) << "the outputs pushed out of the way come back";
    EXPECT_THAT(liveLabels(), ElementsAre("Ramp1", "Gain1"));
    undoStack()->redo();
    EXPECT_TRUE(blur->isActivated());
    EXPECT_EQ(gain->getInput(0), blur);
    const auto dot = itemOf(createNode(kPluginIdDot, 600, 100));
    EXPECT_FALSE(dot->isSettingsPanelVisible()) << "a dot has no panel";
    // Nor do the editors and dialogs that ask for one get it.
    dot->ensurePanelCreated();
    EXPECT_EQ(dot->getSettingsPanel(), nullptr);
}

/// A filter made below a node goes between it and every input that reads it, also a second input of the same
/// consumer; the undo gives each of them the node back.
TEST_F(GraphEdit, ANewFilterTakesEveryInputThatReadTheSelectedNode) {
    const NodePtr ramp = createNode("test.Ramp", 100, 100);
    const NodePtr merge = createNode("test.Merge", 100, 300);
    const NodePtr gain = createNode("test.Gain", 300, 300);
    ASSERT_TRUE(merge->connectInput(ramp, 0));
    ASSERT_TRUE(merge->connectInput(ramp, 1));
    ASSERT_TRUE(gain->connectInput(ramp, 0));
    graph()->selectNode(itemOf(ramp), false);
    CreateNodeArgs args("test.Blur", app()->getProject());
    args.setProperty<bool>(kCreateNodeArgsPropAutoConnect, true);
    const NodePtr blur = app()->createNode(args);
    ASSERT_NE(blur, nullptr);
    EXPECT_EQ(blur->getInput(0), ramp);
    const auto inputs = [&] {
        std::vector<std::string> labels;
        for (const NodePtr& input : {merge->getInput(0), merge->getInput(1), gain->getInput(0)}) {
            labels.push_back(input ? input->getLabel() : "none");
        }
        return labels;
    };
    EXPECT_THAT(inputs(), ElementsAre("Blur1", "Blur1", "Blur1"));
    undoStack()->undo();
    EXPECT_THAT(inputs(), ElementsAre("Ramp1", "Ramp1", "Ramp1"));
    undoStack()->redo();
    EXPECT_THAT(inputs(), ElementsAre("Blur1", "Blur1", "Blur1"));
}

TEST_F(GraphEdit, TheNodesThatANewNodePushedDownComeBackWithItsUndoAndGoAgainWithItsRedo) {
    // Nodes packed under the selected one: the new filter takes the room of the first, which then pushes the next.
    const NodePtr ramp = createNode("test.Ramp", 100, 100);
    const NodePtr gain = createNode("test.Gain", 100, 150);
    const NodePtr last = createNode("test.Gain", 100, 260);
    ASSERT_TRUE(gain->connectInput(ramp, 0));
    ASSERT_TRUE(last->connectInput(gain, 0));
    const std::vector<NodeGuiPtr> below{itemOf(gain), itemOf(last)};
    const auto positions = [&] {
        std::vector<QPointF> result;
        for (const NodeGuiPtr& item : below) result.push_back(item->getPos_mt_safe());
        return result;
    };
    const std::vector<QPointF> start = positions();
    graph()->selectNode(itemOf(ramp), false);
    CreateNodeArgs args("test.Blur", app()->getProject());
    args.setProperty<bool>(kCreateNodeArgsPropAutoConnect, true);
    const NodePtr blur = app()->createNode(args);
    ASSERT_NE(blur, nullptr);
    QApplication::processEvents();
    const std::vector<QPointF> pushed = positions();
    ASSERT_GT(pushed[0].y(), start[0].y() + 50) << "out of the new node's way";
    ASSERT_GT(pushed[1].y(), start[1].y() + 50) << "and its consumer after it";

    undoStack()->undo();
    EXPECT_EQ(gain->getInput(0), ramp);
    EXPECT_EQ(positions(), start);
    undoStack()->redo();
    EXPECT_EQ(gain->getInput(0), blur);
    EXPECT_EQ(positions(), pushed);

    // A node that a script moves between the steps stays where the script put it; the other still follows them.
    Scripting::Effect(last).setPosition(600, 500);
    undoStack()->undo();
    EXPECT_EQ(positions(), (std::vector<QPointF>{start[0], QPointF(600, 500)}));
    Scripting::Effect(gain).setPosition(-400, 0);
    undoStack()->redo();
    EXPECT_EQ(positions(), (std::vector<QPointF>{QPointF(-400, 0), QPointF(600, 500)}));
}

// Wherever a new node goes (below, above or beside the selected node, or in the middle of the view), it hides no
// other node: the nodes in its way move out of it, and the undo of its making puts them back where they stood.
TEST_F(GraphEdit, ANewNodeHidesNoOtherNodeAndItsUndoPutsBackTheNodesItMoved) {
    struct Case {
        const char* name;
        const char* newId;
        /// Builds the graph around the place the new node takes; answers the node to select, or none.
        std::function<NodePtr()> build;
    };
    // The top of the place below `selected` and the bottom of the place above it, with some overlap into them.
    const auto below = [&](const NodePtr& selected) { return itemOf(selected)->sceneBoundingRect().bottom() + 40; };
    const auto above = [&](const NodePtr& selected) {
        const QRectF box = itemOf(selected)->sceneBoundingRect();
        return box.top() - box.height() - 40;
    };
    const Case cases[] = {
        {"a node of another chain below", "test.Blur",
         [&] {
             const NodePtr ramp = createNode("test.Ramp", 100, 100);
             createNode("test.Gain", 110, below(ramp));
             return ramp;
         }},
        {"its own outputs packed below", "test.Blur",
         [&] {
             const NodePtr ramp = createNode("test.Ramp", 100, 100);
             const NodePtr gain = createNode("test.Gain", 100, below(ramp) - 20);
             const NodePtr last = createNode("test.Gain", 100, below(gain) - 20);
             EXPECT_TRUE(gain->connectInput(ramp, 0) && last->connectInput(gain, 0));
             return ramp;
         }},
        {"another source's chain below", "test.Blur",
         [&] {
             const NodePtr ramp = createNode("test.Ramp", 100, 100);
             const NodePtr other = createNode("test.Ramp", 90, below(ramp));
             const NodePtr fed = createNode("test.Gain", 90, below(other) - 20);
             EXPECT_TRUE(fed->connectInput(other, 0));
             return ramp;
         }},
        {"the nodes of a backdrop below", "test.Blur",
         [&] {
             const NodePtr ramp = createNode("test.Ramp", 100, 100);
             const NodePtr held = createNode("test.Gain", 100, below(ramp));
             graph()->setSelection({itemOf(ramp), itemOf(held)});
             CreateNodeArgs backdrop(kPluginIdBackdrop, app()->getProject());
             EXPECT_NE(app()->createNode(backdrop), nullptr);
             return ramp;
         }},
        {"a column of unconnected nodes below", "test.Blur",
         [&] {
             const NodePtr ramp = createNode("test.Ramp", 100, 100);
             double y = below(ramp);
             for (int i = 0; i < 3; ++i) y = itemOf(createNode("test.Gain", 110, y))->sceneBoundingRect().bottom() + 20;
             return ramp;
         }},
        {"its own output pushed onto a node below it", "test.Blur",
         [&] {
             const NodePtr ramp = createNode("test.Ramp", 100, 100);
             const NodePtr gain = createNode("test.Gain", 100, below(ramp) - 20);
             EXPECT_TRUE(gain->connectInput(ramp, 0));
             createNode("test.Gain", 90, itemOf(gain)->sceneBoundingRect().bottom() + 20);
             return ramp;
         }},
        {"a node above", "test.Ramp",
         [&] {
             const NodePtr gain = createNode("test.Gain", 100, 300);
             createNode("test.Gain", 110, above(gain));
             return gain;
         }},
        {"a column of unconnected nodes above", "test.Ramp",
         [&] {
             const NodePtr gain = createNode("test.Gain", 100, 600);
             double bottom = itemOf(gain)->sceneBoundingRect().top() - 40;
             for (int i = 0; i < 3; ++i) {
                 const NodeGuiPtr item = itemOf(createNode("test.Gain", 110, 0));
                 const QPointF p = item->getPos_mt_safe();
                 item->setPosition(p.x(), p.y() + bottom - item->sceneBoundingRect().bottom());
                 bottom = item->sceneBoundingRect().top() - 20;
             }
             return gain;
         }},
        {"a node beside the inputs", "test.Ramp",
         [&] {
             const NodePtr merge = createNode("test.Merge", 100, 300);
             const NodePtr source = createNode("test.Ramp", 100, above(merge) - 10);
             EXPECT_TRUE(merge->connectInput(source, 0));
             createNode("test.Gain", 240, above(merge));
             return merge;
         }},
        {"a node beside the outputs", kPluginIdViewer,
         [&] {
             const NodePtr ramp = createNode("test.Ramp", 100, 100);
             const NodePtr gain = createNode("test.Gain", 100, below(ramp) + 100);
             EXPECT_TRUE(gain->connectInput(ramp, 0));
             createNode("test.Gain", 240, below(ramp) - 10);
             return ramp;
         }},
        {"nothing selected, a node in the middle of the view", "test.Blur",
         [&] {
             const NodePtr gain = createNode("test.Gain", 100, 100);
             graph()->centerOn(itemOf(gain)->sceneBoundingRect().center());
             return NodePtr();
         }},
        {"nothing selected, a row out to the view's edge", "test.Blur",
         [&] {
             const NodePtr first = createNode("test.Gain", 100, 100);
             graph()->centerOn(itemOf(first)->sceneBoundingRect().center());
             QApplication::processEvents();
             const double step = itemOf(first)->sceneBoundingRect().width() + 10;
             for (double x = 100 + step; x < graph()->visibleSceneRect().right() + step; x += step) {
                 createNode("test.Gain", x, 100);
             }
             return NodePtr();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        undoStack()->clear();
        app()->getProject()->clearNodesBlocking();
        const NodePtr selected = c.build();
        QApplication::processEvents();
        graph()->clearSelection();
        if (selected) graph()->selectNode(itemOf(selected), false);
        const std::map<NodeGuiPtr, QPointF> start = nodePositions();

        CreateNodeArgs args(c.newId, app()->getProject());
        args.setProperty<bool>(kCreateNodeArgsPropAutoConnect, true);
        const NodePtr created = app()->createNode(args);
        ASSERT_NE(created, nullptr);
        QApplication::processEvents();
        const NodeGuiPtr item = itemOf(created);
        const QRectF placed = item->sceneBoundingRect();
        NodesGuiList others;
        for (const NodeGuiPtr& other : graph()->getAllActiveNodes()) {
            if (other == item || dynamic_cast<BackdropGui*>(other.get())) continue;
            EXPECT_FALSE(placed.intersects(other->sceneBoundingRect())) << other->getNode()->getLabel() << " is hidden";
            // Nor does a node it pushed aside land on another.
            for (const NodeGuiPtr& seen : others) {
                EXPECT_FALSE(other->sceneBoundingRect().intersects(seen->sceneBoundingRect()))
                    << other->getNode()->getLabel() << " and " << seen->getNode()->getLabel() << " overlap";
            }
            others.push_back(other);
        }
        EXPECT_TRUE(graph()->visibleSceneRect().contains(placed));
        if (selected) {
            EXPECT_TRUE(created->getInput(0) == selected || selected->getInput(0) == created ||
                        selected->getInput(1) == created)
                << "the new node is connected to the selected one";
        }
        std::map<NodeGuiPtr, QPointF> moved = nodePositions();
        moved.erase(item);

        undoStack()->undo();
        EXPECT_EQ(nodePositions(), start);
        undoStack()->redo();
        std::map<NodeGuiPtr, QPointF> again = nodePositions();
        again.erase(item);
        EXPECT_EQ(again, moved);
        EXPECT_EQ(item->sceneBoundingRect(), placed);
    }
}

/// The copies of an expanded group take the place of the group's nodes: what feeds the group and stands there moves
/// up out of their way, whatever else stands there moves down, what it feeds after it and what it lands on in turn,
/// so that every node still stands below the nodes it takes, also among groups expanded together; undo and redo give
/// back every position.
TEST_F(GraphEdit, AnExpandedGroupHidesNoOtherNodeAndItsUndoPutsBackTheNodesItMoved) {
    struct Case {
        const char* name;
        /// Builds the graph around `spot`, where the middle node of the group lands again; `group` is the group, fed
        /// by `source`.
        std::function<void(const QPointF& spot, const NodePtr& group, const NodePtr& source)> build;
    };
    // Groups of two nodes expanded together with the group, and before it.
    NodesGuiList expandedFirst;
    const auto at = [&](const char* id, const QPointF& p) { return createNode(id, p.x(), p.y()); };
    const Case cases[] = {
        {"a node of another chain", [&](const QPointF& spot, const NodePtr&, const NodePtr&) { at("test.Gain", spot); }},
        {"a column of unconnected nodes",
         [&](const QPointF& spot, const NodePtr&, const NodePtr&) {
             double y = spot.y();
             for (int i = 0; i < 6; ++i) {
                 y = itemOf(at("test.Gain", {spot.x() + 10, y}))->sceneBoundingRect().bottom() + 20;
             }
         }},
        {"the group's consumer and what it feeds",
         [&](const QPointF& spot, const NodePtr& group, const NodePtr&) {
             const NodePtr consumer = at("test.Gain", spot);
             const NodePtr last = at("test.Gain", {spot.x(), itemOf(consumer)->sceneBoundingRect().bottom() + 20});
             EXPECT_TRUE(consumer->connectInput(group, 0) && last->connectInput(consumer, 0));
         }},
        {"what feeds the group, near and far",
         [&](const QPointF& spot, const NodePtr& group, const NodePtr& source) {
             const NodePtr near = at("test.Gain", {spot.x(), spot.y() - 90});
             EXPECT_TRUE(near->connectInput(source, 0) && group->replaceInput(near, 0));
             itemOf(source)->setPosition(spot.x(), spot.y() - 130);
         }},
        {"a group that feeds it, expanded first",
         [&](const QPointF& spot, const NodePtr& group, const NodePtr& source) {
             const NodePtr first = at("test.Gain", {spot.x(), spot.y() - 160});
             const NodePtr second = at("test.Blur", {spot.x(), spot.y() - 100});
             EXPECT_TRUE(first->connectInput(source, 0) && second->connectInput(first, 0) &&
                         group->replaceInput(second, 0));
             graph()->setSelection({itemOf(first), itemOf(second)});
             graph()->createGroupFromSelection();
             expandedFirst = graph()->getSelectedNodes();
             ASSERT_EQ(expandedFirst.size(), 1u);
             expandedFirst.front()->setPosition(spot.x(), spot.y() - 40);
             // Where the group's copies land, and not those of the group expanded first.
             itemOf(source)->setPosition(spot.x(), spot.y() - 125);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        undoStack()->clear();
        app()->getProject()->clearNodesBlocking();
        expandedFirst.clear();
        const NodePtr ramp = createNode("test.Ramp", 100, -200);
        const NodePtr gain = createNode("test.Gain", 100, 100);
        const NodePtr blur = createNode("test.Blur", 100, 200);
        const NodePtr last = createNode("test.Gain", 100, 300);
        ASSERT_TRUE(gain->connectInput(ramp, 0) && blur->connectInput(gain, 0) && last->connectInput(blur, 0));
        graph()->setSelection({itemOf(gain), itemOf(blur), itemOf(last)});
        graph()->createGroupFromSelection();
        const NodesGuiList group = graph()->getSelectedNodes();
        ASSERT_EQ(group.size(), 1u);
        c.build(group.front()->getPos_mt_safe(), group.front()->getNode(), ramp);
        QApplication::processEvents();
        const std::map<NodeGuiPtr, QPointF> start = nodePositions();

        undoStack()->clear();
        NodesGuiList selected = expandedFirst;
        selected.push_back(group.front());
        graph()->setSelection(selected);
        graph()->expandSelectedGroups();
        ASSERT_EQ(undoStack()->count(), 1);
        QApplication::processEvents();
        NodesGuiList seen;
        for (const NodeGuiPtr& item : graph()->getAllActiveNodes()) {
            if (dynamic_cast<BackdropGui*>(item.get())) continue;
            for (const NodeGuiPtr& other : seen) {
                EXPECT_FALSE(item->sceneBoundingRect().intersects(other->sceneBoundingRect()))
                    << item->getNode()->getLabel() << " and " << other->getNode()->getLabel() << " overlap";
            }
            seen.push_back(item);
            for (const NodeWPtr& weak : item->getNode()->getGuiInputs()) {
                if (const NodeGuiPtr input = itemOf(weak.lock())) {
                    EXPECT_LT(input->sceneBoundingRect().bottom(), item->sceneBoundingRect().top())
                        << input->getNode()->getLabel() << " stands above " << item->getNode()->getLabel();
                }
            }
        }
        ASSERT_EQ(seen.size(), start.size() + 2 + expandedFirst.size()) << "each group gave way to its nodes";
        const std::map<NodeGuiPtr, QPointF> expanded = nodePositions();

        for (int pass = 0; pass < 2; ++pass) {
            undoStack()->undo();
            EXPECT_EQ(nodePositions(), start) << pass;
            undoStack()->redo();
            EXPECT_EQ(nodePositions(), expanded) << pass;
        }
    }
}

TEST_F(GraphEdit, ANodePlacedBeyondTheEdgeOfTheViewBringsTheViewAlong) {
    struct Case {
        const char* selectedId;
        const char* newId;
        bool nearBottom;  // else near the top: a reader goes above the node it feeds
    };
    for (const Case& c : {Case{"test.Ramp", "test.Blur", true}, Case{"test.Gain", "test.Ramp", false}}) {
        const NodePtr selected = createNode(c.selectedId, 100, 100);
        const NodeGuiPtr selectedItem = itemOf(selected);
        const QRectF box = selectedItem->sceneBoundingRect();
        const double half = graph()->visibleSceneRect().height() / 2;
        graph()->centerOn(box.center().x(), c.nearBottom ? box.bottom() + 10 - half : box.top() - 10 + half);
        QApplication::processEvents();
        ASSERT_TRUE(graph()->visibleSceneRect().contains(box)) << c.newId;
        graph()->selectNode(selectedItem, false);

        CreateNodeArgs args(c.newId, app()->getProject());
        args.setProperty<bool>(kCreateNodeArgsPropAutoConnect, true);
        const NodePtr created = app()->createNode(args);
        ASSERT_NE(created, nullptr);
        QApplication::processEvents();
        const QRectF placed = itemOf(created)->sceneBoundingRect();
        EXPECT_EQ(placed.top() > box.top(), c.nearBottom) << c.newId;
        EXPECT_TRUE(graph()->visibleSceneRect().contains(placed)) << c.newId;
        EXPECT_TRUE(graph()->visibleSceneRect().contains(box)) << c.newId << ": the selected node stays in view too";
    }
}

// A node that asks a question as it is made (a Read asks for its file) asks it with the popup gone, from the screen
// too: the modal file dialog that comes next may cover the graph before its own loop repaints what lay under it.
TEST_F(GraphEdit, TheCreationPopupIsGoneBeforeTheNewNodeAsksForItsFile) {
    QPointer<NodeCreationDialog> dialog = openCreationDialog(QPoint(400, 300));
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(dialog->getLineEdit(), "Read  [Image]");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    QWidget* view = graph()->viewport();
    const QRect under = QRect(view->mapFromGlobal(dialog->frameGeometry().topLeft()), dialog->frameGeometry().size())
                            .intersected(view->rect());
    ASSERT_FALSE(under.isEmpty());
    bool asked = false;
    bool popupShown = true;
    QImage onScreen;
    fileAnswer = [&] {
        asked = true;
        popupShown = dialog && dialog->isVisible();
        const QPoint at = view->mapTo(view->window(), under.topLeft());
        onScreen = view->screen()
                       ->grabWindow(view->window()->winId(), at.x(), at.y(), under.width(), under.height())
                       .toImage()
                       .convertToFormat(QImage::Format_RGB32);
        return std::string();
    };
    QTest::keyClick(dialog->getLineEdit(), Qt::Key_Return);
    ASSERT_TRUE(asked) << "the Read asks for its file";
    EXPECT_FALSE(popupShown);
    const QImage drawn = view->grab(under).toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(onScreen, drawn) << "the screen shows the graph where the popup was";
    EXPECT_TRUE(liveLabels().empty()) << "a cancelled file dialog makes no Read";
}

// The popup is centred on the mouse: with the graph against the corner of the screen and the mouse in the graph's
// corner, it stays whole on the screen, and so does its list.
TEST_F(GraphEdit, TheCreationPopupOpenedInTheCornerOfTheScreenStaysOnIt) {
    const QRect room = graph()->screen()->availableGeometry();
    QWidget* window = graph()->window();
    const QSize size = window->frameGeometry().size();
    window->move(room.right() + 1 - size.width(), room.bottom() + 1 - size.height());
    QApplication::processEvents();
    const QPoint corner = graph()->viewport()->rect().bottomRight() - QPoint(5, 5);
    ASSERT_TRUE(room.contains(graph()->viewport()->mapToGlobal(corner)));
    QPointer<NodeCreationDialog> dialog = openCreationDialog(corner);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    EXPECT_TRUE(room.contains(dialog->frameGeometry()))
        << dialog->frameGeometry().x() << "," << dialog->frameGeometry().y();
    QTest::keyClicks(dialog->getLineEdit(), "a");
    QListView* list = dialog->getLineEdit()->getView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }, 2000));
    // It takes the field's width once the popup has laid out.
    EXPECT_TRUE(QTest::qWaitFor([&] { return room.contains(list->frameGeometry()); }, 2000));
    QTest::keyClick(dialog->getLineEdit(), Qt::Key_Escape);
    QApplication::processEvents();
}

TEST_F(GraphEdit, EscapeOrATextThatNamesNoPluginCreatesNothing) {
    createNode("test.Ramp", 100, 100);
    const int usesBefore = usesOf("test.Blur");
    typeInCreationDialog("Blur  [Filter]", Qt::Key_Escape);
    EXPECT_THAT(liveLabels(), ElementsAre("Ramp1"));
    EXPECT_EQ(usesOf("test.Blur"), usesBefore) << "a cancelled dialog does not count as a use";
}

// A plug-in kept for the program's own use may share its name and group with one the user creates (an old ID that
// the program now builds another way): the text chosen names the one the list shows, which is made and counted.
TEST_F(GraphEdit, TheChosenTextMakesTheListedPluginAndNotAHiddenNamesake) {
    PluginDescription hidden;
    hidden.id = "a.hidden.Blur";
    hidden.label = "Blur";
    hidden.grouping = QStringList{"Filter"};
    hidden.buildEffect = &GainEffect::BuildEffect;
    Plugin* namesake = appPTR->registerPlugin(hidden);
    ASSERT_NE(namesake, nullptr);
    namesake->setLabelWithoutSuffix(Plugin::makeLabelWithoutSuffix(namesake->getPluginLabel()));
    namesake->setForInternalUseOnly(true);
    const int usesBefore = usesOf("test.Blur");

    typeInCreationDialog("Blur  [Filter]", Qt::Key_Return);
    const NodePtr blur = nodeLabelled("Blur1");
    ASSERT_NE(blur, nullptr);
    EXPECT_EQ(blur->getPluginID(), "test.Blur");
    EXPECT_EQ(usesOf("test.Blur"), usesBefore + 1);
    EXPECT_EQ(usesOf("a.hidden.Blur"), 0);
}

TEST_F(GraphEdit, DraggingAnInputEdgeOntoANodeConnectsItAndOntoEmptySpaceDisconnectsIt) {
    const NodePtr d = createNode("test.Gain", 300, 400);
    d->setLabel("D");
    const NodePtr q = createNode("test.Ramp", 100, 100);
    q->setLabel("Q");
    const NodePtr other = createNode("test.Ramp", 500, 100);
    QApplication::processEvents();
    Edge* input = itemOf(d)->getInputArrow(0);
    ASSERT_NE(input, nullptr);
    const QPoint edgeEnd = graph()->mapFromScene(input->mapToScene(input->line().p2()));
    const QPoint nearEnd = edgeEnd + (graph()->mapFromScene(input->mapToScene(input->line().p1())) - edgeEnd) / 4;

    drag(nearEnd, viewPointOf(itemOf(q)));
    EXPECT_EQ(d->getInput(0), q);
    ASSERT_FALSE(undoTexts().isEmpty());
    EXPECT_EQ(undoTexts().back(), "Connect D to Q");
    screenshot("connected");

    // Dropped back on the node that it comes from: no change, and no step that would undo nothing.
    const int steps = undoStack()->index();
    drag(graph()->mapFromScene(input->mapToScene(input->line().pointAt(0.6))), viewPointOf(itemOf(q)));
    EXPECT_EQ(d->getInput(0), q);
    EXPECT_EQ(undoStack()->index(), steps);
    EXPECT_EQ(undoTexts().back(), "Connect D to Q");

    const QPoint along = graph()->mapFromScene(input->mapToScene(input->line().pointAt(0.6)));
    drag(along, QPoint(850, 550));
    EXPECT_EQ(d->getInput(0), nullptr);
    EXPECT_EQ(undoTexts().back(), "Disconnect D");
    undoStack()->undo();
    EXPECT_EQ(d->getInput(0), q);
    undoStack()->undo();
    EXPECT_EQ(d->getInput(0), nullptr);

    // A node that a script took away meanwhile has no connection to give back: its steps do nothing, and say nothing.
    undoStack()->redo();
    undoStack()->redo();
    d->destroyNode(true, false);
    QApplication::processEvents();
    dialogs().clear();
    undoStack()->undo();
    undoStack()->undo();
    undoStack()->redo();
    EXPECT_TRUE(dialogs().empty()) << dialogs().front().message;
    Q_UNUSED(other);
}

/// An undo or redo changes an input only from what its step found or left there: a source that a script gave the
/// input since stays, whichever way the step goes.
TEST_F(GraphEdit, UndoAndRedoOfAConnectionLeaveASourceThatAScriptGaveTheInputSince) {
    const NodePtr d = createNode("test.Gain", 300, 400);
    d->setLabel("D");
    const NodePtr p = createNode("test.Ramp", 100, 100);
    const NodePtr q = createNode("test.Ramp", 300, 100);
    const NodePtr x = createNode("test.Ramp", 500, 100);
    QApplication::processEvents();
    Edge* input = itemOf(d)->getInputArrow(0);
    ASSERT_NE(input, nullptr);
    const auto dropInputOn = [&](QPoint to) {
        const QPointF along = input->line().pointAt(input->hasSource() ? 0.6 : 0.75);
        drag(graph()->mapFromScene(input->mapToScene(along)), to);
    };
    struct Case {
        const char* what;
        NodePtr before;  // the input's source before the step
        NodePtr after;   // its source after the step
        bool scriptAfterUndo;  // the script acts between an undo and the redo rather than after the step
    };
    const Case cases[] = {
        {"connect a free input, undone", nullptr, q, false},
        {"move to another source, undone", p, q, false},
        {"disconnect, undone", q, nullptr, false},
        {"connect a free input, redone", nullptr, q, true},
        {"move to another source, redone", p, q, true},
        {"disconnect, redone", q, nullptr, true},
    };
    // What a script does: the input takes that source, or none.
    const auto setInput = [&](const NodePtr& source) {
        if (source) {
            d->replaceInput(source, 0);
        } else if (d->getInput(0)) {
            d->disconnectInput(0);
        }
        return d->getInput(0) == source;
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(setInput(c.before)) << c.what;
        QApplication::processEvents();
        undoStack()->clear();
        dropInputOn(c.after ? viewPointOf(itemOf(c.after)) : QPoint(850, 550));
        ASSERT_EQ(d->getInput(0), c.after) << c.what;
        if (c.scriptAfterUndo) {
            undoStack()->undo();
            ASSERT_EQ(d->getInput(0), c.before) << c.what;
        }
        ASSERT_TRUE(setInput(x)) << c.what;
        if (c.scriptAfterUndo) {
            undoStack()->redo();
        } else {
            undoStack()->undo();
        }
        EXPECT_EQ(d->getInput(0), x) << c.what;

        // Without an edit in between, the step goes both ways.
        if (c.scriptAfterUndo) {
            ASSERT_TRUE(setInput(c.after)) << c.what;
            undoStack()->undo();
            EXPECT_EQ(d->getInput(0), c.before) << c.what;
        } else {
            ASSERT_TRUE(setInput(c.before)) << c.what;
            undoStack()->redo();
            EXPECT_EQ(d->getInput(0), c.after) << c.what;
        }
    }
}

/// A redo or an undo that the engine refuses (a script has since put the consumer upstream of the source it would
/// take, where the connection would close a loop) says so, and leaves every input as it was rather than make half of
/// the step.
TEST_F(GraphEdit, ARedoOrUndoThatAScriptMadeImpossibleTellsTheUserAndChangesNothing) {
    const NodePtr p = createNode("test.Ramp", 100, 100);
    const NodePtr d = createNode("test.Gain", 100, 500);
    d->setLabel("D");
    const NodePtr merge = createNode("test.Merge", 500, 300);
    merge->setLabel("M");
    struct Case {
        const char* what;
        std::function<QUndoCommand*(Edge*)> make;
    };
    const Case cases[] = {
        {"connect",
         [&](Edge* edge) { return ConnectCommand::create(graph(), edge, edge->getSource(), itemOf(merge)); }},
        {"insert", [&](Edge* edge) { return InsertNodeCommand::create(graph(), edge, itemOf(merge)); }},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < merge->getNInputs(); ++i)
            if (merge->getInput(i)) merge->disconnectInput(i);
        ASSERT_TRUE(d->replaceInput(p, 0)) << c.what;
        QApplication::processEvents();
        undoStack()->clear();
        QUndoCommand* command = c.make(itemOf(d)->getInputArrow(0));
        ASSERT_TRUE(command) << c.what;
        graph()->pushUndoCommand(command);
        ASSERT_EQ(d->getInput(0), merge) << c.what;
        undoStack()->undo();
        ASSERT_EQ(d->getInput(0), p) << c.what;
        // The script feeds the merge from D on an input the step does not use.
        const int fromD = merge->getPreferredInputForConnection() == 0 ? 1 : 0;
        ASSERT_TRUE(merge->connectInput(d, fromD)) << c.what;
        std::vector<NodePtr> before;
        for (int i = 0; i < merge->getNInputs(); ++i) before.push_back(merge->getInput(i));
        dialogs().clear();
        undoStack()->redo();
        EXPECT_EQ(d->getInput(0), p) << c.what;
        for (int i = 0; i < merge->getNInputs(); ++i) EXPECT_EQ(merge->getInput(i), before[i]) << c.what << " " << i;
        EXPECT_EQ(dialogs().size(), 1u) << c.what;
        EXPECT_TRUE(!dialogs().empty() && dialogs().front().kind == "error") << c.what;
        // The undo that follows leaves the inputs as they are too.
        dialogs().clear();
        undoStack()->undo();
        EXPECT_EQ(d->getInput(0), p) << c.what;
        EXPECT_EQ(merge->getInput(fromD), d) << c.what;
        EXPECT_TRUE(dialogs().empty()) << c.what;
    }

    // The same for an undo of an insertion: the consumer cannot take its former source back.
    const NodePtr gain = createNode("test.Gain", 100, 100);
    const NodePtr blur = createNode("test.Blur", 500, 300);
    ASSERT_TRUE(d->replaceInput(gain, 0));
    QApplication::processEvents();
    undoStack()->clear();
    InsertNodeCommand* insert = InsertNodeCommand::create(graph(), itemOf(d)->getInputArrow(0), itemOf(blur));
    ASSERT_TRUE(insert);
    graph()->pushUndoCommand(insert);
    ASSERT_NE(blur->disconnectInput(0), -1);
    ASSERT_TRUE(gain->connectInput(d, 0));
    dialogs().clear();
    undoStack()->undo();
    EXPECT_EQ(d->getInput(0), blur);
    EXPECT_EQ(gain->getInput(0), d);
    EXPECT_EQ(dialogs().size(), 1u) << "the undo says that it changed nothing";
}

/// Undoing a deletion gives the node back to the consumers that still hold what the deletion left them, and leaves
/// one that a script rewired since as the script made it.
TEST_F(GraphEdit, UndoOfADeletionLeavesAConsumerThatAScriptRewiredSince) {
    const NodePtr p = createNode("test.Ramp", 100, 100);
    const NodePtr m = createNode("test.Gain", 100, 250);
    const NodePtr d = createNode("test.Gain", 50, 400);
    const NodePtr e = createNode("test.Gain", 250, 400);
    const NodePtr x = createNode("test.Ramp", 500, 100);
    ASSERT_TRUE(m->connectInput(p, 0));
    ASSERT_TRUE(d->connectInput(m, 0));
    ASSERT_TRUE(e->connectInput(m, 0));
    QApplication::processEvents();
    undoStack()->clear();
    graph()->setSelection({itemOf(m)});
    key(Qt::Key_Backspace);
    ASSERT_FALSE(m->isActivated());
    ASSERT_EQ(d->getInput(0), p) << "the deletion bridges its consumers to its source";
    ASSERT_EQ(e->getInput(0), p);
    d->replaceInput(x, 0);
    undoStack()->undo();
    ASSERT_TRUE(m->isActivated());
    EXPECT_EQ(d->getInput(0), x) << "the script's source stays";
    EXPECT_EQ(e->getInput(0), m) << "an untouched consumer gets the node back";
    undoStack()->redo();
    EXPECT_EQ(d->getInput(0), x);
    EXPECT_EQ(e->getInput(0), p);
    e->disconnectInput(0);
    undoStack()->undo();
    EXPECT_EQ(e->getInput(0), nullptr) << "an input a script emptied since stays empty";
    EXPECT_EQ(d->getInput(0), x);

    // Only the input that the node fed is judged: another input of the consumer may have changed meanwhile.
    const NodePtr merge = createNode("test.Merge", 400, 550);
    const NodePtr late = createNode("test.Gain", 600, 550);
    ASSERT_TRUE(merge->connectInput(m, 0));
    QApplication::processEvents();
    undoStack()->clear();
    graph()->setSelection({itemOf(m)});
    key(Qt::Key_Backspace);
    ASSERT_EQ(merge->getInput(0), p);
    ASSERT_TRUE(merge->connectInput(x, 1));
    undoStack()->undo();
    EXPECT_EQ(merge->getInput(0), m) << "the consumer gets the node back on the input it fed";
    EXPECT_EQ(merge->getInput(1), x) << "and keeps what a script connected to its other input";

    // A consumer that a script gives the node between the undo and the redo lets it go with the redo, as those
    // that took it before do, rather than read a node that is no longer in the graph; the next undo gives it back.
    ASSERT_TRUE(late->connectInput(m, 0));
    undoStack()->redo();
    ASSERT_FALSE(m->isActivated());
    EXPECT_EQ(late->getInput(0), p);
    EXPECT_EQ(merge->getInput(0), p);
    undoStack()->undo();
    EXPECT_EQ(late->getInput(0), m);
    EXPECT_EQ(merge->getInput(0), m);
}

/// The viewer sides that a deletion changed come back with its undo; a side the user or a script chose since stays.
TEST_F(GraphEdit, UndoOfADeletionLeavesAViewerSideChosenSince) {
    const NodesList ramps = threeRamps();
    const NodePtr first = ramps.front();
    InspectorNode* inspector = viewerFedBy(ramps);
    ASSERT_NE(inspector, nullptr);
    struct Case {
        const char* chosen;
        void (InspectorNode::*choose)(int);
        std::pair<int, int> afterUndo;
    };
    const Case cases[] = {
        {"B shows the third input", &InspectorNode::setInputB, {0, 2}},
        {"A shows the third input", &InspectorNode::setInputA, {2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        inspector->setInputA(0);
        inspector->setInputB(1);
        QApplication::processEvents();
        undoStack()->clear();
        graph()->setSelection({itemOf(first)});
        key(Qt::Key_Backspace);
        ASSERT_FALSE(first->isActivated());
        ASSERT_EQ(sidesOf(inspector), std::make_pair(1, 1)) << "A shows the first input still connected";
        (inspector->*c.choose)(2);
        undoStack()->undo();
        ASSERT_TRUE(first->isActivated());
        EXPECT_EQ(sidesOf(inspector), c.afterUndo) << "the side the deletion moved comes back, the one chosen stays";
        undoStack()->redo();
        undoStack()->undo();
        EXPECT_EQ(sidesOf(inspector), c.afterUndo);
    }
}

/// A node made while a viewer is selected feeds it and is shown on its A side. Undoing the making gives back the side
/// it moved and leaves one chosen since; redoing it leaves a side chosen since the undo, and so does the next undo.
TEST_F(GraphEdit, UndoAndRedoOfANewNodeLeaveAViewerSideChosenSince) {
    InspectorNode* inspector = viewerFedBy(threeRamps());
    ASSERT_NE(inspector, nullptr);
    inspector->setInputA(0);
    inspector->setInputB(1);
    QApplication::processEvents();
    undoStack()->clear();
    graph()->setSelection({itemOf(inspector->shared_from_this())});
    CreateNodeArgs args("test.Blur", app()->getProject());
    const NodePtr made = app()->createNode(args);
    QApplication::processEvents();
    ASSERT_TRUE(made && inspector->getInput(3) == made);
    ASSERT_EQ(sidesOf(inspector), std::make_pair(3, 1)) << "the new node is shown";
    inspector->setInputB(2);
    undoStack()->undo();
    ASSERT_FALSE(made->isActivated());
    EXPECT_EQ(sidesOf(inspector), std::make_pair(0, 2)) << "A shows what it showed before, B what was chosen since";
    inspector->setInputA(1);
    undoStack()->redo();
    ASSERT_EQ(inspector->getInput(3), made);
    EXPECT_EQ(sidesOf(inspector), std::make_pair(1, 2)) << "the sides chosen since the undo stay";
    undoStack()->undo();
    ASSERT_FALSE(made->isActivated());
    EXPECT_EQ(sidesOf(inspector), std::make_pair(1, 2)) << "the redo moved no side, and its undo gives back none";
}

/// Each step on the input that a viewer shows on its B side moves a side; the user then chooses the other side. Undo
/// gives back the side the step moved and leaves the one chosen, and so do the redo and the next undo.
TEST_F(GraphEdit, UndoAndRedoOfAStepOnAViewerInputLeaveASideChosenSince) {
    struct Scene {
        NodesList ramps;
        NodePtr gain;
        InspectorNode* viewer = nullptr;
        NodeGuiPtr input(int i) const { return itemOf(viewer->getRealGuiInput(i)); }
        Edge* arrow(int i) const { return itemOf(viewer->shared_from_this())->getInputArrow(i); }
    };
    using Sides = std::pair<int, int>;
    struct Row {
        const char* step;
        std::function<void(NodeGraph*, const Scene&)> prepare;
        std::function<void(NodeGraph*, const Scene&)> take;
        Sides afterStep;
        void (InspectorNode::*choose)(int);
        Sides afterUndo;
        Sides afterRedo;
    };
    const auto none = [](NodeGraph*, const Scene&) {};
    const Row rows[] = {
        {"another node connected to the B side", none,
         [](NodeGraph* g, const Scene& s) {
             g->pushUndoCommand(ConnectCommand::create(g, s.arrow(1), s.input(1), itemOf(s.gain)));
         },
         {1, 1}, &InspectorNode::setInputB, {0, 2}, {1, 2}},
        {"a node inserted before the B side", none,
         [](NodeGraph* g, const Scene& s) {
             g->pushUndoCommand(InsertNodeCommand::create(g, s.arrow(1), itemOf(s.gain)));
         },
         {1, 1}, &InspectorNode::setInputB, {0, 2}, {1, 2}},
        {"the B side's input extracted", none,
         [](NodeGraph* g, const Scene& s) {
             g->setSelection({s.input(1)});
             g->extractSelectedNode();
         },
         {0, -1}, &InspectorNode::setInputA, {2, 1}, {2, -1}},
        {"the B side's input made a group", none,
         [](NodeGraph* g, const Scene& s) {
             g->setSelection({s.input(1)});
             g->createGroupFromSelection();
         },
         {1, 1}, &InspectorNode::setInputB, {0, 2}, {1, 2}},
        {"the group on the B side expanded",
         [](NodeGraph* g, const Scene& s) {
             g->setSelection({s.input(1)});
             g->createGroupFromSelection();
         },
         [](NodeGraph* g, const Scene& s) {
             g->setSelection({s.input(1)});
             g->expandSelectedGroups();
         },
         {1, 1}, &InspectorNode::setInputB, {0, 2}, {1, 2}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.step);
        Scene scene{threeRamps(), createNode("test.Gain", 1000, 100)};
        scene.viewer = viewerFedBy(scene.ramps);
        ASSERT_NE(scene.viewer, nullptr);
        row.prepare(graph(), scene);
        scene.viewer->setInputA(0);
        scene.viewer->setInputB(1);
        QApplication::processEvents();
        undoStack()->clear();
        row.take(graph(), scene);
        ASSERT_EQ(undoStack()->count(), 1);
        EXPECT_EQ(sidesOf(scene.viewer), row.afterStep) << "the step moves a side";
        (scene.viewer->*row.choose)(2);
        undoStack()->undo();
        EXPECT_EQ(sidesOf(scene.viewer), row.afterUndo) << "the side the step moved comes back, the one chosen stays";
        undoStack()->redo();
        EXPECT_EQ(sidesOf(scene.viewer), row.afterRedo);
        undoStack()->undo();
        EXPECT_EQ(sidesOf(scene.viewer), row.afterUndo);
        undoStack()->clear();
    }
}

/// A node made with the user's selection goes between that node and its consumers: the redo of its making gives it
/// back only the consumers that still read what the undo left them.
TEST_F(GraphEdit, RedoOfANewNodeLeavesAConsumerThatAScriptRewiredSince) {
    const NodePtr ramp = createNode("test.Ramp", 100, 100);
    const NodePtr d = createNode("test.Gain", 50, 400);
    const NodePtr e = createNode("test.Gain", 250, 400);
    const NodePtr x = createNode("test.Ramp", 500, 100);
    ASSERT_TRUE(d->connectInput(ramp, 0));
    ASSERT_TRUE(e->connectInput(ramp, 0));
    QApplication::processEvents();
    undoStack()->clear();
    graph()->selectNode(itemOf(ramp), false);
    CreateNodeArgs args("test.Blur", app()->getProject());
    const NodePtr blur = app()->createNode(args);
    ASSERT_NE(blur, nullptr);
    ASSERT_EQ(d->getInput(0), blur);
    ASSERT_EQ(e->getInput(0), blur);
    undoStack()->undo();
    ASSERT_EQ(d->getInput(0), ramp);
    d->replaceInput(x, 0);
    undoStack()->redo();
    EXPECT_EQ(d->getInput(0), x) << "the script's source stays";
    EXPECT_EQ(e->getInput(0), blur) << "an untouched consumer gets the node back";
    undoStack()->undo();
    EXPECT_EQ(d->getInput(0), x);
    EXPECT_EQ(e->getInput(0), ramp);
}

/// The stream-issue sign sits at the middle of the box's top, where an input edge from above ends: the edge is still
/// grabbed at its head there, and the sign's node away from any edge.
TEST_F(GraphEdit, AnInputEdgeIsGrabbedAtItsHeadUnderTheSignOnTheBoxsTop) {
    const NodePtr q = createNode("test.Ramp", 300, 100);
    const NodePtr d = createNode("test.Gain", 300, 400);
    const NodePtr other = createNode("test.Ramp", 600, 100);
    ASSERT_TRUE(d->connectInput(q, 0));
    d->setStreamWarning(Node::eStreamWarningFrameRate, QStringLiteral("Different frame rates"));
    QApplication::processEvents();
    const NodeGuiPtr item = itemOf(d);
    const QGraphicsEllipseItem* sign = nullptr;
    for (QGraphicsItem* child : item->childItems()) {
        if (NodeGui::isSign(child) && child->isVisible()) sign = static_cast<QGraphicsEllipseItem*>(child);
    }
    ASSERT_TRUE(sign);
    const QPointF centre = sign->rect().center();
    const double radius = sign->rect().width() / 2;
    Edge* input = item->getInputArrow(0);
    const QLineF line = input->line();
    // Just out of the box, within the sign's circle.
    const QPointF head = line.p1() + (line.p2() - line.p1()) / line.length() * (radius / 2);
    ASSERT_LT(QLineF(input->mapToItem(item.get(), head), centre).length(), radius);
    const QPoint headInView = graph()->mapFromScene(input->mapToScene(head));
    const QPointF before = item->pos();

    drag(headInView, viewPointOf(itemOf(other)));
    EXPECT_EQ(d->getInput(0), other) << "the head was grabbed";
    EXPECT_EQ(item->pos(), before) << "the node did not move";

    // Without an edge under it, the sign's part out of the box is the node's.
    d->disconnectInput(0);
    item->getInputArrow(0)->hide();
    d->setStreamWarning(Node::eStreamWarningFrameRate, QStringLiteral("Different frame rates"));
    QApplication::processEvents();
    ASSERT_TRUE(sign->isVisible());
    const QPoint above = graph()->mapFromScene(item->mapToScene(centre - QPointF(0, radius / 2)));
    drag(above, above + QPoint(40, 0));
    EXPECT_NE(item->pos(), before) << "the node moved";
}

/// Undoing a node's creation while its input edge or its corner is dragged ends that drag: the release, or the next
/// move, records nothing about the node that is gone, so that redo still brings it back.
TEST_F(GraphEdit, AnUndoDuringADragEndsTheDragOfTheNodeThatItTakesAway) {
    // The drag goes from `from` to `to`; after its first move, what it recorded (if anything) and then the creation of
    // `node` are undone.
    const auto dragWhileUndoing = [&](const NodePtr& node, QPoint from, QPoint to, bool firstMoveRecords) {
        ASSERT_TRUE(node->isActivated());
        const int before = undoStack()->index();
        press(from);
        moveTo(from + QPoint(10, 10));
        const int index = undoStack()->index();
        ASSERT_EQ(index, before + (firstMoveRecords ? 1 : 0));
        const int undos = firstMoveRecords ? 2 : 1;
        for (int i = 0; i < undos; ++i) undoStack()->undo();
        ASSERT_FALSE(node->isActivated());
        moveTo(to);
        release(to);
        EXPECT_EQ(undoStack()->index(), index - undos) << "nothing recorded";
        EXPECT_EQ(undoStack()->count(), index);
        while (undoStack()->canRedo()) undoStack()->redo();
        EXPECT_TRUE(node->isActivated()) << "redo brings the node back";
    };
    CreateNodeArgs args(kPluginIdBackdrop, app()->getProject());
    const NodePtr backdrop = app()->createNode(args);
    ASSERT_NE(backdrop, nullptr);
    graph()->clearSelection();
    const NodeGuiPtr frame = itemOf(backdrop);
    const QPoint corner = viewPointOf(frame, frame->boundingRect().bottomRight() - QPointF(2, 2));
    {
        SCOPED_TRACE("a backdrop's corner");
        dragWhileUndoing(backdrop, corner, corner + QPoint(60, 60), true);
    }

    const NodePtr source = createNode("test.Ramp", 100, 400);
    const NodePtr gain = createNode("test.Gain", 300, 700);
    QApplication::processEvents();
    Edge* input = itemOf(gain)->getInputArrow(0);
    ASSERT_NE(input, nullptr);
    const QPoint edgeEnd = graph()->mapFromScene(input->mapToScene(input->line().p2()));
    const QPoint nearEnd = edgeEnd + (graph()->mapFromScene(input->mapToScene(input->line().p1())) - edgeEnd) / 4;
    {
        SCOPED_TRACE("an input edge");
        dragWhileUndoing(gain, nearEnd, viewPointOf(itemOf(source)), false);
        EXPECT_EQ(gain->getInput(0), nullptr);
    }
}

// The project takes the format of the first file read as part of the reader's creation: undoing that creation gives
// the former format back, with the next reader's file to choose again, and each redo chooses the reader's format anew.
TEST_F(GraphEdit, UndoingTheCreationOfTheReaderThatChoseTheProjectFormatGivesBackTheFormerOne) {
    const ProjectPtr project = app()->getProject();
    const auto format = [&] {
        Format shown;
        project->getProjectDefaultFormat(&shown);
        return shown;
    };
    const Format before(0, 0, 320, 240);
    project->setProjectDefaultFormat(before);
    project->setAutoSetProjectFormatEnabled(true);
    const Format plate(0, 0, 720, 486, "", 0.9);
    const NodePtr reader = createNode("test.Ramp", 100, 100);
    project->offerReaderFormat(reader, plate);
    ASSERT_EQ(format(), plate);
    const NodePtr other = createNode("test.Gain", 300, 100);
    project->offerReaderFormat(other, Format(0, 0, 64, 64));
    ASSERT_EQ(format(), plate) << "a second file only lists its format";

    undoStack()->undo();
    EXPECT_EQ(format(), plate) << "the node that chose nothing gives nothing back";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        undoStack()->undo();
        EXPECT_EQ(format(), before);
        EXPECT_TRUE(project->isAutoSetProjectFormatEnabled()) << "the next reader chooses again";
        undoStack()->redo();
        EXPECT_EQ(format(), plate);
        EXPECT_FALSE(project->isAutoSetProjectFormatEnabled());
    }

    // A format chosen after the reader's is the user's own, and stays through the undo.
    const Format chosen(0, 0, 100, 100);
    project->setProjectDefaultFormat(chosen);
    undoStack()->undo();
    EXPECT_EQ(format(), chosen);
    EXPECT_FALSE(project->isAutoSetProjectFormatEnabled());
}

// A sequence read into a project whose frame range was never changed replaces that range: undoing the reader's
// creation gives the former range back, and each redo the reader's.
TEST_F(GraphEdit, UndoingTheCreationOfTheReaderThatReplacedTheFrameRangeGivesBackTheFormerOne) {
    const ProjectPtr project = app()->getProject();
    const auto range = [&] {
        double first = 0;
        double last = 0;
        project->getFrameRange(&first, &last);
        return std::make_pair(first, last);
    };
    const auto initial = range();
    const NodePtr reader = createNode("test.Ramp", 100, 100);
    project->offerReaderFrameRange(reader, 1, 7);
    ASSERT_EQ(range(), std::make_pair(1., 7.));
    const NodePtr other = createNode("test.Gain", 300, 100);
    project->offerReaderFrameRange(other, 3, 5);
    ASSERT_EQ(range(), std::make_pair(1., 7.)) << "a second sequence only widens the range";

    undoStack()->undo();
    EXPECT_EQ(range(), std::make_pair(1., 7.)) << "the node that replaced nothing gives nothing back";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        undoStack()->undo();
        EXPECT_EQ(range(), initial);
        undoStack()->redo();
        EXPECT_EQ(range(), std::make_pair(1., 7.));
    }

    // A range set after the reader's is the user's own, and stays through the undo.
    project->unionFrameRangeWith(1, 20);
    undoStack()->undo();
    EXPECT_EQ(range(), std::make_pair(1., 20.));
}

TEST_F(GraphEdit, ANodesOutputArrowDroppedOnANodeFeedsItsPreferredInputAndElsewhereChangesNothing) {
    const NodePtr ramp = createNode("test.Ramp", 100, 100);
    const NodePtr gain = createNode("test.Gain", 450, 350);
    QApplication::processEvents();
    Edge* output = itemOf(ramp)->getOutputArrow();
    ASSERT_NE(output, nullptr);
    const QPoint tip = graph()->mapFromScene(output->mapToScene(output->line().p1()));
    const int steps = undoStack()->count();

    drag(tip, QPoint(800, 560));
    EXPECT_EQ(undoStack()->count(), steps) << "dropped on empty space";
    EXPECT_TRUE(gain->getGuiOutputs().empty() && !gain->getInput(0));

    drag(tip, viewPointOf(itemOf(gain)));
    EXPECT_EQ(gain->getInput(0), ramp);
    EXPECT_EQ(undoStack()->count(), steps + 1);
    undoStack()->undo();
    EXPECT_EQ(gain->getInput(0), nullptr);
}

/// A viewer shows the input that it is given on its A side; undoing what gave it the input gives back the sides
/// that it showed, and redoing it shows the input again.
TEST_F(GraphEdit, UndoingANewInputOfAViewerGivesBackTheSidesThatItShowed) {
    const NodePtr ramp = createNode("test.Ramp", 100, 100);
    const NodePtr gain = createNode("test.Gain", 500, 100);
    const NodePtr viewer = createNode(kPluginIdViewer, 300, 400);
    auto* inspector = dynamic_cast<InspectorNode*>(viewer.get());
    ASSERT_NE(inspector, nullptr);
    ASSERT_TRUE(viewer->connectInput(ramp, 0));
    QApplication::processEvents();
    const auto sides = [&] { return sidesOf(inspector); };
    ASSERT_EQ(sides(), std::make_pair(0, 0));
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"its free input dragged onto a node",
         [&] {
             Edge* free = itemOf(viewer)->getInputArrow(1);
             ASSERT_NE(free, nullptr);
             const QPoint end = graph()->mapFromScene(free->mapToScene(free->line().p2()));
             drag(end + (graph()->mapFromScene(free->mapToScene(free->line().p1())) - end) / 4,
                  viewPointOf(itemOf(gain)));
         }},
        {"a node made while the viewer is selected",
         [&] {
             graph()->setSelection({itemOf(viewer)});
             CreateNodeArgs args("test.Blur", app()->getProject());
             app()->createNode(args);
             QApplication::processEvents();
         }},
    };
    for (const auto& [way, give] : ways) {
        SCOPED_TRACE(way);
        give();
        const NodePtr given = viewer->getInput(1);
        ASSERT_NE(given, nullptr);
        EXPECT_EQ(sides().first, 1) << "the new input is shown";
        undoStack()->undo();
        EXPECT_EQ(viewer->getInput(1), nullptr);
        EXPECT_EQ(sides(), std::make_pair(0, 0)) << "the viewer shows what it showed before";
        undoStack()->redo();
        EXPECT_EQ(viewer->getInput(1), given);
        EXPECT_EQ(sides().first, 1);
        undoStack()->undo();
    }
}

/// A viewer made while a node is selected shows that node; undoing its making and redoing it shows the node again,
/// on both sides, instead of a viewer connected to it that shows nothing.
TEST_F(GraphEdit, RedoingTheMakingOfAViewerShowsItsInputAgain) {
    const NodePtr ramp = createNode("test.Ramp", 100, 100);
    graph()->setSelection({itemOf(ramp)});
    CreateNodeArgs args(kPluginIdViewer, app()->getProject());
    const NodePtr viewer = app()->createNode(args);
    QApplication::processEvents();
    ASSERT_NE(viewer, nullptr);
    ASSERT_EQ(viewer->getInput(0), ramp);
    auto* inspector = dynamic_cast<InspectorNode*>(viewer.get());
    ASSERT_NE(inspector, nullptr);
    const auto sides = [&] { return sidesOf(inspector); };
    ASSERT_EQ(sides(), std::make_pair(0, 0));
    for (int round = 0; round < 2; ++round) {
        undoStack()->undo();
        EXPECT_FALSE(viewer->isActivated()) << round;
        undoStack()->redo();
        QApplication::processEvents();
        EXPECT_TRUE(viewer->isActivated()) << round;
        EXPECT_EQ(viewer->getInput(0), ramp) << round;
        EXPECT_EQ(sides(), std::make_pair(0, 0)) << round;
    }
}

TEST_F(GraphEdit, UndoingAChangeOfTheInputsThatAViewerShowsGivesBackItsSides) {
    const NodePtr first = createNode("test.Ramp", 100, 100);
    const NodePtr second = createNode("test.Ramp", 400, 100);
    const NodePtr gain = createNode("test.Gain", 700, 100);
    InspectorNode* inspector = viewerFedBy({first, second});
    ASSERT_NE(inspector, nullptr);
    const NodePtr viewer = inspector->shared_from_this();
    const auto sides = [&] { return sidesOf(inspector); };
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"both inputs removed", [&] { graph()->setSelection({itemOf(first), itemOf(second)}); key(Qt::Key_Backspace); }},
        {"the B side's input removed", [&] { graph()->setSelection({itemOf(second)}); key(Qt::Key_Backspace); }},
        {"the B side's input extracted", [&] { graph()->setSelection({itemOf(second)}); graph()->extractSelectedNode(); }},
        {"a node inserted before the B side",
         [&] { graph()->pushUndoCommand(InsertNodeCommand::create(graph(), itemOf(viewer)->getInputArrow(1), itemOf(gain))); }},
        {"another node connected to the B side",
         [&] {
             graph()->pushUndoCommand(
                 ConnectCommand::create(graph(), itemOf(viewer)->getInputArrow(1), itemOf(second), itemOf(gain)));
         }},
        {"the B side's input disconnected",
         [&] {
             graph()->pushUndoCommand(
                 ConnectCommand::create(graph(), itemOf(viewer)->getInputArrow(1), itemOf(second), nullptr));
         }},
        {"a node made below the B side's input",
         [&] {
             graph()->setSelection({itemOf(second)});
             CreateNodeArgs args("test.Blur", app()->getProject());
             app()->createNode(args);
             QApplication::processEvents();
         }},
        {"the B side's input made a group", [&] { graph()->setSelection({itemOf(second)}); graph()->createGroupFromSelection(); }},
    };
    for (const auto& [way, take] : ways) {
        SCOPED_TRACE(way);
        inspector->setInputA(0);
        inspector->setInputB(1);
        undoStack()->clear();
        take();
        ASSERT_EQ(undoStack()->count(), 1);
        for (int pass = 0; pass < 2; ++pass) {
            undoStack()->undo();
            EXPECT_EQ(viewer->getInput(0), first);
            EXPECT_EQ(viewer->getInput(1), second);
            EXPECT_EQ(sides(), std::make_pair(0, 1)) << pass << ": A shows the first input again, B the second";
            undoStack()->redo();
        }
        undoStack()->undo();
    }
}

/// Expanding a group that a viewer shows on its B side, then undoing it, gives the viewer back the group on that side
/// and what it showed on A.
TEST_F(GraphEdit, UndoingTheExpansionOfAGroupThatAViewerShowsGivesBackItsSides) {
    const NodePtr first = createNode("test.Ramp", 100, 100);
    const NodePtr second = createNode("test.Ramp", 400, 100);
    const NodePtr viewer = createNode(kPluginIdViewer, 250, 400);
    auto* inspector = dynamic_cast<InspectorNode*>(viewer.get());
    ASSERT_NE(inspector, nullptr);
    ASSERT_TRUE(viewer->connectInput(first, 0));
    ASSERT_TRUE(viewer->connectInput(second, 1));
    graph()->setSelection({itemOf(second)});
    graph()->createGroupFromSelection();
    const NodesGuiList group = graph()->getSelectedNodes();
    ASSERT_EQ(group.size(), 1u);
    ASSERT_EQ(viewer->getRealGuiInput(1), group.front()->getNode());
    inspector->setInputA(0);
    inspector->setInputB(1);
    graph()->setSelection(group);
    graph()->expandSelectedGroups();
    ASSERT_NE(viewer->getRealGuiInput(1), group.front()->getNode());
    for (int pass = 0; pass < 2; ++pass) {
        undoStack()->undo();
        EXPECT_EQ(viewer->getRealGuiInput(1), group.front()->getNode()) << pass;
        EXPECT_EQ(sidesOf(inspector), std::make_pair(0, 1)) << pass << ": A shows the first input again, B the group";
        undoStack()->redo();
    }
}

/// A node of an expanded group whose parameter is an alias of one of the group's lets go of it, keeping its value:
/// the group's parameters go with the group.
TEST_F(GraphEdit, AnExpandedGroupsNodeLetsGoOfTheGroupParameterItIsAnAliasOf) {
    graph()->setSelection({itemOf(createNode("test.Gain", 100, 100))});
    graph()->createGroupFromSelection();
    ASSERT_EQ(graph()->getSelectedNodes().size(), 1u);
    const NodePtr group = graph()->getSelectedNodes().front()->getNode();
    ASSERT_TRUE(group && group->isEffectGroup() && group->isEffectGroup()->getNodes().size() >= 1u);
    NodePtr inner;
    for (const NodePtr& node : group->isEffectGroup()->getNodes()) {
        if (node->getPluginID() == "test.Gain") inner = node;
    }
    ASSERT_TRUE(inner);
    const KnobIPtr amount = effectOf<GainEffect>(inner)->amount();
    const KnobIPtr shown = amount->createDuplicateOnHolder(group->getEffectInstance().get(), nullptr, nullptr, -1,
                                                           true, "shown", "Shown", "", false, true);
    ASSERT_TRUE(shown && amount->getAliasMaster() == shown);
    std::dynamic_pointer_cast<KnobDouble>(shown)->setValue(3.);

    graph()->setSelection({itemOf(group)});
    graph()->expandSelectedGroups();
    NodePtr expanded;
    for (const NodePtr& node : app()->getProject()->getNodes()) {
        if (node->getPluginID() == "test.Gain" && node->isActivated()) expanded = node;
    }
    ASSERT_TRUE(expanded && expanded != inner);
    const KnobIPtr copied = effectOf<GainEffect>(expanded)->amount();
    EXPECT_EQ(copied->getAliasMaster().get(), nullptr);
    EXPECT_FALSE(copied->isSlave(0));
    EXPECT_EQ(effectOf<GainEffect>(expanded)->amount()->getValue(), 3.) << "keeps the value it showed";
    undoStack()->undo();
    EXPECT_EQ(amount->getAliasMaster(), shown) << "the group's node is the group's alias still";
}

/// A grouped node whose parameter is an alias of a node's left outside is an alias of it inside the group too, and
/// again after the undo and the redo.
TEST_F(GraphEdit, AGroupedNodeStaysTheAliasOfANodeLeftOutside) {
    const NodePtr master = createNode("test.Gain", 400, 100);
    const NodePtr alias = createNode("test.Gain", 100, 100);
    const KnobIPtr followed = effectOf<GainEffect>(master)->amount();
    ASSERT_TRUE(effectOf<GainEffect>(alias)->amount()->setKnobAsAliasOfThis(followed, true));
    graph()->setSelection({itemOf(alias)});
    graph()->createGroupFromSelection();
    ASSERT_EQ(graph()->getSelectedNodes().size(), 1u);
    const NodePtr group = graph()->getSelectedNodes().front()->getNode();
    ASSERT_TRUE(group && group->isEffectGroup());
    const auto groupedAmount = [&]() -> KnobIPtr {
        for (const NodePtr& node : group->isEffectGroup()->getNodes()) {
            if (node->getPluginID() == "test.Gain") return effectOf<GainEffect>(node)->amount();
        }
        return nullptr;
    };
    ASSERT_TRUE(groupedAmount());
    EXPECT_EQ(groupedAmount()->getAliasMaster().get(), followed.get());
    undoStack()->undo();
    EXPECT_EQ(effectOf<GainEffect>(alias)->amount()->getAliasMaster().get(), followed.get());
    undoStack()->redo();
    ASSERT_TRUE(groupedAmount());
    EXPECT_EQ(groupedAmount()->getAliasMaster().get(), followed.get());
}

TEST_F(GraphEdit, ConnectionsAreCheckedWarnedOrRefused) {
    // The first input points up and right, the second up and left: the first's source stands on the right.
    const NodePtr ramp24 = createNode("test.Ramp", 400, 100);
    const NodePtr ramp25 = createNode("test.Ramp", 100, 100);
    effectOf<RampEffect>(ramp25)->preferMetadata = [](NodeMetadata& metadata) { metadata.setOutputFrameRate(25); };
    effectOf<RampEffect>(ramp24)->preferMetadata = [](NodeMetadata& metadata) { metadata.setOutputFrameRate(24); };
    ramp25->getEffectInstance()->refreshMetadata_public(true);
    ramp24->getEffectInstance()->refreshMetadata_public(true);
    const NodePtr merge = createNode("test.Merge", 250, 400);
    ASSERT_TRUE(merge->connectInput(ramp24, 0));
    QApplication::processEvents();

    const auto dragInput = [&](const NodePtr& node, int inputNb, const NodePtr& onto) {
        // Optional inputs show while their node is selected.
        graph()->selectNode(itemOf(node), false);
        Edge* edge = itemOf(node)->getInputArrow(inputNb);
        const QPoint p2 = graph()->mapFromScene(edge->mapToScene(edge->line().p2()));
        const QPoint p1 = graph()->mapFromScene(edge->mapToScene(edge->line().p1()));
        drag(p2 + (p1 - p2) / 4, viewPointOf(itemOf(onto)));
    };
    dragInput(merge, 1, ramp25);
    ASSERT_EQ(dialogs().size(), 1u);
    EXPECT_EQ(dialogs()[0].title, "Different frame rate");
    EXPECT_THAT(dialogs()[0].message, testing::HasSubstr("(24 vs. 25)"));
    EXPECT_EQ(merge->getInput(1), ramp25) << "a warning still connects";

    dialogs().clear();
    const int steps = undoStack()->count();
    const NodePtr gain = createNode("test.Gain", 100, 600);
    ASSERT_TRUE(gain->connectInput(merge, 0));
    QApplication::processEvents();
    const int stepsBeforeCycle = undoStack()->count();
    dragInput(merge, 0, gain);
    EXPECT_EQ(undoStack()->count(), stepsBeforeCycle) << "a cycle is refused with no undo step";
    EXPECT_EQ(merge->getInput(0), ramp24) << "an occupied input judged as free: the cycle keeps the old source";
    Q_UNUSED(steps);

    CreateNodeArgs groupArgs(kPluginIdGroup, app()->getProject());
    groupArgs.setProperty<bool>(kCreateNodeArgsPropNodeGroupDisableCreateInitialNodes, true);
    graph()->clearSelection();
    const NodePtr group = app()->createNode(groupArgs);
    ASSERT_NE(group, nullptr);
    itemOf(group)->setPosition(600, 300);
    QApplication::processEvents();
    const int stepsBeforeGroup = undoStack()->count();
    dragInput(gain, 0, group);
    ASSERT_FALSE(dialogs().empty());
    EXPECT_EQ(dialogs().back().kind, "error");
    EXPECT_THAT(dialogs().back().message, testing::HasSubstr("which does not have an Output node"));
    EXPECT_NE(gain->getInput(0), group);
    EXPECT_EQ(undoTexts().mid(stepsBeforeGroup), QStringList{"Disconnect Gain1"})
        << "a refused input edge ends disconnected, as one step";
}

TEST_F(GraphEdit, ARubberBandSelectsOnlyTheNodesItCoversEntirely) {
    const NodePtr a = createNode("test.Ramp", 100, 100);
    const NodePtr b = createNode("test.Ramp", 300, 100);
    QApplication::processEvents();
    const QRectF boxA = itemOf(a)->sceneBoundingRect();
    const QRectF boxB = itemOf(b)->sceneBoundingRect();
    const QPoint from = graph()->mapFromScene(boxA.topLeft() - QPointF(20, 20));
    const QPoint to = graph()->mapFromScene(QPointF(boxB.center().x(), boxB.bottom() + 20));
    press(from);
    for (int i = 1; i <= 4; ++i) moveTo(from + (to - from) * i / 4);
    screenshot("rubber_band");
    release(to);
    ASSERT_EQ(graph()->getSelectedNodes().size(), 1u);
    EXPECT_EQ(graph()->getSelectedNodes().front(), itemOf(a));
    // No item to select or deselect leaves the selection as it is.
    graph()->selectNode(nullptr, true);
    graph()->deselectNode(nullptr);
    ASSERT_EQ(graph()->getSelectedNodes().size(), 1u);
}

/// A rubber band or a backdrop takes only what the graph shows: the tracks of a multi-instance tracker, which live
/// hidden in its graph at its place, stay out of the selection and out of what a backdrop holds, and so out of a
/// deletion.
TEST_F(GraphEdit, ARubberBandOrABackdropLeavesOutTheNodesThatTheGraphDoesNotShow) {
    const auto [tracker, panel] = oldTrackerWithTracks(2);
    ASSERT_NE(tracker, nullptr);
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->getInstances().size(), 2u);
    // The hidden tracks stand where their tracker does, and follow it.
    itemOf(tracker)->setPosition(-400, 300);
    for (const auto& [track, chosen] : panel->getInstances()) {
        EXPECT_EQ(itemOf(track.lock())->getPos_mt_safe(), QPointF(-400, 300));
        itemOf(track.lock())->setPosition(0, 0);
    }
    // Where the hidden tracks lie.
    const NodePtr ramp = createNode("test.Ramp", 0, 0);
    graph()->clearSelection();
    // A band over far more than the whole graph.
    graph()->scale(0.02 / graph()->transform().m11(), 0.02 / graph()->transform().m11());
    const QRect all = graph()->viewport()->rect();
    press(all.topLeft() + QPoint(2, 2));
    for (int i = 1; i <= 4; ++i) moveTo(all.topLeft() + QPoint(2, 2) + (all.bottomRight() - QPoint(4, 4)) * i / 4);
    release(all.bottomRight() - QPoint(2, 2));
    std::set<std::string> selected;
    for (const NodeGuiPtr& item : graph()->getSelectedNodes()) selected.insert(item->getNode()->getScriptName());
    EXPECT_EQ(selected, (std::set<std::string>{tracker->getScriptName(), ramp->getScriptName()}));

    // A frame about the node alone, at the zoom of a view: the tracker lies outside it.
    graph()->scale(1 / graph()->transform().m11(), 1 / graph()->transform().m11());
    graph()->setSelection({itemOf(ramp)});
    CreateNodeArgs backdropArgs(kPluginIdBackdrop, app()->getProject());
    const NodePtr backdrop = app()->createNode(backdropArgs);
    ASSERT_NE(backdrop, nullptr);
    graph()->selectNode(itemOf(backdrop), false);
    graph()->deleteSelection();
    EXPECT_FALSE(ramp->isActivated());
    EXPECT_TRUE(tracker->isActivated());
    ASSERT_EQ(panel->getInstances().size(), 2u);
    for (const auto& [track, chosen] : panel->getInstances()) {
        EXPECT_TRUE(track.lock() && track.lock()->isActivated()) << "a track went with the backdrop";
    }
}


/// A pasted multi-instance tracker gets its tracks again; a record of another plug-in among them, which a text from
/// elsewhere may hold, is no track and does not come in as a hidden instance.
TEST_F(GraphEdit, APastedTrackerTakesOnlyTracksAsItsInstances) {
    const auto [tracker, panel] = oldTrackerWithTracks(2);
    ASSERT_NE(tracker, nullptr);
    ASSERT_NE(panel, nullptr);
    graph()->setSelection({itemOf(tracker)});
    key(Qt::Key_C, Qt::ControlModifier);
    const QString archive = QApplication::clipboard()->text();
    const auto pastedInstances = [&](const QString& text) {
        QApplication::clipboard()->setText(text);
        NodesList before;
        app()->getProject()->getNodes_recursive(before, true);
        EXPECT_TRUE(graph()->pasteNodeClipBoards(QPointF(300, 300)));
        NodesList after;
        app()->getProject()->getNodes_recursive(after, true);
        std::string pasted;
        for (const NodePtr& node : after) {
            const bool isNew = std::find(before.begin(), before.end(), node) == before.end();
            if (isNew && node->getParentMultiInstanceName().empty()) pasted = node->getScriptName();
        }
        std::vector<std::string> plugins;
        for (const NodePtr& node : after) {
            if (!pasted.empty() && node->getParentMultiInstanceName() == pasted) plugins.push_back(node->getPluginID());
        }
        return plugins;
    };
    EXPECT_THAT(pastedInstances(archive), ElementsAre(kPluginIdOfxPointTracker, kPluginIdOfxPointTracker));
    // The first track's record, made a record of a blur.
    const QString track = QStringLiteral("<Plugin_id>%1<").arg(kPluginIdOfxPointTracker);
    QString foreign = archive;
    foreign.replace(foreign.indexOf(track, foreign.indexOf(track) + 1), track.size(), "<Plugin_id>test.Blur<");
    EXPECT_THAT(pastedInstances(foreign), ElementsAre(kPluginIdOfxPointTracker));
}

TEST_F(GraphEdit, DeleteRemovesBackdropContentsAsksOnceAndUndoBringsTheSameItemsBack) {
    const NodePtr ramp = createNode("test.Ramp", 100, 100);
    const NodePtr blur = createNode("test.Blur", 100, 220);
    const NodePtr watcher = createNode("test.Gain", 500, 220);
    ASSERT_TRUE(blur->connectInput(ramp, 0));
    ASSERT_TRUE(watcher->connectInput(blur, 0));
    effectOf<GainEffect>(watcher)->amount()->setExpression(0, "thisGroup.Blur1.amount.get()", false, false);
    graph()->setSelection({itemOf(ramp), itemOf(blur)});
    CreateNodeArgs backdropArgs(kPluginIdBackdrop, app()->getProject());
    const NodePtr backdrop = app()->createNode(backdropArgs);
    ASSERT_NE(backdrop, nullptr);
    QApplication::processEvents();
    const QPointF blurPos = itemOf(blur)->getPos_mt_safe();
    const NodeGuiPtr blurItem = itemOf(blur);
    screenshot("backdrop_before_delete");

    graph()->selectNode(itemOf(backdrop), false);
    questionAnswer = eStandardButtonNo;
    key(Qt::Key_Backspace);
    ASSERT_EQ(dialogs().size(), 1u);
    EXPECT_EQ(dialogs()[0].title, "Delete");
    EXPECT_THAT(dialogs()[0].message, testing::StartsWith("Gain1.amount is linked to Blur1.amount"));
    EXPECT_TRUE(blur->isActivated()) << "No cancels";

    dialogs().clear();
    questionAnswer = eStandardButtonYes;
    key(Qt::Key_Backspace);
    EXPECT_EQ(dialogs().size(), 1u) << "asked once";
    EXPECT_FALSE(ramp->isActivated());
    EXPECT_FALSE(blur->isActivated());
    EXPECT_FALSE(backdrop->isActivated());
    EXPECT_THAT(liveLabels(), ElementsAre("Gain1"));

    undoStack()->undo();
    EXPECT_TRUE(blur->isActivated());
    EXPECT_EQ(itemOf(blur), blurItem) << "the same item comes back";
    EXPECT_EQ(blurItem->getPos_mt_safe(), blurPos);
    EXPECT_EQ(blur->getInput(0), ramp);
    EXPECT_EQ(watcher->getInput(0), blur);
    EXPECT_TRUE(blurItem->isVisible());

    // A link from a node that goes too, inside a deleted group at any depth, breaks nothing: nothing is asked.
    effectOf<GainEffect>(watcher)->amount()->clearExpression(0, true);
    const auto [outer, deep] = gainTwoGroupsDeep();
    ASSERT_TRUE(outer && deep);
    effectOf<GainEffect>(deep)->amount()->setExpression(0, "app.Blur1.amount.get()", false, false);
    graph()->setSelection({itemOf(blur), itemOf(outer)});
    dialogs().clear();
    key(Qt::Key_Backspace);
    EXPECT_TRUE(dialogs().empty()) << dialogs().front().message;
    EXPECT_FALSE(blur->isActivated());
    EXPECT_FALSE(outer->isActivated());
}

/// A node deleted from the same graph, or inside a group deleted from it, comes back only by an undo that follows the
/// one bringing back the node it reads: deleting that node breaks nothing and asks nothing, though the question would
/// name a node that the graph no longer shows. One deleted from a group's own graph may come back alone: it is asked
/// about.
TEST_F(GraphEdit, DeletingANodeAsksNothingOfTheLinksOfNodesDeletedFromTheSameGraph) {
    const NodePtr master = createNode("test.Blur", 100, 100);
    const NodePtr reader = createNode("test.Gain", 400, 100);
    effectOf<GainEffect>(reader)->amount()->setExpression(0, "thisGroup.Blur1.amount.get() * 2", false, true);
    CreateNodeArgs groupArgs(kPluginIdGroup, app()->getProject());
    groupArgs.setProperty<bool>(kCreateNodeArgsPropNodeGroupDisableCreateInitialNodes, true);
    const NodePtr group = app()->createNode(groupArgs);
    ASSERT_NE(group, nullptr);
    CreateNodeArgs insideArgs("test.Gain", std::dynamic_pointer_cast<NodeCollection>(group->getEffectInstance()));
    const NodePtr inside = app()->createNode(insideArgs);
    ASSERT_NE(inside, nullptr);
    effectOf<GainEffect>(inside)->amount()->slaveTo(0, effectOf<GainEffect>(master)->amount(), 0);

    expectDeletingAfterThemAsksNothing({reader, group}, master);
    if (HasFatalFailure()) return;

    effectOf<GainEffect>(reader)->amount()->clearExpression(0, true);
    auto* groupGraph = dynamic_cast<NodeGraph*>(group->isEffectGroup()->getNodeGraph());
    ASSERT_NE(groupGraph, nullptr);
    groupGraph->removeNode(itemOf(inside));
    ASSERT_FALSE(inside->isActivated());
    dialogs().clear();
    graph()->setSelection({itemOf(master)});
    key(Qt::Key_Delete);
    ASSERT_EQ(dialogs().size(), 1u);
    EXPECT_THAT(dialogs().front().message, testing::StartsWith(inside->getFullyQualifiedName() + ".amount is linked"));
}

/// The nodes inside a group, at any depth, go with it: deleting the group asks about a link from outside that follows
/// one of them, and declining keeps the group.
TEST_F(GraphEdit, DeletingAGroupAsksAboutALinkThatFollowsANodeInsideIt) {
    const auto [outer, deep] = gainTwoGroupsDeep();
    ASSERT_TRUE(outer && deep);
    const NodePtr follower = createNode("test.Blur", 300, 100);
    const auto amount = effectOf<GainEffect>(follower)->amount();
    ASSERT_TRUE(amount->slaveTo(0, effectOf<GainEffect>(deep)->amount(), 0));

    expectDeletingAsksAboutTheLink(outer, follower, deep->getFullyQualifiedName() + ".amount");
    if (HasFatalFailure()) return;
    // Going on lets the follower go; the undo ties it again.
    questionAnswer = eStandardButtonYes;
    graph()->setSelection({itemOf(outer)});
    key(Qt::Key_Delete);
    ASSERT_FALSE(outer->isActivated());
    EXPECT_FALSE(amount->isSlave(0));
    undoStack()->undo();
    ASSERT_TRUE(outer->isActivated());
    ASSERT_TRUE(deep->isActivated());
    EXPECT_EQ(amount->getMaster(0).second, effectOf<GainEffect>(deep)->amount());

    // Deleting the follower with the group breaks nothing that stays, nor does a link inside the group: nothing is
    // asked.
    CreateNodeArgs insideArgs("test.Gain", std::dynamic_pointer_cast<NodeCollection>(outer->getEffectInstance()));
    const NodePtr inside = app()->createNode(insideArgs);
    ASSERT_NE(inside, nullptr);
    ASSERT_TRUE(effectOf<GainEffect>(inside)->amount()->slaveTo(0, effectOf<GainEffect>(deep)->amount(), 0));
    dialogs().clear();
    graph()->setSelection({itemOf(outer), itemOf(follower)});
    key(Qt::Key_Delete);
    EXPECT_TRUE(dialogs().empty()) << dialogs().front().message;
    EXPECT_FALSE(outer->isActivated());
}

/// A track goes and comes back with its tracker: deleting a node that it reads asks nothing when the tracker is
/// deleted with that node or was deleted from the same graph before, and the link is back with both undos. A track
/// that its panel took away alone may come back alone: it is asked about.
TEST_F(GraphEdit, DeletingANodeAsksNothingOfTheTracksOfATrackerDeletedWithItOrBefore) {
    const NodePtr master = createNode("test.Blur", 100, 100);
    const auto [tracker, panel] = oldTrackerWithTracks(1);
    ASSERT_NE(tracker, nullptr);
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->getInstances().size(), 1u);
    const NodePtr track = panel->getInstances().front().first.lock();
    const auto center = std::dynamic_pointer_cast<KnobDouble>(track->getKnobByName("center"));
    ASSERT_TRUE(center);
    ASSERT_TRUE(center->slaveTo(0, effectOf<GainEffect>(master)->amount(), 0));

    // A link that follows a track's parameter breaks with its tracker: that is asked about.
    const NodePtr follower = createNode("test.Blur", 300, 100);
    const auto amount = effectOf<GainEffect>(follower)->amount();
    ASSERT_TRUE(amount->slaveTo(0, center, 1));
    expectDeletingAsksAboutTheLink(tracker, follower, track->getFullyQualifiedName() + ".center");
    if (HasFatalFailure()) return;
    amount->unSlave(0, false);
    dialogs().clear();

    expectDeletingAfterThemAsksNothing({tracker}, master);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(track->isActivated());
    EXPECT_TRUE(center->isSlave(0));

    dialogs().clear();
    graph()->setSelection({itemOf(master), itemOf(tracker)});
    key(Qt::Key_Delete);
    EXPECT_TRUE(dialogs().empty()) << dialogs().front().message;
    ASSERT_FALSE(master->isActivated());
    undoStack()->undo();
    ASSERT_TRUE(track->isActivated());

    panel->selectNode(track, false);
    panel->onRemoveButtonClicked();
    ASSERT_FALSE(track->isActivated());
    ASSERT_TRUE(tracker->isActivated());
    dialogs().clear();
    graph()->setSelection({itemOf(master)});
    key(Qt::Key_Delete);
    ASSERT_EQ(dialogs().size(), 1u);
    EXPECT_THAT(dialogs().front().message, testing::StartsWith(track->getFullyQualifiedName() + ".center is linked"));
}

/// A deleted group keeps its graph for undo; once its deletion can no longer be undone, the graph goes with it.
TEST_F(GraphEdit, AGroupDeletedForGoodTakesItsGraphWithIt) {
    const NodePtr group = createNode(kPluginIdGroup, 100, 100);
    const QPointer<NodeGraph> inner(dynamic_cast<NodeGraph*>(group->isEffectGroup()->getNodeGraph()));
    ASSERT_TRUE(inner);
    graph()->selectNode(itemOf(group), false);
    key(Qt::Key_Delete);
    ASSERT_FALSE(group->isActivated());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(inner) << "kept for undo";
    undoStack()->clear();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(inner);
}

TEST_F(GraphEdit, EachDragOfABackdropsCornerIsOneUndoStep) {
    CreateNodeArgs args(kPluginIdBackdrop, app()->getProject());
    const NodePtr first = app()->createNode(args);
    const NodePtr second = app()->createNode(args);
    ASSERT_TRUE(first && second);
    itemOf(second)->setPosition(600, 0);
    graph()->clearSelection();
    undoStack()->clear();
    // The corner lands under the mouse where the drag ends.
    const auto resizeByCorner = [&](const NodePtr& backdrop, QPoint by) {
        const NodeGuiPtr frame = itemOf(backdrop);
        const QPoint corner = viewPointOf(frame, frame->boundingRect().bottomRight() - QPointF(2, 2));
        drag(corner, corner + by);
        const QPoint now = graph()->mapFromScene(frame->mapToScene(frame->boundingRect().bottomRight()));
        EXPECT_LE((now - (corner + by)).manhattanLength(), 3) << now.x() << "," << now.y();
        return frame->getSize();
    };
    const QSize before = itemOf(first)->getSize();
    const QSize afterFirstDrag = resizeByCorner(first, QPoint(80, 40));
    const QSize afterSecondDrag = resizeByCorner(first, QPoint(20, 10));
    resizeByCorner(second, QPoint(50, 50));
    EXPECT_GT(afterFirstDrag.width(), before.width());
    EXPECT_GT(afterFirstDrag.height(), before.height());
    EXPECT_GT(afterSecondDrag.width(), afterFirstDrag.width());
    const QString label = "Resize " + QString::fromStdString(first->getLabel());
    EXPECT_EQ(undoTexts(), QStringList({label, label, "Resize " + QString::fromStdString(second->getLabel())}))
        << "the moves of one drag merge; a second drag of the same backdrop is a step of its own";
    undoStack()->undo();
    undoStack()->undo();
    EXPECT_EQ(itemOf(first)->getSize(), afterFirstDrag) << "one undo takes back the second drag only";
    undoStack()->undo();
    EXPECT_EQ(itemOf(first)->getSize(), before);
    undoStack()->redo();
    EXPECT_EQ(itemOf(first)->getSize(), afterFirstDrag);
    undoStack()->redo();
    EXPECT_EQ(itemOf(first)->getSize(), afterSecondDrag);

    // A corner taken away and brought back where it was is no step.
    {
        const NodeGuiPtr frame = itemOf(first);
        const int steps = undoStack()->index();
        const QPoint corner = viewPointOf(frame, frame->boundingRect().bottomRight() - QPointF(2, 2));
        // A point that gives the corner back its place (the size follows the pointer's scene position, truncated).
        const QPointF origin = frame->mapToScene(QPointF(0, 0));
        const QSize size = frame->getSize();
        const QPoint back = [&] {
            const QPoint near = graph()->mapFromScene(origin + QPointF(size.width(), size.height()));
            for (int dx = -2; dx <= 2; ++dx) {
                for (int dy = -2; dy <= 2; ++dy) {
                    const QPointF p = graph()->mapToScene(near + QPoint(dx, dy)) - origin;
                    if (int(p.x()) == size.width() && int(p.y()) == size.height()) return near + QPoint(dx, dy);
                }
            }
            return near;
        }();
        press(corner);
        moveTo(corner + QPoint(30, 20));
        moveTo(back);
        release(back);
        ASSERT_EQ(frame->getSize(), afterSecondDrag);
        EXPECT_EQ(undoStack()->index(), steps);
        EXPECT_EQ(undoStack()->count(), steps);
    }

    // A corner dragged to the border stays under the pointer while the graph scrolls, so the backdrop keeps growing;
    // it is still one step.
    const NodeGuiPtr frame = itemOf(first);
    const int steps = undoStack()->index();
    const QPoint corner = viewPointOf(frame, frame->boundingRect().bottomRight() - QPointF(2, 2));
    const QPoint border(graph()->viewport()->width() - 15, corner.y());
    press(corner);
    moveTo((corner + border) / 2);
    moveTo(border);
    const int reached = frame->getSize().width();
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame->getSize().width() >= reached + 40; }, 3000))
        << "the backdrop grows no further than the pointer took its corner";
    release(border);
    const QPoint now = graph()->mapFromScene(frame->mapToScene(frame->boundingRect().bottomRight()));
    EXPECT_LE(std::abs(now.x() - border.x()), 3);
    EXPECT_EQ(undoStack()->index(), steps + 1);
    undoStack()->undo();
    EXPECT_EQ(frame->getSize(), afterSecondDrag);
}

/// Undo and redo of a backdrop's resize change its size only from what the step found or left: a size that a script
/// gave it since stays.
TEST_F(GraphEdit, UndoAndRedoOfAResizeLeaveTheSizeThatAScriptGaveTheBackdropSince) {
    CreateNodeArgs args(kPluginIdBackdrop, app()->getProject());
    const NodePtr backdrop = app()->createNode(args);
    ASSERT_TRUE(backdrop);
    const NodeGuiPtr frame = itemOf(backdrop);
    graph()->clearSelection();
    undoStack()->clear();
    const QSize before = frame->getSize();
    const QPoint corner = viewPointOf(frame, frame->boundingRect().bottomRight() - QPointF(2, 2));
    drag(corner, corner + QPoint(80, 40));
    ASSERT_EQ(undoStack()->count(), 1);
    const QSize resized = frame->getSize();
    ASSERT_NE(resized, before);
    Scripting::Effect script(backdrop);

    script.setSize(500, 300);
    undoStack()->undo();
    EXPECT_EQ(frame->getSize(), QSize(500, 300)) << "given by the script after the resize";
    script.setSize(450, 280);
    undoStack()->redo();
    EXPECT_EQ(frame->getSize(), QSize(450, 280)) << "given by the script after the undo";
    // Back at the size that the step found, the backdrop follows the step again.
    script.setSize(before.width(), before.height());
    undoStack()->undo();
    undoStack()->redo();
    EXPECT_EQ(frame->getSize(), resized);
    undoStack()->undo();
    EXPECT_EQ(frame->getSize(), before);

    // A name that a script made longer meanwhile keeps the undone backdrop wider than it was: the redo still gives
    // back the size of the drag, from the size that the undo left.
    undoStack()->redo();
    ASSERT_EQ(frame->getSize(), resized);
    const int nameWidth = (before.width() + resized.width()) / 2;
    std::string name = "W";
    while (QFontMetrics(graph()->viewport()->font()).horizontalAdvance(QString::fromStdString(name)) + 10 < nameWidth)
        name += "W";
    backdrop->setLabel(name);
    ASSERT_EQ(frame->getSize(), resized);
    undoStack()->undo();
    const QSize undone = frame->getSize();
    ASSERT_GT(undone.width(), before.width()) << "the whole name shows";
    ASSERT_LT(undone.width(), resized.width());
    undoStack()->redo();
    EXPECT_EQ(frame->getSize(), resized);
    undoStack()->undo();
    EXPECT_EQ(frame->getSize(), undone);
}

TEST_F(GraphEdit, APressAfterACornerDragWhoseReleaseWentElsewhereResizesNothing) {
    CreateNodeArgs args(kPluginIdBackdrop, app()->getProject());
    const NodePtr backdrop = app()->createNode(args);
    ASSERT_TRUE(backdrop);
    const NodeGuiPtr dot = itemOf(createNode(kPluginIdDot, 600, 100));
    graph()->clearSelection();
    const NodeGuiPtr frame = itemOf(backdrop);
    const QPoint corner = viewPointOf(frame, frame->boundingRect().bottomRight() - QPointF(2, 2));
    press(corner);
    moveTo(corner + QPoint(20, 10));
    moveTo(corner + QPoint(40, 20));
    const QSize held = frame->getSize();
    // No release: the next press, on the dot, drags the dot.
    const QPointF dotBefore = dot->scenePos();
    const QPoint on = viewPointOf(dot);
    press(on);
    moveTo(on + QPoint(30, 30));
    moveTo(on + QPoint(60, 60));
    release(on + QPoint(60, 60));
    EXPECT_EQ(frame->getSize(), held);
    EXPECT_NE(dot->scenePos(), dotBefore);
}

TEST_F(GraphEdit, ABackdropsCornerDraggedPastItsTopLeftKeepsItsWholeNameAndItsCorner) {
    CreateNodeArgs args(kPluginIdBackdrop, app()->getProject());
    const NodePtr backdrop = app()->createNode(args);
    ASSERT_TRUE(backdrop);
    backdrop->setLabel("A backdrop with a long title");
    graph()->clearSelection();
    undoStack()->clear();
    const NodeGuiPtr frame = itemOf(backdrop);
    const QSize before = frame->getSize();
    const QPoint corner = viewPointOf(frame, frame->boundingRect().bottomRight() - QPointF(2, 2));
    drag(corner, viewPointOf(frame, QPointF(0, 0)) - QPoint(40, 40));
    const QSize size = frame->getSize();
    const int name =
        QFontMetrics(graph()->viewport()->font()).horizontalAdvance(QString::fromStdString(backdrop->getLabel()));
    EXPECT_GE(size.width(), name) << "the title bar shows the whole name";
    EXPECT_GE(size.height(), frame->getFrameNameHeight() + scaledY(20)) << "the corner stands under the title bar";
    // What is left can still be moved by its title and resized by its corner.
    NodeGui* hit = nullptr;
    Edge* edge = nullptr;
    EXPECT_EQ(graph()->hasItemNearbyMouse(viewPointOf(frame, QPointF(size.width() / 2., 3)), &hit, &edge),
              eHoverTargetBackdropNameFrame);
    EXPECT_EQ(graph()->hasItemNearbyMouse(viewPointOf(frame, QPointF(size.width() - 3, size.height() - 3)), &hit,
                                          &edge),
              eHoverTargetBackdropResizeHandle);
    EXPECT_EQ(undoStack()->count(), 1);
    undoStack()->undo();
    EXPECT_EQ(frame->getSize(), before);
}

TEST_F(GraphEdit, DraggingABackdropCarriesItsNodesButNotWithControl) {
    const NodePtr inside = createNode("test.Ramp", 100, 100);
    graph()->setSelection({itemOf(inside)});
    CreateNodeArgs args(kPluginIdBackdrop, app()->getProject());
    const NodePtr backdrop = app()->createNode(args);
    const NodeGuiPtr frame = itemOf(backdrop);
    EXPECT_EQ(frame->getOutputArrow(), nullptr) << "a backdrop feeds nothing";
    const auto label = std::dynamic_pointer_cast<KnobString>(backdrop->getKnobByName("Label"));
    ASSERT_NE(label, nullptr);
    const int widthBefore = frame->getSize().width();
    label->setValue("Shot 12\nthe_keying_of_the_whole_sky_behind_the_house");
    QApplication::processEvents();
    EXPECT_EQ(std::dynamic_pointer_cast<BackdropGui>(frame)->getLabelText(),
              "Shot 12\nthe_keying_of_the_whole_sky_behind_the_house");
    EXPECT_GT(frame->getSize().width(), widthBefore) << "the frame grows to its label";
    // A sentence typed on one line in the panel, which writes its font around it, stays on that line.
    label->setValue("<font size=\"6\" color=\"#000000\" face=\"DejaVu Sans\">Hello there, a long label for the "
                    "frame\nsecond line</font>");
    QApplication::processEvents();
    EXPECT_EQ(std::dynamic_pointer_cast<BackdropGui>(frame)->getLabelLineCount(), 2);
    EXPECT_LT(frame->zValue(), itemOf(inside)->zValue()) << "backdrops lie below the other nodes";
    graph()->clearSelection();
    QApplication::processEvents();
    const QPointF insideBefore = itemOf(inside)->getPos_mt_safe();
    const QPointF frameBefore = frame->getPos_mt_safe();
    const QPoint title = viewPointOf(frame, QPointF(frame->boundingRect().width() / 2, 5));

    drag(title, title + QPoint(100, 50));
    const QPointF moved = frame->getPos_mt_safe() - frameBefore;
    EXPECT_GT(moved.x(), 50);
    EXPECT_EQ(itemOf(inside)->getPos_mt_safe() - insideBefore, moved);
    EXPECT_EQ(undoTexts().back(), "Move nodes");
    screenshot("backdrop_dragged");

    undoStack()->undo();
    EXPECT_EQ(frame->getPos_mt_safe(), frameBefore);
    EXPECT_EQ(itemOf(inside)->getPos_mt_safe(), insideBefore);

    const QPoint title2 = viewPointOf(frame, QPointF(frame->boundingRect().width() / 2, 5));
    drag(title2, title2 + QPoint(100, 50), Qt::ControlModifier);
    EXPECT_NE(frame->getPos_mt_safe(), frameBefore);
    EXPECT_EQ(itemOf(inside)->getPos_mt_safe(), insideBefore) << "with Control the contents stay";
    undoStack()->undo();

    // Undo puts back what each drag really moved, whatever keys were held on the way and at the release.
    struct Case {
        const char* name;
        Qt::KeyboardModifiers during;
        int controlFromStep;  // the moves from this one on hold Control as well
        Qt::KeyboardModifiers atRelease;
    };
    const Case cases[] = {
        {"Control and Shift", Qt::ControlModifier | Qt::ShiftModifier, 1, Qt::ControlModifier | Qt::ShiftModifier},
        {"Control pressed halfway", Qt::NoModifier, 3, Qt::ControlModifier},
        {"Control let go before the release", Qt::ControlModifier, 1, Qt::NoModifier},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(frame->getPos_mt_safe(), frameBefore);
        ASSERT_EQ(itemOf(inside)->getPos_mt_safe(), insideBefore);
        const QPoint from = viewPointOf(frame, QPointF(frame->boundingRect().width() / 2, 5));
        press(from, Qt::LeftButton, c.during);
        for (int i = 1; i <= 5; ++i) {
            moveTo(from + QPoint(20, 10) * i, Qt::LeftButton,
                   i >= c.controlFromStep ? c.during | Qt::ControlModifier : c.during);
        }
        release(from + QPoint(100, 50), Qt::LeftButton, c.atRelease);
        QApplication::processEvents();
        EXPECT_NE(frame->getPos_mt_safe(), frameBefore);
        undoStack()->undo();
        EXPECT_EQ(frame->getPos_mt_safe(), frameBefore);
        EXPECT_EQ(itemOf(inside)->getPos_mt_safe(), insideBefore);
        undoStack()->redo();
        EXPECT_NE(frame->getPos_mt_safe(), frameBefore);
        undoStack()->undo();
    }
}

/// A second button pressed and let go while nodes are dragged loses nothing of the drag: undo takes the nodes back
/// to where the drag started, and no hint is left showing.
TEST_F(GraphEdit, ASecondButtonDuringADragKeepsTheWholeMoveForUndo) {
    const NodePtr ramp = createNode("test.Ramp", 100, 100);
    const NodePtr gain = createNode("test.Gain", 100, 400);
    const NodePtr loose = createNode("test.Blur", 400, 100);
    ASSERT_TRUE(gain->connectInput(ramp, 0));
    QApplication::processEvents();
    const QPointF start = itemOf(loose)->getPos_mt_safe();
    const int steps = undoStack()->index();
    const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, graph()->viewport()->mapToGlobal(at), button, held, Qt::ControlModifier);
        QApplication::sendEvent(graph()->viewport(), &event);
    };
    // With Control over the connection, so that the drag shows its hint; the second button comes there.
    const QPoint from = viewPointOf(itemOf(loose));
    const QPoint over = graph()->mapFromScene(QLineF(itemOf(ramp)->sceneBoundingRect().center(),
                                                     itemOf(gain)->sceneBoundingRect().center())
                                                  .center());
    press(from, Qt::LeftButton, Qt::ControlModifier);
    for (int i = 1; i <= 4; ++i) moveTo(from + (over - from) * i / 4, Qt::LeftButton, Qt::ControlModifier);
    send(QEvent::MouseButtonPress, over, Qt::RightButton, Qt::LeftButton | Qt::RightButton);
    send(QEvent::MouseButtonRelease, over, Qt::RightButton, Qt::LeftButton);
    for (int i = 1; i <= 4; ++i) moveTo(over + QPoint(0, 15 * i), Qt::LeftButton);
    release(over + QPoint(0, 60));
    QApplication::processEvents();
    EXPECT_NE(itemOf(loose)->getPos_mt_safe(), start);
    ASSERT_GT(undoStack()->index(), steps) << "the drag left no step to undo";
    undoStack()->setIndex(steps);
    EXPECT_EQ(itemOf(loose)->getPos_mt_safe(), start);
    EXPECT_EQ(gain->getInput(0), ramp);
    for (QGraphicsItem* item : graph()->scene()->items()) {
        auto* edge = dynamic_cast<Edge*>(item);
        if (edge && edge->isVisible() && edge->getDest() == itemOf(loose) && edge->getSource()) {
            ADD_FAILURE() << "a hint edge is left";
        }
    }
}

TEST_F(GraphEdit, ASecondButtonDuringAnEdgeDragPutsTheEdgeBackOnItsConnection) {
    const NodePtr ramp = createNode("test.Ramp", 100, 100);
    const NodePtr gain = createNode("test.Gain", 100, 400);
    ASSERT_TRUE(gain->connectInput(ramp, 0));
    QApplication::processEvents();
    Edge* input = itemOf(gain)->getInputArrow(0);
    const QLineF connected = input->line();
    const int steps = undoStack()->index();
    const QPoint along = graph()->mapFromScene(input->mapToScene(connected.pointAt(0.6)));
    const QPoint away = along + QPoint(160, 40);
    press(along);
    for (int i = 1; i <= 4; ++i) moveTo(along + (away - along) * i / 4);
    ASSERT_NE(input->line(), connected) << "the edge follows the pointer";
    // The middle button joins the left one (which zooms) and goes again; the left one is let go last.
    const auto send = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, away, graph()->viewport()->mapToGlobal(away), button, held, Qt::NoModifier);
        QApplication::sendEvent(graph()->viewport(), &event);
    };
    send(QEvent::MouseButtonPress, Qt::MiddleButton, Qt::LeftButton | Qt::MiddleButton);
    send(QEvent::MouseButtonRelease, Qt::MiddleButton, Qt::LeftButton);
    moveTo(away + QPoint(10, 0));
    release(away + QPoint(10, 0));
    QApplication::processEvents();
    EXPECT_EQ(gain->getInput(0), ramp);
    EXPECT_EQ(undoStack()->index(), steps);
    EXPECT_EQ(input->line(), connected) << "the edge runs to its source again";
}

TEST_F(GraphEdit, AnArrowsTipNamesOnlyTheLinksThatStillHold) {
    createNode("test.Blur", 100, 100);
    const NodePtr reader = createNode("test.Gain", 400, 100);
    const KnobIPtr amount = effectOf<GainEffect>(reader)->amount();
    const KnobIPtr lifetime = reader->getKnobByName("nodeLifeTime");
    ASSERT_TRUE(amount && lifetime);
    amount->setExpression(0, "thisGroup.Blur1.amount.get() * 2", false, true);
    lifetime->setExpression(0, "thisGroup.Blur1.amount.get()", false, true);
    QApplication::processEvents();
    ASSERT_EQ(itemOf(reader)->getLinkArrows().size(), 1u) << "one arrow for the node that both parameters read";
    LinkArrow* arrow = itemOf(reader)->getLinkArrows().front();
    EXPECT_THAT(arrow->toolTip().toStdString(), testing::HasSubstr("Gain1.amount (slave)"));

    // The arrow stays for the parameter that still reads Blur1, and its tip says which one that is.
    amount->clearExpression(0, true);
    QApplication::processEvents();
    ASSERT_EQ(itemOf(reader)->getLinkArrows().size(), 1u);
    EXPECT_THAT(arrow->toolTip().toStdString(), testing::Not(testing::HasSubstr("Gain1.amount (slave)")));
    EXPECT_THAT(arrow->toolTip().toStdString(), testing::HasSubstr("Gain1.nodeLifeTime (slave)"));
}

TEST_F(GraphEdit, LinkArrowsShowExpressionsAndClones) {
    const NodePtr master = createNode("test.Blur", 100, 100);
    const NodePtr reader = createNode("test.Gain", 400, 100);
    effectOf<GainEffect>(reader)->amount()->setExpression(0, "thisGroup.Blur1.amount.get() * 2", false, true);
    QApplication::processEvents();
    ASSERT_EQ(itemOf(reader)->getLinkArrows().size(), 1u);
    LinkArrow* expression = itemOf(reader)->getLinkArrows().front();
    EXPECT_EQ(expression->getMaster(), itemOf(master));
    EXPECT_TRUE(expression->isVisible());
    EXPECT_THAT(expression->toolTip().toStdString(), testing::HasSubstr("amount"));

    graph()->setSelection({itemOf(master)});
    moveTo(QPoint(450, 450), Qt::NoButton);
    key(Qt::Key_K, Qt::AltModifier);
    const NodePtr clone = nodeLabelled("Blur1_2");
    ASSERT_NE(clone, nullptr) << "the clone gets a free label";
    ASSERT_EQ(itemOf(clone)->getLinkArrows().size(), 1u);
    EXPECT_EQ(itemOf(clone)->getLinkArrows().front()->getMaster(), itemOf(master));
    effectOf<GainEffect>(master)->amount()->setValue(3.);
    EXPECT_EQ(effectOf<GainEffect>(clone)->amount()->getValue(), 3.);
    screenshot("link_arrows");

    key(Qt::Key_E, Qt::ShiftModifier);
    EXPECT_FALSE(expression->isVisible()) << "Show Expressions Links toggles them";
}

/// A drag undone and redone many times gives back the very places the nodes stood at, to the last bit: the distance
/// of a drag at a zoom that is not a whole step, taken back and forth, would add up its rounding, and a place on a
/// half pixel would then show, and save, one pixel off.
TEST_F(GraphEdit, ANodeDraggedAndItsMoveUndoneAndRedoneStandsExactlyWhereItStood) {
    const NodePtr gain = createNode("test.Gain", 100.1, 300.7);
    const NodePtr ramp = createNode("test.Ramp", 400.3, 100.9);
    for (const NodePtr& node : {gain, ramp}) ASSERT_TRUE(node);
    graph()->scale(0.7, 0.7);
    QApplication::processEvents();
    const NodeGuiPtr one = itemOf(gain), other = itemOf(ramp);
    for (const bool both : {false, true}) {
        SCOPED_TRACE(both ? "two nodes" : "one node");
        graph()->setSelection(both ? NodesGuiList{one, other} : NodesGuiList{one});
        const QPointF before = one->getPos_mt_safe(), otherBefore = other->getPos_mt_safe();
        const QPoint from = viewPointOf(one);
        drag(from, from + QPoint(73, 41));
        const QPointF after = one->getPos_mt_safe(), otherAfter = other->getPos_mt_safe();
        ASSERT_GT(after.x() - before.x(), 50);
        ASSERT_EQ(undoTexts().back(), "Move nodes");
        for (int i = 0; i < 20; ++i) {
            undoStack()->undo();
            EXPECT_EQ(one->getPos_mt_safe().x(), before.x()) << i;
            EXPECT_EQ(one->getPos_mt_safe().y(), before.y()) << i;
            EXPECT_EQ(other->getPos_mt_safe().x(), otherBefore.x()) << i;
            undoStack()->redo();
            EXPECT_EQ(one->getPos_mt_safe().x(), after.x()) << i;
            EXPECT_EQ(one->getPos_mt_safe().y(), after.y()) << i;
            EXPECT_EQ(other->getPos_mt_safe().y(), otherAfter.y()) << i;
        }
        // A node that a script moved since goes back by the distance of the drag, keeping the script's move.
        one->setPosition(after.x() + 10, after.y());
        undoStack()->undo();
        EXPECT_NEAR(one->getPos_mt_safe().x(), before.x() + 10, 1e-9);
        undoStack()->redo();
        EXPECT_NEAR(one->getPos_mt_safe().x(), after.x() + 10, 1e-9);
    }
}

TEST_F(GraphEdit, DisablingNodesOfAChainWithDAndItsUndoAndRedoGiveTheNodesBelowTheirStreams) {
    // ramp -> rate (60 fps) -> gain -> size (10 x 10) -> bottom
    const NodePtr ramp = createNode("test.Ramp", 100, 100);
    std::vector<NodePtr> chain;
    for (int i = 0; i < 4; ++i) {
        chain.push_back(createNode("test.Gain", 100, 200. + 100 * i));
        ASSERT_TRUE(chain[i]->connectInput(i ? chain[i - 1] : ramp, 0));
    }
    effectOf<GainEffect>(chain[0])->preferMetadata = [](NodeMetadata& metadata) { metadata.setOutputFrameRate(60.); };
    effectOf<GainEffect>(chain[2])->preferMetadata = [](NodeMetadata& metadata) {
        metadata.setOutputFormat({0, 0, 10, 10});
    };
    chain[0]->getEffectInstance()->refreshMetadata_public(true);
    const EffectInstancePtr gain = chain[1]->getEffectInstance(), bottom = chain[3]->getEffectInstance();
    const RectI rampFormat = ramp->getEffectInstance()->getOutputFormat();
    const auto streams = [&] {
        return std::tuple(gain->getFrameRate(), bottom->getFrameRate(), bottom->getOutputFormat());
    };
    const auto on = std::tuple(60., 60., RectI(0, 0, 10, 10));
    const auto off = std::tuple(24., 24., rampFormat);
    ASSERT_EQ(streams(), on);

    graph()->selectNode(itemOf(chain[2]), false);
    graph()->selectNode(itemOf(chain[0]), true);
    graph()->setFocus();
    key(Qt::Key_D);
    ASSERT_TRUE(chain[0]->isNodeDisabled() && chain[2]->isNodeDisabled());
    EXPECT_EQ(streams(), off);
    undoStack()->undo();
    EXPECT_FALSE(chain[0]->isNodeDisabled() || chain[2]->isNodeDisabled());
    EXPECT_EQ(streams(), on);
    undoStack()->redo();
    EXPECT_EQ(streams(), off);
}

}  // namespace
}  // namespace Ombrix::Test
