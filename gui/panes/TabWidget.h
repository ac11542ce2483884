#pragma once

#include <QFrame>
#include <QIcon>
#include <QStringList>
#include <memory>
#include <string>

#include "gui/GuiFwd.h"

namespace Ombrix {

class TabBar;
class TabWidgetPrivate;

/// A pane of the workspace: a header (menu button, tabs, float and close buttons) over the panel of its current tab.
/// Every panel of a window lives as a tab of a pane. A pane's object name is its identity in saved layouts and its
/// attribute name in Python. Widget work on the main thread; the reads documented as such take the pane's lock and
/// may be called from any thread.
class TabWidget : public QFrame {
    Q_OBJECT

public:
    /// Where a dragged tab would land in a pane.
    enum DropRectType {
        eDropRectNone = 0,
        eDropRectAll,
        eDropRectLeftHalf,
        eDropRectRightHalf,
        eDropRectTopHalf,
        eDropRectBottomHalf,
    };

    /// The creator registers and names the pane. `gui` may be null.
    TabWidget(Gui* gui, QWidget* parent = nullptr);
    ~TabWidget() override;

    // Identity.
    /// Null after discardGuiPointer().
    Gui* getGui() const;
    /// Forgets the main window: the steps that need one are skipped from now on.
    void discardGuiPointer();
    /// Renames the pane and its Python attribute.
    void setObjectName_mt_safe(const QString& name);
    /// Any thread.
    QString objectName_mt_safe() const;
    bool isFloatingWindowChild() const;
    /// Asks the main window to forget this pane (without one, nothing happens).
    void notifyGuiAboutRemoval();
    /// Whether a global point lies in the pane's rectangle, its edges included.
    bool isWithinWidget(const QPoint& globalPos) const;
    /// Enables or disables the close button, and the float button with it while the pane has no tab.
    void setClosable(bool closable);
    bool isClosable() const;

    // Tabs. The reads take the pane's lock and may be called from any thread.
    int count() const;
    /// Null out of range.
    PanelWidget* tabAt(int index) const;
    void tabAt(int index, PanelWidget** panel, ScriptObject** object) const;
    /// False, changing nothing, when the script name is empty; a tab without a label shows its script name. The new
    /// tab becomes current.
    bool appendTab(PanelWidget* panel, ScriptObject* object);
    bool appendTab(const QIcon& icon, PanelWidget* panel, ScriptObject* object);
    /// An index out of range appends; otherwise the current tab stays.
    void insertTab(int index, PanelWidget* panel, ScriptObject* object);
    void insertTab(int index, const QIcon& icon, PanelWidget* panel, ScriptObject* object);
    /// Takes the tab out; with `deleteData` a viewer loses its node and a histogram is deleted, any other panel is
    /// hidden. Null when there is no tab at the index.
    PanelWidget* removeTab(int index, bool deleteData);
    void removeTab(PanelWidget* panel, bool deleteData);
    /// Moves the panel from the pane that holds it, if any, to `destination`. False when it is there already. The
    /// move is a change of the project's layout, to be saved, unless `layoutEdit` is false: the window brings a
    /// panel up for itself, as the progress panel at the end of a render, which the user did not ask for.
    static bool moveTab(PanelWidget* panel, ScriptObject* object, TabWidget* destination, bool layoutEdit = true);
    QStringList getTabScriptNames() const;
    /// Empty out of range.
    QString getTabLabel(int index) const;
    QString getTabLabel(PanelWidget* panel) const;
    /// The text on the tab only; the panel's label is unchanged.
    void setTabLabel(PanelWidget* panel, const QString& text);
    /// Follows a viewer's new script name in Python.
    void onTabScriptNameChanged(PanelWidget* panel, const QString& oldName, const QString& newName);

    // The current tab.
    void setCurrentWidget(PanelWidget* panel);
    PanelWidget* currentWidget() const;
    void currentWidget(PanelWidget** panel, ScriptObject** object) const;
    /// -1 when empty.
    int activeIndex() const;

    // Anchor, full screen, focus.
    void setAsAnchor(bool anchor);
    bool isAnchor() const;
    void togglePaneFullScreen();
    bool isFullScreen() const;
    bool isHeaderVisible() const;
    /// The tab bar's style flags of the click focus and the mouse-over focus; they count only for the current tab.
    void setWidgetClickFocus(PanelWidget* panel, bool focus);
    void setWidgetMouseOverFocus(PanelWidget* panel, bool focus);
    bool hasClickFocus() const;
    bool hasMouseOverFocus() const;
    TabBar* getTabBar() const;

    // Tiling.
    /// Puts the pane and a new empty pane side by side (the new one on the right) and returns the new one.
    TabWidget* splitHorizontally(bool autoSave);
    /// Puts the pane and a new empty pane one above the other (the new one below) and returns the new one.
    TabWidget* splitVertically(bool autoSave);
    /// Splits this pane in two and returns the new, empty pane: after this one, or before it with `newPaneFirst`.
    TabWidget* splitInternal(bool autoSave, Qt::Orientation orientation, bool newPaneFirst = false);
    /// Lets the other child of `splitter`, which is losing this pane, take the splitter's place.
    void closeSplitterAndMoveOtherSplitToParent(Splitter* splitter);

    // Dragging tabs.
    void startDragTab(int index);
    /// The drop of a dragged tab at a global point. True when it closed this pane.
    bool stopDragTab(const QPoint& globalPos);
    void setDrawDropRect(DropRectType type, bool draw);
    DropRectType getDropRectType() const;
    bool isDrawingDropRect() const;

public Q_SLOTS:
    /// An index without a tab changes nothing.
    void makeCurrentTab(int index);
    void createMenu();
    void addNewViewer();
    void moveNodeGraphHere();
    void moveCurveEditorHere();
    void moveDopeSheetEditorHere();
    void newHistogramHere();
    void movePropertiesBinHere();
    void moveScriptEditorHere();
    void moveProgressPanelHere();
    void onSplitHorizontally();
    void onSplitVertically();
    /// Hands the tabs to the anchor pane (or discards them without one) and lets the splitter collapse. A pane that
    /// is the main window's whole docked area is never closed.
    void closePane();
    /// Moves the pane into a new floating window, at `position` when given.
    void floatPane(QPoint* position);
    void floatPane();
    void floatCurrentWidget();
    /// Closes the nearest floating window that holds the pane; a docked pane stays.
    void tryCloseFloatingPane();
    void closeCurrentWidget();
    /// False when there is no tab at the index.
    bool closeTab(int index);
    void onSetAsAnchorActionTriggered();
    void onShowHideTabBarActionTriggered();
    void onTabBarMouseLeft();
    void onHideLeftToolBarActionTriggered();
    void moveToNextTab();
    void moveToPreviousTab();
    /// Takes out the tabs whose panel's widget `deleted` was.
    void onTabDeleted(QObject* deleted);
    void onUserPanelActionTriggered();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    /// While the header is hidden, the moves over the pane's widgets, which keep them from the pane itself.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    /// Moves the registered tab `name` (a pane of the window, or a script's panel) into this pane.
    void moveExistingTabHere(const std::string& name);

    friend class TabWidgetPrivate;
    std::unique_ptr<TabWidgetPrivate> _imp;
};

}  // namespace Ombrix
