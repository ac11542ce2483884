#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fontconfig/fontconfig.h>

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QGraphicsScene>
#include <QFile>
#include <QFileOpenEvent>
#include <QFontInfo>
#include <QRectF>
#include <QSettings>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QUndoStack>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <set>

#include "engine/app/CreateNodeArgs.h"
#include "engine/effect/EffectInstance.h"
#include "engine/app/PluginIds.h"
#include "engine/app/plugins/Plugin.h"
#include "engine/app/cli/CLArgs.h"
#include "engine/base/time/TimeLine.h"
#include "engine/app/Settings.h"
#include "engine/knobs/core/KnobSignalSlotHandler.h"
#include "engine/knobs/types/KnobChoice.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/knobs/value/Knob.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "engine/project/ProjectFiles.h"
#include "engine/roto/model/RotoContext.h"
#include "engine/roto/model/RotoStrokeItem.h"
#include "engine/python/Interpreter.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/app/UntitledAutoSaves.h"
#include "gui/dialogs/PreferencesPanel.h"
#include "gui/docs/DocumentationPages.h"
#include "gui/filedialog/SequenceFileDialog.h"
#include "gui/app/GuiApplicationManager.h"
#include "gui/shortcuts/ShortcutRegistry.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panel/DockablePanel.h"
#include "engine/group/NodeCollection.h"
#include "engine/group/NodeGroup.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/panes/TabWidget.h"
#include "gui/resources/Icons.h"
#include "gui/viewer/ViewerGL.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/LineEdit.h"
#include "gui/window/Gui.h"
#include "tests/gui/support/GuiApp.h"
#include "tests/gui/support/PaintCount.h"
#include "tests/gui/support/ProgramRun.h"
#include "tests/gui/support/WaitScale.h"

// The font configurations that the program loaded and has not destroyed, and how many it loaded: the program's calls
// come here first and go on to the font configuration library.
namespace {
std::mutex fontConfigsMutex;
std::set<FcConfig*> fontConfigsHeld;
int fontConfigsLoaded = 0;
}  // namespace

extern "C" FcConfig* FcInitLoadConfig() {
    static const auto load = reinterpret_cast<FcConfig* (*)()>(dlsym(RTLD_NEXT, "FcInitLoadConfig"));
    FcConfig* config = load();
    const std::lock_guard<std::mutex> lock(fontConfigsMutex);
    if (config) fontConfigsHeld.insert(config);
    ++fontConfigsLoaded;
    return config;
}

extern "C" void FcConfigDestroy(FcConfig* config) {
    static const auto destroy = reinterpret_cast<void (*)(FcConfig*)>(dlsym(RTLD_NEXT, "FcConfigDestroy"));
    {
        const std::lock_guard<std::mutex> lock(fontConfigsMutex);
        fontConfigsHeld.erase(config);
    }
    destroy(config);
}

namespace Ombrix::Test {
namespace {

std::vector<std::string> pluginIDs(const AppInstancePtr& app) {
    std::vector<std::string> ids;
    for (const NodePtr& node : app->getProject()->getNodes()) ids.push_back(node->getPluginID());
    return ids;
}

NodePtr create(const AppInstancePtr& app, const std::string& pluginID) {
    CreateNodeArgs args(pluginID, app->getProject());
    args.disableInteraction();
    return app->createNode(args);
}

/// The text of a message box, and a click on its button of that role.
QString answer(QWidget* dialog, QMessageBox::StandardButton button) {
    auto* box = qobject_cast<QMessageBox*>(dialog);
    if (!box) return {};
    const QString text = box->text();
    if (QAbstractButton* chosen = box->button(button)) {
        QTest::mouseClick(chosen, Qt::LeftButton);
    } else {
        QTest::keyClick(box, Qt::Key_Escape);
    }
    return text;
}

TEST(GuiApp, AFreshStartShowsOneWindowWithAnUntitledProjectHoldingOneViewer) {
    GuiApp program;
    QStringList dialogs;
    program.whenModal = [&](QWidget* dialog) { dialogs << answer(dialog, QMessageBox::Ok); };
    bool ran = false;
    const int status = program.run({}, [&](GuiApp& app) {
        ran = true;
        ASSERT_EQ(app.windows().size(), 1u);
        const GuiAppInstancePtr first = app.firstInstance();
        EXPECT_TRUE(first->getGui()->isVisible());
        EXPECT_FALSE(app.manager().isSplashcreenVisible());
        EXPECT_EQ(pluginIDs(first), std::vector<std::string>{kPluginIdViewer});
        EXPECT_FALSE(first->getProject()->hasProjectBeenSavedByUser());
        EXPECT_EQ(app.manager().getAppFont(), applicationFontFamily());
        EXPECT_EQ(app.manager().getAppFontSize(), 11);
        GuiApp::save(first->getGui()->grab().toImage(), "fresh-start");
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join('\n').toStdString();
}

TEST(GuiApp, ANewReaderShowsItsImageInItsItemsPreviewAtOnce) {
    GuiApp program;
    QImage plate(32, 18, QImage::Format_RGB32);
    plate.fill(QColor(40, 160, 220));
    const std::string path = program.home().file("plate.png");
    ASSERT_TRUE(plate.save(QString::fromStdString(path)));
    const int status = program.run({}, [&](GuiApp& app) {
        // A graph for the project, so that the new node gets its item.
        Gui* window = app.firstInstance()->getGui();
        auto* scene = new QGraphicsScene(window);
        auto* graph = new NodeGraph(window, app.firstInstance()->getProject(), scene, window);
        graph->hide();
        CreateNodeArgs args(kPluginIdRead, std::static_pointer_cast<NodeCollection>(app.firstInstance()->getProject()));
        const NodePtr node = app.firstInstance()->createReader(path, args);
        ASSERT_TRUE(node);
        const auto reader = std::dynamic_pointer_cast<NodeGui>(node->getNodeGui());
        ASSERT_TRUE(reader);
        // Without a frame change or an edit: the request that the new node makes reaches its item.
        ASSERT_TRUE(app.waitFor([&] { return !reader->getPreviewImage().isNull(); }));
        const QImage preview = reader->getPreviewImage();
        const QColor middle = preview.pixelColor(preview.width() / 2, preview.height() / 2);
        EXPECT_NEAR(middle.red(), 40, 3);
        EXPECT_NEAR(middle.green(), 160, 3);
        EXPECT_NEAR(middle.blue(), 220, 3);
    });
    EXPECT_EQ(status, 0);
}

// The viewer's refresh checks the readers' files without an error: a file replaced on disk is read again, in the
// viewers and in the node's preview alike.
TEST(GuiApp, AReaderFileReplacedOnDiskShowsInItsPreviewAfterARefresh) {
    GuiApp program;
    const QString path = QString::fromStdString(program.home().file("plate.png"));
    const auto paint = [&](const QColor& colour) {
        QImage plate(32, 18, QImage::Format_RGB32);
        plate.fill(colour);
        return plate.save(path);
    };
    ASSERT_TRUE(paint(QColor(220, 40, 40)));
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr first = app.firstInstance();
        CreateNodeArgs args(app.manager().getReaderPluginIDForFileType("png"), first->getProject());
        args.addInitialParamValue<std::string>("filename", path.toStdString());
        args.setProperty<bool>(kCreateNodeArgsPropAutoConnect, false);
        const NodePtr node = first->createNode(args);
        ASSERT_TRUE(node);
        const auto reader = std::dynamic_pointer_cast<NodeGui>(node->getNodeGui());
        ASSERT_TRUE(reader);
        const auto middle = [&] {
            const QImage preview = reader->getPreviewImage();
            return preview.isNull() ? QColor() : preview.pixelColor(preview.width() / 2, preview.height() / 2);
        };
        ASSERT_TRUE(app.waitFor([&] { return middle().red() > 200; }));
        EXPECT_FALSE(first->checkAllReadersModificationDate(false)) << "the file's date is known";

        ASSERT_TRUE(paint(QColor(40, 40, 220)));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
        file.close();
        EXPECT_TRUE(first->checkAllReadersModificationDate(false));
        EXPECT_TRUE(app.waitFor([&] { return middle().blue() > 200; })) << "the preview shows the new file";
    });
    EXPECT_EQ(status, 0);
}

TEST(GuiApp, AMessageAskedForFromAnotherThreadDuringStartUpClosesTheSplashScreenOnTheMainThread) {
    GuiApp program;
    QStringList dialogs;
    program.whenModal = [&](QWidget* dialog) { dialogs << answer(dialog, QMessageBox::Ok); };
    // Run while the splash screen still shows: a script thread asks for a message, which closes the splash first.
    const char* script =
        "import threading, time, OmbrixGui\n"
        "from PySide2 import QtCore, QtWidgets\n"
        "splashGoneOnMainThread = []\n"
        "for w in QtWidgets.QApplication.topLevelWidgets():\n"
        "    if w.metaObject().className() == 'Ombrix::SplashScreen' and w.isVisible():\n"
        "        w.destroyed.connect(lambda *a: splashGoneOnMainThread.append(\n"
        "            threading.current_thread() is threading.main_thread()), QtCore.Qt.DirectConnection)\n"
        "asker = threading.Thread(target=lambda: OmbrixGui.ombrix.informationDialog('From a thread', 'Hello'))\n"
        "asker.start()\n"
        "time.sleep(0.5)\n";
    const int status = program.run({"-c", script}, [&](GuiApp& app) {
        // The body may run inside the message's own event loop, so the thread's answer is not waited for here.
        ASSERT_TRUE(app.waitFor([&] { return !dialogs.isEmpty(); }));
        EXPECT_EQ(dialogs, QStringList({"Hello"}));
        EXPECT_FALSE(app.manager().isSplashcreenVisible());
        std::string error, output;
        EXPECT_TRUE(Python::interpretPythonScript("print(splashGoneOnMainThread)\n", &error, &output)) << error;
        EXPECT_EQ(output, "[True]\n") << "the splash screen is a widget of the main thread and goes there";
    });
    EXPECT_EQ(status, 0);
}

TEST(GuiApp, ClosingTheLastWindowEndsTheProgramWithZero) {
    GuiApp program;
    bool closed = false;
    const int status = program.run({}, [&](GuiApp& app) {
        app.firstInstance()->getGui()->close();
        closed = GuiApp::waitFor([&] { return app.manager().getNumInstances() == 0; });
    });
    EXPECT_TRUE(closed);
    EXPECT_EQ(status, 0);
}

TEST(GuiApp, TheWindowUnderAModalDialogHasTheKeyboardBackOnceTheDialogCloses) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        // Each dialog is closed with Escape, as the program's own dialogs are by a user.
        const std::function<void()> dialogs[] = {
            [&] { window->showAbout(); },
            [&] {
                bool stopAsking = false;
                instance->warningDialog("Warning", "A warning that may be silenced.", &stopAsking, false);
            },
        };
        for (std::size_t i = 0; i < std::size(dialogs); ++i) {
            window->activateWindow();
            ASSERT_TRUE(GuiApp::waitFor([&] { return QApplication::activeWindow() == window; }));
            dialogs[i]();
            EXPECT_TRUE(GuiApp::waitFor(
                [&] { return QApplication::activeWindow() == window && QApplication::focusWidget(); }, 3000))
                << "dialog " << i;
        }
    });
    EXPECT_EQ(status, 0);
}

TEST(GuiApp, TheViewersDrawTheirOverlaysAgainOnceAMessageBoxCloses) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        const std::list<ViewerTab*> viewers = window->getViewersList();
        ASSERT_FALSE(viewers.empty());
        QWidget* viewer = viewers.front()->getViewer();
        ASSERT_TRUE(viewer && viewer->isVisible());
        // Paints of the viewer, counted from when the box is up: while it is, the overlays are left out.
        PaintCount counter;
        viewer->installEventFilter(&counter);
        // As a box that lies beside the viewers, or that a script asks for, leaves them: nothing else redraws them.
        // Of two boxes up at once, the first to close leaves the overlays out: the other box is still up.
        instance->dialogOpened();
        instance->dialogOpened();
        GuiApp::settle();
        counter.paints = 0;
        instance->dialogClosed();
        GuiApp::settle();
        EXPECT_EQ(counter.paints, 0) << "drawn while a box is still up";
        instance->dialogClosed();
        EXPECT_FALSE(instance->isShowingDialog());
        EXPECT_TRUE(GuiApp::waitFor([&] { return counter.paints > 0; }, 3000)) << "the overlays stay out of view";
        viewer->removeEventFilter(&counter);
    });
    EXPECT_EQ(status, 0);
}

TEST(GuiApp, QuittingClosesEveryInstanceAlsoThoseWithoutAWindow) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        ASSERT_TRUE(app.manager().newBackgroundInstance(CLArgs(), true));
        ASSERT_TRUE(app.manager().newAppInstance(CLArgs(), false));
        EXPECT_EQ(app.manager().getNumInstances(), 3);
        app.manager().exitApp(false);
        EXPECT_TRUE(GuiApp::waitFor([&] { return app.manager().getNumInstances() == 0; }));
    });
    EXPECT_EQ(status, 0);
}

TEST(GuiApp, AWaitLeavesOutTheTimeTheWholeProcessWasHeldUpButNotThatOfABusyEventLoop) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp&) {
        // Stopped for longer than the wait's limit at the first turn of the event loop, the program needs three
        // turns more for the condition to come true.
        constexpr int kLimitMs = 1000;
        const int stopMs = scaledWait(kLimitMs) + 1000;
        struct Case {
            const char* what;
            std::function<bool()> stop;  // false when it could not stop the program as long as asked
            bool comes;                  // within the wait
        };
        const Case cases[] = {
            {"the whole process held up", [&] { return holdThisProcessUp(stopMs); }, true},
            {"the event loop busy", [&] {
                 QThread::msleep(stopMs);
                 return true;
             }, false},
        };
        for (const auto& [what, stop, comes] : cases) {
            bool came = !comes;
            for (int attempt = 0; attempt < 3; ++attempt) {
                int turns = 0;
                bool stopped = true;
                QTimer turn;
                turn.setInterval(100);
                QObject::connect(&turn, &QTimer::timeout, [&, stop = stop] {
                    if (++turns == 1) stopped = stop();
                });
                turn.start();
                came = GuiApp::waitFor([&] { return turns >= 4; }, kLimitMs);
                if (stopped) break;
            }
            EXPECT_EQ(came, comes) << what;
        }
    });
    EXPECT_EQ(status, 0);
}

TEST(GuiApp, QuittingAsksEachWindowOnceAndAWindowWhoseQuestionIsCancelledStays) {
    GuiApp program;
    QStringList questions;
    int asked = 0;
    program.whenModal = [&](QWidget* dialog) {
        questions << answer(dialog, asked++ == 0 ? QMessageBox::Cancel : QMessageBox::Discard);
    };
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr first = app.firstInstance();
        const AppInstancePtr second = app.manager().newAppInstance(CLArgs(), false);
        ASSERT_TRUE(second);
        ASSERT_TRUE(create(first, kPluginIdDot));
        ASSERT_TRUE(create(second, kPluginIdDot));
        // The project a precomp node reads, which has no window of its own.
        const AppInstancePtr precomp = app.manager().newBackgroundInstance(CLArgs(), true);
        ASSERT_TRUE(precomp);
        app.manager().exitApp(true);
        GuiApp::waitFor([&] { return app.manager().getNumInstances() == 2; });
        ASSERT_EQ(app.manager().getNumInstances(), 2);
        EXPECT_EQ(app.manager().getAppInstances().front(), first) << "the cancelled window stays, the other goes";
        EXPECT_TRUE(first->getGui());
        EXPECT_TRUE(app.manager().getAppInstance(precomp->getAppID())) << "a window that stays keeps its precomps";
        app.manager().exitApp(false);
        EXPECT_TRUE(GuiApp::waitFor([&] { return app.manager().getNumInstances() == 0; }));
    });
    EXPECT_EQ(status, 0);
    ASSERT_EQ(questions.size(), 2) << "each window with work in it is asked once";
    for (const QString& question : questions) EXPECT_TRUE(question.startsWith("Save changes to")) << question.toStdString();
}

TEST(GuiApp, OutdatedShortcutsAreAskedAboutOnceAndYesLasts) {
    GuiApp program;
    program.settings["SettingsExist"] = true;
    program.settings["OMBRIX_SHORTCUTS_DEFAULT_VERSION"] = 1;
    program.settings["Viewer/zoomIn_nbShortcuts"] = 0;
    int asked = 0;
    program.whenModal = [&](QWidget* dialog) {
        if (answer(dialog, QMessageBox::Yes).startsWith("Default shortcuts for Ombrix have changed")) ++asked;
    };
    EXPECT_EQ(program.run({}), 0);
    EXPECT_EQ(asked, 1);
    program.settings.clear();
    EXPECT_EQ(program.run({}, [&](GuiApp& app) {
        EXPECT_TRUE(app.manager().matchesKeybind("Viewer", "zoomIn", Qt::NoModifier, Qt::Key_Plus))
            << "the default key, after a restart too";
    }), 0);
    EXPECT_EQ(asked, 1);
}

/// Seeds the store with the user's own key for "New Viewer", as the shortcut editor of this version saves it.
void storeNewViewerKey(GuiApp& program, Qt::KeyboardModifiers modifiers, Qt::Key key) {
    program.settings["SettingsExist"] = true;
    program.settings["OMBRIX_SHORTCUTS_DEFAULT_VERSION"] = 8;
    program.settings["Global/newViewer_nbShortcuts"] = 1;
    program.settings["Global/newViewer_Symbol0"] = int(key);
    program.settings["Global/newViewer_Modifiers0"] = int(modifiers);
}

/// A menu key stored for another action than the one this version gives it by default: the press does what the store
/// says, where two menu actions on one key would have done nothing.
TEST(GuiApp, AMenuKeyStoredForAnotherActionDoesThatAction) {
    GuiApp program;
    storeNewViewerKey(program, Qt::ControlModifier, Qt::Key_S);
    QStringList dialogs;
    program.whenModal = [&](QWidget* dialog) { dialogs << answer(dialog, QMessageBox::No); };
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        ASSERT_EQ(window->getViewersList().size(), 1u);
        dialogs.clear();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
        EXPECT_TRUE(GuiApp::waitFor([&] { return window->getViewersList().size() == 2; }));
        EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join('\n').toStdString();
    });
    EXPECT_EQ(status, 0);
}

/// A script's command declared on a key that another action holds comes without it, and says so: two menu actions on
/// one key would neither of them fire.
TEST(GuiApp, AScriptCommandOnAKeyAnotherActionHoldsComesWithoutIt) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        ASSERT_EQ(window->getViewersList().size(), 1u);
        struct Case {
            const char* grouping;
            Qt::KeyboardModifiers modifiers;
            Qt::Key key;
            const char* holder;  // the action that keeps the key, or null when the command takes it
        };
        const Case cases[] = {
            {"Scripts/Mine", Qt::ControlModifier, Qt::Key_I, "New Viewer"},
            {"Scripts/Free", Qt::ControlModifier | Qt::AltModifier, Qt::Key_H, nullptr},
            {"Scripts/Again", Qt::ControlModifier | Qt::AltModifier, Qt::Key_H, "Free"},  // the first command's
            {"Tools/Free", Qt::ControlModifier | Qt::AltModifier, Qt::Key_H, "Free"},     // its own entry's
            // Keys of the window's actions that have no entry of their own.
            {"Scripts/Back", Qt::ControlModifier, Qt::Key_Z, "Undo"},
            {"Scripts/Left", Qt::ControlModifier, Qt::Key_1, "Display Left View"},
            {"Scripts/Third", Qt::ControlModifier | Qt::AltModifier, Qt::Key_3, "Display View 3"},
        };
        ShortcutRegistry& registry = app.manager().getShortcutRegistry();
        for (const Case& c : cases) {
            app.manager().clearErrorLog_mt_safe();
            app.manager().addCommand(c.grouping, "f", c.key, c.modifiers);
            const QString name = QString::fromLatin1(c.grouping).section('/', -1);
            const auto* entry = dynamic_cast<const KeyBoundAction*>(registry.find("Global", name));
            ASSERT_NE(entry, nullptr) << c.grouping;
            std::list<LogEntry> log;
            app.manager().getErrorLog_mt_safe(&log);
            if (c.holder) {
                EXPECT_EQ(log.size(), 1u) << c.grouping;
                if (!log.empty()) EXPECT_TRUE(log.front().message.contains(c.holder)) << log.front().message.toStdString();
            } else {
                EXPECT_TRUE(log.empty()) << c.grouping;
                EXPECT_EQ(entry->keys, std::vector<Qt::Key>{c.key});
            }
            QAction* action = nullptr;
            for (QAction* candidate : window->findChildren<QAction*>()) {
                if (candidate->text() == name && candidate->menu() == nullptr &&
                    candidate->parent()->property("title").toString() ==
                        QString::fromLatin1(c.grouping).section('/', 0, 0))
                    action = candidate;
            }
            ASSERT_NE(action, nullptr) << c.grouping;
            EXPECT_EQ(action->shortcut().isEmpty(), c.holder != nullptr) << c.grouping;
        }
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_I, Qt::ControlModifier);
        EXPECT_TRUE(GuiApp::waitFor([&] { return window->getViewersList().size() == 2; })) << "the key still works";
        auto* stack = window->getCurrentUndoAction()
                          ? qobject_cast<QUndoStack*>(window->getCurrentUndoAction()->parent())
                          : nullptr;
        ASSERT_NE(stack, nullptr);
        bool undone = false;
        struct Step : QUndoCommand {
            bool* undone;
            explicit Step(bool* flag) : undone(flag) {}
            void undo() override { *undone = true; }
        };
        stack->push(new Step(&undone));
        QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(GuiApp::waitFor([&] { return undone; })) << "so does undo's";
    });
    EXPECT_EQ(status, 0);
}

/// A start-up script's command is weighed against the shortcuts the user stored, not against the defaults they
/// replace: it takes a key that the user moved its default action away from, and comes without the key that the user
/// gave another action, an earlier command took, or the user gave a later command.
TEST(GuiApp, AStartUpScriptsCommandMeetsTheStoredShortcuts) {
    GuiApp program;
    storeNewViewerKey(program, Qt::ControlModifier | Qt::AltModifier, Qt::Key_J);
    program.settings["Global/Later_nbShortcuts"] = 1;
    program.settings["Global/Later_Symbol0"] = int(Qt::Key_K);
    program.settings["Global/Later_Modifiers0"] = int(Qt::ControlModifier | Qt::AltModifier);
    const QString folder = QString::fromStdString(program.home().path()) + "/startup";
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile script(folder + "/initGui.py");
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("import OmbrixGui\n"
                 "from PySide2 import QtCore\n"
                 "ran = []\n"
                 "def freed(): ran.append('freed')\n"
                 "def taken(): ran.append('taken')\n"
                 "OmbrixGui.ombrix.addMenuCommand('Scripts/Freed', 'freed', QtCore.Qt.Key_I, QtCore.Qt.ControlModifier)\n"
                 "OmbrixGui.ombrix.addMenuCommand('Scripts/Taken', 'taken', QtCore.Qt.Key_J,\n"
                 "                                QtCore.Qt.ControlModifier | QtCore.Qt.AltModifier)\n"
                 "OmbrixGui.ombrix.addMenuCommand('Scripts/Again', 'taken', QtCore.Qt.Key_I, QtCore.Qt.ControlModifier)\n"
                 "def later(): ran.append('later')\n"
                 "OmbrixGui.ombrix.addMenuCommand('Scripts/Early', 'taken', QtCore.Qt.Key_K,\n"
                 "                                QtCore.Qt.ControlModifier | QtCore.Qt.AltModifier)\n"
                 "OmbrixGui.ombrix.addMenuCommand('Scripts/Later', 'later', QtCore.Qt.Key_L,\n"
                 "                                QtCore.Qt.ControlModifier | QtCore.Qt.AltModifier)\n");
    script.close();
    qputenv("OMBRIX_PLUGIN_PATH", folder.toUtf8());
    const int status = program.run({}, [&](GuiApp& app) {
        ShortcutRegistry& registry = app.manager().getShortcutRegistry();
        const auto* freed = dynamic_cast<const KeyBoundAction*>(registry.find("Global", "Freed"));
        const auto* taken = dynamic_cast<const KeyBoundAction*>(registry.find("Global", "Taken"));
        ASSERT_TRUE(freed && taken);
        EXPECT_EQ(freed->keys, std::vector<Qt::Key>{Qt::Key_I});
        EXPECT_TRUE(taken->keys.empty());
        const auto* later = dynamic_cast<const KeyBoundAction*>(registry.find("Global", "Later"));
        ASSERT_TRUE(later);
        EXPECT_EQ(later->keys, std::vector<Qt::Key>{Qt::Key_K});
        std::list<LogEntry> log;
        app.manager().getErrorLog_mt_safe(&log);
        // The first command declared on a key keeps it, unless the user gave it to another.
        const std::map<QString, QString> holders{{"Taken", "New Viewer"}, {"Again", "Freed"}, {"Early", "Later"}};
        log.remove_if([](const LogEntry& entry) {
            return !QStringList{"Freed", "Taken", "Again", "Early", "Later"}.contains(entry.context);
        });
        ASSERT_EQ(log.size(), holders.size());
        for (const LogEntry& entry : log) {
            ASSERT_TRUE(holders.count(entry.context)) << entry.context.toStdString();
            EXPECT_TRUE(entry.message.endsWith(": " + holders.at(entry.context))) << entry.message.toStdString();
        }

        Gui* window = app.firstInstance()->getGui();
        ASSERT_EQ(window->getViewersList().size(), 1u);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        const auto ran = [] {
            std::string error, output;
            EXPECT_TRUE(Python::interpretPythonScript("print(','.join(ran))", &error, &output)) << error;
            return QString::fromStdString(output).trimmed();
        };
        QTest::keyClick(window, Qt::Key_I, Qt::ControlModifier);
        EXPECT_TRUE(GuiApp::waitFor([&] { return ran() == "freed"; })) << ran().toStdString();
        QTest::keyClick(window, Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
        EXPECT_TRUE(GuiApp::waitFor([&] { return window->getViewersList().size() == 2; })) << "the stored key";
        EXPECT_EQ(ran(), "freed");
        QTest::keyClick(window, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
        EXPECT_TRUE(GuiApp::waitFor([&] { return ran() == "freed,later"; })) << ran().toStdString();
        app.manager().saveShortcuts();
    });
    EXPECT_EQ(status, 0);
    // A key that a command could not take is no choice of the user's: saved, it comes back once it is free.
    program.settings.clear();
    program.settings["Global/newViewer_Symbol0"] = int(Qt::Key_M);
    const int restarted = program.run({}, [&](GuiApp& app) {
        const auto* taken =
            dynamic_cast<const KeyBoundAction*>(app.manager().getShortcutRegistry().find("Global", "Taken"));
        ASSERT_TRUE(taken);
        EXPECT_EQ(taken->keys, std::vector<Qt::Key>{Qt::Key_J});
    });
    qunsetenv("OMBRIX_PLUGIN_PATH");
    EXPECT_EQ(restarted, 0);
}

TEST(GuiApp, TheFirstStartAsksAboutUpdatesWithoutADefaultAnswerAndNoIsKept) {
    GuiApp program;
    program.settings.remove("checkForUpdates");
    QStringList asked;
    bool returnAnswered = false;
    program.whenModal = [&](QWidget* dialog) {
        const QPointer<QMessageBox> box = qobject_cast<QMessageBox*>(dialog);
        if (!box) return;
        asked << box->windowTitle();
        // Return, where the keyboard focus is: nothing is answered for the user.
        QTest::keyClick(box->focusWidget() ? box->focusWidget() : box.data(), Qt::Key_Return);
        GuiApp::wait(50);
        returnAnswered = !box || !box->isVisible();
        if (box && box->isVisible()) answer(box, QMessageBox::No);
    };
    EXPECT_EQ(program.run({}), 0);
    EXPECT_EQ(asked, QStringList{"Updates"});
    EXPECT_FALSE(returnAnswered);
    const QSettings store(QString::fromStdString(program.settingsFile()), QSettings::IniFormat);
    EXPECT_EQ(store.value("checkForUpdates"), QVariant(false));

    asked.clear();
    EXPECT_EQ(program.run({}), 0);
    EXPECT_TRUE(asked.isEmpty()) << "answered once";

    // With saving off the answer lasts until the program ends: a window opened meanwhile asks nothing.
    QSettings(QString::fromStdString(program.settingsFile()), QSettings::IniFormat).remove("checkForUpdates");
    program.settings["saveSettings"] = false;
    EXPECT_EQ(program.run({}, [&](GuiApp& app) {
        ASSERT_EQ(asked, QStringList{"Updates"});
        ASSERT_TRUE(app.manager().newAppInstance(CLArgs(), false));
        EXPECT_EQ(asked, QStringList{"Updates"});
        EXPECT_FALSE(app.manager().getCurrentSettings()->isCheckForUpdatesEnabled());
    }), 0);
}

TEST(GuiApp, ColoursOfAnOlderLookAreAskedAboutOnceAndNoKeepsThem) {
    GuiApp program;
    program.settings["SettingsExist"] = true;  // a store that an earlier release left, without its look's version
    program.settings["selection.2"] = 0.125;
    QStringList asked;
    program.whenModal = [&](QWidget* dialog) {
        const QString text = answer(dialog, QMessageBox::No);
        if (text.startsWith("The default appearance of Ombrix changed")) asked << text;
    };
    const auto blueOfSelection = [](GuiApp& app) {
        double r = 0, g = 0, b = 0;
        app.manager().getCurrentSettings()->getSelectionColor(&r, &g, &b);
        return b;
    };
    EXPECT_EQ(program.run({}, [&](GuiApp& app) { EXPECT_EQ(blueOfSelection(app), 0.125); }), 0);
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(program.run({}, [&](GuiApp& app) { EXPECT_EQ(blueOfSelection(app), 0.125) << "still the user's"; }), 0);
    EXPECT_EQ(asked.size(), 1) << "No was the answer, not a question put off to the next start";
}

TEST(GuiApp, AStartWhoseFirstWindowFailsShowsWhyAndExitsWithOne) {
    GuiApp program;
    QStringList dialogs;
    program.whenModal = [&](QWidget* dialog) { dialogs << answer(dialog, QMessageBox::Ok); };
    bool ran = false;
    const int status = program.run({"-c", "raise RuntimeError('no first window today')"}, [&](GuiApp&) { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(dialogs.join('\n').contains("no first window today")) << dialogs.join('\n').toStdString();
}

TEST(GuiApp, TheFontComesFromAStoreOfALaterVersion) {
    GuiApp program;
    program.settings["SoftwareVersionMajor"] = 2;
    program.settings["systemFont"] = "Liberation Serif";
    program.settings["fontSize"] = 14;
    const int status = program.run({}, [&](GuiApp& app) {
        EXPECT_EQ(app.manager().getAppFont(), "Liberation Serif");
        EXPECT_EQ(QApplication::font().pointSize(), 14);
    });
    EXPECT_EQ(status, 0);
}

/// The font cache built at start-up leaves no font configuration behind once the program has loaded.
TEST(GuiApp, TheFontCacheBuiltAtStartUpGivesBackItsConfiguration) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp&) {
        const std::lock_guard<std::mutex> lock(fontConfigsMutex);
        EXPECT_GT(fontConfigsLoaded, 0) << "the start-up built the font cache";
        EXPECT_TRUE(fontConfigsHeld.empty());
    });
    EXPECT_EQ(status, 0);
}

TEST(GuiApp, TheFontPreferenceOfAFreshStartNamesTheInterfaceFont) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const auto font = app.manager().getCurrentSettings()->getKnobByNameAndType<KnobChoice>("systemFont");
        ASSERT_TRUE(font);
        const QString chosen = QString::fromStdString(font->getActiveEntry().id);
        // What the preferences show as the font is the one the interface is drawn with.
        EXPECT_EQ(QFontInfo(QFont(chosen)).family().toStdString(), QFontInfo(QApplication::font()).family().toStdString())
            << chosen.toStdString();
    });
    EXPECT_EQ(status, 0);
}

/// Two projects that were never saved, left behind as after a crash, beside a render copy and the auto-save of a
/// saved project, which belong to others.
class UntitledAutoSaves : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(_program.run({}, [&](GuiApp& app) {
            const GuiAppInstancePtr first = app.firstInstance();
            create(first, kPluginIdDot);
            first->getProject()->autoSave();
            const AppInstancePtr second = app.manager().newAppInstance(CLArgs(), true);
            create(second, kPluginIdDot);
            create(second, kPluginIdDot);
            second->getProject()->autoSave();
            const QDir folder(QString::fromStdString(app.autoSavesDir()));
            for (const QString& name : folder.entryList(QDir::Files)) {
                ASSERT_TRUE(QFile::copy(folder.filePath(name), QString::fromStdString(_kept.file(name.toStdString()))));
                _untitled << name;
            }
        }), 0);
        ASSERT_EQ(_untitled.size(), 2);
        // Quitting without the question keeps the auto-saves; the copies kept above take their place.
        writeUntitledAgain();
        _program.home().write(".local/share/Velka/Ombrix/Autosaves/RENDER_SAVE_1234.oxp", "<render copy/>");
        _savedProjectAutoSave = _program.home().write("shots/comp.oxp.autosave", "<saved project's/>");
    }

    QStringList autoSaves() const {
        return QDir(QString::fromStdString(_program.autoSavesDir())).entryList(QDir::Files, QDir::Name);
    }

    void writeUntitledAgain() const {
        const QDir folder(QString::fromStdString(_program.autoSavesDir()));
        for (const QString& name : _untitled) {
            QFile::remove(folder.filePath(name));
            ASSERT_TRUE(QFile::copy(QString::fromStdString(_kept.file(name.toStdString())), folder.filePath(name)));
        }
    }

    /// Each project as it was saved, whichever window holds it: no viewer added, nothing run into it.
    static void expectBothRestored(GuiApp& app) {
        std::multiset<std::vector<std::string>> projects;
        for (const GuiAppInstancePtr& window : app.windows()) projects.insert(pluginIDs(window));
        EXPECT_EQ(projects, (std::multiset<std::vector<std::string>>{{kPluginIdViewer, kPluginIdDot},
                                                                     {kPluginIdDot, kPluginIdDot}}));
    }

    GuiApp _program;
    TempDir _kept;
    QStringList _untitled;
    std::string _savedProjectAutoSave;
};

TEST_F(UntitledAutoSaves, YesRestoresEachInAWindowOfItsOwnAndAddsNothing) {
    QStringList questions;
    _program.whenModal = [&](QWidget* dialog) { questions << answer(dialog, QMessageBox::Yes); };
    EXPECT_EQ(_program.run({}, expectBothRestored), 0);
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions.front().contains("Clicking No will remove this auto-save.")) << questions.front().toStdString();
}

/// A damaged auto-save that the folder lists before the others would otherwise keep them from the user at every
/// start, Yes failing on it each time and No deleting them all.
TEST_F(UntitledAutoSaves, ADamagedOneIsToldAndTheOthersAreRestoredAllTheSame) {
    const QString folder = QString::fromStdString(_program.autoSavesDir());
    const auto listedBeforeAGoodOne = [&](const QString& name) {
        const QStringList order = findUntitledAutoSaves(folder);
        return std::any_of(_untitled.begin(), _untitled.end(),
                           [&](const QString& good) { return order.indexOf(name) < order.indexOf(good); });
    };
    QStringList damaged;
    // The listing order is the file system's: names are tried, and the good files written again after them, until
    // a damaged one comes first. Where the order follows a hash of the names, the good ones, whose names differ at
    // each run, come before n such names once in (n + 1)(n + 2) / 2 runs.
    for (int i = 0; i < 400; ++i) {
        damaged << QStringLiteral("Untitled.oxp.autosave.damaged%1").arg(i);
        _program.home().write(".local/share/Velka/Ombrix/Autosaves/" + damaged.back().toStdString(), "not a project");
        if (listedBeforeAGoodOne(damaged.back())) break;
        writeUntitledAgain();
    }
    ASSERT_TRUE(listedBeforeAGoodOne(damaged.back()));

    QStringList texts;
    _program.whenModal = [&](QWidget* dialog) { texts << answer(dialog, QMessageBox::Yes); };
    EXPECT_EQ(_program.run({}, expectBothRestored), 0);
    for (const QString& name : damaged) {
        EXPECT_EQ(texts.filter(name + " could not be restored").size(), 1) << texts.join('\n').toStdString();
        EXPECT_TRUE(QFile::exists(QDir(folder).filePath(name))) << "left for the next start";
    }
}

TEST_F(UntitledAutoSaves, NoOrEscapeDeletesExactlyTheOfferedFiles) {
    for (const auto button : {QMessageBox::No, QMessageBox::NoButton}) {
        const QDir folder(QString::fromStdString(_program.autoSavesDir()));
        for (const QString& name : _untitled) {
            QFile::copy(QString::fromStdString(_kept.file(name.toStdString())), folder.filePath(name));
        }
        _program.whenModal = [&](QWidget* dialog) { answer(dialog, button); };
        const int status = _program.run({}, [&](GuiApp& app) {
            ASSERT_EQ(app.windows().size(), 1u);
            EXPECT_EQ(pluginIDs(app.firstInstance()), std::vector<std::string>{kPluginIdViewer});
        });
        EXPECT_EQ(status, 0);
        EXPECT_EQ(autoSaves(), QStringList{"RENDER_SAVE_1234.oxp"}) << button;
        EXPECT_TRUE(QFile::exists(QString::fromStdString(_savedProjectAutoSave)));
    }
}

TEST_F(UntitledAutoSaves, StayWhenTheProgramIsAskedToEndWhileTheQuestionWaits) {
    int questions = 0;
    _program.whenModal = [&](QWidget*) {
        ++questions;
        std::raise(SIGTERM);  // as a desktop session does when it logs out
    };
    EXPECT_EQ(_program.run({}), 1);
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(autoSaves().size(), 3) << "nothing was answered, so nothing is deleted";
}

TEST_F(UntitledAutoSaves, AreNotOfferedWhenTheyAreNotKept) {
    _program.settings["autoSaveUnSavedProjects"] = false;
    int questions = 0;
    _program.whenModal = [&](QWidget* dialog) { ++questions, answer(dialog, QMessageBox::Yes); };
    EXPECT_EQ(_program.run({}, [&](GuiApp& app) { EXPECT_EQ(app.windows().size(), 1u); }), 0);
    EXPECT_EQ(questions, 0);
    EXPECT_EQ(autoSaves().size(), 3);
}

/// A script that loads another project in the place of an untitled auto-save being restored (here the project's own
/// callback for created nodes) keeps that project in its window; the other auto-saves are restored beside it, and the
/// one whose load stopped is left for the next start.
TEST(GuiApp, AProjectThatAScriptLoadsInPlaceOfARestoredAutoSaveStaysInItsWindow) {
    GuiApp program;
    const QString home = QString::fromStdString(program.home().path()) + '/';
    const QDir folder(QString::fromStdString(program.autoSavesDir()));
    ASSERT_EQ(program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr first = app.firstInstance();
        ASSERT_TRUE(create(first, kPluginIdBackdrop));
        ASSERT_TRUE(first->getProject()->saveProject(home, "b.oxp"));
        first->getProject()->resetProject();
        ASSERT_TRUE(create(first, kPluginIdDot));
        first->getProject()->autoSave();
        const AppInstancePtr second = app.manager().newAppInstance(CLArgs(), false);
        const auto callback = second->getProject()->getKnobByNameAndType<KnobStringBase>("afterNodeCreated");
        ASSERT_TRUE(callback);
        callback->setValue("replaceOnce");
        ASSERT_TRUE(create(second, kPluginIdDot));
        ASSERT_TRUE(create(second, kPluginIdDot));
        second->getProject()->autoSave();
    }), 0);
    ASSERT_EQ(folder.entryList(QDir::Files).size(), 2);

    int questions = 0;
    program.whenModal = [&](QWidget* dialog) { ++questions, answer(dialog, QMessageBox::Yes); };
    const QString script = QStringLiteral("replaced = []\n"
                                          "def replaceOnce(thisNode, app, userEdited):\n"
                                          "    if not replaced:\n"
                                          "        replaced.append(thisNode.getScriptName())\n"
                                          "        app.loadProject('%1b.oxp')\n")
                               .arg(home);
    const int status = program.run({"-c", script}, [&](GuiApp& app) {
        std::multiset<std::vector<std::string>> projects;
        for (const GuiAppInstancePtr& window : app.windows()) projects.insert(pluginIDs(window));
        EXPECT_EQ(projects, (std::multiset<std::vector<std::string>>{{kPluginIdViewer, kPluginIdDot},
                                                                     {kPluginIdViewer, kPluginIdBackdrop}}));
        EXPECT_EQ(app.windows().size(), 2u);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(questions, 1) << "nothing to tell: the load stopped, it did not fail";
    EXPECT_EQ(folder.entryList(QDir::Files).size(), 2) << "the auto-save whose load stopped is left";
}

/// The tab of a group's graph that was open when the untitled project was auto-saved is open again once the
/// auto-save is restored, as it is when the project's file opens.
TEST(GuiApp, RestoringAnUntitledAutoSaveReopensTheTabOfAGroupsGraphAsOpeningTheFileDoes) {
    GuiApp program;
    TempDir kept;
    QStringList untitled;
    std::string graphName;
    const std::string file = program.home().file("comp.oxp");
    const QDir folder(QString::fromStdString(program.autoSavesDir()));
    ASSERT_EQ(program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        const NodePtr group = create(instance, "velkafx.built-in.Group");
        ASSERT_TRUE(group && group->isEffectGroup());
        auto* graph = dynamic_cast<NodeGraph*>(group->isEffectGroup()->getNodeGraph());
        ASSERT_TRUE(graph);
        TabWidget::moveTab(graph, graph, instance->getGui()->getNodeGraph()->getParentPane());
        graphName = graph->getScriptName().toStdString();
        instance->getProject()->autoSave();
        for (const QString& name : folder.entryList(QDir::Files)) {
            ASSERT_TRUE(QFile::copy(folder.filePath(name), QString::fromStdString(kept.file(name.toStdString()))));
            untitled << name;
        }
        ASSERT_TRUE(instance->getProject()->saveProject(QString::fromStdString(program.home().path()) + '/',
                                                        "comp.oxp"));
    }), 0);
    ASSERT_EQ(untitled.size(), 1);

    const auto tabOpen = [&](GuiApp& app) {
        auto* tab = dynamic_cast<NodeGraph*>(app.firstInstance()->getGui()->findExistingTab(graphName));
        ASSERT_TRUE(tab) << graphName;
        EXPECT_TRUE(tab->getParentPane()) << "in a pane";
    };
    // A project's file brings its workspace back when the preferences ask for it; an auto-save always does.
    program.settings["loadProjectWorkspace"] = true;
    EXPECT_EQ(program.run({QString::fromStdString(file)}, tabOpen), 0);
    program.settings["loadProjectWorkspace"] = false;

    for (const QString& name : folder.entryList(QDir::Files)) QFile::remove(folder.filePath(name));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(kept.file(untitled.front().toStdString())),
                            folder.filePath(untitled.front())));
    int questions = 0;
    program.whenModal = [&](QWidget* dialog) { ++questions, answer(dialog, QMessageBox::Yes); };
    EXPECT_EQ(program.run({}, tabOpen), 0);
    EXPECT_EQ(questions, 1);
}

/// An image that the bundled reader reads.
std::string writeImage(const GuiApp& program, const std::string& name) {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    const std::string path = program.home().file(name);
    image.save(QString::fromStdString(path));
    return path;
}

NodePtr viewerInputOf(const AppInstancePtr& app) {
    for (const NodePtr& node : app->getProject()->getNodes()) {
        if (node->isEffectViewer()) return node->getInput(0);
    }
    return nullptr;
}

/// The file name parameter of the reader that the viewer shows, or nullptr.
std::shared_ptr<KnobStringBase> fileOfViewerInput(const AppInstancePtr& app) {
    const NodePtr input = viewerInputOf(app);
    if (!input) return nullptr;
    return std::dynamic_pointer_cast<KnobStringBase>(input->getKnobByName("filename"));
}

/// Makes `folder` the current one for as long as it lives, then the one that was current before.
class CurrentFolder {
public:
    explicit CurrentFolder(const std::string& folder)
        : before_(QDir::currentPath()), entered_(QDir::setCurrent(QString::fromStdString(folder))) {}
    ~CurrentFolder() { QDir::setCurrent(before_); }
    bool entered() const { return entered_; }

private:
    QString before_;
    bool entered_;
};

TEST(GuiApp, AProjectOrScriptOnTheCommandLineThatDoesNotExistIsToldAndAnEmptyProjectOpens) {
    for (const char* name : {"shots/missing.oxp", "tools/missing.py"}) {
        GuiApp program;
        QStringList dialogs;
        program.whenModal = [&](QWidget* dialog) { dialogs << answer(dialog, QMessageBox::Ok); };
        const QString path = QString::fromStdString(program.home().path()) + '/' + name;
        const int status = program.run({path}, [&](GuiApp& app) {
            EXPECT_EQ(pluginIDs(app.firstInstance()), std::vector<std::string>{kPluginIdViewer}) << name;
        });
        EXPECT_EQ(status, 0) << name;
        EXPECT_EQ(dialogs.join('\n').toStdString(), (path + " does not exist.").toStdString()) << name;
    }
}

TEST(GuiApp, AScriptOnTheCommandLineThatFailsIsToldInADialog) {
    // Its error also goes to the script editor, which the window may not show.
    GuiApp program;
    QStringList dialogs;
    program.whenModal = [&](QWidget* dialog) { dialogs << answer(dialog, QMessageBox::Ok); };
    const std::string script = program.home().write("tools/setup.py", "made = 1\nraise ValueError('no plate today')\n");
    bool ran = false;
    const int status = program.run({QString::fromStdString(script)}, [&](GuiApp& app) {
        ran = true;
        EXPECT_EQ(app.windows().size(), 1u);
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(dialogs.size(), 1) << dialogs.join('\n').toStdString();
    EXPECT_TRUE(dialogs.front().startsWith(QString::fromStdString("Failed to load " + script + ": ")))
        << dialogs.front().toStdString();
    EXPECT_TRUE(dialogs.front().contains("ValueError: no plate today")) << dialogs.front().toStdString();
    // Not the whole script, which could run far off the screen.
    EXPECT_FALSE(dialogs.front().contains("made = 1")) << dialogs.front().toStdString();
}

TEST(GuiApp, AProjectOnTheCommandLineWhoseSuffixIsInCapitalsIsRefusedAloud) {
    GuiApp program;
    QStringList dialogs;
    program.whenModal = [&](QWidget* dialog) { dialogs << answer(dialog, QMessageBox::Ok); };
    const std::string path = program.home().write("shots/comp.OXP", "<nonsense");
    const int status = program.run({QString::fromStdString(path)}, [&](GuiApp& app) {
        EXPECT_EQ(app.windows().size(), 1u);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(dialogs.join('\n').toStdString(), "Ombrix only accepts python scripts or .oxp project files");
}

TEST(GuiApp, AnImageOnTheCommandLineIsReadIntoTheViewer) {
    GuiApp program;
    const std::string image = writeImage(program, "red.png");
    const int status = program.run({QString::fromStdString(image)}, [&](GuiApp& app) {
        const NodePtr input = viewerInputOf(app.firstInstance());
        ASSERT_TRUE(input);
        EXPECT_EQ(input->getPluginID(), kPluginIdRead);
        const std::vector<std::string> ids = pluginIDs(app.firstInstance());
        EXPECT_EQ(std::count(ids.begin(), ids.end(), kPluginIdViewer), 1);
        // The reader sits above its viewer in the graph, clear of it.
        NodePtr viewer;
        for (const NodePtr& node : app.firstInstance()->getProject()->getNodes()) {
            if (node->isEffectViewer()) viewer = node;
        }
        ASSERT_TRUE(viewer);
        const auto box = [](const NodePtr& node) {
            double x = 0, y = 0, w = 0, h = 0;
            node->getPosition(&x, &y);
            node->getSize(&w, &h);
            return QRectF(x, y, w, h);
        };
        const QRectF reader = box(input), shown = box(viewer);
        EXPECT_FALSE(reader.intersects(shown)) << reader.y() << " " << shown.y();
        EXPECT_LT(reader.bottom(), shown.top());
        EXPECT_NEAR(reader.center().x(), shown.center().x(), 1);
    });
    EXPECT_EQ(status, 0);
}

TEST(GuiApp, AnImageNamedOnTheCommandLineFromItsFolderIsReadByItsFullPath) {
    // Kept as typed, the name would be looked for in the project's folder once the project is saved elsewhere.
    GuiApp program;
    const std::string image = writeImage(program, "red.png");
    const CurrentFolder home(program.home().path());
    ASSERT_TRUE(home.entered());
    std::string read;
    const int status = program.run({"red.png"}, [&](GuiApp& app) {
        const auto file = fileOfViewerInput(app.firstInstance());
        ASSERT_TRUE(file);
        read = file->getValue();
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read, QFileInfo(QString::fromStdString(image)).canonicalFilePath().toStdString());
}

TEST(GuiApp, AFileOpenEventReadsAnImageAndAFileWithoutReaderAddsNothingButAnError) {
    GuiApp program;
    const std::string image = writeImage(program, "red.png");
    const std::string unreadable = program.home().write("notes.nosuchformat", "text");
    QStringList errors;
    program.whenModal = [&](QWidget* dialog) { errors << answer(dialog, QMessageBox::Ok); };
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr first = app.firstInstance();
        QFileOpenEvent unreadableEvent(QString::fromStdString(unreadable));
        QCoreApplication::sendEvent(qApp, &unreadableEvent);
        EXPECT_EQ(pluginIDs(first), std::vector<std::string>{kPluginIdViewer});
        EXPECT_EQ(app.windows().size(), 1u);
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors.front().contains(QString::fromStdString(unreadable))) << errors.front().toStdString();

        QFileOpenEvent imageEvent(QString::fromStdString(image));
        QCoreApplication::sendEvent(qApp, &imageEvent);
        const NodePtr input = viewerInputOf(first);
        ASSERT_TRUE(input);
        EXPECT_EQ(input->getPluginID(), kPluginIdRead);
    });
    EXPECT_EQ(status, 0);
}

TEST(GuiApp, AnImageAskedForByARelativeNameIsReadByItsCleanFullPath) {
    // One that exists comes canonical from the open request; one still to be written (a render under way) came as
    // received, and would have been looked for in the project's folder once the project was saved elsewhere.
    GuiApp program;
    const CurrentFolder home(program.home().path());
    ASSERT_TRUE(home.entered());
    const std::string expected = QDir::cleanPath(QDir::currentPath() + "/later.png").toStdString();
    std::string read;
    const int status = program.run({}, [&](GuiApp& app) {
        QFileOpenEvent event(QStringLiteral("./shots/../later.png"));
        QCoreApplication::sendEvent(qApp, &event);
        const auto file = fileOfViewerInput(app.firstInstance());
        ASSERT_TRUE(file);
        read = file->getValue();
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read, expected);
}

TEST(GuiApp, AFileOpenEventOpensAProjectByItsCanonicalPathAndTellsWhenItCannot) {
    GuiApp program;
    const QString folder = QString::fromStdString(program.home().file("shots"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::link(folder, QString::fromStdString(program.home().file("latest"))));
    ASSERT_EQ(program.run({}, [&](GuiApp& app) {
        ASSERT_TRUE(create(app.firstInstance(), kPluginIdDot));
        ASSERT_TRUE(app.firstInstance()->getProject()->saveProject(folder + '/', "comp.oxp"));
    }), 0);
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath() + '/';
    QStringList errors;
    program.whenModal = [&](QWidget* dialog) { errors << answer(dialog, QMessageBox::Ok); };
    const int status = program.run({}, [&](GuiApp& app) {
        const auto open = [](const QString& path) {
            QFileOpenEvent event(path);
            QCoreApplication::sendEvent(qApp, &event);
        };
        // From the home folder, through a link: the project opens under its own path.
        open("~/latest/comp.oxp");
        const ProjectPtr project = app.firstInstance()->getProject();
        EXPECT_EQ(pluginIDs(app.firstInstance()), (std::vector<std::string>{kPluginIdViewer, kPluginIdDot}));
        EXPECT_EQ(project->getProjectPath().toStdString(), canonicalFolder.toStdString());
        EXPECT_EQ(project->getProjectFilename().toStdString(), "comp.oxp");
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();

        open("~/shots/missing.oxp");
        ASSERT_EQ(errors.size(), 1);
        EXPECT_EQ(errors.back().toStdString(), ("Failed to open project " + QDir::homePath() + "/shots/missing.oxp").toStdString());
        // The extension is told apart with its case: capitals are no project.
        ASSERT_TRUE(QFile::copy(folder + "/comp.oxp", folder + "/upper.OXP"));
        open(folder + "/upper.OXP");
        ASSERT_EQ(errors.size(), 2);
        EXPECT_TRUE(errors.back().startsWith("No reader can read")) << errors.back().toStdString();
        EXPECT_EQ(app.windows().size(), 1u) << "nothing opened a window";

        // A project that does not load, asked for while this window holds work: no empty window is left behind.
        const std::string broken = program.home().write("shots/broken.oxp", "not a project");
        open(QString::fromStdString(broken));
        ASSERT_FALSE(errors.isEmpty());
        EXPECT_EQ(errors.back().toStdString(), "Failed to open project " + broken);
        GuiApp::waitFor([&] { return app.windows().size() == 1; });
        EXPECT_EQ(app.windows().size(), 1u);
        EXPECT_EQ(pluginIDs(app.firstInstance()), (std::vector<std::string>{kPluginIdViewer, kPluginIdDot}));
    });
    EXPECT_EQ(status, 0);
}

/// A project that a script loads into the window opened for another, while that one's load asks about its auto-save,
/// stays in that window: the stopped load takes nothing of it, nor the window.
TEST(GuiApp, AProjectThatAScriptLoadsIntoANewWindowWhileItsLoadAsksStaysThere) {
    GuiApp program;
    const QString folder = QString::fromStdString(program.home().path()) + '/';
    ASSERT_EQ(program.run({}, [&](GuiApp& app) {
        const ProjectPtr project = app.firstInstance()->getProject();
        ASSERT_TRUE(create(app.firstInstance(), kPluginIdDot));
        ASSERT_TRUE(project->saveProject(folder, "a.oxp"));
        ASSERT_TRUE(create(app.firstInstance(), kPluginIdBackdrop));
        ASSERT_TRUE(project->saveProject(folder, "b.oxp"));
    }), 0);
    ASSERT_TRUE(QFile::copy(folder + "a.oxp", folder + "a.oxp.autosave"));
    QStringList questions;
    program.whenModal = [&](QWidget* dialog) {
        if (questions.isEmpty()) program.windows().back()->loadProject((folder + "b.oxp").toStdString());
        questions << answer(dialog, QMessageBox::No);
    };
    const int status = program.run({}, [&](GuiApp& app) {
        // Work of its own in this window: the project opens in a new one.
        ASSERT_TRUE(create(app.firstInstance(), kPluginIdDot));
        EXPECT_EQ(app.firstInstance()->getGui()->openProject((folder + "a.oxp").toStdString()), nullptr);
        app.settle();
        ASSERT_EQ(app.windows().size(), 2u);
        const GuiAppInstancePtr opened = app.windows().back();
        EXPECT_EQ(opened->getProject()->getProjectFilename().toStdString(), "b.oxp");
        EXPECT_EQ(pluginIDs(opened), (std::vector<std::string>{kPluginIdViewer, kPluginIdDot, kPluginIdBackdrop}));
    });
    EXPECT_EQ(status, 0);
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions.front().startsWith("A recent auto-save of a.oxp was found.")) << questions.front().toStdString();
}

/// An auto-save or a save cut off by a kill leaves its write's hidden file beside the project: opening the project
/// removes it, but not one that may be another program's write in progress, nor a file of another program or of the
/// user's that only starts as such a file's does (the auto-save of a project named ".tmp-shot.oxp").
TEST(GuiApp, OpeningAProjectRemovesTheUnfinishedWritesBesideIt) {
    GuiApp program;
    const QString folder = QString::fromStdString(program.home().path()) + '/';
    ASSERT_EQ(program.run({}, [&](GuiApp& app) {
        ASSERT_TRUE(create(app.firstInstance(), kPluginIdDot));
        ASSERT_TRUE(app.firstInstance()->getProject()->saveProject(folder, "comp.oxp"));
    }), 0);
    const QDateTime longAgo = QDateTime::currentDateTime().addSecs(-2 * kUnfinishedWriteSecs);
    const struct {
        const char* name;
        bool old;
        bool removed;
    } cases[] = {{".tmp-1.autosave", true, true},        {".tmp-2.autosave", false, false},
                 {".tmp-3.txt", true, false},             {".tmp-shot.oxp.autosave", true, false},
                 {".tmp-4.oxp", true, true},              {".tmp-5.oxp", false, false},
                 {".tmp-mine.oxp", true, false}};
    for (const auto& c : cases) {
        QFile file(QString::fromStdString(program.home().write(c.name, "<half written/>")));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        if (c.old) ASSERT_TRUE(file.setFileTime(longAgo, QFileDevice::FileModificationTime));
    }
    EXPECT_EQ(program.run({folder + "comp.oxp"}, [&](GuiApp& app) {
        EXPECT_EQ(pluginIDs(app.firstInstance()), (std::vector<std::string>{kPluginIdViewer, kPluginIdDot}));
    }), 0);
    for (const auto& c : cases) EXPECT_EQ(QFile::exists(folder + c.name), !c.removed) << c.name;
}

/// A window made for an image whose reader cannot be made goes again, but only once the user was told: the message
/// comes up while that window is still there, as it must when it is the program's only one.
TEST(GuiApp, AnImageWhoseReaderCannotBeMadeIsReportedBeforeItsNewWindowGoes) {
    GuiApp program;
    const std::string image = writeImage(program, "red.png");
    QStringList errors;
    std::size_t windowsWhenTold = 0;
    const int status = program.run({}, [&](GuiApp& app) {
        // The reader of the file, in a newer version that fails to come into being.
        PluginDescription broken;
        broken.id = QString::fromStdString(app.manager().getReaderPluginIDForFileType("png"));
        broken.majorVersion = 99;
        broken.label = "Read";
        broken.grouping = QStringList{"Tests"};
        broken.buildEffect = [](const NodePtr&) { return EffectInstancePtr(); };
        ASSERT_TRUE(app.manager().registerPlugin(broken));
        // Work in the first window: the image gets a window of its own.
        ASSERT_TRUE(create(app.firstInstance(), kPluginIdDot));
        program.whenModal = [&](QWidget* dialog) {
            const QString text = answer(dialog, QMessageBox::Ok);
            if (text.startsWith("Cannot read")) windowsWhenTold = app.windows().size();
            errors << text;
        };
        EXPECT_FALSE(app.manager().handleImageFileOpenRequest(image));
        ASSERT_FALSE(errors.isEmpty());
        EXPECT_EQ(errors.back().toStdString(), "Cannot read " + image + ".");
        EXPECT_EQ(windowsWhenTold, 2u) << "told while the image's window is still open";
        GuiApp::waitFor([&] { return app.windows().size() == 1; });
        EXPECT_EQ(app.windows().size(), 1u) << "the image's window went";
    });
    EXPECT_EQ(status, 0);
}

TEST(GuiApp, AFileOpenedAfterTheFirstWindowClosedGoesToTheWindowLeft) {
    GuiApp program;
    const std::string image = writeImage(program, "red.png");
    const int status = program.run({}, [&](GuiApp& app) {
        const AppInstancePtr second = app.manager().newAppInstance(CLArgs(), false);
        ASSERT_TRUE(second);
        app.firstInstance()->getGui()->close();
        ASSERT_TRUE(GuiApp::waitFor([&] { return !app.firstInstance(); }));
        QFileOpenEvent imageEvent(QString::fromStdString(image));
        QCoreApplication::sendEvent(qApp, &imageEvent);
        const NodePtr input = viewerInputOf(second);
        ASSERT_TRUE(input);
        EXPECT_EQ(input->getPluginID(), kPluginIdRead);
    });
    EXPECT_EQ(status, 0);
}

TEST(GuiApp, ShownKeyframesMarkTheTimeLineAndTheJumpsFollowThem) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr first = app.firstInstance();
        const NodePtr blur = create(first, kPluginIdOfxBlur);
        ASSERT_TRUE(blur);
        const auto size = std::dynamic_pointer_cast<KnobDouble>(blur->getKnobByName("size"));
        ASSERT_TRUE(size);
        for (const double time : {10., 20.7, 30.}) size->setValueAtTime(time, time, ViewSpec::all(), 0);
        int signals = 0;
        // The window clears its markers again as the program quits, after this body: the count goes first.
        QObject counting;
        QObject::connect(first.get(), &GuiAppInstance::keyframeIndicatorsChanged, &counting, [&] { ++signals; });
        // The keys show while the node's panel is open, marked by its parameters' widgets.
        const auto item = std::dynamic_pointer_cast<NodeGui>(blur->getNodeGui());
        ASSERT_TRUE(item);
        item->setVisibleSettingsPanel(true);
        first->addNodeKeyframesToTimeline(blur.get());
        EXPECT_GT(signals, 0) << "the time line hears of its new markers";
        std::list<int> marks;
        first->getKeyframes(&marks);
        marks.sort();
        EXPECT_EQ(marks, (std::list<int>{10, 20, 30}));

        const TimeLinePtr timeline = first->getTimeLine();
        first->goToNextKeyframe();
        EXPECT_EQ(timeline->currentFrame(), 10);
        first->goToNextKeyframe();
        EXPECT_EQ(timeline->currentFrame(), 20);
        first->goToPreviousKeyframe();
        EXPECT_EQ(timeline->currentFrame(), 10);
        first->goToPreviousKeyframe();
        EXPECT_EQ(timeline->currentFrame(), 10);

        // A key past the frame numbers, as a script may set one, is marked at the last of them: the jumps stop
        // there, and none leads where no key lies.
        constexpr int kLast = std::numeric_limits<int>::max();
        const auto marksOnceThere = [&](std::size_t count) {
            GuiApp::waitFor([&] {
                first->getKeyframes(&marks);
                return marks.size() == count;
            });
            marks.sort();
            return marks;
        };
        size->setValueAtTime(3e9, 1., ViewSpec::all(), 0);
        EXPECT_EQ(marksOnceThere(4), (std::list<int>{10, 20, 30, kLast}));
        timeline->seekFrame(5, true, nullptr, eTimelineChangeReasonOtherSeek);
        first->goToPreviousKeyframe();
        EXPECT_EQ(timeline->currentFrame(), 5) << "no key lies before frame 5";
        timeline->seekFrame(31, true, nullptr, eTimelineChangeReasonOtherSeek);
        first->goToNextKeyframe();
        EXPECT_EQ(timeline->currentFrame(), kLast) << "the key after frame 31, as near as the frames reach";
        size->setValueAtTime(-5e9, 1., ViewSpec::all(), 0);
        EXPECT_EQ(marksOnceThere(5), (std::list<int>{std::numeric_limits<int>::min(), 10, 20, 30, kLast}));
        size->deleteValueAtTime(eCurveChangeReasonFromEngine, 3e9, ViewSpec::all(), 0, false);
        EXPECT_EQ(marksOnceThere(4), (std::list<int>{std::numeric_limits<int>::min(), 10, 20, 30}))
            << "the removed key takes its own mark";

        first->removeNodeKeyframesFromTimeline(blur.get());
        first->getKeyframes(&marks);
        EXPECT_TRUE(marks.empty());
    });
    EXPECT_EQ(status, 0);
}

TEST(GuiApp, UndoingADeletionPutsTheNodesPanelBackWhereItStoodInTheBin) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr first = app.firstInstance();
        NodeGraph* graph = first->getGui()->getNodeGraph();
        QVBoxLayout* bin = first->getGui()->getPropertiesLayout();
        ASSERT_TRUE(graph && bin);
        constexpr int count = 4;
        std::vector<NodeGuiPtr> items;
        for (int i = 0; i < count; ++i) {
            const NodePtr node = create(first, kPluginIdOfxBlur);
            ASSERT_TRUE(node);
            items.push_back(std::dynamic_pointer_cast<NodeGui>(node->getNodeGui()));
            ASSERT_TRUE(items.back());
        }
        for (const NodeGuiPtr& item : items) item->setVisibleSettingsPanel(true);
        // The open panels of the bin, from the top, as the indices of their items.
        const auto order = [&] {
            std::vector<int> shown;
            for (int i = 0; i < bin->count(); ++i) {
                QWidget* widget = bin->itemAt(i)->widget();
                for (int n = 0; n < count; ++n)
                    if (widget && widget == items[n]->getSettingsPanel() && items[n]->isSettingsPanelVisible())
                        shown.push_back(n);
            }
            return shown;
        };
        // The same in the window's list of open panels, the order that the project saves and that its reopening
        // shows: it is the bin's.
        const auto saved = [&] {
            std::vector<int> listed;
            for (DockablePanel* panel : first->getGui()->getVisiblePanels()) {
                for (int n = 0; n < count; ++n)
                    if (panel == items[n]->getSettingsPanel() && items[n]->isSettingsPanelVisible()) listed.push_back(n);
            }
            return listed;
        };
        ASSERT_EQ(order(), (std::vector<int>{3, 2, 1, 0})) << "each panel opens at the top";
        const auto remove = [&](std::initializer_list<int> ns) {
            NodesGuiList selection;
            for (const int n : ns) selection.push_back(items[n]);
            graph->setSelection(selection);
            graph->deleteSelection();
            QApplication::processEvents();
            for (const int n : ns) ASSERT_FALSE(items[n]->isSettingsPanelVisible());
        };
        const auto undo = [&] {
            graph->getUndoStack()->undo();
            QApplication::processEvents();
            EXPECT_EQ(saved(), order()) << "saved in the order shown";
        };

        remove({1});
        undo();
        EXPECT_EQ(order(), (std::vector<int>{3, 2, 1, 0})) << "back between its neighbours";
        remove({2, 1});
        undo();
        EXPECT_EQ(order(), (std::vector<int>{3, 2, 1, 0})) << "two neighbours deleted together";

        // The one above closed meanwhile: the panel comes back just above the one that stood below it.
        remove({1});
        items[2]->setVisibleSettingsPanel(false);
        undo();
        EXPECT_EQ(order(), (std::vector<int>{3, 1, 0}));

        // No neighbour is open any more: at the top, as a panel opens.
        items[2]->setVisibleSettingsPanel(true);
        ASSERT_EQ(order(), (std::vector<int>{2, 3, 1, 0}));
        remove({3});
        items[2]->setVisibleSettingsPanel(false);
        items[1]->setVisibleSettingsPanel(false);
        undo();
        EXPECT_EQ(order(), (std::vector<int>{3, 0}));
    });
    EXPECT_EQ(status, 0);
}

// The viewer of a fresh project stands in the middle of the graph, where a node comes that has nothing to go beside.
TEST(GuiApp, ANodeMadeWhileTheViewerIsSelectedStandsClearOfItAndIsTheSelection) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr first = app.firstInstance();
        NodeGraph* graph = first->getGui()->getNodeGraph();
        ASSERT_EQ(first->getProject()->getNodes().size(), 1u);
        const auto viewer =
            std::dynamic_pointer_cast<NodeGui>(first->getProject()->getNodes().front()->getNodeGui());
        ASSERT_TRUE(graph && viewer);
        graph->centerOn(viewer->sceneBoundingRect().topLeft());
        QApplication::processEvents();
        const auto make = [&](const std::string& pluginID) {
            graph->selectNode(viewer, false);
            // As the creation popup asks for it.
            CreateNodeArgs args(pluginID, first->getProject());
            if (pluginID == kPluginIdWrite) args.addInitialParamValue("filename", program.home().file("out.png"));
            const NodePtr node = first->createNode(args);
            QApplication::processEvents();
            return node ? std::dynamic_pointer_cast<NodeGui>(node->getNodeGui()) : nullptr;
        };
        // The second Write finds the middle taken by the viewer and the first Write, side by side.
        NodesGuiList made{viewer};
        for (const char* pluginID : {kPluginIdWrite, kPluginIdGroup, kPluginIdWrite}) {
            const NodeGuiPtr item = make(pluginID);
            ASSERT_TRUE(item) << pluginID;
            for (const NodeGuiPtr& before : made)
                EXPECT_FALSE(item->sceneBoundingRect().intersects(before->sceneBoundingRect())) << pluginID;
            made.push_back(item);
            EXPECT_TRUE(graph->visibleSceneRect().contains(item->sceneBoundingRect())) << pluginID;
            EXPECT_EQ(graph->getSelectedNodes(), NodesGuiList{item}) << pluginID;
            EXPECT_FALSE(viewer->getIsSelected()) << pluginID;
        }
        GuiApp::save(first->getGui()->grab().toImage(), "made-beside-viewer");
    });
    EXPECT_EQ(status, 0);
}

/// The pen that paints a stroke is lifted through the node's overlay in the viewer: a node deleted while it paints
/// takes its overlay with it, so no lift comes. The viewers must not go on rendering as for a stroke being drawn.
TEST(GuiApp, APaintNodeDeletedWhileItPaintsLeavesNoStrokeBeingDrawn) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr first = app.firstInstance();
        NodeGraph* graph = first->getGui()->getNodeGraph();
        ASSERT_TRUE(graph);
        const auto drawing = [&] {
            NodePtr node;
            RotoStrokeItemPtr drawn;
            bool painting = false;
            first->getActiveRotoDrawingStroke(&node, &drawn, &painting);
            return painting;
        };
        // Deleted in the graph and brought back before anything asked; destroyed by a script while something
        // still holds it.
        for (const bool byScript : {false, true}) {
            const NodePtr paint = create(first, kPluginIdRotoPaint);
            ASSERT_TRUE(paint && paint->getRotoContext());
            const RotoStrokeItemPtr stroke = paint->getRotoContext()->makeStroke(eRotoStrokeTypeSolid, "Brush", true);
            first->setUserIsPainting(paint, stroke, true);  // the pen goes down
            ASSERT_TRUE(drawing());
            if (byScript) {
                paint->destroyNode(true, false);
            } else {
                graph->setSelection({std::dynamic_pointer_cast<NodeGui>(paint->getNodeGui())});
                graph->deleteSelection();
                graph->getUndoStack()->undo();
                ASSERT_TRUE(paint->isActivated());
            }
            QApplication::processEvents();
            EXPECT_FALSE(drawing()) << byScript << ": its pen was never lifted";

            if (byScript) continue;
            first->setUserIsPainting(paint, stroke, true);
            EXPECT_TRUE(drawing()) << "its next pen-down paints as any";
            first->setUserIsPainting(paint, stroke, false);
            EXPECT_FALSE(drawing());
        }
    });
    EXPECT_EQ(status, 0);
}

TEST(GuiApp, UndoingADeletionScrollsTheBinToThePanelItPutsBack) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr first = app.firstInstance();
        Gui* gui = first->getGui();
        NodeGraph* graph = gui->getNodeGraph();
        auto* scroll = gui->findChild<QScrollArea*>(QStringLiteral("Properties"));
        ASSERT_TRUE(graph && scroll);
        // Enough open panels to fill the bin more than once: the first one opened ends up at the bottom.
        std::vector<NodeGuiPtr> items;
        for (int i = 0; i < 8; ++i) {
            const NodePtr node = create(first, kPluginIdOfxBlur);
            ASSERT_TRUE(node);
            items.push_back(std::dynamic_pointer_cast<NodeGui>(node->getNodeGui()));
            ASSERT_TRUE(items.back());
            items.back()->setVisibleSettingsPanel(true);
        }
        QApplication::processEvents();
        QWidget* panel = items[1]->getSettingsPanel();
        ASSERT_TRUE(panel);
        const auto inView = [&] {
            const QRect shown(QPoint(0, scroll->verticalScrollBar()->value()), scroll->viewport()->size());
            return shown.intersects(panel->geometry());
        };
        scroll->ensureWidgetVisible(panel);
        ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the panels overflow the bin";
        ASSERT_TRUE(inView());

        graph->setSelection({items[1]});
        graph->deleteSelection();
        QApplication::processEvents();
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        graph->getUndoStack()->undo();
        QApplication::processEvents();
        ASSERT_TRUE(items[1]->isSettingsPanelVisible());
        EXPECT_TRUE(inView()) << "panel at " << panel->y() << ", bin shows from " << scroll->verticalScrollBar()->value();
    });
    EXPECT_EQ(status, 0);
}

TEST(GuiApp, AJumpToAKeyframeBringsTheOpenPanelsToTheNewFrameAsASeekDoes) {
    GuiApp program;
    const std::string image = writeImage(program, "red.png");
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr first = app.firstInstance();
        CreateNodeArgs args(kPluginIdRead, first->getProject());
        const NodePtr reader = first->createReader(image, args);
        ASSERT_TRUE(reader);
        const auto item = std::dynamic_pointer_cast<NodeGui>(reader->getNodeGui());
        ASSERT_TRUE(item);
        item->setVisibleSettingsPanel(true);
        // The reader's file is worked out again at each frame that its open panel is brought to.
        const KnobIPtr file = reader->getKnobByName("filename");
        ASSERT_TRUE(file && file->evaluatesOnTimeChange());
        int refreshes = 0;
        QObject counting;
        QObject::connect(file->getSignalSlotHandler().get(), &KnobSignalSlotHandler::valueChanged, &counting,
                         [&](ViewSpec, int, int reason) { refreshes += reason == eValueChangedReasonTimeChanged; });
        for (const int frame : {5, 12}) first->addKeyframeIndicator(frame);

        const TimeLinePtr timeline = first->getTimeLine();
        const struct {
            const char* what;
            std::function<void()> move;
            int frame;
        } moves[] = {
            {"a seek", [&] { timeline->seekFrame(20, false, nullptr, eTimelineChangeReasonUserSeek); }, 20},
            {"previous key", [&] { first->goToPreviousKeyframe(); }, 12},
            {"previous key again", [&] { first->goToPreviousKeyframe(); }, 5},
            {"next key", [&] { first->goToNextKeyframe(); }, 12},
        };
        for (const auto& m : moves) {
            refreshes = 0;
            m.move();
            EXPECT_EQ(timeline->currentFrame(), m.frame) << m.what;
            EXPECT_GT(refreshes, 0) << m.what;
        }
        first->removeAllKeyframesIndicators();
    });
    EXPECT_EQ(status, 0);
}

/// The nodes that a file's preview and a node's documentation page make live outside the project: looking leaves it
/// with nothing to save, so quitting asks nothing.
TEST(GuiApp, LookingAtAFilesPreviewOrANodesDocumentationLeavesTheProjectUnchanged) {
    GuiApp program;
    const std::string image = writeImage(program, "red.png");
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr first = app.firstInstance();
        const ProjectPtr project = first->getProject();
        ASSERT_TRUE(project->isSaveUpToDate());
        {
            Gui* gui = first->getGui();
            SequenceFileDialog dialog(gui, {"png"}, true, SequenceFileDialog::eFileDialogModeOpen,
                                      program.home().path(), gui, true);
            dialog.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            dialog.selectionLineEdit()->setText(QString::fromStdString(image));
            dialog.previewButton()->click();
            const FileDialogPreviewProviderPtr preview = first->getPreviewProvider();
            ASSERT_TRUE(GuiApp::waitFor([&] { return preview->readerNode != nullptr; }));
            GuiApp::wait(200);
            EXPECT_TRUE(project->isSaveUpToDate()) << "a previewed file";
            EXPECT_EQ(first->getGui()->getNodeGraph()->getUndoStack()->count(), 0) << "nor a step to undo";
            dialog.cancelButton()->click();
        }
        const std::vector<std::string> nodesBefore = pluginIDs(first);
        for (const char* id : {kPluginIdTracker, kPluginIdRead, kPluginIdOfxBlur}) {
            EXPECT_FALSE(DocumentationPages::pluginPage({QStringLiteral("id=") + id}, QString()).contains("not found"));
            EXPECT_TRUE(project->isSaveUpToDate()) << "the documentation of " << id;
        }
        // The node that a page was made from goes with it: it neither stays among the project's nodes nor holds the
        // name that the user's next node of its kind takes.
        EXPECT_EQ(pluginIDs(first), nodesBefore);

        // What a plug-in's script builds inside such a node, as a Python plug-in's group does, is outside too.
        CreateNodeArgs outside(kPluginIdGroup, project);
        outside.setProperty<bool>(kCreateNodeArgsPropOutOfProject, true);
        outside.setProperty<bool>(kCreateNodeArgsPropNoNodeGUI, true);
        outside.setProperty<bool>(kCreateNodeArgsPropSilent, true);
        outside.setProperty<bool>(kCreateNodeArgsPropAddUndoRedoCommand, false);
        const NodePtr group = first->createNode(outside);
        ASSERT_TRUE(group);
        CreateNodeArgs inner(kPluginIdOfxBlur, std::dynamic_pointer_cast<NodeCollection>(group->getEffectInstance()));
        inner.disableInteraction();
        const NodePtr blur = first->createNode(inner);
        ASSERT_TRUE(blur);
        EXPECT_FALSE(blur->isPartOfProject());
        const auto size = std::dynamic_pointer_cast<KnobDouble>(blur->getKnobByName("size"));
        ASSERT_TRUE(size);
        size->setValue(4., ViewSpec::all(), 0);
        EXPECT_TRUE(project->isSaveUpToDate()) << "an edit inside a node outside the project";

        const NodePtr tracker = create(first, kPluginIdTracker);
        ASSERT_TRUE(tracker);
        EXPECT_EQ(tracker->getScriptName(), "Tracker1") << "the documentation's tracker took no name";
    });
    EXPECT_EQ(status, 0);
}

/// The shortcuts are edited in the preferences window: with "Save preferences" off they last until the program
/// ends, as the other preferences do.
TEST(GuiApp, ShortcutsAreSavedOnlyWhenThePreferencesAre) {
    for (const bool saving : {true, false}) {
        GuiApp program;
        program.settings["saveSettings"] = saving;
        const int status = program.run({}, [&](GuiApp& app) {
            auto* zoomIn = dynamic_cast<KeyBoundAction*>(app.manager().getShortcutRegistry().find("Viewer", "zoomIn"));
            ASSERT_TRUE(zoomIn);
            zoomIn->keys = {Qt::Key_Z};
            zoomIn->modifiers = {Qt::NoModifier};
            app.manager().saveShortcuts();
        });
        EXPECT_EQ(status, 0);
        const QSettings store(QString::fromStdString(program.settingsFile()), QSettings::IniFormat);
        EXPECT_EQ(store.value("Viewer/zoomIn_Symbol0").toInt() == int(Qt::Key_Z), saving) << saving;
    }
    // So are the defaults that the user takes back when the program asks about bindings of an older table.
    for (const bool saving : {true, false}) {
        GuiApp program;
        program.settings["saveSettings"] = saving;
        program.settings["SettingsExist"] = true;
        program.settings["OMBRIX_SHORTCUTS_DEFAULT_VERSION"] = 7;
        program.settings["Viewer/zoomIn_nbShortcuts"] = 1;
        program.settings["Viewer/zoomIn_Symbol0"] = int(Qt::Key_Z);
        program.settings["Viewer/zoomIn_Modifiers0"] = 0;
        bool asked = false;
        program.whenModal = [&](QWidget* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            if (!box || !box->button(QMessageBox::Yes)) return QTest::keyClick(dialog, Qt::Key_Escape);
            asked = true;
            QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
        };
        const int status = program.run({}, [&](GuiApp& app) {
            EXPECT_TRUE(app.manager().matchesKeybind("Viewer", "zoomIn", Qt::NoModifier, Qt::Key_Plus)) << saving;
        });
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(asked) << saving;
        const QSettings store(QString::fromStdString(program.settingsFile()), QSettings::IniFormat);
        EXPECT_EQ(store.value("Viewer/zoomIn_Symbol0").toInt() == int(Qt::Key_Z), !saving) << saving;
    }
}

/// A script's command added while two windows have their preferences open gets its row in both shortcut editors,
/// whichever window is the top-level one, as a removed entry leaves both.
TEST(GuiApp, AShortcutAddedWhileTwoEditorsAreOpenIsListedInBoth) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const auto second = std::dynamic_pointer_cast<GuiAppInstance>(app.manager().newAppInstance(CLArgs(), false));
        ASSERT_TRUE(second && second->getGui());
        const std::vector<Gui*> windows = {app.firstInstance()->getGui(), second->getGui()};
        for (Gui* window : windows) window->showSettings();
        for (const int topLevel : {0, 1}) {
            app.manager().setAsTopLevelInstance(topLevel);
            const QString name = QStringLiteral("Hello%1").arg(topLevel);
            app.manager().addCommand("Scripts/" + name, "hello", Qt::Key_H, Qt::ControlModifier | Qt::AltModifier);
            BoundAction* entry = app.manager().getShortcutRegistry().find("Global", name);
            ASSERT_NE(entry, nullptr);
            for (std::size_t i = 0; i < windows.size(); ++i) {
                ASSERT_NE(windows[i]->getPreferencesPanel(), nullptr);
                EXPECT_NE(windows[i]->getPreferencesPanel()->shortcutItem(entry), nullptr)
                    << "window " << i << ", top level " << topLevel;
            }
        }
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace Ombrix::Test
