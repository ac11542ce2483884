#pragma once

#include <QMainWindow>
#include <QKeySequence>
#include <QPixmap>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QUrl>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/app/Dialogs.h"
#include "engine/base/geometry/ViewIdx.h"
#include "engine/base/time/SequenceTime.h"
#include "gui/GuiFwd.h"
#include "gui/panes/SerializableWindow.h"

class QMessageBox;
class QToolButton;
class QUndoGroup;
class QUndoStack;
class QVBoxLayout;

namespace boost::archive {
class xml_iarchive;
class xml_oarchive;
}  // namespace boost::archive

namespace Ombrix {

class AboutWindow;
class ProgressPanel;
class PreferencesPanel;
class RenderStatsDialog;
class DopeSheetEditor;
class ProcessHandler;
using ProcessHandlerPtr = std::shared_ptr<ProcessHandler>;
class GuiPrivate;
class GuiLayoutSerialization;
class PaneLayout;
class SplitterSerialization;
class FloatingWidget;
class KnobColor;
class PluginGroupNode;
using PluginGroupNodePtr = std::shared_ptr<PluginGroupNode>;
class ToolButton;
class ScriptEditor;
class BoundAction;
class ShortcutRegistry;
namespace FileSequences {
class SequenceFromFiles;
}

/// The main window of one project: its menus, panes, panels and the dialogs that any thread may ask for.
/// Main thread, unless an operation says otherwise.
class Gui : public QMainWindow, public SerializableWindow {
    Q_OBJECT

public:
    using RegisteredTabs = std::map<std::string, std::pair<PanelWidget*, ScriptObject*>>;

    explicit Gui(const GuiAppInstancePtr& app, QWidget* parent = nullptr);
    ~Gui() override;

    /// Builds the widgets of the window: menus, the standard panes, the properties bin, the default layout.
    void createGui();
    /// Null once the instance is gone.
    GuiAppInstancePtr getApp() const;

    // Nodes handed over by the application instance.
    /// Throws std::logic_error when the node's group has no graph.
    NodeGuiPtr createNodeGUI(const NodePtr& node, const CreateNodeArgs& args);
    /// The viewer pane of a viewer node, in the pane asked for by setNextViewerAnchor() or else the anchor.
    void createViewerGui(const NodePtr& viewer);
    /// Gives a group node whose inside users see a graph of its own, registered with the window, before the nodes
    /// that fill it are made, so that they get their items there. The graph opens as a tab beside the graph last
    /// used, unless the group comes from a saved record, a Python group is being built or no graph had the focus
    /// yet: then it stays hidden until the group is opened. Null for other nodes and for a group that has its graph.
    NodeGraph* createGroupGui(const NodePtr& node, const CreateNodeArgs& args);
    /// Lists the graph and registers it under its script name (also while no pane shows it); with `where`, shows it
    /// there.
    void addGroupGui(NodeGraph* graph, TabWidget* where);
    /// Takes the graph out of its pane and gives up its name; with `deleteGraph` it goes for good, else it stays
    /// listed for its group to come back (addGroupGui).
    void removeGroupGui(NodeGraph* graph, bool deleteGraph);
    const std::list<NodeGraph*>& getGroupGraphs() const;
    void setLastSelectedGraph(NodeGraph* graph);
    NodeGraph* getLastSelectedGraph() const;
    /// The collection of the graph that last had the focus, or the project.
    NodeCollectionPtr getLastSelectedNodeCollection() const;

    // Standard panes and the properties bin.
    NodeGraph* getNodeGraph() const;
    PanelWidget* getCurveEditor() const;
    DopeSheetEditor* getDopeSheetEditor() const;
    /// The node's rows in the dope sheet, shown while its panel is open.
    void addNodeGuiToDopeSheetEditor(const NodeGuiPtr& node);
    void removeNodeGuiFromDopeSheetEditor(NodeGui* node);
    ScriptEditor* getScriptEditor() const;
    ProgressPanel* getProgressPanel() const;
    /// The preferences window; null until the first showSettings().
    PreferencesPanel* getPreferencesPanel() const;
    QWidget* getPropertiesBin() const;
    QVBoxLayout* getPropertiesLayout() const;
    /// Scrolls the bin so that a panel docked in it shows, its top first when it is taller than the bin.
    void scrollPropertiesBinTo(DockablePanel* panel);
    /// The workspace: the one child of the tool-bar splitter that is not the tool bar, or null.
    QWidget* getCentralWidget() const;
    /// Makes a splitter or a pane the docked workspace, in place of the one there.
    void setCentralWorkspace(QWidget* workspace);
    /// The GUI side of the project, with the GUI section of its file.
    ProjectGui* getProjectGui() const;
    void saveProjectGui(boost::archive::xml_oarchive& archive);
    void loadProjectGui(bool isAutoSave, boost::archive::xml_iarchive& archive);

    // The plug-in buttons: the node menus of the tool bar and of the node graph.
    /// The button of the plug-in group node, made with its parents' when missing; null for a plug-in that users may
    /// not create. A plug-in without a grouping goes into "Misc".
    ToolButton* findOrCreateToolButton(const PluginGroupNodePtr& node);
    /// Orders every button's menu by label.
    void sortAllPluginsToolButtons();
    /// The top-level groups: "Image", "Draw", "Time" ... "Misc" first, then the others in creation order.
    std::list<ToolButton*> getToolButtonsOrdered() const;
    /// The first button with that label, in creation order, or null.
    ToolButton* findExistingToolButton(const QString& label) const;
    const std::vector<ToolButton*>& getToolButtons() const;
    void setToolButtonMenuOpened(QToolButton* button);
    QToolButton* getToolButtonMenuOpened() const;

    // Left tool bar.
    bool isLeftToolBarDisplayedOnMouseHoverOnly() const;
    void setLeftToolBarDisplayedOnMouseHoverOnly(bool hoverOnly);
    void refreshLeftToolBarVisibility(const QPoint& globalPos);
    void setLeftToolBarVisible(bool visible);

    // Closing. `abortProject` answers false when the user cancelled or a save failed; nothing changed then.
    bool abortProject(bool quitApp, bool warnUserIfSaveNeeded, bool blocking);
    /// Any thread.
    void setGuiAboutToClose(bool aboutToClose);
    /// Any thread.
    bool isAboutToClose() const;
    /// While the window builds its widgets and first workspace: what that moves is no edit of the project. Main
    /// thread.
    bool isBuildingWorkspace() const;
    /// Tells every pane and panel that the window goes; wakes every thread that waits for a box.
    void notifyGuiClosing();

    // Workspace layout.
    void wipeLayout();
    void createDefaultLayout1();
    void createDefaultLayoutInternal(bool wipePrevious);
    /// Reads and checks the whole record before it touches the workspace; throws std::runtime_error for a record
    /// that cannot be restored, leaving the workspace as it was.
    void restoreLayout(bool wipePrevious, bool useDefaultLayout, const GuiLayoutSerialization& layout);
    /// The parameter panels that the record keeps in windows of their own float again, at their stored place.
    void restoreFloatingPanels(const GuiLayoutSerialization& layout);
    /// Reads a layout file. Throws with the reason when it cannot be read.
    static void readLayoutFile(const std::string& path, GuiLayoutSerialization* layout);
    /// Writes the workspace to a layout file. False on failure, after an error box.
    bool writeLayoutFile(const std::string& path);
    /// Reads, checks and restores a layout file; on failure an error box, and the workspace stays usable.
    bool importLayoutFile(const std::string& path, bool wipePrevious = true);

    // Registries of tabs, panes, splitters, floating windows and Python panels.
    void registerTab(PanelWidget* tab, ScriptObject* object);
    void unregisterTab(PanelWidget* tab);
    PanelWidget* findExistingTab(const std::string& name) const;
    /// `base` when no other tab than `tab` is registered under it, else the first of base1, base2... that is free.
    QString getAvailableTabName(const QString& base, const PanelWidget* tab) const;
    /// Makes `name` free for a script's panel when a viewer's or a group graph's tab holds it: that tab, whose name
    /// only follows its node's, is numbered. False when another kind of tab holds it.
    bool yieldTabName(const std::string& name);
    /// A viewer or group graph numbered because another tab held its name takes it again once `freed` is free.
    void giveBackTabName(const std::string& freed);
    void findExistingTab(const std::string& name, PanelWidget** tab, ScriptObject** object) const;
    const RegisteredTabs& getRegisteredTabs() const;
    void registerPane(TabWidget* pane);
    void unregisterPane(TabWidget* pane);
    /// In registration order. Main thread.
    const std::list<TabWidget*>& getPanes() const;
    /// Any thread.
    std::list<TabWidget*> getPanes_mt_safe() const;
    /// Any thread.
    int getPanesCount() const;
    QString getAvailablePaneName(const QString& base = QString()) const;
    /// The first registered pane marked as the anchor, or null.
    TabWidget* getAnchor() const;
    void checkNumberOfNonFloatingPanes();
    void maximize(TabWidget* pane);
    void minimize();
    void registerSplitter(Splitter* splitter);
    void unregisterSplitter(Splitter* splitter);
    std::list<Splitter*> getSplitters() const;
    void registerFloatingWindow(FloatingWidget* window);
    void unregisterFloatingWindow(FloatingWidget* window);
    /// Any thread.
    std::list<FloatingWidget*> getFloatingWindows() const;
    void registerPyPanel(QWidget* panel, const std::string& pythonFunction);
    void unregisterPyPanel(QWidget* panel);
    std::map<QWidget*, std::string> getPythonPanels() const;
    /// Any thread: calls `visit` with each script panel and the function that made it, while no panel can leave
    /// the list (a panel leaves it first thing when it is destroyed, so each one stays whole for the call).
    void visitPythonPanels(const std::function<void(QWidget* panel, const std::string& pythonFunction)>& visit) const;
    /// The panel that a tab drag carries, and the size of its widget when the drag began; `from` is the pane it left,
    /// where it stood at `index`, `current` when it was that pane's current tab.
    void startDragPanel(PanelWidget* panel, TabWidget* from = nullptr, const QString& scriptName = QString(),
                        int index = -1, bool current = false);
    /// While a drag carries a tab out of `pane`: the tab's script name, its index and whether it was current there.
    /// The workspace records keep it in that pane, so a save during the drag loses no tab.
    bool getDraggedTabPlace(const TabWidget* pane, QString* scriptName, int* index, bool* current) const;
    /// Ends the drag: the dragged panel (null when none), and in `size` the size stored at its start.
    PanelWidget* stopDragPanel(QSize* size);
    bool isDraggingPanel() const;
    void appendTabToDefaultViewerPane(PanelWidget* panel, ScriptObject* object);
    void setNextViewerAnchor(TabWidget* pane);

    // Parameter panels shown in the properties bin, the most recently shown first.
    void addVisibleDockablePanel(DockablePanel* panel);
    /// Puts the panel at the top of the bin, in the bin's style, without opening it or closing another; with
    /// `showBin`, the bin comes back into the anchor pane when no pane holds it.
    void insertAtTopOfBin(DockablePanel* panel, bool showBin = true);
    /// Puts the properties bin back into the anchor pane when no pane holds it, as before a panel opens in it.
    void showPropertiesBin();
    void removeVisibleDockablePanel(DockablePanel* panel);
    /// Moves an open panel in the list of open panels to just before (`after` false) or just after an open
    /// neighbour, as it was moved in the bin: the list keeps the bin's order, which the project saves.
    void moveVisiblePanelBeside(DockablePanel* panel, DockablePanel* neighbour, bool after);
    std::list<DockablePanel*> getVisiblePanels() const;
    /// Any thread.
    std::list<DockablePanel*> getVisiblePanels_mt_safe() const;

    // Viewers.
    void addViewerTab(ViewerTab* tab, TabWidget* where);
    /// Takes a viewer pane away. From its node (hidden or gone): the pane leaves its pane and, with `deleteData`,
    /// the window. By the user (the tab closed): the viewer node is removed from its graph, undoably, and its pane
    /// follows through deactivateViewerTab(). Throws std::logic_error for a null pane or one without a graph.
    void removeViewerTab(ViewerTab* tab, bool fromNode, bool deleteData);
    /// The pane of a viewer node whose node item was hidden (its deletion) goes out of every pane, kept for an undo.
    void deactivateViewerTab(ViewerInstance* viewer);
    /// The pane of a viewer node shown again comes back into the anchor pane.
    void activateViewerTab(ViewerInstance* viewer);
    ViewerTab* getViewerTabForInstance(ViewerInstance* viewer) const;
    void setMasterSyncViewer(ViewerTab* viewer);
    ViewerTab* getMasterSyncViewer() const;
    /// Ctrl+Alt+1 ... Ctrl+Alt+9 for the first nine views, Ctrl+Alt+0 for the tenth, none beyond.
    static QKeySequence keySequenceForView(int view);
    /// Tells the registry the keys that the window's actions hold without an entry of their own: undo, redo and the
    /// views, so that no script command or edited shortcut takes their press.
    static void registerWindowKeys(ShortcutRegistry& registry);
    /// Every viewer pane offers, makes current or takes away the viewer tool bars of the node.
    void createNodeViewerInterface(const NodeGuiPtr& node);
    void setNodeViewerInterface(const NodeGuiPtr& node);
    void removeNodeViewerInterface(const NodeGuiPtr& node, bool removeAndDontSetAnother);
    /// Appends the nodes whose panels are shown (docked or floating) and that draw their overlays.
    void getNodesEntitledForOverlays(std::list<NodePtr>& nodes) const;
    /// The open viewer panes in the order they were added; a pane leaves the list when it is destroyed, or before
    /// when its node goes. getViewersList() on the main thread; getViewersList_mt_safe() from any thread.
    std::list<ViewerTab*> getViewersList_mt_safe() const;
    std::list<ViewerTab*> getViewersList() const;
    /// Called by a viewer pane that is being destroyed: no list, no master or active viewer names it any more.
    void forgetViewerTab(ViewerTab* tab);
    void setActiveViewer(ViewerTab* viewer);
    ViewerTab* getActiveViewer() const;
    /// Redraws the visible viewer panes; renders (or aborts) the current frame of their viewer nodes.
    void redrawAllViewers();
    void renderAllViewers(bool canAbort);
    void abortAllViewers();
    void connectViewersToViewerCache();
    void disconnectViewersFromViewerCache();
    /// Every viewer pane drops the textures of its last render.
    void clearViewersLastRenderedTexture();
    /// Every viewer pane offers the project's views; the Views menu follows.
    void updateViewersViewsMenu(const std::vector<std::string>& viewNames);
    void setViewersCurrentView(ViewIdx view);
    /// The "View" submenu of "Viewer(s)": its entries for a project of that many views, none below two.
    void updateViewsActions(int viewsCount);
    /// The edges of the root graph follow the auto-hide preference again.
    void toggleAutoHideGraphInputs();
    /// Selects the node alone in the graph that shows it (the root graph for its own nodes); null does nothing.
    void selectNode(const NodeGuiPtr& node);
    void deselectAllNodes();
    /// The active node items of the root graph.
    std::list<NodeGuiPtr> getVisibleNodes() const;
    /// Any thread.
    std::list<NodeGuiPtr> getVisibleNodes_mt_safe() const;
    /// In every pane that holds it, the curve editor becomes the current tab.
    void setCurveEditorOnTop();
    /// The node previews of the project, refreshed where needed or all recomputed.
    void refreshAllPreviews();
    void forceRefreshAllPreviews();
    /// The picture of a dragged tab.
    static QPixmap screenShot(QWidget* widget);
    /// A shortcut registered after start-up joins the open preferences window's list.
    void addShortcut(BoundAction* action);

    // Colour picking from viewers into colour parameters.
    void registerNewColorPicker(const std::shared_ptr<KnobColor>& knob);
    void removeColorPicker(const std::shared_ptr<KnobColor>& knob);
    void clearColorPickers();
    bool hasPickers() const;
    /// Each registered parameter takes the colour as a user edit: three values, or four with alpha.
    void setColorPickersColor(double r, double g, double b, double a);

    // Progress of tasks and renders, shown by the progress panel. Any thread.
    void progressStart(const NodePtr& node, const std::string& message, const std::string& messageId,
                       bool canCancel);
    void progressEnd(const NodePtr& node);
    /// False when the user cancelled the task.
    bool progressUpdate(const NodePtr& node, double t);
    void onRenderStarted(const QString& sequenceName, int firstFrame, int lastFrame, int frameStep, bool canPause,
                         OutputEffectInstance* writer, const ProcessHandlerPtr& process);
    void onRenderRestarted(OutputEffectInstance* writer, const ProcessHandlerPtr& process);
    /// A render that waited its turn was dropped: its writer can no longer render.
    void onRenderDropped(OutputEffectInstance* writer);
    /// The progress panel shows whether renders are queued.
    void onRenderQueuingChanged(bool queueRenders);

    // Histograms: panes made by the factory that the histogram's room installs. Their names are never reused.
    using HistogramFactory = std::function<PanelWidget*(Gui* gui)>;
    static void setHistogramFactory(HistogramFactory factory);
    /// A new histogram named "histogram<n>" / "Histogram<n>", registered; null while no factory is installed. The
    /// caller places it in a pane.
    PanelWidget* addNewHistogram();
    /// Takes it out of its pane, unregisters its tab and destroys its widget (later, so that a caller inside one of
    /// its events may still hold it); one not registered is left alone.
    void removeHistogram(PanelWidget* histogram);
    std::list<PanelWidget*> getHistograms() const;
    /// Any thread.
    std::list<PanelWidget*> getHistograms_mt_safe() const;

    // Last directories of the file dialogs.
    QString getLastLoadProjectDirectory() const;
    QString getLastSaveProjectDirectory() const;
    QString getLastPluginDirectory() const;
    void updateLastOpenedProjectPath(const QString& dir);
    void updateLastSavedProjectPath(const QString& dir);
    void updateLastSequenceOpenedPath(const QString& dir);
    void updateLastSequenceSavedPath(const QString& dir);
    void updateLastPluginDirectory(const QString& dir);

    // Project commands.
    AppInstancePtr createNewProject();
    /// The instance that shows the file, or null.
    AppInstancePtr openProject(const std::string& filename);
    bool saveProjectAs(const std::string& filename);
    /// Empty when cancelled.
    std::string popOpenFileDialog(bool sequenceDialog, const std::vector<std::string>& filters,
                                  const std::string& initialDir, bool allowRelativePaths);
    std::string popSaveFileDialog(bool sequenceDialog, const std::vector<std::string>& filters,
                                  const std::string& initialDir, bool allowRelativePaths);
    std::string openImageSequenceDialog();
    std::string saveImageSequenceDialog();
    void updateRecentFileActions();
    /// Answers whether saving may go on, asking the user when another running instance may hold the project.
    bool checkProjectLockAndWarn(const QString& projectPath, const QString& projectName);

    // Dialogs from any thread. The caller waits for the answer; while the window closes they answer at once.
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
    static void setQMessageBoxAppropriateFont(QMessageBox* box);

    // Undo stacks: the Edit menu shows the undo and redo of the active one.
    void registerNewUndoStack(QUndoStack* stack);
    void removeUndoStack(QUndoStack* stack);
    QUndoGroup* getUndoGroup() const;
    /// The undo and redo actions the Edit menu shows now; null for none.
    QAction* getCurrentUndoAction() const;
    QAction* getCurrentRedoAction() const;

    // Keyboard and click focus.
    PanelWidget* getCurrentPanelFocus() const;
    void setCurrentPanelFocus(PanelWidget* panel);
    void setLastKeyPressVisitedClickFocus(bool visited);
    void setLastKeyUpVisitedClickFocus(bool visited);
    /// False while the user types in a line edit (spin boxes included) or a text edit.
    static bool isFocusStealingPossible();
    void setLastEnteredTabWidget(TabWidget* pane);
    TabWidget* getLastEnteredTabWidget() const;
    /// The digit of the digit-row key when the preference asks for number keys, else `key`.
    static int handleNativeKeys(int key, unsigned nativeScanCode, unsigned nativeVirtualKey);

    // Drops and pastes.
    /// Ctrl+V: a file path opens as a drop; this program's own scripts run; any other text runs only when the user
    /// agrees.
    void pasteFromClipboard(const QPoint& globalPos);
    void handleOpenFilesFromUrls(const QList<QUrl>& urls, const QPoint& globalPos);
    /// Files of the dropped files and folders, grouped as sequences. Projects and scripts are taken from the top
    /// level only, one by one; files found inside folders are images for readers.
    static void fileSequencesFromUrls(const QList<QUrl>& urls,
                                      std::vector<std::shared_ptr<FileSequences::SequenceFromFiles>>* sequences);

    // Render commands and their panes.
    /// Any thread.
    bool areRenderStatsEnabled() const;
    /// On shows the render statistics window, off hides it.
    void setRenderStatsEnabled(bool enabled);
    /// Null until first used.
    RenderStatsDialog* getRenderStatsDialog() const;
    RenderStatsDialog* getOrCreateRenderStatsDialog();
    PanelWidget* ensureProgressPanelVisible();
    void ensureScriptEditorVisible();

    // Time changes, freeze and draft.
    /// Any thread.
    bool isGUIFrozen() const;
    void setDraftRenderEnabled(bool enabled);
    /// Any thread.
    bool isDraftRenderEnabled() const;
    void setTripleSyncEnabled(bool enabled);
    bool isTripleSyncEnabled() const;
    /// Triple sync: every viewer pane's time line shows [left, right].
    void centerOpenedViewersOn(int left, int right);
    /// Triple sync: the widths of the curve editor's and the dope sheet's trees.
    void setCurveEditorTreeWidth(int width);
    void setDopeSheetTreeWidth(int width);
    void centerAllNodeGraphsWithTimer();

    // Python.
    void addMenuEntry(const QString& menuGrouping, const std::string& pythonFunction, Qt::Key key,
                      Qt::KeyboardModifiers modifiers);
    /// Any thread.
    void appendToScriptEditor(const std::string& text);
    void printAutoDeclaredVariable(const std::string& text);
    void exportGroupAsPythonScript(NodeCollection* collection);

    // Look.
    /// Fills the style sheet from the colour preferences and applies it with the palette. Needs no window.
    static void loadStyleSheet();
    void updateAboutWindowLibrariesVersion();
    void setUndoRedoStackLimit(int limit);
    void reloadScriptEditorFonts();
    /// The about window, made on first use.
    AboutWindow* getAboutWindow();

    /// Writes a float image region to a picture for diagnosis. Any thread.
    static void debugImage(const Image* image, const RectI& roi, const QString& filename = QString());

Q_SIGNALS:
    void doDialog(int type, const QString& title, const QString& content, bool useHtml, int buttons, int defaultB,
                  quint64 requestId);
    void doDialogWithStopAskingCheckbox(int type, const QString& title, const QString& content, bool useHtml,
                                        int buttons, int defaultB, quint64 requestId);
    void viewersChanged();
    void s_showLogOnMainThread();

public Q_SLOTS:
    /// From each viewer's image widget: hands the change to every histogram panel.
    void onViewerImageChanged(int texIndex, bool hasImageBackend);
    /// One button of the left tool bar for each of getToolButtonsOrdered().
    void addToolButttonsToToolBar();
    void onShowLogOnMainThreadReceived();
    void renderViewersAndRefreshKnobsAfterTimelineTimeChange(SequenceTime time, int reason);
    void onTimelineTimeAboutToChange();
    /// What of this window follows the style preferences besides the application's sheet: the script editor's
    /// colours.
    void reloadStylesheet();
    bool closeProject();
    void reloadProject();
    void toggleFullScreen();
    void newProject();
    void openProject();
    bool saveProject();
    bool saveProjectAs();
    void exportProjectAsGroup();
    void saveAndIncrVersion();
    void autoSave();
    void createNewViewer();
    void connectAInput();
    void connectBInput();
    void connectInput(int inputNb, bool isASide);
    void connectAInput(int inputNb);
    void connectBInput(int inputNb);
    void showView0();
    void showView1();
    void showView2();
    void showView3();
    void showView4();
    void showView5();
    void showView6();
    void showView7();
    void showView8();
    void showView9();
    void onDoDialog(int type, const QString& title, const QString& content, bool useHtml, int buttons, int defaultB,
                    quint64 requestId);
    void onDoDialogWithStopAskingCheckbox(int type, const QString& title, const QString& content, bool useHtml,
                                          int buttons, int defaultB, quint64 requestId);
    /// -1 nothing to save, 0 save, 1 discard, 2 cancel.
    int saveWarning();
    void setVisibleProjectSettingsPanel();
    void putSettingsPanelFirst(DockablePanel* panel);
    void buildTabFocusOrderPropertiesBin();
    void onCurrentUndoStackChanged(QUndoStack* stack);
    void showSettings();
    void showAbout();
    void showErrorLog();
    void openRecentFile();
    void onProjectNameChanged(const QString& filePath, bool modified);
    void onNodeNameChanged(const QString& name);
    NodePtr createReader();
    NodePtr createWriter();
    void renderAllWriters();
    void renderSelectedNode();
    void onEnableRenderStatsActionTriggered();
    void onMaxVisibleDockablePanelChanged(int maxPanels);
    void clearAllVisiblePanels();
    void minimizeMaximizeAllPanels(bool clicked);
    void onMaxPanelsSpinBoxValueChanged(double value);
    void exportLayout();
    void importLayout();
    void restoreDefaultLayout();
    void onFreezeUIButtonClicked(bool clicked);
    void refreshAllTimeEvaluationParams(bool onlyTimeEvaluationKnobs);
    void onPropertiesScrolled() {}
    void onNextTabTriggered();
    void onPrevTabTriggered();
    void onCloseTabTriggered();
    void onUserCommandTriggered();
    void onFocusChanged(QWidget* old, QWidget* now);
    void onShowApplicationConsoleActionTriggered() {}
    void openHelpWebsite();
    void openHelpForum();
    void openHelpIssues();
    void openHelpDocumentation();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    /// Runs the first of the window's own key commands (player, node graph, viewer inputs) that the key is bound
    /// to; false when none is.
    bool runWindowShortcut(Qt::KeyboardModifiers modifiers, int key);

    friend class GuiPrivate;
    std::unique_ptr<GuiPrivate> _imp;
};

/// Runs the file dialog over `parent` (opening, or saving when `save`) and returns its choice, empty when cancelled.
/// The folder it ended in becomes the window's last one for sequences (a `sequenceDialog`) or for projects, opened
/// or saved; `gui` may be null.
std::string runSequenceFileDialog(QWidget* parent, Gui* gui, bool save, bool sequenceDialog,
                                  const std::vector<std::string>& filters, const std::string& initialDir,
                                  bool allowRelativePaths);

}  // namespace Ombrix
