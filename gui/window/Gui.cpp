#include "gui/window/Gui.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUndoGroup>
#include <QUndoStack>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>
#include <vector>

#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"
#include "engine/base/time/TimeLine.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/group/NodeCollection.h"
#include "engine/group/NodeGroup.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "engine/project/ProjectLoader.h"
#include "engine/serialization/NodeSerialization.h"
#include "engine/serialization/ProjectSerialization.h"
#include "engine/tracker/node/TrackerNode.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/app/GuiApplicationManager.h"
#include "gui/dopesheet/DopeSheetEditor.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/resources/Icons.h"
#include "gui/panel/DockablePanel.h"
#include "gui/panes/FloatingWidget.h"
#include "gui/panes/PanelWidget.h"
#include "gui/panes/ProjectGui.h"
#include "gui/window/StyleSheet.h"
#include "gui/panes/Splitter.h"
#include "gui/panes/TabWidget.h"
#include "gui/shortcuts/ShortcutRegistry.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/window/AboutWindow.h"
#include "gui/dialogs/LogWindow.h"
#include "gui/dialogs/ProgressPanel.h"
#include "gui/dialogs/RenderStatsDialog.h"
#include "gui/window/GuiPrivate.h"
#include "gui/window/StandardPanes.h"
#include "gui/widgets/SmallWidgets.h"

namespace Ombrix {

std::unique_ptr<QSettings> openSettingsStore() {
    return std::make_unique<QSettings>(QStringLiteral("Velka"), QStringLiteral("Ombrix"));
}

AutoHideToolBar::AutoHideToolBar(Gui* gui, QWidget* parent) : QToolBar(parent), _gui(gui) {}

void AutoHideToolBar::leaveEvent(QEvent* event) {
    // A menu that opens over the bar, from a key as well, takes the pointer and tells the bar it left: the bar stays
    // while the pointer is still on it, with the button whose menu is open.
    const QPoint at = mapFromGlobal(QCursor::pos());
    const bool pointerOnBar = at.x() >= 0 && at.x() <= sizeHint().width() && at.y() >= 0 && at.y() < height();
    if (_gui->isLeftToolBarDisplayedOnMouseHoverOnly() && !pointerOnBar) _gui->setLeftToolBarVisible(false);
    QToolBar::leaveEvent(event);
}

GuiPrivate::GuiPrivate(const GuiAppInstancePtr& app, Gui* owner) : gui(owner), appInstance(app) {}

namespace {

double dpiRatioX() {
    return QApplication::primaryScreen() ? QApplication::primaryScreen()->logicalDotsPerInchX() / 72. : 1.;
}

double dpiRatioY() {
    return QApplication::primaryScreen() ? QApplication::primaryScreen()->logicalDotsPerInchY() / 72. : 1.;
}

/// A press anywhere in a parameter panel of the window makes that panel's history the one that the Edit menu's Undo
/// and Redo act on, and the pane that holds it the one clicked last. Its tabs, fields and lists take the press for
/// themselves, before it could reach the pane: it is seen here, on its way to them.
class PanelPressTakesUndo : public QObject {
public:
    explicit PanelPressTakesUndo(Gui* gui) : QObject(gui), _gui(gui) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::MouseButtonPress || !watched->isWidgetType()) return false;
        DockablePanel* panel = nullptr;
        for (QWidget* w = static_cast<QWidget*>(watched); w && !panel; w = w->parentWidget()) {
            panel = qobject_cast<DockablePanel*>(w);
        }
        if (!panel || panel->getGui() != _gui) return false;
        for (QWidget* w = panel->parentWidget(); w; w = w->parentWidget()) {
            if (auto* pane = dynamic_cast<PanelWidget*>(w)) {
                pane->takeClickFocus();
                break;
            }
        }
        if (const std::shared_ptr<QUndoStack> stack = panel->getUndoStack()) stack->setActive(true);
        return false;
    }

private:
    Gui* _gui;
};

/// The window the user works in is the program's top-level one: the engine's dialogs show over it, its viewers mark
/// the frames that the viewer cache holds, and a script's stray output goes to its script editor. A press, a key or
/// the wheel in any of its widgets, its floating windows and its dialogs makes it so: the graph and the viewers take
/// their input for themselves, and the window itself would see none of it.
class InputMakesTopLevel : public QObject {
public:
    explicit InputMakesTopLevel(Gui* gui) : QObject(gui), _gui(gui) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        switch (e->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
            case QEvent::KeyPress:
            case QEvent::Wheel:
            case QEvent::TabletPress:
            case QEvent::TouchBegin:
            case QEvent::ContextMenu:
                break;
            default:
                return false;
        }
        if (!watched->isWidgetType() || !appPTR || !isOfThisWindow(static_cast<QWidget*>(watched))) return false;
        if (_gui->isAboutToClose()) return false;
        if (const GuiAppInstancePtr app = _gui->getApp()) appPTR->setAsTopLevelInstance(app->getAppID());
        return false;
    }

private:
    /// In the window, or in a window that it opened (a floating window, a dialog) or that one of those opened.
    bool isOfThisWindow(QWidget* widget) const {
        for (QWidget* w = widget->window(); w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr) {
            if (w == _gui) return true;
        }
        return false;
    }

    Gui* _gui;
};

/// Hides a standard pane and enters it in the tab registry under its script name.
void prepareStandardPane(Gui* gui, PanelWidget* pane, const char* scriptName, const QString& label) {
    pane->setScriptName(QString::fromLatin1(scriptName));
    pane->setLabel(label);
    pane->getWidget()->setObjectName(QString::fromLatin1(scriptName));
    pane->getWidget()->hide();
    gui->registerTab(pane, pane);
}

/// The properties bin's scroll area: never narrower than its widest panel needs, so that a panel's header shows its
/// whole name and every button without scrolling sideways. The splitter that holds the bin gives it that room.
class PropertiesScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

    QSize minimumSizeHint() const override {
        QSize hint = QScrollArea::minimumSizeHint();
        if (const QWidget* content = widget()) {
            const int needed = content->minimumSizeHint().width() + 2 * frameWidth() +
                               verticalScrollBar()->sizeHint().width();
            hint.setWidth(std::max(hint.width(), needed));
        }
        return hint;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A panel opened, closed or renamed may change how wide the content must be.
        if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }
};

}  // namespace

namespace {

/// A shortcut registered while the program runs gets its row in the shortcut editor of every window, the top-level
/// one first, as it leaves every editor when it is removed: an editor without the row could neither rebind it nor
/// refuse its key for another action. The editors built later list it with all the others.
void passNewShortcutToEveryWindow(BoundAction* action) {
    if (!appPTR) return;
    const auto topLevel = std::dynamic_pointer_cast<GuiAppInstance>(appPTR->getTopLevelInstance());
    if (Gui* window = topLevel ? topLevel->getGui() : nullptr) window->addShortcut(action);
    for (const AppInstancePtr& instance : appPTR->getAppInstances()) {
        const auto app = std::dynamic_pointer_cast<GuiAppInstance>(instance);
        if (Gui* window = app && app != topLevel ? app->getGui() : nullptr) window->addShortcut(action);
    }
}

}  // namespace

Gui::Gui(const GuiAppInstancePtr& app, QWidget* parent)
    : QMainWindow(parent), SerializableWindow(), _imp(std::make_unique<GuiPrivate>(app, this)) {
    _imp->projectGui = new ProjectGui(this);
    _imp->projectGui->setParent(this);
    // Panels register their stacks from their construction on, which may come before the widgets are built.
    _imp->undoGroup = new QUndoGroup;
    connect(_imp->undoGroup, &QUndoGroup::activeStackChanged, this, &Gui::onCurrentUndoStackChanged);
    if (qApp) qApp->installEventFilter(new PanelPressTakesUndo(this));
    if (qApp) qApp->installEventFilter(new InputMakesTopLevel(this));
    connect(this, &Gui::doDialog, this, &Gui::onDoDialog);
    connect(this, &Gui::doDialogWithStopAskingCheckbox, this, &Gui::onDoDialogWithStopAskingCheckbox);
    connect(qApp, &QApplication::focusChanged, this, &Gui::onFocusChanged);
    connect(this, &Gui::s_showLogOnMainThread, this, &Gui::onShowLogOnMainThreadReceived);
    setAcceptDrops(true);
    setAttribute(Qt::WA_DeleteOnClose);
    if (auto* manager = qobject_cast<GuiApplicationManager*>(appPTR)) {
        manager->getShortcutRegistry().setOnEntryAdded(&passNewShortcutToEveryWindow);
    }
    if (app) connect(app.get(), &AppInstance::pluginsPopulated, this, &Gui::addToolButttonsToToolBar);
}

Gui::~Gui() {
    // Also when the window goes without having been closed first: what it deletes below (a script panel that no pane
    // holds, for one) reads this to leave the panes, which may be gone already, alone.
    setGuiAboutToClose(true);
    // Everything that may call back into the window goes while its state still exists: the floating windows and
    // the panes first, which hand their panels back, then the graphs before the scenes that they show. Any of
    // them may have gone with another already.
    std::vector<QPointer<QWidget>> first;
    for (FloatingWidget* window : getFloatingWindows()) first.emplace_back(window);
    first.emplace_back(_imp->centralWidget);
    for (NodeGraph* graph : _imp->groupGraphs) first.emplace_back(graph);
    first.emplace_back(_imp->nodeGraph);
    for (const QPointer<QWidget>& widget : first) delete widget.data();
    _imp->centralWidget = nullptr;
    _imp->toolbarSplitter = nullptr;
    _imp->groupGraphs.clear();
    _imp->nodeGraph = nullptr;
    // The Edit menu goes with the menu bar among the children below, before panels whose undo stacks would take
    // their actions out of it as they go: the actions leave it now, and the menu is forgotten.
    if (_imp->editMenu) _imp->setUndoRedoActions(nullptr, nullptr);
    _imp->editMenu = nullptr;
    const QList<QWidget*> remaining = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (const QPointer<QWidget> child : remaining) delete child.data();
    delete _imp->errorLogWindow;
    delete _imp->undoGroup;
    {
        QMutexLocker guard(&_imp->viewerTabsMutex);
        _imp->viewerTabs.clear();
    }
    // The widget base below clears the focus it may still hold, and the application tells of that change: no slot of
    // this window may run once only its widget part is left.
    disconnect(qApp, &QApplication::focusChanged, this, &Gui::onFocusChanged);
}

void Gui::createGui() {
    _imp->buildingWorkspace = true;
    _imp->setupUi();
    _imp->buildingWorkspace = false;
    QMouseEvent move(QEvent::MouseMove, mapFromGlobal(QCursor::pos()), QCursor::pos(), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(this, &move);
}

void GuiPrivate::setupUi() {
    gui->onProjectNameChanged(QString(), false);
    gui->setMouseTracking(true);
    gui->installEventFilter(gui);
    restoreGuiGeometry();


    createMenuActions();

    centralWidget = new QWidget(gui);
    gui->setCentralWidget(centralWidget);
    mainLayout = new QHBoxLayout(centralWidget);
    mainLayout->setContentsMargins(0, 0, 0, 0);

    toolbarSplitter = new Splitter(Qt::Horizontal, centralWidget);
    toolbarSplitter->setChildrenCollapsible(false);
    toolbarSplitter->setObjectName(QStringLiteral("ToolbarSplitter"));
    toolbarSplitter->setContentsMargins(0, 0, 0, 0);

    leftToolBar = new AutoHideToolBar(gui, toolbarSplitter);
    leftToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    leftToolBar->setOrientation(Qt::Vertical);
    leftToolBar->setMaximumWidth(static_cast<int>(dpiRatioX() * 30));
    if (leftToolBarOnHoverOnly) {
        refreshLeftToolBarVisibility(gui->mapFromGlobal(QCursor::pos()));
        followPointerForToolBar(true);
    }
    toolbarSplitter->addWidget(leftToolBar);
    mainLayout->addWidget(toolbarSplitter);

    const GuiAppInstancePtr app = gui->getApp();
    const ProjectPtr project = app ? app->getProject() : ProjectPtr();

    nodeGraph = createNodeGraphPane(gui, project);
    prepareStandardPane(gui, nodeGraph, "nodeGraph", QCoreApplication::translate("Gui", "Node Graph"));
    curveEditor = createCurveEditorPane(gui);
    prepareStandardPane(gui, curveEditor, "curveEditor", QCoreApplication::translate("Gui", "Curve Editor"));
    dopeSheetEditor = createDopeSheetPane(gui);
    prepareStandardPane(gui, dopeSheetEditor, "dopeSheetEditor", QCoreApplication::translate("Gui", "Dope Sheet"));
    scriptEditor = createScriptEditorPane(gui);
    prepareStandardPane(gui, scriptEditor, "scriptEditor", QCoreApplication::translate("Gui", "Script Editor"));
    progressPanel = createProgressPane(gui);
    prepareStandardPane(gui, progressPanel, "progress", QCoreApplication::translate("Gui", "Progress"));

    // The properties bin: a row of controls over the scrolled stack of parameter panels.
    PropertiesBinWrapper* bin = createPropertiesBinPane(gui);
    propertiesBinPanel = bin;
    propertiesBin = bin;
    auto* binLayout = new QVBoxLayout(bin);
    binLayout->setContentsMargins(0, 0, 0, 0);
    binLayout->setSpacing(0);
    auto* controls = new QWidget(bin);
    auto* controlsLayout = new QHBoxLayout(controls);
    controlsLayout->setContentsMargins(0, 0, 0, 0);
    controlsLayout->setSpacing(5);
    const QSize buttonSize(static_cast<int>(15 * dpiRatioX()), static_cast<int>(15 * dpiRatioY()));
    maxPanelsSpinBox = new QSpinBox(controls);
    // As wide as its largest value needs, "100" with the arrows; as low as the row of buttons allows.
    maxPanelsSpinBox->setMaximumHeight(buttonSize.height() * 2);
    // 0 is the preference's own value for no limit, which the box shows and offers as its tool tip says.
    maxPanelsSpinBox->setMinimum(0);
    maxPanelsSpinBox->setMaximum(100);
    // A number being typed is taken once it is complete: its first digit alone would close the panels beyond it.
    maxPanelsSpinBox->setKeyboardTracking(false);
    // Rich text, so that a long tip wraps instead of running across the screen.
    maxPanelsSpinBox->setToolTip(Qt::convertFromPlainText(
        QCoreApplication::translate("Gui",
                                    "Set the maximum of panels that can be opened at the same time in the properties "
                                    "bin pane. The special value of 0 indicates that an unlimited number of panels "
                                    "can be opened."),
        Qt::WhiteSpaceNormal));
    maxPanelsSpinBox->setValue(appPTR && appPTR->getCurrentSettings() ? appPTR->getCurrentSettings()->getMaxPanelsOpened()
                                                                       : 10);
    QObject::connect(maxPanelsSpinBox, qOverload<int>(&QSpinBox::valueChanged), gui,
                     [this](int value) { gui->onMaxPanelsSpinBoxValueChanged(value); });
    const QSize iconSize(static_cast<int>(11 * dpiRatioX()), static_cast<int>(11 * dpiRatioY()));
    const auto icon = [&iconSize](PixmapEnum which) {
        QPixmap pixmap;
        getPixmapForEnum(which, iconSize.width(), &pixmap);
        return pixmap;
    };
    clearAllPanelsButton = new QPushButton(QIcon(icon(OMBRIX_PIXMAP_CLOSE_PANEL)), QString(), controls);
    clearAllPanelsButton->setIconSize(iconSize);
    clearAllPanelsButton->setFixedSize(buttonSize);
    clearAllPanelsButton->setFocusPolicy(Qt::NoFocus);
    clearAllPanelsButton->setToolTip(Qt::convertFromPlainText(
        QCoreApplication::translate("Gui", "Clears all the panels in the properties bin pane."), Qt::WhiteSpaceNormal));
    QObject::connect(clearAllPanelsButton, &QPushButton::clicked, gui, &Gui::clearAllVisiblePanels);
    // Pressed, the panels are minimised: the button then shows the minimise image, else the maximise one.
    QIcon minimizeIcon;
    minimizeIcon.addPixmap(icon(OMBRIX_PIXMAP_MINIMIZE_WIDGET), QIcon::Normal, QIcon::On);
    minimizeIcon.addPixmap(icon(OMBRIX_PIXMAP_MAXIMIZE_WIDGET), QIcon::Normal, QIcon::Off);
    minimizeAllPanelsButton = new QPushButton(minimizeIcon, QString(), controls);
    minimizeAllPanelsButton->setIconSize(iconSize);
    minimizeAllPanelsButton->setCheckable(true);
    minimizeAllPanelsButton->setChecked(false);
    minimizeAllPanelsButton->setFixedSize(buttonSize);
    minimizeAllPanelsButton->setFocusPolicy(Qt::NoFocus);
    minimizeAllPanelsButton->setToolTip(QCoreApplication::translate("Gui", "Minimize / Maximize all panels."));
    QObject::connect(minimizeAllPanelsButton, &QPushButton::clicked, gui, &Gui::minimizeMaximizeAllPanels);
    controlsLayout->addWidget(maxPanelsSpinBox);
    controlsLayout->addWidget(clearAllPanelsButton);
    controlsLayout->addWidget(minimizeAllPanelsButton);
    controlsLayout->addStretch();
    binLayout->addWidget(controls);
    propertiesScrollArea = new PropertiesScrollArea(bin);
    propertiesScrollArea->setFocusPolicy(Qt::StrongFocus);
    propertiesScrollArea->setObjectName(QStringLiteral("Properties"));
    propertiesScrollArea->setWidgetResizable(true);
    QObject::connect(propertiesScrollArea->verticalScrollBar(), &QScrollBar::valueChanged, gui,
                     &Gui::onPropertiesScrolled);
    propertiesContainer = new QWidget;
    propertiesContainer->setObjectName(QStringLiteral("_propertiesContainer"));
    propertiesContainer->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    propertiesLayout = new QVBoxLayout(propertiesContainer);
    propertiesLayout->setContentsMargins(0, 0, 0, 0);
    propertiesLayout->setSpacing(0);
    propertiesScrollArea->setWidget(propertiesContainer);
    binLayout->addWidget(propertiesScrollArea);
    prepareStandardPane(gui, bin, "properties", QCoreApplication::translate("Gui", "Properties"));

    if (project) {
        projectGui->create(project, propertiesLayout, propertiesContainer);
        projectSettingsPanel = projectGui->getPanel();
    }

    // The error log.
    errorLogWindow = new LogWindow(nullptr);
    errorLogText = errorLogWindow->browser();
    errorLogWindow->hide();

    gui->createDefaultLayoutInternal(false);
    if (project) projectGui->initializeKnobsGui();
    gui->setVisibleProjectSettingsPanel();


    if (project) {
        QObject::connect(project.get(), &Project::projectNameChanged, gui, &Gui::onProjectNameChanged);
        if (const TimeLinePtr timeline = app->getTimeLine()) {
            QObject::connect(timeline.get(), &TimeLine::frameChanged, gui,
                             &Gui::renderViewersAndRefreshKnobsAfterTimelineTimeChange);
            QObject::connect(timeline.get(), &TimeLine::frameAboutToChange, gui, &Gui::onTimelineTimeAboutToChange);
        }
    }
}

GuiAppInstancePtr Gui::getApp() const {
    return _imp->appInstance.lock();
}

bool isLockedPlugInGraph(NodeGraph* graph) {
    const auto* groupEffect = graph ? dynamic_cast<NodeGroup*>(graph->getGroup().get()) : nullptr;
    const NodePtr groupNode = groupEffect ? groupEffect->getNode() : NodePtr();
    return groupNode && !groupNode->hasPyPlugBeenEdited();
}

NodeGraph* GuiPrivate::targetGraph() const {
    // A command of the window has no place in the graph to go by: with the plug-in's inside last in focus, its node
    // goes to the top level, as the graph itself takes none.
    return lastSelectedGraph && !isLockedPlugInGraph(lastSelectedGraph) ? lastSelectedGraph : nodeGraph;
}

NodeGuiPtr Gui::createNodeGUI(const NodePtr& node, const CreateNodeArgs& args) {
    NodeGraph* graph = _imp->nodeGraph;
    if (const NodeCollectionPtr group = node->getGroup()) {
        if (group->getNodeGraph()) graph = dynamic_cast<NodeGraph*>(group->getNodeGraph());
    }
    if (!graph) throw std::logic_error("");
    NodeGuiPtr item = createNodeGuiItem(graph, node, args);
    connect(node.get(), &Node::labelChanged, this, &Gui::onNodeNameChanged, Qt::UniqueConnection);
    // The user closed the tab of the graph that the tool bar and the menus make nodes into: a node made now would
    // appear nowhere, and making it would seem to do nothing. The graph comes back into the anchor pane. A graph
    // that is filled from a record, or one that a new group starts with, is left where it is, and so is one that
    // gets a node of the program's own, such as a file dialog's preview viewer.
    const ProjectPtr project = getApp() ? getApp()->getProject() : ProjectPtr();
    if (graph == _imp->targetGraph() && !graph->getParentPane() && node->isPartOfProject() && !isAboutToClose() &&
        !isBuildingWorkspace() &&
        !(project && project->isLoadingProject()) &&
        !args.getProperty<NodeSerializationPtr>(kCreateNodeArgsPropNodeSerialization)) {
        if (TabWidget* anchor = getAnchor()) TabWidget::moveTab(graph, graph, anchor);
    }
    return item;
}

void Gui::createViewerGui(const NodePtr& viewer) {
    ViewerInstance* instance = viewer ? viewer->isEffectViewer() : nullptr;
    if (!instance) return;
    TabWidget* pane = _imp->nextViewerAnchor ? _imp->nextViewerAnchor.data() : getAnchor();
    _imp->nextViewerAnchor = nullptr;
    ViewerTab* tab = createViewerPane(this, instance, pane);
    if (!tab) return;
    // The pane named itself after its node: inside a group, the label shows the groups' path and the script name is
    // the fully qualified one, so that viewers of the same name in two groups are two tabs. A name that another tab
    // holds already (a script's panel) is numbered, so that the viewer can still be found and moved by its own.
    tab->setScriptName(getAvailableTabName(tab->getScriptName(), tab));
    registerTab(tab, tab);
    addViewerTab(tab, pane);
    // The new pane is the one that the player's keys of its graph step, until the user picks another viewer there. A
    // viewer of the program's own, as a file dialog's preview, is none of the graph's: its keys go on connecting
    // the nodes to the project's viewer.
    NodeGraph* graph = _imp->nodeGraph;
    if (const auto group = std::dynamic_pointer_cast<NodeGroup>(viewer->getGroup())) {
        graph = dynamic_cast<NodeGraph*>(group->getNodeGraph());
    }
    if (graph && viewer->isPartOfProject()) graph->setLastSelectedViewer(tab);
    // The pane goes with its node, at once, so that it never draws a node that is gone.
    QPointer<ViewerTab> guard(tab);
    connect(viewer.get(), &QObject::destroyed, this, [this, guard] {
        if (!guard) return;
        {
            QMutexLocker lock(&_imp->viewerTabsMutex);
            _imp->viewerTabs.remove(guard.data());
            if (_imp->masterSyncViewer == guard.data()) _imp->masterSyncViewer = nullptr;
        }
        _imp->viewerPlaces.erase(guard.data());
        if (_imp->activeViewer == guard.data()) _imp->activeViewer = nullptr;
        guard->hide();
        if (TabWidget* where = guard->getParentPane()) where->removeTab(guard.data(), false);
        unregisterTab(guard.data());
        guard->deleteLater();
        Q_EMIT viewersChanged();
    });
}

void Gui::setUndoRedoStackLimit(int limit) {
    if (_imp->nodeGraph) _imp->nodeGraph->setUndoRedoStackLimit(limit);
    for (NodeGraph* graph : _imp->groupGraphs) graph->setUndoRedoStackLimit(limit);
}

NodeGraph* Gui::createGroupGui(const NodePtr& node, const CreateNodeArgs& args) {
    const EffectInstancePtr effect = node ? node->getEffectInstance() : nullptr;
    auto* group = dynamic_cast<NodeGroup*>(effect.get());
    // The writer and the tracker are built on groups whose inside stays private.
    if (!group || effect->isWriter() || dynamic_cast<TrackerNode*>(effect.get()) || group->getNodeGraph()) {
        return nullptr;
    }
    // Beside the graph that last had the focus; before any graph had it, nowhere yet.
    TabWidget* pane = nullptr;
    if (NodeGraph* last = _imp->lastSelectedGraph) {
        pane = last->getParentPane();
        if (!pane) {
            const std::list<TabWidget*> panes = getPanes_mt_safe();
            if (!panes.empty()) pane = panes.front();
        }
    }
    auto* scene = new QGraphicsScene(this);
    scene->setItemIndexMethod(QGraphicsScene::NoIndex);
    const NodeCollectionPtr collection(effect, static_cast<NodeCollection*>(group));
    auto* graph = new NodeGraph(this, collection, scene, this);
    graph->setObjectName(QString::fromStdString(node->getLabel()));
    const GuiAppInstancePtr app = getApp();
    const bool fromRecord = bool(args.getProperty<NodeSerializationPtr>(kCreateNodeArgsPropNodeSerialization));
    const bool shown = pane && !fromRecord && !(app && app->isCreatingPythonGroup());
    addGroupGui(graph, shown ? pane : nullptr);
    if (shown) {
        graph->frameNodesOnceSettled();
    } else {
        graph->hide();
    }
    return graph;
}

void Gui::addGroupGui(NodeGraph* graph, TabWidget* where) {
    if (std::find(_imp->groupGraphs.begin(), _imp->groupGraphs.end(), graph) == _imp->groupGraphs.end()) {
        _imp->groupGraphs.push_back(graph);
    }
    // Known by its name also while no pane shows it, so that a restored workspace puts it back where it was. A name
    // that another tab holds already is numbered, as a viewer's is; a graph whose group comes back (undo of its
    // deletion) is named after the group again, taking its own name when it was freed meanwhile.
    if (findExistingTab(graph->getScriptName().toStdString()) != graph) {
        const QString own = graph->groupTabName();
        graph->setScriptName(getAvailableTabName(own.isEmpty() ? graph->getScriptName() : own, graph));
        registerTab(graph, graph);
    }
    if (where) where->appendTab(graph, graph);
}

void Gui::removeGroupGui(NodeGraph* graph, bool deleteGraph) {
    graph->hide();
    if (_imp->lastSelectedGraph == graph) _imp->lastSelectedGraph = nullptr;
    if (auto* pane = graph->getParentPane()) pane->removeTab(graph, true);
    // While its group is away (deleted, kept for undo), the name is free for a new group, whose graph is then the one
    // that tabs dragged by that name and scripts reach; the group's return registers its graph again.
    unregisterTab(graph);
    if (deleteGraph) {
        _imp->groupGraphs.remove(graph);
        graph->deleteLater();
    }
}

const std::list<NodeGraph*>& Gui::getGroupGraphs() const {
    return _imp->groupGraphs;
}

void Gui::setLastSelectedGraph(NodeGraph* graph) {
    _imp->lastSelectedGraph = graph;
}

NodeGraph* Gui::getLastSelectedGraph() const {
    return _imp->lastSelectedGraph;
}

NodeCollectionPtr Gui::getLastSelectedNodeCollection() const {
    NodeGraph* graph = _imp->targetGraph();
    return graph ? graph->getGroup() : NodeCollectionPtr();
}

NodeGraph* Gui::getNodeGraph() const {
    return _imp->nodeGraph;
}

PanelWidget* Gui::getCurveEditor() const {
    return _imp->curveEditor;
}

DopeSheetEditor* Gui::getDopeSheetEditor() const {
    return _imp->dopeSheetEditor;
}

ScriptEditor* Gui::getScriptEditor() const {
    return _imp->scriptEditor;
}

ProgressPanel* Gui::getProgressPanel() const {
    return _imp->progressPanel;
}

QWidget* Gui::getPropertiesBin() const {
    return _imp->propertiesBin;
}

QVBoxLayout* Gui::getPropertiesLayout() const {
    return _imp->propertiesLayout;
}

QWidget* Gui::getCentralWidget() const {
    if (!_imp->toolbarSplitter) return nullptr;
    std::list<QWidget*> children;
    _imp->toolbarSplitter->getChildren_mt_safe(children);
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (qobject_cast<Splitter*>(*it) || qobject_cast<TabWidget*>(*it)) return *it;
    }
    return nullptr;
}

void Gui::setCentralWorkspace(QWidget* workspace) {
    if (QWidget* old = getCentralWidget(); old && old != workspace) reparentKeepingStyle(old, nullptr);
    _imp->toolbarSplitter->addWidget_mt_safe(workspace);
    workspace->show();
}

ProjectGui* Gui::getProjectGui() const {
    return _imp->projectGui;
}

void Gui::saveProjectGui(boost::archive::xml_oarchive& archive) {
    _imp->projectGui->save(archive);
}

void Gui::loadProjectGui(bool isAutoSave, boost::archive::xml_iarchive& archive) {
    _imp->projectGui->load(isAutoSave, archive);
}

// Left tool bar.

bool Gui::isLeftToolBarDisplayedOnMouseHoverOnly() const {
    return _imp->leftToolBarOnHoverOnly;
}

void Gui::setLeftToolBarDisplayedOnMouseHoverOnly(bool hoverOnly) {
    _imp->leftToolBarOnHoverOnly = hoverOnly;
    _imp->followPointerForToolBar(hoverOnly);
    if (hoverOnly) {
        _imp->refreshLeftToolBarVisibility(mapFromGlobal(QCursor::pos()));
    } else {
        setLeftToolBarVisible(true);
    }
}

void Gui::refreshLeftToolBarVisibility(const QPoint& globalPos) {
    _imp->refreshLeftToolBarVisibility(mapFromGlobal(globalPos));
}

void GuiPrivate::followPointerForToolBar(bool follow) {
    if (!qApp) return;
    qApp->removeEventFilter(gui);
    if (follow) qApp->installEventFilter(gui);
}

void GuiPrivate::refreshLeftToolBarVisibility(const QPoint& windowPos) {
    if (!leftToolBar) return;
    // Shown, the bar pushes the panes right by its width: revealed anywhere within that width, it would push the
    // leftmost pane's menu button from under the pointer that came to press it, and could never be left to it.
    constexpr int kRevealBand = 2;
    const int reach = leftToolBar->isHidden() ? kRevealBand - 1 : leftToolBar->sizeHint().width();
    leftToolBar->setVisible(windowPos.x() <= reach);
}

void Gui::setLeftToolBarVisible(bool visible) {
    if (_imp->leftToolBar) _imp->leftToolBar->setVisible(visible);
}

// Closing.

bool Gui::closeProject() {
    const bool closed = abortProject(true, true, true);
    if (appPTR) appPTR->clearPlaybackCache();
    return closed;
}

bool Gui::abortProject(bool quitApp, bool warnUserIfSaveNeeded, bool blocking) {
    const GuiAppInstancePtr app = getApp();
    // A project never saved nor auto-saved holds no work to lose: closing it asks nothing.
    if (app && app->getProject() && !app->getProject()->isGraphWorthLess() && warnUserIfSaveNeeded) {
        switch (saveWarning()) {
            case 2:
                return false;
            case 1:
                app->getProject()->removeLastAutosave();
                break;
            case 0:
                if (!saveProject()) return false;
                break;
            default:
                break;
        }
    }
    // The auto-save goes only when the user gave its work up (above) or saved it: closing without asking, as on a
    // termination signal, leaves it for the next start to offer.
    _imp->saveGuiGeometry();
    _imp->setUndoRedoActions(nullptr, nullptr);
    if (quitApp) {
        // Queued: the instance may delete this window as it quits, which must not happen inside its own handler.
        if (app) QMetaObject::invokeMethod(app.get(), [weak = GuiAppInstanceWPtr(app)] {
                if (const GuiAppInstancePtr instance = weak.lock()) instance->quit();
            }, Qt::QueuedConnection);
    } else {
        {
            QMutexLocker guard(&_imp->visiblePanelsMutex);
            _imp->visiblePanels.clear();
        }
        // The panels the minimise-all toggle folded go with the project: left pressed, its next click would only
        // expand panels that are not there, and a first click in the new project would seem to do nothing.
        if (_imp->minimizeAllPanelsButton) _imp->minimizeAllPanelsButton->setChecked(false);
        // Render threads that wait for a box are answered now, so that waiting for them below cannot hang.
        setGuiAboutToClose(true);
        // The file dialog's preview viewer and reader go too, and the next preview makes new ones: its pane is one of
        // the viewer panes deleted below.
        if (app) app->resetPreviewProvider();
        // A parameter whose colour the viewers pick goes with its node.
        clearColorPickers();
        // The viewer nodes go with the project: their panes go first, so that none draws a node that is gone.
        std::list<ViewerTab*> viewers;
        {
            QMutexLocker guard(&_imp->viewerTabsMutex);
            viewers.swap(_imp->viewerTabs);
            _imp->masterSyncViewer = nullptr;
        }
        _imp->activeViewer = nullptr;
        for (ViewerTab* viewer : viewers) {
            if (TabWidget* pane = viewer->getParentPane()) pane->removeTab(viewer, false);
            unregisterTab(viewer);
            viewer->hide();
            viewer->deleteLater();
        }
        if (app && app->getProject()) {
            if (blocking) {
                app->getProject()->closeProject_blocking(false);
            } else {
                app->getProject()->reset(false, false);
            }
        }
        // Every step the window still offers edits what went with the project: the graph's, the curve editor's, the
        // dope sheet's and those of the panels that stay, such as the project settings.
        std::vector<QUndoStack*> stacks;
        for (const auto& entry : _imp->undoStackActions) stacks.push_back(entry.first);
        for (QUndoStack* stack : stacks) stack->clear();
        // The tasks listed were the closed project's, and so were the render statistics of its nodes.
        if (_imp->progressPanel) _imp->progressPanel->clearTasks();
        if (_imp->renderStatsDialog) _imp->renderStatsDialog->resetStats();
        centerAllNodeGraphsWithTimer();
        restoreDefaultLayout();
        // A panel that stays open in the bin, as the project settings do, is listed again: the bin's buttons, the
        // limit of open panels and the refresh on a frame change go by the list.
        if (DockablePanel* settings = _imp->projectSettingsPanel; settings && !settings->isClosed()) {
            addVisibleDockablePanel(settings);
        }
        setGuiAboutToClose(false);
        // The stack that was active stays so, and the group tells no change: its actions go back into the Edit menu.
        if (QUndoStack* active = _imp->undoGroup ? _imp->undoGroup->activeStack() : nullptr) {
            onCurrentUndoStackChanged(active);
        }
    }
    return true;
}

namespace {

/// Whether the project part of the file at `path` reads whole, without touching any project. A file a more recent
/// version wrote gives its reason in `newerVersion`.
bool isReadableProjectFile(const QString& path, QString* newerVersion) {
    newerVersion->clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    return readsAsProject(file.readAll().toStdString(), newerVersion);
}

}  // namespace

void Gui::reloadProject() {
    const GuiAppInstancePtr app = getApp();
    if (!app) return;
    const ProjectPtr project = app->getProject();
    // A load lets events through as it ends: a reload then would close the project under the load that is making it.
    if (project->isLoadingProject() || project->isSavingProject()) {
        errorDialog(QCoreApplication::translate("Gui", "Reload project").toStdString(),
                    QCoreApplication::translate("Gui", "This project is being loaded or saved: reload it once that "
                                                       "has ended.")
                        .toStdString(),
                    false);
        return;
    }
    if (!project->hasProjectBeenSavedByUser()) {
        errorDialog(QCoreApplication::translate("Gui", "Reload project").toStdString(),
                    QCoreApplication::translate("Gui", "This project has not been saved yet").toStdString(), false);
        return;
    }
    QString path = project->getProjectPath();
    if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    path += project->getProjectFilename();
    // With its file gone (moved, or on a drive that is away) nothing could be read back: the project stays open.
    if (!QFileInfo::exists(path)) {
        errorDialog(QCoreApplication::translate("Gui", "Reload project").toStdString(),
                    QCoreApplication::translate("Gui", "The file %1 does not exist.").arg(path).toStdString(), false);
        return;
    }
    // Nor from a file that is no longer a project that can be read (cut short, overwritten, unreadable): the open
    // project may be the only sound copy left, and closing it first would leave an empty one.
    QString newerVersion;
    if (!isReadableProjectFile(path, &newerVersion)) {
        QString text = QCoreApplication::translate("Gui", "The file %1 cannot be read as a project.").arg(path);
        // Saved by a more recent version, the file itself may be sound: the user is told which version to use.
        if (!newerVersion.isEmpty()) text += QLatin1Char(' ') + newerVersion;
        errorDialog(QCoreApplication::translate("Gui", "Reload project").toStdString(), text.toStdString(), false);
        return;
    }
    if (!abortProject(false, true, true)) return;
    const QFileInfo info(path);
    _imp->loadProjectHere(info.absolutePath() + QLatin1Char('/'), info.fileName(), false);
}

void Gui::setGuiAboutToClose(bool aboutToClose) {
    {
        QMutexLocker guard(&_imp->aboutToCloseMutex);
        _imp->aboutToClose = aboutToClose;
    }
    _imp->dialogs.setClosing(aboutToClose);
}

bool Gui::isAboutToClose() const {
    QMutexLocker guard(&_imp->aboutToCloseMutex);
    return _imp->aboutToClose;
}

bool Gui::isBuildingWorkspace() const {
    return _imp->buildingWorkspace;
}

void Gui::notifyGuiClosing() {
    _imp->dialogs.setClosing(true);
    // The panes and every tab in them forget the window, then the node panels.
    const std::list<TabWidget*> panes = getPanes_mt_safe();
    for (TabWidget* pane : panes) {
        pane->discardGuiPointer();
        for (int i = 0; i < pane->count(); ++i) {
            if (PanelWidget* tab = pane->tabAt(i)) tab->notifyGuiClosingPublic();
        }
    }
    const NodesGuiList nodes = _imp->nodeGraph ? _imp->nodeGraph->getAllActiveNodes() : NodesGuiList();
    {
        QMutexLocker guard(&_imp->visiblePanelsMutex);
        _imp->visiblePanels.clear();
    }
    for (const NodeGuiPtr& node : nodes) {
        if (DockablePanel* panel = node ? node->getSettingsPanel() : nullptr) panel->onGuiClosing();
    }
    _imp->lastSelectedGraph = nullptr;
}

void Gui::closeEvent(QCloseEvent* event) {
    if (isAboutToClose()) {
        event->ignore();
        return;
    }
    if (abortProject(true, true, true)) {
        event->accept();
    } else {
        event->ignore();
    }
}

bool Gui::eventFilter(QObject* watched, QEvent* event) {
    if (watched != this && event->type() == QEvent::MouseMove && _imp->leftToolBarOnHoverOnly) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == this) {
            refreshLeftToolBarVisibility(static_cast<QMouseEvent*>(event)->globalPos());
        }
        return false;
    }
    if (watched == this && isUserInputEvent(event->type())) {
        // While the window closes, input is dropped; closing and deferred deletion still pass.
        if (isAboutToClose()) return true;
        if (const GuiAppInstancePtr app = getApp()) {
            if (appPTR) appPTR->setAsTopLevelInstance(app->getAppID());
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void Gui::toggleFullScreen() {
    // This window's own state: another window may be the active one.
    if (isFullScreen()) {
        showNormal();
    } else {
        showFullScreen();
    }
}

void Gui::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    setMtSafePosition(pos().x(), pos().y());
    if (!isFullScreen()) _imp->normalFrameOffset = frameGeometry().topLeft() - geometry().topLeft();
}

void Gui::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    setMtSafeWindowSize(width(), height());
}

void Gui::updateAboutWindowLibrariesVersion() {
    if (_imp->aboutWindow) _imp->aboutWindow->updateLibrariesVersions();
}

void Gui::centerAllNodeGraphsWithTimer() {
    if (_imp->nodeGraph) _imp->nodeGraph->frameNodesOnceSettled();
    for (NodeGraph* graph : _imp->groupGraphs) graph->frameNodesOnceSettled();
}

}  // namespace Ombrix
