#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <boost/archive/xml_iarchive.hpp>
#include <boost/archive/xml_oarchive.hpp>

#include "engine/serialization/ProjectArchive.h"
#include "engine/serialization/ProjectSerialization.h"

#include "gui/panes/LayoutRestore.h"
#include "gui/panes/LayoutSerialization.h"
#include "gui/panes/ProjectGui.h"
#include "gui/panes/TabBar.h"
#include "tests/gui/panes/PaneFixture.h"
#include "tests/gui/support/StyleChanges.h"

namespace Ombrix::Test {
namespace {

class Workspace : public PaneFixture {
protected:
    /// Floats `pane` with its window's corner at `where`, then reads the workspace into `layout`, which holds
    /// `windows` windows by then.
    void floatAndRead(TabWidget* pane, QPoint where, GuiLayoutSerialization& layout, size_t windows) {
        pane->floatPane(&where);
        settle();
        layout.initialize(gui.get());
        ASSERT_EQ(layout.windows.size(), windows);
    }

    /// The first pane with the tabs "graph", "curves" and "dope", whose "curves" is carried, the button still down,
    /// over a pane split off beside it and left empty.
    struct CarriedTab {
        TabWidget* from;
        TabWidget* onto;
        QPoint target;  // where the pointer is, in the tab bar's coordinates
    };
    CarriedTab carryTheMiddleOfThreeTabs();
};

/// What the user sees of a workspace: each pane's name, tabs, current tab and anchor, and where it lives.
std::vector<std::string> describe(Gui& gui) {
    std::vector<std::string> lines;
    for (TabWidget* pane : gui.getPanes()) {
        std::string line = pane->objectName_mt_safe().toStdString() + (pane->isAnchor() ? "*" : "") + ":";
        line += pane->isFloatingWindowChild() ? " floating" : " docked";
        for (const QString& name : pane->getTabScriptNames()) line += " " + name.toStdString();
        if (PanelWidget* current = pane->currentWidget()) line += " [" + current->getScriptName().toStdString() + "]";
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST_F(Workspace, ASavedLayoutComesBackWithItsPanesTabsAndCurrentTabs) {
    TabWidget* pane1 = firstPane();
    addPanel(pane1, "viewer");
    addPanel(pane1, "properties");
    TabWidget* pane2 = paneBeside(pane1, "nodeGraph");
    addPanel(pane2, "curveEditor");
    pane2->makeCurrentTab(0);
    TabWidget* pane3 = paneBelow(pane2, "dopeSheet");
    TabWidget* pane4 = paneBeside(pane3, "scriptEditor");
    QPoint where(1200, 200);
    pane4->floatPane(&where);
    pane3->onSetAsAnchorActionTriggered();
    settle();
    saveScreenshot("workspace_saved");
    const std::vector<std::string> saved = describe(*gui);

    GuiLayoutSerialization layout;
    layout.initialize(gui.get());
    const std::string text = writeLayoutFile(layout);

    // Rearrange everything, then bring the saved layout back.
    wipeWorkspace(gui.get());
    settle();
    restoreDefaultWorkspace(gui.get());
    settle();
    EXPECT_EQ(gui->getPanes().size(), 1u);
    expectEveryPanelReachable();

    GuiLayoutSerialization read;
    readLayoutFile(text, read);
    ASSERT_TRUE(restoreWorkspaceLayout(gui.get(), read));
    settle();
    saveScreenshot("workspace_restored");
    EXPECT_EQ(describe(*gui), saved);
    expectEveryPanelReachable();
    ASSERT_EQ(gui->getFloatingWindows().size(), 1u);
    EXPECT_EQ(gui->getFloatingWindows().front()->pos(), where);
}

TEST_F(Workspace, AStoredPaneNameThatIsNotAnIdentifierIsReplaced) {
    addPanel(firstPane(), "viewer");
    GuiLayoutSerialization layout;
    layout.initialize(gui.get());
    // A keyword is no name that a script could write after "app.".
    for (const char* name : {"x')\nimport os\nos.system('touch /tmp/owned')\n#", "class", "None"}) {
        layout.windows.front()->pane->name = name;
        ASSERT_TRUE(restoreWorkspaceLayout(gui.get(), layout));
        settle();
        ASSERT_EQ(gui->getPanes().size(), 1u);
        EXPECT_EQ(gui->getPanes().front()->objectName_mt_safe(), "pane1") << name;
    }
    expectEveryPanelReachable();

    // A layout that cannot be rebuilt leaves the workspace as it is.
    layout.windows.front()->pane.reset();
    layout.windows.front()->splitter = std::make_unique<SplitterSerialization>();
    layout.windows.front()->splitter->orientation = 3;
    EXPECT_FALSE(restoreWorkspaceLayout(gui.get(), layout));
    EXPECT_EQ(gui->getPanes().size(), 1u);
    expectEveryPanelReachable();
}

/// A layout file may name tabs that this project lacks (a viewer of another project): the stored current tab is the
/// one in front all the same, whichever tabs before it are missing.
TEST_F(Workspace, TheStoredCurrentTabIsInFrontWhenTabsBeforeItAreMissing) {
    for (const char* name : {"viewer", "graph", "curves"}) addPanel(firstPane(), name);
    GuiLayoutSerialization layout;
    layout.initialize(gui.get());
    PaneLayout& pane = *layout.windows.front()->pane;
    pane.tabs = {"Viewer9", "graph", "curves", "viewer"};
    pane.currentIndex = 1;
    ASSERT_TRUE(restoreWorkspaceLayout(gui.get(), layout));
    settle();
    EXPECT_EQ(describe(*gui), (std::vector<std::string>{"pane1*: docked graph curves viewer [graph]"}));
    expectEveryPanelReachable();
}

/// A histogram made after a layout file was written is named by no pane of it, and no menu offers an existing histogram
/// again: once that layout is imported, the histogram is in the anchor pane, behind the tab that the layout shows.
TEST_F(Workspace, AHistogramThatTheLayoutDoesNotNameStaysInReachInTheAnchor) {
    if (!ProjectGui::items().histograms) installHistogramHooks(ProjectGui::items());
    addPanel(firstPane(), "viewer");
    GuiLayoutSerialization layout;
    layout.initialize(gui.get());
    PanelWidget* histogram = gui->addNewHistogram();
    ASSERT_TRUE(histogram);
    firstPane()->appendTab(histogram, histogram);

    ASSERT_TRUE(restoreWorkspaceLayout(gui.get(), layout));
    settle();
    EXPECT_EQ(describe(*gui), (std::vector<std::string>{"pane1*: docked viewer histogram1 [viewer]"}));
    ASSERT_TRUE(histogram->getParentPane());
    histogram->getParentPane()->setCurrentWidget(histogram);
    EXPECT_TRUE(histogram->getWidget()->isVisible());
}

/// A crafted layout may call more than one window the main window: the first one fills it, the others float, and
/// every pane stays in sight.
TEST_F(Workspace, ALayoutThatNamesTwoMainWindowsFloatsTheSecond) {
    TabWidget* pane1 = firstPane();
    addPanel(pane1, "viewer");
    TabWidget* pane2 = paneBeside(pane1, "nodeGraph");
    GuiLayoutSerialization layout;
    ASSERT_NO_FATAL_FAILURE(floatAndRead(pane2, {900, 300}, layout, 2));
    layout.windows.back()->isMainWindow = true;
    ASSERT_TRUE(restoreWorkspaceLayout(gui.get(), layout));
    settle();
    saveScreenshot("workspace_two_main_windows");
    EXPECT_EQ(describe(*gui), (std::vector<std::string>{"pane1*: docked viewer [viewer]",
                                                         "pane2: floating nodeGraph [nodeGraph]"}));
    expectEveryPanelReachable();
}

/// A crafted layout may hold floating windows only: the docked area gets a pane of its own, the anchor, for the tabs
/// that no window took, and the floating windows keep theirs.
TEST_F(Workspace, ALayoutWithoutAMainWindowKeepsItsFloatingWindows) {
    TabWidget* pane1 = firstPane();
    addPanel(pane1, "viewer");
    TabWidget* pane2 = paneBeside(pane1, "nodeGraph");
    GuiLayoutSerialization layout;
    ASSERT_NO_FATAL_FAILURE(floatAndRead(pane2, {900, 300}, layout, 2));
    layout.windows.erase(layout.windows.begin());
    ASSERT_TRUE(restoreWorkspaceLayout(gui.get(), layout));
    settle();
    EXPECT_EQ(describe(*gui), (std::vector<std::string>{"pane2: floating nodeGraph [nodeGraph]",
                                                         "pane3*: docked viewer [viewer]"}));
    expectEveryPanelReachable();
}

/// A layout file written in another project may float tabs that this one lacks, such as its viewers. A floating window
/// left without any tab is not opened empty, its stored anchor included, while one that keeps a tab in one of its
/// panes stays whole.
TEST_F(Workspace, AFloatingWindowWhoseTabsAreAllMissingDoesNotOpen) {
    TabWidget* pane1 = firstPane();
    addPanel(pane1, "viewer");
    TabWidget* pane2 = paneBeside(pane1, "nodeGraph");
    TabWidget* pane3 = paneBeside(pane2, "curveEditor");
    QPoint where(700, 200);
    pane2->floatPane(&where);
    settle();
    pane2->splitVertically(false);
    QPoint elsewhere(300, 400);
    pane3->floatPane(&elsewhere);
    settle();
    pane3->splitHorizontally(false);
    settle();
    GuiLayoutSerialization layout;
    layout.initialize(gui.get());
    ASSERT_EQ(layout.windows.size(), 3u);
    // The first floating window holds only tabs of the other project, and was its anchor.
    SplitterSerialization& gone = *(*std::next(layout.windows.begin()))->splitter;
    gone.children[0].pane->tabs = {"Viewer7"};
    gone.children[0].pane->isAnchor = true;
    layout.windows.front()->pane->isAnchor = false;

    ASSERT_TRUE(restoreWorkspaceLayout(gui.get(), layout));
    settle();
    EXPECT_EQ(describe(*gui), (std::vector<std::string>{"pane1*: docked viewer [viewer]",
                                                         "pane3: floating curveEditor [curveEditor]",
                                                         "pane5: floating"}));
    ASSERT_EQ(gui->getFloatingWindows().size(), 1u);
    for (TabWidget* pane : gui->getPanes()) {
        if (pane->isFloatingWindowChild()) {
            EXPECT_EQ(floatingWindowOf(pane), gui->getFloatingWindows().front());
        }
    }
}

/// A damaged or crafted layout may hold thousands of panes: it is refused whole, before the workspace is touched,
/// as one that cannot be rebuilt is.
TEST_F(Workspace, ALayoutOfThousandsOfPanesIsRefusedAndTheWorkspaceStays) {
    addPanel(firstPane(), "viewer");
    settle();
    const std::vector<std::string> before = describe(*gui);
    GuiLayoutSerialization layout;
    layout.initialize(gui.get());
    const auto addFloatingPanes = [&](size_t count) {
        for (size_t i = 0; i < count; ++i) {
            auto window = std::make_unique<ApplicationWindowSerialization>();
            window->pane = std::make_unique<PaneLayout>();
            window->x = window->y = 10;
            window->w = window->h = 100;
            layout.windows.push_back(std::move(window));
        }
    };
    addFloatingPanes(kMaxLayoutPanes - 1);
    EXPECT_TRUE(isRestorableLayout(layout));
    addFloatingPanes(5000);
    const char* why = nullptr;
    EXPECT_FALSE(isRestorableLayout(layout, &why));
    EXPECT_STREQ(why, "The layout holds too many panes");
    EXPECT_FALSE(restoreWorkspaceLayout(gui.get(), layout));
    EXPECT_THROW(gui->restoreLayout(true, false, layout), std::runtime_error);
    settle();
    EXPECT_EQ(describe(*gui), before);
    EXPECT_TRUE(gui->getFloatingWindows().empty());
}

/// A layout file says which pane is the anchor, where a closed pane's tabs go: a crafted one may name none, or several.
/// The restored workspace has exactly one, a docked pane when the file names none, and closing a pane hands its tabs
/// to it.
TEST_F(Workspace, ARestoredWorkspaceHasExactlyOneAnchor) {
    TabWidget* pane1 = firstPane();
    addPanel(pane1, "viewer");
    TabWidget* pane2 = paneBeside(pane1, "nodeGraph");
    TabWidget* pane3 = paneBelow(pane2, "curveEditor");
    GuiLayoutSerialization layout;
    ASSERT_NO_FATAL_FAILURE(floatAndRead(pane3, {900, 300}, layout, 2));
    const auto anchors = [&] {
        std::vector<std::string> names;
        for (TabWidget* pane : gui->getPanes()) {
            if (pane->isAnchor()) names.push_back(pane->objectName_mt_safe().toStdString());
        }
        return names;
    };
    SplitterSerialization& docked = *layout.windows.front()->splitter;
    PaneLayout& floating = *layout.windows.back()->pane;

    docked.children[0].pane->isAnchor = false;
    floating.isAnchor = false;
    ASSERT_TRUE(restoreWorkspaceLayout(gui.get(), layout));
    settle();
    EXPECT_EQ(anchors(), std::vector<std::string>{"pane1"}) << "none stored: the first docked pane";

    docked.children[1].pane->isAnchor = true;
    floating.isAnchor = true;
    ASSERT_TRUE(restoreWorkspaceLayout(gui.get(), layout));
    settle();
    EXPECT_EQ(anchors(), std::vector<std::string>{"pane2"}) << "several stored: the first of them";

    // Closing the pane of the viewer hands it to the anchor, where the user can reach it.
    docked.children[1].pane->isAnchor = false;
    floating.isAnchor = false;
    ASSERT_TRUE(restoreWorkspaceLayout(gui.get(), layout));
    settle();
    TabWidget* viewerPane = nullptr;
    for (TabWidget* pane : gui->getPanes()) {
        if (pane->getTabScriptNames().contains("viewer")) viewerPane = pane;
    }
    ASSERT_TRUE(viewerPane);
    viewerPane->closePane();
    settle();
    expectEveryPanelReachable();
}

/// The middle of `widget`, on the screen.
QPoint centreOf(const QWidget* widget) {
    return widget->mapToGlobal(QPoint(widget->width() / 2, widget->height() / 2));
}

/// A mouse event at `at`, in the tab bar's own coordinates, sent to the tab bar itself.
void sendToBar(TabBar* bar, QEvent::Type type, const QPoint& at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, bar->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(bar, &event);
}

/// Presses tab `index` of `pane` and moves the pointer onto the middle of `onto` in one step, as a quick hand does,
/// the button still down: where it is then, in the tab bar's coordinates.
QPoint pressTabAndMoveOnto(TabWidget* pane, int index, TabWidget* onto) {
    TabBar* bar = pane->getTabBar();
    const QPoint start = bar->tabRect(index).center();
    const QPoint target = bar->mapFromGlobal(centreOf(onto));
    sendToBar(bar, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    sendToBar(bar, QEvent::MouseMove, target, Qt::NoButton, Qt::LeftButton);
    return target;
}

Workspace::CarriedTab Workspace::carryTheMiddleOfThreeTabs() {
    TabWidget* from = firstPane();
    for (const char* name : {"graph", "curves", "dope"}) addPanel(from, name);
    TabWidget* onto = from->splitHorizontally(false);
    settle();
    const QPoint target = pressTabAndMoveOnto(from, 1, onto);
    EXPECT_TRUE(gui->isDraggingPanel());
    return {from, onto, target};
}

/// A left-button drag of a tab from its tab bar to a global point, as the tab bar receives it while it grabs the
/// mouse.
void dragTab(TabWidget* pane, int index, const QPoint& globalTarget) {
    TabBar* bar = pane->getTabBar();
    const QPoint start = bar->tabRect(index).center();
    const auto send = [bar](QEvent::Type type, const QPoint& local, Qt::MouseButtons buttons) {
        QMouseEvent event(type, local, bar->mapToGlobal(local), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(bar, &event);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    const QPoint target = bar->mapFromGlobal(globalTarget);
    // Past the start-drag distance while still over the tab, as a hand does; then on to the target.
    send(QEvent::MouseMove, start + QPoint(QApplication::startDragDistance() + 2, 0), Qt::LeftButton);
    for (int step = 1; step <= 4; ++step) send(QEvent::MouseMove, start + (target - start) * step / 4, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, target, Qt::NoButton);
}

TEST_F(Workspace, DraggingTabsIntoBandsAndEmptySpaceKeepsEveryPanelReachable) {
    TabWidget* pane1 = firstPane();
    for (const char* name : {"viewer", "graph", "curves", "dope"}) addPanel(pane1, name);
    settle();

    // Into the right band of its own pane: a new pane on the right holds the tab alone.
    const QPoint rightBand = pane1->mapToGlobal(QPoint(pane1->width() * 95 / 100, pane1->height() / 2));
    dragTab(pane1, 3, rightBand);
    settle();
    ASSERT_EQ(gui->getPanes().size(), 2u);
    TabWidget* right = gui->getPanes().back();
    EXPECT_EQ(right->getTabScriptNames(), QStringList({"dope"}));
    expectEveryPanelReachable();

    // Into the bottom band of the new pane.
    const QPoint bottomBand = right->mapToGlobal(QPoint(right->width() / 2, right->height() * 95 / 100));
    dragTab(pane1, 2, bottomBand);
    settle();
    ASSERT_EQ(gui->getPanes().size(), 3u);
    EXPECT_EQ(gui->getPanes().back()->getTabScriptNames(), QStringList({"curves"}));
    saveScreenshot("drag_bands");
    expectEveryPanelReachable();

    // Into empty space, where the screen holds the window whole: a floating window at the cursor. Dragging its only
    // tab back closes it.
    dragTab(pane1, 1, QPoint(1200, 300));
    settle();
    ASSERT_EQ(gui->getFloatingWindows().size(), 1u);
    FloatingWidget* window = gui->getFloatingWindows().front();
    EXPECT_EQ(window->pos(), QPoint(1200, 300));
    saveScreenshot("drag_floating");
    expectEveryPanelReachable();
    auto* floating = qobject_cast<TabWidget*>(window->getEmbeddedWidget());
    ASSERT_NE(floating, nullptr);
    dragTab(floating, 0, pane1->mapToGlobal(QPoint(pane1->width() / 2, pane1->height() / 2)));
    settle();
    EXPECT_TRUE(gui->getFloatingWindows().empty()) << "no empty floating window stays open";
    EXPECT_TRUE(pane1->getTabScriptNames().contains("graph"));
    expectEveryPanelReachable();

    // The right pane's only tab dragged into empty space closes that pane.
    TabWidget* dopePane = right;
    dragTab(dopePane, 0, QPoint(1600, 1000));
    settle();
    EXPECT_EQ(std::count(gui->getPanes().begin(), gui->getPanes().end(), dopePane), 0);
    expectEveryPanelReachable();
}

/// A tab dropped into empty space by the screen's corner opens its window there as far as the screen holds it whole,
/// where the saved layout brings it back.
TEST_F(Workspace, ATabDroppedByTheScreensCornerOpensWholeOnTheScreenWhereTheLayoutBringsItBack) {
    TabWidget* pane1 = firstPane();
    pane1->onSetAsAnchorActionTriggered();
    for (const char* name : {"viewer", "graph"}) addPanel(pane1, name);
    settle();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    dragTab(pane1, 1, screen.bottomRight() - QPoint(20, 20));
    settle();
    ASSERT_EQ(gui->getFloatingWindows().size(), 1u);
    FloatingWidget* window = gui->getFloatingWindows().front();
    ASSERT_GT(window->width(), 40);
    ASSERT_GT(window->height(), 40);
    EXPECT_TRUE(screen.contains(window->frameGeometry())) << "the window hangs off the screen";
    EXPECT_EQ(window->frameGeometry().bottomRight(), screen.bottomRight()) << "moved no further than needed";

    GuiLayoutSerialization layout;
    layout.initialize(gui.get());
    const std::string saved = writeLayoutFile(layout);
    wipeWorkspace(gui.get());
    settle();
    GuiLayoutSerialization read;
    readLayoutFile(saved, read);
    ASSERT_TRUE(restoreWorkspaceLayout(gui.get(), read));
    settle();
    GuiLayoutSerialization again;
    again.initialize(gui.get());
    EXPECT_EQ(writeLayoutFile(again), saved);
    expectEveryPanelReachable();
}

/// The only tab of a floating window dropped back onto the top edge of its own pane: the window goes as the drag ends,
/// and the tab floats on in a window of its own rather than going with the pane of the old one.
TEST_F(Workspace, TheOnlyTabOfAFloatingWindowDroppedBackOnItsPaneFloatsOnInAWindowOfItsOwn) {
    TabWidget* pane1 = firstPane();
    pane1->onSetAsAnchorActionTriggered();
    addPanel(pane1, "viewer");
    TabWidget* side = paneBeside(pane1, "graph");
    QPoint where(1200, 300);
    side->floatPane(&where);
    settle();
    ASSERT_EQ(gui->getFloatingWindows().size(), 1u);
    const QPoint edge = side->mapToGlobal(QPoint(30, 2));

    dragTab(side, 0, edge);
    settle();
    expectEveryPanelReachable();
    ASSERT_EQ(gui->getFloatingWindows().size(), 1u);
    auto* pane = qobject_cast<TabWidget*>(gui->getFloatingWindows().front()->getEmbeddedWidget());
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->getTabScriptNames(), QStringList({"graph"}));
}

/// A quick hand is off the tab bar by the first move that the window sees: the tab that was pressed goes all the same.
TEST_F(Workspace, AQuickDragCarriesTheTabThatWasPressed) {
    TabWidget* pane1 = firstPane();
    for (const char* name : {"graph", "curves", "dope"}) addPanel(pane1, name);
    TabWidget* pane2 = pane1->splitHorizontally(false);
    settle();
    TabBar* bar = pane1->getTabBar();
    const QPoint target = pressTabAndMoveOnto(pane1, 1, pane2);
    sendToBar(bar, QEvent::MouseButtonRelease, target, Qt::LeftButton, Qt::NoButton);
    settle();
    EXPECT_EQ(pane1->getTabScriptNames(), QStringList({"graph", "dope"}));
    EXPECT_EQ(pane2->getTabScriptNames(), QStringList({"curves"}));
    expectEveryPanelReachable();
}

/// A save while a tab is carried (an auto-save's timer firing mid-drag) keeps the tab where it was taken from, at its
/// place and in front: that workspace comes back whole, wherever the tab is dropped after.
TEST_F(Workspace, ALayoutSavedDuringATabDragKeepsTheCarriedTabInItsPane) {
    TabWidget* pane1 = firstPane();
    for (const char* name : {"graph", "curves", "dope"}) addPanel(pane1, name);
    pane1->makeCurrentTab(2);
    TabWidget* pane2 = paneBeside(pane1, "viewer");
    TabWidget* floating = paneBelow(pane2, "script");
    QPoint where(1200, 300);
    floating->floatPane(&where);
    settle();
    const auto paneHolding = [this](const char* tab) -> TabWidget* {
        for (TabWidget* pane : gui->getPanes()) {
            if (pane->getTabScriptNames().contains(tab)) return pane;
        }
        return nullptr;
    };
    const struct {
        const char* tab;  // Carried from the pane that holds it onto the viewer's pane.
        int index;
    } drags[] = {{"curves", 1}, {"dope", 2}, {"script", 0}};
    for (const auto& drag : drags) {
        SCOPED_TRACE(drag.tab);
        TabWidget* from = paneHolding(drag.tab);
        TabWidget* onto = paneHolding("viewer");
        ASSERT_TRUE(from && onto);
        // The press brings the tab in front, as it would be saved without a drag.
        TabBar* bar = from->getTabBar();
        sendToBar(bar, QEvent::MouseButtonPress, bar->tabRect(drag.index).center(), Qt::LeftButton, Qt::LeftButton);
        const std::vector<std::string> before = describe(*gui);
        const QPoint target = bar->mapFromGlobal(centreOf(onto));
        sendToBar(bar, QEvent::MouseMove, target, Qt::NoButton, Qt::LeftButton);
        ASSERT_TRUE(gui->isDraggingPanel());
        GuiLayoutSerialization layout;
        layout.initialize(gui.get());
        const std::string text = writeLayoutFile(layout);
        sendToBar(bar, QEvent::MouseButtonRelease, target, Qt::LeftButton, Qt::NoButton);
        settle();
        ASSERT_EQ(paneHolding(drag.tab), onto);

        GuiLayoutSerialization read;
        readLayoutFile(text, read);
        ASSERT_TRUE(restoreWorkspaceLayout(gui.get(), read));
        settle();
        EXPECT_EQ(describe(*gui), before);
        EXPECT_EQ(gui->getFloatingWindows().size(), 1u);
        expectEveryPanelReachable();
    }
}

/// Only the pane a drag starts from keeps its floating window open without tabs until the drop: another floating pane
/// that loses its last tab meanwhile, closed or deleted, takes its window with it, as it does without a drag.
TEST_F(Workspace, AFloatingPaneEmptiedDuringAnotherTabsDragClosesItsWindow) {
    TabWidget* pane1 = firstPane();
    for (const char* name : {"graph", "curves"}) addPanel(pane1, name);
    TabWidget* pane2 = paneBeside(pane1, "viewer");
    const struct {
        const char* way;
        std::function<void(TabWidget*)> empty;
    } ways[] = {
        {"closed", [this](TabWidget* pane) {
             auto* panel = dynamic_cast<TestPanel*>(pane->currentWidget());
             ASSERT_TRUE(panel);
             pane->closeCurrentWidget();
             // Closed, the panel is in no pane any more, as the user meant.
             panels.erase(std::find(panels.begin(), panels.end(), panel));
             panel->deleteLater();
         }},
        {"deleted", [this](TabWidget* pane) {
             auto* panel = dynamic_cast<TestPanel*>(pane->currentWidget());
             ASSERT_TRUE(panel);
             panels.erase(std::find(panels.begin(), panels.end(), panel));
             delete panel;
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        TabWidget* floating = paneBelow(pane2, QStringLiteral("solo") + way.way);
        QPoint where(1200, 300);
        floating->floatPane(&where);
        settle();
        ASSERT_EQ(gui->getFloatingWindows().size(), 1u);
        const QPoint target = pressTabAndMoveOnto(pane1, 1, pane2);
        ASSERT_TRUE(gui->isDraggingPanel());
        way.empty(floating);
        settle();
        EXPECT_TRUE(gui->getFloatingWindows().empty()) << "no empty window is left behind";
        ASSERT_TRUE(gui->isDraggingPanel());
        sendToBar(pane1->getTabBar(), QEvent::MouseButtonRelease, target, Qt::LeftButton, Qt::NoButton);
        settle();
        EXPECT_EQ(pane2->getTabScriptNames(), QStringList({"viewer", "curves"}));
        EXPECT_TRUE(gui->getFloatingWindows().empty());
        expectEveryPanelReachable();
        TabWidget::moveTab(pane2->tabAt(1), pane2->tabAt(1), pane1);
        settle();
    }
}

/// A carried tab that a script renames meanwhile (a viewer whose node it renames) is saved under the name it has, not
/// the one it had when the drag began, which would name no tab when the layout comes back.
TEST_F(Workspace, ATabRenamedWhileItIsDraggedIsSavedUnderItsNewName) {
    const auto [from, onto, target] = carryTheMiddleOfThreeTabs();
    panels[1]->setScriptName("renamed");
    PaneLayout layout;
    layout.initialize(from);
    EXPECT_EQ(layout.tabs, std::list<std::string>({"graph", "renamed", "dope"}));
    sendToBar(from->getTabBar(), QEvent::MouseButtonRelease, target, Qt::LeftButton, Qt::NoButton);
    settle();
    EXPECT_EQ(onto->getTabScriptNames(), QStringList({"renamed"}));
}

/// A panel that a script deletes while its tab is being dragged is no tab anywhere once the tab is dropped, and the
/// window's next drag works as before.
TEST_F(Workspace, APanelDeletedWhileItsTabIsDraggedIsDroppedNowhere) {
    const auto [pane1, pane2, target] = carryTheMiddleOfThreeTabs();
    TabBar* bar = pane1->getTabBar();
    sendToBar(bar, QEvent::MouseMove, target + QPoint(2, 0), Qt::NoButton, Qt::LeftButton);
    ASSERT_TRUE(pane2->isDrawingDropRect()) << "the pane under the cursor shows where the tab goes";
    TestPanel* curves = panels[1];
    panels.erase(panels.begin() + 1);
    delete curves;
    EXPECT_FALSE(gui->isDraggingPanel()) << "the drag carries nothing any more";
    sendToBar(bar, QEvent::MouseMove, target + QPoint(4, 0), Qt::NoButton, Qt::LeftButton);
    EXPECT_FALSE(gui->isDraggingPanel()) << "a move goes on with the drag and starts no other";
    sendToBar(bar, QEvent::MouseButtonRelease, target, Qt::LeftButton, Qt::NoButton);
    settle();
    EXPECT_EQ(pane1->getTabScriptNames(), QStringList({"graph", "dope"}));
    EXPECT_EQ(pane2->count(), 0);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr) << "the tab bar lets the mouse go";
    for (TabWidget* pane : gui->getPanes()) {
        EXPECT_FALSE(pane->isDrawingDropRect() || pane->getDropRectType() != TabWidget::eDropRectNone)
            << "no pane shows where the tab would have gone";
    }
    expectEveryPanelReachable();

    dragTab(pane1, 1, centreOf(pane2));
    settle();
    EXPECT_EQ(pane2->getTabScriptNames(), QStringList({"dope"}));
    expectEveryPanelReachable();
}

/// A pane that a script closes while one of its tabs is dragged out hands that tab to the anchor as well, and the
/// next drag carries the tab that it is started on.
TEST_F(Workspace, APaneClosedWhileItsTabIsDraggedHandsThatTabToTheAnchor) {
    TabWidget* pane1 = firstPane();
    for (const char* name : {"graph", "curves", "dope"}) addPanel(pane1, name);
    TabWidget* pane2 = pane1->splitHorizontally(false);
    TabWidget* pane3 = pane2->splitVertically(false);
    pane3->onSetAsAnchorActionTriggered();
    settle();
    TabBar* bar = pane1->getTabBar();
    const QPoint target = pressTabAndMoveOnto(pane1, 1, pane2);
    sendToBar(bar, QEvent::MouseMove, target + QPoint(2, 0), Qt::NoButton, Qt::LeftButton);
    ASSERT_TRUE(gui->isDraggingPanel());
    pane1->closePane();
    // A save made at once, before the closed pane is deleted, finds the carried tab where it lands.
    GuiLayoutSerialization layout;
    layout.initialize(gui.get());
    const std::string text = writeLayoutFile(layout);
    settle();
    EXPECT_FALSE(gui->isDraggingPanel());
    EXPECT_EQ(pane3->getTabScriptNames(), QStringList({"graph", "dope", "curves"}));
    const std::vector<std::string> closed = describe(*gui);
    GuiLayoutSerialization read;
    readLayoutFile(text, read);
    ASSERT_TRUE(restoreWorkspaceLayout(gui.get(), read));
    settle();
    EXPECT_EQ(describe(*gui), closed);
    pane2 = pane3 = nullptr;
    for (TabWidget* pane : gui->getPanes()) {
        (pane->count() ? pane3 : pane2) = pane;
    }
    ASSERT_TRUE(pane2 && pane3);
    EXPECT_FALSE(pane2->isDrawingDropRect());
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    expectEveryPanelReachable();

    dragTab(pane3, 0, centreOf(pane2));
    settle();
    EXPECT_EQ(pane2->getTabScriptNames(), QStringList({"graph"}));
    expectEveryPanelReachable();
}

/// A tab belongs to the window of its project: dropped on a pane of another project's window, it floats in a window of
/// its own project instead of joining the other, whose pane showed it no drop zone either.
TEST_F(Workspace, ATabDroppedOnAnotherProjectsWindowStaysWithItsOwn) {
    TabWidget* pane1 = firstPane();
    for (const char* name : {"graph", "curves"}) addPanel(pane1, name);
    const auto otherApp = std::make_shared<GuiAppInstance>(2);
    Gui other(otherApp);
    other.createGui();
    wipeWorkspace(&other);
    auto* otherPane = new TabWidget(&other, nullptr);
    other.registerPane(otherPane);
    otherPane->setObjectName_mt_safe(other.getAvailablePaneName());
    other.setCentralWorkspace(otherPane);
    other.move(1050, 0);
    other.resize(700, 600);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    settle();
    const int otherTabs = otherPane->count();

    const QPoint centre = otherPane->mapToGlobal(QPoint(otherPane->width() / 2, otherPane->height() / 2));
    dragTab(pane1, 1, centre);
    settle();
    EXPECT_EQ(otherPane->count(), otherTabs) << "the other window takes no tab of this one";
    EXPECT_EQ(otherPane->getDropRectType(), TabWidget::eDropRectNone);
    expectEveryPanelReachable();
    other.hide();
    settle();
}

}  // namespace
}  // namespace Ombrix::Test

namespace Ombrix::Test {
namespace {

TEST_F(Workspace, AProjectFileCarriesTheWorkspaceAndARendererFileLeavesItAlone) {
    TabWidget* pane1 = firstPane();
    addPanel(pane1, "viewer");
    TabWidget* pane2 = paneBelow(pane1, "graph");
    addPanel(pane2, "curves");
    pane2->makeCurrentTab(0);
    settle();
    const std::vector<std::string> saved = describe(*gui);

    ProjectSerialization project;
    const std::string withGui =
        writeProjectArchive(project, [&](boost::archive::xml_oarchive& archive) { gui->saveProjectGui(archive); });
    EXPECT_NE(withGui.find("<ProjectGui"), std::string::npos);
    const std::string fromRenderer = writeProjectArchive(project);
    EXPECT_EQ(fromRenderer.find("<ProjectGui"), std::string::npos);

    wipeWorkspace(gui.get());
    settle();
    restoreDefaultWorkspace(gui.get());
    settle();
    const std::vector<std::string> defaults = describe(*gui);

    // A renderer's file has no GUI section: the window keeps its default workspace.
    bool readGui = false;
    ProjectSerialization read;
    readProjectArchive(fromRenderer, read, {}, [&](boost::archive::xml_iarchive&) { readGui = true; });
    EXPECT_FALSE(readGui);
    EXPECT_EQ(describe(*gui), defaults);

    // An auto-save brings the saved workspace back whatever the preference says.
    readProjectArchive(withGui, read, {}, [&](boost::archive::xml_iarchive& archive) { gui->loadProjectGui(true, archive); });
    settle();
    EXPECT_EQ(describe(*gui), saved);
    saveScreenshot("workspace_from_project");
    expectEveryPanelReachable();
}

TEST_F(Workspace, APanelKeepsItsStyleThroughSplitsMovesAndFloatingWindows) {
    // Each of these moves the panel, or a pane or splitter that holds it, to another parent: under the application's
    // style sheet the toolkit would polish every widget of it again, which for a bin of panels takes seconds.
    qApp->setStyleSheet("QLabel { color: rgb(220,220,220); background-color: rgb(40,40,40); }");
    TabWidget* pane1 = firstPane();
    TestPanel* panel = addPanel(pane1, "bin");
    addPanel(pane1, "other");
    pane1->makeCurrentTab(0);
    settle();
    StyleChanges changes;
    panel->installEventFilter(&changes);
    TabWidget* pane2 = nullptr;
    QPoint where(600, 100);
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"split its pane", [&] { pane2 = pane1->splitHorizontally(false); }},
        {"move it to the new pane", [&] { TabWidget::moveTab(panel, panel, pane2); }},
        {"float its pane", [&] { pane2->floatPane(&where); }},
        {"move it back, closing the floating window", [&] { TabWidget::moveTab(panel, panel, pane1); }},
        {"split again and close the other side", [&] { pane1->splitVertically(false)->closePane(); }},
    };
    for (const auto& [what, step] : steps) {
        step();
        settle();
        EXPECT_EQ(changes.count, 0) << what;
        EXPECT_TRUE(panel->isVisible()) << what;
        EXPECT_EQ(panel->palette().color(QPalette::WindowText), QColor(220, 220, 220)) << what;
        changes.count = 0;
    }
    EXPECT_TRUE(gui->getFloatingWindows().empty());
    panel->removeEventFilter(&changes);
    qApp->setStyleSheet(QString());
}


/// A pane made to fill the window hides the others, whose splits report no room for them meanwhile: a project or a
/// layout saved then keeps the sizes that the splits give back when the panes show again.
TEST_F(Workspace, ALayoutSavedWhileAPaneFillsTheWindowKeepsTheSizesOfItsSplits) {
    TabWidget* pane1 = firstPane();
    addPanel(pane1, "viewer");
    TabWidget* pane2 = paneBeside(pane1, "graph");
    TabWidget* pane3 = paneBelow(pane2, "curves");
    settle();
    qobject_cast<Splitter*>(pane1->parentWidget())->setSizes_mt_safe({300, 600});
    qobject_cast<Splitter*>(pane2->parentWidget())->setSizes_mt_safe({150, 450});
    settle();
    const auto sizesInLayout = [this] {
        GuiLayoutSerialization layout;
        layout.initialize(gui.get());
        const SplitterSerialization& outer = *layout.windows.front()->splitter;
        return outer.sizes + " / " + outer.children.at(1).splitter->sizes;
    };
    const std::string shown = sizesInLayout();

    pane3->togglePaneFullScreen();
    settle();
    ASSERT_FALSE(pane1->isVisible());
    EXPECT_EQ(sizesInLayout(), shown);
    pane3->togglePaneFullScreen();
    settle();
    EXPECT_EQ(sizesInLayout(), shown);
    // Once the panes show again, the splits save what the user makes of them.
    qobject_cast<Splitter*>(pane1->parentWidget())->setSizes_mt_safe({450, 450});
    EXPECT_NE(sizesInLayout(), shown);
}

}  // namespace
}  // namespace Ombrix::Test
