// OpenGL first: Qt's headers bring the system's own declarations otherwise.
#include "engine/base/gl/OpenGL.h"

#include "gui/overlays/TransformInteract.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>

#include "engine/base/geometry/Transform.h"
#include "engine/effect/EffectInstance.h"
#include "engine/effect/KeySymbols.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/knobs/types/KnobBool.h"
#include "engine/knobs/types/KnobChoice.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/node/Node.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/widgets/WidgetPreferences.h"

namespace Ombrix {

namespace {

// Scales smaller than this in magnitude are pushed out to it before use, since the drags and the
// circle divide by the scale.
constexpr double kMinScale = 0.0001;
// Circle radius at scale 1, before the pixel scale is applied. The limits below are in the same
// unit, so the handles stay graspable for tiny scales and don't fill the view for huge ones.
constexpr double kCircleRadiusBase = 30.;
constexpr double kCircleRadiusMin = 15.;
constexpr double kCircleRadiusMax = 300.;
// Segments of the drawn ellipse, 9 degrees each. Hit testing uses the exact equation, so this
// number affects only the drawing.
constexpr int kCircleVertices = 40;

// Compared with the key argument of keyDown() and keyUp(). The left and right keys of a pair feed
// the same counter.
enum : int {
    kKeyShiftL = 0xFFE1,
    kKeyShiftR = 0xFFE2,
    kKeyControlL = 0xFFE3,
    kKeyControlR = 0xFFE4,
};

// Keeps the sign, so a mirrored transform stays mirrored: -0.00002 gives -0.0001. Zero goes to
// +0.0001, and so does NaN, because both comparisons fail for it.
double awayFromZero(double v) {
    if (std::abs(v) >= kMinScale) return v;
    return v < 0 ? -kMinScale : kMinScale;
}

// A zero `like` counts as positive.
double withSign(double magnitude, double like) {
    return like < 0 ? -magnitude : magnitude;
}

/// 10^floor(log10(s)) × floor(v / that + 0.5); the value stays for a scale that is not positive.
double quantize(double v, double pixelScale) {
    return roundToPixelScaleDecade(v, pixelScale);
}

/// A position in a frame; the third coordinate divides when it is not 0.
QPointF mapped(const Transform::Matrix3x3& m, const QPointF& p) {
    // The third coordinate 1 makes this a position, so the translation part of the matrix applies.
    // Displacements go through matApply with 0 instead, as in the centre move of penMotion().
    const Transform::Point3D q = Transform::matApply(m, Transform::Point3D(p.x(), p.y(), 1.));
    if (q.z == 0) return {q.x, q.y};
    return {q.x / q.z, q.y / q.z};
}

/// Low edge in, high edge out.
bool inHalfOpenBox(double x, double y, double cx, double cy, double hx, double hy) {
    // With centre 10 and half size 2, 8 is inside and 12 is not, so two boxes that touch never
    // both claim the shared edge.
    return x >= cx - hx && x < cx + hx && y >= cy - hy && y < cy + hy;
}

}  // namespace

// Turns the scale into the signed radii of the circle handle; a negative scale gives a negative
// radius, which puts the "left" point on the right. When just one of sx and sy is 0, the ratio
// step divides by zero, so callers pass non-zero scales, as derive() does through awayFromZero().
void getCircleRadius(double sx, double sy, const OfxPointD& pixelScale, double* rx, double* ry) {
    double x = kCircleRadiusBase * sx, y = kCircleRadiusBase * sy;
    // Both radii too small: both take the minimum and their ratio is dropped. Scales 0.1 and 0.4
    // give 3 and 12, which become 15 and 15. The next branch does the same at the maximum.
    if (std::abs(x) < kCircleRadiusMin && std::abs(y) < kCircleRadiusMin) {
        x = withSign(kCircleRadiusMin, x);
        y = withSign(kCircleRadiusMin, y);
    } else if (std::abs(x) > kCircleRadiusMax && std::abs(y) > kCircleRadiusMax) {
        x = withSign(kCircleRadiusMax, x);
        y = withSign(kCircleRadiusMax, y);
    } else {
        // One radius out of range: it goes to its limit and the other is multiplied by the same
        // factor, which keeps the ratio. Scales 0.1 and 1 give 3 and 30, which become 15 and 150.
        if (std::abs(x) < kCircleRadiusMin) {
            y *= kCircleRadiusMin / std::abs(x);
            x = withSign(kCircleRadiusMin, x);
        } else if (std::abs(x) > kCircleRadiusMax) {
            y *= kCircleRadiusMax / std::abs(x);
            x = withSign(kCircleRadiusMax, x);
        }
        // Runs on the y already adjusted above, and the ratio wins over the limit of x. Scales
        // 0.01 and 1 give 0.3 and 30, then 15 and 1500, and finally 3 and 300.
        if (std::abs(y) < kCircleRadiusMin) {
            x *= kCircleRadiusMin / std::abs(y);
            y = withSign(kCircleRadiusMin, y);
        } else if (std::abs(y) > kCircleRadiusMax) {
            x *= kCircleRadiusMax / std::abs(y);
            y = withSign(kCircleRadiusMax, y);
        }
    }
    // One common factor for both axes, so the ratio of the radii depends on the scale alone even
    // when the pixels are not square.
    const double mean = (pixelScale.x + pixelScale.y) / 2.;
    *rx = x * mean;
    *ry = y * mean;
}

// Holds the parameters and the state of the pen. `dragged` decides where values come from: while
// it names a handle, `drag` is the truth and the parameters may lag behind; otherwise the
// parameters are read afresh.
struct TransformInteract::Implementation {
    // Weak, so the overlay doesn't keep parameters alive. Each use locks again, and one that is
    // absent falls back to the default in Values.
    std::weak_ptr<KnobDouble> translate, scale, rotate, center, skewX, skewY;
    std::weak_ptr<KnobBool> scaleUniform, invert, interactive;
    std::weak_ptr<KnobChoice> skewOrder;

    // Updated only when no drag runs, so it keeps its last handle through a drag.
    TransformHandleEnum hovered = eTransformHandleNone;
    TransformHandleEnum dragged = eTransformHandleNone;
    // Presses less releases over both keys of the pair, so letting go of one while the other is
    // down doesn't end the modifier.
    int ctrlDownCount = 0;
    int shiftDownCount = 0;
    // Undecided means that Shift is held but no axis is picked yet; the next constrained motion
    // picks it from its direction.
    AxisConstraintEnum axisConstraint = eAxisConstraintNone;
    // Sampled at the press that starts the drag and kept to its end, so changing the setting
    // midway can't leave a drag half written.
    bool interactiveDrag = false;
    /// What the running drag changed so far: what a drag that writes at the release writes then.
    unsigned changedByDrag = 0;
    // Open from penDown() to endDrag(). write() also reads its open state to notice that a
    // callback has ended the drag.
    OverlayDragHistory history;

    /// The working values of the transform.
    struct Values {
        // The defaults form the identity transform and stand in for absent parameters.
        double cx = 0, cy = 0, tx = 0, ty = 0, sx = 1, sy = 1;
        bool uniform = false;
        double rotate = 0, skewX = 0, skewY = 0;
        int skewOrder = 0;
        bool invert = false;
    } drag;

    // The translation parameter gates the whole overlay: when it is gone or not to be drawn,
    // nothing is drawn and the pen is not handled.
    KnobDoublePtr liveTranslate() const {
        KnobDoublePtr knob = translate.lock();
        return knob && knob->shouldDrawOverlayInteract() ? knob : nullptr;
    }

    // Leaves x and y untouched when the parameter is gone, so the caller's defaults survive.
    static void read2(const std::weak_ptr<KnobDouble>& weak, double time, double* x, double* y) {
        if (const KnobDoublePtr k = weak.lock()) {
            *x = k->getValueAtTime(time, 0, ViewSpec::current(), true, false);
            *y = k->getValueAtTime(time, 1, ViewSpec::current(), true, false);
        }
    }
    static double read1(const std::weak_ptr<KnobDouble>& weak, double time, double fallback) {
        const KnobDoublePtr k = weak.lock();
        return k ? k->getValueAtTime(time, 0, ViewSpec::current(), true, false) : fallback;
    }
    static bool readBool(const std::weak_ptr<KnobBool>& weak, double time) {
        const KnobBoolPtr k = weak.lock();
        return k && k->getValueAtTime(time, 0, ViewSpec::current(), true, false);
    }

    Values readParameters(double time) const {
        Values v;
        read2(center, time, &v.cx, &v.cy);
        read2(translate, time, &v.tx, &v.ty);
        read2(scale, time, &v.sx, &v.sy);
        v.uniform = readBool(scaleUniform, time);
        v.rotate = read1(rotate, time, 0);
        v.skewX = read1(skewX, time, 0);
        v.skewY = read1(skewY, time, 0);
        if (const KnobChoicePtr k = skewOrder.lock()) v.skewOrder = k->getValueAtTime(time, 0, ViewSpec::current());
        v.invert = readBool(invert, time);
        return v;
    }

    // A drag that writes only at the release leaves the parameters at their old values, so each
    // motion has to build on the copy or the earlier motions would be lost.
    Values working(double time) const { return dragged != eTransformHandleNone ? drag : readParameters(time); }

    /// What each operation derives from the working values.
    struct Derived {
        QPointF pivot;
        double sx, sy, rx, ry, s, h, theta, psx, psy;
        Transform::Matrix3x3 rotationFrame, handleFrame, sourceFrame;
    };

    // Computes the geometry that draw(), hitTest() and the pen handlers share, so what is drawn
    // and what is grabbed agree. Translation (10, 5) and centre (100, 50) put the pivot at (110,
    // 55).
    static Derived derive(const Values& v, const OfxPointD& pixelScale) {
        Derived d;
        d.pivot = QPointF(v.tx + v.cx, v.ty + v.cy);
        d.sx = awayFromZero(v.sx);
        // With a uniform scale the y parameter is ignored and x serves for both. Neither result
        // can be 0, which the divisions in the drags rely on.
        d.sy = awayFromZero(v.uniform ? v.sx : v.sy);
        d.psx = pixelScale.x;
        d.psy = pixelScale.y;
        // Unit for the sizes of the handles. At a pixel scale of 1 by 1, s is 2 and a square has a
        // half size of 3.5.
        d.s = d.psx + d.psy;
        d.h = 1.75 * d.s;
        getCircleRadius(d.sx, d.sy, pixelScale, &d.rx, &d.ry);
        d.theta = v.rotate * M_PI / 180.;
        const bool order = v.skewOrder != 0;
        const double px = d.pivot.x(), py = d.pivot.y();
        // Three frames around the pivot, each undoing more of the transform. The rotation bar is
        // not skewed, so it needs only the rotation undone. The other handles are skewed too, but
        // their scale is already in rx and ry. The source frame also undoes the scale, for
        // measuring drags.
        d.rotationFrame = Transform::matInverseTransformCanonical(0, 0, 1, 1, 0, 0, false, d.theta, px, py);
        d.handleFrame = Transform::matInverseTransformCanonical(0, 0, 1, 1, v.skewX, v.skewY, order, d.theta, px, py);
        d.sourceFrame =
            Transform::matInverseTransformCanonical(0, 0, d.sx, d.sy, v.skewX, v.skewY, order, d.theta, px, py);
        return d;
    }

    /// The handle under `pos`: the press areas, or the tighter hover areas.
    TransformHandleEnum hitTest(const Derived& d, const QPointF& pos, bool press) const {
        const QPointF hp = mapped(d.handleFrame, pos);
        const QPointF rp = mapped(d.rotationFrame, pos);
        const double px = d.pivot.x(), py = d.pivot.y();
        // At a pixel scale of 1, a hover reaches 3.5 from the middle of a square and a press 8.5.
        const double bx = press ? d.h + 5 * d.psx : d.h, by = press ? d.h + 5 * d.psy : d.h;
        const double x = hp.x(), y = hp.y();
        if (inHalfOpenBox(x, y, px, py, bx, by)) return eTransformHandleCenter;
        if (inHalfOpenBox(x, y, px - d.rx, py, bx, by)) return eTransformHandleLeftPoint;
        if (inHalfOpenBox(x, y, px + d.rx, py, bx, by)) return eTransformHandleRightPoint;
        if (inHalfOpenBox(x, y, px, py + d.ry, bx, by)) return eTransformHandleTopPoint;
        if (inHalfOpenBox(x, y, px, py - d.ry, bx, by)) return eTransformHandleBottomPoint;
        // Ellipse equation, 1 on the curve itself. The band from 0.9 to 1.1 is about 5 percent of
        // the radius each way, so for a radius of 30 it runs from about 28.5 to 31.5. It is the
        // same for hover and press.
        const double ex = (x - px) / d.rx, ey = (y - py) / d.ry;
        const double e = ex * ex + ey * ey;
        if (e >= 0.9 && e <= 1.1) return eTransformHandleCircle;
        const double barTolY = press ? 5 * d.psy : d.h;
        // Tested in the rotation frame, where the bar lies along +x from the pivot. For scale 1
        // and pixel scale 1 a press takes it from 5 before the pivot to 65 after it.
        if (rp.x() >= px - barTolY && rp.x() <= px + d.rx + 15 * d.s + barTolY && std::abs(rp.y() - py) <= barTolY)
            return eTransformHandleRotationBar;
        if (std::abs(x - px) <= barTolY && std::abs(y - py) <= d.ry + 10 * d.s + barTolY)
            return eTransformHandleSkewXBar;
        const double barTolX = press ? 5 * d.psx : d.h;
        if (std::abs(y - py) <= barTolX && std::abs(x - px) <= d.rx + 10 * d.s + barTolX)
            return eTransformHandleSkewYBar;
        return eTransformHandleNone;
    }

    // Null when the overlay has no node; write() then still sets the values, only without the
    // grouping.
    EffectInstancePtr effect(HostOverlay& overlay) const {
        const NodeGuiPtr item = overlay.getNode();
        const NodePtr node = item ? item->getNode() : NodePtr();
        return node ? node->getEffectInstance() : EffectInstancePtr();
    }

    // Bits, so that one motion can report several parameters and a drag can collect them. Moving
    // the centre gives kCenter | kTranslate, which is 3.
    enum Changed : unsigned { kCenter = 1, kTranslate = 2, kScale = 4, kRotate = 8, kSkewX = 16, kSkewY = 32 };

    /// The changed values from the drag copies, in the order centre, translation, scale, rotation, skews, as one
    /// grouped edit.
    void write(HostOverlay& overlay, unsigned changed, ValueChangedReasonEnum reason) {
        const EffectInstancePtr holder = effect(overlay);
        if (holder) holder->setMultipleParamsEditLevel(KnobHolder::eMultipleParamsEditNewCommand);
        // A drag that a callback of one of these writes ends (its node deleted) writes no more.
        const bool inDrag = history.isOpen();
        // Asked again before each single write, since any of them may run the callback. Outside a
        // drag it stays false and all the requested values are written.
        auto ended = [&] { return inDrag && !history.isOpen(); };
        auto set2 = [&](const std::weak_ptr<KnobDouble>& weak, double x, double y) {
            if (ended()) return;
            if (const KnobDoublePtr k = weak.lock()) {
                // Noted first: a callback of the write may end the drag.
                history.markWritten(k);
                k->setValues(x, y, ViewSpec::all(), reason);
            }
        };
        auto set1 = [&](const std::weak_ptr<KnobDouble>& weak, double v) {
            KeyFrame key;
            if (ended()) return;
            if (const KnobDoublePtr k = weak.lock()) {
                history.markWritten(k);
                k->setValue(v, ViewSpec::all(), 0, reason, &key, false);
            }
        };
        if (changed & kCenter) set2(center, drag.cx, drag.cy);
        if (changed & kTranslate) set2(translate, drag.tx, drag.ty);
        if (changed & kScale) set2(scale, drag.sx, drag.sy);
        if (changed & kRotate) set1(rotate, drag.rotate);
        if (changed & kSkewX) set1(skewX, drag.skewX);
        if (changed & kSkewY) set1(skewY, drag.skewY);
        // Reached even when the drag ended midway, so the grouping opened above is always closed.
        if (holder) holder->setMultipleParamsEditLevel(KnobHolder::eMultipleParamsEditNone);
    }

    // The parameters a drag can write, for the history to follow. Absent ones give null entries. A
    // new writable parameter belongs here as well as in Changed and write().
    std::vector<KnobIPtr> valueKnobs() const {
        return {center.lock(), translate.lock(), scale.lock(), rotate.lock(), skewX.lock(), skewY.lock()};
    }

    // Closes the history before `dragged` is cleared, because the commit depends on it. May be
    // called with no drag running. Afterwards working() reads the parameters again.
    void endDrag(HostOverlay& overlay) {
        if (dragged != eTransformHandleNone) {
            history.commit(overlay, QCoreApplication::translate("TransformInteract", "Transform"));
        }
        history.discard();
        dragged = eTransformHandleNone;
        changedByDrag = 0;
    }
};

TransformInteract::TransformInteract(HostOverlay* overlay, const Knobs& knobs)
    : DefaultInteractI(overlay), _imp(std::make_unique<Implementation>()) {
    _imp->translate = knobs.translate;
    _imp->scale = knobs.scale;
    _imp->rotate = knobs.rotate;
    _imp->center = knobs.center;
    _imp->skewX = knobs.skewX;
    _imp->skewY = knobs.skewY;
    _imp->scaleUniform = knobs.scaleUniform;
    _imp->invert = knobs.invert;
    _imp->interactive = knobs.interactive;
    _imp->skewOrder = knobs.skewOrder;
}

TransformInteract::~TransformInteract() = default;

bool TransformInteract::usesKnob(const KnobI* knob) const {
    auto matches = [knob](const auto& weak) {
        const auto locked = weak.lock();
        // An absent parameter matches a null `knob`, so asking for null tells whether at least one
        // of them is missing.
        return locked ? static_cast<const KnobI*>(locked.get()) == knob : knob == nullptr;
    };
    const Implementation& d = *_imp;
    return matches(d.translate) || matches(d.scale) || matches(d.scaleUniform) || matches(d.rotate) ||
           matches(d.center) || matches(d.skewX) || matches(d.skewY) || matches(d.skewOrder) || matches(d.invert) ||
           matches(d.interactive);
}

namespace {

// Draws the bar along the y axis of a frame turned by `angle`, with a double arrow across it when
// lit. The colour is multiplied by `pass`, which makes pass 0 black for the shadow.
void drawSkewBar(const QPointF& pivot, double s, bool highlighted, int pass, const OverlayColor& color,
                 double radius, double angle) {
    if (highlighted) {
        glColor3f(pass, 0, 0);
    } else {
        glColor3f(static_cast<float>(color.r * pass), static_cast<float>(color.g * pass),
                  static_cast<float>(color.b * pass));
    }
    glPushMatrix();
    glTranslated(pivot.x(), pivot.y(), 0);
    glRotated(angle, 0, 0, 1);
    const double length = radius + 10 * s;
    glBegin(GL_LINES);
    glVertex2d(0, -length);
    glVertex2d(0, length);
    if (highlighted) {
        // The arrow sits on the negative half only, midway between the circle and the end of the
        // bar: with radius 30 and s 2, the bar ends at 50 and the arrow is at 40. Adding 180 to
        // `angle` moves it to the other half.
        const double y = -(radius + 5 * s);
        glVertex2d(-5 * s, y), glVertex2d(5 * s, y);
        glVertex2d(-5 * s, y), glVertex2d(-3.5 * s, y + 1.5 * s);
        glVertex2d(-5 * s, y), glVertex2d(-3.5 * s, y - 1.5 * s);
        glVertex2d(5 * s, y), glVertex2d(3.5 * s, y + 1.5 * s);
        glVertex2d(5 * s, y), glVertex2d(3.5 * s, y - 1.5 * s);
    }
    glEnd();
    glPopMatrix();
}

// `h` is half the edge, equal to the hover area in hitTest(), so a square lights up just where it
// is drawn.
void drawSquare(double x, double y, double h) {
    glBegin(GL_POLYGON);
    glVertex2d(x - h, y - h);
    glVertex2d(x - h, y + h);
    glVertex2d(x + h, y + h);
    glVertex2d(x + h, y - h);
    glEnd();
}

}  // namespace

void TransformInteract::draw(double time, const RenderScale&, ViewIdx, const OfxPointD& pixelScale,
                             const QPointF& lastPenPos, const OverlayColor& color, const OfxPointD& shadow,
                             const QFont&, const QFontMetrics&) {
    Implementation& d = *_imp;
    if (!d.liveTranslate()) return;
    const Implementation::Values v = d.working(time);
    const Implementation::Derived g = Implementation::derive(v, pixelScale);
    const double s = g.s, h = g.h, rx = g.rx, ry = g.ry;
    const QPointF P = g.pivot;

    // Puts the arrow of a skew bar on the pen's side of the pivot. At 0 it is on the lower or left
    // half, at 180 on the upper or right half.
    double arrowAngle = 0;
    if (d.hovered == eTransformHandleSkewXBar || d.hovered == eTransformHandleSkewYBar) {
        const QPointF pen = mapped(g.sourceFrame, lastPenPos);
        if (d.hovered == eTransformHandleSkewYBar && pen.x() > P.x()) arrowAngle = 180;
        if (d.hovered == eTransformHandleSkewXBar && pen.y() > P.y()) arrowAngle = 180;
    }
    auto is = [&](TransformHandleEnum handle) { return d.hovered == handle || d.dragged == handle; };

    glDisable(GL_LINE_STIPPLE);
    glEnable(GL_LINE_SMOOTH);
    glDisable(GL_POINT_SMOOTH);
    glEnable(GL_BLEND);
    glHint(GL_LINE_SMOOTH_HINT, GL_DONT_CARE);
    glLineWidth(1.5f);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    // The skew matrix, column by column.
    const Transform::Matrix3x3 K = Transform::matSkewXY(v.skewX, v.skewY, v.skewOrder != 0);
    // OpenGL reads the matrix column by column, so K(1, 0) comes second; row order would exchange
    // the two skews.
    const GLdouble skew[16] = {K(0, 0), K(1, 0), 0, 0, K(0, 1), K(1, 1), 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    // Pass 0 draws everything in black as the shadow, and pass 1 draws it again in colour on top.
    // Each colour below is therefore multiplied by `l`.
    for (int pass = 0; pass < 2; ++pass) {
        shiftForShadowPass(pass, shadow);
        const float l = static_cast<float>(pass);
        auto passColor = [&] {
            glColor3f(static_cast<float>(color.r) * l, static_cast<float>(color.g) * l, static_cast<float>(color.b) * l);
        };
        auto highlight = [&] { glColor3f(l, 0, 0); };

        // Origin at the pivot, turned by the rotation but not yet skewed. The rotation bar and its
        // marks have to be drawn here to match the rotation frame of hitTest().
        glPushMatrix();
        glTranslated(P.x(), P.y(), 0);
        glRotated(v.rotate, 0, 0, 1);
        const bool rotationLit = is(eTransformHandleRotationBar);
        rotationLit ? highlight() : passColor();
        glBegin(GL_LINES);
        glVertex2d(0, 0);
        glVertex2d(rx + 15 * s, 0);
        glEnd();
        if (rotationLit) {
            glPushMatrix();
            glTranslated(rx + 7.5 * s, 0, 0);
            glBegin(GL_LINE_STRIP);
            glVertex2d(0, 5 * s);
            glVertex2d(2.5 * s, 0);
            glVertex2d(0, -5 * s);
            glEnd();
            glBegin(GL_LINES);
            glVertex2d(0, 5 * s), glVertex2d(0, 2.5 * s);
            glVertex2d(0, 5 * s), glVertex2d(2 * s, 3.5 * s);
            glVertex2d(0, -5 * s), glVertex2d(0, -2.5 * s);
            glVertex2d(0, -5 * s), glVertex2d(2 * s, -3.5 * s);
            glEnd();
            glPopMatrix();
        }
        // A cross of two double arrows just beyond the end of the bar: the bar ends at rx + 15 s
        // and the cross spans rx + 17.5 s to rx + 27.5 s.
        if (v.invert) {
            glPushMatrix();
            glTranslated(rx + 22.5 * s, 0, 0);
            for (int turn = 0; turn < 2; ++turn) {
                glBegin(GL_LINES);
                glVertex2d(-5 * s, 0), glVertex2d(5 * s, 0);
                glVertex2d(-5 * s, 0), glVertex2d(-3.5 * s, 1.5 * s);
                glVertex2d(-5 * s, 0), glVertex2d(-3.5 * s, -1.5 * s);
                glVertex2d(5 * s, 0), glVertex2d(3.5 * s, 1.5 * s);
                glVertex2d(5 * s, 0), glVertex2d(3.5 * s, -1.5 * s);
                glEnd();
                glRotated(90, 0, 0, 1);
            }
            glPopMatrix();
        }

        // From here on the skew applies too, as in the handle frame of hitTest(). Moving the
        // origin back lets the remaining shapes use coordinates around P.
        glMultMatrixd(skew);
        glTranslated(-P.x(), -P.y(), 0);

        is(eTransformHandleCircle) ? highlight() : passColor();
        glBegin(GL_LINE_LOOP);
        for (int k = 0; k < kCircleVertices; ++k) {
            const double phi = k * 2 * M_PI / kCircleVertices;
            glVertex2d(P.x() + rx * std::cos(phi), P.y() + ry * std::sin(phi));
        }
        glEnd();

        drawSkewBar(P, s, is(eTransformHandleSkewXBar), pass, color, ry, arrowAngle);
        // The same bar turned by a further -90 degrees, which lays it along x; its length
        // therefore comes from rx.
        drawSkewBar(P, s, is(eTransformHandleSkewYBar), pass, color, rx, arrowAngle - 90);

        if (is(eTransformHandleCenter) || is(eTransformHandleCenterMove)) {
            // Green while Ctrl is held, when a press on the square moves the centre instead of the
            // translation.
            d.ctrlDownCount ? glColor3f(0, l, 0) : glColor3f(l, 0, 0);
        } else {
            passColor();
        }
        drawSquare(P.x(), P.y(), h);
        const struct {
            TransformHandleEnum handle;
            double x, y;
        } points[] = {{eTransformHandleLeftPoint, P.x() - rx, P.y()},
                      {eTransformHandleRightPoint, P.x() + rx, P.y()},
                      {eTransformHandleTopPoint, P.x(), P.y() + ry},
                      {eTransformHandleBottomPoint, P.x(), P.y() - ry}};
        for (const auto& point : points) {
            is(point.handle) ? highlight() : passColor();
            drawSquare(point.x, point.y, h);
        }
        glPopMatrix();
    }
}

// Starts a drag on the handle under the pen. A press during a running drag can switch handles, but
// it keeps the open history, the collected changes and the write mode.
bool TransformInteract::penDown(double time, const RenderScale&, ViewIdx, const OfxPointD& pixelScale,
                                const QPointF&, const QPointF& penPos, const QPoint&, double) {
    Implementation& d = *_imp;
    if (!d.liveTranslate()) return false;
    const bool dragging = d.dragged != eTransformHandleNone;
    const Implementation::Values v = d.working(time);
    if (!dragging) {
        d.changedByDrag = 0;
        const KnobBoolPtr interactive = d.interactive.lock();
        d.interactiveDrag = interactive ? interactive->getValueAtTime(time, 0, ViewSpec::current(), true, false)
                                        : !renderOnEditingFinishedOnly();
    }
    d.axisConstraint = eAxisConstraintNone;
    const Implementation::Derived g = Implementation::derive(v, pixelScale);
    TransformHandleEnum hit = d.hitTest(g, penPos, true);
    // The modifiers are looked at only for the centre square. Whether the drag moves the centre or
    // the translation is settled here and doesn't follow Ctrl later.
    if (hit == eTransformHandleCenter) {
        if (d.ctrlDownCount) hit = eTransformHandleCenterMove;
        if (d.shiftDownCount > 0) d.axisConstraint = eAxisConstraintUndecided;
    }
    // Has to be filled before `dragged` is set, because from then on working() returns this copy.
    d.drag = v;
    if (hit == eTransformHandleNone) {
        // The drag ends; what an interactive one wrote stays, as its own step.
        d.endDrag(*overlay());
        return false;
    }
    // The drag keeps its own step: the values are written as the host's own edits, which the parameters' widgets
    // keep in no history. A widget's step for them would merge with the one before it on the same parameters,
    // the previous drag of the same handle.
    if (!dragging) d.history.begin(d.valueKnobs());
    d.dragged = hit;
    requestRedraw();
    return true;
}

// Without a drag, updates the hovered handle. With one, applies the step from lastPenPos to penPos
// to the working values, so every motion builds on the result of the one before.
bool TransformInteract::penMotion(double time, const RenderScale&, ViewIdx, const OfxPointD& pixelScale,
                                  const QPointF& lastPenPos, const QPointF& penPos, const QPoint&, double) {
    Implementation& d = *_imp;
    if (!d.liveTranslate()) return false;
    Implementation::Values v = d.working(time);
    const Implementation::Derived g = Implementation::derive(v, pixelScale);
    const QPointF P = g.pivot;
    // Both positions go through the frame from before this motion, so their ratio or difference is
    // the change to apply.
    const QPointF prev = mapped(g.sourceFrame, lastPenPos);
    const QPointF cur = mapped(g.sourceFrame, penPos);
    const QPointF rotationPos = mapped(g.rotationFrame, penPos);
    // Without a scale parameter the limits are infinite and the clamps below do nothing.
    double minX = -INFINITY, maxX = INFINITY, minY = -INFINITY, maxY = INFINITY;
    if (const KnobDoublePtr scale = d.scale.lock()) {
        minX = scale->getMinimum(0), maxX = scale->getMaximum(0);
        minY = scale->getMinimum(1), maxY = scale->getMaximum(1);
    }

    bool hovering = false;
    unsigned changed = 0;
    // Taken from the derived scale, which is never 0: the drags multiply the scale, and a 0 would
    // stay 0 however far the pen went.
    double sx = g.sx, sy = g.sy;
    bool hoverChanged = false;
    if (d.dragged == eTransformHandleNone) {
        const TransformHandleEnum before = d.hovered;
        d.hovered = d.hitTest(g, penPos, false);
        hovering = d.hovered != eTransformHandleNone;
        hoverChanged = d.hovered != before;
    } else {
        QPointF delta = penPos - lastPenPos;
        auto constrain = [&] {
            // The first motion with Shift held picks the axis and later ones keep it. A step of
            // (3, -2) picks horizontal and becomes (3, 0); a tie picks vertical.
            if (d.axisConstraint == eAxisConstraintUndecided && d.shiftDownCount > 0) {
                d.axisConstraint = std::abs(delta.x()) > std::abs(delta.y()) ? eAxisConstraintHorizontal
                                                                             : eAxisConstraintVertical;
            }
            if (d.axisConstraint == eAxisConstraintHorizontal) delta.setY(0);
            if (d.axisConstraint == eAxisConstraintVertical) delta.setX(0);
        };
        switch (d.dragged) {
            case eTransformHandleCircle:
                // The scale grows by the ratio of the distances to the pivot: from 30 to 45 gives
                // 1.5 on both axes. A previous position on the pivot would divide by zero, so that
                // motion is skipped.
                if (prev != P) {
                    const QPointF a = P - cur, b = P - prev;
                    const double f = std::sqrt((a.x() * a.x() + a.y() * a.y()) / (b.x() * b.x() + b.y() * b.y()));
                    sx *= f;
                    sy *= f;
                    changed |= Implementation::kScale;
                }
                break;
            case eTransformHandleLeftPoint:
            case eTransformHandleRightPoint:
                // Signed ratio along x alone: with the pivot at 100, going from 130 to 145
                // multiplies by 1.5, and going from 130 to 85 gives -0.5, so crossing the pivot
                // mirrors the image.
                if (prev.x() != P.x()) {
                    sx = std::clamp(sx * (P.x() - cur.x()) / (P.x() - prev.x()), minX, maxX);
                    if (v.uniform) sy = sx;
                    changed |= Implementation::kScale;
                }
                break;
            case eTransformHandleTopPoint:
            case eTransformHandleBottomPoint:
                if (prev.y() != P.y()) {
                    sy = std::clamp(sy * (P.y() - cur.y()) / (P.y() - prev.y()), minY, maxY);
                    if (v.uniform) sx = sy;
                    changed |= Implementation::kScale;
                }
                break;
            case eTransformHandleCenter:
                constrain();
                v.tx = quantize(v.tx + delta.x(), g.psx);
                v.ty = quantize(v.ty + delta.y(), g.psy);
                changed |= Implementation::kTranslate;
                break;
            // Moves the centre under the pen while the image stays in place, by shifting the
            // translation to compensate. At scale 2 without rotation or skew, a pen step of 10
            // moves the centre by 5 and the translation by 5, so the pivot moves by the full 10.
            case eTransformHandleCenterMove: {
                constrain();
                // The skew of one order is undone by the opposite skews in the other order.
                const Transform::Matrix3x3 M = Transform::matMul(
                    Transform::matMul(Transform::matScale(1. / sx, 1. / sy),
                                      Transform::matSkewXY(-v.skewX, -v.skewY, v.skewOrder == 0)),
                    Transform::matRotation(g.theta));
                // Third coordinate 0, because the step is a displacement and must not pick up a
                // translation.
                const Transform::Point3D md = Transform::matApply(M, Transform::Point3D(delta.x(), delta.y(), 0.));
                const double ncx = quantize(v.cx + md.x, g.psx), ncy = quantize(v.cy + md.y, g.psy);
                const double det = Transform::matDeterminant(M);
                if (det != 0) {
                    const Transform::Matrix3x3 inverse = Transform::matInverse(M, det);
                    // Uses the rounded move of the centre, not md, so the compensation matches the
                    // centre that is stored and rounding doesn't shift the image.
                    const double dcx = ncx - v.cx, dcy = ncy - v.cy;
                    const Transform::Point3D back = Transform::matApply(inverse, Transform::Point3D(dcx, dcy, 0.));
                    v.tx += back.x - dcx;
                    v.ty += back.y - dcy;
                    changed |= Implementation::kTranslate;
                }
                // Stored only now, since the differences above need the old centre.
                v.cx = ncx;
                v.cy = ncy;
                changed |= Implementation::kCenter;
                break;
            }
            case eTransformHandleRotationBar: {
                // The pen is measured in the frame already turned by the current rotation, so
                // atan2 gives only the further turn. Adding it to the current angle lets the value
                // go past 360 degrees.
                const double alpha =
                    std::atan2(rotationPos.y() - P.y(), rotationPos.x() - P.x()) * 180. / M_PI + v.rotate;
                // Snaps to the nearest multiple of 90 when less than 5 degrees away: 87 becomes 90
                // and 84 stays. The angle comes from the pen's position and not from summed steps,
                // so the pen can pull free of the snap.
                const double n = std::floor((alpha + 45.) / 90.) * 90.;
                v.rotate = std::abs(alpha - n) < 5 ? n : alpha;
                changed |= Implementation::kRotate;
                break;
            }
            case eTransformHandleSkewXBar:
                // The sideways step divided by the height above the pivot is the change in skew.
                // The positions have the scale removed, and sx / sy puts it back: a step of 10 at
                // height 50 with scales 2 and 1 adds 0.4. At the height of the pivot there is
                // nothing to divide by.
                if (prev.y() != P.y() && cur.y() != P.y()) {
                    v.skewX += (cur.x() - prev.x()) * (sx / sy) / (cur.y() - P.y());
                    changed |= Implementation::kSkewX;
                }
                break;
            case eTransformHandleSkewYBar:
                if (prev.x() != P.x() && cur.x() != P.x()) {
                    v.skewY += (cur.y() - prev.y()) * (sy / sx) / (cur.x() - P.x());
                    changed |= Implementation::kSkewY;
                }
                break;
            default:
                break;
        }
    }
    v.sx = sx;
    v.sy = sy;
    // Comes before write(), which takes its values from here. Storing it while hovering has no
    // effect, as working() ignores the copy without a drag.
    d.drag = v;
    if (d.dragged != eTransformHandleNone) d.changedByDrag |= changed;

    if (d.dragged != eTransformHandleNone && d.interactiveDrag && changed) {
        d.write(*overlay(), changed, eValueChangedReasonOmbrixGuiEdited);
    } else if (hovering || changed || hoverChanged) {
        // A handle that the pen leaves is drawn again unlit.
        requestRedraw();
    }
    // A pen that has just left a handle asks for a redraw but is not claimed. The result uses
    // locals only, since a callback of the write may have ended the drag.
    return hovering || changed;
}

bool TransformInteract::penUp(double, const RenderScale&, ViewIdx, const OfxPointD&, const QPointF&, const QPointF&,
                              const QPoint&, double) {
    Implementation& d = *_imp;
    const bool wasDragging = d.dragged != eTransformHandleNone;
    if (wasDragging && !d.interactiveDrag) {
        // Only what the drag changed: a value written unchanged would still key an animated parameter, and a
        // click on a handle would leave a step that gives nothing back.
        if (d.changedByDrag) d.write(*overlay(), d.changedByDrag, eValueChangedReasonOmbrixGuiEdited);
    } else if (wasDragging) {
        requestRedraw();
    }
    // After the write, so that the history is still open to record it and the commit includes it.
    d.endDrag(*overlay());
    return wasDragging;
}

// Only counts the modifiers and returns false, so the key is not claimed. The redraw comes with
// the first key of a pair, not with the second.
bool TransformInteract::keyDown(double, const RenderScale&, ViewIdx, int key, char*) {
    Implementation& d = *_imp;
    if (key == kKeyControlL || key == kKeyControlR) {
        if (d.ctrlDownCount++ == 0) requestRedraw();
    } else if (key == kKeyShiftL || key == kKeyShiftR) {
        // A Shift pressed in mid-drag starts a new choice of axis, made by the next motion of the
        // centre.
        d.axisConstraint = eAxisConstraintUndecided;
        if (d.shiftDownCount++ == 0) requestRedraw();
    }
    return false;
}

bool TransformInteract::keyUp(double, const RenderScale&, ViewIdx, int key, char*) {
    Implementation& d = *_imp;
    if (key == kKeyControlL || key == kKeyControlR) {
        // Stops at 0: a release whose press was not counted, for instance after loseFocus()
        // cleared the counters, must not leave a negative count that swallows the next press.
        if (d.ctrlDownCount > 0 && --d.ctrlDownCount == 0) requestRedraw();
    } else if (key == kKeyShiftL || key == kKeyShiftR) {
        if (d.shiftDownCount > 0) {
            if (--d.shiftDownCount == 0) {
                d.axisConstraint = eAxisConstraintNone;
                requestRedraw();
            }
        } else {
            d.axisConstraint = eAxisConstraintNone;
        }
    }
    return false;
}

bool TransformInteract::loseFocus(double, const RenderScale&, ViewIdx) {
    Implementation& d = *_imp;
    // A drag always ends here, even while the handles are hidden; what an interactive drag wrote stays one step.
    d.endDrag(*overlay());
    if (!d.liveTranslate()) return false;
    d.interactiveDrag = false;
    // The releases of keys still held may go elsewhere once the focus is lost, and counts left
    // over would keep the modifiers on.
    d.ctrlDownCount = d.shiftDownCount = 0;
    d.hovered = eTransformHandleNone;
    return false;
}

}  // namespace Ombrix
