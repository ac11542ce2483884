// The properties bin and the page container of a node's panel in the real window: right clicks, Escape, who takes
// the keys when the mouse comes in, and whose undo stack the bin answers.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUndoStack>

#include "engine/app/CreateNodeArgs.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panel/DockablePanel.h"
#include "gui/widgets/LineEdit.h"
#include "gui/window/Gui.h"
#include "gui/window/StandardPanes.h"
#include "tests/gui/support/GuiApp.h"

namespace Ombrix::Test {
namespace {

/// A point of `page` on no child widget, or (-1, -1).
QPoint emptySpot(QWidget* page) {
    for (int y = page->height() - 2; y > 0; y -= 3)
        for (int x = page->width() - 2; x > 0; x -= 3)
            if (!page->childAt(x, y)) return QPoint(x, y);
    return QPoint(-1, -1);
}

void enter(QWidget* widget) {
    QEvent event(QEvent::Enter);
    QApplication::sendEvent(widget, &event);
}

TEST(PropertiesBin, RightClicksEscapeFocusAndTheUndoStackFollowThePanelUnderTheMouse) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        window->showMaximized();
        CreateNodeArgs args("kelvo.openfx.GradePlugin", instance->getProject());
        const NodePtr node = instance->createNode(args);
        ASSERT_NE(node, nullptr);
        auto item = std::dynamic_pointer_cast<NodeGui>(node->getNodeGui());
        ASSERT_NE(item, nullptr);
        item->setVisibleSettingsPanel(true);
        DockablePanel* panel = item->getSettingsPanel();
        ASSERT_NE(panel, nullptr);
        auto* bin = qobject_cast<PropertiesBinWrapper*>(window->getPropertiesBin());
        ASSERT_NE(bin, nullptr);
        ASSERT_TRUE(app.waitFor([&] { return panel->isVisible(); }));

        RightClickableWidget* page = nullptr;
        for (RightClickableWidget* candidate : panel->findChildren<RightClickableWidget*>())
            if (candidate->isVisible() && !page) page = candidate;
        ASSERT_NE(page, nullptr);
        QSignalSpy rightClicks(page, &RightClickableWidget::rightClicked);
        // The panel answers a right click with its menu: close each one that opens.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [] {
            if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        });
        closer.start(30);
        QSignalSpy escapes(page, &RightClickableWidget::escapePressed);

        // A right click on a field's label is the label's; on the page's background it is the page's.
        QLabel* label = page->findChild<QLabel*>();
        ASSERT_NE(label, nullptr);
        QTest::mouseClick(label, Qt::RightButton, Qt::NoModifier, label->rect().center());
        EXPECT_EQ(rightClicks.count(), 0);
        const QPoint spot = emptySpot(page);
        ASSERT_NE(spot, QPoint(-1, -1));
        QTest::mouseClick(page, Qt::RightButton, Qt::NoModifier, spot);
        ASSERT_EQ(rightClicks.count(), 1);
        EXPECT_EQ(rightClicks.at(0).at(0).toPoint(), spot);
        QTest::mouseClick(page, Qt::LeftButton, Qt::MetaModifier, spot);
        EXPECT_EQ(rightClicks.count(), 2) << "Meta and the left button make a right click";
        QTest::mouseClick(page, Qt::RightButton, Qt::AltModifier, spot);
        EXPECT_EQ(rightClicks.count(), 2) << "Alt with the right button is no right click";

        // Coming in from the node graph, the panel takes the keys; while the user types elsewhere, it leaves them.
        QWidget* graph = window->getNodeGraph();
        ASSERT_NE(graph, nullptr);
        window->activateWindow();
        QApplication::setActiveWindow(window);
        graph->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(app.waitFor([&] { return QApplication::focusWidget() == graph; }));
        enter(page);
        EXPECT_EQ(QApplication::focusWidget(), page);
        LineEdit* field = nullptr;
        for (LineEdit* candidate : window->findChildren<LineEdit*>())
            if (candidate->isVisible() && !RightClickableWidget::isParentSettingsPanelRecursive(candidate) && !field)
                field = candidate;
        ASSERT_NE(field, nullptr);
        field->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(app.waitFor([&] { return QApplication::focusWidget() == field; }));
        enter(page);
        EXPECT_EQ(QApplication::focusWidget(), field);

        // The bin's undo stack is the panel's while the mouse is over the panel, and none elsewhere.
        QCursor::setPos(page->mapToGlobal(spot));
        ASSERT_TRUE(app.waitFor([&] { return QApplication::widgetAt(QCursor::pos()) == page; }, 3000));
        EXPECT_EQ(bin->getUndoStack(), panel->getUndoStack().get());
        EXPECT_NE(bin->getUndoStack(), nullptr);
        QCursor::setPos(graph->mapToGlobal(graph->rect().center()));
        ASSERT_TRUE(app.waitFor([&] { return QApplication::widgetAt(QCursor::pos()) != page; }, 3000));
        EXPECT_EQ(bin->getUndoStack(), nullptr);

        // Escape in the panel is told, and the key goes on to the widgets above.
        QTest::keyClick(page, Qt::Key_Escape);
        EXPECT_EQ(escapes.count(), 1);

        // A panel deleted with its container, not by the node's item, is forgotten by the item: the item's own end
        // (when the program quits) deletes nothing twice.
        delete panel;
        EXPECT_EQ(item->getSettingsPanel(), nullptr);
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace Ombrix::Test
