// The graph's context menu, its find and rename popups, and the dot put on a connection's bend point.

#include <algorithm>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCursor>
#include <QGraphicsScene>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QUndoStack>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "engine/app/PluginIds.h"
#include "engine/effect/EffectInstance.h"
#include "engine/group/NodeGroup.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/project/Project.h"
#include "gui/nodegraph/DotGui.h"
#include "gui/nodegraph/Edge.h"
#include "gui/nodegraph/FindNodeDialog.h"
#include "gui/nodegraph/InsertNodeCommand.h"
#include "gui/nodegraph/NodeCreationDialog.h"
#include "gui/app/NodeClipBoard.h"
#include "gui/nodegraph/NodeGraphPrivate.h"
#include "gui/nodegraph/RenameNodeUndoRedoCommand.h"
#include "gui/widgets/LineEdit.h"
#include "tests/gui/nodegraph/GraphFixture.h"

namespace Ombrix::Test {
namespace {

using testing::ElementsAre;

class GraphTools : public GraphFixture {
protected:
    /// Closes the menu that the next press opens, once it shows, and sets `shown` if one showed.
    static void closeMenuOnceShown(bool& shown) {
        QTimer::singleShot(100, [&shown] {
            if (QWidget* menu = QApplication::activePopupWidget()) {
                shown = true;
                menu->close();
            }
        });
    }

    /// The entries of the context menu opened by a right press at `pos`: label, key, enabled and checked state.
    QStringList menuEntries(QPoint pos) {
        QStringList entries;
        QTimer::singleShot(200, [&entries] {
            QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            const QByteArray folder = qgetenv("OMBRIX_TEST_SCREENSHOTS");
            if (!folder.isEmpty()) {
                QApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(folder) + "/menu.png");
            }
            for (QAction* action : menu->actions()) {
                if (action->isSeparator()) continue;
                if (QMenu* sub = action->menu()) {
                    for (QAction* inner : sub->actions()) {
                        entries << QString("Edit/%1 %2%3").arg(inner->text(), inner->shortcut().toString(),
                                                                inner->isEnabled() ? "" : " (disabled)");
                    }
                    continue;
                }
                entries << QString("%1%2").arg(action->text(), action->isCheckable() && action->isChecked() ? " [x]" : "");
            }
            menu->close();
        });
        press(pos, Qt::RightButton);
        release(pos, Qt::RightButton);
        return entries;
    }

    /// A ramp feeding a gain below it, and a blur to their right, free to be dropped on that connection.
    struct Insertion {
        NodePtr ramp, gain, blur;
        Edge* edge = nullptr;
    };
    Insertion makeInsertion() {
        Insertion scene;
        scene.ramp = createNode("test.Ramp", 100, 100);
        scene.gain = createNode("test.Gain", 100, 500);
        scene.blur = createNode("test.Blur", 500, 300);
        if (scene.gain && scene.ramp && scene.gain->connectInput(scene.ramp, 0)) {
            QApplication::processEvents();
            scene.edge = itemOf(scene.gain)->getInputArrow(0);
        }
        return scene;
    }
};

TEST_F(GraphTools, TheContextMenuShowsKeysChecksAndTheEntriesThatTheSelectionAllows) {
    applicationNodeClipBoard() = NodeClipBoard();
    QApplication::clipboard()->clear();
    const NodePtr a = createNode("test.Ramp", 100, 100);
    const NodePtr b = createNode("test.Ramp", 300, 100);
    const QStringList empty = menuEntries(QPoint(700, 500));
    EXPECT_TRUE(empty.contains("Edit/Copy Nodes Ctrl+C"));
    EXPECT_TRUE(empty.contains("Edit/Paste Nodes Ctrl+V (disabled)")) << "nothing copied yet";
    EXPECT_FALSE(empty.contains("Toggle Preview Images"));
    EXPECT_FALSE(empty.contains("Open Node Settings Panel"));
    EXPECT_TRUE(empty.contains("Show Expressions Links [x]"));

    const QStringList one = menuEntries(viewPointOf(itemOf(a)));
    EXPECT_EQ(graph()->getSelectedNodes().size(), 1u) << "a right press selects the node under it";
    EXPECT_TRUE(one.contains("Open Node Settings Panel"));
    EXPECT_TRUE(one.contains("Toggle Preview Images"));

    graph()->setSelection({itemOf(a), itemOf(b)});
    key(Qt::Key_C, Qt::ControlModifier);
    const QStringList two = menuEntries(viewPointOf(itemOf(b)));
    EXPECT_TRUE(two.contains("Toggle Preview Images"));
    EXPECT_FALSE(two.contains("Open Node Settings Panel"));
    EXPECT_TRUE(two.contains("Edit/Paste Nodes Ctrl+V"));
}

TEST_F(GraphTools, PasteInTheContextMenuFollowsWhatTheSystemClipboardHolds) {
    const NodePtr ramp = createNode("test.Ramp", 100, 100);
    graph()->setSelection({itemOf(ramp)});
    key(Qt::Key_C, Qt::ControlModifier);
    const QString archive = QApplication::clipboard()->text();
    ASSERT_TRUE(archive.contains("Clipboard"));
    const QPoint empty(700, 500);

    QApplication::clipboard()->setText("plain words from an editor");
    EXPECT_TRUE(menuEntries(empty).contains("Edit/Paste Nodes Ctrl+V (disabled)"))
        << "the record of the last copy is no paste: Ctrl+V would take the text";
    EXPECT_FALSE(graph()->pasteNodeClipBoards());

    // The same nodes as another running copy of the program leaves them: text only, and nothing copied here.
    applicationNodeClipBoard() = NodeClipBoard();
    QApplication::clipboard()->setText(archive);
    EXPECT_TRUE(menuEntries(empty).contains("Edit/Paste Nodes Ctrl+V"));
    EXPECT_TRUE(applicationNodeClipBoard().nodes.empty()) << "opening the menu only reads the clipboard";
    const std::size_t before = app()->getProject()->getNodes().size();
    EXPECT_TRUE(graph()->pasteNodeClipBoards());
    EXPECT_EQ(app()->getProject()->getNodes().size(), before + 1);
}

TEST_F(GraphTools, APressThatOpensTheMenuLeavesNothingFollowingThePointer) {
    const NodePtr ramp = createNode("test.Ramp", 100, 100);
    const NodePtr gain = createNode("test.Gain", 100, 400);
    ASSERT_TRUE(gain->connectInput(ramp, 0));
    CreateNodeArgs args(kPluginIdBackdrop, app()->getProject());
    const NodePtr backdrop = app()->createNode(args);
    ASSERT_NE(backdrop, nullptr);
    const NodeGuiPtr frame = itemOf(backdrop);
    frame->setPosition(450, 100);
    graph()->clearSelection();
    QApplication::processEvents();
    Edge* edge = itemOf(gain)->getInputArrow(0);
    const QPoint corner = viewPointOf(frame, frame->boundingRect().bottomRight() - QPointF(2, 2));
    const QPoint onEdge = graph()->mapFromScene(edge->mapToScene(edge->getMiddlePoint()));
    for (const QPoint at : {corner, onEdge}) {
        const QLineF line = edge->line();
        const QSize size = frame->getSize();
        const int steps = undoStack()->count();
        bool menuShown = false;
        closeMenuOnceShown(menuShown);
        // The release of a press that opens the menu goes to the menu, never to the graph.
        press(at, Qt::RightButton);
        ASSERT_TRUE(menuShown);
        for (int i = 1; i <= 4; ++i) moveTo(at + QPoint(-25 * i, 20 * i), Qt::NoButton);
        EXPECT_EQ(frame->getSize(), size) << at.x() << "," << at.y();
        EXPECT_EQ(edge->line(), line);
        EXPECT_EQ(undoStack()->count(), steps);
        EXPECT_EQ(gain->getInput(0), ramp);
    }
    // Nor does a right press with Control, which shows the bend points, put a dot on the connection.
    QTest::keyPress(graph(), Qt::Key_Control, Qt::ControlModifier);
    ASSERT_TRUE(edge->isBendPointVisible());
    const QPoint bend = graph()->mapFromScene(edge->mapToScene(edge->getMiddlePoint()));
    const int steps = undoStack()->count();
    bool menuShown = false;
    closeMenuOnceShown(menuShown);
    press(bend, Qt::RightButton, Qt::ControlModifier);
    QTest::keyRelease(graph(), Qt::Key_Control, Qt::NoModifier);
    EXPECT_TRUE(menuShown);
    EXPECT_EQ(undoStack()->count(), steps);
    EXPECT_EQ(gain->getInput(0), ramp);
}

TEST_F(GraphTools, FindSelectsEachMatchInTurnAndHonoursItsChecks) {
    createNode("test.Blur", 100, 100);
    createNode("test.Gain", 300, 100);
    createNode("test.Blur", 500, 100);
    createNode("test.Gain", 700, 100)->setLabel("key/plate");
    graph()->popFindDialog(QPoint(10, 10));
    auto* dialog = graph()->findChild<FindNodeDialog*>();
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(dialog->getFilterEdit(), "blur");
    EXPECT_EQ(dialog->getResultText(), "Selecting result 1 of 2");
    EXPECT_EQ(graph()->getSelectedNodes().front()->getNode()->getLabel(), "Blur1");
    dialog->getNextButton()->click();
    EXPECT_EQ(dialog->getResultText(), "Selecting result 2 of 2");
    EXPECT_EQ(graph()->getSelectedNodes().front()->getNode()->getLabel(), "Blur2");
    dialog->getCaseSensitiveCheckBox()->setChecked(true);
    EXPECT_EQ(dialog->getResultsCount(), 0) << "the labels are written with a capital";
    dialog->getCaseSensitiveCheckBox()->setChecked(false);
    dialog->getWholePatternCheckBox()->setChecked(true);
    EXPECT_EQ(dialog->getResultsCount(), 0);
    dialog->getFilterEdit()->clear();
    QTest::keyClicks(dialog->getFilterEdit(), "Blur?");
    EXPECT_EQ(dialog->getResultsCount(), 2);
    dialog->getWholePatternCheckBox()->setChecked(false);
    dialog->getFilterEdit()->clear();
    QTest::keyClicks(dialog->getFilterEdit(), "plate");
    EXPECT_EQ(dialog->getResultsCount(), 1) << "a label may hold a \"/\", which the pattern takes as any character";
    screenshot("find");
    dialog->reject();
}

/// A node that a script takes out of the graph while the popups are open is no longer found, nor renamed.
TEST_F(GraphTools, TheFindAndRenamePopupsLeaveANodeThatWentMeanwhile) {
    const NodePtr first = createNode("test.Blur", 100, 100);
    const NodePtr second = createNode("test.Blur", 300, 100);
    graph()->popFindDialog(QPoint(10, 10));
    auto* find = graph()->findChild<FindNodeDialog*>();
    ASSERT_NE(find, nullptr);
    QTest::keyClicks(find->getFilterEdit(), "blur");
    ASSERT_EQ(find->getResultText(), "Selecting result 1 of 2");
    graph()->removeNode(itemOf(second));
    ASSERT_FALSE(second->isActivated());
    find->getNextButton()->click();
    EXPECT_EQ(find->getResultText(), "Selecting result 1 of 1");
    EXPECT_THAT(graph()->getSelectedNodes(), ElementsAre(itemOf(first)));
    EXPECT_FALSE(find->getNextButton()->parentWidget()->isEnabled()) << "one result left: nothing to step to";
    find->reject();

    graph()->selectNode(itemOf(first), false);
    key(Qt::Key_N);
    auto* rename = graph()->findChild<EditNodeNameDialog*>();
    ASSERT_NE(rename, nullptr);
    graph()->removeNode(itemOf(first));
    const int steps = undoStack()->count();
    rename->getNameEdit()->setText("Soft");
    QTest::keyClick(rename->getNameEdit(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(undoStack()->count(), steps) << "no step that the next undo would seem to skip";
    EXPECT_EQ(first->getLabel(), "Blur1");
}

/// The popup opens about the mouse, often in the middle of the view, where the view centres the node it finds: it
/// moves off that node, whether opened by the menu (centred on the mouse) or by the key (its corner at the mouse).
TEST_F(GraphTools, TheFindPopupLeavesTheFoundNodeInSight) {
    createNode("test.Blur", 100, 100);
    const NodePtr gain = createNode("test.Gain", 700, 500);
    const QPoint middle = graph()->viewport()->rect().center();
    for (const QPoint& at : {QPoint(), graph()->viewport()->mapToGlobal(middle - QPoint(20, 20))}) {
        moveTo(middle, Qt::NoButton);
        graph()->popFindDialog(at);
        auto* dialog = graph()->findChild<FindNodeDialog*>();
        ASSERT_NE(dialog, nullptr);
        QTest::keyClicks(dialog->getFilterEdit(), "gain");
        ASSERT_EQ(dialog->getResultsCount(), 1);
        const NodeGuiPtr item = itemOf(gain);
        const QRect inView = graph()->mapFromScene(item->mapToScene(item->boundingRect())).boundingRect();
        const QRect node(graph()->viewport()->mapToGlobal(inView.topLeft()), inView.size());
        EXPECT_TRUE(graph()->viewport()->rect().contains(inView)) << "the view shows the node";
        EXPECT_FALSE(dialog->frameGeometry().intersects(node)) << at.x();
        screenshot("find_in_sight");
        const QPointer<FindNodeDialog> closed(dialog);
        dialog->reject();
        delete closed.data();
    }
}

/// Opened by the key with the mouse near the bottom of the screen, or by the menu there, the popup stays whole on the
/// screen, its Next button and its count of results with it.
TEST_F(GraphTools, TheFindPopupOpenedNearTheScreensEdgeStaysOnTheScreen) {
    const QScreen* screen = graph()->screen();
    ASSERT_TRUE(screen);
    const QRect room = screen->availableGeometry();
    const QPoint nearCorner = room.bottomRight() - QPoint(5, 5);
    for (const QPoint& at : {nearCorner, QPoint()}) {
        QCursor::setPos(nearCorner);
        graph()->popFindDialog(at);
        auto* dialog = graph()->findChild<FindNodeDialog*>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(room.contains(dialog->frameGeometry())) << at.x() << ": the popup lies at "
                                                            << dialog->frameGeometry().x() << ","
                                                            << dialog->frameGeometry().y();
        const QPointer<FindNodeDialog> closed(dialog);
        dialog->reject();
        delete closed.data();
    }
}

/// Zoomed in until the found node is nearly as tall as the screen, the popup finds no room above or below it: it goes
/// beside it when there is room there (a dot is as wide as tall), else it stays whole on the screen over the node.
TEST_F(GraphTools, TheFindPopupBesideANodeAsTallAsTheScreenStaysOnTheScreen) {
    const QScreen* screen = graph()->screen();
    ASSERT_TRUE(screen);
    const QRect room = screen->availableGeometry();
    graph()->window()->setGeometry(room);
    QApplication::processEvents();
    struct Case {
        const char* plugin;
        bool besideIt;
    };
    for (const Case& c : {Case{kPluginIdDot, true}, Case{"test.Blur", false}}) {
        const NodePtr node = createNode(c.plugin, 300, 300);
        const NodeGuiPtr item = itemOf(node);
        const double scale = 0.85 * room.height() / item->boundingRect().height();
        graph()->setTransform(QTransform::fromScale(scale, scale));
        QCursor::setPos(room.center());
        graph()->popFindDialog();
        auto* dialog = graph()->findChild<FindNodeDialog*>();
        ASSERT_NE(dialog, nullptr);
        QTest::keyClicks(dialog->getFilterEdit(), QString::fromStdString(node->getLabel()));
        ASSERT_EQ(dialog->getResultsCount(), 1) << c.plugin;
        const QRect inView = graph()->mapFromScene(item->mapToScene(item->boundingRect())).boundingRect();
        const QRect shown(graph()->viewport()->mapToGlobal(inView.topLeft()), inView.size());
        const QRect frame = dialog->frameGeometry();
        EXPECT_TRUE(room.contains(frame)) << c.plugin << ": the popup lies at " << frame.x() << "," << frame.y();
        EXPECT_EQ(frame.intersects(shown), !c.besideIt) << c.plugin;
        screenshot(QString("find_beside_") + c.plugin);
        const QPointer<FindNodeDialog> closed(dialog);
        dialog->reject();
        delete closed.data();
        graph()->resetTransform();
        graph()->clearSelection();
    }
}

TEST_F(GraphTools, UndoingARenameGivesBackTheLabelAndTheScriptName) {
    const NodePtr blur = createNode("test.Blur", 100, 100);
    blur->setLabel("My Blur");
    const std::string scriptName = blur->getScriptName();
    graph()->selectNode(itemOf(blur), false);
    key(Qt::Key_N);
    auto* dialog = graph()->findChild<EditNodeNameDialog*>();
    ASSERT_NE(dialog, nullptr);
    // The popup takes the keys: what the user types goes into its field, not to the graph's shortcuts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == dialog->getNameEdit(); }, 3000));
    dialog->getNameEdit()->setText("Soft");
    QTest::keyClick(dialog->getNameEdit(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(blur->getLabel(), "Soft");
    EXPECT_TRUE(QTest::qWaitFor([&] { return graph()->hasFocus(); }, 3000)) << "and gives them back to the graph";
    EXPECT_EQ(blur->getScriptName(), "Soft");
    undoStack()->undo();
    EXPECT_EQ(blur->getLabel(), "My Blur");
    EXPECT_EQ(blur->getScriptName(), scriptName);

    graph()->setSelection({});
    key(Qt::Key_N);
    ASSERT_FALSE(dialogs().empty());
    EXPECT_EQ(dialogs().back().message, "You must select exactly 1 node to rename.");

    // A name given since, by a script or in the node's panel, stays through the undo and the redo.
    undoStack()->redo();
    ASSERT_EQ(blur->getLabel(), "Soft");
    blur->setLabel("Sharp");
    const std::string renamed = blur->getScriptName();
    undoStack()->undo();
    EXPECT_EQ(blur->getLabel(), "Sharp");
    EXPECT_EQ(blur->getScriptName(), renamed);
    undoStack()->redo();
    EXPECT_EQ(blur->getLabel(), "Sharp");
    graph()->pushUndoCommand(new RenameNodeUndoRedoCommand(itemOf(blur), "Sharp", "Crisp"));
    ASSERT_EQ(blur->getLabel(), "Crisp");
    undoStack()->undo();
    ASSERT_EQ(blur->getLabel(), "Sharp");
    blur->setLabel("Dull");
    undoStack()->redo();
    EXPECT_EQ(blur->getLabel(), "Dull");
}

/// A name is typed as a label; the script name made from it is one that a script can write after a dot: a word that
/// Python keeps for itself becomes another, as "None" does, and the undo gives the former names back.
TEST_F(GraphTools, ARenameToAPythonKeywordGivesAScriptNameThatScriptsCanWrite) {
    const NodePtr blur = createNode("test.Blur", 100, 100);
    const struct {
        const char* label;
        const char* scriptName;
    } cases[] = {{"class", "pClass"}, {"import", "pImport"}, {"None", "pNone"}, {"Flöu", "Flu"}, {"print", "print"}};
    for (const auto& c : cases) {
        graph()->pushUndoCommand(new RenameNodeUndoRedoCommand(itemOf(blur), QString::fromStdString(blur->getLabel()),
                                                               QString::fromUtf8(c.label)));
        EXPECT_EQ(blur->getLabel(), c.label);
        EXPECT_EQ(blur->getScriptName(), c.scriptName) << c.label;
        undoStack()->undo();
        EXPECT_EQ(blur->getLabel(), "Blur1") << c.label;
        EXPECT_EQ(blur->getScriptName(), "Blur1") << c.label;
    }
}

/// An expression that names no node reads the one that a rename gives that name; the undo leaves it naming none again,
/// while one that read the node before follows it back, and the redo gives both the new name again. Likewise one
/// written for the old name while the node had the new one names no node again at the redo.
TEST_F(GraphTools, AnExpressionThatOnlyTheNewNameLetReadTheNodeNamesNoneAgainAtTheUndo) {
    const NodePtr plate = createNode("test.Blur", 100, 100);
    const std::string oldName = plate->getScriptName();
    const auto amountOf = [](const NodePtr& node) { return node->getEffectInstance()->getKnobByName("amount"); };
    const KnobIPtr adopted = amountOf(createNode("test.Blur", 100, 220));
    const KnobIPtr follows = amountOf(createNode("test.Blur", 100, 340));
    const KnobIPtr waits = amountOf(createNode("test.Blur", 100, 460));
    adopted->setExpression(0, "Plate.amount.get() * 2", false, false);
    follows->setExpression(0, oldName + ".amount.get() + 1", false, true);
    ASSERT_FALSE(adopted->isExpressionValid(0));

    graph()->pushUndoCommand(
        new RenameNodeUndoRedoCommand(itemOf(plate), QString::fromStdString(plate->getLabel()), "Plate"));
    ASSERT_EQ(plate->getScriptName(), "Plate");
    EXPECT_TRUE(adopted->isExpressionValid(0));
    EXPECT_EQ(follows->getExpression(0), "Plate.amount.get() + 1");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        undoStack()->undo();
        ASSERT_EQ(plate->getScriptName(), oldName);
        EXPECT_EQ(adopted->getExpression(0), "Plate.amount.get() * 2");
        EXPECT_FALSE(adopted->isExpressionValid(0));
        EXPECT_EQ(follows->getExpression(0), oldName + ".amount.get() + 1");
        EXPECT_TRUE(follows->isExpressionValid(0));
        undoStack()->redo();
        ASSERT_EQ(plate->getScriptName(), "Plate");
        EXPECT_EQ(adopted->getExpression(0), "Plate.amount.get() * 2");
        EXPECT_TRUE(adopted->isExpressionValid(0));
        EXPECT_EQ(follows->getExpression(0), "Plate.amount.get() + 1");
    }
    waits->setExpression(0, oldName + ".amount.get() * 5", false, false);
    ASSERT_FALSE(waits->isExpressionValid(0));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        undoStack()->undo();
        EXPECT_TRUE(waits->isExpressionValid(0));
        undoStack()->redo();
        EXPECT_EQ(waits->getExpression(0), oldName + ".amount.get() * 5");
        EXPECT_FALSE(waits->isExpressionValid(0));
        EXPECT_EQ(adopted->getExpression(0), "Plate.amount.get() * 2");
    }

    // One edited since the redo is the user's, and follows the node.
    adopted->setExpression(0, "Plate.amount.get() * 3", false, true);
    undoStack()->undo();
    EXPECT_EQ(adopted->getExpression(0), oldName + ".amount.get() * 3");
}

/// Keys typed at once after the rename key can still come to the graph's window before the window system has given
/// the keyboard to the popup: they edit the name, and reach none of the graph's shortcuts (Backspace would delete the
/// node being renamed, D disable it). Escape among them closes the popup renaming nothing, and what follows Escape or
/// Return is the graph's again.
TEST_F(GraphTools, KeysTypedBeforeTheRenamePopupHoldsTheKeyboardGoIntoItsName) {
    struct Case {
        std::vector<Qt::Key> typed;
        const char* label;
        bool disabled;
        int steps;
    };
    const Case cases[] = {
        {{Qt::Key_Backspace, Qt::Key_D}, "Blud", false, 1},
        {{Qt::Key_X, Qt::Key_Escape, Qt::Key_D}, "Blur", true, 1},
        {{Qt::Key_Backspace, Qt::Key_Return, Qt::Key_D}, "Blu", true, 2},
    };
    for (const Case& c : cases) {
        const NodePtr blur = createNode("test.Blur", 100, 100);
        blur->setLabel("Blur");
        graph()->selectNode(itemOf(blur), false);
        undoStack()->clear();
        key(Qt::Key_N);
        QPointer<EditNodeNameDialog> dialog = graph()->findChild<EditNodeNameDialog*>();
        ASSERT_TRUE(dialog) << c.label;
        // As the window system hands them over: to the window that still holds the keyboard.
        for (const Qt::Key typed : c.typed) QTest::keyClick(graph(), typed);
        if (dialog && dialog->isVisible()) QTest::keyClick(dialog->getNameEdit(), Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog; }, 3000)) << c.label << ": the popup went";
        EXPECT_EQ(blur->getLabel(), c.label);
        EXPECT_TRUE(blur->isActivated()) << c.label << ": Backspace removed the node";
        EXPECT_EQ(blur->isNodeDisabled(), c.disabled) << c.label;
        EXPECT_EQ(undoStack()->count(), c.steps) << c.label;
    }
}

// The rename popup is centred across the node's corner: for a node at the left of a graph against the left of the
// screen, it stays whole on the screen with the name it edits.
TEST_F(GraphTools, TheRenamePopupOfANodeAtTheEdgeOfTheScreenStaysOnIt) {
    const QRect room = graph()->screen()->availableGeometry();
    graph()->window()->move(room.topLeft());
    QApplication::processEvents();
    const NodePtr blur = createNode("test.Blur", 0, 0);
    const NodeGuiPtr item = itemOf(blur);
    graph()->centerOn(item->sceneBoundingRect().topLeft() + QPointF(graph()->visibleSceneRect().width() / 2 - 2, 0));
    QApplication::processEvents();
    ASSERT_LT(graph()->viewport()->mapToGlobal(graph()->mapFromScene(item->sceneBoundingRect().topLeft())).x(), 20);
    graph()->selectNode(item, false);
    key(Qt::Key_N);
    auto* dialog = graph()->findChild<EditNodeNameDialog*>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    EXPECT_TRUE(room.contains(dialog->frameGeometry())) << dialog->frameGeometry().x();
    QTest::keyClick(dialog->getNameEdit(), Qt::Key_Escape);
    QApplication::processEvents();
}

TEST_F(GraphTools, ABendPointTakesADotThatOneUndoRemoves) {
    const NodePtr ramp = createNode("test.Ramp", 100, 100);
    const NodePtr gain = createNode("test.Gain", 100, 400);
    ASSERT_TRUE(gain->connectInput(ramp, 0));
    QApplication::processEvents();
    QTest::keyPress(graph(), Qt::Key_Control, Qt::ControlModifier);
    Edge* edge = itemOf(gain)->getInputArrow(0);
    ASSERT_TRUE(edge->isBendPointVisible());
    screenshot("bend_point");
    const QPoint bend = graph()->mapFromScene(edge->mapToScene(edge->getMiddlePoint()));
    QTest::keyRelease(graph(), Qt::Key_Control, Qt::NoModifier);
    QTest::keyPress(graph(), Qt::Key_Control, Qt::ControlModifier);
    press(bend);
    moveTo(bend + QPoint(60, 0));
    release(bend + QPoint(60, 0));
    QTest::keyRelease(graph(), Qt::Key_Control, Qt::NoModifier);
    const NodePtr dot = gain->getInput(0);
    ASSERT_NE(dot, nullptr);
    ASSERT_NE(dot, ramp);
    EXPECT_TRUE(dynamic_cast<DotGui*>(itemOf(dot).get()));
    EXPECT_EQ(dot->getInput(0), ramp);
    screenshot("dot_inserted");
    undoStack()->undo();
    undoStack()->undo();
    EXPECT_FALSE(dot->isActivated());
    EXPECT_EQ(gain->getInput(0), ramp);
}

/// A dot put on the connection that a viewer shows on its B side: undoing its making gives the viewer back the sides
/// that it showed before, and redoing it the sides that the dot left.
TEST_F(GraphTools, UndoingADotOnAViewerConnectionGivesBackTheViewerSides) {
    const NodePtr second = createNode("test.Ramp", 400, 100);
    InspectorNode* inspector = viewerFedBy({createNode("test.Ramp", 100, 100), second});
    ASSERT_NE(inspector, nullptr);
    const NodePtr viewer = inspector->shared_from_this();
    inspector->setInputA(0);
    inspector->setInputB(1);
    QApplication::processEvents();
    undoStack()->clear();
    const auto sides = [&] { return sidesOf(inspector); };
    QTest::keyPress(graph(), Qt::Key_Control, Qt::ControlModifier);
    Edge* edge = itemOf(viewer)->getInputArrow(1);
    ASSERT_TRUE(edge->isBendPointVisible());
    press(graph()->mapFromScene(edge->mapToScene(edge->getMiddlePoint())));
    release(graph()->mapFromScene(edge->mapToScene(edge->getMiddlePoint())));
    QTest::keyRelease(graph(), Qt::Key_Control, Qt::NoModifier);
    const NodePtr dot = viewer->getInput(1);
    ASSERT_TRUE(dot && dot != second);
    const std::pair<int, int> left = sides();
    undoStack()->undo();
    ASSERT_FALSE(dot->isActivated());
    EXPECT_EQ(viewer->getInput(1), second);
    EXPECT_EQ(sides(), std::make_pair(0, 1));
    undoStack()->redo();
    EXPECT_EQ(viewer->getInput(1), dot);
    EXPECT_EQ(sides(), left);
}

/// The line of a connection runs on into its source's box; its bend point needs 50 units between the two boxes.
TEST_F(GraphTools, AConnectionTooShortBetweenItsBoxesShowsItsBendPointOnlyOnceTheyMoveApart) {
    const NodePtr ramp = createNode("test.Ramp", 100, 100);
    const NodePtr gain = createNode("test.Gain", 100, 400);
    ASSERT_TRUE(gain->connectInput(ramp, 0));
    const NodeGuiPtr source = itemOf(ramp);
    const NodeGuiPtr dest = itemOf(gain);
    const QPointF top = source->getPos_mt_safe();
    dest->setPosition(top.x(), top.y() + source->getSize().height() + 40);
    QApplication::processEvents();
    Edge* edge = dest->getInputArrow(0);
    ASSERT_GT(edge->line().length(), 50) << "the line reaches into the source's box";
    QTest::keyPress(graph(), Qt::Key_Control, Qt::ControlModifier);
    EXPECT_FALSE(edge->isBendPointVisible()) << "40 units between the boxes";
    dest->setPosition(top.x(), top.y() + source->getSize().height() + 120);
    EXPECT_TRUE(edge->isBendPointVisible()) << "the boxes moved apart while Control is held";
    // Boxes that overlap leave no line between them: the point waits, hidden, rather than stay where it was.
    const QSizeF size = source->getSize();
    for (const QPointF& over : {QPointF(0, 0), QPointF(size.width() / 2, size.height() / 2)}) {
        dest->setPosition(top.x() + over.x(), top.y() + over.y());
        EXPECT_FALSE(edge->isBendPointVisible()) << over.x();
        dest->setPosition(top.x(), top.y() + source->getSize().height() + 120);
        EXPECT_TRUE(edge->isBendPointVisible()) << over.x() << ": apart again";
    }
    // Nor has a free input, cut while Control is held (Control+Z taking the connection back, say).
    ASSERT_NE(gain->disconnectInput(0), -1);
    QApplication::processEvents();
    EXPECT_FALSE(edge->isBendPointVisible()) << "a free input";
    ASSERT_TRUE(gain->connectInput(ramp, 0));
    QApplication::processEvents();
    EXPECT_TRUE(edge->isBendPointVisible()) << "connected again";
    QTest::keyRelease(graph(), Qt::Key_Control, Qt::NoModifier);
    EXPECT_FALSE(edge->isBendPointVisible());

    // Showing the points lays the edges out as the node does, keeping apart the labels of two inputs on one line.
    const NodePtr merge = createNode("test.Merge", 100, 900);
    ASSERT_TRUE(merge->connectInput(gain, 0) && merge->connectInput(gain, 1));
    QApplication::processEvents();
    std::vector<QRectF> labels;
    QTest::keyPress(graph(), Qt::Key_Control, Qt::ControlModifier);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(itemOf(merge)->getInputArrow(i)->isBendPointVisible());
        for (QGraphicsItem* child : itemOf(merge)->getInputArrow(i)->childItems()) {
            if (const auto* text = dynamic_cast<QGraphicsSimpleTextItem*>(child)) labels.push_back(text->sceneBoundingRect());
        }
    }
    QTest::keyRelease(graph(), Qt::Key_Control, Qt::NoModifier);
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_FALSE(labels[0].intersects(labels[1]));
}

TEST_F(GraphTools, ControlDraggingANodeOverAConnectionInsertsIt) {
    const auto [ramp, gain, blur, edge] = makeInsertion();
    ASSERT_TRUE(edge);
    const QPoint over = graph()->mapFromScene(edge->mapToScene(edge->getMiddlePoint()));

    // A node without inputs cannot take the connection's source: it is not offered the occupied input.
    const NodePtr generator = createNode("test.Ramp", 500, 700);
    const QPoint start = viewPointOf(itemOf(generator));
    press(start);
    for (int i = 1; i <= 6; ++i) moveTo(start + (over - start) * i / 6, Qt::LeftButton, Qt::ControlModifier);
    release(over, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(gain->getInput(0), ramp);
    EXPECT_EQ(undoTexts().back(), "Move nodes");
    undoStack()->undo();

    const QPoint from = viewPointOf(itemOf(blur));
    press(from);
    for (int i = 1; i <= 6; ++i) moveTo(from + (over - from) * i / 6, Qt::LeftButton, Qt::ControlModifier);
    screenshot("insert_hint");
    release(over, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(gain->getInput(0), blur);
    EXPECT_EQ(blur->getInput(0), ramp);
    EXPECT_THAT(undoTexts().mid(undoTexts().size() - 2), ElementsAre("Move nodes", "Insert node"));
    undoStack()->undo();
    EXPECT_EQ(gain->getInput(0), ramp);
    EXPECT_EQ(blur->getInput(0), nullptr);
}

TEST_F(GraphTools, ANodeInsertedIntoAConnectionWhoseSourceItAlreadyTakesOnlyFeedsTheConsumer) {
    const auto [ramp, gain, blur, edge] = makeInsertion();
    ASSERT_TRUE(edge);
    const NodePtr merge = createNode("test.Merge", 500, 300);
    ASSERT_TRUE(merge->connectInput(ramp, 0));
    QApplication::processEvents();
    undoStack()->clear();
    InsertNodeCommand* command = InsertNodeCommand::create(graph(), edge, itemOf(merge));
    ASSERT_TRUE(command);
    graph()->pushUndoCommand(command);
    EXPECT_EQ(gain->getInput(0), merge);
    EXPECT_EQ(merge->getInput(0), ramp);
    EXPECT_EQ(merge->getInput(1), nullptr) << "the free input is left free";
    undoStack()->undo();
    EXPECT_EQ(gain->getInput(0), ramp);
    EXPECT_EQ(merge->getInput(0), ramp);
    EXPECT_EQ(merge->getInput(1), nullptr);
    undoStack()->redo();
    EXPECT_EQ(gain->getInput(0), merge);
    EXPECT_EQ(merge->getInput(1), nullptr);
}

/// The undo and the redo of a node put into an input change each input only from what the step found or left there:
/// the sources that a script gave either node since stay.
TEST_F(GraphTools, UndoAndRedoOfANodePutIntoAnInputLeaveWhatAScriptConnectedSince) {
    const NodePtr ramp = createNode("test.Ramp", 100, 100);
    const NodePtr gain = createNode("test.Gain", 100, 400);
    const NodePtr blur = createNode("test.Blur", 400, 100);
    const NodePtr other = createNode("test.Ramp", 700, 100);
    QApplication::processEvents();
    const auto insert = [&] {
        undoStack()->clear();
        InsertNodeCommand* command = InsertNodeCommand::create(graph(), itemOf(gain)->getInputArrow(0), itemOf(blur));
        ASSERT_TRUE(command);
        graph()->pushUndoCommand(command);
        ASSERT_EQ(gain->getInput(0), blur);
    };

    // Onto a free input.
    insert();
    ASSERT_EQ(blur->getInput(0), nullptr);
    ASSERT_TRUE(gain->replaceInput(other, 0));
    ASSERT_TRUE(blur->connectInput(other, 0));
    undoStack()->undo();
    EXPECT_EQ(gain->getInput(0), other);
    EXPECT_EQ(blur->getInput(0), other);
    ASSERT_TRUE(gain->replaceInput(blur, 0));
    ASSERT_NE(blur->disconnectInput(0), -1);
    undoStack()->redo();
    undoStack()->undo();
    EXPECT_EQ(gain->getInput(0), nullptr) << "without an edit in between, the input is free again";
    ASSERT_TRUE(gain->connectInput(other, 0));
    undoStack()->redo();
    EXPECT_EQ(gain->getInput(0), other);

    // Into a connection.
    ASSERT_TRUE(gain->replaceInput(ramp, 0));
    insert();
    ASSERT_EQ(blur->getInput(0), ramp);
    ASSERT_TRUE(gain->replaceInput(other, 0));
    undoStack()->undo();
    EXPECT_EQ(gain->getInput(0), other);
    EXPECT_EQ(blur->getInput(0), nullptr) << "the connection that the step made goes";
    ASSERT_TRUE(gain->replaceInput(ramp, 0));
    ASSERT_TRUE(blur->connectInput(other, 0));
    undoStack()->redo();
    EXPECT_EQ(gain->getInput(0), blur);
    EXPECT_EQ(blur->getInput(0), other);
    undoStack()->undo();
    EXPECT_EQ(gain->getInput(0), ramp);
}

TEST_F(GraphTools, ANodeInsertedIntoAViewersConnectionLeavesTheOtherInputThatShowedIt) {
    const NodePtr ramp = createNode("test.Ramp", 100, 100);
    const NodePtr blur = createNode("test.Blur", 400, 100);
    const NodePtr viewer = createNode(kPluginIdViewer, 100, 400);
    ASSERT_TRUE(viewer->connectInput(ramp, 0));
    ASSERT_TRUE(viewer->connectInput(blur, 1));
    QApplication::processEvents();
    undoStack()->clear();
    InsertNodeCommand* command = InsertNodeCommand::create(graph(), itemOf(viewer)->getInputArrow(0), itemOf(blur));
    ASSERT_TRUE(command);
    graph()->pushUndoCommand(command);
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(viewer->getInput(0), blur) << pass;
        EXPECT_EQ(viewer->getInput(1), nullptr) << pass << ": a viewer shows a node on one input only";
        EXPECT_EQ(blur->getInput(0), ramp) << pass;
        undoStack()->undo();
        EXPECT_EQ(viewer->getInput(0), ramp) << pass;
        EXPECT_EQ(viewer->getInput(1), blur) << pass;
        EXPECT_EQ(blur->getInput(0), nullptr) << pass;
        undoStack()->redo();
    }
}

/// A node announces its inputs again (a group's Input node renamed, say) while one of its edges is dragged or is
/// offered to a dragged node: the graph lets go of the old edge, and the release connects nothing through it.
TEST_F(GraphTools, EdgesRebuiltDuringADragEndTheDragAndItsHint) {
    const auto [ramp, gain, blur, edge] = makeInsertion();
    ASSERT_TRUE(edge);
    const int steps = undoStack()->count();

    const QPoint edgeEnd = graph()->mapFromScene(edge->mapToScene(edge->line().p2()));
    const QPoint nearEnd = edgeEnd + (graph()->mapFromScene(edge->mapToScene(edge->line().p1())) - edgeEnd) / 4;
    const QPoint onBlur = viewPointOf(itemOf(blur));
    press(nearEnd);
    moveTo(nearEnd + (onBlur - nearEnd) / 2);
    gain->initializeInputs();
    moveTo(onBlur);
    release(onBlur);
    QApplication::processEvents();
    EXPECT_EQ(gain->getInput(0), ramp) << "the dragged edge went: the drop connects nothing";
    EXPECT_EQ(undoStack()->count(), steps);

    Edge* rebuilt = itemOf(gain)->getInputArrow(0);
    ASSERT_TRUE(rebuilt);
    const QPoint over = graph()->mapFromScene(rebuilt->mapToScene(rebuilt->getMiddlePoint()));
    const QPoint from = viewPointOf(itemOf(blur));
    press(from);
    for (int i = 1; i <= 6; ++i) moveTo(from + (over - from) * i / 6, Qt::LeftButton, Qt::ControlModifier);
    ASSERT_TRUE(rebuilt->isHighlighted()) << "the connection is offered to the node";
    gain->initializeInputs();
    release(over, Qt::LeftButton, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(gain->getInput(0), ramp) << "the offered edge went: the release inserts nothing";
    EXPECT_EQ(blur->getInput(0), nullptr);
    EXPECT_EQ(undoTexts().back(), "Move nodes");
}

/// A node deleted while it is dragged over a connection takes the offer of that connection with it: the connection
/// is no longer shown as the target, and the release inserts nothing.
TEST_F(GraphTools, ANodeDeletedDuringADragEndsItsHint) {
    const auto [ramp, gain, blur, edge] = makeInsertion();
    ASSERT_TRUE(edge);
    const QPoint over = graph()->mapFromScene(edge->mapToScene(edge->getMiddlePoint()));
    const QPoint from = viewPointOf(itemOf(blur));
    press(from);
    for (int i = 1; i <= 6; ++i) moveTo(from + (over - from) * i / 6, Qt::LeftButton, Qt::ControlModifier);
    ASSERT_TRUE(edge->isHighlighted());
    key(Qt::Key_Backspace);
    ASSERT_FALSE(blur->isActivated());
    release(over, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_FALSE(edge->isHighlighted());
    EXPECT_EQ(gain->getInput(0), ramp);
    EXPECT_EQ(undoTexts().back(), "Remove node");
}

TEST_F(GraphTools, SwitchingInputsIsAStepOfItsOwn) {
    const NodePtr a = createNode("test.Ramp", 100, 100);
    const NodePtr b = createNode("test.Ramp", 300, 100);
    const NodePtr merge = createNode("test.Merge", 200, 300);
    ASSERT_TRUE(merge->connectInput(a, 0));
    ASSERT_TRUE(merge->connectInput(b, 1));
    graph()->selectNode(itemOf(merge), false);
    key(Qt::Key_X, Qt::ShiftModifier);
    EXPECT_EQ(merge->getInput(0), b);
    EXPECT_EQ(merge->getInput(1), a);
    EXPECT_EQ(undoTexts().back(), "Switch Inputs 1 and 2");
    undoStack()->undo();
    EXPECT_EQ(merge->getInput(0), a);
    EXPECT_EQ(merge->getInput(1), b);

    // Nodes without two inputs to switch leave no step.
    const int steps = undoStack()->index();
    graph()->setSelection({itemOf(a), itemOf(b)});
    key(Qt::Key_X, Qt::ShiftModifier);
    EXPECT_EQ(undoStack()->index(), steps);
    EXPECT_TRUE(undoStack()->canRedo()) << "the switch undone is still there to redo";
}

/// A switch undone or redone after a script rewired the node would move the script's source to the other input and
/// lose the one it replaced: the node is left as the script made it.
TEST_F(GraphTools, UndoAndRedoOfASwitchLeaveInputsThatAScriptChangedSince) {
    const NodePtr a = createNode("test.Ramp", 100, 100);
    const NodePtr b = createNode("test.Ramp", 300, 100);
    const NodePtr c = createNode("test.Ramp", 500, 100);
    const NodePtr merge = createNode("test.Merge", 200, 300);
    ASSERT_TRUE(merge->connectInput(a, 0));
    ASSERT_TRUE(merge->connectInput(b, 1));
    graph()->selectNode(itemOf(merge), false);
    key(Qt::Key_X, Qt::ShiftModifier);
    ASSERT_EQ(merge->getInput(0), b);
    ASSERT_TRUE(merge->replaceInput(c, 0));
    undoStack()->undo();
    EXPECT_EQ(merge->getInput(0), c);
    EXPECT_EQ(merge->getInput(1), a);

    ASSERT_TRUE(merge->replaceInput(b, 0));
    undoStack()->redo();
    undoStack()->undo();
    ASSERT_EQ(merge->getInput(0), a) << "without an edit in between, the switch goes both ways";
    ASSERT_TRUE(merge->replaceInput(c, 1));
    undoStack()->redo();
    EXPECT_EQ(merge->getInput(0), a);
    EXPECT_EQ(merge->getInput(1), c);

    // An input that the switch did not exchange is the script's to change: the switch still goes both ways.
    const NodePtr viewer = createNode(kPluginIdViewer, 400, 500);
    ASSERT_TRUE(viewer->connectInput(a, 0));
    ASSERT_TRUE(viewer->connectInput(b, 1));
    graph()->selectNode(itemOf(viewer), false);
    key(Qt::Key_X, Qt::ShiftModifier);
    ASSERT_EQ(viewer->getInput(0), b);
    ASSERT_TRUE(viewer->connectInput(c, 2));
    undoStack()->undo();
    EXPECT_EQ(viewer->getInput(0), a);
    EXPECT_EQ(viewer->getInput(1), b);
    EXPECT_EQ(viewer->getInput(2), c);
    ASSERT_TRUE(viewer->disconnectInput(2) != -1);
    undoStack()->redo();
    EXPECT_EQ(viewer->getInput(0), b);
    EXPECT_EQ(viewer->getInput(1), a);
}

TEST_F(GraphTools, MiddleDragAndAltDragPanWithoutTouchingTheSelection) {
    const NodePtr ramp = createNode("test.Ramp", 100, 100);
    graph()->selectNode(itemOf(ramp), false);
    const QPointF before = graph()->mapFromScene(itemOf(ramp)->mapToScene(QPointF(0, 0)));
    const QPoint from(400, 300);
    const auto pan = [&](Qt::MouseButton button, Qt::KeyboardModifiers mods, QPoint by) {
        moveTo(from, Qt::NoButton);
        press(from, button, mods);
        for (int i = 1; i <= 4; ++i) moveTo(from + by * i / 4, button, mods);
        release(from + by, button, mods);
    };
    pan(Qt::MiddleButton, Qt::NoModifier, QPoint(40, 20));
    const QPointF afterMiddle = graph()->mapFromScene(itemOf(ramp)->mapToScene(QPointF(0, 0)));
    EXPECT_NEAR(afterMiddle.x() - before.x(), 40, 1.5);
    EXPECT_NEAR(afterMiddle.y() - before.y(), 20, 1.5);
    pan(Qt::LeftButton, Qt::AltModifier, QPoint(-40, 0));
    const QPointF afterAlt = graph()->mapFromScene(itemOf(ramp)->mapToScene(QPointF(0, 0)));
    EXPECT_NEAR(afterAlt.x(), before.x(), 1.5);
    EXPECT_EQ(graph()->getSelectedNodes(), NodesGuiList{itemOf(ramp)});
    EXPECT_EQ(itemOf(ramp)->getPos_mt_safe(), QPointF(100, 100)) << "the node did not move in the graph";
}

TEST_F(GraphTools, DoubleClickOpensTheNodePanelAndDeletionUndoneOpensItAgain) {
    const NodePtr blur = createNode("test.Blur", 100, 100);
    const NodePtr dot = createNode(kPluginIdDot, 400, 100);
    itemOf(blur)->setVisibleSettingsPanel(false);
    itemOf(dot)->setVisibleSettingsPanel(false);
    QTest::mouseDClick(graph()->viewport(), Qt::LeftButton, Qt::NoModifier, viewPointOf(itemOf(blur)));
    ASSERT_NE(itemOf(blur)->getSettingsPanel(), nullptr);
    EXPECT_TRUE(itemOf(blur)->isSettingsPanelVisible());
    QTest::mouseDClick(graph()->viewport(), Qt::LeftButton, Qt::NoModifier, viewPointOf(itemOf(dot)));
    EXPECT_FALSE(itemOf(dot)->isSettingsPanelVisible()) << "a dot shows nothing in a panel";

    graph()->selectNode(itemOf(blur), false);
    key(Qt::Key_Backspace);
    EXPECT_FALSE(itemOf(blur)->isSettingsPanelVisible()) << "a removed node's panel closes";
    undoStack()->undo();
    EXPECT_TRUE(itemOf(blur)->isSettingsPanelVisible()) << "and opens again with the node";
}

TEST_F(GraphTools, TheCompleterListsTypedLettersInOrderHeaviestFirst) {
    QDialog dialog;
    const std::multimap<int, std::pair<QString, QString>> entries = {
        {0, {"Merge", "Merge  [Merge]"}}, {0, {"Mirror", "Mirror  [Transform]"}}, {3, {"MergeDepth", "MergeDepth  [Deep]"}},
        {0, {"Grade", "Grade  [Color]"}}};
    CompleterLineEdit edit(entries, false, &dialog);
    dialog.show();
    edit.filterText("mrg");
    EXPECT_THAT(edit.getListedEntries(), ElementsAre("MergeDepth  [Deep]", "Merge  [Merge]"))
        << "m, r, g in that order, any case, the most used first";
    edit.filterText("");
    EXPECT_THAT(edit.getListedEntries(),
                ElementsAre("MergeDepth  [Deep]", "Grade  [Color]", "Mirror  [Transform]", "Merge  [Merge]"))
        << "equal weights in the reverse of their adding order";
    edit.filterText("[");
    EXPECT_TRUE(edit.getListedEntries().isEmpty()) << "a pattern that does not compile lists nothing";
}

TEST_F(GraphTools, TheCompletionListIsAsTallAsItsEntriesUpToAMaximum) {
    QDialog dialog;
    std::multimap<int, std::pair<QString, QString>> entries = {{0, {"Blur", "Blur  [Filter]"}},
                                                               {0, {"Bloom", "Bloom  [Filter]"}}};
    for (int i = 0; i < 40; ++i) {
        const QString name = QStringLiteral("Grade%1").arg(i);
        entries.emplace(0, std::make_pair(name, name + "  [Color]"));
    }
    CompleterLineEdit edit(entries, false, &dialog);
    dialog.show();
    edit.showCompleter();
    QListView* list = edit.getView();
    const int row = list->sizeHintForRow(0);
    ASSERT_GT(row, 0);
    // Every listed row is in view, with no empty space under the last one beyond a row.
    for (const char* typed : {"bl", "blu", "grade3"}) {
        edit.setText(typed);
        QApplication::processEvents();
        const int rows = int(edit.getListedEntries().size());
        ASSERT_GT(rows, 0) << typed;
        const int shown = list->viewport()->height();
        EXPECT_GE(shown, rows * row) << typed << ": every entry fits";
        EXPECT_LT(shown, (rows + 1) * row) << typed << ": the list is no taller than its entries";
    }
    // A long list stops at its maximum height and scrolls.
    edit.setText("");
    edit.showCompleter();
    QApplication::processEvents();
    EXPECT_EQ(edit.getListedEntries().size(), 42);
    EXPECT_LT(list->height(), 42 * row);
    EXPECT_GE(list->height(), 10 * row);
    EXPECT_TRUE(list->verticalScrollBar()->isVisible());
}

TEST_F(GraphTools, TheCompletionListShowsItsLongestNameWholeWithoutScrollingSideways) {
    QDialog dialog;
    std::multimap<int, std::pair<QString, QString>> entries = {
        {0, {"Blur", "Blur  [Filter]"}},
        {0, {"BilateralGuidedSmoothing", "BilateralGuidedSmoothingWithEdges  [Filter/Noise Reduction]"}}};
    for (int i = 0; i < 20; ++i) {
        const QString name = QStringLiteral("Grade%1").arg(i);
        entries.emplace(0, std::make_pair(name, name + "  [Color]"));
    }
    auto* layout = new QVBoxLayout(&dialog);
    auto* edit = new CompleterLineEdit(entries, false, &dialog);
    layout->addWidget(edit);
    dialog.show();
    QApplication::processEvents();
    edit->showCompleter();
    QApplication::processEvents();
    QListView* list = edit->getView();
    ASSERT_TRUE(list->isVisible());
    EXPECT_EQ(list->width(), edit->width()) << "the list is as wide as its field";
    EXPECT_LE(list->sizeHintForColumn(0), list->viewport()->width()) << "the longest name fits";
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(list->verticalScrollBar()->isVisible()) << "a long list still scrolls down";
}

/// The creation popup opens about the mouse, which in the graph is often near the bottom of the screen: the list of
/// choices then opens above the field rather than beyond the screen.
TEST_F(GraphTools, TheCompletionListStaysOnTheScreenNearItsBottom) {
    std::multimap<int, std::pair<QString, QString>> entries;
    for (int i = 0; i < 12; ++i) {
        const QString name = QStringLiteral("Blur%1").arg(i);
        entries.emplace(0, std::make_pair(name, name + "  [Filter]"));
    }
    const QScreen* screen = graph()->screen();
    ASSERT_TRUE(screen);
    const QRect room = screen->availableGeometry();
    for (const int fromBottom : {400, 60}) {
        QDialog dialog(nullptr, Qt::Dialog | Qt::FramelessWindowHint);
        CompleterLineEdit edit(entries, false, &dialog);
        dialog.move(room.left() + 100, room.bottom() - fromBottom);
        dialog.show();
        QApplication::processEvents();
        edit.showCompleter();
        QApplication::processEvents();
        QListView* list = edit.getView();
        ASSERT_TRUE(list->isVisible());
        const QRect field(edit.mapToGlobal(QPoint(0, 0)), edit.size());
        EXPECT_TRUE(room.contains(list->frameGeometry())) << fromBottom;
        EXPECT_FALSE(list->frameGeometry().intersects(field)) << fromBottom << ": the list leaves the field in view";
        if (fromBottom == 400) {
            EXPECT_GE(list->y(), field.bottom()) << "with room below, the list drops";
        }
    }
}

TEST_F(GraphTools, ReturnTakesAWholeLabelTypedOverLongerOnesThatHoldItsLetters) {
    QDialog dialog;
    // The longer label sorts first among equal weights and is also the heavier one here.
    const std::multimap<int, std::pair<QString, QString>> entries = {
        {0, {"Roto", "Roto  [Draw]"}}, {2, {"RotoPaint", "RotoPaint  [Draw]"}}, {0, {"Rotate", "Rotate  [Transform]"}}};
    CompleterLineEdit edit(entries, false, &dialog);
    dialog.show();
    const std::vector<std::pair<QString, QString>> cases = {
        {"Roto", "Roto  [Draw]"}, {"roto", "Roto  [Draw]"}, {"RotoPaint", "RotoPaint  [Draw]"},
        {"Rot", "RotoPaint  [Draw]"}};  // no whole label: the top of the list
    for (const auto& [typed, created] : cases) {
        edit.setText(typed);
        edit.showCompleter();
        QTest::keyClick(&edit, Qt::Key_Return);
        EXPECT_EQ(edit.text().toStdString(), created.toStdString()) << typed.toStdString();
    }
    // Moving off the highlighted label with the arrows takes the row moved to.
    edit.setText("Roto");
    edit.showCompleter();
    QTest::keyClick(&edit, Qt::Key_Up);
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_EQ(edit.text().toStdString(), "RotoPaint  [Draw]");
}

TEST_F(GraphTools, AMergeHintMakesTheMergeInTheSameStepAsTheMove) {
    const NodePtr b = createNode("test.Ramp", 100, 100);
    const NodePtr a = createNode("test.Ramp", 400, 100);
    QApplication::processEvents();
    const QPointF aBefore = itemOf(a)->getPos_mt_safe();
    const QPoint from = viewPointOf(itemOf(a));
    const QPoint to = viewPointOf(itemOf(b)) + QPoint(60, 0);
    const Qt::KeyboardModifiers mods = Qt::ShiftModifier | Qt::ControlModifier;
    press(from);
    for (int i = 1; i <= 6; ++i) moveTo(from + (to - from) * i / 6, Qt::LeftButton, mods);
    screenshot("merge_hint");
    release(to, Qt::LeftButton, mods);
    const NodePtr merge = nodeLabelled("Merge1");
    ASSERT_NE(merge, nullptr);
    EXPECT_EQ(merge->getInput(merge->getInputNumberFromLabel("A")), a);
    EXPECT_EQ(merge->getInput(merge->getInputNumberFromLabel("B")), b);
    EXPECT_GT(itemOf(a)->getPos_mt_safe().x(), itemOf(b)->getPos_mt_safe().x()) << "to the right of the candidate";
    EXPECT_GT(itemOf(merge)->getPos_mt_safe().y(), itemOf(b)->getPos_mt_safe().y()) << "below the two";
    screenshot("merged");

    undoStack()->undo();
    EXPECT_FALSE(merge->isActivated()) << "one undo takes the merge away";
    EXPECT_EQ(itemOf(a)->getPos_mt_safe(), aBefore) << "and the move";
}

/// A backdrop is a frame, not an image to merge with: a node dragged with Shift and Control inside one is only moved.
TEST_F(GraphTools, ANodeDraggedWithShiftAndControlInsideABackdropIsNotMergedWithIt) {
    CreateNodeArgs args(kPluginIdBackdrop, app()->getProject());
    const NodePtr backdrop = app()->createNode(args);
    ASSERT_NE(backdrop, nullptr);
    itemOf(backdrop)->setPosition(50, 50);
    itemOf(backdrop)->resize(600, 500, false, false);
    const NodePtr a = createNode("test.Ramp", 200, 250);
    QApplication::processEvents();
    undoStack()->clear();
    const QPoint from = viewPointOf(itemOf(a));
    const QPoint to = from + QPoint(40, 20);
    const Qt::KeyboardModifiers mods = Qt::ShiftModifier | Qt::ControlModifier;
    press(from);
    for (int i = 1; i <= 6; ++i) moveTo(from + (to - from) * i / 6, Qt::LeftButton, mods);
    EXPECT_NE(itemOf(backdrop)->getStateIndicatorColor(), QColor(Qt::green));
    release(to, Qt::LeftButton, mods);
    EXPECT_EQ(nodeLabelled("Merge1"), nullptr);
    EXPECT_EQ(undoTexts(), QStringList{"Move nodes"});
    EXPECT_TRUE(itemOf(backdrop)->mapToScene(itemOf(backdrop)->boundingRect()).boundingRect().contains(
        itemOf(a)->mapToScene(itemOf(a)->boundingRect()).boundingRect()))
        << "the node stays where the drag left it, inside the frame";
}

/// A viewer shows images and gives none, and a group's Output node hands its image to the group alone: dragged with
/// Shift and Control beside a node, or with a node dragged beside them, nothing is merged. A writer is merged when
/// dragged only.
TEST_F(GraphTools, NeitherAViewerNorAnOutputNodeFeedsAMergeHint) {
    const Qt::KeyboardModifiers mods = Qt::ShiftModifier | Qt::ControlModifier;
    for (const char* id : {kPluginIdViewer, kPluginIdOutput}) {
        for (const bool draggedIsIt : {true, false}) {
            const NodePtr ramp = createNode("test.Ramp", 100, 100);
            const NodePtr other = createNode(id, 400, 100);
            ASSERT_NE(other, nullptr) << id;
            QApplication::processEvents();
            undoStack()->clear();
            const NodePtr dragged = draggedIsIt ? other : ramp;
            const NodePtr still = draggedIsIt ? ramp : other;
            const QPoint from = viewPointOf(itemOf(dragged));
            const QPoint to = viewPointOf(itemOf(still)) + QPoint(60, 0);
            press(from);
            for (int i = 1; i <= 6; ++i) moveTo(from + (to - from) * i / 6, Qt::LeftButton, mods);
            EXPECT_NE(itemOf(still)->getStateIndicatorColor(), QColor(Qt::green)) << id << draggedIsIt;
            release(to, Qt::LeftButton, mods);
            EXPECT_EQ(nodeLabelled("Merge1"), nullptr) << id << draggedIsIt;
            EXPECT_EQ(undoTexts(), QStringList{"Move nodes"}) << id << draggedIsIt;
            ramp->destroyNode(true, false);
            other->destroyNode(true, false);
            QApplication::processEvents();
        }
    }

    // A writer passes its image on: dragged beside a node it feeds the merge, though it is never offered as one.
    const NodePtr ramp = createNode("test.Ramp", 100, 100);
    const NodePtr writer = createNode("test.OutputGain", 400, 100);
    ASSERT_TRUE(writer->isOutputNode());
    QApplication::processEvents();
    const auto drag = [&](const NodePtr& dragged, const NodePtr& still) {
        const QPoint from = viewPointOf(itemOf(dragged));
        const QPoint to = viewPointOf(itemOf(still)) + QPoint(60, 0);
        press(from);
        for (int i = 1; i <= 6; ++i) moveTo(from + (to - from) * i / 6, Qt::LeftButton, mods);
        release(to, Qt::LeftButton, mods);
    };
    drag(ramp, writer);
    EXPECT_EQ(nodeLabelled("Merge1"), nullptr) << "a writer is no candidate";
    drag(writer, ramp);
    const NodePtr merge = nodeLabelled("Merge1");
    ASSERT_NE(merge, nullptr) << "the dragged writer feeds the merge";
    EXPECT_EQ(merge->getInput(merge->getInputNumberFromLabel("A")), writer);
    EXPECT_EQ(merge->getInput(merge->getInputNumberFromLabel("B")), ramp);
}

/// Only the node that a release would merge with shows the merge hint, and none once the drag leaves every candidate.
TEST_F(GraphTools, OnlyTheMergeCandidateOfTheMomentShowsTheHint) {
    const NodePtr left = createNode("test.Ramp", 100, 100);
    const NodePtr right = createNode("test.Ramp", 100 + itemOf(left)->getSize().width() + 20, 100);
    const NodePtr dragged = createNode("test.Ramp", 180, 500);
    QApplication::processEvents();
    const auto hinted = [&] {
        std::vector<std::string> labels;
        for (const NodePtr& node : {left, right, dragged}) {
            if (itemOf(node)->isMergeHintActive()) labels.push_back(node->getLabel());
        }
        return labels;
    };
    const Qt::KeyboardModifiers merge = Qt::ShiftModifier | Qt::ControlModifier;
    const QPoint from = viewPointOf(itemOf(dragged));
    // Between the two, touching both.
    const QPoint between = (viewPointOf(itemOf(left)) + viewPointOf(itemOf(right))) / 2;
    const QPoint onLeft = viewPointOf(itemOf(left)) + QPoint(0, 30);
    press(from);
    for (int i = 1; i <= 6; ++i) moveTo(from + (onLeft - from) * i / 6, Qt::LeftButton, merge);
    ASSERT_EQ(hinted(), (std::vector<std::string>{left->getLabel(), dragged->getLabel()}));
    for (int i = 1; i <= 3; ++i) moveTo(onLeft + (between - onLeft) * i / 3, Qt::LeftButton, merge);
    const std::vector<std::string> both = hinted();
    ASSERT_EQ(both.size(), 2u) << "one candidate and the dragged node: " << testing::PrintToString(both);
    EXPECT_EQ(both.back(), dragged->getLabel());
    const QPoint away = from + QPoint(300, 0);
    for (int i = 1; i <= 4; ++i) moveTo(between + (away - between) * i / 4, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_TRUE(hinted().empty()) << "an edge search that finds nothing clears the merge hint";
    release(away, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(nodeLabelled("Merge1"), nullptr);
}

/// A release ends every hint of its drag: a merge hint left behind by an insertion is not carried out by a later
/// plain drag.
TEST_F(GraphTools, AReleaseThatInsertsANodeLeavesNoMergeHintForTheNextDrag) {
    const auto [ramp, gain, blur, edge] = makeInsertion();
    ASSERT_TRUE(edge);
    const QPointF middle = edge->mapToScene(edge->getMiddlePoint());
    const QSize size = itemOf(blur)->getSize();
    // Beside the connection: a node dropped on the connection touches it.
    const NodePtr candidate = createNode("test.Ramp", middle.x() + size.width() / 2. + 5, middle.y() - size.height() / 2.);
    QApplication::processEvents();
    const QPoint over = graph()->mapFromScene(middle);
    const QPoint from = viewPointOf(itemOf(blur));
    press(from);
    for (int i = 1; i <= 6; ++i) {
        moveTo(from + (over - from) * i / 6, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier);
    }
    const auto hinted = [&] {
        int count = 0;
        for (const NodePtr& node : {ramp, gain, blur, candidate}) count += itemOf(node)->isMergeHintActive() ? 1 : 0;
        return count;
    };
    ASSERT_EQ(hinted(), 2) << "merge mode offers a node to merge with";
    moveTo(over + QPoint(1, 0), Qt::LeftButton, Qt::ControlModifier);
    moveTo(over, Qt::LeftButton, Qt::ControlModifier);
    release(over, Qt::LeftButton, Qt::ControlModifier);
    ASSERT_EQ(gain->getInput(0), blur) << "edge mode inserts the node";
    EXPECT_EQ(hinted(), 0);

    const QPoint start = viewPointOf(itemOf(blur));
    drag(start, start + QPoint(0, 40));
    EXPECT_EQ(nodeLabelled("Merge1"), nullptr) << "a plain drag merges nothing";
}

TEST_F(GraphTools, ALockedPythonPluginGraphTakesNoEditsUntilItsLockIsPressed) {
    CreateNodeArgs groupArgs(kPluginIdGroup, app()->getProject());
    groupArgs.setProperty<bool>(kCreateNodeArgsPropNodeGroupDisableCreateInitialNodes, true);
    const NodePtr group = app()->createNode(groupArgs);
    ASSERT_NE(group, nullptr);
    auto* groupEffect = group->isEffectGroup();
    group->setPluginPythonModule("/plugs/Sharpen.py");
    group->setPyPlugEdited(false);
    groupEffect->setSubGraphEditable(true);
    ASSERT_FALSE(group->hasPyPlugBeenEdited());

    Gui window(nullptr);
    window.resize(700, 500);
    QGraphicsScene scene;
    scene.setItemIndexMethod(QGraphicsScene::NoIndex);
    const NodeCollectionPtr inside(group->getEffectInstance(), groupEffect);
    auto* locked = new NodeGraph(&window, inside, &scene, &window);
    window.setCentralWidget(locked);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    CreateNodeArgs backdropArgs(kPluginIdBackdrop, inside);
    const NodePtr backdrop = app()->createNode(backdropArgs);
    ASSERT_NE(backdrop, nullptr);
    const NodeGuiPtr frame = itemOf(backdrop);
    locked->clearSelection();
    frame->setPosition(100, 100);
    QApplication::processEvents();
    const QImage shot = locked->viewport()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(5, shot.height() - 5).red(), shot.pixelColor(5, shot.height() - 5).green());
    EXPECT_GT(shot.pixelColor(5, shot.height() - 5).red(), 90) << "the grey mask lies over the graph";
    // The lock's orange frame ends 5 pixels short of the right edge of the graph's drawing area (inside the view's
    // frame), its icon 10 pixels.
    int orangeEnd = -1;
    for (int x = 0; x < shot.width(); ++x) {
        if (shot.pixelColor(x, 10).red() > 200 && shot.pixelColor(x, 10).blue() < 80) orangeEnd = x;
    }
    EXPECT_EQ(orangeEnd, shot.width() - 6);

    const auto send = [&](QEvent::Type type, QPoint pos, Qt::MouseButtons buttons) {
        QMouseEvent event(type, pos, locked->viewport()->mapToGlobal(pos),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(locked->viewport(), &event);
    };
    const QPoint name = locked->mapFromScene(frame->mapToScene(QPointF(frame->boundingRect().width() / 2, 5)));
    send(QEvent::MouseButtonPress, name, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, name, Qt::NoButton);
    EXPECT_TRUE(locked->getSelectedNodes().empty()) << "clicks select nothing";
    const QSize before = frame->getSize();
    const int steps = locked->getUndoStack()->count();
    const QPoint corner = locked->mapFromScene(frame->mapToScene(frame->boundingRect().bottomRight() - QPointF(3, 3)));
    send(QEvent::MouseButtonPress, corner, Qt::LeftButton);
    send(QEvent::MouseMove, corner + QPoint(60, 40), Qt::LeftButton);
    EXPECT_NE(locked->cursor().shape(), Qt::SizeFDiagCursor) << "no resize starts while locked";
    send(QEvent::MouseButtonRelease, corner + QPoint(60, 40), Qt::NoButton);
    EXPECT_EQ(frame->getSize(), before) << "no resize while locked";
    EXPECT_EQ(locked->getUndoStack()->count(), steps);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(locked, &enter);
    QTest::keyClick(locked, Qt::Key_Tab);
    EXPECT_EQ(locked->findChild<NodeCreationDialog*>(), nullptr) << "Tab offers no node to create in it";
    // A selection rectangle dragged over the mask keeps its outline.
    const int bottom = locked->viewport()->height();
    const QPoint from(20, bottom - 80);
    const QPoint to(120, bottom - 20);
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    const QImage band = locked->viewport()->grab().toImage();
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    int darkest = 255;
    for (int y = from.y() - 1; y <= from.y() + 1; ++y) darkest = std::min(darkest, band.pixelColor(70, y).red());
    EXPECT_LT(darkest, 60) << "the outline of the rectangle shows";

    send(QEvent::MouseButtonPress, QPoint(locked->width() - 15, 12), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPoint(locked->width() - 15, 12), Qt::NoButton);
    EXPECT_TRUE(group->hasPyPlugBeenEdited()) << "the lock unlocks";
    send(QEvent::MouseButtonPress, name, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, name, Qt::NoButton);
    EXPECT_EQ(locked->getSelectedNodes().size(), 1u);
    locked->getUndoStack()->clear();
    backdrop->destroyNode(true, false);
    locked->invalidateAllNodesParenting();
}

}  // namespace
}  // namespace Ombrix::Test
