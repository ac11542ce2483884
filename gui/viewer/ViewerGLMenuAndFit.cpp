// OpenGL first: Qt's widget header brings the system's own declarations otherwise.
#include "engine/base/gl/OpenGL.h"

#include <QAction>
#include <QCursor>
#include <QFontMetrics>

#include "engine/project/Project.h"
#include "engine/viewer/ViewerInstance.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/viewer/ViewerGL.h"
#include "gui/viewer/ViewerGLPrivate.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/viewer/ViewerTabPrivate.h"
#include "gui/widgets/Menu.h"
#include "gui/window/Gui.h"

namespace Ombrix {

// ---- Fitting and resizing --------------------------------------------------------------------------------------

void ViewerGL::fitImageToFormat() {
    const RectD format = _imp->inputTextures[0].format;
    double oldZoom, newZoom;
    {
        const std::lock_guard<std::mutex> lock(_imp->projectionMutex);
        oldZoom = _imp->projection.zoomFactor;
        if (!_imp->projection.fit(format)) return;
        newZoom = _imp->projection.zoomFactor;
        _imp->zoomedOrPannedSinceLastFit = false;
    }
    _imp->lastPanPosition = QPoint(0, 0);
    if (newZoom != oldZoom) {
        const int percent = static_cast<int>(newZoom * 100);
        Q_EMIT zoomChanged(percent == 0 ? 1 : percent);
    }
    ViewerTab* pane = _imp->viewerPane;
    if (pane && pane->isViewersSynchroEnabled()) pane->synchronizeOtherViewersProjection();
    if (pane && mipMapLevelForZoom(oldZoom) != mipMapLevelForZoom(newZoom)) pane->clearTimelineCacheLine();
    checkIfViewPortRoIValidOrRender();
    update();
}

void ViewerGL::resizeGL(int width, int height) {
    if (width == 0 || height == 0) return;
    glViewport(0, 0, width, height);
    int oldWidth, oldHeight;
    bool zoomedOrPanned;
    {
        const std::lock_guard<std::mutex> lock(_imp->projectionMutex);
        ViewerProjection& p = _imp->projection;
        oldWidth = static_cast<int>(p.screenWidth);
        oldHeight = static_cast<int>(p.screenHeight);
        if (width >= 1 && height >= 1) {
            if (p.screenHeight > 0) p.bottom += (p.screenHeight - height) / p.zoomFactor;
            p.screenWidth = width;
            p.screenHeight = height;
        } else {
            p.screenWidth = p.screenHeight = 0;
        }
        zoomedOrPanned = _imp->zoomedOrPannedSinceLastFit;
    }
    _imp->pointerState = ePointerStateIdle;
    ViewerTab* pane = _imp->viewerPane;
    const bool loading = pane && pane->priv().isProjectLoading();
    if (!zoomedOrPanned && !loading) fitImageToFormat();
    ViewerInstance* node = getInternalNode();
    if (loading || !node || !node->getUiContext() || (width == oldWidth && height == oldHeight)) return;
    node->renderCurrentFrame(true);
    if (_imp->persistentMessages.isEmpty()) update();
    else updatePersistentMessageToWidth(width - 20);
}

// ---- Menu and toggles ------------------------------------------------------------------------------------------

void ViewerGL::populateMenu() {
    Menu* menu = _imp->contextMenu;
    menu->clear();
    ViewerTab* pane = _imp->viewerPane;
    QAction* wipe = menu->addAction(tr("Toggle Wipe"));
    wipe->setCheckable(true);
    connect(wipe, &QAction::triggered, this, &ViewerGL::toggleWipe);
    QAction* centre = menu->addAction(tr("Center Wipe on Mouse"));
    connect(centre, &QAction::triggered, this, &ViewerGL::centerWipe);
    QAction* overlays = nullptr;
    if (pane) {
        connect(menu->addAction(tr("Previous Layer")), &QAction::triggered, pane, &ViewerTab::previousLayer);
        connect(menu->addAction(tr("Next Layer")), &QAction::triggered, pane, &ViewerTab::nextLayer);
        connect(menu->addAction(tr("Switch Input A and B")), &QAction::triggered, pane, &ViewerTab::switchInputAAndB);
        auto* showHide = new Menu(menu);
        showHide->setTitle(tr("Show/Hide"));
        menu->addMenu(showHide);
        const std::pair<const char*, void (ViewerTab::*)()> entries[] = {
            {"Show/Hide Player", &ViewerTab::togglePlayerVisibility},
            {"Show/Hide Timeline", &ViewerTab::toggleTimelineVisibility},
            {"Show/Hide Info Bar", &ViewerTab::toggleInfobarVisbility},
            {"Show/Hide Left Toolbar", &ViewerTab::toggleLeftToolbarVisiblity},
            {"Show/Hide Right Toolbar", &ViewerTab::toggleRightToolbarVisibility},
            {"Show/Hide Top Toolbar", &ViewerTab::toggleTopToolbarVisibility},
            {"Show All", &ViewerTab::showAllToolbars},
            {"Hide All", &ViewerTab::hideAllToolbars},
        };
        for (const auto& [label, slot] : entries) {
            connect(showHide->addAction(tr(label)), &QAction::triggered, pane, slot);
        }
    }
    overlays = menu->addAction(tr("Show/Hide Overlays"));
    overlays->setCheckable(true);
    connect(overlays, &QAction::triggered, this, &ViewerGL::toggleOverlays);
    // The marks follow the state each time the menu opens, not only when it was built.
    connect(menu, &QMenu::aboutToShow, this, [this, wipe, overlays] {
        wipe->setChecked(getCompositingOperator() != eViewerCompositingOperatorNone);
        overlays->setChecked(_imp->overlayEnabled);
    });
}

void ViewerGL::toggleWipe() {
    ViewerTab* pane = _imp->viewerPane;
    if (!pane) return;
    if (pane->getCompositingOperator() != eViewerCompositingOperatorNone) {
        pane->setCompositingOperator(eViewerCompositingOperatorNone);
    } else {
        const ViewerCompositingOperatorEnum previous = pane->getCompositingOperatorPrevious();
        pane->setCompositingOperator(previous == eViewerCompositingOperatorNone ? eViewerCompositingOperatorWipeUnder
                                                                                : previous);
    }
}

void ViewerGL::centerWipe() {
    const QPointF p = toZoomCoordinates(QPointF(mapFromGlobal(QCursor::pos())));
    {
        const std::lock_guard<std::mutex> lock(_imp->wipeMutex);
        _imp->wipeCenter = p;
    }
    update();
}

// ---- Persistent message ------------------------------------------------------------------------------------------

void ViewerGL::updatePersistentMessage() {
    updatePersistentMessageToWidth(width() - 20);
}

void ViewerGL::updatePersistentMessageToWidth(int /*width*/) {
    // The banner lists the persistent messages of the nodes whose panels are open; until the window keeps that
    // list of node panels the banner stays empty.
    _imp->persistentMessages.clear();
    _imp->persistentMessageVisible = false;
    update();
}

void ViewerGL::drawPersistentMessage() {}

// ---- Text ------------------------------------------------------------------------------------------------------

void ViewerGL::renderText(double x, double y, const QString& text, const QColor& colour, const QFont& font,
                          int flags) {
    if (text.isEmpty() || !_imp->glInitialized) return;
    ViewerProjection p;
    {
        const std::lock_guard<std::mutex> lock(_imp->projectionMutex);
        p = _imp->projection;
    }
    if (!(p.bottom < p.top()) || !(p.left < p.left + p.visibleWidth()) || width() <= 0 || height() <= 0) return;
    // Canonical units per screen pixel; the glyphs are cached per context and font, not remade per frame.
    const double sx = p.visibleWidth() / width(), sy = p.visibleHeight() / height();
    _imp->textRenderer.renderText(static_cast<float>(x), static_cast<float>(y), static_cast<float>(sx),
                                  static_cast<float>(sy), text, colour, font, flags);
}

}  // namespace Ombrix
