#include <gtest/gtest.h>

#include <QAction>
#include <QCursor>
#include <QApplication>
#include <QDialog>
#include <QDrag>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "engine/app/CreateNodeArgs.h"
#include "engine/effect/EffectInstance.h"
#include "engine/group/NodeCollection.h"
#include "engine/node/Node.h"
#include "engine/base/time/TimeLine.h"
#include "engine/project/Project.h"
#include "engine/app/PluginIds.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/nodes/io/ReadNode.h"
#include "gui/knobs/KnobGuiFile.h"
#include "gui/knobs/KnobGuiString.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/viewer/TimeLineGui.h"
#include "gui/viewer/ViewerGL.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/window/AboutWindow.h"
#include "gui/widgets/SpinBox.h"
#include "gui/window/Gui.h"
#include "tests/gui/monkey/Monkey.h"
#include "tests/gui/support/GuiApp.h"
#include "tests/gui/support/ProgramRun.h"
#include "tests/gui/support/WaitClock.h"

namespace Ombrix::Test {
namespace {

QAction* menuEntry(QMainWindow* window, const QString& text) {
    for (QAction* menu : window->menuBar()->actions()) {
        if (!menu->menu()) continue;
        for (QAction* entry : menu->menu()->actions()) {
            if (entry->text().remove(QLatin1Char('&')) == text) return entry;
        }
    }
    return nullptr;
}

/// A small image in the program's home, for the project's reader to open; its path.
QString writePlate(GuiApp& program) {
    QImage plate(32, 24, QImage::Format_RGB32);
    plate.fill(QColor(90, 160, 30));
    const QString path = QString::fromStdString(program.home().file("plate.png"));
    EXPECT_TRUE(plate.save(path));
    return path;
}

/// Faults that random input found, each kept as the few events that showed it.

/// "About Ombrix" picked twice: the about window was shown before it ran modally, so it stayed modeless and a
/// second pick in the window behind ran it again from inside its own loop.
TEST(MonkeyCases, TheAboutWindowIsModalWhileItRuns) {
    GuiApp program;
    program.whenModal = [](QWidget*) {};
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        QAction* about = menuEntry(window, QStringLiteral("About Ombrix"));
        ASSERT_TRUE(about);
        QPointer<QWidget> modal;
        QTimer::singleShot(0, [&] {
            modal = QApplication::activeModalWidget();
            EXPECT_EQ(modal.data(), static_cast<QWidget*>(window->getAboutWindow()));
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (auto* dialog = qobject_cast<QDialog*>(top); dialog && dialog->isVisible()) dialog->reject();
            }
        });
        about->trigger();
        EXPECT_TRUE(modal) << "the about window is the modal window while it runs";
    });
    EXPECT_EQ(status, 0);
}

/// A viewer pane closed while a tracker's panel is open, then the project closed: the tracker reached for the viewer
/// that its last overlay call came from, which was gone.
TEST(MonkeyCases, AViewerThatGoesLeavesNoEffectHoldingIt) {
    GuiApp program;
    program.whenModal = [](QWidget*) {};
    const int status = program.run({writePlate(program)}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        CreateNodeArgs args("velkafx.built-in.Tracker", std::static_pointer_cast<NodeCollection>(instance->getProject()));
        const NodePtr tracker = instance->createNode(args);
        ASSERT_TRUE(tracker);
        const QList<ViewerTab*> panes = window->findChildren<ViewerTab*>();
        ASSERT_FALSE(panes.isEmpty());
        ViewerGL* viewer = panes.front()->getViewer();
        ASSERT_TRUE(app.waitFor([&] { return viewer->isVisible(); }));
        const EffectInstancePtr effect = tracker->getEffectInstance();
        // As the viewer's last overlay call to the tracker leaves it.
        effect->setCurrentViewportForOverlays_public(viewer);
        ASSERT_EQ(effect->getCurrentViewportForOverlays(), static_cast<OverlaySupport*>(viewer));

        window->removeViewerTab(panes.front(), true, true);
        ASSERT_TRUE(app.waitFor([&] { return window->findChildren<ViewerGL*>().isEmpty(); }));
        EXPECT_EQ(effect->getCurrentViewportForOverlays(), nullptr);
    });
    EXPECT_EQ(status, 0);
}

/// Alt+A pressed into the edit menu of a field: the Alt key alone closes the menu, which is deleted at the next turn
/// of the loop, before the A comes. The keys that follow go to the window that has the focus then, not to the menu's
/// window that is gone.
TEST(MonkeyCases, AKeyThatClosesTheMenuItWentToLeavesTheRestOfItsEventsSafe) {
    GuiApp program;
    program.whenModal = [](QWidget*) {};
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        // A plain field, with the edit menu of its own; the parameters' fields have a menu of theirs.
        SpinBox* field = nullptr;
        for (SpinBox* box : window->findChildren<SpinBox*>()) {
            if (!field && box->isVisible() && box->metaObject() == &SpinBox::staticMetaObject) field = box;
        }
        ASSERT_TRUE(field) << "the viewer's bar shows fields";
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        const QPoint at = field->mapTo(window, field->rect().center());
        QTest::mouseClick(window->windowHandle(), Qt::RightButton, Qt::NoModifier, at);
        QPointer<QMenu> menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_TRUE(menu) << "a right click opens the field's edit menu";
        for (const Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(Qt::AltModifier),
                                                      Qt::KeyboardModifiers(Qt::ControlModifier | Qt::AltModifier)}) {
            if (!menu) {
                QTest::mouseClick(window->windowHandle(), Qt::RightButton, Qt::NoModifier, at);
                menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                ASSERT_TRUE(menu);
            }
            Monkey::pressKey(menu->windowHandle(), Qt::Key_A, modifiers);
            EXPECT_TRUE(app.waitFor([&] { return !menu; })) << "Alt closes the menu";
        }
        EXPECT_TRUE(window->isVisible());
    });
    EXPECT_EQ(status, 0);
}

/// A viewer node gone for good while the window lives: its pane is hidden and kept until the window removes it, and
/// the pane's time line still follows the project's frame. It reached for the node that was gone at each change.
TEST(MonkeyCases, ThePaneOfAViewerNodeThatIsGoneFollowsTheFrameWithoutIt) {
    GuiApp program;
    program.whenModal = [](QWidget*) {};
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        const QList<ViewerTab*> before = window->findChildren<ViewerTab*>();
        CreateNodeArgs args("velkafx.built-in.Viewer", std::static_pointer_cast<NodeCollection>(instance->getProject()));
        NodePtr node = instance->createNode(args);
        ASSERT_TRUE(node);
        ViewerTab* pane = nullptr;
        for (ViewerTab* tab : window->findChildren<ViewerTab*>()) {
            if (!before.contains(tab)) pane = tab;
        }
        ASSERT_TRUE(pane);
        QPointer<TimeLineGui> timeLine = pane->findChild<TimeLineGui*>();
        ASSERT_TRUE(timeLine);
        std::weak_ptr<EffectInstance> effect = node->getEffectInstance();
        node->destroyNode(true, false);
        node.reset();
        ASSERT_TRUE(app.waitFor([&] { return effect.expired(); })) << "the viewer node is gone";
        effect.reset();  // and so is its memory
        ASSERT_TRUE(timeLine) << "its pane is kept";

        const TimeLinePtr frames = instance->getTimeLine();
        for (const int frame : {7, 12}) {
            frames->seekFrame(frame, false, nullptr, eTimelineChangeReasonPlaybackSeek);
            frames->seekFrame(frame + 1, false, nullptr, eTimelineChangeReasonUserSeek);
        }
        QApplication::processEvents();
        EXPECT_EQ(frames->currentFrame(), 13);
    });
    EXPECT_EQ(status, 0);
}

/// A text field that missed the release of a drag over its selection starts a drag of the text on its own, once the
/// pointer moves on, and that drag's loop waits for a release. When the events ended inside it, the run never
/// returned, and the beats that the run's end gave the watchdog kept it from saying so.
TEST(MonkeyCases, ADragStillRunningWhenTheEventsEndDoesNotKeepTheRunFromEnding) {
    GuiApp program;
    program.whenModal = [](QWidget*) {};
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        bool dragEnded = false;
        QTimer::singleShot(0, window, [&] {
            auto* drag = new QDrag(window);
            drag->setMimeData(new QMimeData);
            drag->exec(Qt::CopyAction);
            dragEnded = true;
        });
        // Should the run leave the drag running, the test ends it after a while, and fails.
        bool endedByTheTest = false;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            endedByTheTest = true;
            QDrag::cancel();
        });
        guard.start(15000);
        Monkey::Options options;
        options.seed = 1;
        options.events = 0;
        Monkey monkey(window, options);
        EXPECT_TRUE(monkey.run());
        EXPECT_TRUE(dragEnded);
        EXPECT_FALSE(endedByTheTest) << "the run ended the drag that kept it";
    });
    EXPECT_EQ(status, 0);
}

/// A drag inside the open file menu ended over "Close Project": the project closed, and the window with it, more than
/// a thousand events before the run's end. The clicks, the drags and the keys that reach an open menu leave its
/// out-of-bounds entries alone, as the menu picks do, and still trigger the others.
TEST(MonkeyCases, NoInputIntoAnOpenMenuTriggersAnEntryThatEndsTheRun) {
    GuiApp program;
    program.whenModal = [](QWidget*) {};
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        QMenu menu(window);
        QAction* keep = menu.addAction(QStringLiteral("&Keep"));
        QAction* close = menu.addAction(QStringLiteral("Close Project"));
        QAction* quit = menu.addAction(QStringLiteral("&Quit"));
        std::map<const QAction*, int> triggered;
        for (const QAction* action : {keep, close, quit}) {
            QObject::connect(action, &QAction::triggered, [&triggered, action] { ++triggered[action]; });
        }
        const Monkey::MenuGuard guard;
        // The menu takes the pointer's last place as where it opened, and counts a move as one only away from it; the
        // test's events leave that place on the entry it last sent to, while the server's own pointer stays still and
        // its crossing events can come late. The menu opens with both at the server's pointer, away from the menu.
        const QPoint pointer = QCursor::pos();
        const auto open = [&] {
            if (!menu.isVisible()) {
                QTest::mouseMove(window->windowHandle(), window->windowHandle()->mapFromGlobal(pointer));
                menu.popup(window->mapToGlobal(QPoint(200, 200)));
            }
            if (!QTest::qWaitForWindowExposed(&menu)) return false;
            // The server's crossing events for the menu's grab: a leave that came after the test's move would clear
            // the entry it points at.
            QGuiApplication::sync();
            QCoreApplication::processEvents();
            return !menu.geometry().contains(pointer);
        };
        struct Case {
            const char* input;
            QAction* entry;
            std::function<void()> send;
            bool triggers;
        };
        // Pressed on another entry and released over this one.
        const auto dragOnto = [&](QAction* entry) {
            const QPoint from = menu.actionGeometry(entry == keep ? quit : keep).center();
            const QPoint to = menu.actionGeometry(entry).center();
            QTest::mousePress(menu.windowHandle(), Qt::LeftButton, Qt::NoModifier, from);
            QTest::mouseMove(menu.windowHandle(), to);
            QTest::mouseRelease(menu.windowHandle(), Qt::LeftButton, Qt::NoModifier, to);
        };
        const auto clickOn = [&](QAction* entry) {
            QTest::mouseClick(menu.windowHandle(), Qt::LeftButton, Qt::NoModifier, menu.actionGeometry(entry).center());
        };
        const auto returnOn = [&](QAction* entry) {
            menu.setActiveAction(entry);
            Monkey::pressKey(menu.windowHandle(), Qt::Key_Return);
        };
        const Case cases[] = {
            {"a click", close, [&] { clickOn(close); }, false},
            {"a drag", close, [&] { dragOnto(close); }, false},
            {"Return", close, [&] { returnOn(close); }, false},
            {"the mnemonic", quit, [&] { Monkey::pressKey(menu.windowHandle(), Qt::Key_Q); }, false},
            {"a click", keep, [&] { clickOn(keep); }, true},
            {"a drag", keep, [&] { dragOnto(keep); }, true},
            {"Return", keep, [&] { returnOn(keep); }, true},
            {"the mnemonic", keep, [&] { Monkey::pressKey(menu.windowHandle(), Qt::Key_K); }, true},
        };
        for (const Case& test : cases) {
            SCOPED_TRACE(std::string(test.input) + " on " + test.entry->text().toStdString());
            ASSERT_TRUE(open());
            triggered.clear();
            test.send();
            QCoreApplication::processEvents();
            EXPECT_EQ(triggered[test.entry], test.triggers ? 1 : 0);
            EXPECT_EQ(menu.isVisible(), !test.triggers) << "the menu closes only when an entry is triggered";
        }
        menu.close();
        EXPECT_TRUE(window->isVisible());
    });
    EXPECT_EQ(status, 0);
}

/// A file name of another format typed into a reader's file field, and the field right-clicked before it was left: the
/// field hands the typed name over as the menu takes the keyboard, the new format brings another decoder, and the
/// field's row goes with the old one's parameters, closing the menu while it opened. The menu's loop started after
/// that close and waited for another one: the click never returned, and every event after it ran in a menu that
/// nobody saw.
TEST(MonkeyCases, AFieldWhoseRowGoesWhileItsMenuOpensLeavesNoMenuRunning) {
    GuiApp program;
    program.whenModal = [](QWidget* dialog) {
        if (auto* asDialog = qobject_cast<QDialog*>(dialog)) asDialog->reject();
    };
    const int status = program.run({writePlate(program)}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        NodePtr reader;
        for (const NodePtr& node : instance->getProject()->getNodes()) {
            if (node->getPluginID() == kPluginIdRead) reader = node;
        }
        ASSERT_TRUE(reader);
        const auto item = std::dynamic_pointer_cast<NodeGui>(reader->getNodeGui());
        ASSERT_TRUE(item);
        item->setVisibleSettingsPanel(true);
        // The file field that the panel shows: the decoder's parameter, or the reader's own.
        KnobLineEdit* field = nullptr;
        const auto* effect = dynamic_cast<const ReadNode*>(reader->getEffectInstance().get());
        ASSERT_TRUE(effect && effect->getEmbeddedReader());
        for (const NodePtr& holder : {effect->getEmbeddedReader(), reader}) {
            const KnobIPtr knob = holder->getKnobByName("filename");
            const auto row = knob ? std::dynamic_pointer_cast<KnobGuiFileField>(knob->getKnobGuiPointer()) : nullptr;
            if (!field && row && row->lineEdit() && !row->lineEdit()->isHidden()) field = row->lineEdit();
        }
        ASSERT_TRUE(field);
        for (QWidget* up = field; up; up = up->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(up)) area->ensureWidgetVisible(field);
        }
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        ASSERT_TRUE(app.waitFor([&] { return !field->visibleRegion().isEmpty(); }));
        QApplication::setActiveWindow(window);
        field->setFocus(Qt::MouseFocusReason);
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("clip.mov"));
        ASSERT_TRUE(field->isModified());

        // Should the click not return, the test ends what it left running: the menu, shown and closed again, ends the
        // loop that waits for it.
        bool returned = false;
        bool endedByTheTest = false;
        int idle = 0;
        QTimer guard;
        QObject::connect(&guard, &QTimer::timeout, [&] {
            if (returned) return;
            if (QWidget* popup = QApplication::activePopupWidget()) {
                popup->close();
                return;
            }
            if (QApplication::activeModalWidget() || ++idle < 100) return;
            guard.stop();
            endedByTheTest = true;
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* left = qobject_cast<QMenu*>(top);
                if (!left || left->isVisible()) continue;
                left->popup(QPoint(0, 0));
                left->close();
            }
        });
        guard.start(20);
        const QPoint at = field->mapTo(window, field->rect().center());
        QTest::mousePress(window->windowHandle(), Qt::RightButton, Qt::NoModifier, at);
        returned = true;
        QTest::mouseRelease(window->windowHandle(), Qt::RightButton, Qt::NoModifier, at);
        guard.stop();
        EXPECT_FALSE(endedByTheTest) << "the right-click returned once its menu had closed";
        const auto file = std::dynamic_pointer_cast<KnobStringBase>(reader->getKnobByName("filename"));
        ASSERT_TRUE(file);
        EXPECT_EQ(QString::fromStdString(file->getValue()).section('/', -1), QStringLiteral("clip.mov"))
            << "the typed name was taken";
    });
    EXPECT_EQ(status, 0);
}

/// The monkey's own watchdog: it once counted the time in which a machine short of memory held the whole process
/// up, and ended a sound run. A main thread that is stuck, blocked or looping, trips it all the same.
TEST(MonkeyCases, TheWatchdogTripsOnAStuckMainThreadButNotOnAProcessHeldUpAsAWhole) {
    constexpr long long kLimitMs = 1500;
    // Until the watchdog trips, or 10 s of the time the process is let run.
    const auto stuck = [](const std::atomic<bool>& tripped, bool busy) {
        const WaitClock clock;
        while (!tripped && clock.elapsedMs() < 10000) {
            if (!busy) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    };
    struct Case {
        const char* what;
        std::function<bool(const std::atomic<bool>& tripped)> stall;  // false when the stall was cut short
        bool trips;
    };
    const Case cases[] = {
        {"the main thread blocked", [&](const std::atomic<bool>& tripped) { return stuck(tripped, false); }, true},
        {"the main thread in an endless loop", [&](const std::atomic<bool>& tripped) { return stuck(tripped, true); },
         true},
        {"the whole process held up",
         [](const std::atomic<bool>&) {
             const bool held = holdThisProcessUp(4000);
             // Some time for a watchdog that counted the hold to see it, before the next beat.
             std::this_thread::sleep_for(std::chrono::milliseconds(300));
             return held;
         },
         false},
    };
    for (const auto& [what, stall, trips] : cases) {
        bool stalled = false;
        for (int attempt = 0; attempt < 3 && !stalled; ++attempt) {
            std::atomic<bool> tripped{false};
            std::atomic<long long> silentMs{0};
            {
                HangWatch watch(kLimitMs, [&](long long silent) {
                    silentMs = silent;
                    tripped = true;
                });
                stalled = stall(tripped);
                watch.beat();
            }
            if (!stalled) continue;
            EXPECT_EQ(tripped.load(), trips) << what << " (" << silentMs << " ms)";
            if (trips) {
                EXPECT_GT(silentMs.load(), kLimitMs) << what;
            }
        }
        EXPECT_TRUE(stalled) << what << ": cut short each time";
    }
}

/// Has another process send this one an abort while the monkey's crash handlers are in place; 0 when the process
/// goes on after it.
int abortedFromOutside() {
    const Monkey::CrashGuard crashes;
    std::string shell = "sh", option = "-c", script = "kill -ABRT " + std::to_string(getpid());
    char* argv[] = {shell.data(), option.data(), script.data(), nullptr};
    pid_t sender = 0;
    if (posix_spawn(&sender, "/bin/sh", nullptr, nullptr, argv, environ) != 0) return 2;
    while (waitpid(sender, nullptr, 0) < 0 && errno == EINTR) {
    }
    // Time for the signal to land on whichever thread took it.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    return 0;
}

/// An abort that another process sends, as a test runner does to a program it gives up on: the crash handler gave
/// the signal back to the handler before it and returned, and the run went on as if nothing had come.
TEST(MonkeyCases, AnAbortSentByAnotherProcessEndsTheRunAsACrashDoesAndSaysWhoSentIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The sender's name is there only when it is still there as the report is written.
    EXPECT_EXIT(std::exit(abortedFromOutside()), testing::KilledBySignal(SIGABRT), "SIGABRT sent by process [0-9]+");
}

}  // namespace
}  // namespace Ombrix::Test
