/*
 * Keeps a pane's list of tabs, its tab bar and the panel on show in step, and moves panels between
 * panes. Appending or inserting registers a panel and adds it to list and bar, makeCurrentTab
 * brings one to the front, and removal gives the panel's widget back to the main window. The list,
 * the current panel and some flags sit behind a mutex that is not recursive, so a method must
 * release it before it calls another that locks it. Edits of the bar run under a TabBarUpdate,
 * which keeps the bar's own signals from re-entering makeCurrentTab.
 */
#include "gui/panes/TabWidget.h"
#include "gui/viewer/ViewerTab.h"

#include "gui/overlays/Histogram.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QTextDocument>
#include <QVBoxLayout>
#include <mutex>
#include <vector>

#include "engine/app/CreateNodeArgs.h"
#include "engine/group/NodeGroup.h"
#include "engine/node/Node.h"
#include "engine/viewer/ViewerInstance.h"
#include "engine/project/Project.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/panes/FloatingWidget.h"
#include "gui/panes/PaneIcons.h"
#include "gui/panes/PaneScripting.h"
#include "gui/panes/PanelWidget.h"
#include "gui/panes/Splitter.h"
#include "gui/panes/TabBar.h"
#include "gui/panes/TabWidgetPrivate.h"
#include "gui/window/Gui.h"
#include "gui/window/StyleSheet.h"

namespace Ombrix {

namespace {

using Tab = PaneTab;

// The conversion escapes markup characters and yields rich text, which Qt wraps in a tool tip; a
// plain text would stay on one long line.
QString richToolTip(const QString& text) {
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

/// What a tab shows: its label, else its script name, so that a panel whose label a script cleared keeps a tab that
/// can be seen and taken.
QString tabText(const QString& label, const QString& scriptName) {
    // The tab bar takes an "&" for the mark of a shortcut letter: doubled, a label such as "R&D" shows as written.
    return QString(label.isEmpty() ? scriptName : label).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

/// The pane whose tabs list `panel`, else the pane it is a child of. A tab that a pane shows is no child of another.
TabWidget* paneListing(PanelWidget* panel, Gui* gui) {
    const auto lists = [panel](TabWidget* pane) {
        for (int i = 0; i < pane->count(); ++i) {
            if (pane->tabAt(i) == panel) return true;
        }
        return false;
    };
    if (gui) {
        for (TabWidget* pane : gui->getPanes()) {
            if (lists(pane)) return pane;
        }
    }
    // Reached without a main window, or when none of its panes lists the panel. Being the widget's
    // parent is not enough: the pane must also hold the panel among its tabs.
    QWidget* widget = panel->getWidget();
    auto* parent = widget ? qobject_cast<TabWidget*>(widget->parentWidget()) : nullptr;
    return parent && lists(parent) ? parent : nullptr;
}

/// The graph that encloses a group's graph: the graph of the group node's own collection.
NodeGraph* enclosingGraph(NodeGraph* graph, Gui* gui) {
    const NodeCollectionPtr collection = graph->getGroup();
    auto* group = dynamic_cast<NodeGroup*>(collection.get());
    const NodePtr groupNode = group ? group->getNode() : NodePtr();
    const NodeCollectionPtr outer = groupNode ? groupNode->getGroup() : NodeCollectionPtr();
    // There is no outer collection when the graph belongs to the project itself, since the project
    // is not a NodeGroup and so has no group node.
    if (!outer) return nullptr;
    if (dynamic_cast<NodeGroup*>(outer.get())) return dynamic_cast<NodeGraph*>(outer->getNodeGraph());
    // The outer collection is not a group here, so the graph wanted is the one registered as
    // "nodeGraph". For a group inside another group, the line above has already returned that
    // other group's graph.
    return gui ? dynamic_cast<NodeGraph*>(gui->findExistingTab("nodeGraph")) : nullptr;
}

}  // namespace

void TabWidgetPrivate::removeStretch() {
    // Runs backwards because takeAt() shifts the later items down. The layout gives up ownership
    // of an item it hands out, hence the delete.
    for (int i = mainLayout->count() - 1; i >= 0; --i) {
        if (mainLayout->itemAt(i)->spacerItem()) delete mainLayout->takeAt(i);
    }
}

// Takes the lock, so it must not be called while the lock is held. The same goes for the two
// methods below, which ask for the name to tell scripts about a tab.
QString TabWidgetPrivate::name() const {
    std::lock_guard<std::mutex> guard(lock);
    return pane->objectName();
}

void TabWidgetPrivate::declareTabToPython(PanelWidget* panel, const QString& scriptName) {
    if (paneTabKind(panel) != PaneTabKind::none) declarePaneTab(gui, name(), scriptName, panel);
}

void TabWidgetPrivate::removeTabToPython(PanelWidget* panel, const QString& scriptName) {
    const PaneTabKind kind = paneTabKind(panel);
    if (gui && kind != PaneTabKind::none) removePaneTab(gui, name(), scriptName, kind);
}

QPushButton* TabWidgetPrivate::makeButton(const char* image, const QString& toolTip) {
    auto* button = new QPushButton(header);
    // The sizes follow the screen's logical DPI and are cut to whole pixels: at a ratio of 1.5 the
    // button measures 22 and its icon 16.
    const QSize buttonSize(int(15 * logicalDpiRatioX()), int(15 * logicalDpiRatioY()));
    const QSize iconSize(int(11 * logicalDpiRatioX()), int(11 * logicalDpiRatioY()));
    button->setIcon(paneIcon(image));
    button->setFixedSize(buttonSize);
    button->setIconSize(iconSize);
    button->setToolTip(richToolTip(toolTip));
    // A click on the button leaves the keyboard with the panel that has it.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// Both callers release the lock first, because closing a pane or its window leads into code that
// may take it again.
void TabWidgetPrivate::closeEmptyFloatingPane() {
    FloatingWidget* window = floatingWindowOf(pane);
    if (!window) return;
    // Closing the window would close its other panes too, and hand their tabs to the anchor.
    if (window->getEmbeddedWidget() == pane) {
        window->close();
    } else {
        pane->closePane();
    }
}

// Just the answer matters here; the place that the call fills in is dropped. An emptied floating
// pane from which the dragged tab came is kept open by removeTab and onTabDeleted on the strength
// of this.
bool TabWidgetPrivate::isDragOrigin() const {
    QString name;
    int index = -1;
    bool current = false;
    return gui && gui->getDraggedTabPlace(pane, &name, &index, &current);
}

void TabWidgetPrivate::handOverCarriedTab() {
    if (!gui || gui->isAboutToClose() || !gui->isDraggingPanel()) return;
    PanelWidget* panel = gui->stopDragPanel(nullptr);
    TabWidget* anchor = nullptr;
    for (TabWidget* other : gui->getPanes_mt_safe()) {
        if (other == pane) continue;
        other->setDrawDropRect(TabWidget::eDropRectNone, false);
        // The first other pane is the fallback, and an anchor replaces it. With panes B, C and D
        // where C is the anchor, the choice goes from B to C and stays there.
        if (!anchor || (other->isAnchor() && !anchor->isAnchor())) anchor = other;
    }
    // The panel stands in as its own script object unless the window's registry names another one
    // for it.
    ScriptObject* object = panel;
    for (const auto& entry : gui->getRegisteredTabs()) {
        if (entry.second.first == panel) object = entry.second.second;
    }
    if (anchor) anchor->appendTab(QIcon(), panel, object);
}

void TabWidgetPrivate::requestAutoSave() const {
    if (!gui) return;
    const GuiAppInstancePtr app = gui->getApp();
    if (app && app->getProject()) app->triggerAutoSave();
}

bool TabWidgetPrivate::isLoadingProject() const {
    const GuiAppInstancePtr app = gui ? gui->getApp() : GuiAppInstancePtr();
    return app && app->getProject() && app->getProject()->isLoadingProject();
}

TabWidget::TabWidget(Gui* gui, QWidget* parent) : QFrame(parent), _imp(std::make_unique<TabWidgetPrivate>(this, gui)) {
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    // Created without a parent, so the pane's destructor has to delete it.
    _imp->dropRect = new TransparentDropRect(this, nullptr);

    _imp->mainLayout = new QVBoxLayout(this);
    _imp->mainLayout->setContentsMargins(0, 5, 0, 0);
    _imp->mainLayout->setSpacing(0);

    _imp->header = new TabWidgetHeader(this);
    _imp->header->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(_imp->header, &TabWidgetHeader::mouseLeftTabBar, this, &TabWidget::onTabBarMouseLeft);
    _imp->headerLayout = new QHBoxLayout(_imp->header);
    _imp->headerLayout->setContentsMargins(0, 0, 0, 0);
    _imp->headerLayout->setSpacing(0);

    _imp->menuButton =
        _imp->makeButton("layout.png", QCoreApplication::translate("TabWidget", "Manage the layouts for this pane"));
    _imp->headerLayout->addWidget(_imp->menuButton);
    _imp->headerLayout->addSpacing(10);

    _imp->tabBar = new TabBar(this, _imp->header);
    _imp->tabBar->setTabsClosable(true);
    _imp->tabBar->setMouseTracking(true);
    _imp->tabBar->setShape(QTabBar::RoundedNorth);
    _imp->tabBar->setDrawBase(false);
    connect(_imp->tabBar, &QTabBar::tabCloseRequested, this, &TabWidget::closeTab);
    // The bar also emits this when code edits it, not just on a click; makeCurrentTab tells the
    // two apart by the TabBarUpdate in force.
    connect(_imp->tabBar, &QTabBar::currentChanged, this, &TabWidget::makeCurrentTab);
    connect(_imp->tabBar, &TabBar::mouseLeftTabBar, this, &TabWidget::onTabBarMouseLeft);
    _imp->headerLayout->addWidget(_imp->tabBar);
    _imp->headerLayout->addStretch();

    _imp->floatButton = _imp->makeButton("maximize.png", QCoreApplication::translate("TabWidget", "Float pane"));
    // A pane without a tab has nothing to float; its first tab turns the button on.
    _imp->floatButton->setEnabled(false);
    connect(_imp->floatButton, &QPushButton::clicked, this, &TabWidget::floatCurrentWidget);
    _imp->headerLayout->addWidget(_imp->floatButton);

    _imp->closeButton = _imp->makeButton("close.png", QCoreApplication::translate("TabWidget", "Close pane"));
    connect(_imp->closeButton, &QPushButton::clicked, this, &TabWidget::closePane);
    _imp->headerLayout->addWidget(_imp->closeButton);

    _imp->menuButton->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(_imp->menuButton, &QPushButton::clicked, this, &TabWidget::createMenu);

    _imp->mainLayout->addWidget(_imp->header);
    // The stretch holds the header at the top while the pane is empty. The first tab removes it,
    // and the last one to leave puts it back.
    _imp->mainLayout->addStretch();
}

TabWidget::~TabWidget() {
    // The filter is on the application just while the user has the header hidden, as
    // onShowHideTabBarActionTriggered sets it.
    if (!_imp->headerVisible) qApp->removeEventFilter(this);
    // A pane that a script closes while one of its tabs is dragged out takes the drag with it: the tab, in no pane
    // meanwhile, goes to the anchor, and the next drag carries the tab that it is started on.
    // While the window itself goes, its other panes may be gone already: the drag simply ends with it.
    if (_imp->tabBar->isCarryingTab()) _imp->handOverCarriedTab();
    delete _imp->dropRect;
    // The panels listed are alive (their destruction takes them out) and must not call back into a pane that is gone.
    for (const Tab& tab : _imp->tabs) {
        if (tab.widget) disconnect(tab.widget, nullptr, this, nullptr);
    }
    // The panels are not the pane's: they leave it before it goes. While the window itself goes, they go with it.
    if (!_imp->gui) return;
    // As children of the pane the panels would be destroyed with it, so they are hidden and given
    // to the main window. A widget that already has another parent is left alone.
    for (const Tab& tab : _imp->tabs) {
        QWidget* widget = tab.widget;
        if (!widget) continue;
        if (widget->parentWidget() == this && _imp->gui) {
            widget->hide();
            reparentKeepingStyle(widget, _imp->gui);
        }
    }
}

TabWidget::DropRectType TabWidget::getDropRectType() const {
    return _imp->dropRect->getDropType();
}

bool TabWidget::isDrawingDropRect() const {
    return _imp->drawDropRect;
}

Gui* TabWidget::getGui() const {
    return _imp->gui;
}

// From here on the methods that test the pointer skip the main window's services, and the
// destructor leaves the panels as children, to be destroyed with the pane.
void TabWidget::discardGuiPointer() {
    _imp->gui = nullptr;
}

void TabWidget::setObjectName_mt_safe(const QString& name) {
    // The old name is read before the lock is taken, because reading it takes the same lock. It is
    // needed below to tell scripts which pane was renamed.
    const QString oldName = objectName_mt_safe();
    {
        std::lock_guard<std::mutex> guard(_imp->lock);
        setObjectName(name);
    }
    _imp->menuButton->setToolTip(
        QString("Script name: <font size=\"4\"><b>%1</font></b><br/>").arg(name) +
        richToolTip(QCoreApplication::translate("TabWidget", "Manage the layouts for this pane")));
    renamePane(_imp->gui, oldName, name);
}

QString TabWidget::objectName_mt_safe() const {
    return _imp->name();
}

bool TabWidget::isFloatingWindowChild() const {
    return floatingWindowOf(this) != nullptr;
}

void TabWidget::notifyGuiAboutRemoval() {
    if (_imp->gui) _imp->gui->unregisterPane(this);
}

bool TabWidget::isWithinWidget(const QPoint& globalPos) const {
    return QRect(mapToGlobal(QPoint(0, 0)), size()).contains(globalPos);
}

void TabWidget::tryCloseFloatingPane() {
    if (FloatingWidget* window = floatingWindowOf(this)) window->close();
}

// The close button's enabled state itself stores the flag, and isClosable reads it back from
// there.
void TabWidget::setClosable(bool closable) {
    _imp->closeButton->setEnabled(closable);
    // A pane that may not go as a whole still floats its current tab, through a pane of its own. A pane that floats
    // already has nowhere further to float, and one without a tab has nothing to float, as its menu says.
    _imp->floatButton->setEnabled(count() > 0 && !isFloatingWindowChild());
}

bool TabWidget::isClosable() const {
    return _imp->closeButton->isEnabled();
}

int TabWidget::count() const {
    std::lock_guard<std::mutex> guard(_imp->lock);
    return static_cast<int>(_imp->tabs.size());
}

PanelWidget* TabWidget::tabAt(int index) const {
    std::lock_guard<std::mutex> guard(_imp->lock);
    return index >= 0 && index < static_cast<int>(_imp->tabs.size()) ? _imp->tabs[index].first : nullptr;
}

// Both results are written in either case: an index out of range sets them to null.
void TabWidget::tabAt(int index, PanelWidget** panel, ScriptObject** object) const {
    std::lock_guard<std::mutex> guard(_imp->lock);
    const bool inRange = index >= 0 && index < static_cast<int>(_imp->tabs.size());
    *panel = inRange ? _imp->tabs[index].first : nullptr;
    *object = inRange ? _imp->tabs[index].second : nullptr;
}

bool TabWidget::appendTab(PanelWidget* panel, ScriptObject* object) {
    return appendTab(QIcon(), panel, object);
}

// Returns false and changes nothing for a null argument or an empty script name; otherwise the new
// tab is also brought to the front.
bool TabWidget::appendTab(const QIcon& icon, PanelWidget* panel, ScriptObject* object) {
    if (!panel || !object) return false;
    const QString scriptName = object->getScriptName();
    {
        std::lock_guard<std::mutex> guard(_imp->lock);
        // Without a script name a tab could be neither registered nor saved; a label is only what it shows.
        if (scriptName.isEmpty()) return false;
        const QString text = tabText(object->getLabel(), scriptName);
        if (_imp->gui) _imp->gui->registerTab(panel, object);
        _imp->tabs.emplace_back(panel, object);
        if (QWidget* widget = _imp->tabs.back().widget) {
            // The unique connection keeps a widget that is already connected to this pane from
            // being reported twice when it is destroyed.
            connect(widget, &QObject::destroyed, this, &TabWidget::onTabDeleted, Qt::UniqueConnection);
        }
        {
            // The first tab added to an empty bar becomes current there and emits currentChanged.
            // Without this guard makeCurrentTab would run at once and block on the lock held here.
            const TabWidgetPrivate::TabBarUpdate updating(*_imp);
            _imp->tabBar->addTab(icon, text);
            _imp->tabBar->updateGeometry();
        }
        if (_imp->tabs.size() == 1) _imp->removeStretch();
        _imp->floatButton->setEnabled(!isFloatingWindowChild());
    }
    // Runs after the block above has released the lock, since it reads the pane's name under that
    // lock.
    _imp->declareTabToPython(panel, scriptName);
    makeCurrentTab(count() - 1);
    return true;
}

void TabWidget::insertTab(int index, PanelWidget* panel, ScriptObject* object) {
    insertTab(index, QIcon(), panel, object);
}

void TabWidget::insertTab(int index, const QIcon& icon, PanelWidget* panel, ScriptObject* object) {
    if (!panel || !object) return;
    const QString label = tabText(object->getLabel(), object->getScriptName());
    std::unique_lock<std::mutex> guard(_imp->lock);
    // Valid positions are those of existing tabs. With three tabs, 0 to 2 insert, while 3 or -1
    // falls through to appendTab. An insertion leaves the tab in front as it is; an append brings
    // the new one forward.
    if (index >= 0 && index < static_cast<int>(_imp->tabs.size())) {
        if (_imp->gui) _imp->gui->registerTab(panel, object);
        _imp->tabs.insert(_imp->tabs.begin() + index, Tab(panel, object));
        if (QWidget* widget = panel->getWidget()) {
            connect(widget, &QObject::destroyed, this, &TabWidget::onTabDeleted, Qt::UniqueConnection);
        }
        {
            const TabWidgetPrivate::TabBarUpdate updating(*_imp);
            // Tabs at and after the index shift by one, in the list and in the bar alike. The
            // current panel is kept as a pointer and not as an index, so it needs no correction.
            _imp->tabBar->insertTab(index, icon, label);
            _imp->tabBar->updateGeometry();
        }
        guard.unlock();
        // Behind the tab in front, the panel is this pane's all the same: whoever asks a panel for its pane finds
        // this one, and nothing adds it to another.
        if (QWidget* widget = panel->getWidget(); widget && widget->parentWidget() != this) {
            reparentKeepingStyle(widget, this);
            widget->hide();
        }
        _imp->declareTabToPython(panel, object->getScriptName());
    } else {
        // appendTab takes the same lock, so it must be free by then.
        guard.unlock();
        appendTab(QIcon(), panel, object);
    }
    _imp->floatButton->setEnabled(!isFloatingWindowChild());
}

// Takes the tab out of list and bar, chooses the next one or deals with the emptied pane, then
// informs scripts and puts the widget away under the main window. Returns the panel, or null when
// the index holds no tab. Without `deleteData` the panel lives on, which is what moveTab relies
// on.
PanelWidget* TabWidget::removeTab(int index, bool deleteData) {
    PanelWidget* panel = nullptr;
    ScriptObject* object = nullptr;
    tabAt(index, &panel, &object);
    if (!panel || !object) return nullptr;

    auto* graph = dynamic_cast<NodeGraph*>(panel);
    NodeGraph* enclosing = graph ? enclosingGraph(graph, _imp->gui) : nullptr;
    if (_imp->tabBar->hasClickFocus() && panel == _imp->currentPanel) panel->removeClickFocus();
    // The last tab leaving with the keys leaves them nowhere: its window would hand them to its next field.
    const PaneKeys keys(panel->getWidget());
    bool emptied = false;

    std::unique_lock<std::mutex> guard(_imp->lock);
    if (QWidget* widget = _imp->tabs[index].widget) {
        // The panel may be destroyed later in another pane, and this one must not hear of it then.
        disconnect(widget, &QObject::destroyed, this, &TabWidget::onTabDeleted);
    }
    _imp->tabs.erase(_imp->tabs.begin() + index);
    {
        // Removing the current tab makes the bar choose another and emit currentChanged, here with
        // the lock held; the guard stops that. The next tab is chosen below.
        const TabWidgetPrivate::TabBarUpdate updating(*_imp);
        _imp->tabBar->removeTab(index);
    }
    if (_imp->tabs.empty()) {
        if (_imp->currentPanel && _imp->currentPanel->getWidget()) {
            _imp->mainLayout->removeWidget(_imp->currentPanel->getWidget());
        }
        _imp->currentPanel = nullptr;
        _imp->mainLayout->addStretch();
        _imp->floatButton->setEnabled(false);
        emptied = true;
        // Decided under the lock but carried out after its release. A pane whose tab is being
        // dragged stays open although it is empty.
        const bool closeWindow = _imp->gui && !_imp->isDragOrigin() && isFloatingWindowChild();
        guard.unlock();
        // The pane object must outlive this call, because the rest of the method still uses it.
        if (closeWindow) _imp->closeEmptyFloatingPane();
    } else {
        // The left neighbour comes next: removing tab 2 of three brings tab 1 forward, and
        // removing tab 0 brings forward the one that moved into its place. A group's graph prefers
        // the graph that encloses it, if this pane holds that one.
        int next = index == 0 ? 0 : index - 1;
        for (int i = 0; enclosing && i < static_cast<int>(_imp->tabs.size()); ++i) {
            if (_imp->tabs[i].first == enclosing) next = i;
        }
        guard.unlock();
        makeCurrentTab(next);
    }

    _imp->removeTabToPython(panel, object->getScriptName());
    if (deleteData) panel->onTabClosed();

    // With `deleteData` a histogram goes with its tab. A viewer's node stays until the main window can remove it;
    // until then it is hidden and kept, as every other panel is.
    if (deleteData && _imp->gui && dynamic_cast<Histogram*>(panel)) {
        // closeTab merely tests the returned pointer for null and does not use the histogram after
        // this.
        _imp->gui->removeHistogram(panel);
        if (emptied) keys.putAway();
        return panel;
    }
    // A graph that leaves its pane no longer receives the nodes that the tool buttons make.
    if (graph && _imp->gui && _imp->gui->getLastSelectedGraph() == graph) _imp->gui->setLastSelectedGraph(nullptr);
    // Hiding and handing the widget to the main window keeps it alive without a pane, ready for
    // another pane to adopt in makeCurrentTab.
    if (QWidget* widget = panel->getWidget()) {
        widget->hide();
        reparentKeepingStyle(widget, _imp->gui);
        widget->hide();
    }
    if (emptied) keys.putAway();
    return panel;
}

void TabWidget::removeTab(PanelWidget* panel, bool deleteData) {
    int index = -1;
    {
        // The search has its own block, so the lock is free again when the other overload takes
        // it.
        std::lock_guard<std::mutex> guard(_imp->lock);
        for (int i = 0; i < static_cast<int>(_imp->tabs.size()); ++i) {
            if (_imp->tabs[i].first == panel) index = i;
        }
    }
    if (index >= 0) removeTab(index, deleteData);
}

bool TabWidget::closeTab(int index) {
    // Closing a viewer's tab removes its node, undoably; the node's item takes the tab out as it hides.
    if (auto* viewer = dynamic_cast<ViewerTab*>(tabAt(index)); viewer && _imp->gui && viewer->getInternalNode()) {
        // A shared pointer, taken before the call below, so that the node can still be asked about
        // afterwards whatever became of the viewer's tab.
        const NodePtr node = viewer->getInternalNode()->getNode();
        _imp->gui->removeViewerTab(viewer, false, false);
        // Asked first, the user may keep the node (others read its parameters): its tab stays then.
        if (node && node->isActivated() && node->getNodeGui()) return false;
        // If the tab has already been taken out, the viewer's parent pane is no longer this one
        // and nothing is removed twice.
        if (viewer->getParentPane() == this) removeTab(viewer, false);
        _imp->requestAutoSave();
        return true;
    }
    if (!removeTab(index, true)) return false;
    _imp->requestAutoSave();
    return true;
}

void TabWidget::closeCurrentWidget() {
    // With no current tab the index is -1, for which closeTab returns false without requesting a
    // save.
    closeTab(activeIndex());
}

// Remembers which widget has the keyboard, its window, and whether it lies inside the panel about
// to leave. It must be built before the panel is taken out, as the focus moves on when that panel
// is hidden. Without a focus widget both later calls do nothing.
PaneKeys::PaneKeys(QWidget* leaving)
    : _had(QApplication::focusWidget()),
      _window(_had ? _had->window() : nullptr),
      _leaving(leaving && _had && (_had == leaving || leaving->isAncestorOf(_had))) {}

// Gives the keyboard back after a move. If the focus was outside the moved panel, that widget just
// gets it again when it lost it; if it was inside, the panel's widget takes it along to the new
// pane's window.
void PaneKeys::restore(Gui* gui) const {
    QWidget* had = _had;
    if (!had) return;
    if (!_leaving) {
        // Keys held elsewhere stay there, whichever window a new one took them from.
        if (QApplication::focusWidget() == had || !had->isVisible()) return;
        had->window()->activateWindow();
        had->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (gui) {
        QWidget* stray = gui->focusWidget();
        // While the panel was without a pane, the focus may have fallen to some other field of the
        // main window. That field is cleared, unless it contains the widget that is to get the
        // focus back.
        if (stray && stray != had && !stray->isAncestorOf(had) && stray->window() == gui) stray->clearFocus();
    }
    if (!had->isVisible()) return;
    had->window()->activateWindow();
    had->setFocus(Qt::OtherFocusReason);
}

// For a panel that leaves without a new place: a widget of the same window that received the
// keyboard in its stead is cleared. Focus in another window is left alone.
void PaneKeys::putAway() const {
    if (!_leaving) return;
    QWidget* had = _had;
    QWidget* now = QApplication::focusWidget();
    if (now && now != had && now->window() == _window) now->clearFocus();
}

bool TabWidget::moveTab(PanelWidget* panel, ScriptObject* object, TabWidget* destination, bool layoutEdit) {
    if (!panel || !destination) return false;
    Gui* gui = destination->getGui();
    TabWidget* source = paneListing(panel, gui);
    // A panel that is already in the destination stays as it is, and the caller learns that
    // nothing moved.
    if (source == destination) return false;
    if (source) {
        // Asked before the removal, because removeTab takes the click focus away from a current
        // panel.
        const bool hadFocus = gui && gui->getCurrentPanelFocus() == panel;
        const PaneKeys keys(panel->getWidget());
        source->removeTab(panel, false);
        destination->appendTab(QIcon(), panel, object);
        // Appending brings the panel to the front, so the new bar can show the click focus that
        // the old one lost.
        if (hadFocus && destination->currentWidget() == panel) destination->getTabBar()->setClickFocus(true);
        keys.restore(gui);
    } else {
        destination->appendTab(QIcon(), panel, object);
    }
    // A save is requested just for an edit of the layout, not for moves made while the window
    // closes, the workspace is being built or a project loads.
    if (layoutEdit && gui && !gui->isAboutToClose() && !gui->isBuildingWorkspace() &&
        !destination->_imp->isLoadingProject()) {
        destination->_imp->requestAutoSave();
    }
    return true;
}

QStringList TabWidget::getTabScriptNames() const {
    std::lock_guard<std::mutex> guard(_imp->lock);
    QStringList names;
    for (const Tab& tab : _imp->tabs) names << tab.second->getScriptName();
    return names;
}

// Gives the label of the script object and not the text of the bar: for "R&D" that is "R&D", while
// the bar holds "R&&D".
QString TabWidget::getTabLabel(int index) const {
    std::lock_guard<std::mutex> guard(_imp->lock);
    if (index < 0 || index >= _imp->tabBar->count() || index >= static_cast<int>(_imp->tabs.size())) return {};
    return _imp->tabs[index].second->getLabel();
}

QString TabWidget::getTabLabel(PanelWidget* panel) const {
    std::lock_guard<std::mutex> guard(_imp->lock);
    for (const Tab& tab : _imp->tabs) {
        if (tab.first == panel) return tab.second->getLabel();
    }
    return {};
}

void TabWidget::setTabLabel(PanelWidget* panel, const QString& text) {
    std::lock_guard<std::mutex> guard(_imp->lock);
    for (int i = 0; i < static_cast<int>(_imp->tabs.size()); ++i) {
        // Changes just the text on show; an empty label falls back to the tab's script name.
        if (_imp->tabs[i].first == panel) _imp->tabBar->setTabText(i, tabText(text, _imp->tabs[i].second->getScriptName()));
    }
}

void TabWidget::onTabScriptNameChanged(PanelWidget* panel, const QString& oldName, const QString& newName) {
    if (paneTabKind(panel) != PaneTabKind::viewer) return;
    renamePaneTab(_imp->gui, objectName_mt_safe(), oldName, newName, panel);
}

// Hides the previous panel, takes the new one into the layout, then moves the bar, the keyboard
// and the click focus along. It locks in short stretches because the calls between them must not
// run under the lock. An index without a tab does nothing.
void TabWidget::makeCurrentTab(int index) {
    if (_imp->tabBarUpdate) return;
    PanelWidget* panel = tabAt(index);
    if (!panel) return;
    PanelWidget* previous = nullptr;
    {
        std::lock_guard<std::mutex> guard(_imp->lock);
        previous = _imp->currentPanel;
    }
    // Click focus passes on only from another panel, and only if this pane's bar had it; otherwise
    // changing tabs would draw the focus from the pane the user works in.
    const bool moveFocus = previous && previous != panel && _imp->tabBar->hasClickFocus();
    if (moveFocus) previous->removeClickFocus();
    // Hiding the tab that has the keys would hand them to whatever widget comes next in the window, such as a field
    // of another pane: the tab brought to the front takes them instead.
    QWidget* const focused = QApplication::focusWidget();
    QWidget* const previousWidget = previous && previous != panel ? previous->getWidget() : nullptr;
    const bool moveKeys = focused && previousWidget && (focused == previousWidget || previousWidget->isAncestorOf(focused));
    {
        std::lock_guard<std::mutex> guard(_imp->lock);
        if (previous && previous->getWidget()) {
            QWidget* widget = previous->getWidget();
            // Making the current panel current again must not hide it, though it leaves the layout
            // and is added again below.
            if (previous != panel) widget->hide();
            _imp->mainLayout->removeWidget(widget);
        }
        _imp->currentPanel = panel;
    }
    if (QWidget* widget = panel->getWidget()) {
        if (widget->parentWidget() != this) reparentKeepingStyle(widget, this);
        _imp->mainLayout->addWidget(widget, 0);
        if (!widget->isVisible()) widget->show();
    }
    {
        // setCurrentIndex emits currentChanged, which would call this method again for the same
        // tab.
        const TabWidgetPrivate::TabBarUpdate updating(*_imp);
        _imp->tabBar->setCurrentIndex(index);
    }
    if (moveKeys) {
        // Comes after the new panel has been shown, so that there is a visible widget to receive
        // the keys.
        if (QWidget* widget = panel->getWidget()) widget->setFocus(Qt::OtherFocusReason);
    }
    if (moveFocus) panel->takeClickFocus();
    panel->onPanelMadeCurrent();
}

void TabWidget::setCurrentWidget(PanelWidget* panel) {
    int index = -1;
    {
        std::lock_guard<std::mutex> guard(_imp->lock);
        for (int i = 0; i < static_cast<int>(_imp->tabs.size()); ++i) {
            if (_imp->tabs[i].first == panel) index = i;
        }
    }
    if (index >= 0) makeCurrentTab(index);
}

PanelWidget* TabWidget::currentWidget() const {
    std::lock_guard<std::mutex> guard(_imp->lock);
    return _imp->currentPanel;
}

void TabWidget::currentWidget(PanelWidget** panel, ScriptObject** object) const {
    std::lock_guard<std::mutex> guard(_imp->lock);
    *panel = _imp->currentPanel;
    *object = nullptr;
    // The object stays null when the pane has no current panel or the list does not hold it.
    for (const Tab& tab : _imp->tabs) {
        if (tab.first == _imp->currentPanel) *object = tab.second;
    }
}

int TabWidget::activeIndex() const {
    std::lock_guard<std::mutex> guard(_imp->lock);
    for (int i = 0; i < static_cast<int>(_imp->tabs.size()); ++i) {
        if (_imp->tabs[i].first == _imp->currentPanel) return i;
    }
    return -1;
}

void TabWidget::moveToNextTab() {
    int next = -1;
    {
        std::lock_guard<std::mutex> guard(_imp->lock);
        const int n = static_cast<int>(_imp->tabs.size());
        for (int i = 0; i < n; ++i) {
            // Wraps round: with three tabs, 2 goes to 0. Without a current tab nothing matches,
            // and `next` stays -1.
            if (_imp->tabs[i].first == _imp->currentPanel) next = i == n - 1 ? 0 : i + 1;
        }
    }
    if (next >= 0) makeCurrentTab(next);
}

void TabWidget::moveToPreviousTab() {
    int previous = -1;
    {
        std::lock_guard<std::mutex> guard(_imp->lock);
        const int n = static_cast<int>(_imp->tabs.size());
        for (int i = 0; i < n; ++i) {
            // The mirror case: with three tabs, 0 goes to 2.
            if (_imp->tabs[i].first == _imp->currentPanel) previous = i == 0 ? n - 1 : i - 1;
        }
    }
    if (previous >= 0) makeCurrentTab(previous);
}

// Called while a tab's widget is being destroyed, so the panel must not be touched. The entry is
// dropped from list and bar, and then another tab comes forward or an emptied floating pane
// closes.
void TabWidget::onTabDeleted(QObject* deleted) {
    std::unique_lock<std::mutex> guard(_imp->lock);
    bool found = false;
    bool wasCurrent = false;
    // Only addresses are compared: the panel of a deleted widget is gone already.
    for (int i = static_cast<int>(_imp->tabs.size()) - 1; i >= 0; --i) {
        if (_imp->tabs[i].widget != deleted) continue;
        found = true;
        wasCurrent = wasCurrent || _imp->tabs[i].first == _imp->currentPanel;
        // The loop runs from the end, so erasing an entry leaves the indexes still to be visited
        // valid.
        _imp->tabs.erase(_imp->tabs.begin() + i);
        const TabWidgetPrivate::TabBarUpdate updating(*_imp);
        _imp->tabBar->removeTab(i);
    }
    if (!found) return;
    // Must happen before makeCurrentTab(0) below, which would otherwise take the dead panel for
    // the previous one and call into it.
    if (wasCurrent) _imp->currentPanel = nullptr;
    if (_imp->tabs.empty()) {
        _imp->mainLayout->addStretch();
        _imp->floatButton->setEnabled(false);
        const bool closeWindow = !_imp->isDragOrigin() && isFloatingWindowChild();
        guard.unlock();
        if (closeWindow) _imp->closeEmptyFloatingPane();
    } else if (wasCurrent) {
        guard.unlock();
        makeCurrentTab(0);
    }
}

// Sets the flag of this pane alone. That a window has one anchor is up to the caller, as in
// onSetAsAnchorActionTriggered, which visits the panes and clears the others.
void TabWidget::setAsAnchor(bool anchor) {
    bool emptyAnchor = false;
    {
        std::lock_guard<std::mutex> guard(_imp->lock);
        _imp->anchor = anchor;
        emptyAnchor = anchor && _imp->tabs.empty();
    }
    _imp->menuButton->setIcon(paneIcon(anchor ? "layout_anchor.png" : "layout.png"));
    if (emptyAnchor) update();
}

bool TabWidget::isAnchor() const {
    std::lock_guard<std::mutex> guard(_imp->lock);
    return _imp->anchor;
}

void TabWidget::onSetAsAnchorActionTriggered() {
    if (!_imp->gui) return;
    const std::list<TabWidget*> panes = _imp->gui->getPanes_mt_safe();
    for (TabWidget* pane : panes) pane->setAsAnchor(pane == this);
}

void TabWidget::togglePaneFullScreen() {
    bool wasFullScreen = false;
    {
        std::lock_guard<std::mutex> guard(_imp->lock);
        wasFullScreen = _imp->fullScreen;
        // The flag flips even without a main window; with one, the window is resized after the
        // lock is released, going by the state from before the flip.
        _imp->fullScreen = !_imp->fullScreen;
    }
    if (!_imp->gui) return;
    if (wasFullScreen) {
        _imp->gui->minimize();
    } else {
        _imp->gui->maximize(this);
    }
}

bool TabWidget::isFullScreen() const {
    std::lock_guard<std::mutex> guard(_imp->lock);
    return _imp->fullScreen;
}

bool TabWidget::isHeaderVisible() const {
    return _imp->headerVisible;
}

void TabWidget::onShowHideTabBarActionTriggered() {
    _imp->headerVisible = !_imp->headerVisible;
    _imp->header->setVisible(_imp->headerVisible);
    // A move over a widget of the pane that does not follow the mouse never reaches the pane, whose own margin above
    // the panel is all that would then bring the hidden header back: the application's moves are watched instead.
    if (_imp->headerVisible) {
        qApp->removeEventFilter(this);
    } else {
        qApp->installEventFilter(this);
    }
}

void TabWidgetPrivate::followHeaderBand(int y) {
    // The band is a fifth taller than the header: for a hint of 20 it reaches down to y = 24. The
    // size hint serves because the header may be hidden at this point. A negative y, above the
    // pane, counts as inside.
    const bool inBand = y <= 1.2 * header->sizeHint().height();
    if (inBand && !header->isVisible()) header->show();
    if (!inBand && header->isVisible()) header->hide();
}

bool TabWidget::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove && !_imp->headerVisible && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        // Just widgets inside this pane matter. Moves over the pane itself arrive in
        // mouseMoveEvent, which follows the band on its own.
        if (widget != this && isAncestorOf(widget)) {
            _imp->followHeaderBand(mapFromGlobal(static_cast<QMouseEvent*>(event)->globalPos()).y());
        }
    }
    // The event is observed, not consumed, so the widget it was meant for still gets it.
    return QFrame::eventFilter(watched, event);
}

void TabWidget::onTabBarMouseLeft() {
    // A header that the user has not hidden stays; this puts away one that the band brought up for
    // the moment.
    if (!_imp->headerVisible && _imp->header->isVisible()) _imp->header->hide();
}

void TabWidget::onHideLeftToolBarActionTriggered() {
    if (_imp->gui) _imp->gui->setLeftToolBarDisplayedOnMouseHoverOnly(!_imp->gui->isLeftToolBarDisplayedOnMouseHoverOnly());
}

void TabWidget::setWidgetClickFocus(PanelWidget* panel, bool focus) {
    // The bar's highlight stands for the panel in front, so a report from a tab behind it is
    // ignored.
    if (panel == _imp->currentPanel) _imp->tabBar->setClickFocus(focus);
}

void TabWidget::setWidgetMouseOverFocus(PanelWidget* panel, bool focus) {
    if (panel == _imp->currentPanel) _imp->tabBar->setMouseOverFocus(focus);
}

bool TabWidget::hasClickFocus() const {
    return _imp->tabBar->hasClickFocus();
}

bool TabWidget::hasMouseOverFocus() const {
    return _imp->tabBar->hasMouseOverFocus();
}

TabBar* TabWidget::getTabBar() const {
    return _imp->tabBar;
}

void TabWidget::moveExistingTabHere(const std::string& name) {
    if (!_imp->gui) return;
    PanelWidget* panel = nullptr;
    ScriptObject* object = nullptr;
    // A name that finds no panel leaves the pointer null, and moveTab then does nothing.
    _imp->gui->findExistingTab(name, &panel, &object);
    moveTab(panel, object, this);
}

void TabWidget::moveNodeGraphHere() {
    moveExistingTabHere("nodeGraph");
}

void TabWidget::moveCurveEditorHere() {
    moveExistingTabHere("curveEditor");
}

void TabWidget::moveDopeSheetEditorHere() {
    moveExistingTabHere("dopeSheetEditor");
}

void TabWidget::movePropertiesBinHere() {
    moveExistingTabHere("properties");
}

void TabWidget::moveScriptEditorHere() {
    moveExistingTabHere("scriptEditor");
}

void TabWidget::moveProgressPanelHere() {
    moveExistingTabHere("progress");
}

void TabWidget::newHistogramHere() {
    if (!_imp->gui) return;
    PanelWidget* histogram = _imp->gui->addNewHistogram();
    if (!histogram) return;
    // The histogram is passed twice because it is both the panel and its own script object.
    appendTab(histogram, histogram);
    _imp->requestAutoSave();
}

void TabWidget::onUserPanelActionTriggered() {
    // The menu action carries the script name of its panel as data. Called without such a sender,
    // the slot does nothing.
    if (auto* action = qobject_cast<QAction*>(sender())) moveExistingTabHere(action->data().toString().toStdString());
}

void TabWidget::addNewViewer() {
    if (!_imp->gui) return;
    const GuiAppInstancePtr app = _imp->gui->getApp();
    if (!app || !app->getProject()) return;
    // Set before the node is created, so that the pane is already known when the new viewer needs
    // a place.
    _imp->gui->setNextViewerAnchor(this);
    // The viewer joins the graph the user worked in last, as the window's own command does, else the project's.
    NodeCollectionPtr group = _imp->gui->getLastSelectedNodeCollection();
    if (!group) group = app->getProject();
    CreateNodeArgs args("velkafx.built-in.Viewer", group);
    app->createNode(args);
}

void TabWidget::mouseMoveEvent(QMouseEvent* event) {
    if (!_imp->headerVisible) _imp->followHeaderBand(event->pos().y());
    if (_imp->gui && _imp->gui->isLeftToolBarDisplayedOnMouseHoverOnly()) {
        _imp->gui->refreshLeftToolBarVisibility(event->globalPos());
    }
    QFrame::mouseMoveEvent(event);
}

void TabWidget::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const int key = event->key();
    bool matched = true;
    if (matchesPaneShortcut("showPaneFullScreen", modifiers, key)) {
        togglePaneFullScreen();
    } else if (matchesPaneShortcut("nextTab", modifiers, key)) {
        moveToNextTab();
    } else if (matchesPaneShortcut("prevTab", modifiers, key)) {
        moveToPreviousTab();
    } else if (matchesPaneShortcut("closeTab", modifiers, key)) {
        // With no tab to close, the shortcut still counts as handled and is not passed on.
        if (currentWidget()) closeCurrentWidget();
    } else if (isFloatingWindowChild() && matchesPaneShortcut("fullScreen", modifiers, key)) {
        if (_imp->gui) _imp->gui->toggleFullScreen();
    } else {
        matched = false;
    }
    if (!matched) {
        // Keys that match no command go to the base class, which leaves them for the parent
        // widget.
        QFrame::keyPressEvent(event);
        return;
    }
    // Asked afresh after the command, since changing or closing a tab may have brought another
    // panel to the front.
    if (PanelWidget* panel = currentWidget()) panel->takeClickFocus();
}

void TabWidget::enterEvent(QEvent* event) {
    if (_imp->gui) _imp->gui->setLastEnteredTabWidget(this);
    QFrame::enterEvent(event);
}

void TabWidget::leaveEvent(QEvent* event) {
    // The cursor can leave the pane without crossing the header's edge, so the pane's own leave
    // event puts a temporarily shown header away too.
    onTabBarMouseLeft();
    QFrame::leaveEvent(event);
}

}  // namespace Ombrix
