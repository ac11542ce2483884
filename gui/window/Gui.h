#pragma once

#include <QMainWindow>
#include <QSize>
#include <QString>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "engine/app/Dialogs.h"
#include "gui/GuiFwd.h"
#include "gui/panes/SerializableWindow.h"

class QUndoGroup;

namespace boost::archive {
class xml_iarchive;
class xml_oarchive;
}  // namespace boost::archive

namespace Ombrix {

class GuiPrivate;

/// The main window of one project: its menus, panes, panels and the dialogs that any thread may ask for.
/// Main thread, unless an operation says otherwise.
class Gui : public QMainWindow, public SerializableWindow {
    Q_OBJECT

public:
    explicit Gui(const GuiAppInstancePtr& app, QWidget* parent = nullptr);
    ~Gui() override;

    /// Builds the widgets of the window.
    void createGui();
    GuiAppInstancePtr getApp() const;

    // The registries of the workspace: tabs by script name, panes, splitters and floating windows.
    using RegisteredTabs = std::map<std::string, std::pair<PanelWidget*, ScriptObject*>>;
    /// A script name already registered keeps its first entry.
    void registerTab(PanelWidget* tab, ScriptObject* object);
    void unregisterTab(PanelWidget* tab);
    /// Null when no panel has that name.
    PanelWidget* findExistingTab(const std::string& name) const;
    void findExistingTab(const std::string& name, PanelWidget** panel, ScriptObject** object) const;
    const RegisteredTabs& getRegisteredTabs() const;

    /// The first pane registered goes into the window's docked area and becomes the anchor when none is.
    void registerPane(TabWidget* pane);
    /// The first remaining pane becomes the anchor when this one was.
    void unregisterPane(TabWidget* pane);
    /// In registration order. Main thread.
    const std::list<TabWidget*>& getPanes() const;
    /// Any thread.
    std::list<TabWidget*> getPanes_mt_safe() const;
    /// `base`, or "pane" and the number of panes for an empty base; a taken name becomes "pane%1", counting up.
    QString getAvailablePaneName(const QString& base = QString()) const;
    /// The only pane outside floating windows may not be closed; with several, all may.
    void checkNumberOfNonFloatingPanes();
    /// The anchor pane, where new viewers go; null when none.
    TabWidget* getAnchor() const;
    void registerSplitter(Splitter* splitter);
    void unregisterSplitter(Splitter* splitter);
    std::list<Splitter*> getSplitters() const;
    void registerFloatingWindow(FloatingWidget* window);
    void unregisterFloatingWindow(FloatingWidget* window);
    /// Any thread.
    std::list<FloatingWidget*> getFloatingWindows() const;
    /// The docked workspace: a splitter or a pane; null before the first pane.
    QWidget* getCentralWidget() const;
    /// Makes a splitter or a pane the docked workspace, in place of the one there.
    void setCentralWorkspace(QWidget* workspace);
    /// The GUI side of the project, with the GUI section of its file.
    ProjectGui* getProjectGui() const;
    void saveProjectGui(boost::archive::xml_oarchive& archive);
    void loadProjectGui(bool isAutoSave, boost::archive::xml_iarchive& archive);

    /// The panel that a tab drag carries, and the size of its widget when the drag began.
    void startDragPanel(PanelWidget* panel);
    /// Ends the drag: the dragged panel (null when none), and its size in `size`.
    PanelWidget* stopDragPanel(QSize* size);
    bool isDraggingPanel() const;

    /// Hides every docked pane but `pane` (a pane of the properties bin stays beside a node graph or curve editor).
    void maximize(TabWidget* pane);
    void minimize();
    void toggleFullScreen();
    bool isAboutToClose() const;
    void setLastEnteredTabWidget(TabWidget* pane);
    TabWidget* getLastEnteredTabWidget() const;
    void setNextViewerAnchor(TabWidget* pane);
    /// The panel that receives the keyboard shortcuts; null for none.
    PanelWidget* getCurrentPanelFocus() const;
    void setCurrentPanelFocus(PanelWidget* panel);
    /// False while the user types in a line edit (spin boxes included) or a text edit.
    bool isFocusStealingPossible() const;
    void setLastKeyPressVisitedClickFocus(bool visited);
    void setLastKeyUpVisitedClickFocus(bool visited);
    bool getLastKeyPressVisitedClickFocus() const;
    bool getLastKeyUpVisitedClickFocus() const;
    /// Parameter panels shown in the properties bin, the most recently shown first. Adding one puts it at the top
    /// of its bin.
    void addVisibleDockablePanel(DockablePanel* panel);
    void removeVisibleDockablePanel(DockablePanel* panel);
    std::list<DockablePanel*> getVisiblePanels() const;
    /// Holds the undo stack of every panel; the Edit menu acts on its active one.
    QUndoGroup* getUndoGroup() const;
    bool isLeftToolBarDisplayedOnMouseHoverOnly() const;
    void setLeftToolBarDisplayedOnMouseHoverOnly(bool hoverOnly);
    void refreshLeftToolBarVisibility(const QPoint& globalPos);

    // Modal message boxes. Any thread: from another one the request goes to the main thread, which answers. Once
    // the window is about to close they return at once, and a question answers No.
    void errorDialog(const std::string& title, const std::string& message, bool useHtml);
    void errorDialog(const std::string& title, const std::string& message, bool* stopAsking, bool useHtml);
    void warningDialog(const std::string& title, const std::string& message, bool useHtml);
    void warningDialog(const std::string& title, const std::string& message, bool* stopAsking, bool useHtml);
    void informationDialog(const std::string& title, const std::string& message, bool useHtml);
    void informationDialog(const std::string& title, const std::string& message, bool* stopAsking, bool useHtml);
    StandardButtonEnum questionDialog(const std::string& title, const std::string& message, bool useHtml,
                                      StandardButtons buttons, StandardButtonEnum defaultButton);
    StandardButtonEnum questionDialog(const std::string& title, const std::string& message, bool useHtml,
                                      StandardButtons buttons, StandardButtonEnum defaultButton, bool* stopAsking);

    /// Closes the project: with `warnUserIfSaveNeeded` and nodes in it, asks whether to save first; cancel or a
    /// failed save answers false and leaves it open. With `quitApp` the instance then quits, else it gets an empty
    /// project.
    bool abortProject(bool quitApp, bool warnUserIfSaveNeeded, bool blocking);
    /// The instance that holds the project now, here when this project is worthless, else in a new window; null on
    /// failure.
    AppInstancePtr openProject(const std::string& filename);
    /// The viewer pane of a viewer node.
    void createViewerGui(const NodePtr& viewer);
    /// From now on the dialogs return at once. Any thread.
    void setGuiAboutToClose(bool aboutToClose);
    /// Tells the panes and panels that the window closes.
    void notifyGuiClosing();

    void updateRecentFileActions();
    void updateAboutWindowLibrariesVersion();
    void showErrorLog();
    void setUndoRedoStackLimit(int limit);
    void reloadStylesheet();
    void reloadScriptEditorFonts();

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::unique_ptr<GuiPrivate> _imp;
};

}  // namespace Ombrix
