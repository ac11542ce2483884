// OpenGL first: Qt's headers bring the system's own declarations otherwise.
#include "engine/base/gl/OpenGL.h"

#include "gui/overlays/PositionInteract.h"

#include <QColor>
#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <cmath>

#include "engine/knobs/types/KnobBool.h"
#include "engine/knobs/types/KnobDouble.h"
#include "gui/widgets/WidgetPreferences.h"

namespace Ombrix {

namespace {

// A dimension with any policy other than none keeps its value normalized, so reads denormalize it
// and writes normalize it again, each dimension on its own.
bool isNormalized(const KnobDouble& knob, int dimension) {
    return knob.getNormalizationPolicy(dimension) != eNormalizationPolicyNone;
}

}  // namespace

// Both knobs are held weakly: the interact does not keep them alive, and each use has to lock them
// again and cope with an expired one.
PositionInteract::PositionInteract(HostOverlay* overlay, const KnobDoublePtr& position,
                                   const KnobBoolPtr& interactive)
    : DefaultInteractI(overlay), _positionKnob(position), _interactiveKnob(interactive) {}

PositionInteract::~PositionInteract() = default;

// Once the position knob is gone, only a null `knob` matches.
bool PositionInteract::usesKnob(const KnobI* knob) const {
    const KnobDoublePtr position = _positionKnob.lock();
    return position ? position.get() == knob : knob == nullptr;
}

// Null both when the knob is gone and when its overlay is not to be drawn, so callers handle the
// two cases with one check.
KnobDoublePtr PositionInteract::liveKnob() const {
    KnobDoublePtr knob = _positionKnob.lock();
    return knob && knob->shouldDrawOverlayInteract() ? knob : nullptr;
}

// During a drag the pen's last position stands in for the knob's value, so the point follows the
// pen even when nothing is written until release. Otherwise the value is read from the knob and
// denormalized where needed.
QPointF PositionInteract::displayedPosition(const KnobDouble& knob, double time, const QPointF& lastPenPos) const {
    if (_pointState == ePointStateDragged) return lastPenPos;
    double p[2];
    for (int d = 0; d < 2; ++d) {
        p[d] = knob.getValueAtTime(time, d, ViewSpec::current(), true, false);
        if (isNormalized(knob, d)) p[d] = knob.denormalize(d, time, p[d]);
    }
    return {p[0], p[1]};
}

// Rounding comes before normalizing, because `pixelScale` is in the coordinates of the viewer and
// not in those of a normalized value. Both dimensions go to the knob in a single call.
void PositionInteract::writeRounded(KnobDouble& knob, double time, const QPointF& pos, const OfxPointD& pixelScale) {
    double p[2] = {roundToPixelScaleDecade(pos.x(), pixelScale.x), roundToPixelScaleDecade(pos.y(), pixelScale.y)};
    for (int d = 0; d < 2; ++d) {
        if (isNormalized(knob, d)) p[d] = knob.normalize(d, time, p[d]);
    }
    // Noted first: a callback of the write may end the drag.
    _history.markWritten(_positionKnob.lock());
    knob.setValues(p[0], p[1], ViewSpec::all(), eValueChangedReasonOmbrixGuiEdited);
}

void PositionInteract::draw(double time, const RenderScale&, ViewIdx, const OfxPointD& pixelScale,
                            const QPointF& lastPenPos, const OverlayColor& color, const OfxPointD& shadow,
                            const QFont& font, const QFontMetrics& fontMetrics) {
    const KnobDoublePtr knob = liveKnob();
    if (!knob) return;
    float rgb[3] = {static_cast<float>(color.r), static_cast<float>(color.g), static_cast<float>(color.b)};
    // Hovered and dragged both show as green in place of the overlay's colour.
    if (_pointState != ePointStateIdle) rgb[0] = 0, rgb[1] = 1, rgb[2] = 0;
    const QPointF p = displayedPosition(*knob, time, lastPenPos);
    const int pointSize = static_cast<int>(5 * overlayDpiRatio());
    const QString label = QString::fromStdString(knob->getOriginalName());
    // Puts the label under the point by a line of text plus the point's size, turned from pixels
    // into plot units. With a line of 15, a point of 5 and a pixel scale of 0.5 that is 10 units
    // down.
    const double labelY = p.y() - (fontMetrics.height() + pointSize) * pixelScale.y;

    glPointSize(static_cast<GLfloat>(pointSize));
    // The first pass draws point and label in black as the shadow, the second draws them in colour
    // on top.
    for (int pass = 0; pass < 2; ++pass) {
        shiftForShadowPass(pass, shadow);
        const float r = pass ? rgb[0] : 0, g = pass ? rgb[1] : 0, b = pass ? rgb[2] : 0;
        glColor3f(r, g, b);
        glBegin(GL_POINTS);
        glVertex2d(p.x(), p.y());
        glEnd();
        renderText(static_cast<float>(p.x()), static_cast<float>(labelY), static_cast<float>(pixelScale.x),
                   static_cast<float>(pixelScale.y), label, QColor::fromRgbF(r, g, b, 1.), font, 0);
    }
}

// Returns whether the interact takes the event: throughout a drag, even one that writes nothing
// yet, and otherwise only while the pen is over the point.
bool PositionInteract::penMotion(double time, const RenderScale&, ViewIdx, const OfxPointD& pixelScale,
                                 const QPointF& lastPenPos, const QPointF& penPos, const QPoint&, double) {
    const KnobDoublePtr knob = liveKnob();
    if (!knob) return false;
    if (_pointState == ePointStateDragged) {
        if (_interactiveDrag) writeRounded(*knob, time, penPos, pixelScale);
        return true;
    }
    const QPointF p = displayedPosition(*knob, time, lastPenPos);
    // The tolerance is in screen pixels, so the grab area keeps its size at every zoom. At a DPI
    // ratio of 1 and a pixel scale of 0.5, the pen may be 6 units away on each axis.
    const double tolerance = 12 * overlayDpiRatio();
    const bool hovers = std::abs(penPos.x() - p.x()) <= tolerance * pixelScale.x &&
                        std::abs(penPos.y() - p.y()) <= tolerance * pixelScale.y;
    const PointStateEnum state = hovers ? ePointStateHovered : ePointStateIdle;
    if (state != _pointState) requestRedraw();
    _pointState = state;
    return state == ePointStateHovered;
}

bool PositionInteract::penDown(double time, const RenderScale& renderScale, ViewIdx view,
                               const OfxPointD& pixelScale, const QPointF& lastPenPos, const QPointF& penPos,
                               const QPoint& penPosViewport, double pressure) {
    const KnobDoublePtr knob = liveKnob();
    if (!knob) return false;
    // Tests the hover again at the press itself, as the state from the last move may be out of
    // date.
    penMotion(time, renderScale, view, pixelScale, lastPenPos, penPos, penPosViewport, pressure);
    if (_pointState != ePointStateHovered) return false;
    _pointState = ePointStateDragged;
    const KnobBoolPtr interactive = _interactiveKnob.lock();
    // Settled once for the whole drag: the interactive knob decides if there is one, otherwise the
    // preference does.
    _interactiveDrag = interactive ? interactive->getValueAtTime(time) : !renderOnEditingFinishedOnly();
    _history.begin({knob});
    return true;
}

// Locks the knob again for the step's name, since a drag can also end after the knob has gone; the
// name then goes without a label.
void PositionInteract::endDrag(bool keepHistory) {
    _pointState = ePointStateIdle;
    if (keepHistory) {
        _history.commit(*overlay(), QCoreApplication::translate("PositionInteract", "Move %1")
                                        .arg(QString::fromStdString(
                                            _positionKnob.lock() ? _positionKnob.lock()->getLabel() : "")));
    } else {
        _history.discard();
    }
}

bool PositionInteract::penUp(double time, const RenderScale& renderScale, ViewIdx view, const OfxPointD& pixelScale,
                             const QPointF& lastPenPos, const QPointF& penPos, const QPoint& penPosViewport,
                             double pressure) {
    if (_pointState != ePointStateDragged) return false;
    const KnobDoublePtr knob = liveKnob();
    if (!knob) {
        // Hidden or gone during the drag: the drag ends, and nothing more is written.
        endDrag(true);
        return false;
    }
    if (!_interactiveDrag) {
        // A press that leaves the point where it was writes nothing: on an animated parameter that would still set a
        // key, and the click would leave a step that gives nothing back.
        const QPointF at(roundToPixelScaleDecade(lastPenPos.x(), pixelScale.x),
                         roundToPixelScaleDecade(lastPenPos.y(), pixelScale.y));
        // The dragged state has to end before the comparison, or `displayedPosition` would return
        // `lastPenPos` and not the value the knob holds.
        _pointState = ePointStateIdle;
        if (at != displayedPosition(*knob, time, lastPenPos)) writeRounded(*knob, time, lastPenPos, pixelScale);
    }
    endDrag(true);
    // `endDrag` left the state idle; this brings the hover back at once if the pen is still over
    // the point.
    penMotion(time, renderScale, view, pixelScale, lastPenPos, penPos, penPosViewport, pressure);
    return true;
}

// Ends a drag with the values written so far kept as its step. A drag that writes only on release
// leaves the knob as it was, because no write happens here.
bool PositionInteract::loseFocus(double, const RenderScale&, ViewIdx) {
    if (_pointState == ePointStateIdle) return false;
    const bool wasDragged = _pointState == ePointStateDragged;
    _pointState = ePointStateIdle;
    if (wasDragged) endDrag(true);
    if (liveKnob()) requestRedraw();
    return false;
}

}  // namespace Ombrix
