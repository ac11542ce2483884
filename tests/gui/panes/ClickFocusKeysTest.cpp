#include <QKeyEvent>
#include <QLineEdit>
#include <QUndoGroup>
#include <QUndoStack>

#include "tests/gui/panes/PaneFixture.h"

namespace Ombrix::Test {
namespace {

class ClickFocusKeys : public PaneFixture {
protected:
    /// The graph on the left and, on the right, the properties with a field above the curve editor; the graph and
    /// the curve editor take the keys when clicked.
    struct ThreePanes {
        TestPanel* graph;
        QLineEdit* field;
        TabWidget* below;
        TestPanel* curves;
    };
    ThreePanes addThreePanes() {
        TestPanel* graph = addPanel(firstPane(), QStringLiteral("graph"));
        graph->setFocusPolicy(Qt::ClickFocus);
        TabWidget* right = firstPane()->splitHorizontally(false);
        TestPanel* properties = addPanel(right, QStringLiteral("properties"));
        auto* field = new QLineEdit(properties);
        field->show();
        TabWidget* below = right->splitVertically(false);
        TestPanel* curves = addPanel(below, QStringLiteral("curves"));
        curves->setFocusPolicy(Qt::ClickFocus);
        return {graph, field, below, curves};
    }
};

/// Counts the key events of one type that reach a widget.
class KeyCounter : public QObject {
public:
    explicit KeyCounter(QEvent::Type type) : _type(type) {}
    int count = 0;

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == _type) ++count;
        return false;
    }

private:
    QEvent::Type _type;
};

// A key that no panel took reaches the window, which hands it to the click-focus panel, unless that panel is the
// one it came from: then it would only go round in a circle.
TEST_F(ClickFocusKeys, TheWindowRelaysAnUncaughtKeyToTheClickFocusPanelUnlessItCameFromThere) {
    TestPanel* focused = addPanel(firstPane(), QStringLiteral("focused"));
    TestPanel* other = addPanel(firstPane(), QStringLiteral("other"));
    focused->takeClickFocus();
    ASSERT_EQ(gui->getCurrentPanelFocus(), focused);

    const struct {
        const char* name;
        QEvent::Type type;
        void (PanelWidget::*report)(QKeyEvent*);
    } cases[] = {{"press", QEvent::KeyPress, &PanelWidget::handleUnCaughtKeyPressEvent},
                 {"release", QEvent::KeyRelease, &PanelWidget::handleUnCaughtKeyUpEvent}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeyCounter counter(c.type);
        focused->installEventFilter(&counter);
        const auto reachWindow = [&](PanelWidget* from) {
            QKeyEvent key(c.type, Qt::Key_F35, Qt::NoModifier);
            (from->*c.report)(&key);
            QApplication::sendEvent(gui.get(), &key);
        };

        reachWindow(other);
        EXPECT_EQ(counter.count, 1) << "a key left by another panel goes to the click-focus panel";
        reachWindow(focused);
        EXPECT_EQ(counter.count, 1) << "a key left by the click-focus panel is not sent back to it";
        reachWindow(other);
        EXPECT_EQ(counter.count, 2);
        focused->removeEventFilter(&counter);
    }
}

// A floating window is a window of its own: a key that none of its panels took is handed to the main window, so that
// the main window's shortcuts work there too. A docked panel's key gets there by itself and is not sent again.
TEST_F(ClickFocusKeys, OnlyAFloatingWindowsPanelHandsAnUncaughtKeyToTheMainWindow) {
    TestPanel* docked = addPanel(firstPane(), QStringLiteral("docked"));
    TestPanel* floated = addPanel(firstPane(), QStringLiteral("floated"));
    firstPane()->setCurrentWidget(floated);
    firstPane()->floatCurrentWidget();
    settle();
    ASSERT_NE(floated->getParentPane(), nullptr);
    ASSERT_TRUE(floated->getParentPane()->isFloatingWindowChild());
    ASSERT_FALSE(docked->getParentPane()->isFloatingWindowChild());

    const struct {
        QEvent::Type type;
        void (PanelWidget::*report)(QKeyEvent*);
    } cases[] = {{QEvent::KeyPress, &PanelWidget::handleUnCaughtKeyPressEvent},
                 {QEvent::KeyRelease, &PanelWidget::handleUnCaughtKeyUpEvent}};
    for (const auto& c : cases) {
        KeyCounter counter(c.type);
        gui->installEventFilter(&counter);
        QKeyEvent key(c.type, Qt::Key_F35, Qt::NoModifier);
        (docked->*c.report)(&key);
        EXPECT_EQ(counter.count, 0) << c.type;
        (floated->*c.report)(&key);
        EXPECT_EQ(counter.count, 1) << c.type;
        gui->removeEventFilter(&counter);
    }
}

/// A panel with an undo stack of its own, as the graph, the curve editor and the dope sheet have.
class StackPanel : public TestPanel {
public:
    StackPanel(Gui* gui, const QString& name) : TestPanel(gui, name, Qt::darkCyan) { gui->registerNewUndoStack(&stack); }
    QUndoStack* getUndoStack() const override { return const_cast<QUndoStack*>(&stack); }
    QUndoStack stack;
};

// A click in a panel makes its stack the one that Undo and Redo act on; a panel without a stack leaves the stack of
// the one clicked before.
TEST_F(ClickFocusKeys, TheClickFocusPanelsStackIsTheOneUndoActsOn) {
    auto* first = new StackPanel(gui.get(), QStringLiteral("first"));
    auto* second = new StackPanel(gui.get(), QStringLiteral("second"));
    ASSERT_TRUE(firstPane()->appendTab(first, first));
    ASSERT_TRUE(firstPane()->appendTab(second, second));
    TestPanel* plain = addPanel(firstPane(), QStringLiteral("plain"));
    QUndoGroup* group = gui->getUndoGroup();
    first->stack.setActive(true);
    ASSERT_EQ(group->activeStack(), &first->stack);

    const struct {
        const char* name;
        PanelWidget* clicked;
        QUndoStack* active;
    } clicks[] = {{"second", second, &second->stack},
                  {"first", first, &first->stack},
                  {"plain", plain, &first->stack},
                  {"second again", second, &second->stack}};
    for (const auto& click : clicks) {
        click.clicked->takeClickFocus();
        EXPECT_EQ(group->activeStack(), click.active) << click.name;
    }
}

// Bringing a tab to the front while the tab before it has the keys gives them to the new tab, not to the next field
// of the window, where a key meant for the pane, such as Undo, would edit the field's text instead.
TEST_F(ClickFocusKeys, TheTabBroughtToTheFrontTakesTheKeysOfTheTabItHides) {
    TestPanel* first = addPanel(firstPane(), QStringLiteral("first"));
    TestPanel* second = addPanel(firstPane(), QStringLiteral("second"));
    TestPanel* third = addPanel(firstPane(), QStringLiteral("third"));
    for (TestPanel* panel : {first, second, third}) panel->setFocusPolicy(Qt::ClickFocus);
    auto* field = new QLineEdit(gui.get());
    field->show();
    firstPane()->setCurrentWidget(first);
    QApplication::setActiveWindow(gui.get());
    first->setFocus(Qt::MouseFocusReason);
    settle();
    ASSERT_EQ(QApplication::focusWidget(), first);

    firstPane()->setCurrentWidget(second);
    settle();
    EXPECT_EQ(QApplication::focusWidget(), second) << "the keys follow the tab brought to the front";

    field->setFocus(Qt::MouseFocusReason);
    settle();
    firstPane()->setCurrentWidget(third);
    settle();
    EXPECT_EQ(QApplication::focusWidget(), field) << "keys held elsewhere stay there";
}

// A pane that floats away with the keys keeps them: they go with its current panel into the new window, not to the
// next field of the main window, which the next keys typed would edit. Keys held elsewhere stay there.
TEST_F(ClickFocusKeys, AFloatedPaneTakesItsKeysAlongAndLeavesOtherFieldsAlone) {
    const auto [graph, field, below, curves] = addThreePanes();
    QApplication::setActiveWindow(gui.get());
    settle();

    firstPane()->setCurrentWidget(graph);
    graph->setFocus(Qt::MouseFocusReason);
    settle();
    ASSERT_EQ(QApplication::focusWidget(), graph);
    firstPane()->floatPane();
    settle();
    ASSERT_TRUE(graph->getParentPane()->isFloatingWindowChild());
    EXPECT_NE(QApplication::focusWidget(), field) << "the keys do not land in a field of the main window";
    EXPECT_EQ(QApplication::focusWidget(), graph) << "the keys go with the floated panel";

    QApplication::setActiveWindow(gui.get());
    field->setFocus(Qt::MouseFocusReason);
    settle();
    ASSERT_EQ(QApplication::focusWidget(), field);
    below->floatPane();
    settle();
    ASSERT_TRUE(curves->getParentPane()->isFloatingWindowChild());
    EXPECT_EQ(QApplication::focusWidget(), field) << "keys held elsewhere stay there";
}

// A pane split in two keeps its keys: its panel moves into the new splitter with them, and they do not fall to the
// next field of the window, which the next keys typed would edit; in the main window and in a floating one.
TEST_F(ClickFocusKeys, ASplitPaneKeepsItsKeys) {
    const auto [graph, field, floating, curves] = addThreePanes();
    floating->floatPane();
    settle();
    ASSERT_TRUE(floating->isFloatingWindowChild());

    for (TestPanel* panel : {graph, curves}) {
        TabWidget* pane = panel->getParentPane();
        QApplication::setActiveWindow(pane->window());
        panel->setFocus(Qt::MouseFocusReason);
        settle();
        ASSERT_EQ(QApplication::focusWidget(), panel);
        pane->splitHorizontally(false);
        settle();
        EXPECT_NE(QApplication::focusWidget(), field) << panel->getScriptName().toStdString();
        // The window's own keys: those it has once it is active again, which a floating window that the split hid
        // and showed again is when the window system says so.
        EXPECT_EQ(panel->window()->focusWidget(), panel) << panel->getScriptName().toStdString();
    }

    // Closing the other half gives the pane its place back: it keeps the keys again.
    for (TestPanel* panel : {graph, curves}) {
        TabWidget* pane = panel->getParentPane();
        TabWidget* beside = pane->splitVertically(false);
        QApplication::setActiveWindow(pane->window());
        panel->setFocus(Qt::MouseFocusReason);
        settle();
        ASSERT_EQ(QApplication::focusWidget(), panel);
        beside->closePane();
        settle();
        EXPECT_NE(QApplication::focusWidget(), field) << panel->getScriptName().toStdString();
        EXPECT_EQ(panel->window()->focusWidget(), panel) << panel->getScriptName().toStdString();
    }
}

// Closing a pane that has the keys hands them, with its tabs, to the anchor, whose tab in front takes them; a pane
// closed without an anchor to take its tabs, or a last tab closed, leaves the keys nowhere. None gives them to
// another widget of the window, such as a field.
TEST_F(ClickFocusKeys, AClosedPanesKeysGoWithItsTabsAndNeverToAField) {
    TestPanel* viewer = addPanel(firstPane(), QStringLiteral("viewer"));
    TabWidget* right = firstPane()->splitHorizontally(false);
    TestPanel* properties = addPanel(right, QStringLiteral("properties"));
    auto* field = new QLineEdit(properties);
    field->show();
    TabWidget* below = right->splitVertically(false);
    TestPanel* graph = addPanel(below, QStringLiteral("graph"));
    TestPanel* curves = addPanel(below, QStringLiteral("curves"));
    for (TestPanel* panel : {viewer, graph, curves}) panel->setFocusPolicy(Qt::ClickFocus);
    QApplication::setActiveWindow(gui.get());
    below->setCurrentWidget(graph);
    graph->setFocus(Qt::MouseFocusReason);
    settle();
    ASSERT_EQ(QApplication::focusWidget(), graph);

    below->closePane();
    settle();
    ASSERT_EQ(firstPane()->getTabScriptNames(), QStringList({"viewer", "graph", "curves"}));
    EXPECT_NE(QApplication::focusWidget(), field);
    EXPECT_EQ(QApplication::focusWidget(), firstPane()->currentWidget()->getWidget()) << "the anchor's tab in front";

    // Without an anchor beside it the tabs are put away, and the keys with them.
    TabWidget* other = firstPane()->splitVertically(false);
    TabWidget::moveTab(curves, curves, other);
    firstPane()->setAsAnchor(false);
    other->setAsAnchor(false);
    QApplication::setActiveWindow(gui.get());
    curves->setFocus(Qt::MouseFocusReason);
    settle();
    ASSERT_EQ(QApplication::focusWidget(), curves);
    other->closePane();
    settle();
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(gui->focusWidget(), nullptr);

    // Closing the last tab of a pane, which had the keys, leaves them nowhere too.
    firstPane()->setAsAnchor(true);
    TabWidget* last = firstPane()->splitVertically(false);
    TabWidget::moveTab(curves, curves, last);
    QApplication::setActiveWindow(gui.get());
    curves->setFocus(Qt::MouseFocusReason);
    settle();
    ASSERT_EQ(QApplication::focusWidget(), curves);
    last->closeCurrentWidget();
    settle();
    EXPECT_EQ(last->count(), 0);
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
}

}  // namespace
}  // namespace Ombrix::Test
