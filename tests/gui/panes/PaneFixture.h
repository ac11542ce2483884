#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <memory>

#include "gui/app/GuiAppInstance.h"
#include "gui/panes/FloatingWidget.h"
#include "gui/panes/PanelWidget.h"
#include "gui/panes/Splitter.h"
#include "gui/panes/TabWidget.h"
#include "gui/window/Gui.h"

namespace Ombrix::Test {

/// A panel that shows its name in a colour of its own.
class TestPanel : public QLabel, public PanelWidget {
public:
    TestPanel(Gui* gui, const QString& name, const QColor& colour);
};

/// A main window with its first pane, on screen.
class PaneFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    /// A new panel, registered nowhere yet.
    TestPanel* makePanel(const QString& name);
    /// A new panel appended as a tab of `pane`.
    TestPanel* addPanel(TabWidget* pane, const QString& name);
    /// A new pane split off on the right of `pane`, or below it, holding a new panel `name` as its tab.
    TabWidget* paneBeside(TabWidget* pane, const QString& name);
    TabWidget* paneBelow(TabWidget* pane, const QString& name);
    TabWidget* firstPane() const;
    /// Lets the window system and deferred deletions catch up.
    static void settle();
    /// Saves a screenshot of the whole screen when OMBRIX_TEST_SCREENSHOTS names a folder.
    static void saveScreenshot(const QString& name);
    /// Every panel made here is a tab of exactly one visible pane, every floating window holds something, and every
    /// registered pane is on screen.
    void expectEveryPanelReachable() const;

    GuiAppInstancePtr app;
    std::unique_ptr<Gui> gui;
    std::vector<TestPanel*> panels;
};

}  // namespace Ombrix::Test
