#include <algorithm>
#include <utility>

#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QVBoxLayout>

#include "engine/app/AppInstance.h"
#include "engine/base/time/TimeLine.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/node/Node.h"
#include "gui/curves/CurveEditor.h"
#include "gui/knobs/KnobGuiColor.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panel/DockablePanel.h"
#include "gui/panel/DockablePanelPrivate.h"
#include "gui/panes/FloatingWidget.h"
#include "gui/roto/MultiInstancePanel.h"
#include "gui/viewer/ViewerGL.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/window/Gui.h"

// Open or closed, docked or floating, expanded or minimised.

namespace Ombrix {

bool DockablePanel::isClosed() const {
    QMutexLocker lock(&_imp->isClosedMutex);
    return _imp->isClosed;
}

bool DockablePanel::isFloating() const { return _imp->floating; }

bool DockablePanel::isMinimized() const { return _imp->minimized; }

QWidget* DockablePanel::getFloatingWindow() const { return _imp->floatingWidget; }

void DockablePanel::setClosed(bool closed) {
    setVisible(!closed);
    setClosedInternal(closed);
}

void DockablePanel::setClosedInternal(bool closed) {
    if (!_imp->gui) return;
    {
        QMutexLocker lock(&_imp->isClosedMutex);
        if (_imp->isClosed == closed) return;
        _imp->isClosed = closed;
    }
    if (_imp->floating && closed) {
        // A floating panel closes into the bin: dock it, then close it there like any other. It takes no place
        // there from the open panels, so that docking it closes none of them.
        _imp->dockingClosed = true;
        floatPanel();
        _imp->dockingClosed = false;
        {
            QMutexLocker lock(&_imp->isClosedMutex);
            _imp->isClosed = closed;
        }
        if (closed) hide();
    }
    if (closed) {
        _imp->gui->removeVisibleDockablePanel(this);
        _imp->gui->buildTabFocusOrderPropertiesBin();
    } else {
        _imp->gui->addVisibleDockablePanel(this);
    }

    for (const auto& entry : getKnobsMapping())
        if (auto* color = dynamic_cast<KnobGuiColor*>(entry.second.get())) color->setPickingEnabled(false);

    if (const NodePtr node = getPanelNode()) {
        if (!closed) {
            const AppInstancePtr app = node->getApp();
            if (const TimeLinePtr timeline = app ? app->getTimeLine() : nullptr)
                _imp->holder->refreshAfterTimeChange(false, timeline->currentFrame());
        }
        // The curve editor and the dope sheet list the node, and its child instances, while its panel is open.
        NodesList nodes{node};
        node->getChildrenMultiInstance(&nodes);
        CurveEditor* curves = curveEditorOf(_imp->gui);
        for (const NodePtr& shown : nodes) {
            const auto item = std::dynamic_pointer_cast<NodeGui>(shown->getNodeGui());
            if (!item) continue;
            // An instance taken out of the table, whose step undo may still bring back, is no track to list.
            if (!closed && !shown->isActivated()) continue;
            if (closed) {
                if (curves) curves->removeNode(item.get());
                _imp->gui->removeNodeGuiFromDopeSheetEditor(item.get());
            } else {
                if (curves) curves->addNode(item);
                _imp->gui->addNodeGuiToDopeSheetEditor(item);
            }
        }
        if (const std::shared_ptr<MultiInstancePanel> panel = getMultiInstancePanel()) {
            // The time line shows the keys of the selected instances while the panel is open; it is told once,
            // with the last instance.
            const MultiInstancePanel::Instances& instances = panel->getInstances();
            int i = 0;
            for (const auto& [weak, selected] : instances) {
                const bool last = ++i == static_cast<int>(instances.size());
                const NodePtr instance = weak.lock();
                if (!instance) continue;
                if (closed)
                    instance->hideKeyframesFromTimeline(last);
                else if (selected)
                    instance->showKeyframesOnTimeline(last);
            }
        } else if (!closed) {
            node->showKeyframesOnTimeline(true);
        } else {
            node->hideKeyframesFromTimeline(true);
        }
    }
    Q_EMIT closeChanged(closed);
}

void DockablePanel::closePanel() {
    // A panel without a header, inside a script's panel or dialog, could not be opened again: its owner shows it.
    if (!_imp->headerWidget) return;
    close();
    setClosedInternal(true);
    if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
    // The viewers draw the overlays of the open panels only.
    if (_imp->gui)
        for (ViewerTab* viewer : _imp->gui->getViewersList())
            if (ViewerGL* gl = viewer->getViewer()) gl->redraw();
}

QWidget* DockablePanel::floatPanel() {
    const bool opening = !_imp->floating && isClosed();
    _imp->floating = !_imp->floating;
    if (opening) {
        // Floating a closed panel (a layout restore) opens it in full first, as the floating panel it is about to
        // be: it takes no place in the bin, and closes no docked panel to make one.
        setVisible(true);
        setClosedInternal(false);
    }
    {
        QMutexLocker lock(&_imp->isClosedMutex);
        _imp->isClosed = false;
    }
    if (_imp->floating) {
        const QSize size = sizeHint();
        // The window opens a step down and right of where the panel was in its bin, or under the pointer.
        const QPoint step(FloatingWidget::kOpeningStep, FloatingWidget::kOpeningStep);
        const QPoint from = isVisible() ? mapToGlobal(step) : QCursor::pos();
        // What the bin showed of the panel stays in sight: its pages scroll inside it, and do not all say how wide
        // they need to be.
        const QSize inBin = isVisible() ? this->size() : QSize();
        _imp->floatingWidget = new FloatingWidget(_imp->gui, _imp->gui);
        connect(_imp->floatingWidget, &FloatingWidget::closed, this, &DockablePanel::closePanel);
        if (_imp->container) _imp->container->removeWidget(this);
        _imp->floatingWidget->setWidget(this);
        // As large as the panel was in the bin or asks, in the window's style, with the frame around it, so that it
        // shows whole without scroll bars; yet no larger than the screen: a long panel's window would hold its lower
        // rows, and the window's own lower edge, out of reach. The pages scroll sideways in a narrow bin and do not
        // ask for the width of their rows: the window, laid out now, gives the widest one the width it lacks.
        QSize asked = size.expandedTo(inBin).expandedTo(sizeHint()).expandedTo(minimumSizeHint());
        asked.setWidth(std::max(asked.width(), width() + widthLackedByWidestPage()));
        const QSize wanted = _imp->floatingWidget->sizeFor(asked.expandedTo(QSize(300, 100)));
        const QScreen* screen = _imp->floatingWidget->screen();
        _imp->floatingWidget->resize(screen ? wanted.boundedTo(screen->availableGeometry().size()) : wanted);
        _imp->floatingWidget->moveNear(QRect(from, _imp->floatingWidget->size()));
        if (_imp->gui) _imp->gui->registerFloatingWindow(_imp->floatingWidget);
    } else {
        FloatingWidget* window = _imp->floatingWidget;
        if (window && _imp->gui) _imp->gui->unregisterFloatingWindow(window);
        if (window) window->removeEmbeddedWidget();
        if (_imp->gui && _imp->dockingClosed) {
            _imp->gui->insertAtTopOfBin(this, false);
        } else if (_imp->gui) {
            _imp->gui->addVisibleDockablePanel(this);
        } else if (_imp->container) {
            _imp->container->insertWidget(0, this);
        }
        show();
        if (window) window->deleteLater();
        _imp->floatingWidget = nullptr;
        _imp->floatingHeightBeforeMinimize = 0;
    }
    if (_imp->gui) _imp->gui->buildTabFocusOrderPropertiesBin();
    return _imp->floatingWidget;
}

void DockablePanel::minimizeOrMaximize(bool toggled) {
    _imp->minimized = toggled;
    if (toggled)
        Q_EMIT minimized();
    else
        Q_EMIT maximized();
    _imp->rightContainer->setVisible(!toggled);
    if (FloatingWidget* window = _imp->floating ? _imp->floatingWidget.data() : nullptr) {
        // The window of a floating panel follows: down to the header while the panel is minimised, back to the
        // height it had once it is expanded, rather than keep an empty body under the header.
        // The panel's wish follows the pages shown or hidden once the layouts have heard of it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (toggled) {
            if (!_imp->floatingHeightBeforeMinimize) _imp->floatingHeightBeforeMinimize = window->height();
            window->resize(window->width(), window->sizeFor(sizeHint()).height());
        } else {
            int height = std::exchange(_imp->floatingHeightBeforeMinimize, 0);
            if (!height) {
                height = window->sizeFor(sizeHint()).height();
                if (const QScreen* screen = window->screen())
                    height = std::min(height, screen->availableGeometry().height());
            }
            window->resize(window->width(), height);
        }
    }
    if (_imp->minimize && _imp->minimize->isChecked() != toggled) {
        const QSignalBlocker blocker(_imp->minimize);
        _imp->minimize->setChecked(toggled);
    }
    if (_imp->gui) _imp->gui->buildTabFocusOrderPropertiesBin();
    update();
}

}  // namespace Ombrix
