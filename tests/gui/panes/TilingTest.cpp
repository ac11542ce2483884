#include <QAccessible>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <functional>

#include "gui/panes/TabBar.h"
#include "tests/gui/panes/PaneFixture.h"

namespace Ombrix::Test {
namespace {

class Tiling : public PaneFixture {
protected:
    /// A floating window of two panes side by side, made of a pane split off `home` and floated: the left one holds
    /// the one panel `name`, the right one is empty.
    struct FloatedPair {
        TabWidget* left;
        TestPanel* panel;
        TabWidget* right;
    };
    FloatedPair floatPair(TabWidget* home, const QString& name) {
        TabWidget* left = home->splitHorizontally(false);
        TestPanel* panel = addPanel(left, name);
        left->floatPane();
        TabWidget* right = left->splitHorizontally(false);
        return {left, panel, right};
    }
};

Splitter* parentSplitter(QWidget* widget) {
    return qobject_cast<Splitter*>(widget->parentWidget());
}

TEST_F(Tiling, TabsKeepOneCurrentPanelAndRefuseNamelessPanels) {
    TabWidget* pane = firstPane();
    TestPanel* nameless = makePanel("");
    EXPECT_FALSE(pane->appendTab(nameless, nameless));
    panels.pop_back();
    EXPECT_EQ(pane->count(), 0);
    EXPECT_EQ(pane->currentWidget(), nullptr);

    std::vector<TestPanel*> tabs;
    for (const char* name : {"a", "b", "c", "d"}) {
        tabs.push_back(makePanel(name));
        ASSERT_TRUE(pane->appendTab(tabs.back(), tabs.back()));
    }
    EXPECT_EQ(pane->currentWidget(), tabs[3]) << "a new tab becomes current";
    pane->makeCurrentTab(0);
    EXPECT_TRUE(tabs[0]->isVisible());
    EXPECT_FALSE(tabs[3]->isVisible());

    // Removing a tab that is not current still moves the current tab to its neighbour.
    pane->removeTab(3, false);
    EXPECT_EQ(pane->currentWidget(), tabs[2]);
    pane->removeTab(0, false);
    EXPECT_EQ(pane->currentWidget(), tabs[1]);
    EXPECT_EQ(pane->getTabScriptNames(), QStringList({"b", "c"}));

    pane->moveToNextTab();
    EXPECT_EQ(pane->currentWidget(), tabs[2]);
    pane->moveToNextTab();
    EXPECT_EQ(pane->currentWidget(), tabs[1]) << "next wraps to the first";
    pane->moveToPreviousTab();
    EXPECT_EQ(pane->currentWidget(), tabs[2]) << "previous wraps to the last";

    pane->insertTab(0, tabs[0], tabs[0]);
    EXPECT_EQ(pane->currentWidget(), tabs[2]) << "inserting keeps the current tab";
    pane->insertTab(pane->count(), tabs[3], tabs[3]);
    EXPECT_EQ(pane->currentWidget(), tabs[3]) << "inserting at the end appends";
    EXPECT_EQ(pane->getTabScriptNames(), QStringList({"a", "b", "c", "d"}));
    EXPECT_EQ(pane->getTabLabel(7), QString());

    while (pane->count() > 0) pane->removeTab(0, false);
    EXPECT_EQ(pane->currentWidget(), nullptr);
    EXPECT_EQ(pane->activeIndex(), -1);
    EXPECT_EQ(pane->removeTab(0, false), nullptr);
}

/// A panel deleted while a pane lists it leaves the pane, whether it is the current tab or one behind it, and one
/// inserted behind the current tab (never shown, so no child of the pane) as well.
TEST_F(Tiling, ADeletedPanelLeavesItsPaneWhetherOrNotItIsCurrent) {
    TabWidget* pane = firstPane();
    TestPanel* a = addPanel(pane, "a");
    TestPanel* b = addPanel(pane, "b");
    addPanel(pane, "c");
    TestPanel* behind = makePanel("behind");
    pane->insertTab(0, behind, behind);
    pane->makeCurrentTab(2);
    ASSERT_EQ(pane->currentWidget(), b);
    const auto destroy = [this](TestPanel* panel) {
        panels.erase(std::find(panels.begin(), panels.end(), panel));
        delete panel;
    };

    destroy(behind);
    destroy(a);
    EXPECT_EQ(pane->getTabScriptNames(), QStringList({"b", "c"}));
    EXPECT_EQ(pane->getTabBar()->count(), 2);
    EXPECT_EQ(pane->currentWidget(), b) << "the current tab stays in front";
    EXPECT_EQ(pane->getTabBar()->currentIndex(), 0);

    destroy(b);
    EXPECT_EQ(pane->getTabScriptNames(), QStringList({"c"}));
    EXPECT_EQ(pane->currentWidget(), panels.back());
    expectEveryPanelReachable();
}

/// A script may clear a panel's label: its tab then shows the script name, and the panel stays a tab when it moves, as
/// a drag to another pane moves it (a pane that refused it would leave it in none).
TEST_F(Tiling, APanelWithoutLabelShowsItsScriptNameAndMovesLikeAnyOther) {
    TabWidget* pane1 = firstPane();
    TestPanel* plain = addPanel(pane1, "plain");
    TestPanel* unlabelled = addPanel(pane1, "unlabelled");
    TabWidget* pane2 = pane1->splitHorizontally(false);
    unlabelled->setLabel(QString());
    pane1->setTabLabel(unlabelled, QString());
    EXPECT_EQ(pane1->getTabBar()->tabText(1), "unlabelled");

    ASSERT_TRUE(TabWidget::moveTab(unlabelled, unlabelled, pane2));
    EXPECT_EQ(pane2->getTabScriptNames(), QStringList{"unlabelled"});
    EXPECT_EQ(pane2->getTabBar()->tabText(0), "unlabelled");
    EXPECT_EQ(pane1->getTabScriptNames(), QStringList{"plain"});
    EXPECT_EQ(plain->getParentPane(), pane1);
    // A label with an ampersand shows it as written, not as the mark of a shortcut letter.
    TestPanel* research = addPanel(pane2, "research");
    pane2->setTabLabel(research, "R&D");
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(pane2->getTabBar());
    ASSERT_TRUE(bar && bar->childCount() > 1);
    EXPECT_EQ(bar->child(1)->text(QAccessible::Name), "R&D");
    expectEveryPanelReachable();
}

TEST_F(Tiling, SplitsTakeThePanesPlaceAndClosingCollapsesThem) {
    TabWidget* pane1 = firstPane();
    for (const char* name : {"viewer", "graph", "curves"}) addPanel(pane1, name);
    EXPECT_FALSE(pane1->isClosable()) << "the only docked pane may not be closed";

    TabWidget* right = pane1->splitHorizontally(false);
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(right->objectName(), "pane2");
    EXPECT_TRUE(pane1->isClosable());
    Splitter* split = parentSplitter(pane1);
    ASSERT_NE(split, nullptr);
    ASSERT_EQ(split, parentSplitter(right));
    EXPECT_EQ(gui->getCentralWidget(), split);
    EXPECT_EQ(split->orientation(), Qt::Horizontal);
    EXPECT_EQ(split->indexOf(pane1), 0);
    EXPECT_EQ(split->indexOf(right), 1);

    TabWidget::moveTab(panels[1], panels[1], right);
    TabWidget* below = right->splitVertically(false);
    TabWidget::moveTab(panels[2], panels[2], below);
    settle();
    Splitter* inner = parentSplitter(right);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(parentSplitter(inner), split) << "the new splitter takes the pane's place";
    EXPECT_EQ(split->indexOf(inner), 1);
    EXPECT_EQ(inner->orientation(), Qt::Vertical);
    saveScreenshot("tiling_split");
    expectEveryPanelReachable();

    // Splitting a pane inside a splitter leaves that splitter's sizes as they were.
    split->setSizes({300, 700});
    const QList<int> before = split->sizes();
    pane1->splitVertically(false);
    EXPECT_EQ(split->sizes(), before);
    settle();

    // Closing the anchor hands its tabs to the new anchor, and its sibling takes the collapsed splitter's place.
    ASSERT_TRUE(pane1->isAnchor());
    pane1->closePane();
    settle();
    TabWidget* anchor = gui->getAnchor();
    ASSERT_NE(anchor, nullptr);
    EXPECT_NE(anchor, pane1);
    EXPECT_TRUE(anchor->getTabScriptNames().contains("viewer"));
    expectEveryPanelReachable();

    right->closePane();
    below->closePane();
    settle();
    saveScreenshot("tiling_closed");
    expectEveryPanelReachable();
    EXPECT_EQ(gui->getPanes().size(), 1u);
    EXPECT_FALSE(gui->getPanes().front()->isClosable());
    EXPECT_EQ(gui->getSplitters().size(), 0u);
}

TEST_F(Tiling, TheOnlyDockedPaneStaysAndFloatsOnlyItsCurrentTab) {
    TabWidget* pane1 = firstPane();
    for (const char* name : {"viewer", "graph"}) addPanel(pane1, name);
    pane1->closePane();
    pane1->floatPane();
    settle();
    EXPECT_EQ(gui->getCentralWidget(), pane1);
    EXPECT_TRUE(pane1->isVisible());
    EXPECT_EQ(pane1->count(), 2);

    const QPoint paneCorner = pane1->mapToGlobal(QPoint(40, 40));
    const QSize paneSize = pane1->size();
    pane1->floatCurrentWidget();
    settle();
    ASSERT_EQ(gui->getFloatingWindows().size(), 1u);
    FloatingWidget* window = gui->getFloatingWindows().front();
    EXPECT_EQ(window->pos(), paneCorner) << "the tab's window opens over the pane it left";
    EXPECT_EQ(window->size(), paneSize) << "the tab's window has the room that the tab had";
    auto* floating = qobject_cast<TabWidget*>(window->getEmbeddedWidget());
    ASSERT_NE(floating, nullptr);
    EXPECT_EQ(floating->getTabScriptNames(), QStringList({"graph"}));
    EXPECT_EQ(pane1->getTabScriptNames(), QStringList({"viewer"}));
    EXPECT_FALSE(pane1->isClosable());
    // Its float button still floats the tab that is left.
    QPushButton* floatButton = nullptr;
    for (QPushButton* button : pane1->findChildren<QPushButton*>()) {
        if (button->toolTip().contains("Float pane")) floatButton = button;
    }
    ASSERT_NE(floatButton, nullptr);
    EXPECT_TRUE(floatButton->isEnabled());
    saveScreenshot("tiling_floated_tab");
    expectEveryPanelReachable();

    // Taking the last tab out of a floating pane closes its window.
    TabWidget::moveTab(panels[1], panels[1], pane1);
    settle();
    EXPECT_TRUE(gui->getFloatingWindows().empty());
    expectEveryPanelReachable();
}

// A floated pane's window opens a step down and right of where the pane was, not over the main window's menu bar at
// the screen's corner.
TEST_F(Tiling, AFloatedPaneOpensNearWhereItWas) {
    TabWidget* pane1 = firstPane();
    addPanel(pane1, "viewer");
    TabWidget* pane2 = paneBeside(pane1, "graph");
    settle();
    const QPoint paneCorner = pane2->mapToGlobal(QPoint(40, 40));
    pane2->floatPane();
    settle();
    ASSERT_EQ(gui->getFloatingWindows().size(), 1u);
    EXPECT_EQ(gui->getFloatingWindows().front()->pos(), paneCorner);
}

// A pane that fills the window hides the other docked panes; floating it or closing it brings them back, else the
// window would show nothing, and the tabs handed to the anchor would be out of reach.
TEST_F(Tiling, FloatingOrClosingAMaximisedPaneShowsTheOthersAgain) {
    TabWidget* pane1 = firstPane();
    addPanel(pane1, "viewer");
    TabWidget* pane2 = paneBeside(pane1, "graph");
    TabWidget* pane3 = paneBelow(pane1, "curves");
    // Panes beside a pane's own sibling, which a collapsing split would show again in any case.
    addPanel(pane2->splitVertically(false), "dope");
    settle();
    for (const auto& [pane, leave] : std::vector<std::pair<TabWidget*, std::function<void()>>>{
             {pane3, [pane3] { pane3->closePane(); }}, {pane2, [pane2] { pane2->floatPane(); }}}) {
        pane->togglePaneFullScreen();
        settle();
        ASSERT_FALSE(pane1->isVisible()) << pane->objectName().toStdString() << " fills the window";
        const std::string name = pane->objectName().toStdString();
        leave();
        // A closed pane goes with the next deferred deletions.
        EXPECT_FALSE(pane->isFullScreen()) << name;
        settle();
        for (TabWidget* other : gui->getPanes()) {
            EXPECT_TRUE(other->isVisible()) << name << " left " << other->objectName().toStdString() << " hidden";
        }
    }
    EXPECT_EQ(pane1->getTabScriptNames(), QStringList({"viewer", "curves"}));
    expectEveryPanelReachable();
}

TEST_F(Tiling, APaneKnowsItsRectangleClosesOnlyAFloatingWindowAndLeavesTheRegistryOnRequest) {
    TabWidget* pane1 = firstPane();
    addPanel(pane1, "viewer");
    TabWidget* pane2 = paneBeside(pane1, "graph");
    settle();
    // The rectangle, its edges in, the pixels beyond out.
    const QPoint corner = pane2->mapToGlobal(QPoint(0, 0));
    const QSize size = pane2->size();
    for (const auto& [offset, within] :
         {std::pair(QPoint(0, 0), true), std::pair(QPoint(size.width() - 1, size.height() - 1), true),
          std::pair(QPoint(-1, 0), false), std::pair(QPoint(0, size.height()), false),
          std::pair(QPoint(size.width(), 0), false)}) {
        EXPECT_EQ(pane2->isWithinWidget(corner + offset), within) << offset.x() << "," << offset.y();
    }

    // Docked, the pane stays where it is.
    pane2->tryCloseFloatingPane();
    settle();
    EXPECT_EQ(gui->getPanes().size(), 2u);
    EXPECT_TRUE(pane2->isVisible());
    // Floating, its window closes, and the tab goes to the docked pane.
    pane2->floatPane();
    settle();
    ASSERT_EQ(gui->getFloatingWindows().size(), 1u);
    pane2->tryCloseFloatingPane();
    settle();
    EXPECT_TRUE(gui->getFloatingWindows().empty());
    EXPECT_EQ(gui->getPanes().size(), 1u);
    expectEveryPanelReachable();

    TabWidget* pane3 = pane1->splitVertically(false);
    ASSERT_EQ(gui->getPanes().size(), 2u);
    pane3->notifyGuiAboutRemoval();
    EXPECT_EQ(gui->getPanes(), std::list<TabWidget*>({pane1}));
}

TEST_F(Tiling, FloatingASplitPaneLeavesItsSiblingInPlaceAndClosingTheWindowKeepsItsTabs) {
    TabWidget* pane1 = firstPane();
    addPanel(pane1, "viewer");
    TabWidget* pane2 = paneBeside(pane1, "graph");
    TabWidget* pane3 = paneBelow(pane2, "curves");
    settle();
    Splitter* outer = parentSplitter(pane1);

    QPoint where(500, 300);
    pane3->floatPane(&where);
    settle();
    EXPECT_EQ(parentSplitter(pane2), outer) << "the sibling takes the collapsed splitter's place";
    EXPECT_EQ(outer->indexOf(pane2), 1);
    ASSERT_EQ(gui->getFloatingWindows().size(), 1u);
    FloatingWidget* window = gui->getFloatingWindows().front();
    EXPECT_EQ(window->getEmbeddedWidget(), pane3);
    EXPECT_EQ(window->pos(), where);
    EXPECT_TRUE(pane3->isFloatingWindowChild());

    // A split inside the floating window halves the window's size.
    window->resize(800, 600);
    settle();
    TabWidget* pane4 = pane3->splitHorizontally(false);
    auto* split = qobject_cast<Splitter*>(window->getEmbeddedWidget());
    ASSERT_NE(split, nullptr);
    ASSERT_EQ(split->sizes().size(), 2);
    // An odd width left beside the handle gives one pane the extra pixel.
    EXPECT_LE(std::abs(split->sizes()[0] - split->sizes()[1]), 1) << "each pane takes half the window";
    EXPECT_EQ(window->size(), QSize(800, 600));
    addPanel(pane4, "dope");
    saveScreenshot("tiling_floating_split");
    expectEveryPanelReachable();

    window->close();
    settle();
    EXPECT_TRUE(gui->getFloatingWindows().empty());
    EXPECT_EQ(gui->getPanes().size(), 2u);
    expectEveryPanelReachable();
}

/// A tab dropped on a half of another pane gets a pane of its own on that half, and the tabs that were there keep the
/// other half, whichever half it is.
TEST_F(Tiling, ATabDroppedOnAHalfOfAPaneGetsThatHalfAndThePanesTabsTheOther) {
    TabWidget* pane = firstPane();
    addPanel(pane, "kept");
    const struct {
        const char* name;
        double x, y;  // Where on the pane, as parts of its width and height.
        Qt::Orientation orientation;
        bool first;
    } halves[] = {{"left", 0.05, 0.5, Qt::Horizontal, true},
                  {"right", 0.95, 0.5, Qt::Horizontal, false},
                  {"top", 0.5, 0.05, Qt::Vertical, true},
                  {"bottom", 0.5, 0.95, Qt::Vertical, false}};
    for (const auto& half : halves) {
        SCOPED_TRACE(half.name);
        TabWidget* source = pane->splitVertically(false);
        TestPanel* moving = addPanel(source, QStringLiteral("moving") + QString::fromUtf8(half.name));
        settle();
        source->startDragTab(0);
        source->stopDragTab(pane->mapToGlobal(QPoint(int(pane->width() * half.x), int(pane->height() * half.y))));
        settle();
        TabWidget* landed = moving->getParentPane();
        ASSERT_NE(landed, nullptr);
        EXPECT_NE(landed, pane);
        EXPECT_EQ(landed->getTabScriptNames(), QStringList({moving->getScriptName()}));
        EXPECT_EQ(pane->getTabScriptNames(), QStringList({"kept"}));
        auto* splitter = qobject_cast<Splitter*>(landed->parentWidget());
        ASSERT_NE(splitter, nullptr);
        EXPECT_EQ(splitter->orientation(), half.orientation);
        EXPECT_EQ(splitter->indexOf(landed), half.first ? 0 : 1);
        EXPECT_EQ(splitter->indexOf(pane), half.first ? 1 : 0);
        expectEveryPanelReachable();
        const std::list<TabWidget*> panes = gui->getPanes();
        if (std::find(panes.begin(), panes.end(), source) != panes.end() && source->count() == 0) source->closePane();
        settle();
    }
}

/// A floating window split in two keeps the pane that still has tabs when the other loses its last one, whichever
/// way: the emptied pane goes alone, and its sibling fills the window.
/// The ways a pane loses its last tab to the docked pane `home`: the tab moved there, the pane closed (the anchor takes
/// its tabs), the tab dragged there.
std::vector<std::pair<const char*, std::function<void(TabWidget*, PanelWidget*)>>> waysToLoseTheLastTab(TabWidget* home) {
    return {
        {"moved away", [home](TabWidget*, PanelWidget* panel) { TabWidget::moveTab(panel, panel, home); }},
        {"pane closed", [](TabWidget* pane, PanelWidget*) { pane->closePane(); }},
        {"dragged away",
         [home](TabWidget* pane, PanelWidget*) {
             pane->startDragTab(0);
             pane->stopDragTab(home->mapToGlobal(QPoint(home->width() / 2, home->height() / 2)));
         }},
    };
}

TEST_F(Tiling, APaneOfASplitFloatingWindowThatLosesItsLastTabLeavesItsSiblingInTheWindow) {
    TabWidget* pane1 = firstPane();
    addPanel(pane1, "graph");
    for (const auto& [way, empty] : waysToLoseTheLastTab(pane1)) {
        const QString tag = QString::fromUtf8(way).remove(' ');
        const auto [left, leaving, right] = floatPair(pane1, "leaving" + tag);
        addPanel(right, "staying" + tag);
        settle();
        ASSERT_EQ(gui->getFloatingWindows().size(), 1u) << way;
        FloatingWidget* window = gui->getFloatingWindows().front();
        const QSize windowSize = window->size();

        empty(left, leaving);
        settle();
        ASSERT_EQ(gui->getFloatingWindows().size(), 1u) << way << ": the window stays";
        EXPECT_EQ(window->getEmbeddedWidget(), right) << way;
        EXPECT_EQ(window->size(), windowSize) << way << ": the pane that stays fills the window";
        EXPECT_EQ(right->getTabScriptNames(), QStringList({"staying" + tag})) << way;
        EXPECT_TRUE(pane1->getTabScriptNames().contains("leaving" + tag)) << way;
        EXPECT_EQ(std::count(gui->getPanes().begin(), gui->getPanes().end(), left), 0) << way;
        expectEveryPanelReachable();

        window->close();
        settle();
    }
}

/// A floating window whose last tab leaves, from one of its panes while the others are empty, holds nothing any more:
/// it goes, as a window of one pane does.
TEST_F(Tiling, AFloatingWindowWhoseLastTabLeavesFromOneOfSeveralPanesCloses) {
    TabWidget* pane1 = firstPane();
    pane1->onSetAsAnchorActionTriggered();
    addPanel(pane1, "graph");
    for (const auto& [way, empty] : waysToLoseTheLastTab(pane1)) {
        const QString tag = QString::fromUtf8(way).remove(' ');
        const auto [left, leaving, right] = floatPair(pane1, "leaving" + tag);
        right->splitVertically(false);
        settle();
        ASSERT_EQ(gui->getFloatingWindows().size(), 1u) << way;

        empty(left, leaving);
        settle();
        EXPECT_TRUE(gui->getFloatingWindows().empty()) << way << ": an empty floating window stays open";
        EXPECT_TRUE(pane1->getTabScriptNames().contains("leaving" + tag)) << way;
        for (TabWidget* pane : gui->getPanes()) EXPECT_FALSE(pane->isFloatingWindowChild()) << way;
        expectEveryPanelReachable();
        for (FloatingWidget* window : gui->getFloatingWindows()) window->close();
        settle();
    }

    // Moved into another pane of its window, the last tab keeps the window open.
    const auto [left, moving, right] = floatPair(pane1, "moving");
    settle();
    ASSERT_TRUE(TabWidget::moveTab(moving, moving, right));
    settle();
    ASSERT_EQ(gui->getFloatingWindows().size(), 1u);
    EXPECT_EQ(right->getTabScriptNames(), QStringList({"moving"}));
    expectEveryPanelReachable();
}

}  // namespace
}  // namespace Ombrix::Test

namespace Ombrix::Test {
namespace {

TEST_F(Tiling, AWindowGoesWithItsPanesAndFloatingWindowsInAnyState) {
    TabWidget* pane1 = firstPane();
    addPanel(pane1, "viewer");
    addPanel(pane1, "graph");
    TestPanel* inserted = makePanel("inserted");
    pane1->insertTab(0, inserted, inserted);
    TabWidget* pane2 = paneBeside(pane1, "curves");
    addPanel(pane2, "dope");
    pane2->floatPane();
    settle();
    ASSERT_EQ(gui->getFloatingWindows().size(), 1u);
    gui.reset();
    settle();
    panels.clear();
    SUCCEED() << "the window, its panes, its floating window and their panels went without a fault";
    // The fixture's tear-down needs a window.
    gui = std::make_unique<Gui>(app);
}

}  // namespace
}  // namespace Ombrix::Test
