// OpenGL first: Qt's widget header brings the system's own declarations otherwise.
#include "engine/base/gl/OpenGL.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPointer>
#include <QTabletEvent>
#include <QWheelEvent>
#include <cmath>
#include <sys/time.h>

#include "engine/app/AppInstance.h"
#include "engine/effect/EffectTypes.h"
#include "engine/node/Node.h"
#include "engine/output/RenderEngine.h"
#include "engine/project/Project.h"
#include "engine/viewer/ViewerInstance.h"
#include "engine/viewer/ViewerSettings.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/app/GuiApplicationManager.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/shortcuts/ShortcutRegistry.h"
#include "gui/overlays/InfoViewerWidget.h"
#include "gui/viewer/OnScreenUpdates.h"
#include "gui/viewer/ViewerGL.h"
#include "gui/viewer/ViewerGLPrivate.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/viewer/ViewerTabPrivate.h"
#include "gui/widgets/Menu.h"
#include "gui/window/Gui.h"

namespace Ombrix {

namespace {

// Each level halves the scale, so level 3 gives 1 / 8 = 0.125. The cap at 20 keeps the shift
// within an int for large levels.
RenderScale scaleForLevel(unsigned level) {
    const double s = 1. / (1 << std::min(level, 20u));
    return RenderScale(s, s);
}

// Without a pane the answer is false, so a viewer with no pane counts as one whose project has
// loaded.
bool projectIsLoading(ViewerTab* pane) {
    return pane && pane->priv().isProjectLoading();
}

/// The drag a left press at canonical `P` starts on the handles of the user region `r`, idle when it misses them;
/// `px` and `py` are one screen pixel in canonical units.
PointerStateEnum userRoIHandleAt(const RectD& r, const QPointF& P, double px, double py) {
    // Half the length cut from each end of an edge's strip, which leaves the corners to their own
    // handles. With one unit a pixel, a region 100 wide gives min(16, 90) / 2 = 8, so the strip
    // runs from x1 + 8 to x2 - 8. A region 14 wide gives min(16, 4) / 2 = 2. Below a width of 10
    // the value turns negative and the strip reaches past the corners instead.
    const double ex = std::min(16 * px, r.x2 - r.x1 - 10) / 2., ey = std::min(16 * py, r.y2 - r.y1 - 10) / 2.;
    const double mx = (r.x1 + r.x2) / 2., my = (r.y1 + r.y2) / 2.;
    // Half-open, so a point exactly at c + d misses while one at c - d hits.
    const auto within = [](double v, double c, double d) { return c - d <= v && v < c + d; };
    const bool alongX = r.x1 + ex <= P.x() && P.x() < r.x2 - ex, alongY = r.y1 + ey <= P.y() && P.y() < r.y2 - ey;
    // The first hit wins, so the order matters. In a region from 0 to 100 with one unit a pixel,
    // (10, 3) lies on the bottom strip and drags that edge, though it is also within 15 of the
    // corner; (3, 3) is outside both strips and falls through to the bottom-left corner.
    if (within(P.y(), r.y1, 8 * py) && alongX) return ePointerStateRoIBottomEdge;
    if (within(P.x(), r.x1, 8 * px) && alongY) return ePointerStateRoILeftEdge;
    if (within(P.x(), r.x2, 8 * px) && alongY) return ePointerStateRoIRightEdge;
    if (within(P.y(), r.y2, 8 * py) && alongX) return ePointerStateRoITopEdge;
    // Tested before the corners: in a region only a few pixels wide the handles overlap, and a
    // press on the overlap moves the region instead of resizing it.
    if (within(P.x(), mx, 15 * px) && within(P.y(), my, 15 * py)) return ePointerStateRoIMove;
    if (within(P.x(), r.x1, 15 * px) && within(P.y(), r.y2, 15 * py)) return ePointerStateRoITopLeft;
    if (within(P.x(), r.x2, 15 * px) && within(P.y(), r.y2, 15 * py)) return ePointerStateRoITopRight;
    if (within(P.x(), r.x1, 15 * px) && within(P.y(), r.y1, 15 * py)) return ePointerStateRoIBottomLeft;
    if (within(P.x(), r.x2, 15 * px) && within(P.y(), r.y1, 15 * py)) return ePointerStateRoIBottomRight;
    return ePointerStateIdle;
}

/// Watches, while it lives, for the release of `button` anywhere in the program: a menu opened on a press takes that
/// press's release, which its widget then never hears.
class ReleaseWatch : public QObject {
public:
    explicit ReleaseWatch(Qt::MouseButton button) : _button(button) {
        // A filter on the application object sees events before the widgets they are meant for, so
        // a release that goes to a menu is seen as well.
        QCoreApplication::instance()->installEventFilter(this);
    }
    // The filter must go with the object, which is made on the stack around a single call.
    ~ReleaseWatch() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool seen() const { return _seen; }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        // The event's type is checked first, which is what makes the cast to a mouse event valid.
        if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == _button) _seen = true;
        // False lets the event go on to its receiver: the watch observes and swallows nothing.
        return false;
    }

private:
    const Qt::MouseButton _button;
    bool _seen = false;
};

/// The cursor that shows which way a handle of the user region drags; the arrow for anything else.
Qt::CursorShape userRoICursor(PointerStateEnum handle) {
    switch (handle) {
        case ePointerStateRoITopEdge:
        case ePointerStateRoIBottomEdge: return Qt::SizeVerCursor;
        case ePointerStateRoILeftEdge:
        case ePointerStateRoIRightEdge: return Qt::SizeHorCursor;
        case ePointerStateRoIMove: return Qt::SizeAllCursor;
        // Opposite corners share a cursor because they drag along the same diagonal.
        case ePointerStateRoITopLeft:
        case ePointerStateRoIBottomRight: return Qt::SizeFDiagCursor;
        case ePointerStateRoITopRight:
        case ePointerStateRoIBottomLeft: return Qt::SizeBDiagCursor;
        // The arrow doubles as the answer "no handle"; penMotionInternal compares against it to
        // tell whether a handle is being dragged or hovered.
        default: return Qt::ArrowCursor;
    }
}

/// Whether a render may show something: an image is shown, or an input is connected whose image a region of
/// interest beside it left out. Edits of the region then render, so that the image comes back with them.
bool mayShowImage(const ViewerGL& viewer, ViewerInstance* node) {
    if (viewer.displayingImage()) return true;
    // An index of -1 means no input. Without a node both keep it and the answer is false.
    int a = -1, b = -1;
    if (node) node->getActiveInputs(a, b);
    return a != -1 || b != -1;
}

/// The cursor shown over the viewer while colour parameters wait for a pick.
QCursor colourPickerCursor() {
    // The cast gives null when the running application is not the one with a GUI manager, and the
    // plain cross takes the place of its cursor.
    if (auto* manager = dynamic_cast<GuiApplicationManager*>(appPTR)) return manager->getColorPickerCursor();
    return QCursor(Qt::CrossCursor);
}

}  // namespace

// ---- Projection -----------------------------------------------------------------------------------------------

QPointF ViewerGL::toZoomCoordinates(const QPointF& position) const {
    // The mutex is not recursive: code that already holds projectionMutex must call the projection
    // itself, as penMotionInternal does, or it would lock up here.
    const std::lock_guard<std::mutex> lock(_imp->projectionMutex);
    return _imp->projection.toCanonical(position);
}

QPointF ViewerGL::toWidgetCoordinates(const QPointF& position) const {
    const std::lock_guard<std::mutex> lock(_imp->projectionMutex);
    return _imp->projection.toWidget(position);
}

void ViewerGL::toWidgetCoordinates(double* x, double* y) const {
    // Converts in place through the overload above, which takes the lock; both pointers are read
    // and written, so neither may be null.
    const QPointF p = toWidgetCoordinates(QPointF(*x, *y));
    *x = p.x();
    *y = p.y();
}

void ViewerGL::toCanonicalCoordinates(double* x, double* y) const {
    const QPointF p = toZoomCoordinates(QPointF(*x, *y));
    *x = p.x();
    *y = p.y();
}

// The two corners are not measured alike: the top left is the outer corner of the view, the bottom
// right the position of the last pixel. In a widget of 800 by 600 the latter is the canonical
// place of (799, 599).
void ViewerGL::getTopLeftAndBottomRightInZoomCoords(QPointF* topLeft, QPointF* bottomRight) const {
    const std::lock_guard<std::mutex> lock(_imp->projectionMutex);
    const ViewerProjection& p = _imp->projection;
    *topLeft = QPointF(p.left, p.top());
    *bottomRight = p.toCanonical(QPointF(p.screenWidth - 1, p.screenHeight - 1));
}

void ViewerGL::getProjection(double* left, double* bottom, double* zoomFactor, double* zoomAspectRatio) const {
    // One lock around all the reads, so that the values belong to the same view even if another
    // thread changes it meanwhile.
    const std::lock_guard<std::mutex> lock(_imp->projectionMutex);
    *left = _imp->projection.left;
    *bottom = _imp->projection.bottom;
    *zoomFactor = _imp->projection.zoomFactor;
    *zoomAspectRatio = _imp->projection.zoomPixelAspectRatio;
}

// Takes the values as they are, without limiting the zoom. It neither passes the view on to
// synchronised viewers nor asks for a render, and it leaves zoomedOrPannedSinceLastFit alone; a
// caller that needs any of these does it itself.
void ViewerGL::setProjection(double left, double bottom, double zoomFactor, double zoomAspectRatio) {
    double oldZoom;
    {
        const std::lock_guard<std::mutex> lock(_imp->projectionMutex);
        oldZoom = _imp->projection.zoomFactor;
        _imp->projection.left = left;
        _imp->projection.bottom = bottom;
        _imp->projection.zoomFactor = zoomFactor;
        _imp->projection.zoomPixelAspectRatio = zoomAspectRatio;
        // Makes resizeGL hold the bottom-left corner instead of the top edge while this is set, so
        // that panes still finding their size do not shift the view.
        _imp->viewUnseen = true;
    }
    // A view taken from a synchronised viewer or a project may show another level of detail than the frames that
    // the time line marks as cached.
    if (_imp->viewerPane && mipMapLevelFromZoomFactor(oldZoom) != mipMapLevelFromZoomFactor(zoomFactor)) {
        _imp->viewerPane->clearTimelineCacheLine();
    }
    // Emitted once the lock is released: a directly connected slot that reads the projection would
    // otherwise wait on the mutex this thread holds.
    Q_EMIT zoomChanged(static_cast<int>(zoomFactor * 100));
    update();
}

// While the flag is false, resizeGL fits the image again at each resize; setting it makes the
// present view survive them.
void ViewerGL::setZoomOrPannedSinceLastFit(bool enabled) {
    const std::lock_guard<std::mutex> lock(_imp->projectionMutex);
    _imp->zoomedOrPannedSinceLastFit = enabled;
}

bool ViewerGL::getZoomOrPannedSinceLastFit() const {
    const std::lock_guard<std::mutex> lock(_imp->projectionMutex);
    return _imp->zoomedOrPannedSinceLastFit;
}

RectD ViewerGL::getViewportRect() const {
    const std::lock_guard<std::mutex> lock(_imp->projectionMutex);
    const ViewerProjection& p = _imp->projection;
    // Given as left, bottom, right, top in canonical units, where y grows upwards.
    return RectD(p.left, p.bottom, p.left + p.visibleWidth(), p.top());
}

void ViewerGL::getCursorPosition(double& x, double& y) const {
    // Asks the system where the pointer is now, not where the last event saw it, so the result may
    // lie outside the viewer.
    const QPointF p = toZoomCoordinates(QPointF(mapFromGlobal(QCursor::pos())));
    x = p.x();
    y = p.y();
}

// ---- Zoom ------------------------------------------------------------------------------------------------------

void ViewerGL::zoomSlot(int v) {
    // The argument is a percentage: 150 becomes a factor of 1.5, then is held within the
    // projection's limits.
    const double z = std::clamp(v * 0.01, ViewerProjection::kMinZoom, ViewerProjection::kMaxZoom);
    double oldZoom;
    {
        const std::lock_guard<std::mutex> lock(_imp->projectionMutex);
        ViewerProjection& p = _imp->projection;
        oldZoom = p.zoomFactor;
        // The canonical point in the middle of the view, which stays in the middle: a zoom from
        // the box has no pointer position to zoom about.
        const QPointF centre(p.left + p.visibleWidth() / 2., p.bottom + p.visibleHeight() / 2.);
        // zoomAbout takes a ratio, not a zoom: going from 50 % to 200 % passes 2 / 0.5 = 4.
        p.zoomAbout(centre, z / p.zoomFactor);
        // The zoom asked for to the bit: a zoom a rounding below 100 % would shrink the image by a hair and have it
        // sampled with the filter of shrunk images.
        p.zoomFactor = z;
        // Keeps resizeGL from replacing the chosen zoom with a fit at the next resize.
        _imp->zoomedOrPannedSinceLastFit = true;
    }
    if (mipMapLevelFromZoomFactor(oldZoom) != mipMapLevelFromZoomFactor(z) && _imp->viewerPane) {
        _imp->viewerPane->clearTimelineCacheLine();
    }
    // Synchronised viewers follow a zoom from the zoom box or its keys as they follow the wheel.
    if (_imp->viewerPane && _imp->viewerPane->isViewersSynchroEnabled()) {
        _imp->viewerPane->synchronizeOtherViewersProjection();
    }
    // Called after the lock's scope has closed, since the check reads the projection again through
    // methods that may take the same mutex.
    checkIfViewPortRoIValidOrRender();
    // The textures may already cover the new view: the old picture must not stay on screen.
    update();
}

void ViewerGL::zoomSlot(double v) {
    // A percentage past what an int holds is past the limits already; converting it as it is would wrap it.
    if (std::isnan(v)) return;
    // NaN has to be turned away before this, as clamp hands it back unchanged and its conversion
    // to int is undefined.
    const double percent = std::clamp(v, ViewerProjection::kMinZoom * 100., ViewerProjection::kMaxZoom * 100.);
    // Rounds halves up to a whole percent: 66.5 becomes 67 and 12.4 becomes 12.
    zoomSlot(static_cast<int>(std::floor(percent + 0.5)));
}

// Tells whether the texture already held covers the current view at the right level of detail, and
// if so narrows the part of it to show. It starts no render itself: false tells
// checkIfViewPortRoIValidOrRender that one is needed.
bool ViewerGL::checkIfViewPortRoIValidOrRenderForInput(int textureIndex) {
    DisplayedTexture* input = _imp->input(textureIndex);
    ViewerInstance* node = getInternalNode();
    if (!input || !node) return false;
    // A texture that was never made (the widget was never shown) covers nothing.
    if (!input->texture) return false;
    // A higher level is a smaller image, so the coarser of the level the zoom asks for and the one
    // set on the viewer wins.
    const unsigned level = std::max(node->getMipMapLevelFromZoomFactor(), node->getViewerMipMapLevel());
    const TextureRect& held = input->texture->getTextureRect();
    // A texture at another scale does not count, even where it covers the view: at level 2 it must
    // have been made with a scale of 4.
    if (held.powerOfTwoScale != (1 << std::min(level, 20u))) return false;
    RectI notRounded;
    const RectI rounded = getImageRectangleDisplayedRoundedToTileSize(
        textureIndex, input->regionOfDefinition, held.pixelAspectRatio, level, nullptr, nullptr, nullptr, &notRounded);
    // The test uses the rectangle grown to whole tiles, the unit in which images are asked for,
    // while the exact one is kept for display below.
    if (!held.contains(rounded)) return false;
    // The texture may hold more than the view needs; this records the visible part, so a small pan
    // moves the rectangle and leaves the pixels as they are.
    input->textureRect = TextureRect(notRounded.x1, notRounded.y1, notRounded.x2, notRounded.y2,
                                     held.powerOfTwoScale, held.pixelAspectRatio);
    return true;
}

void ViewerGL::checkIfViewPortRoIValidOrRender() {
    // Only inputs that show an image can be covered; one input alone must not abort every pan step.
    bool covered = displayingImage();
    // Stops at the first input that is not covered, and passes over inputs that are not visible.
    // With no image shown, covered starts false and the loop does not run.
    for (int i = 0; i < 2 && covered; ++i) {
        if (_imp->inputTextures[i].isVisible) covered = checkIfViewPortRoIValidOrRenderForInput(i);
    }
    if (covered) return;
    ViewerInstance* node = getInternalNode();
    // While the project loads no render is asked for, since the view and the panes are still being
    // set up.
    if (!node || projectIsLoading(_imp->viewerPane)) return;
    // What is being rendered belongs to the view just left. The abort comes before the new
    // request; the other way round it could hit the render just asked for.
    if (const RenderEnginePtr engine = node->getRenderEngine()) engine->abortRenderingAutoRestart();
    node->renderCurrentFrame(true);
}

// ---- User region of interest --------------------------------------------------------------------------------

void ViewerGL::setUserRoIEnabled(bool enabled) {
    {
        // The lock ends with this block, before the render and the repaint, so that code they
        // reach can take the mutex to read the region.
        const std::lock_guard<std::mutex> lock(_imp->userRoIMutex);
        _imp->userRoIEnabled = enabled;
        // Turning the region off also cancels a request to draw a new one; otherwise the next
        // plain left press would still start drawing.
        if (!enabled) _imp->buildNewUserRoIOnPress = false;
    }
    ViewerInstance* node = getInternalNode();
    if (node && mayShowImage(*this, node)) node->renderCurrentFrame(true);
    update();
}

void ViewerGL::setBuildNewUserRoI(bool build) {
    const std::lock_guard<std::mutex> lock(_imp->userRoIMutex);
    _imp->buildNewUserRoIOnPress = build;
    // The new region starts as a copy of the present one, so it holds a sensible rectangle until
    // the press replaces it. The region in use does not change until the drag ends.
    _imp->userRoIBeingBuilt = _imp->userRoI;
}

// Marks the region as chosen, neither the default nor one restored from storage. It asks for no
// repaint or render, which are left to the caller.
void ViewerGL::setUserRoI(const RectD& rect) {
    const std::lock_guard<std::mutex> lock(_imp->userRoIMutex);
    _imp->userRoI = rect;
    _imp->userRoIIsDefault = false;
    _imp->userRoIRestored = false;
}

// Sets a stored region and works out which kind it is. One equal to the region made for input A's
// format counts as the default; any other, or any at all when that input is absent, is marked as
// restored. Exactly one of the two flags ends up set.
void ViewerGL::restoreUserRoI(const RectD& rect) {
    const DisplayedTexture* a = _imp->input(0);
    const std::lock_guard<std::mutex> lock(_imp->userRoIMutex);
    _imp->userRoI = rect;
    _imp->userRoIIsDefault = a && rect == regionOfInterestMadeFor(a->format);
    _imp->userRoIRestored = !_imp->userRoIIsDefault;
}

void ViewerGL::turnOnOverlay() {
    // Asks for no repaint, unlike toggleOverlays, so the change shows at the next one.
    _imp->overlayEnabled = true;
}

void ViewerGL::turnOffOverlay() {
    _imp->overlayEnabled = false;
}

bool ViewerGL::isOverlayEnabled() const {
    return _imp->overlayEnabled;
}

void ViewerGL::toggleOverlays() {
    _imp->overlayEnabled = !_imp->overlayEnabled;
    update();
}

void ViewerGL::getSelectionRectangle(double& left, double& right, double& bottom, double& top) const {
    const QRectF& r = _imp->selectionRectangle;
    // A rectangle dragged leftwards or downwards has a negative width or height. With x = 50 and a
    // width of -20 this gives left = 30 and right = 50, so callers get ordered sides.
    left = std::min(r.x(), r.x() + r.width());
    right = std::max(r.x(), r.x() + r.width());
    bottom = std::min(r.y(), r.y() + r.height());
    top = std::max(r.y(), r.y() + r.height());
}

void ViewerGL::clearSelection() {
    // Tells the listeners and nothing more: the selection rectangle keeps its values.
    Q_EMIT selectionCleared();
}

void ViewerGL::getWipe(QPointF* center, double* mixAmount, double* angle) const {
    // The centre, mix and angle are read under one lock, so a drag on another thread cannot leave
    // them half old and half new.
    const std::lock_guard<std::mutex> lock(_imp->wipeMutex);
    *center = _imp->wipeCenter;
    *mixAmount = _imp->wipeMixAmount;
    *angle = _imp->wipeAngle;
}

void ViewerGL::setWipe(const QPointF& center, double mixAmount, double angle) {
    {
        const std::lock_guard<std::mutex> lock(_imp->wipeMutex);
        _imp->wipeCenter = center;
        // The mix is a fraction and is held between 0 and 1; the angle, in radians, is stored as
        // given.
        _imp->wipeMixAmount = std::clamp(mixAmount, 0., 1.);
        _imp->wipeAngle = angle;
        // Values set here count as chosen, even when they happen to equal the defaults.
        _imp->wipeIsDefault = false;
    }
    update();
}

// Centres the wipe on the image of input B if it is visible, else on that of input A, else on A's
// format, so that it has a place even with no image shown. It asks for no repaint.
void ViewerGL::resetWipeControls() {
    RectD reference;
    if (_imp->inputTextures[1].isVisible) {
        reference = _imp->inputTextures[1].regionOfDefinition;
    } else if (_imp->inputTextures[0].isVisible) {
        reference = _imp->inputTextures[0].regionOfDefinition;
    } else {
        reference = _imp->inputTextures[0].format;
    }
    const std::lock_guard<std::mutex> lock(_imp->wipeMutex);
    // The middle of the reference: a region from (0, 0) to (1920, 1080) puts the centre at (960,
    // 540).
    _imp->wipeCenter = QPointF((reference.x1 + reference.x2) / 2., (reference.y1 + reference.y2) / 2.);
    _imp->wipeMixAmount = 1.;
    _imp->wipeAngle = 0.;
    _imp->wipeIsDefault = true;
}

// Gives the system clock's time in seconds with microseconds as the fraction. The event is not
// used, so callers without one, such as endLostPointerDrag, pass null.
double ViewerGL::currentTimeForEvent(QInputEvent* /*event*/) {
    timeval now;
    gettimeofday(&now, nullptr);
    return now.tv_sec + now.tv_usec * 1e-6;
}

// ---- Press -------------------------------------------------------------------------------------------------------

void ViewerGL::mousePressEvent(QMouseEvent* e) {
    ViewerTab* pane = _imp->viewerPane;
    if (!pane || !pane->getGui()) return;
    // A press while no other button is down comes after a release the viewer never heard: that drag ends first.
    if ((e->buttons() & ~e->button()) == Qt::NoButton) {
        // The kind and pressure of a pen's press, told just before, stay with this press.
        const PenType pen = _imp->penTypeAtPress;
        const double pressure = _imp->penPressureAtPress;
        // Ending a drag emits signals and calls overlays, and what they run may delete this
        // viewer. The guarded pointer turns null then, and the handler leaves before touching a
        // member.
        const QPointer<ViewerGL> self(this);
        endLostPointerDrag();
        if (!self) return;
        // endPointerDrag resets both to a plain left press, hence the copies taken before it.
        _imp->penTypeAtPress = pen;
        _imp->penPressureAtPress = pressure;
    }
    pane->onMousePressCalledInViewer();
    // Lets the release tell a click from a drag: without a move, no finished selection is
    // announced and no edited region is noted.
    _imp->movedSincePress = false;
    // Full pressure is what a mouse release reports; a pen's release overwrites this in
    // tabletEvent.
    _imp->penPressureAtRelease = 1.;
    const Qt::MouseButtons buttons = e->buttons();
    const Qt::KeyboardModifiers modifiers = e->modifiers();
    // The press that the toolkit makes of a pen's press keeps the pen's kind, so that its eraser end still erases.
    const bool fromTablet = _imp->tabletPressPending && e->source() != Qt::MouseEventNotSynthesized;
    // Used up by this press whatever its source, so that a later mouse press is not taken for the
    // pen's.
    _imp->tabletPressPending = false;
    if (!fromTablet) {
        // Compares the whole set of buttons held: with several down at once none of these match
        // and the kind from before stays. A left press with Meta counts as a right one.
        if (buttons == Qt::MiddleButton) _imp->penTypeAtPress = ePenTypeMiddleButton;
        else if (buttons == Qt::RightButton) _imp->penTypeAtPress = ePenTypeRightButton;
        else if (buttons == Qt::LeftButton)
            _imp->penTypeAtPress = (modifiers & Qt::MetaModifier) ? ePenTypeRightButton : ePenTypeLeftButton;
    }
    setFocus(Qt::OtherFocusReason);
    Gui* gui = pane->getGui();
    // A plain left press makes the viewer's node the graph's selection.
    if (e->buttons() == Qt::LeftButton && !(modifiers & (Qt::AltModifier | Qt::MetaModifier))) {
        const NodePtr viewerNode = pane->getInternalNode() ? pane->getInternalNode()->getNode() : NodePtr();
        if (auto item = viewerNode ? std::dynamic_pointer_cast<NodeGui>(viewerNode->getNodeGui()) : nullptr)
            gui->selectNode(item);
    }
    // A file dialog's preview neither takes nor ends the picks that the project's colour parameters wait for.
    const bool hasPickers = !pane->isFileDialogViewer() && gui->hasPickers();

    // Both positions start at the press, so the first move is measured from it. They part later:
    // the pointer position follows each move, while this one follows only a pan and so stays at
    // the press during a zoom drag, which zooms about it.
    _imp->lastPanPosition = e->pos();
    _imp->lastPointerPosition = e->pos();
    const QPointF P = toZoomCoordinates(QPointF(e->pos()));
    RectD userRoI;
    bool userRoIEnabled;
    {
        const std::lock_guard<std::mutex> lock(_imp->userRoIMutex);
        userRoI = _imp->userRoI;
        userRoIEnabled = _imp->userRoIEnabled;
    }
    // Shift and Control are left out on purpose: "none" below means neither Alt nor Meta, and a
    // press with Control or Shift still passes it. The branches that care about Control test it
    // separately.
    const Qt::KeyboardModifiers M = modifiers & (Qt::AltModifier | Qt::MetaModifier);
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool alt = M == Qt::AltModifier, altMeta = M == (Qt::AltModifier | Qt::MetaModifier), none = M == 0;
    // A reference, so each assignment below changes the viewer's own state at once. From here on a
    // step runs while the state is idle, so navigation beats the wipe's handles, then come
    // overlays, colour picks, the region's handles, and last the menu or a selection.
    PointerStateEnum& state = _imp->pointerState;
    bool repaint = false;

    if (buttons == Qt::MiddleButton && none && !ctrl) {
        state = ePointerStatePanning;
    } else if (buttons == Qt::MiddleButton && alt) {
        state = ePointerStateZooming;
    } else if ((buttons == Qt::RightButton || buttons == Qt::LeftButton) && alt && !ctrl) {
        state = ePointerStatePanning;
    } else if (buttons == Qt::LeftButton && altMeta) {
        state = ePointerStateZooming;
    } else if (buttons == Qt::LeftButton && none && _imp->buildNewUserRoIOnPress) {
        state = ePointerStateBuildingRoI;
        // Starts as a rectangle of one unit. The drag moves its right and bottom sides, so a
        // region is drawn from its top-left corner: pressing at (100, 200) and dragging to (150,
        // 160) gives x from 100 to 151 and y from 160 to 201.
        const std::lock_guard<std::mutex> lock(_imp->userRoIMutex);
        _imp->userRoIBeingBuilt = RectD(P.x(), P.y(), P.x() + 1, P.y() + 1);
        // The request holds for one press; the next one acts on the new region's handles as usual.
        _imp->buildNewUserRoIOnPress = false;
        repaint = true;
    } else if ((buttons & Qt::LeftButton) && (buttons & Qt::MiddleButton)) {
        state = ePointerStateZooming;
    } else if ((buttons & Qt::MiddleButton) && (buttons & Qt::RightButton) && !(buttons & Qt::LeftButton) && alt) {
        state = ePointerStateZooming;
    } else if ((buttons & Qt::LeftButton) && !(buttons & Qt::MiddleButton) && buttons != Qt::LeftButton && altMeta) {
        state = ePointerStateZooming;
    }

    double px, py;
    getPixelScale(px, py);
    if (state == ePointerStateIdle && _imp->overlayEnabled && isWipeHandleVisible() &&
        buttons == Qt::LeftButton && none) {
        // The centre comes first and so wins where it overlaps the mix handle or the rotate bar.
        if (_imp->isNearbyWipeCenter(P, px, py)) state = ePointerStateWipeCenter;
        else if (_imp->isNearbyWipeMixHandle(P, px, py)) state = ePointerStateWipeMix;
        else if (_imp->isNearbyWipeRotateBar(P, px, py)) state = ePointerStateWipeRotate;
        repaint = state != ePointerStateIdle;
    }
    // A menu opened on the press takes its release, which the viewer then never hears: the overlays, which heard
    // the press, hear it end at once, or every pointer move after it would count as a drag and render in draft.
    const QPointer<ViewerGL> self(this);
    const auto endPressTakenByMenu = [&] {
        // Puts back the values endPointerDrag would have left, since that method does not run for
        // a release that a menu took.
        _imp->penPressureAtPress = 1.;
        _imp->penTypeAtPress = ePenTypeLeftButton;
        pane->notifyOverlaysPenUp(scaleForLevel(_imp->currentMipMapLevel()), QPointF(e->pos()), P, 1.,
                                  currentTimeForEvent(e));
    };
    bool overlayTook = false;
    if (state == ePointerStateIdle && _imp->overlayEnabled) {
        bool releasedMeanwhile;
        {
            // An overlay's own menu, shown while it takes the press.
            const ReleaseWatch watch(e->button());
            overlayTook = pane->notifyOverlaysPenDown(scaleForLevel(_imp->currentMipMapLevel()),
                                                      _imp->penTypeAtPress, QPointF(e->pos()), P,
                                                      _imp->penPressureAtPress, currentTimeForEvent(e));
            // Read before the watch goes out of scope, as the release came while the overlay's
            // menu was still running inside the call.
            releasedMeanwhile = watch.seen();
        }
        // The overlay's code or its menu may have deleted the viewer; the lines below use its
        // members.
        if (!self) return;
        if (releasedMeanwhile) endPressTakenByMenu();
        repaint = repaint || overlayTook;
    }
    // The colour pickers, each bound to a mouse shortcut, and only while an image is shown.
    if (!overlayTook && state == ePointerStateIdle && displayingImage()) {
        // Without a registry nothing matches and no pick starts. The match uses the button that
        // caused this event, not the set held down.
        const ShortcutRegistry* registry = ShortcutRegistry::current();
        const auto bound = [&](const char* action) {
            return registry && registry->matchesMouseShortcut("Viewer", action, modifiers, e->button());
        };
        if (bound("pick")) {
            _imp->pickerState = ePickerStatePoint;
            // The drag starts only if a colour could be read. Otherwise the state stays idle and
            // the later steps may still use the press.
            if (pickColor(e->x(), e->y(), false)) state = ePointerStatePickingPoint;
        } else if (bound("pickInput")) {
            _imp->pickerState = ePickerStatePoint;
            if (pickColor(e->x(), e->y(), true)) state = ePointerStatePickingInput;
        } else if (bound("rectanglePick")) {
            _imp->pickerState = ePickerStateRectangle;
            // An empty rectangle at the press; moves stretch it, and the colours under it are read
            // on release by updateRectangleColorPicker.
            _imp->pickerRectangle = QRectF(P, QSizeF(0, 0));
            state = ePointerStatePickingRectangle;
        } else if (_imp->pickerState != ePickerStateInactive && buttons == Qt::LeftButton && none) {
            // A plain click ends picking.
            _imp->pickerState = ePickerStateInactive;
        }
        repaint = repaint || state != ePointerStateIdle;
    }
    // A press that leaves no pick active also calls off the colour parameters that wait for one,
    // and their cursor goes with them.
    if (hasPickers && _imp->pickerState == ePickerStateInactive) {
        gui->clearColorPickers();
        unsetCursor();
    }
    const bool picking = state == ePointerStatePickingPoint || state == ePointerStatePickingInput ||
                         state == ePointerStatePickingRectangle;
    // Comes after the picks, so that a pick shortcut on a region handle reads the colour instead
    // of dragging the handle.
    if (!overlayTook && !picking && state == ePointerStateIdle && buttons == Qt::LeftButton && none && userRoIEnabled) {
        state = userRoIHandleAt(userRoI, P, px, py);
        repaint = repaint || state != ePointerStateIdle;
    }
    if (!overlayTook && state == ePointerStateIdle &&
        ((buttons == Qt::RightButton && none) || (buttons == Qt::LeftButton && M == Qt::MetaModifier))) {
        // Kept for the menu's entry that centres the wipe: by the time it is chosen, the pointer
        // has moved to the entry.
        _imp->contextMenuPosition = e->pos();
        // Runs its own event loop and returns when the menu closes. An entry may have closed the
        // viewer by then, hence the check that follows.
        _imp->contextMenu->exec(e->globalPos());
        if (!self) return;
        // The overlays were offered this press before the menu opened, so they must hear it end.
        endPressTakenByMenu();
    } else if (!overlayTook && state == ePointerStateIdle && buttons == Qt::LeftButton && none) {
        _imp->selectionRectangle = QRectF(P, QSizeF(0, 0));
        _imp->selectionAnchor = P;
        state = ePointerStateSelecting;
        // With Control and no Shift the present selection stays, so that a new rectangle can add
        // to it; any other combination drops it at once.
        if ((modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) != Qt::ControlModifier) {
            Q_EMIT selectionCleared();
            repaint = true;
        }
    }
    if (repaint) update();
}

// ---- Motion ----------------------------------------------------------------------------------------------------

void ViewerGL::mouseMoveEvent(QMouseEvent* e) {
    // A move that penMotionInternal turns down, for want of a window or a node, goes to the base
    // class.
    if (!penMotionInternal(e->x(), e->y(), 1., currentTimeForEvent(e), e)) QGLWidget::mouseMoveEvent(e);
}

// Handles the motion of both mouse and pen: it refreshes the info bars, finds the handle under the
// pointer, then carries on the drag in pointerState or, with none, offers the motion to the
// overlays. False means that the viewer could not handle the event at all, not that nothing
// changed.
bool ViewerGL::penMotionInternal(int x, int y, double pressure, double timestamp, QInputEvent* /*event*/) {
    ViewerTab* pane = _imp->viewerPane;
    ViewerInstance* node = getInternalNode();
    if (!pane || !pane->getGui() || !node) return false;
    _imp->movedSincePress = true;
    const QPointF widgetPos(x, y);
    const QPointF P = toZoomCoordinates(widgetPos);
    updateInfoWidgetColorPicker(P, QPoint(x, y));
    // Synchronised panes show the same place: their info bars follow this pointer too.
    if (pane->isViewersSynchroEnabled()) {
        for (ViewerTab* other : pane->getGui()->getViewersList()) {
            ViewerGL* viewer = other != pane ? other->getViewer() : nullptr;
            // Passes the canonical point, which is what the synchronised panes share.
            if (viewer) viewer->updateInfoWidgetColorPicker(P, QPoint(x, y));
        }
    }
    PointerStateEnum& state = _imp->pointerState;
    bool repaint = false;
    bool cursorSet = false;
    double px, py;
    getPixelScale(px, py);
    if (state != ePointerStatePanning && _imp->overlayEnabled) {
        // The earlier highlight is needed for the repaint below: leaving a handle must redraw it
        // unlit, just as reaching one must redraw it lit.
        const WipeHoverEnum before = _imp->wipeHover;
        _imp->wipeHover = eWipeHoverNone;
        if (isWipeHandleVisible() && _imp->isNearbyWipeCenter(P, px, py)) {
            setCursor(Qt::SizeAllCursor);
            cursorSet = true;
        } else if (isWipeHandleVisible() && _imp->isNearbyWipeMixHandle(P, px, py)) {
            _imp->wipeHover = eWipeHoverMixHandle;
        } else if (isWipeHandleVisible() && _imp->isNearbyWipeRotateBar(P, px, py)) {
            _imp->wipeHover = eWipeHoverRotateBar;
        } else {
            // Copied under the lock, then used without it, so that the hit test and the cursor
            // change do not hold up other threads.
            RectD userRoI;
            bool userRoIEnabled;
            {
                const std::lock_guard<std::mutex> lock(_imp->userRoIMutex);
                userRoI = _imp->userRoI;
                userRoIEnabled = _imp->userRoIEnabled;
            }
            // The handle being dragged, else the one under the pointer.
            const Qt::CursorShape shape =
                !userRoIEnabled ? Qt::ArrowCursor
                : userRoICursor(state) != Qt::ArrowCursor ? userRoICursor(state)
                                                          : userRoICursor(userRoIHandleAt(userRoI, P, px, py));
            // The arrow means no handle, so cursorSet stays false and the end of the method picks
            // the cursor.
            if (shape != Qt::ArrowCursor) {
                setCursor(shape);
                cursorSet = true;
            }
        }
        repaint = _imp->wipeHover != eWipeHoverNone || before != eWipeHoverNone;
    }

    QPointF A, B;
    {
        // The last positions are kept in widget pixels and converted with the projection as it is
        // now. Stored canonical points would be stale after a zoom or pan between two events, and
        // the drag would jump.
        const std::lock_guard<std::mutex> lock(_imp->projectionMutex);
        A = _imp->projection.toCanonical(QPointF(_imp->lastPanPosition));
        B = _imp->projection.toCanonical(QPointF(_imp->lastPointerPosition));
    }
    // The step runs from the new point back to the old, so it is subtracted everywhere below:
    // moving from x = 100 to 110 gives dx = -10, and an edge at 40 becomes 40 - (-10) = 50.
    const double dx = B.x() - P.x(), dy = B.y() - P.y();
    const bool hasImage = mayShowImage(*this, node);
    // Applies one change to the region under its lock; the callable returns whether it moved
    // anything, and must not take userRoIMutex itself. Just a real change clears the flags and
    // asks for a repaint.
    const auto editRoI = [&](auto&& change) {
        bool changed;
        {
            const std::lock_guard<std::mutex> lock(_imp->userRoIMutex);
            changed = change(_imp->userRoI);
            if (changed) _imp->userRoIIsDefault = _imp->userRoIRestored = false;
        }
        if (changed) {
            // The render waits for the release, where endPointerDrag asks for it once, instead of
            // one for each move.
            if (hasImage) _imp->renderOnPenUp = true;
            repaint = true;
        }
    };
    // An edge may not reach the opposite one, so the region cannot become empty or turn inside
    // out. A step that would do so is dropped whole, not shortened: with x1 = 40 and x2 = 50, a
    // move of 15 to the right leaves x1 at 40.
    const auto moveX1 = [&](RectD& r) { return r.x1 - dx < r.x2 ? (r.x1 -= dx, true) : false; };
    const auto moveX2 = [&](RectD& r) { return r.x2 - dx > r.x1 ? (r.x2 -= dx, true) : false; };
    const auto moveY1 = [&](RectD& r) { return r.y1 - dy < r.y2 ? (r.y1 -= dy, true) : false; };
    const auto moveY2 = [&](RectD& r) { return r.y2 - dy > r.y1 ? (r.y2 -= dy, true) : false; };
    bool overlayTook = false;
    switch (state) {
        case ePointerStateSelecting:
            _imp->refreshSelectionRectangle(P);
            // False marks a selection still being drawn; endPointerDrag sends true when it is
            // finished.
            Q_EMIT selectionRectangleChanged(false);
            repaint = true;
            break;
        case ePointerStatePanning: {
            {
                const std::lock_guard<std::mutex> lock(_imp->projectionMutex);
                // Keeps the picture's point under the pointer. At a zoom of 2, dragging 20 pixels
                // right makes A.x() - P.x() equal -10: the left side of the view drops by 10 units
                // and the picture moves right with the pointer.
                _imp->projection.left += A.x() - P.x();
                _imp->projection.bottom += A.y() - P.y();
                _imp->zoomedOrPannedSinceLastFit = true;
            }
            _imp->lastPanPosition = QPoint(x, y);
            // After the lock has closed, as passing the view on means reading this projection
            // again.
            if (pane->isViewersSynchroEnabled()) pane->synchronizeOtherViewersProjection();
            checkIfViewPortRoIValidOrRender();
            repaint = true;
            break;
        }
        case ePointerStateRoILeftEdge: editRoI(moveX1); break;
        case ePointerStateRoIRightEdge: editRoI(moveX2); break;
        case ePointerStateRoITopEdge: editRoI(moveY2); break;
        case ePointerStateRoIBottomEdge: editRoI(moveY1); break;
        // The single bar is deliberate: it runs both moves, where a double bar would skip the
        // second once the first succeeded. A corner stopped along one axis still slides along the
        // other.
        case ePointerStateRoITopLeft: editRoI([&](RectD& r) { return moveY2(r) | moveX1(r); }); break;
        case ePointerStateRoITopRight: editRoI([&](RectD& r) { return moveY2(r) | moveX2(r); }); break;
        case ePointerStateRoIBottomRight: editRoI([&](RectD& r) { return moveX2(r) | moveY1(r); }); break;
        case ePointerStateRoIBottomLeft: editRoI([&](RectD& r) { return moveY1(r) | moveX1(r); }); break;
        case ePointerStateRoIMove:
            // The exact step: a slow drag at a high zoom still moves the region, and a fast one does not lag.
            editRoI([&](RectD& r) {
                r.translate(-dx, -dy);
                return true;
            });
            break;
        case ePointerStateBuildingRoI: {
            const std::lock_guard<std::mutex> lock(_imp->userRoIMutex);
            // The drag works on the separate rectangle, and the region in use stays as it was
            // until endPointerDrag copies this one over it. Each side stops before the opposite
            // one, so dragging up or left of the press does not flip the region.
            RectD& r = _imp->userRoIBeingBuilt;
            if (r.x2 - dx > r.x1) r.x2 -= dx;
            if (r.y1 - dy < r.y2) r.y1 -= dy;
            if (hasImage) _imp->renderOnPenUp = true;
            repaint = true;
            break;
        }
        case ePointerStatePickingPoint:
        case ePointerStatePickingInput:
            // Picks afresh at each move, from the viewer's input or the displayed image according
            // to how the drag began.
            pickColor(x, y, state == ePointerStatePickingInput);
            repaint = true;
            break;
        case ePointerStatePickingRectangle:
            // May go negative when the drag runs left or down from the press; the rectangle keeps
            // its origin there.
            _imp->pickerRectangle.setWidth(_imp->pickerRectangle.width() - dx);
            _imp->pickerRectangle.setHeight(_imp->pickerRectangle.height() - dy);
            repaint = true;
            break;
        case ePointerStateWipeCenter: {
            const std::lock_guard<std::mutex> lock(_imp->wipeMutex);
            _imp->wipeCenter -= QPointF(dx, dy);
            _imp->wipeIsDefault = false;
            repaint = true;
            break;
        }
        case ePointerStateWipeMix: {
            const std::lock_guard<std::mutex> lock(_imp->wipeMutex);
            const QPointF o = _imp->wipeCenter;
            // The turn of the pointer about the centre, taken the short way: where the pointer crosses the line
            // on which the angles jump from a half turn to minus a half turn, the mix must not jump with them.
            const double change = std::remainder(
                std::atan2(B.y() - o.y(), B.x() - o.x()) - std::atan2(P.y() - o.y(), P.x() - o.x()), 2. * M_PI);
            // A radian of turn covers the whole range. Turning clockwise from 1.0 to 0.7 gives a
            // change of 0.3 and raises a mix of 0.5 to 0.8; further turning stops at 1.
            _imp->wipeMixAmount = std::clamp(_imp->wipeMixAmount + change, 0., 1.);
            _imp->wipeIsDefault = false;
            repaint = true;
            break;
        }
        case ePointerStateWipeRotate: {
            const std::lock_guard<std::mutex> lock(_imp->wipeMutex);
            const QPointF o = _imp->wipeCenter;
            const double a = std::atan2(P.y() - o.y(), P.x() - o.x());
            // The nearest quarter turn, taken when the pointer is within 0.1 radian of it. An
            // angle of 1.5 gives floor(0.955 + 0.5) = 1, so 1.571, which is 0.071 away and is
            // used; 1.4 is 0.171 away and stays 1.4.
            const double snapped = std::floor(a * 2. / M_PI + 0.5) * M_PI / 2.;
            _imp->wipeAngle = std::abs(a - snapped) < 0.1 ? snapped : a;
            _imp->wipeIsDefault = false;
            repaint = true;
            break;
        }
        case ePointerStateZooming: {
            const QPoint last = _imp->lastPointerPosition;
            // Widget y grows downwards, so moving right and moving up work in the same direction.
            // Three pixels right and two up raise the zoom step to the power 2 * (3 + 2) = 10;
            // moving back gives the inverse factor.
            const double s = std::pow(ViewerProjection::kZoomStep, 2. * ((x - last.x()) - (y - last.y())));
            int percent;
            double oldZoom, newZoom;
            {
                const std::lock_guard<std::mutex> lock(_imp->projectionMutex);
                oldZoom = _imp->projection.zoomFactor;
                // A is the place of the press, which a zoom drag does not update, so the point
                // first clicked stays put while the pointer travels.
                _imp->projection.zoomAbout(A, s);
                newZoom = _imp->projection.zoomFactor;
                _imp->zoomedOrPannedSinceLastFit = true;
                percent = static_cast<int>(newZoom * 100);
            }
            // The percentage is cut to a whole number, so a zoom of 0.004 would read 0; it is
            // reported as 1 instead.
            Q_EMIT zoomChanged(percent == 0 ? 1 : percent);
            // The frames marked as cached are those of the level of detail left, as for the wheel.
            if (mipMapLevelFromZoomFactor(oldZoom) != mipMapLevelFromZoomFactor(newZoom)) pane->clearTimelineCacheLine();
            if (pane->isViewersSynchroEnabled()) pane->synchronizeOtherViewersProjection();
            // A zoom drag asks for a render at each step, without first checking, as a pan does,
            // whether the held textures still cover the view.
            node->renderCurrentFrame(true);
            repaint = true;
            break;
        }
        case ePointerStateIdle:
            if (_imp->overlayEnabled) {
                // Reached both when hovering and when an overlay took the press, since such a
                // press leaves the viewer's own state idle.
                overlayTook = pane->notifyOverlaysPenMotion(scaleForLevel(_imp->currentMipMapLevel()), widgetPos, P,
                                                            pressure, timestamp);
                repaint = repaint || overlayTook;
            }
            break;
    }
    // Moved on only now, after the branches have used the old position. Each step then covers just
    // the motion since the last event.
    _imp->lastPointerPosition = QPoint(x, y);
    if (!cursorSet) {
        // Nothing above chose a cursor: parameters waiting for a colour show theirs, an overlay
        // that took the motion keeps what it may have set, and otherwise the default returns.
        if (!pane->isFileDialogViewer() && pane->getGui()->hasPickers()) setCursor(colourPickerCursor());
        else if (!overlayTook) unsetCursor();
    }
    if (repaint) update();
    return true;
}

// ---- Release, double click, tablet ------------------------------------------------------------------------------

void ViewerGL::mouseReleaseEvent(QMouseEvent* e) {
    ViewerTab* pane = _imp->viewerPane;
    if (!pane || !pane->getGui()) return;
    endPointerDrag(QPointF(e->pos()), currentTimeForEvent(e));
}

bool ViewerGL::event(QEvent* e) {
    // The release of a button held down in the viewer goes to no window blocked by a modal one, nor to a viewer
    // hidden meanwhile (its node deleted, its tab or window closed), and the drag would last until the next click.
    if (e->type() == QEvent::WindowBlocked || e->type() == QEvent::Hide) endLostPointerDrag();
    const bool handled = QGLWidget::event(e);
    passUpdateRequestToWindow(this, e);
    return handled;
}

bool ViewerGL::isPointerDragging() const {
    ViewerTab* pane = _imp->viewerPane;
    // The state alone does not tell: a press held by an overlay leaves it idle, and a postponed
    // render also needs the end of the drag to be carried out.
    return _imp->pointerState != ePointerStateIdle || _imp->renderOnPenUp ||
           (pane && pane->priv().overlays().hasPenDown());
}

void ViewerGL::endLostPointerDrag() {
    ViewerTab* pane = _imp->viewerPane;
    // With no drag going on this does nothing, so the handlers that suspect a lost release can
    // call it freely.
    if (!pane || !pane->getGui() || !isPointerDragging()) return;
    // No release event exists, so the drag ends where the pointer was last seen.
    endPointerDrag(QPointF(_imp->lastPointerPosition), currentTimeForEvent(nullptr));
}

// Finishes whatever drag is going on, for a real release and a lost one alike: it commits the
// result, returns the state to idle, tells the overlays and starts the postponed render. The pane
// must exist; both callers check that first.
void ViewerGL::endPointerDrag(const QPointF& widgetPos, double timestamp) {
    ViewerTab* pane = _imp->viewerPane;
    _imp->penPressureAtPress = 1.;
    _imp->penTypeAtPress = ePenTypeLeftButton;
    bool repaint = false;
    // Done while the state still says which drag this is; it is reset further down.
    if (_imp->pointerState == ePointerStatePickingRectangle) updateRectangleColorPicker();
    if (_imp->pointerState == ePointerStateBuildingRoI) {
        const std::lock_guard<std::mutex> lock(_imp->userRoIMutex);
        // Here the newly drawn region replaces the one in use.
        _imp->userRoI = _imp->userRoIBeingBuilt;
        _imp->userRoIIsDefault = _imp->userRoIRestored = false;
    }
    if (_imp->pointerState == ePointerStateSelecting) {
        // A click without motion announces no selection; the repaint happens either way.
        if (_imp->movedSincePress) Q_EMIT selectionRectangleChanged(true);
        repaint = true;
    }
    // The project keeps the user's region: a drag that moved or drew it leaves changes to save.
    const bool regionDragged = _imp->pointerState >= ePointerStateRoILeftEdge &&
                               _imp->pointerState <= ePointerStateBuildingRoI && _imp->movedSincePress;
    // The range test above relies on the enum keeping the region's drags together, from the left
    // edge to the building of a new region. A state added between them would count as an edit of
    // the region.
    if (regionDragged) pane->priv().noteSavedSettingEdited();
    _imp->movedSincePress = false;
    // Set before the overlays are called, so that code they run finds the viewer's own drag over.
    _imp->pointerState = ePointerStateIdle;
    const QPointF P = toZoomCoordinates(widgetPos);
    // The overlays hear of the release after the viewer's own drags too, with the pen's pressure
    // or 1 for a mouse.
    if (pane->notifyOverlaysPenUp(scaleForLevel(_imp->currentMipMapLevel()), widgetPos, P,
                                  _imp->penPressureAtRelease, timestamp)) {
        repaint = true;
    }
    if (repaint) update();
    if (_imp->renderOnPenUp) {
        // Cleared before the render starts, so that one drag leads to one render.
        _imp->renderOnPenUp = false;
        if (ViewerInstance* node = getInternalNode()) node->renderCurrentFrame(true);
    }
}

void ViewerGL::mouseDoubleClickEvent(QMouseEvent* e) {
    ViewerTab* pane = _imp->viewerPane;
    ViewerInstance* node = getInternalNode();
    if (pane && pane->getGui()) {
        // Without a node the level is 0, which is full scale.
        const unsigned level = node ? node->getMipMapLevel() : 0;
        if (pane->notifyOverlaysPenDoubleClick(scaleForLevel(level), QPointF(e->pos()),
                                               toZoomCoordinates(QPointF(e->pos())))) {
            update();
        }
    }
    // Called whether or not an overlay took the double click. Qt's default handler treats the
    // second click as a press and calls mousePressEvent.
    QGLWidget::mouseDoubleClickEvent(e);
}

void ViewerGL::tabletEvent(QTabletEvent* e) {
    double pressure = e->pressure();
    // A reading of 0 becomes 1 and one of -0.25 becomes 0.75, while positive ones stay as they
    // are, so a device that reports no pressure acts like a mouse.
    if (pressure <= 0.) pressure += 1.;
    switch (e->type()) {
        case QEvent::TabletPress:
            _imp->penTypeAtPress = e->pointerType() == QTabletEvent::Cursor   ? ePenTypeCursor
                                   : e->pointerType() == QTabletEvent::Eraser ? ePenTypeEraser
                                                                              : ePenTypePen;
            _imp->penPressureAtPress = pressure;
            // Tells mousePressEvent that the press Qt makes from this one belongs to the pen, so
            // it keeps the kind set above.
            _imp->tabletPressPending = true;
            // The base class leaves the event ignored, which is what makes Qt send the matching
            // mouse press; the press itself is handled there.
            QGLWidget::tabletEvent(e);
            break;
        case QEvent::TabletRelease:
            // Saved for the mouse release that follows, in which endPointerDrag hands it to the
            // overlays.
            _imp->penPressureAtRelease = pressure;
            QGLWidget::tabletEvent(e);
            break;
        case QEvent::TabletMove:
            // Accepting the move keeps Qt from sending it again as a mouse move, which would
            // handle it a second time without its pressure.
            if (penMotionInternal(e->x(), e->y(), pressure, currentTimeForEvent(e), e)) e->accept();
            else QGLWidget::tabletEvent(e);
            break;
        default:
            QGLWidget::tabletEvent(e);
            break;
    }
}

// ---- Wheel -------------------------------------------------------------------------------------------------------

void ViewerGL::wheelEvent(QWheelEvent* e) {
    ViewerTab* pane = _imp->viewerPane;
    const Qt::KeyboardModifiers modifiers = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (pane && modifiers == Qt::ControlModifier) {
        // Limits one event to one frame: a wheel notch of 120 counts as 28. Small touchpad steps
        // add up instead: 10, 10 and 10 make 30, which steps one frame and leaves 2. The sum stays
        // under 28 in size between events, so a single step each time is enough.
        const int delta = std::clamp(e->angleDelta().y(), -28, 28);
        _imp->wheelFrameAccumulator += delta;
        if (_imp->wheelFrameAccumulator <= -28) {
            _imp->wheelFrameAccumulator += 28;
            pane->nextFrame();
        } else if (_imp->wheelFrameAccumulator >= 28) {
            _imp->wheelFrameAccumulator -= 28;
            pane->previousFrame();
        }
        // With Control the wheel moves through time and does not zoom.
        return;
    }
    const int delta = e->angleDelta().y();
    // A scroll with any sideways part, or with no vertical one, is left to the base class.
    if (!pane || !pane->getGui() || delta == 0 || e->angleDelta().x() != 0) {
        QGLWidget::wheelEvent(e);
        return;
    }
    // Zooming a viewer makes its node the graph's selection, as a press does.
    const NodePtr viewerNode = pane->getInternalNode() ? pane->getInternalNode()->getNode() : NodePtr();
    if (auto item = viewerNode ? std::dynamic_pointer_cast<NodeGui>(viewerNode->getNodeGui()) : nullptr)
        pane->getGui()->selectNode(item);
    // The exponent is the scroll distance, so many small steps zoom as far as one large step of
    // the same sum, and scrolling back undoes it, short of the zoom limits.
    const double s = std::pow(ViewerProjection::kZoomStep, delta);
    double oldZoom, newZoom;
    {
        const std::lock_guard<std::mutex> lock(_imp->projectionMutex);
        ViewerProjection& p = _imp->projection;
        oldZoom = p.zoomFactor;
        // Zooms about the point under the pointer, which therefore stays under it.
        p.zoomAbout(p.toCanonical(e->position()), s);
        // Read back from the projection, not worked out from the factor, so that the signal and
        // the level check use the zoom really in effect.
        newZoom = p.zoomFactor;
        _imp->zoomedOrPannedSinceLastFit = true;
    }
    const int percent = static_cast<int>(newZoom * 100);
    Q_EMIT zoomChanged(percent == 0 ? 1 : percent);
    if (pane->isViewersSynchroEnabled()) pane->synchronizeOtherViewersProjection();
    checkIfViewPortRoIValidOrRender();
    if (mipMapLevelFromZoomFactor(oldZoom) != mipMapLevelFromZoomFactor(newZoom)) pane->clearTimelineCacheLine();
    update();
}

// ---- Focus and hover ---------------------------------------------------------------------------------------------

void ViewerGL::focusInEvent(QFocusEvent* e) {
    ViewerTab* pane = _imp->viewerPane;
    if (pane && pane->getGui() && pane->notifyOverlaysFocusGained(scaleForLevel(_imp->currentMipMapLevel()))) update();
    QGLWidget::focusInEvent(e);
}

void ViewerGL::focusOutEvent(QFocusEvent* e) {
    ViewerTab* pane = _imp->viewerPane;
    // Another window taking the keyboard may take the release too. A menu opened on the press is left alone: the
    // press handler hears its release.
    if (e->reason() != Qt::PopupFocusReason) {
        // As for a press, ending the drag may run code that deletes this viewer.
        const QPointer<ViewerGL> self(this);
        endLostPointerDrag();
        if (!self) return;
    }
    // Told after the drag has ended, so an overlay hears the pen lifted before it loses the focus.
    if (pane && pane->getGui() && pane->notifyOverlaysFocusLost(scaleForLevel(_imp->currentMipMapLevel()))) update();
    QGLWidget::focusOutEvent(e);
}

void ViewerGL::enterEvent(QEvent* e) {
    // One bar for each input; an entry may be null.
    for (InfoViewerWidget* info : _imp->infoViewers) {
        if (info) info->showMouseInfo();
    }
    QGLWidget::enterEvent(e);
}

void ViewerGL::leaveEvent(QEvent* e) {
    Gui* gui = _imp->viewerPane ? _imp->viewerPane->getGui() : nullptr;
    for (int i = 0; i < 2; ++i) {
        // The histograms lose the colour with the info bars: the pointer may leave the widget straight from the image.
        if (_imp->pickerState == ePickerStateInactive) hideHistogramsPicker(gui, this, i);
        InfoViewerWidget* info = _imp->infoViewers[i];
        if (!info) continue;
        // While a pick is active its colour stays on the bar; the pointer's position goes in
        // either case.
        if (_imp->pickerState == ePickerStateInactive) info->hideColorInfo();
        info->hideMouseInfo();
    }
    // Without a pick in progress, the overlays' pickers lose the colour the pointer was over.
    if (_imp->pickerState == ePickerStateInactive) setParametricParamsPickerColor(PickedColour(), false, false);
    // The handles under the pointer lose their highlight with it: the wipe's, and the overlays', which hear it move
    // far off the viewer, where no handle is. A drag, whose handle stays lit, keeps its buttons down.
    ViewerTab* pane = _imp->viewerPane;
    // Both tests are needed: a handle dragged by an overlay leaves pointerState idle, and only the
    // buttons show that it is still held.
    const bool idle = _imp->pointerState == ePointerStateIdle && QApplication::mouseButtons() == Qt::NoButton;
    if (idle && _imp->wipeHover != eWipeHoverNone) {
        _imp->wipeHover = eWipeHoverNone;
        update();
    }
    if (idle && gui && pane && _imp->overlayEnabled) {
        const QPointF away(-1e5, -1e5);
        // The overlays get the far point in both widget and canonical coordinates, so whichever
        // they test, no handle is near.
        if (pane->notifyOverlaysPenMotion(scaleForLevel(_imp->currentMipMapLevel()), away, toZoomCoordinates(away), 1.,
                                          currentTimeForEvent(nullptr))) {
            update();
        }
    }
    QGLWidget::leaveEvent(e);
}

void ViewerGL::resizeEvent(QResizeEvent* e) {
    // The view itself is adapted in resizeGL, which the base class calls from here.
    QGLWidget::resizeEvent(e);
}

}  // namespace Ombrix
