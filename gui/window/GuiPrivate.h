#pragma once

// The state of the main window, shared by the files that implement Gui. Not for other rooms.

#include <QAction>
#include <QMutex>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QToolBar>
#include <QToolButton>
#include <QWaitCondition>
#include <array>
#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <vector>

#include "gui/panes/TabPlace.h"
#include "gui/window/Gui.h"
#include "gui/window/ThreadDialogs.h"

class QHBoxLayout;
class QMenu;
class QMenuBar;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QTextBrowser;

namespace Ombrix {

class AboutWindow;
class LogWindow;
class ProgressPanel;
class PreferencesPanel;
class RenderStatsDialog;

/// The tool bar of plug-in buttons at the left edge, which may show itself only while the cursor is near.
class AutoHideToolBar : public QToolBar {
    Q_OBJECT

public:
    AutoHideToolBar(Gui* gui, QWidget* parent);

protected:
    void leaveEvent(QEvent* event) override;

private:
    Gui* _gui;
};

/// A group button of the plug-in tool bar: once one menu is open, passing over the next button opens its menu.
class AutoRaiseToolButton : public QToolButton {
    Q_OBJECT

public:
    AutoRaiseToolButton(Gui* gui, QWidget* parent);
    void setMenuOpenedFlag(bool opened);
    /// Gives the button its group's menu, and follows the menu: its closing, however it closes, and the pointer's
    /// moves over the tool bar while it is open (it holds the pointer, so the other buttons see no enter).
    void setGroupMenu(QMenu* menu);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// Closes the menu open on `from` and opens this button's own in its place.
    void takeOverMenuFrom(AutoRaiseToolButton* from);
    /// Draws the button as the pointer's leaving it would.
    void dropHover();
    void watchMenu(QMenu* menu);

    Gui* _gui;
    bool _menuOpened = false;
};

/// Whether the graph shows the inside of a Python plug-in that was not opened for editing, which takes no new node.
bool isLockedPlugInGraph(NodeGraph* graph);

class GuiPrivate {
public:
    GuiPrivate(const GuiAppInstancePtr& app, Gui* gui);

    void setupUi();
    void createMenuActions();
    void setUndoRedoActions(QAction* undo, QAction* redo);
    /// The action at the end of the menu path, created with its menus when missing; null when an element other
    /// than the last names an action without a menu.
    QAction* findActionRecursive(int index, QWidget* parent, const QStringList& grouping);
    /// In hover-only mode: a hidden tool bar shows when the pointer reaches the window's left edge, and a shown one
    /// stays while the pointer is no further right than the bar's preferred width.
    void refreshLeftToolBarVisibility(const QPoint& windowPos);
    /// While on, every move of the pointer over this window, whichever widget takes it, shows or hides the left tool
    /// bar: the panes' contents (graph, viewer, editors) keep their moves to themselves.
    void followPointerForToolBar(bool follow);
    /// A button of the left tool bar for a top-level group.
    void addToolButton(ToolButton* tool);

    void restoreGuiGeometry();
    void saveGuiGeometry();

    void addRecentFile(const QString& path);
    /// Tells the user that the project file `path` to open is not there.
    void reportMissingProjectFile(const QString& path);
    /// Loads the file into this window's project when it is worthless, else into a new window.
    AppInstancePtr loadProjectHere(const QString& directory, const QString& fileName, bool offerAutosave);

    /// The graph that receives new nodes: the one that last had the focus, else the root graph. The inside of a
    /// Python plug-in not opened for editing is never one.
    NodeGraph* targetGraph() const;


    Gui* gui;
    QMutex draftRenderMutex;
    bool draftRenderEnabled = false;
    GuiAppInstanceWPtr appInstance;

    // Dialogs from any thread: each request has its own record.
    DialogExchange dialogs;

    QAction* currentUndoAction = nullptr;
    QAction* currentRedoAction = nullptr;
    QUndoGroup* undoGroup = nullptr;
    std::map<QUndoStack*, std::pair<QAction*, QAction*>> undoStackActions;

    mutable QMutex splittersMutex;
    std::list<Splitter*> splitters;
    mutable QMutex pythonPanelsMutex;
    std::map<QWidget*, std::string> pythonPanels;
    bool tripleSyncEnabled = false;
    std::vector<ToolButton*> toolButtons;
    QPointer<QToolButton> openedToolButtonMenu;
    mutable QMutex renderStatsMutex;
    bool renderStatsEnabled = false;

    // Menu actions.
    QAction* actionShowAbout = nullptr;
    QAction* actionNewProject = nullptr;
    QAction* actionOpenProject = nullptr;
    QAction* actionCloseProject = nullptr;
    QAction* actionReloadProject = nullptr;
    QAction* actionSaveProject = nullptr;
    QAction* actionSaveProjectAs = nullptr;
    QAction* actionExportAsGroup = nullptr;
    QAction* actionSaveAndIncrVersion = nullptr;
    QAction* actionPreferences = nullptr;
    QAction* actionQuit = nullptr;
    QAction* actionProjectSettings = nullptr;
    QAction* actionShowErrorLog = nullptr;
    QAction* actionNewViewer = nullptr;
    QAction* actionFullScreen = nullptr;
    QAction* actionClearDiskCache = nullptr;
    QAction* actionClearPlaybackCache = nullptr;
    QAction* actionClearNodeCache = nullptr;
    QAction* actionClearPluginsLoadCache = nullptr;
    QAction* actionClearAllCaches = nullptr;
    std::array<QAction*, 10> recentFileActions{};
    QAction* actionRenderAll = nullptr;
    QAction* actionRenderSelected = nullptr;
    QAction* actionEnableRenderStats = nullptr;
    std::array<QAction*, 10> actionConnectInputA{};
    std::array<QAction*, 10> actionConnectInputB{};
    QAction* actionImportLayout = nullptr;
    QAction* actionExportLayout = nullptr;
    QAction* actionRestoreDefaultLayout = nullptr;
    QAction* actionNextTab = nullptr;
    QAction* actionPrevTab = nullptr;
    QAction* actionCloseTab = nullptr;
    QAction* actionHelpWebsite = nullptr;
    QAction* actionHelpForum = nullptr;
    QAction* actionHelpIssues = nullptr;
    QAction* actionHelpDocumentation = nullptr;

    QWidget* centralWidget = nullptr;
    QHBoxLayout* mainLayout = nullptr;
    QString lastLoadSequenceDir, lastLoadProjectDir, lastSaveSequenceDir, lastSaveProjectDir, lastPluginDir;
    // Guarded: a pane goes with its floating window, at times after the window took it out of the list.
    QPointer<TabWidget> nextViewerAnchor;
    Splitter* toolbarSplitter = nullptr;

    mutable QMutex viewerTabsMutex{QMutex::Recursive};
    std::list<ViewerTab*> viewerTabs;
    ViewerTab* masterSyncViewer = nullptr;
    ViewerTab* activeViewer = nullptr;
    /// Drops `tab` as the active viewer, if it is: once its removal is over, the histograms that follow the active
    /// viewer measure the one that is current then.
    void forgetActiveViewer(const ViewerTab* tab);
    /// Tells the histograms that follow the active viewer that it changed.
    void activeViewerChanged();
    /// Where the pane of a deactivated viewer node stood, for the node's return.
    std::map<const ViewerTab*, TabPlace> viewerPlaces;
    // Histogram panels, in creation order, and the number of the next one's script name.
    mutable QMutex histogramsMutex;
    std::list<PanelWidget*> histograms;
    int nextHistogramIndex = 1;

    NodeGraph* nodeGraph = nullptr;
    NodeGraph* lastSelectedGraph = nullptr;
    std::list<NodeGraph*> groupGraphs;
    PanelWidget* curveEditor = nullptr;
    ProgressPanel* progressPanel = nullptr;
    DopeSheetEditor* dopeSheetEditor = nullptr;
    AutoHideToolBar* leftToolBar = nullptr;

    PanelWidget* propertiesBinPanel = nullptr;
    QWidget* propertiesBin = nullptr;
    QScrollArea* propertiesScrollArea = nullptr;
    QWidget* propertiesContainer = nullptr;
    QVBoxLayout* propertiesLayout = nullptr;
    QPushButton* clearAllPanelsButton = nullptr;
    QPushButton* minimizeAllPanelsButton = nullptr;
    QSpinBox* maxPanelsSpinBox = nullptr;

    // Read by render threads as they start; an atomic, which the thread sanitizer follows as it does not a QMutex
    // that another thread holds.
    std::atomic<bool> guiFrozen{false};

    QMenuBar* menuBar = nullptr;
    QMenu* fileMenu = nullptr;
    QMenu* recentFilesMenu = nullptr;
    QMenu* editMenu = nullptr;
    QMenu* layoutMenu = nullptr;
    QMenu* displayMenu = nullptr;
    QMenu* renderMenu = nullptr;
    QMenu* viewersMenu = nullptr;
    QMenu* viewerInputsAMenu = nullptr;
    QMenu* viewerInputsBMenu = nullptr;
    QMenu* viewsMenu = nullptr;
    QMenu* cacheMenu = nullptr;
    QMenu* helpMenu = nullptr;

    bool anyPaneRegistered = false;
    ProjectGui* projectGui = nullptr;
    mutable QMutex panesMutex;
    std::list<TabWidget*> panes;
    mutable QMutex floatingWindowsMutex;
    // Guarded: a floating window may go with its panel after the panel has forgotten the window.
    std::list<QPointer<FloatingWidget>> floatingWindows;
    Gui::RegisteredTabs registeredTabs;

    LogWindow* errorLogWindow = nullptr;
    // The dialogs and the script editor are children of the window or of its panes, which delete them: guarded, so
    // that what runs while the window comes down, or after a parent took one along, finds it gone.
    /// Made on the first showSettings().
    QPointer<PreferencesPanel> preferences;
    /// Made on first use.
    QPointer<RenderStatsDialog> renderStatsDialog;
    QTextBrowser* errorLogText = nullptr;
    PanelWidget* draggedPanel = nullptr;
    /// The dragged panel's widget: a script may delete the panel while its tab is carried.
    QPointer<QWidget> draggedWidget;
    QSize draggedPanelInitialSize{-1, -1};
    /// Where the dragged tab stood.
    QPointer<TabWidget> draggedFrom;
    QString draggedScriptName;
    int draggedIndex = -1;
    bool draggedWasCurrent = false;
    QPointer<AboutWindow> aboutWindow;
    /// Set while showAbout() runs the about window's loop.
    bool aboutLoopRunning = false;
    DockablePanel* projectSettingsPanel = nullptr;

    mutable QMutex visiblePanelsMutex;
    std::list<DockablePanel*> visiblePanels;

    mutable QMutex aboutToCloseMutex;
    bool aboutToClose = false;
    bool buildingWorkspace = false;

    bool leftToolBarOnHoverOnly = false;
    /// Where the frame of the window stood from its inside the last time it was not full screen: stored places are
    /// those of the frame, and a full-screen window has none.
    QPoint normalFrameOffset;
    QPointer<ScriptEditor> scriptEditor;
    // Guarded as nextViewerAnchor: the pointer can cross a pane while its window closes.
    QPointer<TabWidget> lastEnteredPane;
    std::map<QAction*, std::string> pythonCommands;
    PanelWidget* currentPanelFocus = nullptr;

    int keyEventRecursion = 0;
    bool keyPressVisitedClickFocus = false;
    bool keyUpVisitedClickFocus = false;
};

/// The settings store of the program, as the preferences use it.
std::unique_ptr<class QSettings> openSettingsStore();

}  // namespace Ombrix
