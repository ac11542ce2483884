/*
 * Draws a graduated scale with a round handle and turns mouse and key input into values. Painting
 * and picking share one projection: centerOn frames the range in it, zoomRange zooms it about the
 * handle, and toValue and toPixel read it. Mouse input goes through pickedValue to seekInternal,
 * which clamps, stores and emits, while the owner's seekScalePosition does the same without a
 * signal. Hovering takes the keyboard focus, so that Control and Shift reach the zoom. Draft
 * rendering, switched on by a drag, has to be switched off by whichever comes first: release,
 * hiding or destruction.
 */
#include "gui/widgets/ScaleSlider.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "gui/widgets/GuiScale.h"
#include "gui/widgets/PlotProjection.h"
#include "gui/widgets/ScaleTicks.h"
#include "gui/widgets/WidgetPreferences.h"
#include "gui/window/Gui.h"

namespace Ombrix {

namespace {

/// The keys held zoom the slider's scale by a fixed ratio, never bounded.
constexpr double kUnlimited = std::numeric_limits<double>::infinity();

}  // namespace

struct ScaleSliderQWidget::Private {
    /// Null once the window is going away.
    QPointer<Gui> gui;
    /// The scale shown: x is the value, one unit `aspectRatio` pixels across (the zoom factor stays 1).
    ViewProjection view;
    // Not checked for order: with minimum >= maximum, centerOn leaves the view alone and the
    // clamps pin the value to minimum.
    double minimum = 0;
    double maximum = 0;
    ScaleTypeEnum scaleType = eScaleTypeLinear;
    double value = 0;
    QFont font;
    // Set by the first paint; until then a new value is stored without asking for a repaint.
    bool initialized = false;
    // True until the first paint frames the range, so that earlier resizes only record the size.
    bool mustInitializePosition = true;
    bool readOnly = false;
    bool ctrlDown = false;
    bool shiftDown = false;
    // The zoom already applied to the view, from which zoomRange works out the ratio still
    // missing.
    double currentZoom = 1;
    DataTypeEnum dataType = eDataTypeDecimal;
    bool altered = false;
    bool useLineColor = false;
    QColor lineColor = Qt::black;
    bool allowDraftRender = false;
    bool draft = false;  ///< A drag that switched draft rendering on is still going (the window's flag, without one).

    // Pixels per unit of value; paintEvent multiplies by it to place the ticks and the handle.
    double scale() const { return view.zoomFactor * view.aspectRatio; }
};

ScaleSliderQWidget::ScaleSliderQWidget(double minimum, double maximum, double initialPosition, bool allowDraftRender,
                                       DataTypeEnum dataType, Gui* gui, ScaleTypeEnum scaleType, QWidget* parent)
    : QWidget(parent), _imp(std::make_unique<Private>()) {
    _imp->gui = gui;
    _imp->minimum = minimum;
    _imp->maximum = maximum;
    _imp->value = initialPosition;
    _imp->scaleType = scaleType;
    _imp->dataType = dataType;
    _imp->allowDraftRender = allowDraftRender;
    _imp->font = parent ? parent->font() : QApplication::font();
    // Labels are smaller than the parent's text: 12 points give 120 / 13 = 9. The floor of 1
    // covers a font sized in pixels, whose point size reads -1.
    _imp->font.setPointSize(std::max(1, _imp->font.pointSize() * 10 / 13));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // A widget without a layout has an invalid hint of -1 by -1, which must not become the view's
    // size.
    const QSize hint = sizeHint();
    if (hint.width() > 0 && hint.height() > 0) {
        _imp->view.screenWidth = hint.width();
        _imp->view.screenHeight = hint.height();
    }
    setFocusPolicy(Qt::ClickFocus);
}

ScaleSliderQWidget::~ScaleSliderQWidget() {
    // A drag that no release will end (the row went with its node): the viewers leave draft rendering.
    if (_imp->draft) setDraft(false);
}

QSize ScaleSliderQWidget::minimumSizeHint() const {
    return QSize(static_cast<int>(150 * logicalDPIRatioX()), static_cast<int>(22 * logicalDPIRatioY()));
}

ScaleSliderQWidget::ScaleTypeEnum ScaleSliderQWidget::type() const { return _imp->scaleType; }
ScaleSliderQWidget::DataTypeEnum ScaleSliderQWidget::dataType() const { return _imp->dataType; }
double ScaleSliderQWidget::minimum() const { return _imp->minimum; }
double ScaleSliderQWidget::maximum() const { return _imp->maximum; }
double ScaleSliderQWidget::getPosition() const { return _imp->value; }
bool ScaleSliderQWidget::isReadOnly() const { return _imp->readOnly; }
bool ScaleSliderQWidget::getAltered() const { return _imp->altered; }
double ScaleSliderQWidget::currentZoom() const { return _imp->currentZoom; }

void ScaleSliderQWidget::setReadOnly(bool readOnly) {
    _imp->readOnly = readOnly;
    update();
}

void ScaleSliderQWidget::setAltered(bool altered) {
    _imp->altered = altered;
    update();
}

void ScaleSliderQWidget::setUseLineColor(bool use, const QColor& color) {
    _imp->useLineColor = use;
    _imp->lineColor = color;
    update();
}

// An empty or reversed range is stored, but the previous framing stays on screen.
void ScaleSliderQWidget::setMinimumAndMaximum(double minimum, double maximum) {
    _imp->minimum = minimum;
    _imp->maximum = maximum;
    if (minimum < maximum) centerOn(minimum, maximum);
}

void ScaleSliderQWidget::centerOn(double a, double b) {
    // A zero width would give a scale of zero, and a == b a division by zero; the negated
    // comparison also turns away not-a-number bounds.
    if (_imp->view.screenHeight == 0 || _imp->view.screenWidth == 0 || !(a < b)) return;
    const double margin = 0.05 * (b - a);
    _imp->view.viewLeft = a - margin;
    _imp->view.zoomFactor = 1;
    // For 0 to 100 in 220 pixels the margin is 5, so the view starts at -5 and spans 110 units, at
    // 2 pixels per unit.
    _imp->view.aspectRatio = _imp->view.screenWidth / ((b + margin) - (a - margin));
    update();
}

double ScaleSliderQWidget::increment() const {
    return (1. / _imp->scale()) * _imp->view.screenWidth / std::max(1, width());
}

double ScaleSliderQWidget::toValue(double x) const {
    return _imp->view.toPanel(x, 0).x();
}

double ScaleSliderQWidget::toPixel(double value) const { return _imp->view.toWidget(value, 0).x(); }

void ScaleSliderQWidget::seekScalePosition(double v) {
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires: for a range from 5 to 0 the result is 5.
    v = std::clamp(v, _imp->minimum, std::max(_imp->minimum, _imp->maximum));
    if (v == _imp->value) return;
    _imp->value = v;
    if (_imp->initialized && isVisible()) update();
}

// The user's counterpart of seekScalePosition. The value is stored before the signal, so a slot
// that reads getPosition sees the new one, and a slot that seeks to the same value returns early
// instead of looping.
void ScaleSliderQWidget::seekInternal(double v) {
    v = std::clamp(v, _imp->minimum, std::max(_imp->minimum, _imp->maximum));
    if (v == _imp->value) return;
    _imp->value = v;
    if (_imp->initialized) update();
    Q_EMIT positionChanged(v);
}

double ScaleSliderQWidget::pickedValue(int x) const {
    double v = toValue(x);
    // Rounds to the nearest whole number, halves upwards: 2.5 gives 3 and -2.5 gives -2. The clamp
    // to the range comes later, in seekInternal.
    if (_imp->dataType == eDataTypeInteger) v = std::floor(v + 0.5);
    return v;
}

// Keeps the slider's own flag beside the window's, so that the destructor and hideEvent end only a
// draft begun here, and a drag is still tracked once the window is gone.
void ScaleSliderQWidget::setDraft(bool on) {
    _imp->draft = on;
    if (_imp->gui) _imp->gui->setDraftRenderEnabled(on);
}

void ScaleSliderQWidget::mousePressEvent(QMouseEvent* e) {
    // Only the left button picks a position: the others go on to the panel, a right press to open its menu.
    if (!_imp->readOnly && e->button() == Qt::LeftButton) {
        if (e->modifiers().testFlag(Qt::AltModifier)) {
            Q_EMIT resetToDefaultRequested();
        } else {
            seekInternal(pickedValue(e->x()));
        }
    }
    QWidget::mousePressEvent(e);
}

void ScaleSliderQWidget::mouseMoveEvent(QMouseEvent* e) {
    // A move event has no button of its own, so the held buttons are tested.
    if (_imp->readOnly || !e->buttons().testFlag(Qt::LeftButton)) return;
    const double v = pickedValue(e->x());
    // Draft mode comes on before the value is emitted, so that a render started by a
    // positionChanged slot already finds it on.
    if (_imp->allowDraftRender) setDraft(true);
    seekInternal(v);
}

void ScaleSliderQWidget::mouseReleaseEvent(QMouseEvent* e) {
    if (_imp->readOnly) {
        // Turned read-only under the drag: the drag still ends.
        if (_imp->draft) setDraft(false);
    } else if (e->button() == Qt::LeftButton) {
        // Without draft rendering nothing records a move, so the signal reports true even for a
        // plain click.
        bool hasMovedOnce = true;
        if (_imp->allowDraftRender) {
            // Must be read before setDraft clears it: the flag is what tells a drag from a click.
            // Draft is then off by the time editingFinished is emitted.
            hasMovedOnce = _imp->gui ? _imp->gui->isDraftRenderEnabled() : _imp->draft;
            setDraft(false);
        }
        Q_EMIT editingFinished(hasMovedOnce);
    }
    QWidget::mouseReleaseEvent(e);
}

void ScaleSliderQWidget::hideEvent(QHideEvent* e) {
    // Hidden under the drag (its row made secret, its dimensions expanded): the release goes to another widget.
    if (_imp->draft) setDraft(false);
    QWidget::hideEvent(e);
}

void ScaleSliderQWidget::enterEvent(QEvent* e) {
    if (isFocusStealingPossible()) setFocus(Qt::OtherFocusReason);
    QWidget::enterEvent(e);
}

// Giving up the focus runs focusOutEvent, which puts the scale back to its full range.
void ScaleSliderQWidget::leaveEvent(QEvent* e) {
    if (hasFocus()) clearFocus();
    QWidget::leaveEvent(e);
}

void ScaleSliderQWidget::focusInEvent(QFocusEvent* e) {
    // A key pressed while another widget had the focus sent no event here, so the keyboard's
    // present state is asked for.
    const Qt::KeyboardModifiers mods = QApplication::queryKeyboardModifiers();
    if (mods.testFlag(Qt::ControlModifier)) _imp->ctrlDown = true;
    if (mods.testFlag(Qt::ShiftModifier)) _imp->shiftDown = true;
    zoomRange();
    QWidget::focusInEvent(e);
}

void ScaleSliderQWidget::focusOutEvent(QFocusEvent* e) {
    // The key releases will go to another widget, so the keys count as released now; otherwise the
    // zoom would stick.
    _imp->ctrlDown = false;
    _imp->shiftDown = false;
    zoomRange();
    QWidget::focusOutEvent(e);
}

void ScaleSliderQWidget::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Shift || e->key() == Qt::Key_Control) {
        (e->key() == Qt::Key_Shift ? _imp->shiftDown : _imp->ctrlDown) = true;
        zoomRange();
    }
    QWidget::keyPressEvent(e);
}

void ScaleSliderQWidget::keyReleaseEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Shift || e->key() == Qt::Key_Control) {
        (e->key() == Qt::Key_Shift ? _imp->shiftDown : _imp->ctrlDown) = false;
        zoomRange();
    }
    QWidget::keyReleaseEvent(e);
}

// Brings the view to the zoom that the held keys ask for; Shift counts only together with Control.
void ScaleSliderQWidget::zoomRange() {
    if (_imp->ctrlDown) {
        const double zoom = _imp->shiftDown ? 100 : 10;
        // Only the missing step is applied: Control gives 10 / 1 = 10, adding Shift 100 / 10 = 10,
        // releasing Shift 10 / 100 = 0.1. A repeated key press gives 1 and changes nothing.
        const double ratio = zoom / _imp->currentZoom;
        _imp->currentZoom = zoom;
        _imp->view.zoomXAbout(QPointF(_imp->value, 0), ratio, -kUnlimited, kUnlimited);
    } else {
        const double ratio = 1. / _imp->currentZoom;
        _imp->view.zoomXAbout(QPointF(_imp->value, 0), ratio, -kUnlimited, kUnlimited);
        _imp->currentZoom = 1;
        // Replaces the zoomed-out view with the exact framing; for an empty range it does nothing,
        // and the ratio above is all that undoes the zoom.
        centerOn(_imp->minimum, _imp->maximum);
    }
    update();
}

void ScaleSliderQWidget::resizeEvent(QResizeEvent* e) {
    if (width() > 0 && height() > 0) {
        _imp->view.screenWidth = width();
        _imp->view.screenHeight = height();
    }
    if (!_imp->mustInitializePosition) centerOn(_imp->minimum, _imp->maximum);
    QWidget::resizeEvent(e);
}

void ScaleSliderQWidget::paintEvent(QPaintEvent*) {
    if (_imp->mustInitializePosition) {
        centerOn(_imp->minimum, _imp->maximum);
        _imp->mustInitializePosition = false;
        // The constructor takes the initial position as given; it is brought into the range here,
        // without a signal.
        _imp->value = std::clamp(_imp->value, _imp->minimum, std::max(_imp->minimum, _imp->maximum));
        _imp->initialized = true;
    }
    QPainter p(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &p, this);
    p.setOpacity(1);

    const QColor textColor = _imp->altered ? preferenceAltTextColor() : preferenceTextColor();
    // The line colour replaces only that of the horizontal line; the ticks keep the text colour.
    const QColor scaleColor = _imp->useLineColor ? _imp->lineColor
                                                 : QColor::fromRgbF(textColor.redF() / 2, textColor.greenF() / 2,
                                                                    textColor.blueF() / 2);
    const int w = width();
    const int h = height();
    const double scale = _imp->scale();
    const double left = _imp->view.viewLeft;
    // The value at the last pixel column: with a left of -5, 220 pixels and a scale of 2, it is -5
    // + 219 / 2 = 104.5.
    const double right = left + (w - 1) / scale;
    if (_imp->view.screenWidth <= 0 || _imp->view.screenHeight <= 0 || left == right || w < 2) return;

    const QFontMetrics metrics(_imp->font);
    const int fh = metrics.height();
    const int tickLength = static_cast<int>(7 * logicalDPIRatioY());
    // Laid out from the bottom up: labels, ticks above them, the line halfway up the ticks. A
    // height of 30, a font height of 12 and ticks of 7 give yb 17, yt 10 and yl 14.
    const int yb = (h - 1) - fh;
    const int yt = yb - tickLength;
    const int yl = yb - tickLength / 2;
    p.setPen(scaleColor);
    p.drawLine(0, yl, w - 1, yl);

    // The least distance between graduations, a quarter of the width on narrow sliders. For -5 to
    // 104.5 over 220 pixels it is 55 pixels, or 27.4 units, so the step becomes 50 and the ticks
    // stand at 0, 50 and 100.
    const double tickMaxPx = std::min(0.25 * w, 60.);
    const int dw = metrics.horizontalAdvance(QStringLiteral("00"));
    p.setFont(_imp->font);
    // Keeps a zoomed whole-number scale from being divided below one.
    const double minStep = _imp->dataType == eDataTypeInteger ? 1 : 0;
    for (const Graduation& g : scaleGraduations(left, right, w, tickMaxPx, 120, minStep)) {
        const double position = g.value;
        const double alpha = g.alpha;
        QColor tickColor = textColor;
        tickColor.setAlphaF(alpha);
        const bool whole = std::floor(position + 0.5) - position == 0;
        if (!whole && _imp->dataType != eDataTypeDecimal) continue;
        const double x = (position - left) * scale;
        p.setPen(QPen(tickColor, 1.9));
        p.drawLine(QPointF(x, yb), QPointF(x, yt));
        const QString label = QString::number(position, 'g', 6);
        const int lw = metrics.horizontalAdvance(label);
        const double labelAlpha = graduationLabelAlpha(g.size, left, right, w, lw, dw);
        if (labelAlpha <= 0) continue;
        QColor labelColor = (_imp->readOnly || !isEnabled()) ? QColor(Qt::black) : textColor;
        // A label is at most as opaque as its tick, so it fades out with it.
        labelColor.setAlphaF(std::min(alpha, labelAlpha));
        // Centred on the tick, then pushed inside the widget: a label 20 pixels wide at x = 3
        // would start at -7 and starts at 0 instead.
        int lx = static_cast<int>(std::floor(x + 0.5)) - lw / 2;
        lx = std::max(lx, 0);
        lx = std::min(lx, w - lw);
        p.setPen(labelColor);
        p.drawText(lx, h - 1, label);
    }

    const double rx = logicalDPIRatioX();
    p.setRenderHint(QPainter::Antialiasing, true);
    if (_imp->readOnly) {
        p.setBrush(QColor(100, 100, 100, 200));
    } else {
        p.setBrush(preferenceSliderColor());
    }
    QPen pen = p.pen();
    pen.setColor(hasFocus() && !_imp->readOnly ? preferenceSelectionColor() : QColor(Qt::black));
    p.setPen(pen);
    const double radius = 5.357142857142858 * rx;
    // Placed by the same mapping as the ticks, so the handle lines up with the graduation of its
    // value at each zoom.
    p.drawEllipse(QPointF((_imp->value - left) * scale, yl), radius, radius);
}

}  // namespace Ombrix
