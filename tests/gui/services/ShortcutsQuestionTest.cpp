#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSettings>
#include <QThread>

#include "tests/gui/services/TestApplication.h"
#include "tests/gui/support/ProgramRun.h"

namespace Ombrix::Test {
namespace {

/// The program's store under this test's home, as a user of an older version left it: the preferences exist, the
/// default shortcuts were those of table 7, and "Zoom In" was rebound to Z.
void seedOldStore() {
    QSettings store("Velka", "Ombrix");
    store.clear();
    store.setValue("checkForUpdates", false);
    store.setValue("SettingsExist", true);
    store.setValue("AppearanceVersion", 1);
    store.setValue("OMBRIX_SHORTCUTS_DEFAULT_VERSION", 7);
    store.setValue("Viewer/zoomIn_nbShortcuts", 1);
    store.setValue("Viewer/zoomIn_Modifiers0", 0);
    store.setValue("Viewer/zoomIn_Symbol0", int(Qt::Key_Z));
}

int storedInt(const char* key) {
    return QSettings("Velka", "Ombrix").value(key).toInt();
}

/// Answers the program's "Shortcuts" question with the key of a button, and closes the window that follows.
void answerAndClose(ProgramRun& run, const char* key) {
    const unsigned long question = run.waitForWindow("^Shortcuts$");
    ASSERT_NE(question, 0u) << "the program asks";
    const QString id = QString::number(question);
    xdotool({"mousemove", "--window", id, "20", "20"});  // without a window manager the focus follows the pointer
    xdotool({"windowfocus", "--sync", id});
    xdotool({"key", "--clearmodifiers", key});
    for (int i = 0; i < 100 && !xdotool({"search", "--onlyvisible", "--name", "^Shortcuts$"}).isEmpty(); ++i) {
        QThread::msleep(50);
    }
    const unsigned long window = run.waitForWindow({});
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(closeWindow(window));
    run.waitForExit();
}

TEST(ShortcutsQuestion, YesBringsTheDefaultsBackForGoodAndNoKeepsTheOldKeys) {
    application();
    for (const bool yes : {true, false}) {
        seedOldStore();
        {
            ProgramRun run({});
            answerAndClose(run, yes ? "alt+y" : "alt+n");
        }
        EXPECT_EQ(storedInt("OMBRIX_SHORTCUTS_DEFAULT_VERSION"), 8) << "answered once, either way";
        EXPECT_EQ(storedInt("Viewer/zoomIn_Symbol0"), yes ? int(Qt::Key_Plus) : int(Qt::Key_Z)) << yes;
        ProgramRun again({});
        ASSERT_NE(again.waitForWindow({}), 0u);
        EXPECT_EQ(again.waitForWindow("^Shortcuts$", 2000), 0u) << "not asked a second time";
    }
}

}  // namespace
}  // namespace Ombrix::Test
