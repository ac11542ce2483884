// Dragging a tab out of its pane into another pane, a split of one, or a new floating window.

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <algorithm>

#include "gui/panes/FloatingWidget.h"
#include "gui/panes/PaneGeometry.h"
#include "gui/panes/PanelWidget.h"
#include "gui/panes/TabBar.h"
#include "gui/panes/TabWidget.h"
#include "gui/panes/TabWidgetPrivate.h"
#include "gui/window/Gui.h"
#include "gui/window/StyleSheet.h"

namespace Ombrix {

namespace {

/// The pane of `gui` under a global point, and the innermost widget there. A pane of another project's window counts
/// as none: a panel belongs to the window of its project.
TabWidget* paneAt(Gui* gui, const QPoint& globalPos, QWidget** under) {
    *under = QApplication::widgetAt(globalPos);
    for (QWidget* widget = *under; widget; widget = widget->parentWidget()) {
        TabWidget* pane = qobject_cast<TabWidget*>(widget);
        if (auto* rect = qobject_cast<TransparentDropRect*>(widget)) pane = rect->getPane();
        if (pane) return pane->getGui() == gui ? pane : nullptr;
    }
    return nullptr;
}

void hideDropRects(const std::list<TabWidget*>& panes) {
    for (TabWidget* pane : panes) {
        if (pane->isDrawingDropRect() || pane->getDropRectType() != TabWidget::eDropRectNone) {
            pane->setDrawDropRect(TabWidget::eDropRectNone, false);
        }
    }
}

}  // namespace

void TabWidget::startDragTab(int index) {
    PanelWidget* panel = tabAt(index);
    Gui* gui = getGui();
    if (!panel || !gui) return;
    QString scriptName;
    bool current = false;
    {
        std::lock_guard<std::mutex> guard(_imp->lock);
        if (index < static_cast<int>(_imp->tabs.size()) && _imp->tabs[index].second) {
            scriptName = _imp->tabs[index].second->getScriptName();
            current = _imp->tabs[index].first == _imp->currentPanel;
        }
    }
    QWidget* widget = panel->getWidget();
    if (widget) reparentKeepingStyle(widget, this);
    gui->startDragPanel(panel, this, scriptName, index, current);
    removeTab(index, false);
    if (widget) widget->hide();
}

bool TabWidget::stopDragTab(const QPoint& globalPos) {
    Gui* gui = getGui();
    if (!gui) return false;
    // The drag ends before a floating window left empty closes: the pane, closed while it carried the tab, would
    // hand the tab on.
    QSize size(-1, -1);
    PanelWidget* panel = gui->stopDragPanel(&size);
    if (count() == 0) _imp->closeEmptyFloatingPane();
    if (!panel) {
        // The panel went during the drag: the zone that a pane shows for it goes too.
        hideDropRects(gui->getPanes_mt_safe());
        return false;
    }

    ScriptObject* object = nullptr;
    for (const auto& entry : gui->getRegisteredTabs()) {
        if (entry.second.first == panel) object = entry.second.second;
    }
    // A panel that the registry does not know (a second viewer of the same name, in a group) goes back here.
    if (!object) object = panel;

    const std::list<TabWidget*> panes = gui->getPanes_mt_safe();
    bool closedThisPane = false;
    QWidget* under = nullptr;
    TabWidget* found = paneAt(gui, globalPos, &under);
    // A pane that went as the drag ended (that of a floating window left empty) may still show under the point, or
    // its drop zone may: it takes no tab.
    if (found && std::find(panes.begin(), panes.end(), found) == panes.end()) found = nullptr;
    if (found) {
        TabWidget* target = found;
        const QPoint local = found->mapFromGlobal(globalPos);
        const QSize area = found->size();
        // A drop on a half gives the panel a pane of its own on that side, the pane's tabs keeping the other half.
        switch (dropZoneAt(local.x(), local.y(), area.width(), area.height())) {
            case eDropRectLeftHalf:
                target = found->splitInternal(true, Qt::Horizontal, true);
                break;
            case eDropRectRightHalf:
                target = found->splitInternal(true, Qt::Horizontal);
                break;
            case eDropRectTopHalf:
                target = found->splitInternal(true, Qt::Vertical, true);
                break;
            case eDropRectBottomHalf:
                target = found->splitInternal(true, Qt::Vertical);
                break;
            default:
                break;
        }
        if (!target) target = found;
        if (!target->appendTab(QIcon(), panel, object)) appendTab(QIcon(), panel, object);
    } else {
        auto* window = new FloatingWidget(gui, gui);
        auto* pane = new TabWidget(gui, window);
        gui->registerPane(pane);
        pane->setObjectName_mt_safe(gui->getAvailablePaneName());
        pane->appendTab(QIcon(), panel, object);
        window->setWidget(pane);
        if (size.isValid()) window->resize(size);
        // At the drop point, as far as the screen holds the window whole: as a floated pane opens, and as the layout
        // restores it.
        window->moveNear(QRect(globalPos, window->size()));
        gui->registerFloatingWindow(window);
        gui->checkNumberOfNonFloatingPanes();
        if (isClosable() && count() == 0) {
            closePane();
            closedThisPane = true;
        }
    }
    hideDropRects(panes);
    return closedThisPane;
}

void TabWidget::setDrawDropRect(DropRectType type, bool draw) {
    TransparentDropRect* rect = _imp->dropRect;
    if (draw == isDrawingDropRect() && type == rect->getDropType()) return;
    rect->setDropType(type);
    if (type == eDropRectNone) {
        _imp->drawDropRect = draw;
        rect->hide();
        return;
    }
    rect->update();
    _imp->drawDropRect = draw;
    if (draw) {
        rect->resize(size());
        if (!rect->isVisible()) {
            rect->show();
            window()->activateWindow();
        }
        rect->move(mapToGlobal(QPoint(0, 0)));
    } else {
        rect->hide();
    }
}

void TabWidget::dropEvent(QDropEvent* event) {
    event->accept();
    Gui* gui = getGui();
    const QString name = QString::fromUtf8(event->mimeData()->data("Tab"));
    PanelWidget* panel = nullptr;
    ScriptObject* object = nullptr;
    if (gui) gui->findExistingTab(name.toStdString(), &panel, &object);
    if (panel && object) {
        switch (getDropRectType()) {
            case eDropRectRightHalf:
                moveTab(panel, object, splitInternal(true, Qt::Horizontal));
                break;
            case eDropRectLeftHalf: {
                TabWidget* left = splitInternal(true, Qt::Horizontal, true);
                moveTab(panel, object, left ? left : this);
                break;
            }
            default:
                moveTab(panel, object, this);
                break;
        }
    }
    _imp->drawDropRect = false;
    setFrameShape(QFrame::NoFrame);
    update();
}

}  // namespace Ombrix
