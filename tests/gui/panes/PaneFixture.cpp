#include "tests/gui/panes/PaneFixture.h"

#include "gui/panes/LayoutRestore.h"
#include "gui/panes/TabWidget.h"
#include "tests/gui/support/GuiApp.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

namespace Ombrix::Test {

namespace {

/// The fixture's own application, for the cases of one suite. The real program's cases in this test program make
/// theirs, and two must never live at once: the one that goes second leaves its timers behind in the event
/// dispatcher of the first.
QApplication* application = nullptr;

}  // namespace

TestPanel::TestPanel(Gui* gui, const QString& name, const QColor& colour) : QLabel(name), PanelWidget(this, gui) {
    setScriptName(name);
    setLabel(name);
    setAlignment(Qt::AlignCenter);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, colour);
    setPalette(palette);
    setMinimumSize(60, 40);
}

void PaneFixture::SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "test_gui_panes";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) application = new QApplication(argc, argv);
}

void PaneFixture::TearDownTestSuite() {
    settle();
    delete application;
    application = nullptr;
}

void PaneFixture::SetUp() {
    app = std::make_shared<GuiAppInstance>(1);
    gui = std::make_unique<Gui>(app);
    gui->createGui();
    // One empty pane in place of the window's default layout, and the standard names free for the test's panels.
    wipeWorkspace(gui.get());
    const Gui::RegisteredTabs standard = gui->getRegisteredTabs();
    for (const auto& entry : standard) gui->unregisterTab(entry.second.first);
    auto* pane = new TabWidget(gui.get(), nullptr);
    gui->registerPane(pane);
    pane->setObjectName_mt_safe(gui->getAvailablePaneName());
    gui->setCentralWorkspace(pane);
    gui->move(0, 0);
    gui->resize(1000, 700);
    gui->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(gui.get()));
}

void PaneFixture::TearDown() {
    for (FloatingWidget* window : gui->getFloatingWindows()) window->close();
    settle();
    gui.reset();
    settle();
    app.reset();
}

TestPanel* PaneFixture::makePanel(const QString& name) {
    static const QColor colours[] = {QColor(200, 80, 80), QColor(80, 160, 80), QColor(80, 110, 200),
                                     QColor(200, 170, 60), QColor(150, 80, 170), QColor(60, 170, 170)};
    auto* panel = new TestPanel(gui.get(), name, colours[panels.size() % 6]);
    panel->setParent(gui.get());
    panel->hide();
    panels.push_back(panel);
    return panel;
}

TestPanel* PaneFixture::addPanel(TabWidget* pane, const QString& name) {
    TestPanel* panel = makePanel(name);
    EXPECT_TRUE(pane->appendTab(panel, panel));
    return panel;
}

TabWidget* PaneFixture::paneBeside(TabWidget* pane, const QString& name) {
    TabWidget* added = pane->splitHorizontally(false);
    addPanel(added, name);
    return added;
}

TabWidget* PaneFixture::paneBelow(TabWidget* pane, const QString& name) {
    TabWidget* added = pane->splitVertically(false);
    addPanel(added, name);
    return added;
}

TabWidget* PaneFixture::firstPane() const {
    return gui->getPanes().front();
}

void PaneFixture::settle() {
    // Every configure notice that an earlier show, move or resize will bring is handled now, so none lands later and
    // puts a window back at a size it had before.
    GuiApp::settle();
}

void PaneFixture::saveScreenshot(const QString& name) {
    const char* folder = getenv("OMBRIX_TEST_SCREENSHOTS");
    if (!folder) return;
    settle();
    QGuiApplication::primaryScreen()->grabWindow(0).save(QString(folder) + "/" + name + ".png");
}

void PaneFixture::expectEveryPanelReachable() const {
    const std::list<TabWidget*> panes = gui->getPanes();
    for (TestPanel* panel : panels) {
        int holders = 0;
        for (TabWidget* pane : panes) {
            for (int i = 0; i < pane->count(); ++i) holders += pane->tabAt(i) == panel;
        }
        EXPECT_EQ(holders, 1) << panel->getScriptName().toStdString();
        TabWidget* pane = panel->getParentPane();
        if (pane && pane->currentWidget() == panel) {
            EXPECT_TRUE(panel->isVisible()) << panel->text().toStdString();
        }
    }
    for (TabWidget* pane : panes) EXPECT_TRUE(pane->isVisible()) << pane->objectName().toStdString();
    for (FloatingWidget* window : gui->getFloatingWindows()) {
        EXPECT_TRUE(window->isVisible());
        EXPECT_NE(window->getEmbeddedWidget(), nullptr);
        int tabs = 0;
        for (TabWidget* pane : panes) tabs += floatingWindowOf(pane) == window ? pane->count() : 0;
        EXPECT_GT(tabs, 0) << "an empty floating window is open";
    }
}

}  // namespace Ombrix::Test
