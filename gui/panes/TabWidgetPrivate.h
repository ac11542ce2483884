#pragma once

// The state of a pane, shared by the sources that implement it.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <mutex>
#include <utility>
#include <vector>

#include "gui/GuiFwd.h"
#include "gui/panes/PanelWidget.h"
#include "gui/panes/TabWidget.h"
#include "gui/window/Gui.h"

class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

namespace Ombrix {

class TabWidgetHeader;
class TransparentDropRect;

/// A tab of a pane: its panel, the object that names it, and the panel's widget. The widget's destruction takes the
/// tab out of the pane, whether or not it is the current one; by then the panel's own parts may be gone already, so
/// the tab is found by the widget's address alone.
struct PaneTab {
    PaneTab(PanelWidget* panel, ScriptObject* object)
        : first(panel), second(object), widget(panel ? panel->getWidget() : nullptr) {}
    PanelWidget* first;
    ScriptObject* second;
    QWidget* widget;
};

/// Keeps the keys with the widget that has them while it moves to another pane or window. A widget that leaves a
/// window with the keys would hand them to the window's next field, which the next keys typed would edit: it takes
/// them back in its new place, and the window it left keeps none. Construct before the move, restore after it.
class PaneKeys {
public:
    /// `leaving` is the widget that moves; the keys are kept only when they are in it.
    explicit PaneKeys(QWidget* leaving);
    void restore(Gui* gui) const;
    /// For a widget put away with the keys: the window it left gives them to no other field.
    void putAway() const;

private:
    QPointer<QWidget> _had;
    QPointer<QWidget> _window;
    bool _leaving;
};

class TabWidgetPrivate {
public:
    TabWidget* pane;
    /// Null after discardGuiPointer(), and once the window is gone: a pane whose deletion was deferred may outlive
    /// a window that went without being closed first.
    QPointer<Gui> gui;
    /// The header, then the current panel's widget or a stretch.
    QVBoxLayout* mainLayout = nullptr;
    /// Guarded by `lock`, as are the current panel, the anchor and full-screen flags and the object name.
    std::vector<PaneTab> tabs;
    TabWidgetHeader* header = nullptr;
    QHBoxLayout* headerLayout = nullptr;
    /// Set while the pane changes its own tab bar, so that makeCurrentTab() ignores the bar's signal.
    bool tabBarUpdate = false;
    TabBar* tabBar = nullptr;
    QPushButton* menuButton = nullptr;
    QPushButton* floatButton = nullptr;
    QPushButton* closeButton = nullptr;
    PanelWidget* currentPanel = nullptr;
    bool drawDropRect = false;
    bool fullScreen = false;
    bool anchor = false;
    bool headerVisible = true;
    TransparentDropRect* dropRect = nullptr;
    mutable std::mutex lock;

    TabWidgetPrivate(TabWidget* owner, Gui* window) : pane(owner), gui(window) {}

    /// Whether a drag carries a tab out of this pane: its floating window then stays open, empty, until the drop.
    bool isDragOrigin() const;
    /// Ends a drag that carries a tab out of this pane, which is going: the tab lands in the anchor (or the first
    /// other pane). Nothing while the window itself goes.
    void handOverCarriedTab();

    struct TabBarUpdate {
        explicit TabBarUpdate(TabWidgetPrivate& d) : d(d) { d.tabBarUpdate = true; }
        ~TabBarUpdate() { d.tabBarUpdate = false; }
        TabWidgetPrivate& d;
    };

    void removeStretch();
    /// With the header hidden: shows it while the cursor, at `y` in the pane, is within the header's band at the top,
    /// and hides it below.
    void followHeaderBand(int y);
    QString name() const;
    void declareTabToPython(PanelWidget* panel, const QString& scriptName);
    void removeTabToPython(PanelWidget* panel, const QString& scriptName);
    QPushButton* makeButton(const char* image, const QString& toolTip);
    /// For a pane of a floating window that has no tab left: the pane goes, with the window when it is the window's
    /// whole content, else alone, its sibling taking its room.
    void closeEmptyFloatingPane();
    void requestAutoSave() const;
    bool isLoadingProject() const;
};

}  // namespace Ombrix
