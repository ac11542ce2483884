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

private:
    Gui* _gui;
    QTabBar* _tabBar = nullptr;
    QStackedWidget* _stack = nullptr;
    std::vector<PanelWidget*> _tabs;
};

}  // namespace Ombrix
