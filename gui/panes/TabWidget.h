#pragma once

#include <QFrame>
#include <vector>

#include "gui/GuiFwd.h"

class QStackedWidget;
class QTabBar;

namespace Ombrix {

/// A pane of the workspace: a header of tabs over the panel of the current one. Main thread.
class TabWidget : public QFrame {
    Q_OBJECT

public:
    TabWidget(Gui* gui, QWidget* parent = nullptr);
    ~TabWidget() override;

    Gui* getGui() const { return _gui; }
    void appendTab(PanelWidget* panel, ScriptObject* object);
    int count() const;
    /// Null out of range.
    PanelWidget* tabAt(int index) const;
    PanelWidget* currentWidget() const;
    /// An index without a tab changes nothing.
    void makeCurrentTab(int index);

    /// The style flags of the tab bar that show the click focus and the mouse-over focus; they count only for the
    /// current tab.
    void setWidgetClickFocus(PanelWidget* panel, bool hasFocus);
    void setWidgetMouseOverFocus(PanelWidget* panel, bool hasFocus);
    bool hasClickFocus() const { return _clickFocus; }
    bool hasMouseOverFocus() const { return _mouseOverFocus; }
    /// True when the pane lies in a floating window rather than the main window.
    bool isFloatingWindowChild() const;

private:
    Gui* _gui;
    QTabBar* _tabBar = nullptr;
    QStackedWidget* _stack = nullptr;
    std::vector<PanelWidget*> _tabs;
    bool _clickFocus = false;
    bool _mouseOverFocus = false;
};

}  // namespace Ombrix
