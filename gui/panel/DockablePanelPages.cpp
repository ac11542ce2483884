#include <algorithm>

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QVBoxLayout>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "gui/app/services/GuiManagerServices.h"
#include "engine/group/NodeGroup.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/knobs/types/KnobPage.h"
#include "engine/node/Node.h"
#include "gui/panel/DockablePanel.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/panel/DockablePanelPrivate.h"
#include "gui/panes/FloatingWidget.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/widgets/SmallWidgets.h"
#include "gui/window/Gui.h"

// The pages of a panel as tabs, or straight in the body once paging is off.

namespace Ombrix {

namespace {

/// A tab bar on which the wheel scrolls the panel instead of switching tabs, and the viewer's frame keys step the
/// viewer as they do in the rest of the tab widget.
class NoWheelTabBar : public QTabBar {
public:
    explicit NoWheelTabBar(DockablePanelTabWidget* tabs) : QTabBar(tabs), _tabs(tabs) {}

protected:
    void wheelEvent(QWheelEvent* e) override { QWidget::wheelEvent(e); }
    void keyPressEvent(QKeyEvent* e) override {
        if (!_tabs->stepViewerOnFrameKey(e)) QTabBar::keyPressEvent(e);
    }

private:
    DockablePanelTabWidget* _tabs;
};

QString pageLabel(const KnobPageGuiPtr& page) {
    const KnobPagePtr knob = page ? page->pageKnob.lock() : nullptr;
    if (!knob) return QString();
    // A page given no label still has a tab to see and click: it shows the page's script name.
    const std::string label = knob->getLabel();
    return withLiteralAmpersands(QString::fromStdString(label.empty() ? knob->getName() : label));
}

/// Appends the page's tab, hidden while the page is secret.
void appendTab(QTabWidget* tabs, const KnobPageGuiPtr& page) {
    const int index = tabs->addTab(page->tab, pageLabel(page));
    const KnobPagePtr knob = page->pageKnob.lock();
    if (knob && knob->getIsSecret()) tabs->setTabVisible(index, false);
}

/// A page too narrow for its widest row: the row keeps its size, labels whole, and the page scrolls sideways, while
/// the panel and its header stay as wide as the bin. As tall as its page, the bar included when it shows.
class PageScroller : public QScrollArea {
public:
    PageScroller(QWidget* page, QWidget* parent) : QScrollArea(parent) {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(true);
        setWidget(page);
        viewport()->setAutoFillBackground(false);
        page->setAutoFillBackground(false);
        page->installEventFilter(this);
        horizontalScrollBar()->installEventFilter(this);
    }

    QSize sizeHint() const override { return hint(widget() ? widget()->sizeHint() : QSize()); }
    QSize minimumSizeHint() const override {
        const QSize page = widget() ? widget()->minimumSizeHint() : QSize();
        return QSize(0, hint(page).height());
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QScrollArea::resizeEvent(e);
        // Whether the bar shows follows the width: the height asked of the panel follows with it.
        if (e->oldSize().width() != e->size().width()) updateGeometry();
    }
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == horizontalScrollBar() && (e->type() == QEvent::Show || e->type() == QEvent::Hide))
            updateGeometry();
        // A row that shows or hides changes the page's height: the panel's follows, or the rows below it would go
        // under the next panel of the bin, or leave a gap there. The page itself sits in no layout that would tell.
        if (watched == widget() && e->type() == QEvent::LayoutRequest) updateGeometry();
        return QScrollArea::eventFilter(watched, e);
    }

private:
    QSize hint(QSize page) const {
        const QWidget* content = widget();
        const bool bar = content && content->minimumSizeHint().width() > width();
        if (bar) page.rheight() += horizontalScrollBar()->sizeHint().height();
        return page;
    }
};

}  // namespace

QWidget* DockablePanel::createPageTab(QWidget* mainWidget) const {
    return new PageScroller(mainWidget, mainWidget->parentWidget());
}

int DockablePanel::widthLackedByWidestPage() const {
    // The pages of a tab widget share the place of the page shown; the others are laid out when they show.
    const QWidget* shown = _imp->tabWidget ? _imp->tabWidget->currentWidget() : nullptr;
    int lacked = 0;
    for (const auto& entry : getPages()) {
        // A page without a tab to show, or a hidden one, asks for no room.
        const KnobPagePtr knob = entry.second->pageKnob.lock();
        if (!knob || knob->getIsSecret()) continue;
        if (_imp->tabWidget && _imp->tabWidget->indexOf(entry.second->tab) < 0) continue;
        const auto* scroller = qobject_cast<const QScrollArea*>(entry.second->tab);
        const QWidget* rows = scroller ? scroller->widget() : nullptr;
        if (!rows) continue;
        const int available = shown ? shown->width() : scroller->viewport()->width();
        lacked = std::max(lacked, rows->minimumSizeHint().width() - available);
    }
    return lacked;
}

DockablePanelTabWidget::DockablePanelTabWidget(Gui* gui, QWidget* parent) : QTabWidget(parent), _gui(gui) {
    setFocusPolicy(Qt::ClickFocus);
    auto* bar = new NoWheelTabBar(this);
    bar->setObjectName(QStringLiteral("PanelTabBar"));
    bar->setFocusPolicy(Qt::ClickFocus);
    setTabBar(bar);
    setObjectName(QStringLiteral("PanelTabBar"));
}

void DockablePanelTabWidget::keyPressEvent(QKeyEvent* e) {
    if (!stepViewerOnFrameKey(e)) QTabWidget::keyPressEvent(e);
}

bool DockablePanelTabWidget::stepViewerOnFrameKey(QKeyEvent* e) {
    // The viewer's previous and next frame keys step the viewer that the node graph selected last, never the tabs.
    // A matched key is taken even when there is no such viewer.
    if (auto* services = dynamic_cast<GuiManagerServices*>(appPTR)) {
        const Qt::KeyboardModifiers modifiers = e->modifiers();
        const bool previous = services->matchesKeybind("Player", "prev", modifiers, e->key());
        const bool next = !previous && services->matchesKeybind("Player", "next", modifiers, e->key());
        if (previous || next) {
            NodeGraph* graph = _gui ? _gui->getNodeGraph() : nullptr;
            if (ViewerTab* viewer = graph ? graph->getLastSelectedViewer() : nullptr) {
                if (previous)
                    viewer->previousFrame();
                else
                    viewer->nextFrame();
            }
            e->accept();
            return true;
        }
    }
    return false;
}

int DockablePanelTabWidget::chromeHeight() const {
    // The tab bar and the frame around the page, at least 20 pixels.
    return std::max(20, tabBar()->sizeHint().height() + 4);
}

QSize DockablePanelTabWidget::sizeHint() const {
    const QWidget* page = currentWidget();
    if (!page) return QSize(300, 100);
    return page->sizeHint() + QSize(0, chromeHeight());
}

QSize DockablePanelTabWidget::minimumSizeHint() const {
    const QWidget* page = currentWidget();
    if (!page) return QSize(300, 100);
    return page->minimumSizeHint() + QSize(0, chromeHeight());
}

RightClickableWidget::RightClickableWidget(DockablePanel* panel, QWidget* parent) : QWidget(parent), _panel(panel) {
    setObjectName(QStringLiteral("SettingsPanel"));
}

RightClickableWidget* RightClickableWidget::isParentSettingsPanelRecursive(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* found = qobject_cast<RightClickableWidget*>(w)) return found;
    return nullptr;
}

void RightClickableWidget::mousePressEvent(QMouseEvent* e) {
    const Qt::KeyboardModifiers mods = e->modifiers();
    const bool right = e->buttons() == Qt::RightButton && !(mods & (Qt::AltModifier | Qt::MetaModifier));
    const bool metaLeft = e->buttons() == Qt::LeftButton && (mods & Qt::MetaModifier) && !(mods & Qt::AltModifier);
    if ((right || metaLeft) && childAt(e->pos()) == nullptr) {
        Q_EMIT rightClicked(e->pos());
        e->accept();
        return;
    }
    QWidget::mousePressEvent(e);
}

void RightClickableWidget::keyPressEvent(QKeyEvent* e) {
    // A panel without a header (a script's panel or dialog) has no way to be opened again: Escape is its window's.
    if (e->key() == Qt::Key_Escape && _panel && _panel->getHeaderWidget()) {
        // Taken here: passed on, it would reach the window, which closes the panel under the pointer as well.
        Q_EMIT escapePressed();
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

void RightClickableWidget::enterEvent(QEvent* e) {
    // The panel under the mouse takes the keys, unless the user is working in another field.
    static const char* const passive[] = {"Ombrix::ViewerGL", "Ombrix::CurveWidget", "Ombrix::Histogram",
                                          "Ombrix::NodeGraph", "QToolButton"};
    QWidget* focused = QApplication::focusWidget();
    bool take = !focused || focused->objectName() == QLatin1String("Properties");
    for (const char* name : passive) take = take || (focused && focused->inherits(name));
    if (take) setFocus(Qt::OtherFocusReason);
    QWidget::enterEvent(e);
}

QWidget* DockablePanel::getPagesContainer() const {
    return _imp->tabWidget ? static_cast<QWidget*>(_imp->tabWidget) : const_cast<DockablePanel*>(this);
}

QWidget* DockablePanel::createPageMainWidget(QWidget* parent) const {
    auto* widget = new RightClickableWidget(const_cast<DockablePanel*>(this), parent);
    connect(widget, &RightClickableWidget::rightClicked, this, &DockablePanel::onRightClickMenuRequested);
    connect(widget, &RightClickableWidget::escapePressed, this, &DockablePanel::closePanel);
    widget->setFocusPolicy(Qt::NoFocus);
    return widget;
}

QWidget* DockablePanel::createKnobHorizontalFieldContainer(QWidget* parent) const {
    return createPageMainWidget(parent);
}

void DockablePanel::addPageToPagesContainer(const KnobPageGuiPtr& page) {
    if (_imp->tabWidget)
        appendTab(_imp->tabWidget, page);
    else
        _imp->horizLayout->addWidget(page->tab);
}

void DockablePanel::removePageFromContainer(const KnobPageGuiPtr& page) {
    if (!_imp->tabWidget) return;
    const int index = _imp->tabWidget->indexOf(page->tab);
    if (index >= 0) _imp->tabWidget->removeTab(index);
}

void DockablePanel::setPagesOrder(const std::list<KnobPageGuiPtr>& pages, const KnobPageGuiPtr& currentPage,
                                  bool restorePageIndex) {
    if (!_imp->tabWidget) return;
    const QSignalBlocker blocker(_imp->tabWidget);
    _imp->tabWidget->clear();
    int index = 0, i = 0, toSelect = 0;
    for (const KnobPageGuiPtr& page : pages) {
        appendTab(_imp->tabWidget, page);
        if (restorePageIndex && page == currentPage) toSelect = i;
        ++i;
    }
    index = toSelect;
    if (index < static_cast<int>(pages.size())) _imp->tabWidget->setCurrentIndex(index);
}

void DockablePanel::onPageLabelChanged(const KnobPageGuiPtr& page) {
    if (!_imp->tabWidget || !page) return;
    const int index = _imp->tabWidget->indexOf(page->tab);
    if (index >= 0) _imp->tabWidget->setTabText(index, pageLabel(page));
}

void DockablePanel::onPageActivated(const KnobPageGuiPtr& page) {
    if (!page || !_imp->tabWidget) return;
    const int index = _imp->tabWidget->indexOf(page->tab);
    if (index >= 0) _imp->tabWidget->setCurrentIndex(index);
}

void DockablePanel::refreshCurrentPage() { onPageIndexChanged(_imp->tabWidget ? _imp->tabWidget->currentIndex() : 0); }

void DockablePanel::onPageIndexChanged(int index) {
    if (!_imp->tabWidget) return;
    QWidget* widget = _imp->tabWidget->widget(index);
    for (const auto& entry : getPages()) {
        if (entry.second->tab != widget) continue;
        setCurrentPageTellingLater(entry.second);
        const NodePtr node = _imp->node();
        if (node && node->hasOverlay()) {
            if (const AppInstancePtr app = _imp->holder->getApp()) app->redrawAllViewers();
        }
    }
    // The panel's height follows the page shown.
    _imp->tabWidget->updateGeometry();
    updateGeometry();
    // So does the window of a floating panel, which no layout tells: it grows to show a taller page whole, as far as
    // the screen allows, and keeps the height the user gave it otherwise.
    FloatingWidget* window = _imp->floating ? _imp->floatingWidget.data() : nullptr;
    if (window && window->isVisible() && !_imp->minimized) {
        // The widgets between the tabs and the panel still hold the wish of the page shown before.
        for (QWidget* between : {_imp->rightContainer, _imp->horizContainer})
            if (between) between->updateGeometry();
        int height = window->sizeFor(sizeHint()).height();
        if (const QScreen* screen = window->screen()) height = std::min(height, screen->availableGeometry().height());
        if (height > window->height()) window->resize(window->width(), height);
    }
}

void DockablePanel::turnOffPages() {
    _imp->pagingEnabled = false;
    // Forgotten before it goes, so that the change of tab it may announce finds no tab widget.
    QTabWidget* tabs = _imp->tabWidget;
    _imp->tabWidget = nullptr;
    delete tabs;
    setFrameShape(QFrame::NoFrame);
}

void DockablePanel::onKnobsInitialized() {
    if (_imp->tabWidget) _imp->rightContainerLayout->addWidget(_imp->tabWidget);
    if (QWidget* roto = initializeRotoPanel()) _imp->rightContainerLayout->addWidget(roto);
    _imp->trackerPanel = initializeTrackerPanel();
    if (_imp->trackerPanel) {
        if (_imp->tabWidget && _imp->tabWidget->count() > 0) {
            QWidget* first = _imp->tabWidget->widget(0);
            if (auto* scroller = qobject_cast<QScrollArea*>(first)) first = scroller->widget();
            if (auto* grid = first ? qobject_cast<QGridLayout*>(first->layout()) : nullptr)
                grid->addWidget(_imp->trackerPanel, grid->rowCount(), 0, 1, 2);
        } else {
            _imp->rightContainerLayout->addWidget(_imp->trackerPanel);
        }
    }
    initializeExtraGui(_imp->rightContainerLayout);

    // The inner nodes of a Python plug-in that was not opened for editing cannot be changed.
    if (const NodePtr node = getPanelNode()) {
        auto* group = dynamic_cast<NodeGroup*>(node->getGroup().get());
        const NodePtr groupNode = group ? group->getNode() : nullptr;
        if (groupNode && groupNode->isPyPlug() && !groupNode->hasPyPlugBeenEdited()) setEditable(false);
    }
}

void DockablePanel::onKnobsRecreated() {
    // A reader or a writer rebuilds its parameters when another file makes it embed another plug-in.
    refreshDescribedPlugin();
    // While the button says the unchanged parameters are hidden, the new widgets follow it: the rows hidden before
    // are shown back, then every unchanged one, new or not, is hidden again.
    if (_imp->hideUnmodifiedButton && _imp->hideUnmodifiedButton->isChecked()) {
        onHideUnmodifiedButtonClicked(false);
        onHideUnmodifiedButtonClicked(true);
    }
}

}  // namespace Ombrix
