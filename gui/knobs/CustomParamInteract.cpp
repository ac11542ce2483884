/*
 * Passes the painting, mouse, key and focus events of an OpenGL widget to an OpenFX parameter
 * interact, at the time line's current frame. Input goes through Private::run, which finds the
 * frame, calls the interact and schedules a repaint if it answers kOfxStatOK; mouse events first
 * have their y flipped in Private::pen. paintGL finds the frame the same way but calls the draw
 * action itself, between saved and restored matrices. The interact is shared and lives at least as
 * long as the widget.
 */
#include "gui/knobs/CustomParamInteract.h"

#include <QCursor>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions_2_1>

#include "engine/app/AppInstance.h"
#include "engine/base/time/TimeLine.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/ofx/effect/OfxOverlayInteract.h"
#include "gui/knobs/KnobGui.h"
#include "gui/overlays/InteractGLState.h"
#include "gui/widgets/QtEnumConvert.h"
#include "ofx/Properties.h"

namespace Ombrix {

namespace {

constexpr OfxPointD kRenderScale{1., 1.};

// Null without a current context, or when the context cannot offer the OpenGL 2.1 functions, as
// with a core profile. Callers must test the result.
QOpenGLFunctions_2_1* legacyGL() {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? context->versionFunctions<QOpenGLFunctions_2_1>() : nullptr;
}

}  // namespace

struct CustomParamInteract::Private {
    // Weak, so the widget does not keep the parameter's interface alive; once it is gone, input
    // and painting do nothing.
    KnobGuiWPtr knob;
    void* ofxParamHandle = nullptr;
    std::shared_ptr<OfxParamOverlayInteract> entryPoint;
    QSize preferredSize;
    double preferredAspect = 0.;
    unsigned savedTexture = 0;

    /// The time line's frame of the parameter's application; false when the parameter or its application is gone.
    bool currentTime(double* time) const {
        const KnobGuiPtr gui = knob.lock();
        const KnobIPtr param = gui ? gui->getKnob() : KnobIPtr();
        KnobHolder* holder = param ? param->getHolder() : nullptr;
        const AppInstancePtr app = holder ? holder->getApp() : AppInstancePtr();
        if (!app || !app->getTimeLine()) return false;
        *time = app->getTimeLine()->currentFrame();
        return true;
    }
    const OfxRGBAColourD* picker() const { return entryPoint->getPickedColour(); }

    /// Runs `action` at the time line's frame and redraws `widget` when the interact handled it; nothing when the
    /// parameter or its application is gone.
    template <typename Action>
    void run(QWidget* widget, Action&& action) const {
        double time = 0.;
        // When the frame cannot be found, && keeps the action from being called. update()
        // schedules a paint instead of drawing at once, so several handled events may share one
        // repaint.
        if (currentTime(&time) && action(time) == kOfxStatOK) widget->update();
    }

    using PenAction = OfxStatus (OFX::Host::Interact::Instance::*)(OfxTime, const OfxPointD&, int,
                                                                     const OfxRGBAColourD*, const OfxPointD&,
                                                                     const OfxPointI&, double);
    /// Hands the pen at `e` to `action`, in the interact's coordinates: pixels up from the bottom left.
    void pen(QWidget* widget, const QMouseEvent* e, PenAction action) const {
        // Qt counts y down from the top. In a widget 20 high the top row, y = 0, becomes 19 and
        // the bottom row, y = 19, becomes 0; without the -1 the bottom row would land on 1.
        const OfxPointD position{double(e->x()), double(widget->height() - 1 - e->y())};
        const OfxPointI viewport{e->x(), widget->height() - 1 - e->y()};
        run(widget, [&](double time) {
            // A mouse reports no pressure, so the pen is given a constant 1.
            return (entryPoint.get()->*action)(time, kRenderScale, 0, picker(), position, viewport, 1.);
        });
    }
};

// entryPoint must not be null: it is asked for its sizes here and used unchecked by the event
// handlers.
CustomParamInteract::CustomParamInteract(const KnobGuiPtr& knob, void* ofxParamHandle,
                                         const std::shared_ptr<OfxParamOverlayInteract>& entryPoint, QWidget* parent)
    : QOpenGLWidget(parent), _imp(std::make_unique<Private>()) {
    _imp->knob = knob;
    _imp->ofxParamHandle = ofxParamHandle;
    _imp->entryPoint = entryPoint;
    int w = -1;
    int h = -1;
    entryPoint->getPreferredSize(w, h);
    _imp->preferredSize = QSize(w, h);
    _imp->preferredAspect = entryPoint->getProperties().getIntProperty(kOfxParamPropInteractSizeAspect, 0);
    double minW = 0.;
    double minH = 0.;
    entryPoint->getMinimumSize(minW, minH);
    setMinimumSize(int(minW), int(minH));
    // The row is as high as the interact prefers; it may widen with the panel.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    // Moves arrive with no button held too, so the interact can follow a hovering pen.
    setMouseTracking(true);
}

CustomParamInteract::~CustomParamInteract() = default;

QSize CustomParamInteract::sizeHint() const {
    return _imp->preferredSize;
}

void CustomParamInteract::initializeGL() {}

void CustomParamInteract::resizeGL(int w, int h) {
    const int height = h == 0 ? 1 : h;
    if (QOpenGLFunctions_2_1* gl = legacyGL()) gl->glViewport(0, 0, w, height);
    _imp->entryPoint->setSize(w, height);
}

void CustomParamInteract::paintGL() {
    QOpenGLFunctions_2_1* gl = legacyGL();
    if (!gl) return;
    double time = 0.;
    // Returning before the first push keeps the attribute and matrix stacks balanced.
    if (!_imp->currentTime(&time)) return;
    gl->glPushAttrib(GL_TRANSFORM_BIT);
    gl->glMatrixMode(GL_PROJECTION);
    gl->glPushMatrix();
    gl->glLoadIdentity();
    // Puts whole coordinates on pixel centres: for a width of 100 the range is -0.5 to 99.5, so
    // the first pixel spans -0.5 to 0.5. This matches the positions that pen() passes.
    gl->glOrtho(-0.5, width() - 0.5, -0.5, height() - 0.5, 1, -1);
    gl->glMatrixMode(GL_MODELVIEW);
    gl->glPushMatrix();
    gl->glLoadIdentity();
    _imp->entryPoint->drawAction(time, kRenderScale, 0, _imp->picker());
    // The interact may have left another matrix mode set, so each mode is chosen again before its
    // pop. glPopAttrib comes last and brings back the caller's matrix mode.
    gl->glMatrixMode(GL_MODELVIEW);
    gl->glPopMatrix();
    gl->glMatrixMode(GL_PROJECTION);
    gl->glPopMatrix();
    gl->glPopAttrib();
}

// The button is not examined, so each of them counts as the pen going down. Qt's default
// double-click handler calls this as well, so a double click gives two pen-downs.
void CustomParamInteract::mousePressEvent(QMouseEvent* e) {
    _imp->pen(this, e, &OFX::Host::Interact::Instance::penDownAction);
}

void CustomParamInteract::mouseMoveEvent(QMouseEvent* e) {
    _imp->pen(this, e, &OFX::Host::Interact::Instance::penMotionAction);
}

void CustomParamInteract::mouseReleaseEvent(QMouseEvent* e) {
    _imp->pen(this, e, &OFX::Host::Interact::Instance::penUpAction);
}

// The event stays accepted whatever the interact answers, so the key does not travel on to the
// parent widget.
void CustomParamInteract::keyPressEvent(QKeyEvent* e) {
    const int key = toOfxKey(e->key(), e->text());
    _imp->run(this, [&](double time) {
        return e->isAutoRepeat() ? _imp->entryPoint->keyRepeatAction(time, kRenderScale, 0, _imp->picker(), key, "")
                                 : _imp->entryPoint->keyDownAction(time, kRenderScale, 0, _imp->picker(), key, "");
    });
}

void CustomParamInteract::keyReleaseEvent(QKeyEvent* e) {
    // An automatic repeat also sends releases; the key goes up once, when the user lets it go.
    if (e->isAutoRepeat()) return;
    const int key = toOfxKey(e->key(), e->text());
    _imp->run(this, [&](double time) {
        return _imp->entryPoint->keyUpAction(time, kRenderScale, 0, _imp->picker(), key, "");
    });
}

void CustomParamInteract::focusInEvent(QFocusEvent* /*e*/) {
    _imp->run(this, [&](double time) {
        return _imp->entryPoint->gainFocusAction(time, kRenderScale, 0, _imp->picker());
    });
}

void CustomParamInteract::focusOutEvent(QFocusEvent* /*e*/) {
    _imp->run(this, [&](double time) {
        return _imp->entryPoint->loseFocusAction(time, kRenderScale, 0, _imp->picker());
    });
}

int CustomParamInteract::toOfxKey(int qtKey, const QString& text) {
    // The named keys (Escape, the arrows, the function keys...) lie above Latin-1 in the toolkit's codes.
    if (qtKey > 0xff) return QtEnumConvert::fromQtKey(qtKey);
    // Printable keys: the keysym of a Latin-1 character is its code, in the case that was typed.
    if (text.size() == 1 && text[0].unicode() >= 0x20 && text[0].unicode() <= 0xff) return text[0].unicode();
    // Reached when the text is not one printable Latin-1 character. If Ctrl+A types the control
    // character 1, the key code 0x41 is returned; a plain "a" has already returned 0x61 above.
    if (qtKey >= 0x20 && qtKey <= 0xff) return qtKey;
    return 0;
}

// QOpenGLWidget draws into a framebuffer object that Qt composes into the window, so a repaint is
// scheduled in place of a swap.
void CustomParamInteract::swapOpenGLBuffers() {
    update();
}

void CustomParamInteract::redraw() {
    update();
}

void CustomParamInteract::getViewportSize(double& w, double& h) const {
    w = width();
    h = height();
}

void CustomParamInteract::getPixelScale(double& xScale, double& yScale) const {
    xScale = 1.;
    yScale = 1.;
}

double CustomParamInteract::getScreenPixelRatio() const {
    return 1.;
}

void CustomParamInteract::getBackgroundColour(double& r, double& g, double& b) const {
    r = 0.;
    g = 0.;
    b = 0.;
}

// Needs a current context, as there is inside paintGL. There is one slot for the saved texture, so
// a second save before restoreOpenGLContext would overwrite the first.
void CustomParamInteract::saveOpenGLContext() {
    if (legacyGL()) _imp->savedTexture = saveInteractGLState();
}

void CustomParamInteract::restoreOpenGLContext() {
    if (legacyGL()) restoreInteractGLState(_imp->savedTexture);
}

RectD CustomParamInteract::getViewportRect() const {
    return RectD(-0.5, -0.5, width() + 0.5, height() + 0.5);
}

void CustomParamInteract::getCursorPosition(double& x, double& y) const {
    const QPoint p = mapFromGlobal(QCursor::pos());
    x = p.x();
    y = p.y();
}

void CustomParamInteract::toWidgetCoordinates(double* /*x*/, double* /*y*/) const {}

void CustomParamInteract::toCanonicalCoordinates(double* /*x*/, double* /*y*/) const {}

int CustomParamInteract::getWidgetFontHeight() const {
    return QFontMetrics(font()).height();
}

// The text is read as UTF-8, and the result is its advance in pixels, which can differ from the
// width of the inked area.
int CustomParamInteract::getStringWidthForCurrentFont(const std::string& text) const {
    return QFontMetrics(font()).horizontalAdvance(QString::fromStdString(text));
}

}  // namespace Ombrix
