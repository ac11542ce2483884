// OpenGL first: Qt's widget header brings the system's own declarations otherwise.
#include "engine/base/gl/OpenGL.h"

#include <QAction>
#include <QCoreApplication>
#include <tuple>
#include <QCursor>
#include <QFontMetrics>

#include "engine/project/Project.h"
#include "engine/node/Node.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/shortcuts/ActionWithShortcut.h"
#include "gui/panel/NodeSettingsPanel.h"
#include "engine/viewer/ViewerInstance.h"
#include "engine/viewer/ViewerSettings.h"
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
    if (pane && mipMapLevelFromZoomFactor(oldZoom) != mipMapLevelFromZoomFactor(newZoom)) pane->clearTimelineCacheLine();
    checkIfViewPortRoIValidOrRender();
    update();
}

void ViewerGL::resizeGL(int width, int height) {
    if (width == 0 || height == 0) return;
    glViewport(0, 0, width, height);
    ViewerTab* pane = _imp->viewerPane;
    const bool loading = pane && pane->priv().isProjectLoading();
    int oldWidth, oldHeight;
    bool zoomedOrPanned;
    {
        const std::lock_guard<std::mutex> lock(_imp->projectionMutex);
        ViewerProjection& p = _imp->projection;
        oldWidth = static_cast<int>(p.screenWidth);
        oldHeight = static_cast<int>(p.screenHeight);
        if (width >= 1 && height >= 1) {
            // A resize keeps the top edge of the view where it was. While a project loads, the panes take their
            // places and tool bars show after the view that the project stored has been set, so its bottom-left
            // corner stays as stored: keeping the top would push the picture down by every tool bar that shows.
            // So does a view set and not yet shown, which a project's panes may still resize after its load.
            const bool keepBottom = loading || _imp->viewUnseen;
            if (p.screenHeight > 0 && !keepBottom) p.bottom += (p.screenHeight - height) / p.zoomFactor;
            p.screenWidth = width;
            p.screenHeight = height;
        } else {
            p.screenWidth = p.screenHeight = 0;
        }
        zoomedOrPanned = _imp->zoomedOrPannedSinceLastFit;
    }
    _imp->pointerState = ePointerStateIdle;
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
    // The sub-menus are children of the menu, which clearing leaves in place.
    for (QMenu* sub : menu->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)) delete sub;
    ViewerTab* pane = _imp->viewerPane;
    // Each entry is a viewer shortcut of its own and shows its current key.
    const auto entry = [](const char* id, const char* label, QMenu* parent) {
        auto* action = new ActionWithShortcut("Viewer", id, label, parent);
        parent->addAction(action);
        return static_cast<QAction*>(action);
    };
    QAction* wipe = entry("toggleWipe", "Toggle Wipe", menu);
    wipe->setCheckable(true);
    connect(wipe, &QAction::triggered, this, &ViewerGL::toggleWipe);
    // Picked from the menu, the pointer is over the entry: the wipe goes where the menu was asked for.
    connect(entry("centerWipe", "Center Wipe on Mouse", menu), &QAction::triggered, this,
            [this] { centerWipeAt(_imp->contextMenuPosition); });
    if (pane) {
        connect(entry("prevLayer", "Previous Layer", menu), &QAction::triggered, pane, &ViewerTab::previousLayer);
        connect(entry("nextLayer", "Next Layer", menu), &QAction::triggered, pane, &ViewerTab::nextLayer);
        connect(entry("switchAB", "Switch Input A and B", menu), &QAction::triggered, pane,
                &ViewerTab::switchInputAAndB);
        auto* showHide = new Menu(menu);
        showHide->setTitle(QCoreApplication::translate("QGLWidget", "Show/Hide"));
        menu->addMenu(showHide);
        const std::tuple<const char*, const char*, void (ViewerTab::*)()> entries[] = {
            {"hidePlayer", "Show/Hide Player", &ViewerTab::togglePlayerVisibility},
            {"hideTimeline", "Show/Hide Timeline", &ViewerTab::toggleTimelineVisibility},
            {"hideInfo", "Show/Hide Info Bar", &ViewerTab::toggleInfobarVisbility},
            {"hideLeft", "Show/Hide Left Toolbar", &ViewerTab::toggleLeftToolbarVisiblity},
            {"hideRight", "Show/Hide Right Toolbar", &ViewerTab::toggleRightToolbarVisibility},
            {"hideTop", "Show/Hide Top Toolbar", &ViewerTab::toggleTopToolbarVisibility},
            {"showAll", "Show All", &ViewerTab::showAllToolbars},
            {"hideAll", "Hide All", &ViewerTab::hideAllToolbars},
        };
        for (const auto& [id, label, slot] : entries) {
            connect(entry(id, label, showHide), &QAction::triggered, pane, slot);
        }
    }
    QAction* overlays = entry("hideOverlays", "Show/Hide Overlays", menu);
    overlays->setCheckable(true);
    connect(overlays, &QAction::triggered, this, &ViewerGL::toggleOverlays);
    // The marks follow the state each time the menu opens, not only when it was built.
    // The entries are the connection's context: a rebuilt menu leaves no call to the old ones.
    connect(menu, &QMenu::aboutToShow, wipe, [this, wipe, overlays] {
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
    pane->priv().noteSavedSettingEdited();
}

void ViewerGL::centerWipe() {
    centerWipeAt(mapFromGlobal(QCursor::pos()));
}

void ViewerGL::centerWipeAt(const QPoint& widgetPos) {
    const QPointF p = toZoomCoordinates(QPointF(widgetPos));
    {
        const std::lock_guard<std::mutex> lock(_imp->wipeMutex);
        _imp->wipeCenter = p;
        _imp->wipeIsDefault = false;
    }
    update();
}

// ---- Persistent message ------------------------------------------------------------------------------------------

void ViewerGL::updatePersistentMessage() {
    updatePersistentMessageToWidth(width() - 20);
}

void ViewerGL::updatePersistentMessageToWidth(int width) {
    ViewerTab* pane = _imp->viewerPane;
    Gui* gui = pane ? pane->getGui() : nullptr;
    // Without a window the previous lines stay.
    if (!gui) return;
    QStringList messages;
    int type = 0;
    for (DockablePanel* panel : gui->getVisiblePanels()) {
        auto* settings = dynamic_cast<NodeSettingsPanel*>(panel);
        const NodeGuiPtr item = settings ? settings->getNodeGui() : nullptr;
        const NodePtr node = item ? item->getNode() : nullptr;
        if (!node) continue;
        QString message;
        int messageType = 0;
        node->getPersistentMessage(&message, &messageType, true);
        if (message.isEmpty()) continue;
        // A single warning shows as a warning; anything more, or an error, as an error.
        type = messages.isEmpty() && messageType == eMessageTypeWarning ? 2 : 1;
        messages << message;
    }
    _imp->persistentMessageType = type;
    const QFontMetrics metrics(_imp->textFont);
    _imp->persistentMessages.clear();
    // The lines start 20 pixels in and keep as much room at their end.
    for (const QString& message : messages) {
        _imp->persistentMessages << wrapPersistentMessage(message, metrics, width - 20);
    }
    _imp->persistentMessageVisible = !_imp->persistentMessages.isEmpty();
    update();
}

void ViewerGL::drawPersistentMessage() {
    const int lines = _imp->persistentMessages.size();
    if (lines == 0) return;
    const int fh = QFontMetrics(_imp->textFont).height();
    ViewerProjection p;
    {
        const std::lock_guard<std::mutex> lock(_imp->projectionMutex);
        p = _imp->projection;
    }
    // The whole width of the widget, one band of fh + 10 pixels a line, from the top.
    const QPointF topLeft = p.toCanonical(QPointF(0, 0));
    const QPointF bottomRight = p.toCanonical(QPointF(p.screenWidth, lines * (fh + 10)));
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_CURRENT_BIT);
    glDisable(GL_BLEND);
    if (_imp->persistentMessageType == 1) glColor4f(0.5f, 0.f, 0.f, 1.f);
    else glColor4f(0.65f, 0.65f, 0.f, 1.f);
    glBegin(GL_POLYGON);
    glVertex2d(topLeft.x(), topLeft.y());
    glVertex2d(topLeft.x(), bottomRight.y());
    glVertex2d(bottomRight.x(), bottomRight.y());
    glVertex2d(bottomRight.x(), topLeft.y());
    glEnd();
    for (int i = 0; i < lines; ++i) {
        const QPointF at = p.toCanonical(QPointF(20, fh + 5 + i * (fh + 10)));
        renderText(at.x(), at.y(), _imp->persistentMessages[i], _imp->lightTextColour, _imp->textFont);
    }
    glPopAttrib();
}

QStringList wrapPersistentMessage(const QString& message, const QFontMetrics& metrics, int width) {
    // Tokens: the text up to each separator; a space, tab or newline is a token of its own, and '-', '.' or '/'
    // stays at the end of the text before it. A tab or newline reads as a space: the banner draws no control
    // character, so the words on either side would run together.
    QStringList tokens;
    QString token;
    for (const QChar c : message) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')) {
            tokens << token << QStringLiteral(" ");
            token.clear();
        } else if (c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLatin1Char('/')) {
            tokens << token + c;
            token.clear();
        } else {
            token += c;
        }
    }
    tokens << token;
    const int limit = std::max(1, width);
    QStringList lines;
    QString line;
    int used = 0;
    const auto close = [&] {
        const QString done = line.trimmed();
        if (!done.isEmpty()) lines << done;
        line.clear();
        used = 0;
    };
    for (QString t : tokens) {
        if (t.isEmpty()) continue;
        int w = metrics.horizontalAdvance(t);
        if (used + w > limit) close();
        // A token wider than a whole line is cut into pieces that fit, each on a line of its own.
        while (w > limit && t.size() > 1) {
            int n = 1;
            while (n < t.size() && metrics.horizontalAdvance(t.left(n + 1)) <= limit) ++n;
            lines << t.left(n);
            t = t.mid(n);
            w = metrics.horizontalAdvance(t);
        }
        // Spaces separate words within a line, never start one.
        if (line.isEmpty() && t.trimmed().isEmpty()) continue;
        line += t;
        used += w;
    }
    close();
    return lines;
}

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
