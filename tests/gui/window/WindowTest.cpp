#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QSettings>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTableWidget>
#include <QSysInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoGroup>
#include <QUndoStack>

#include <QTextBrowser>
#include <QTimer>
#include <QTranslator>

#include "gui/nodegraph/NodeGraph.h"
#include "gui/dopesheet/DopeSheetEditor.h"
#include "gui/filedialog/SequenceFileDialog.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/LineEdit.h"
#include "gui/panes/FloatingWidget.h"
#include "gui/panes/LayoutSerialization.h"
#include "gui/panes/PanelWidget.h"
#include "gui/panes/Splitter.h"
#include "gui/panes/TabWidget.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/python/Interpreter.h"
#include "gui/panel/DockablePanel.h"
#include "gui/shortcuts/ShortcutRegistry.h"
#include "gui/window/MenuActions.h"
#include "gui/window/AboutWindow.h"
#include "gui/dialogs/RenderStatsDialog.h"
#include "gui/window/StyleSheet.h"
#include "tests/gui/support/GuiApp.h"
#include "tests/gui/support/StyleChanges.h"
#include "tests/gui/window/WindowFixture.h"
#include "tests/support/RecordingHolder.h"

namespace Ombrix::Test {
namespace {

QStringList texts(const QList<QAction*>& actions) {
    QStringList list;
    for (QAction* action : actions) list.push_back(action->isSeparator() ? QString("-") : action->text());
    return list;
}

QMenu* menuNamed(Gui* gui, const QString& title) {
    for (QAction* action : gui->menuBar()->actions()) {
        if (action->text() == title) return action->menu();
    }
    return nullptr;
}

TEST(MainWindow, MenuBarReadsItsMenusInOrderWithTheirEntriesAndKeys) {
    auto gui = makeWindow();
    EXPECT_EQ(texts(gui->menuBar()->actions()),
              QStringList({"File", "Edit", "Layout", "Display", "Render", "Cache", "Help"}));
    EXPECT_EQ(texts(menuNamed(gui.get(), "File")->actions()),
              QStringList({"About Ombrix", "New Project", "Open Project...", "Open Recent", "Reload Project", "-",
                           "Close Project", "Save Project", "Save Project As..", "New Project Version",
                           "Export Project As Group", "-", "Quit"}));
    EXPECT_EQ(texts(menuNamed(gui.get(), "Layout")->actions()),
              QStringList({"Import Layout...", "Export Layout...", "Restore Default Layout", "Previous Tab",
                           "Next Tab", "Close Tab"}));
    EXPECT_EQ(texts(menuNamed(gui.get(), "Render")->actions()),
              QStringList({"Render All Writers", "Render Selected Writers", "Enable Render Statistics"}));
    EXPECT_EQ(texts(menuNamed(gui.get(), "Help")->actions()), QStringList({"Documentation", "Website", "Forum", "Issues"}));
    const std::map<QString, QKeySequence> keys = {{"Save Project As..", QKeySequence("Ctrl+Shift+S")},
                                                  {"Render All Writers", QKeySequence("F5")},
                                                  {"Show Project Settings...", QKeySequence("S")},
                                                  {"Preferences...", QKeySequence("Shift+S")},
                                                  {"New Viewer", QKeySequence("Ctrl+I")}};
    for (const char* menu : {"File", "Edit", "Display", "Render"}) {
        for (QAction* action : menuNamed(gui.get(), menu)->actions()) {
            const auto found = keys.find(action->text());
            if (found != keys.end()) {
                EXPECT_EQ(action->shortcut(), found->second) << action->text().toStdString();
            }
        }
    }
    // The project commands show their pictures also where the desktop has no icon theme: the program's own.
    const QStringList pictured = {"New Project",  "Open Project...",         "Reload Project",
                                  "Close Project", "Save Project",           "Save Project As..",
                                  "Export Project As Group", "Quit",         "Show Project Settings...",
                                  "Enter Full Screen"};
    QStringList withPicture;
    for (const char* menu : {"File", "Display"}) {
        for (QAction* action : menuNamed(gui.get(), menu)->actions()) {
            if (action->icon().isNull()) continue;
            withPicture << action->text();
            const QImage picture = action->icon().pixmap(16, 16).toImage();
            int shown = 0;
            for (int y = 0; y < picture.height(); ++y) {
                for (int x = 0; x < picture.width(); ++x) shown += qAlpha(picture.pixel(x, y)) > 128;
            }
            EXPECT_GT(shown, 16) << action->text().toStdString();
        }
    }
    EXPECT_EQ(withPicture, pictured);
    for (const char* name : {"document-new", "document-open", "document-close", "document-save", "document-save-as",
                             "application-exit", "document-properties", "view-fullscreen"}) {
        EXPECT_FALSE(QIcon(QStringLiteral(":icons/") + name).pixmap(16, 16).isNull()) << name;
    }
}

TEST(MainWindow, TheViewsMenuFollowsTheNumberOfViewsAndKeepsNoOldEntries) {
    auto gui = makeWindow();
    const auto viewActions = [&] {
        QStringList found;
        for (QAction* action : gui->findChildren<QAction*>()) {
            if (action->text().startsWith("Display ") && action->text().contains("View")) found.push_back(action->text());
        }
        found.sort();
        return found;
    };
    gui->updateViewsActions(4);
    EXPECT_EQ(viewActions(), QStringList({"Display View 1", "Display View 2", "Display View 3", "Display View 4"}));
    gui->updateViewsActions(2);
    EXPECT_EQ(viewActions(), QStringList({"Display Left View", "Display Right View"}));
    gui->updateViewsActions(1);
    EXPECT_EQ(viewActions(), QStringList());
}

TEST(MainWindow, BringingTheCurveEditorOnTopLetsTheTabHandlersAskForThePanes) {
    auto gui = makeWindow();
    TabWidget* pane = gui->findExistingTab("curveEditor") ? gui->findExistingTab("curveEditor")->getParentPane() : nullptr;
    ASSERT_TRUE(pane);
    const int editorTab = pane->getTabScriptNames().indexOf("curveEditor");
    ASSERT_GE(editorTab, 0);
    pane->makeCurrentTab(editorTab == 0 ? 1 : 0);
    int panesSeen = -1;
    // Asking for the panes under the lock of the switch would never return.
    QTabBar* tabs = pane->findChild<QTabBar*>();
    ASSERT_TRUE(tabs);
    QObject::connect(tabs, &QTabBar::currentChanged, pane, [&] { panesSeen = gui->getPanesCount(); });
    gui->setCurveEditorOnTop();
    EXPECT_EQ(pane->activeIndex(), editorTab);
    EXPECT_EQ(panesSeen, 3);
}

/// A tool bar shown only under the pointer comes at the window's left edge and stays while the pointer is over it. The
/// leftmost panes' menu buttons lie within the bar's width once it hides: reaching one leaves it where it is.
TEST(MainWindow, TheToolBarShownOnHoverLeavesTheLeftPanesMenuButtonsWithinReach) {
    auto gui = makeWindow();
    gui->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(gui.get()));
    QWidget* bar = gui->findChild<QSplitter*>("ToolbarSplitter")->widget(0);
    const auto pointAt = [&](int x, int y) { gui->refreshLeftToolBarVisibility(gui->mapToGlobal(QPoint(x, y))); };
    const int y = gui->height() / 2;
    pointAt(gui->width() / 2, y);
    gui->setLeftToolBarDisplayedOnMouseHoverOnly(true);
    pointAt(gui->width() / 2, y);
    ASSERT_TRUE(bar->isHidden());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const int width = bar->sizeHint().width();

    for (TabWidget* pane : {gui->getAnchor(), gui->getNodeGraph()->getParentPane()}) {
        QPushButton* menuButton = nullptr;
        for (QPushButton* button : pane->findChildren<QPushButton*>()) {
            if (button->toolTip().contains("Manage the layouts")) menuButton = button;
        }
        ASSERT_TRUE(menuButton);
        const QPoint centre = menuButton->mapTo(gui.get(), menuButton->rect().center());
        ASSERT_LE(centre.x(), width) << "within the bar's width";
        pointAt(centre.x(), centre.y());
        GuiApp::settle();
        EXPECT_TRUE(bar->isHidden()) << pane->objectName().toStdString();
        EXPECT_EQ(menuButton->mapTo(gui.get(), menuButton->rect().center()), centre) << "the button stays put";
    }

    pointAt(0, y);
    EXPECT_FALSE(bar->isHidden()) << "at the left edge";
    pointAt(width, y);
    EXPECT_FALSE(bar->isHidden()) << "over the bar";
    pointAt(width + 1, y);
    EXPECT_TRUE(bar->isHidden()) << "past it";
}

TEST(MainWindow, OpensAtNinetyThreePercentWithTheDefaultLayout) {
    auto gui = makeWindow();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(gui->size(), QSize(int(0.93 * screen.width()), int(0.93 * screen.height())));
    gui->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(gui.get()));
    const std::list<TabWidget*> panes = gui->getPanes();
    ASSERT_EQ(panes.size(), 3u);
    std::map<QString, QStringList> tabsOf;
    for (TabWidget* pane : panes) tabsOf[pane->objectName()] = pane->getTabScriptNames();
    EXPECT_EQ(tabsOf["pane1"], QStringList());
    EXPECT_EQ(tabsOf["pane2"], QStringList({"properties"}));
    EXPECT_EQ(tabsOf["pane3"], QStringList({"nodeGraph", "curveEditor", "dopeSheetEditor"}));
    EXPECT_EQ(gui->getAnchor()->objectName(), "pane1");
    TabWidget* graphPane = gui->getNodeGraph()->getParentPane();
    TabWidget* propertiesPane = gui->findExistingTab("properties")->getParentPane();
    ASSERT_TRUE(graphPane && propertiesPane);
    const QPoint graphAt = graphPane->mapTo(gui.get(), QPoint());
    const QPoint propertiesAt = propertiesPane->mapTo(gui.get(), QPoint());
    EXPECT_LT(graphAt.x(), propertiesAt.x()) << "the properties bin is on the right";
    EXPECT_NEAR(propertiesPane->width(), 0.35 * gui->width(), 0.05 * gui->width());
    const QPoint viewersAt = gui->getAnchor()->mapTo(gui.get(), QPoint());
    EXPECT_LT(viewersAt.y(), graphAt.y()) << "the viewers are above the node graph";
    saveScreenshot(gui->grab().toImage(), "default-layout.png");
}

/// A size in the settings store that reads as none (damaged, empty, negative) opens the window as on a first run; one
/// that a window was closed at, however small, is taken.
TEST(MainWindow, AStoredSizeThatReadsAsNoneOpensTheWindowAsOnAFirstRun) {
    application();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QSize firstRun(int(0.93 * screen.width()), int(0.93 * screen.height()));
    const struct {
        QVariant stored;
        QSize opened;
    } cases[] = {{QString("1200 by 800"), firstRun}, {QSize(0, 0), firstRun}, {QSize(-5, 300), firstRun},
                 {QSize(1200, 800), QSize(1200, 800)}};
    const auto forget = qScopeGuard([] { QSettings("Velka", "Ombrix").remove("MainWindow"); });
    for (const auto& c : cases) {
        QSettings("Velka", "Ombrix").setValue("MainWindow/size", c.stored);
        auto gui = makeWindow();
        EXPECT_EQ(std::make_pair(gui->width(), gui->height()), std::make_pair(c.opened.width(), c.opened.height()))
            << c.stored.typeName() << " " << c.stored.toString().toStdString();
    }
}

// The picture of a dragged tab: the pane as it shows on screen, taken without making the pane a window of its own.
TEST(MainWindow, AScreenShotOfAPaneLeavesItAPlainChildOfTheWindow) {
    auto gui = makeWindow();
    gui->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(gui.get()));
    GuiApp::settle();
    TabWidget* pane = gui->findExistingTab("properties")->getParentPane();
    ASSERT_TRUE(pane);
    const QPixmap shot = Gui::screenShot(pane);
    EXPECT_EQ(pane->internalWinId(), 0u);
    EXPECT_FALSE(pane->testAttribute(Qt::WA_NativeWindow));
    ASSERT_EQ(shot.size(), pane->size() * pane->devicePixelRatio());
    const QImage drawn = pane->grab().toImage();
    const QPoint middle(drawn.width() / 2, drawn.height() / 2);
    EXPECT_EQ(shot.toImage().pixelColor(middle), drawn.pixelColor(middle));
}

TEST(MainWindow, ExportedLayoutComesBackAfterRearranging) {
    auto gui = makeWindow();
    gui->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(gui.get()));
    QTemporaryDir dir;
    // A layout of our own: the curve editor current, the dope sheet moved to the viewers' pane.
    TabWidget* lower = gui->getNodeGraph()->getParentPane();
    lower->makeCurrentTab(1);
    TabWidget::moveTab(gui->getDopeSheetEditor(), gui->getDopeSheetEditor(), gui->getAnchor());
    GuiApp::settle();
    const QString path = dir.filePath("mine.oxl");
    ASSERT_TRUE(gui->writeLayoutFile(path.toStdString()));
    const QImage before = gui->grab().toImage();
    std::map<QString, QStringList> tabsBefore;
    std::map<QString, int> currentBefore;
    for (TabWidget* pane : gui->getPanes()) {
        tabsBefore[pane->objectName()] = pane->getTabScriptNames();
        currentBefore[pane->objectName()] = pane->activeIndex();
    }

    gui->restoreDefaultLayout();
    GuiApp::settle();
    EXPECT_NE(gui->getAnchor()->getTabScriptNames(), QStringList({"dopeSheetEditor"}));
    ASSERT_TRUE(gui->importLayoutFile(path.toStdString()));
    GuiApp::settle();
    std::map<QString, QStringList> tabsAfter;
    std::map<QString, int> currentAfter;
    for (TabWidget* pane : gui->getPanes()) {
        tabsAfter[pane->objectName()] = pane->getTabScriptNames();
        currentAfter[pane->objectName()] = pane->activeIndex();
    }
    EXPECT_EQ(tabsAfter, tabsBefore);
    EXPECT_EQ(currentAfter, currentBefore);
    EXPECT_EQ(gui->getAnchor()->objectName(), "pane1");
    const QImage after = gui->grab().toImage();
    saveScreenshot(before, "layout-exported.png");
    saveScreenshot(after, "layout-imported.png");
    ASSERT_EQ(after.size(), before.size());
    int differing = 0;
    for (int y = 0; y < before.height(); y += 2) {
        for (int x = 0; x < before.width(); x += 2) differing += before.pixel(x, y) != after.pixel(x, y);
    }
    EXPECT_LT(differing, before.width() * before.height() / 4 / 100) << "the screenshots match";
}

TEST(MainWindow, ALayoutExportLeavesTheOtherFilesOfItsFolderAlone) {
    auto gui = makeWindow();
    QTemporaryDir dir;
    const QString path = dir.filePath("mine.oxl");
    // Files of the user's own beside the layout, named as a scratch copy of it might be.
    const QStringList neighbours = {path + ".tmp", path + "~", path + ".new"};
    for (const QString& name : neighbours) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("my own notes");
    }
    ASSERT_TRUE(gui->writeLayoutFile(path.toStdString()));
    ASSERT_TRUE(gui->writeLayoutFile(path.toStdString())) << "over an earlier export";
    for (const QString& name : neighbours) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        EXPECT_EQ(file.readAll(), QByteArray("my own notes")) << name.toStdString();
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), neighbours.size() + 1);
    EXPECT_TRUE(gui->importLayoutFile(path.toStdString()));
}

TEST(MainWindow, MalformedLayoutFileShowsItsErrorAndKeepsAUsableWorkspace) {
    auto gui = makeWindow();
    gui->show();
    QTemporaryDir dir;
    const QString path = dir.filePath("bad.oxl");
    ASSERT_TRUE(gui->writeLayoutFile(path.toStdString()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(file.readAll());
    file.close();
    text.replace("<Orientation>1</Orientation>", "<Orientation>0</Orientation>");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
    file.close();

    QString message;
    onNextBox([&](QMessageBox* box) {
        message = box->text();
        box->accept();
    });
    EXPECT_FALSE(gui->importLayoutFile(path.toStdString()));
    EXPECT_TRUE(message.contains("Exception occured when opening file")) << message.toStdString();
    EXPECT_TRUE(message.contains("Unrecognized splitter orientation")) << message.toStdString();
    EXPECT_EQ(gui->getPanes().size(), 3u);
    EXPECT_EQ(gui->getNodeGraph()->getParentPane() != nullptr, true);

    // Truncated in the middle: the reader's own error.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8().left(text.size() / 2));
    file.close();
    onNextBox([&](QMessageBox* box) {
        message = box->text();
        box->accept();
    });
    EXPECT_FALSE(gui->importLayoutFile(path.toStdString()));
    EXPECT_TRUE(message.contains("Exception occured when opening file"));
    EXPECT_EQ(gui->getPanes().size(), 3u);
}

/// A layout made for a larger screen asks for a window wider than this one: the window stays on the screen all the
/// same, and the default layout then fits every pane of it onto the screen.
TEST(MainWindow, TheDefaultLayoutAfterOneWiderThanTheScreenBringsTheWindowBackOntoIt) {
    auto gui = makeWindow();
    gui->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(gui.get()));
    const QRect screen = gui->screen()->availableGeometry();
    // Sixty panes side by side.
    GuiLayoutSerialization layout;
    auto window = std::make_unique<ApplicationWindowSerialization>();
    window->isMainWindow = true;
    window->w = screen.width();
    window->h = screen.height();
    window->splitter = std::make_unique<SplitterSerialization>();
    SplitterSerialization* level = window->splitter.get();
    for (int i = 0; i < 60; ++i) {
        level->children.resize(2);
        level->children[0].pane = std::make_unique<PaneLayout>();
        if (i == 59) {
            level->children[1].pane = std::make_unique<PaneLayout>();
            level->children[1].pane->tabs = {"nodeGraph"};
            break;
        }
        level->children[1].splitter = std::make_unique<SplitterSerialization>();
        level = level->children[1].splitter.get();
    }
    layout.windows.push_back(std::move(window));
    gui->restoreLayout(true, false, layout);
    GuiApp::settle();
    ASSERT_GT(gui->minimumSizeHint().width(), screen.width()) << "the panes need more room than the screen has";
    EXPECT_LE(gui->width(), screen.width()) << "the window stays on the screen";

    gui->restoreDefaultLayout();
    GuiApp::settle();
    EXPECT_LE(gui->width(), screen.width());
    EXPECT_LE(gui->height(), screen.height());
    for (TabWidget* pane : gui->getPanes()) {
        const QRect onScreen(pane->mapToGlobal(QPoint(0, 0)), pane->size());
        EXPECT_TRUE(screen.contains(onScreen)) << pane->objectName().toStdString();
    }
}

TEST(MainWindow, ExportedLayoutWithTheExtensionAddedAsksAboutTheFileItReplaces) {
    auto gui = makeWindow();
    gui->show();
    QTemporaryDir dir;
    const QString written = dir.filePath("my.layout.oxl");
    for (const bool replace : {false, true}) {
        QFile file(written);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("kept");
        file.close();
        // Types "my.layout" in the save dialog, then answers the question about the file that is written.
        QString question;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* dialog = qobject_cast<SequenceFileDialog*>(modal)) {
                dialog->selectionLineEdit()->setText(dir.filePath("my.layout"));
                QTest::keyClick(dialog, Qt::Key_Return);
            } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                question = box->text();
                box->button(replace ? QMessageBox::Yes : QMessageBox::No)->click();
            }
        });
        answer.start(20);
        gui->exportLayout();
        answer.stop();
        EXPECT_TRUE(question.contains(written)) << question.toStdString();
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        file.close();
        if (replace) {
            EXPECT_TRUE(content.contains("<Layout")) << "the layout replaces the file";
        } else {
            EXPECT_EQ(content, QByteArray("kept")) << "the file is left as it was";
        }
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("my.layout")));
}

TEST(MainWindow, TheLayoutFileDialogsStartInTheFolderOfTheLastLayoutChosen) {
    auto gui = makeWindow();
    gui->show();
    QTemporaryDir savedIn, openedIn;
    const QString file = openedIn.filePath("theirs.oxl");
    ASSERT_TRUE(gui->writeLayoutFile(file.toStdString()));
    const auto choose = [](const QString& path, const std::function<void()>& command) {
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<SequenceFileDialog*>(QApplication::activeModalWidget())) {
                dialog->selectionLineEdit()->setText(path);
                QTest::keyClick(dialog, Qt::Key_Return);
            }
        });
        answer.start(20);
        command();
    };
    choose(savedIn.filePath("mine.oxl"), [&] { gui->exportLayout(); });
    ASSERT_TRUE(QFile::exists(savedIn.filePath("mine.oxl")));
    EXPECT_EQ(gui->getLastSaveProjectDirectory(), savedIn.path() + "/");
    choose(file, [&] { gui->importLayout(); });
    EXPECT_EQ(gui->getLastLoadProjectDirectory(), openedIn.path() + "/");
    // Into a folder that is not there, the export fails and says so; the next dialog still starts where the last
    // layout went.
    const QString gone = savedIn.filePath("gone/mine.oxl");
    QString told;
    onNextBox([&](QMessageBox* box) {
        told = box->text();
        box->accept();
    });
    choose(gone, [&] { gui->exportLayout(); });
    EXPECT_TRUE(told.contains(gone)) << told.toStdString();
    EXPECT_FALSE(QFile::exists(gone));
    EXPECT_EQ(gui->getLastSaveProjectDirectory().toStdString(), (savedIn.path() + "/").toStdString());
}

// An import or the default layout rebuilds the workspace, which takes the widget that had the keyboard focus away for
// a while. As the file dialog or the menu closes, the window may not be active yet: were it left without a focus widget, its activation would give the
// focus to the first field in its chain, such as the panel limit of the properties bin, which a digit typed next
// would change. The focus goes to the node graph.
TEST(MainWindow, AfterTheWorkspaceIsRebuiltTheKeyboardFocusIsInTheNodeGraph) {
    auto gui = makeWindow();
    gui->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(gui.get()));
    QApplication::setActiveWindow(gui.get());
    QTemporaryDir dir;
    const QString file = dir.filePath("mine.oxl");
    ASSERT_TRUE(gui->writeLayoutFile(file.toStdString()));
    QSpinBox* limit = nullptr;
    for (QSpinBox* box : gui->findChildren<QSpinBox*>()) {
        if (box->maximum() == 100 && box->toolTip().contains("panels", Qt::CaseInsensitive)) limit = box;
    }
    ASSERT_TRUE(limit);
    const int panels = limit->value();
    const struct {
        const char* what;
        std::function<void()> rebuild;
    } rebuilds[] = {
        {"import", [&] { ASSERT_TRUE(gui->importLayoutFile(file.toStdString())); }},
        {"default layout", [&] { gui->restoreDefaultLayout(); }},
    };
    for (const auto& rebuild : rebuilds) {
        SCOPED_TRACE(rebuild.what);
        QApplication::setActiveWindow(gui.get());
        gui->getNodeGraph()->setFocus(Qt::OtherFocusReason);
        GuiApp::settle();
        ASSERT_EQ(QApplication::focusWidget(), gui->getNodeGraph());
        QApplication::setActiveWindow(nullptr);
        rebuild.rebuild();
        EXPECT_EQ(gui->focusWidget(), gui->getNodeGraph());
        QApplication::setActiveWindow(gui.get());
        GuiApp::settle();
        QWidget* now = QApplication::focusWidget();
        EXPECT_EQ(now, gui->getNodeGraph()) << (now ? now->metaObject()->className() : "none");
        if (now) QTest::keyClick(now, Qt::Key_7);
        EXPECT_EQ(limit->value(), panels);
    }
}

TEST(MainWindow, UndoAndRedoOfTheEditMenuFollowTheActiveStack) {
    auto gui = makeWindow();
    QUndoStack a, b;
    gui->registerNewUndoStack(&a);
    gui->registerNewUndoStack(&b);
    QMenu* edit = menuNamed(gui.get(), "Edit");
    a.setActive(true);
    ASSERT_NE(gui->getCurrentUndoAction(), nullptr);
    EXPECT_TRUE(edit->actions().contains(gui->getCurrentUndoAction()));
    QAction* undoOfA = gui->getCurrentUndoAction();
    b.setActive(true);
    EXPECT_NE(gui->getCurrentUndoAction(), undoOfA);
    EXPECT_FALSE(edit->actions().contains(undoOfA));
    EXPECT_EQ(edit->actions().size(), 3) << "Preferences, then one undo and one redo";
    gui->removeUndoStack(&b);
    EXPECT_EQ(gui->getCurrentUndoAction(), nullptr);
    EXPECT_EQ(texts(edit->actions()), QStringList({"Preferences..."}));
}

TEST(MainWindow, PythonMenuEntriesMakeTheirMenus) {
    auto gui = makeWindow();
    gui->addMenuEntry("Tools/Denoise/Fast", "fastDenoise", Qt::Key_F, Qt::NoModifier);
    gui->addMenuEntry("Tools/Denoise/Slow", "slowDenoise", Qt::Key(0), Qt::NoModifier);
    QMenu* tools = menuNamed(gui.get(), "Tools");
    ASSERT_NE(tools, nullptr);
    ASSERT_EQ(tools->actions().size(), 1);
    QMenu* denoise = tools->actions().front()->menu();
    ASSERT_NE(denoise, nullptr);
    EXPECT_EQ(texts(denoise->actions()), QStringList({"Fast", "Slow"}));
    EXPECT_EQ(denoise->actions().front()->shortcut(), QKeySequence("F"));
    EXPECT_TRUE(denoise->actions().back()->shortcut().isEmpty());
    const int before = menuNamed(gui.get(), "File")->actions().size();
    gui->addMenuEntry("File/New Project/X", "f", Qt::Key(0), Qt::NoModifier);
    EXPECT_EQ(menuNamed(gui.get(), "File")->actions().size(), before) << "a plain action has no sub-menu";
    // A path of one element is a command of the menu bar itself, found again by a second entry of that path.
    gui->addMenuEntry("Quick", "quick", Qt::Key(0), Qt::NoModifier);
    gui->addMenuEntry("Quick", "quicker", Qt::Key(0), Qt::NoModifier);
    EXPECT_EQ(texts(gui->menuBar()->actions()).filter("Quick"), QStringList({"Quick"}));
}

// A "&" in a script's menu path is part of the name: it marks no mnemonic letter, shows as written, and a second
// entry of the same path finds the same menus and entry again.
TEST(MainWindow, APythonMenuEntryShowsAnAmpersandAsWritten) {
    auto gui = makeWindow();
    gui->addMenuEntry("R&D/Save & Quit", "first", Qt::Key(0), Qt::NoModifier);
    gui->addMenuEntry("R&D/Save & Quit", "second", Qt::Key(0), Qt::NoModifier);
    QList<QAction*> menus;
    for (QAction* action : gui->menuBar()->actions()) {
        if (action->iconText() == "R&D") menus.push_back(action);
    }
    ASSERT_EQ(menus.size(), 1);
    EXPECT_TRUE(QKeySequence::mnemonic(menus.front()->text()).isEmpty());
    ASSERT_NE(menus.front()->menu(), nullptr);
    const QList<QAction*> entries = menus.front()->menu()->actions();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.front()->iconText(), "Save & Quit");
    EXPECT_TRUE(QKeySequence::mnemonic(entries.front()->text()).isEmpty());
}

TEST(MainWindow, APythonMenuEntryOnABuiltInActionChangesItsKeyOnlyWhenItDeclaresOneAndLeavesPlainActionsAlone) {
    auto gui = makeWindow();
    QAction* save = nullptr;
    for (QAction* action : menuNamed(gui.get(), "File")->actions()) {
        if (action->text() == "Save Project") save = action;
    }
    ASSERT_NE(save, nullptr);
    ASSERT_EQ(save->shortcut(), QKeySequence("Ctrl+S"));
    const int before = menuNamed(gui.get(), "File")->actions().size();
    gui->addMenuEntry("File/Save Project", "saveAlso", Qt::Key(0), Qt::NoModifier);
    EXPECT_EQ(save->shortcut(), QKeySequence("Ctrl+S")) << "no key declared: the built-in keeps its own";
    gui->addMenuEntry("File/Save Project", "saveAlso", Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(save->shortcut(), QKeySequence("Ctrl+Shift+K"));
    EXPECT_EQ(menuNamed(gui.get(), "File")->actions().size(), before) << "the built-in is found, not doubled";
    // A help link is no action of the shortcut registry: an entry of its path leaves it as it is, and the key with
    // the action that has it.
    QAction* documentation = nullptr;
    for (QAction* action : menuNamed(gui.get(), "Help")->actions()) {
        if (action->text() == "Documentation") documentation = action;
    }
    ASSERT_NE(documentation, nullptr);
    gui->addMenuEntry("Help/Documentation", "docsAlso", Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(documentation->shortcut().isEmpty()) << documentation->shortcut().toString().toStdString();
    EXPECT_EQ(save->shortcut(), QKeySequence("Ctrl+Shift+K"));
}

TEST(MainWindow, APythonMenuEntryShowsTheBindingThatTheUserGaveItsCommand) {
    auto gui = makeWindow();
    ShortcutRegistry* registry = ShortcutRegistry::current();
    ASSERT_NE(registry, nullptr);
    // What the manager registers for each command, and then the bindings that the store gave back at start-up.
    registry->addKeybind("Global", "Sharpen", "Sharpen", Qt::ControlModifier, Qt::Key_J);
    registry->addKeybind("Global", "Soften", "Soften", Qt::NoModifier, Qt::Key(0));
    auto* sharpen = dynamic_cast<KeyBoundAction*>(registry->find("Global", "Sharpen"));
    auto* soften = dynamic_cast<KeyBoundAction*>(registry->find("Global", "Soften"));
    ASSERT_TRUE(sharpen && soften);
    sharpen->keys = {Qt::Key_K};
    soften->keys = {Qt::Key_B};
    soften->modifiers = {Qt::AltModifier};

    gui->addMenuEntry("Tools/Sharpen", "sharpen", Qt::Key_J, Qt::ControlModifier);
    gui->addMenuEntry("Tools/Soften", "soften", Qt::Key(0), Qt::NoModifier);
    // Other commands whose entries end alike declared keys of their own, which the registry did not take, also the
    // key that the first declared and the user moved away.
    gui->addMenuEntry("Extra/Sharpen", "sharpenMore", Qt::Key_L, Qt::NoModifier);
    gui->addMenuEntry("More/Sharpen", "sharpenAgain", Qt::Key_J, Qt::ControlModifier);
    QMenu* tools = menuNamed(gui.get(), "Tools");
    QMenu* extra = menuNamed(gui.get(), "Extra");
    QMenu* more = menuNamed(gui.get(), "More");
    ASSERT_TRUE(tools && extra && more);
    ASSERT_EQ(tools->actions().size(), 2);
    EXPECT_EQ(tools->actions()[0]->shortcut(), QKeySequence("Ctrl+K")) << "the stored binding, not the declared one";
    EXPECT_EQ(tools->actions()[1]->shortcut(), QKeySequence("Alt+B"));
    EXPECT_EQ(extra->actions().front()->shortcut(), QKeySequence("L"));
    EXPECT_EQ(more->actions().front()->shortcut(), QKeySequence("Ctrl+J"));

    // The shortcut editor's changes reach the entry too, and only the command that it belongs to.
    sharpen->keys.clear();
    sharpen->modifiers.clear();
    registry->notifyShortcutChanged(sharpen);
    EXPECT_TRUE(tools->actions()[0]->shortcut().isEmpty());
    EXPECT_EQ(extra->actions().front()->shortcut(), QKeySequence("L"));
    EXPECT_EQ(more->actions().front()->shortcut(), QKeySequence("Ctrl+J"));
}

TEST(MainWindow, APythonMenuEntryNamedLikeABuiltInCommandNeitherSharesNorTakesItsKey) {
    auto gui = makeWindow();
    ShortcutRegistry* registry = ShortcutRegistry::current();
    ASSERT_NE(registry, nullptr);
    auto* quit = dynamic_cast<KeyBoundAction*>(registry->find("Global", "quit"));
    ASSERT_NE(quit, nullptr);
    QAction* builtIn = nullptr;
    for (QAction* action : menuNamed(gui.get(), "File")->actions()) {
        if (action->text() == "Quit") builtIn = action;
    }
    ASSERT_NE(builtIn, nullptr);
    // What the manager registers for the commands "Tools/quit", without a key, and "Extra/quit", with one.
    const std::string id = userCommandActionId("quit");
    EXPECT_NE(id, "quit");
    registry->addKeybind("Global", id, "quit", Qt::NoModifier, Qt::Key(0));
    gui->addMenuEntry("Tools/quit", "myQuit", Qt::Key(0), Qt::NoModifier);
    gui->addMenuEntry("Extra/quit", "myOtherQuit", Qt::Key_F9, Qt::NoModifier);
    QMenu* tools = menuNamed(gui.get(), "Tools");
    QMenu* extra = menuNamed(gui.get(), "Extra");
    ASSERT_TRUE(tools && extra);
    QAction* command = tools->actions().front();
    EXPECT_TRUE(command->shortcut().isEmpty()) << command->shortcut().toString().toStdString();
    EXPECT_EQ(extra->actions().front()->shortcut(), QKeySequence("F9"));

    // The user rebinds Quit: the built-in follows, the commands keep theirs, so that the key still quits.
    quit->keys = {Qt::Key_Q};
    quit->modifiers = {Qt::ControlModifier | Qt::AltModifier};
    registry->notifyShortcutChanged(quit);
    EXPECT_EQ(builtIn->shortcut(), QKeySequence("Ctrl+Alt+Q"));
    EXPECT_TRUE(command->shortcut().isEmpty()) << command->shortcut().toString().toStdString();
    EXPECT_EQ(extra->actions().front()->shortcut(), QKeySequence("F9"));
    // A command of another name keeps its name as its entry.
    EXPECT_EQ(userCommandActionId("Sharpen"), "Sharpen");
}

/// Writes the lock file of the project shot.oxp in `dir`, one entry a line, over any lock file already there.
void writeLockFile(const QTemporaryDir& dir, const QByteArray& lines) {
    QFile lock(dir.filePath("shot.oxp.lock"));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
    lock.write(lines);
    lock.close();
}

TEST(MainWindow, TheLockWarningAsksOnlyForAnotherHostOrAnotherRunningInstance) {
    auto gui = makeWindow();
    gui->show();
    QTemporaryDir dir;
    const QString here = QSysInfo::machineHostName();
    const QString ownPid = QString::number(QCoreApplication::applicationPid());
    struct Case {
        QString lines;
        QMessageBox::StandardButton answer;  // NoButton: no question may come
        bool goesOn;
    };
    const Case cases[] = {
        {"today\nme\n" + ownPid + "\n" + here + "\n", QMessageBox::NoButton, true},
        {"today\nme\n999999999\n" + here + "\n", QMessageBox::NoButton, true},
        {"today\nme\n999999999\n", QMessageBox::NoButton, true},
        // Held on another machine: this one cannot tell whether it still runs there, even with our own number.
        {"today\nme\n" + ownPid + "\nrender-07\n", QMessageBox::No, false},
        {"today\nme\n999999999\nrender-07\n", QMessageBox::Yes, true},
        // What the file holds is shown as it stands, a "%" and digits included.
        {"today\nme %4\n999999999\nrender-07%2\n", QMessageBox::Yes, true},
    };
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(writeLockFile(dir, c.lines.toUtf8()));
        QString question;
        bool asked = false;
        // Answers a question while the check runs; stops with it.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            asked = true;
            question = box->text();
            box->button(c.answer == QMessageBox::NoButton ? QMessageBox::Yes : c.answer)->click();
        });
        watch.start(20);
        EXPECT_EQ(gui->checkProjectLockAndWarn(dir.path() + "/", "shot.oxp"), c.goesOn) << c.lines.toStdString();
        watch.stop();
        EXPECT_EQ(asked, c.answer != QMessageBox::NoButton) << c.lines.toStdString();
        if (asked) {
            EXPECT_TRUE(question.contains("running on render-07")) << question.toStdString();
            if (c.lines.contains('%')) {
                EXPECT_TRUE(question.contains("render-07%2 as process ID 999999999, and was opened by me %4 on today"))
                    << question.toStdString();
            }
        }
    }
}

TEST(MainWindow, ALockFileWithoutItsHostLineIsTakenForThisMachineInATranslatedSession) {
    auto gui = makeWindow();
    gui->show();
    // Each part of the program words the missing host in its own way, as an incomplete translation may.
    struct WordingByContext : QTranslator {
        QString translate(const char* context, const char* text, const char*, int) const override {
            if (QString::fromLatin1(text) != "unknown host") return {};
            return QString::fromLatin1(context) + " host?";
        }
    } translator;
    QCoreApplication::installTranslator(&translator);
    QTemporaryDir dir;
    ASSERT_NO_FATAL_FAILURE(writeLockFile(dir, "today\nme\n999999999\n"));
    bool asked = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        asked = true;
        box->button(QMessageBox::No)->click();
    });
    watch.start(20);
    // No process of that number runs here, so nothing holds the project.
    const bool goesOn = gui->checkProjectLockAndWarn(dir.path() + "/", "shot.oxp");
    watch.stop();
    QCoreApplication::removeTranslator(&translator);
    EXPECT_TRUE(goesOn);
    EXPECT_FALSE(asked);
}

TEST(StyleSheet, AMovedPanelKeepsItsStyleAndIsPolishedAgainOnlyWhenARuleDependsOnWhereItSits) {
    application();
    struct Case {
        const char* sheet;
        bool polishedAgain;
        QColor before, after;
    };
    const Case cases[] = {
        {"QLabel { color: rgb(0,200,0); } QFrame#from { background-color: rgb(9,9,9); }", false, QColor(0, 200, 0),
         QColor(0, 200, 0)},
        {"QLabel { color: rgb(0,200,0); } QFrame#from QLabel { color: rgb(200,0,0); }", true, QColor(200, 0, 0),
         QColor(0, 200, 0)},
    };
    for (const Case& c : cases) {
        qApp->setStyleSheet(c.sheet);
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        auto* from = new QFrame;
        from->setObjectName("from");
        auto* to = new QFrame;
        layout->addWidget(from);
        layout->addWidget(to);
        new QHBoxLayout(from);
        new QHBoxLayout(to);
        // A panel of many labels, as a parameter panel has them.
        auto* panel = new QWidget;
        auto* rows = new QVBoxLayout(panel);
        StyleChanges changes;
        std::vector<QLabel*> labels;
        for (int i = 0; i < 30; ++i) {
            labels.push_back(new QLabel(QString("row %1").arg(i)));
            labels.back()->setFixedSize(80, 20);
            rows->addWidget(labels.back());
            labels.back()->installEventFilter(&changes);
        }
        from->layout()->addWidget(panel);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_EQ(labels.front()->palette().color(QPalette::WindowText), c.before) << c.sheet;
        changes.count = 0;

        reparentKeepingStyle(panel, to);
        to->layout()->addWidget(panel);
        panel->show();
        GuiApp::settle();
        EXPECT_EQ(changes.count > 0, c.polishedAgain) << c.sheet;
        EXPECT_EQ(qApp->styleSheet(), QString(c.sheet)) << "the application's sheet is back";
        for (QLabel* label : labels) EXPECT_EQ(label->palette().color(QPalette::WindowText), c.after) << c.sheet;
        // Drawn as a panel that was polished where it now sits.
        auto* fresh = new QLabel("row 0");
        fresh->setFixedSize(80, 20);
        to->layout()->addWidget(fresh);
        GuiApp::settle();
        EXPECT_EQ(fresh->grab().toImage(), labels.front()->grab().toImage()) << c.sheet;
    }
    qApp->setStyleSheet(QString());
}

TEST(StyleSheet, WidgetsMadeDuringAMoveAreStyledAndASheetSetDuringItStays) {
    application();
    qApp->setStyleSheet("QSplitter::handle { background-color: rgb(200,0,0); } QLabel { color: rgb(0,200,0); }");
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* splitter = new Splitter(Qt::Horizontal);
    layout->addWidget(splitter);
    auto* first = new QLabel("first");
    auto* moved = new QLabel("moved");
    splitter->addWidget_mt_safe(first);
    layout->addWidget(moved);
    window.resize(400, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The splitter makes the handle in front of the moved label while the move is under way.
    splitter->addWidget_mt_safe(moved);
    GuiApp::settle();
    ASSERT_EQ(splitter->count(), 2);
    QSplitterHandle* handle = splitter->handle(1);
    ASSERT_TRUE(handle && handle->isVisible());
    EXPECT_EQ(handle->grab().toImage().pixelColor(handle->width() / 2, handle->height() / 2), QColor(200, 0, 0));
    EXPECT_EQ(moved->palette().color(QPalette::WindowText), QColor(0, 200, 0));
    EXPECT_EQ(qApp->styleSheet(), QString("QSplitter::handle { background-color: rgb(200,0,0); } "
                                          "QLabel { color: rgb(0,200,0); }"));

    // A sheet given, or taken away, while a move is under way is the one that stays.
    for (const QString& sheet : {QString("QLabel { color: rgb(0,0,200); }"), QString()}) {
        {
            const StyleKeepingMove keeping(moved);
            qApp->setStyleSheet(sheet);
        }
        EXPECT_EQ(qApp->styleSheet().toStdString(), sheet.toStdString());
        qApp->setStyleSheet("QLabel { color: rgb(0,200,0); }");
    }
    qApp->setStyleSheet(QString());
}

/// A move hides the widget that has the focus; the one that takes it over restyles itself (a pane's tab bar shows
/// which panel has the focus) while the move is still under way, and must get the sheet's rules all the same.
TEST(StyleSheet, AWidgetRestyledDuringAMoveKeepsTheSheetsRules) {
    application();
    const QString sheet("QWidget { color: rgb(0,200,0); } Ombrix--Label[altered=\"true\"] { color: rgb(200,0,0); }");
    qApp->setStyleSheet(sheet);
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* moved = new QLabel("moved");
    auto* label = new Label("restyled");
    auto* other = new QFrame;
    new QHBoxLayout(other);
    layout->addWidget(moved);
    layout->addWidget(label);
    layout->addWidget(other);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_EQ(label->palette().color(QPalette::WindowText), QColor(0, 200, 0));
    const QSize hint = label->sizeHint();
    {
        const StyleKeepingMove keeping(moved);
        moved->setParent(other);
        label->setAltered(true);
    }
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(200, 0, 0));
    EXPECT_EQ(label->sizeHint(), hint);
    EXPECT_EQ(qApp->styleSheet(), sheet) << "the application's sheet is back";
    qApp->setStyleSheet(QString());
}

TEST(StyleSheet, AParameterPanelFloatedAndDockedBackKeepsItsStyle) {
    application();
    Python::startInterpreter();
    Python::enableInterrupts();
    qApp->setStyleSheet("QWidget { color: rgb(210,210,210); background-color: rgb(50,50,50); }");
    {
        auto gui = makeWindow();
        gui->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(gui.get()));
        RecordingHolder holder;
        for (int i = 0; i < 6; ++i) holder.add<KnobDouble>("p" + std::to_string(i), 2);
        QVBoxLayout* bin = gui->getPropertiesLayout();
        auto* panel = new DockablePanel(gui.get(), &holder, bin, DockablePanel::eHeaderModeFull, false, nullptr,
                                        "Node1", QString(), bin->parentWidget());
        panel->initializeKnobs();
        gui->addVisibleDockablePanel(panel);
        GuiApp::settle();
        StyleChanges changes;
        const QList<QWidget*> widgets = panel->findChildren<QWidget*>();
        for (QWidget* widget : widgets) widget->installEventFilter(&changes);
        panel->floatPanel();
        GuiApp::settle();
        EXPECT_TRUE(panel->isFloating());
        EXPECT_EQ(changes.count, 0) << "floated";
        panel->floatPanel();
        GuiApp::settle();
        EXPECT_FALSE(panel->isFloating());
        EXPECT_EQ(panel->parentWidget(), bin->parentWidget());
        EXPECT_EQ(changes.count, 0) << "docked back";
        for (QWidget* widget : widgets) widget->removeEventFilter(&changes);
        delete panel;
    }
    qApp->setStyleSheet(QString());
}

/// A panel longer than the screen floats in a window that the screen holds whole; the panel scrolls inside it.
TEST(MainWindow, AFloatingPanelLongerThanTheScreenOpensNoLargerThanIt) {
    auto gui = makeWindow();
    gui->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(gui.get()));
    RecordingHolder holder;
    for (int i = 0; i < 120; ++i) holder.add<KnobDouble>("p" + std::to_string(i), 1);
    QVBoxLayout* bin = gui->getPropertiesLayout();
    auto* panel = new DockablePanel(gui.get(), &holder, bin, DockablePanel::eHeaderModeFull, false, nullptr, "Node1",
                                    QString(), bin->parentWidget());
    panel->initializeKnobs();
    gui->addVisibleDockablePanel(panel);
    const QRect screen = gui->screen()->availableGeometry();
    ASSERT_GT(panel->sizeHint().height(), screen.height());
    QWidget* floating = panel->floatPanel();
    ASSERT_TRUE(floating);
    GuiApp::settle();
    EXPECT_LE(floating->height(), screen.height());
    EXPECT_LE(floating->width(), screen.width());
    panel->floatPanel();
    delete panel;
}

/// A floated panel opens a step down and right of where it was in the bin, not over the menu bar at the screen's
/// corner, and shows whole as the bin showed it: no scroll bar of its window hides a part of it.
TEST(MainWindow, AFloatedPanelOpensNearWhereItWasInTheBinAndShowsWhole) {
    auto gui = makeWindow();
    gui->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(gui.get()));
    RecordingHolder holder;
    for (int i = 0; i < 5; ++i) holder.add<KnobDouble>("a_rather_long_parameter_name_" + std::to_string(i), 1);
    QVBoxLayout* bin = gui->getPropertiesLayout();
    auto* panel = new DockablePanel(gui.get(), &holder, bin, DockablePanel::eHeaderModeFull, false, nullptr, "Node1",
                                    QString(), bin->parentWidget());
    panel->initializeKnobs();
    gui->addVisibleDockablePanel(panel);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isVisible(); }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QPoint corner = panel->mapToGlobal(QPoint(FloatingWidget::kOpeningStep, FloatingWidget::kOpeningStep));
    const QSize inBin = panel->size();
    QWidget* floating = panel->floatPanel();
    ASSERT_TRUE(floating);
    EXPECT_TRUE(QTest::qWaitFor([&] { return floating->pos() == corner; }))
        << floating->x() << "," << floating->y() << " for " << corner.x() << "," << corner.y();
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->width() >= inBin.width() && panel->height() >= inBin.height(); }))
        << panel->width() << "x" << panel->height() << " for " << inBin.width() << "x" << inBin.height();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    for (const QScrollBar* bar : floating->findChildren<QScrollBar*>()) {
        EXPECT_FALSE(bar->isVisible()) << (bar->orientation() == Qt::Horizontal ? "horizontal" : "vertical");
    }
    panel->floatPanel();
    delete panel;
}

/// A row wider than the bin scrolls sideways there; floated, the panel's window opens wide enough for it, so that the
/// row shows whole without that scroll bar.
TEST(MainWindow, AFloatedPanelOpensWideEnoughForARowWiderThanTheBin) {
    auto gui = makeWindow();
    gui->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(gui.get()));
    RecordingHolder holder;
    holder.add<KnobDouble>("gain", 1);
    for (int i = 0; i < 8; ++i) holder.add<KnobDouble>("wide_" + std::to_string(i), 1)->setAddNewLine(i == 7);
    QVBoxLayout* bin = gui->getPropertiesLayout();
    auto* panel = new DockablePanel(gui.get(), &holder, bin, DockablePanel::eHeaderModeFull, false, nullptr, "Node1",
                                    QString(), bin->parentWidget());
    panel->initializeKnobs();
    gui->addVisibleDockablePanel(panel);
    const auto scrolledSideways = [&] {
        for (const QScrollBar* bar : panel->findChildren<QScrollBar*>())
            if (bar->orientation() == Qt::Horizontal && bar->isVisibleTo(panel)) return true;
        return false;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isVisible() && scrolledSideways(); }))
        << "the row is wider than the bin";
    const int inBin = panel->width();
    QWidget* floating = panel->floatPanel();
    ASSERT_TRUE(floating);
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->width() > inBin && !scrolledSideways(); }))
        << panel->width() << " wide, " << inBin << " in the bin";
    EXPECT_LE(floating->width(), gui->screen()->availableGeometry().width());
    panel->floatPanel();
    delete panel;

    // On a hidden page the row asks for no room.
    RecordingHolder hidden;
    const auto shown = KnobFactory::createKnob<KnobPage>(&hidden, "Shown", 1, true);
    shown->addKnob(hidden.add<KnobDouble>("gain", 1));
    const auto secret = KnobFactory::createKnob<KnobPage>(&hidden, "Secret", 1, true);
    for (int i = 0; i < 8; ++i) {
        const auto knob = hidden.add<KnobDouble>("wide_" + std::to_string(i), 1);
        knob->setAddNewLine(i == 7);
        secret->addKnob(knob);
    }
    secret->setSecret(true);
    panel = new DockablePanel(gui.get(), &hidden, bin, DockablePanel::eHeaderModeFull, false, nullptr, "Node2",
                              QString(), bin->parentWidget());
    panel->initializeKnobs();
    gui->addVisibleDockablePanel(panel);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isVisible(); }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const int narrow = panel->width();
    floating = panel->floatPanel();
    ASSERT_TRUE(floating);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(floating));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(panel->width(), narrow);
    panel->floatPanel();
    delete panel;
}

/// Minimised while it floats, a panel's window shrinks to the header, rather than keep an empty body under it; once
/// the panel is expanded again, the window has its height back.
TEST(MainWindow, AFloatingPanelsWindowFollowsItsMinimiseAndExpand) {
    auto gui = makeWindow();
    gui->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(gui.get()));
    RecordingHolder holder;
    for (int i = 0; i < 8; ++i) holder.add<KnobDouble>("p" + std::to_string(i), 1);
    QVBoxLayout* bin = gui->getPropertiesLayout();
    auto* panel = new DockablePanel(gui.get(), &holder, bin, DockablePanel::eHeaderModeFull, false, nullptr, "Node1",
                                    QString(), bin->parentWidget());
    panel->initializeKnobs();
    gui->addVisibleDockablePanel(panel);
    QWidget* floating = panel->floatPanel();
    ASSERT_TRUE(floating);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(floating));
    const int expanded = floating->height();
    const int header = panel->getHeaderWidget()->height();
    ASSERT_GT(expanded, 2 * header);
    panel->minimizeOrMaximize(true);
    // No lower than the window's own least height, which its scroll area sets without a style sheet.
    const int least = std::max(2 * header, floating->minimumSizeHint().height());
    EXPECT_TRUE(QTest::qWaitFor([&] { return floating->height() <= least; }))
        << floating->height() << " for a header of " << header;
    panel->minimizeOrMaximize(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return floating->height() == expanded; }))
        << floating->height() << " for " << expanded;
    panel->floatPanel();

    // Minimised in the bin, then floated: expanded, the window grows to hold the pages.
    panel->minimizeOrMaximize(true);
    floating = panel->floatPanel();
    ASSERT_TRUE(floating);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(floating));
    panel->minimizeOrMaximize(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return floating->height() >= expanded - 2; }))
        << floating->height() << " for " << expanded;
    panel->floatPanel();
    delete panel;
}

/// The window's own dialogs may go before it, with a parent or deleted outright: the window then finds them gone and
/// makes them again when they are next wanted.
TEST(MainWindow, ADialogDeletedBeforeTheWindowIsMadeAgainWhenNextWanted) {
    auto gui = makeWindow();
    delete gui->getOrCreateRenderStatsDialog();
    EXPECT_EQ(gui->getRenderStatsDialog(), nullptr);
    gui->setRenderStatsEnabled(false);
    gui->setRenderStatsEnabled(true);
    const QPointer<RenderStatsDialog> stats = gui->getRenderStatsDialog();
    ASSERT_FALSE(stats.isNull());
    EXPECT_TRUE(stats->isVisible());
    gui->setRenderStatsEnabled(false);
    EXPECT_FALSE(stats->isVisible());

    delete gui->getAboutWindow();
    gui->updateAboutWindowLibrariesVersion();
    const QPointer<AboutWindow> about = gui->getAboutWindow();
    ASSERT_FALSE(about.isNull());
    EXPECT_EQ(about->parentWidget(), gui.get());

    // Those made again go with the window.
    gui.reset();
    EXPECT_TRUE(stats.isNull() && about.isNull());
}

/// The about window asked for again before its loop has returned, as by its key pressed straight after the Escape
/// that closed it, comes back up modal and stays so until it is closed again; it is never left up without a loop.
TEST(MainWindow, TheAboutWindowAskedForAgainAsItClosesComesBackInItsLoop) {
    auto gui = makeWindow();
    const QPointer<AboutWindow> about = gui->getAboutWindow();
    bool modalWhenBack = false;
    QTimer::singleShot(0, about, [&] {
        about->reject();
        gui->showAbout();
        QTimer::singleShot(50, about, [&] {
            modalWhenBack = about->isVisible() && QApplication::activeModalWidget() == about;
            about->accept();
        });
    });
    gui->showAbout();
    EXPECT_TRUE(modalWhenBack);
    EXPECT_FALSE(about->isVisible()) << "closed with its loop";
    // And once closed it opens again as the first time.
    QTimer::singleShot(0, about, [&] { about->reject(); });
    gui->showAbout();
    EXPECT_FALSE(about->isVisible());
}

TEST(AboutWindow, HasItsSixTabsWithThisBuildsVersions) {
    application();
    AboutWindow about(nullptr);
    QTabWidget* tabs = about.getTabWidget();
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i) titles.push_back(tabs->tabText(i));
    EXPECT_EQ(titles, QStringList({"About", "Changelog", "Libraries", "Contributors", "License",
                                   "Third-Party components"}));
    tabs->setCurrentIndex(2);
    about.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&about));
    const QString libraries = qobject_cast<QTextBrowser*>(tabs->widget(2))->toPlainText();
    EXPECT_TRUE(libraries.contains(QString("Qt ") + qVersion())) << libraries.toStdString();
    EXPECT_TRUE(libraries.contains("Python 3")) << libraries.toStdString();
    const QString aboutText = qobject_cast<QTextBrowser*>(tabs->widget(0))->toPlainText();
    EXPECT_TRUE(aboutText.startsWith("Ombrix version 2.3.14 Release.")) << aboutText.toStdString();
    EXPECT_FALSE(aboutText.contains("Note:"));
    // The licence notice reads as paragraphs that the window wraps, not as lines broken at a fixed width.
    EXPECT_TRUE(aboutText.contains("under the terms of the GNU General Public License as published by"))
        << aboutText.toStdString();
    EXPECT_TRUE(AboutWindow::aboutText("RC", QString()).endsWith("might still have some bugs."));
    // Every library that the program is built on has its licence in the last tab, with its text.
    auto* licences = about.findChild<QTableWidget*>();
    ASSERT_TRUE(licences);
    QStringList rows;
    for (int row = 0; row < licences->rowCount(); ++row) rows << licences->item(row, 0)->text();
    EXPECT_EQ(rows.value(0), "README");
    auto* split = tabs->widget(5)->findChild<QSplitter*>();
    auto* licenceText = split ? qobject_cast<QTextBrowser*>(split->widget(1)) : nullptr;
    ASSERT_TRUE(licenceText);
    for (const char* library : {"Qt", "Python", "Boost", "cairo", "Eigen", "Ceres", "md4c"}) {
        const int row = rows.indexOf(library);
        ASSERT_GE(row, 0) << library << " in " << rows.join(", ").toStdString();
        licences->selectRow(row);
        EXPECT_GT(licenceText->toPlainText().size(), 500) << library;
    }
    saveScreenshot(about.grab().toImage(), "about-libraries.png");
}

}  // namespace
}  // namespace Ombrix::Test
