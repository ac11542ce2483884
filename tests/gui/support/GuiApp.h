#pragma once

// The real windowed program inside the test process.
//
// GuiApp starts the real GuiApplicationManager as `Ombrix <arguments>` would, on the test program's X server, in a
// home of its own: its own settings store (~/.config/Velka/Ombrix.conf), auto-save folder and caches, gone at the end.
// The store is seeded so that no start-up question waits for an answer ("checkForUpdates" is false, so the update
// check never reaches the network); change `settings` before run() to seed more. The body runs inside the event loop
// once the first window has loaded; when it returns, every window closes and run() returns the exit status that
// main() would give. One GuiApp runs at a time in a process; several may run one after the other.
//
//     GuiApp program;
//     program.settings["fontSize"] = 14;
//     const int status = program.run({"comp.oxp"}, [&](GuiApp& app) {
//         Gui* window = app.firstInstance()->getGui();
//         QTest::keyClick(window, Qt::Key_R);           // real key and mouse events, through QTest
//         ASSERT_TRUE(app.waitFor([&] { return ...; }));
//         app.save(window->grab(), "after-key");         // into OMBRIX_TEST_SCREENSHOTS, when set
//     });
//     EXPECT_EQ(status, 0);
//
// Dialogs that start-up itself shows, before the body runs (the auto-save question, an error), go to `whenModal`,
// once each; without it they are closed as with Escape. Screenshots: QWidget::grab, or grabScreen() of ProgramRun.h
// for the whole screen. For the program as a separate process, see ProgramRun.

#include <QImage>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

#include "gui/GuiFwd.h"
#include "tests/support/TempDir.h"

class QAction;
class QMenu;
class QWidget;

namespace Ombrix::Test {

class GuiApp {
public:
    GuiApp();
    ~GuiApp();
    GuiApp(const GuiApp&) = delete;
    GuiApp& operator=(const GuiApp&) = delete;

    /// Written into the settings store before start-up.
    QMap<QString, QVariant> settings;
    /// Whether the OpenFX bundles of the build are loaded, as the installed program finds them beside itself.
    bool bundledPlugins = true;
    /// Each modal dialog that appears while the program runs and the body does not wait for it itself.
    std::function<void(QWidget* dialog)> whenModal;

    /// The home of the run, and the folders in it that the program uses.
    const TempDir& home() const { return _home; }
    std::string settingsFile() const;
    std::string autoSavesDir() const;

    /// Starts the program, runs `body` inside its event loop once the first window has loaded (not at all when the
    /// start failed), then closes every window that is still open. The exit status that main() would give.
    int run(const QStringList& arguments, const std::function<void(GuiApp&)>& body = {});

    GuiApplicationManager& manager() const;
    /// The instance of the first window; null once it has closed.
    GuiAppInstancePtr firstInstance() const;
    /// The instances that have a window, in order of creation.
    std::vector<GuiAppInstancePtr> windows() const;
    /// Closes every window without asking to save. The event loop then ends.
    void quit();

    /// Lets the event loop run until `condition` holds; false when it did not within `timeoutMs` (widened under the
    /// thread sanitizer, see WaitScale.h) of the time that the process was let run (WaitClock.h).
    static bool waitFor(const std::function<bool()>& condition, int timeoutMs = 10000);
    /// Lets the event loop run for this long.
    static void wait(int ms);
    /// Handles every event and call queued so far, the events that the X server owes the program for its earlier
    /// window requests (configure notices, exposures), the objects deleted later, and what these queue in turn, a few
    /// rounds deep; it waits for nothing else. After it, what the program does at once in answer to an edit has been
    /// done: a check that something does not happen holds from then on. A server that does not answer fails the test.
    static void settle();
    /// Saves `image` as <name>.png into the folder that OMBRIX_TEST_SCREENSHOTS names, when it is set.
    static void save(const QImage& image, const QString& name);

    /// Opens the right-click menu of `widget`, as a click in its middle does, and hands the menu to `work` once it
    /// shows; the menu closes after. Without a window manager a popup whose pointer grab the X server refuses, while
    /// the previous popup's grab is still being released, closes before it shows: the menu is then asked for again,
    /// up to three times. False when it never showed.
    static bool rightClick(QWidget* widget, const std::function<void(QMenu&)>& work);
    /// The entry of `menu`, or of one of its submenus, whose text is `text`; null when there is none.
    static QAction* menuEntry(QMenu& menu, const QString& text);

private:
    class Manager;

    TempDir _home;
    std::string _savedHome;
    Manager* _manager = nullptr;
};

}  // namespace Ombrix::Test
