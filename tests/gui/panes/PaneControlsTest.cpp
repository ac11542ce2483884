#include <QMenu>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>

#include "gui/panes/PaneGeometry.h"
#include "gui/panes/TabBar.h"
#include "gui/shortcuts/DefaultShortcuts.h"
#include "gui/shortcuts/ShortcutRegistry.h"
#include "gui/window/StyleSheet.h"
#include "tests/gui/panes/PaneFixture.h"

namespace Ombrix::Test {
namespace {

using PaneControls = PaneFixture;

/// The entries of the pane menu as the user sees them: text and whether it can be chosen.
std::vector<std::pair<QString, bool>> menuEntries(TabWidget* pane) {
    std::vector<std::pair<QString, bool>> entries;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator()) entries.emplace_back(action->text(), action->isEnabled());
        }
        menu->close();
    });
    pane->createMenu();
    return entries;
}

QPushButton* floatButtonOf(TabWidget* pane) {
    QPushButton* found = nullptr;
    for (QPushButton* button : pane->findChildren<QPushButton*>()) {
        if (button->toolTip().contains("Float pane")) found = button;
    }
    return found;
}

TEST_F(PaneControls, TheMenuOffersWhatThePaneMayDo) {
    TabWidget* pane1 = firstPane();
    auto entries = menuEntries(pane1);
    ASSERT_EQ(entries.size(), 15u);
    EXPECT_EQ(entries[0], std::make_pair(QString("Split vertical"), true));
    EXPECT_EQ(entries[2], std::make_pair(QString("Float pane"), false)) << "an empty pane has nothing to float";
    EXPECT_EQ(entries[3], std::make_pair(QString("Close pane"), false)) << "the only docked pane stays";
    EXPECT_EQ(entries[5].first, "Hide tabs header");
    EXPECT_EQ(entries[14], std::make_pair(QString("Set this as anchor"), false)) << "it is the anchor already";

    addPanel(pane1, "viewer");
    TabWidget* pane2 = pane1->splitHorizontally(false);
    entries = menuEntries(pane2);
    EXPECT_TRUE(entries[3].second);
    EXPECT_TRUE(entries[14].second);
    pane2->onShowHideTabBarActionTriggered();
    EXPECT_EQ(menuEntries(pane2)[5].first, "Show tabs header");

    // A floating pane floats no further; closing it is the way back, and its tab goes to the anchor.
    addPanel(pane2, "graph");
    pane2->floatPane();
    settle();
    ASSERT_TRUE(pane2->isFloatingWindowChild());
    entries = menuEntries(pane2);
    EXPECT_EQ(entries[2], std::make_pair(QString("Float pane"), false));
    EXPECT_EQ(entries[3], std::make_pair(QString("Close pane"), true));
    // Its header's float button says the same, also once it takes another tab, and so do the panes split from it.
    addPanel(pane2, "curves");
    TabWidget* beside = pane2->splitHorizontally(false);
    TabWidget* below = beside->splitVertically(false);
    for (TabWidget* pane : {pane2, beside, below}) {
        ASSERT_NE(floatButtonOf(pane), nullptr);
        EXPECT_FALSE(floatButtonOf(pane)->isEnabled()) << pane->objectName().toStdString();
    }
    EXPECT_FALSE(pane1->isClosable()) << "the only docked pane stays";
    below->closePane();
    beside->closePane();
    settle();
    pane2->closePane();
    settle();
    EXPECT_EQ(pane1->getTabScriptNames(), QStringList({"viewer", "graph", "curves"}));
    expectEveryPanelReachable();
}

// The window's tab keys act on the pane the pointer entered last. A floating window that closes takes its panes with
// it, also one the pointer entered on the way out: the keys then find no pane, and do nothing.
TEST_F(PaneControls, TheTabKeysFindNoPaneOnceTheFloatingWindowOfTheLastEnteredOneClosed) {
    addPanel(firstPane(), "viewer");
    TabWidget* pane = paneBeside(firstPane(), "graph");
    addPanel(pane, "curves");
    pane->floatPane();
    settle();
    FloatingWidget* window = floatingWindowOf(pane);
    ASSERT_TRUE(window);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(pane, &enter);
    ASSERT_EQ(gui->getLastEnteredTabWidget(), pane);
    window->close();
    // The pointer crosses the pane while its window goes, before the pane itself is deleted.
    QApplication::sendEvent(pane, &enter);
    settle();
    EXPECT_EQ(gui->getLastEnteredTabWidget(), nullptr);
    gui->onCloseTabTriggered();
    gui->onNextTabTriggered();
    gui->onPrevTabTriggered();
    EXPECT_EQ(firstPane()->getTabScriptNames(), QStringList({"viewer", "graph", "curves"}));
}

// The float button of a pane's header is on exactly when its menu offers "Float pane": a pane without a tab, new or
// emptied, has nothing to float, and a button left on would do nothing when pressed.
TEST_F(PaneControls, TheFloatButtonIsOnExactlyWhenTheMenuOffersToFloat) {
    addPanel(firstPane(), "viewer");
    TabWidget* pane = firstPane()->splitHorizontally(false);
    ASSERT_TRUE(floatButtonOf(pane));
    const auto expectFloatable = [&](bool floatable, const char* when) {
        EXPECT_EQ(floatButtonOf(pane)->isEnabled(), floatable) << when;
        EXPECT_EQ(menuEntries(pane)[2], std::make_pair(QString("Float pane"), floatable)) << when;
    };
    expectFloatable(false, "a new pane");
    TestPanel* graph = addPanel(pane, "graph");
    expectFloatable(true, "with a tab");
    pane->removeTab(graph, false);
    expectFloatable(false, "once its last tab left");
    TestPanel* curves = addPanel(pane, "curves");
    panels.erase(std::find(panels.begin(), panels.end(), curves));
    delete curves;
    expectFloatable(false, "once its last tab was deleted");

    TabWidget::moveTab(graph, graph, pane);
    expectFloatable(true, "with a tab again");
    QTest::mouseClick(floatButtonOf(pane), Qt::LeftButton);
    settle();
    EXPECT_TRUE(pane->isFloatingWindowChild());
    expectEveryPanelReachable();
}

// With the program's style and sheet, a button that shows an icon only looks off when it is: the float button of a
// floating pane stands out from its button's background far less than the same button enabled.
TEST_F(PaneControls, AFloatingPanesFloatButtonLooksOff) {
    Gui::loadStyleSheet();
    TabWidget* pane1 = firstPane();
    addPanel(pane1, "viewer");
    TabWidget* pane2 = paneBeside(pane1, "graph");
    pane2->floatPane();
    settle();
    QPushButton* button = nullptr;
    for (QPushButton* b : pane2->findChildren<QPushButton*>()) {
        if (b->toolTip().contains("Float pane")) button = b;
    }
    ASSERT_TRUE(button && button->isVisible());
    ASSERT_FALSE(button->isEnabled());
    // How far the icon's brightest pixel stands from the button's own colour, beside the icon within its frame.
    const auto contrast = [button] {
        const QImage shot = button->grab().toImage();
        int brightest = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) brightest = std::max(brightest, qGray(shot.pixel(x, y)));
        }
        return brightest - qGray(shot.pixel(3, shot.height() / 2));
    };
    const int off = contrast();
    button->setEnabled(true);
    const int on = contrast();
    button->setEnabled(false);
    qApp->setStyleSheet(QString());
    EXPECT_GT(on, 60) << "an enabled icon stands out";
    EXPECT_LT(off * 2, on) << "off " << off << ", on " << on;
}

TEST_F(PaneControls, TheGlobalKeysMoveBetweenTabsAndCloseThem) {
    ShortcutRegistry registry;
    populateDefaultShortcuts(registry);
    ShortcutRegistry::setCurrent(&registry);
    TabWidget* pane = firstPane();
    TestPanel* a = addPanel(pane, "a");
    TestPanel* b = addPanel(pane, "b");
    pane->makeCurrentTab(0);
    QTest::keyClick(pane, Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(pane->currentWidget(), b);
    QTest::keyClick(pane, Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(pane->currentWidget(), a) << "next wraps";
    QTest::keyClick(pane, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(pane->currentWidget(), b) << "previous wraps";
    QTest::keyClick(pane, Qt::Key_Escape, Qt::ShiftModifier);
    EXPECT_EQ(pane->getTabScriptNames(), QStringList({"a"}));
    EXPECT_FALSE(b->isVisible());
    ShortcutRegistry::setCurrent(nullptr);
    TabWidget::moveTab(b, b, pane);
    expectEveryPanelReachable();
}

/// The cursor moves as the window system moves it, over whatever widget lies there: the panel's widget shows under
/// the hidden header, and takes no move that only follows the mouse.
TEST_F(PaneControls, AHiddenHeaderShowsInTheTopBandOnly) {
    TabWidget* pane = firstPane();
    TestPanel* panel = addPanel(pane, "a");
    settle();
    pane->onShowHideTabBarActionTriggered();
    settle();
    QWidget* header = pane->getTabBar()->parentWidget();
    EXPECT_FALSE(header->isVisible());
    ASSERT_FALSE(panel->hasMouseTracking());
    const int band = static_cast<int>(1.2 * header->sizeHint().height());
    const auto moveTo = [&](int y) {
        const QPoint at = pane->mapTo(gui.get(), QPoint(50, y));
        QTest::mouseMove(gui->windowHandle(), gui->windowHandle()->mapFromGlobal(gui->mapToGlobal(at)));
        QApplication::processEvents();
    };
    moveTo(pane->height() / 2);
    ASSERT_FALSE(header->isVisible());
    ASSERT_LT(panel->geometry().top(), band - 2) << "the panel lies under the band";
    moveTo(band - 2);
    EXPECT_TRUE(header->isVisible()) << "over the panel, within the band";
    moveTo(band + 10);
    EXPECT_FALSE(header->isVisible()) << "below the band";
    // Leaving the pane hides it as well.
    moveTo(2);
    ASSERT_TRUE(header->isVisible());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(pane, &leave);
    EXPECT_FALSE(header->isVisible());
    // Shown for good, the header no longer follows the cursor.
    pane->onShowHideTabBarActionTriggered();
    moveTo(pane->height() / 2);
    EXPECT_TRUE(header->isVisible());
}

// The drop outline shows over the pane and hides nothing of it, with or without a compositing window manager: inside
// the dashed outline the pane looks as it does without one.
TEST_F(PaneControls, TheDropOutlineLeavesThePaneInSight) {
    TabWidget* pane = firstPane();
    addPanel(pane, "graph");
    settle();
    const auto grabScreen = [] { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); };
    const QImage without = grabScreen();
    for (const TabWidget::DropRectType zone : {TabWidget::eDropRectAll, TabWidget::eDropRectRightHalf}) {
        pane->setDrawDropRect(zone, true);
        settle();
        const QImage screen = grabScreen();
        // Inside the outline, clear of the panel's name in the middle.
        const QRect outline = dropRectOutline(zone, pane->width(), pane->height());
        const QPoint inside = pane->mapToGlobal(outline.center() + QPoint(outline.width() / 4, outline.height() / 4));
        EXPECT_EQ(screen.pixelColor(inside).rgb(), without.pixelColor(inside).rgb()) << "zone " << zone;
        // The outline's dashes start at its corner.
        const QPoint corner = pane->mapToGlobal(outline.topLeft());
        EXPECT_EQ(screen.pixelColor(corner).rgb(), QColor(243, 149, 0).rgb()) << "zone " << zone;
        pane->setDrawDropRect(TabWidget::eDropRectNone, false);
    }
}

/// Counts the polishes of one widget by its style, whatever style sheet lies over it.
class PolishCounter : public QProxyStyle {
public:
    explicit PolishCounter(QWidget* watched) : _watched(watched) {}
    using QProxyStyle::polish;
    void polish(QWidget* widget) override {
        if (widget == _watched) ++count;
        QProxyStyle::polish(widget);
    }
    int count = 0;

private:
    QWidget* _watched;
};

TEST_F(PaneControls, AFocusPropertyRepolishesOnlyWhenItChanges) {
    TabBar* bar = firstPane()->getTabBar();
    PolishCounter style(bar);
    bar->setStyle(&style);
    struct Case {
        const char* property;
        std::function<void(bool)> set;
    };
    const Case cases[] = {{"clickFocus", [bar](bool on) { bar->setClickFocus(on); }},
                          {"mouseOverFocus", [bar](bool on) { bar->setMouseOverFocus(on); }}};
    for (const Case& c : cases) {
        const int before = style.count;
        c.set(true);
        EXPECT_GT(style.count, before) << c.property << ": a new value restyles the tab bar";
        EXPECT_TRUE(bar->property(c.property).toBool()) << c.property;
        const int afterChange = style.count;
        c.set(true);
        EXPECT_EQ(style.count, afterChange) << c.property << ": the same value again does not";
        c.set(false);
        EXPECT_GT(style.count, afterChange) << c.property;
        EXPECT_FALSE(bar->property(c.property).toBool()) << c.property;
    }
    bar->setStyle(nullptr);
}

TEST_F(PaneControls, SplitterChildrenAppendAndARemovedChildLives) {
    Splitter splitter;
    auto* first = new QWidget;
    auto* second = new QWidget;
    splitter.addWidget_mt_safe(first);
    splitter.insertChild_mt_safe(-1, second);
    QWidget before;
    std::list<QWidget*> children{&before};
    splitter.getChildren_mt_safe(children);
    EXPECT_EQ(children, std::list<QWidget*>({&before, first, second}));
    // The saved state gives another splitter of two children the same split.
    splitter.setSizes_mt_safe({300, 100});
    Splitter restored;
    restored.addWidget(new QWidget);
    restored.addWidget(new QWidget);
    ASSERT_TRUE(restored.restoreState(splitter.saveState_mt_safe()));
    EXPECT_EQ(restored.sizes(), splitter.sizes());
    splitter.removeChild_mt_safe(first);
    EXPECT_EQ(first->parent(), nullptr);
    EXPECT_EQ(splitter.count(), 1);
    EXPECT_EQ(splitter.serializeOmbrix(), "") << "one child has no sizes text";
    delete first;
    SerializableWindow window;
    int w = -1, h = -1;
    window.getMtSafeWindowSize(w, h);
    EXPECT_EQ(QSize(w, h), QSize(0, 0));
}

}  // namespace
}  // namespace Ombrix::Test
