/*
 * Provides the small controls of parameter panels and the viewer, with helpers for their events
 * and text. The state setters of the check box and the clickable label store a value and ask for a
 * repaint or restyling, which reads it later. User input runs the other way: a handler flips the
 * state and emits signals whose slots may destroy the widget, so handlers that go on after a
 * signal watch themselves through a QPointer. KnobClickableLabel lets its drag handler see events
 * before this path. The disabled colour is markup in the label's own text, so setText_overload()
 * and changeEvent() must agree on it.
 */
#include "gui/widgets/SmallWidgets.h"

#include <QBoxLayout>
#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPolygonF>
#include <QStyle>
#include <algorithm>

#include "engine/app/AppManager.h"
#include "gui/app/services/GuiManagerServices.h"
#include "gui/knobs/KnobGui.h"
#include "gui/knobs/KnobWidgetDnD.h"
#include "gui/widgets/SafeRichText.h"
#include "gui/widgets/SpinBox.h"
#include "gui/widgets/GuiScale.h"
#include "gui/widgets/PreferenceColors.h"

namespace Ombrix {

namespace {

// changeEvent() finds the wrapping by searching for these exact strings, so whatever adds it must
// use the same constants, or it stays in the text once the label is enabled.
const QString kDisabledOpen = QStringLiteral("<font color=\"#000000\">");
const QString kDisabledClose = QStringLiteral("</font>");

QPixmap foldArrow(bool unfolded) {
    QPixmap pixmap;
    // The cast gives null when the application object offers no GUI services. The pixmap then
    // stays null and the arrow is drawn below.
    if (auto* services = dynamic_cast<GuiManagerServices*>(appPTR))
        services->getIcon(unfolded ? OMBRIX_PIXMAP_GROUPBOX_UNFOLDED : OMBRIX_PIXMAP_GROUPBOX_FOLDED, 11, &pixmap);
    if (!pixmap.isNull()) return pixmap;
    // Drawn when the image resources are not part of the program.
    pixmap = QPixmap(11, 11);
    // A new QPixmap has undefined contents, so it is cleared before the triangle is painted.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 200, 200));
    QPolygonF triangle;
    // Unfolded points down, with its tip at (5.5, 9); folded points right, with its tip at (9,
    // 5.5).
    if (unfolded)
        triangle << QPointF(1, 3) << QPointF(10, 3) << QPointF(5.5, 9);
    else
        triangle << QPointF(3, 1) << QPointF(3, 10) << QPointF(9, 5.5);
    p.drawPolygon(triangle);
    return pixmap;
}

}  // namespace

// buttons() holds every button that is down, so a left press made while the right one is held
// fails the test. Shift and Control do not matter here.
bool isPlainLeftPress(const QMouseEvent* e) {
    return e->buttons() == Qt::LeftButton && !(e->modifiers() & (Qt::AltModifier | Qt::MetaModifier));
}

// Works on a copy, as replace() edits in place. "R&D" becomes "R&&D"; apply it once only, since a
// second pass would double the marks again.
QString withLiteralAmpersands(const QString& label) {
    return QString(label).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

bool isUserInputEvent(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        // Qt sends this ahead of the key press, to let the focused widget claim a key from the
        // shortcuts, so it counts as input too.
        case QEvent::ShortcutOverride:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::TabletMove:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::ContextMenu:
            return true;
        default:
            return false;
    }
}

// Modifiers are not looked at, so Shift+Return accepts as well. Key_Enter is the keypad's key.
bool acceptOrRejectOnKey(QDialog* dialog, const QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        dialog->accept();
    } else if (e->key() == Qt::Key_Escape) {
        dialog->reject();
    } else {
        return false;
    }
    return true;
}

AnimatedCheckBox::AnimatedCheckBox(QWidget* parent) : QFrame(parent) {
    // Focus by Tab or click is what lets Space reach keyPressEvent().
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed, QSizePolicy::Label));
    setMouseTracking(true);
    setFrameShape(QFrame::Box);
}

QSize AnimatedCheckBox::sizeHint() const { return QSize(scaledX(15), scaledY(15)); }

QSize AnimatedCheckBox::minimumSizeHint() const { return sizeHint(); }

void AnimatedCheckBox::setAnimation(int level) {
    _animation = level;
    update();
}

void AnimatedCheckBox::setReadOnly(bool readOnly) {
    _readOnly = readOnly;
    update();
}

void AnimatedCheckBox::setDirty(bool dirty) {
    _dirty = dirty;
    update();
}

// The read-only flag is not consulted: it holds back the user, not the program. The state is
// stored before the signal, so a slot that calls isChecked() reads the new value.
void AnimatedCheckBox::setChecked(bool checked) {
    _checked = checked;
    Q_EMIT toggled(checked);
    update();
}

void AnimatedCheckBox::getBackgroundColor(double* r, double* g, double* b) const {
    const QColor c = preferenceColor(PreferenceColor::Raised);
    *r = c.redF();
    *g = c.greenF();
    *b = c.blueF();
}

void AnimatedCheckBox::mousePressEvent(QMouseEvent* e) {
    if (!isPlainLeftPress(e)) {
        QFrame::mousePressEvent(e);
        return;
    }
    if (_readOnly) return;
    _checked = !_checked;
    update();
    // The edit that a click makes may destroy the box: the node's callback may destroy the node with its panel.
    const QPointer<AnimatedCheckBox> self = this;
    // Both signals carry this copy: a slot of the first may change the state or destroy the box,
    // after which the member must not be read.
    const bool checked = _checked;
    Q_EMIT clicked(checked);
    if (self) Q_EMIT toggled(checked);
}

void AnimatedCheckBox::keyPressEvent(QKeyEvent* e) {
    if (e->key() != Qt::Key_Space) {
        QFrame::keyPressEvent(e);
        return;
    }
    // A read-only box (a disabled or expression-driven parameter) refuses the key as it refuses the mouse.
    e->accept();
    if (!_readOnly) {
        _checked = !_checked;
        // Guarded as in mousePressEvent(), but the order differs: a key emits toggled() before
        // clicked(), a click the reverse. The repaint comes last here, so it needs the guard too.
        const QPointer<AnimatedCheckBox> self = this;
        const bool checked = _checked;
        Q_EMIT toggled(checked);
        if (self) Q_EMIT clicked(checked);
        if (self) update();
    }
}

void AnimatedCheckBox::paintEvent(QPaintEvent* e) {
    QFrame::paintEvent(e);
    QPainter p(this);
    const double w = width(), h = height(), fw = frameWidth();
    QColor fill;
    switch (_animation) {
        // Only this level asks the virtual getBackgroundColor(), so an override leaves the colours
        // of the other levels as they are.
        case 0: {
            double r, g, b;
            getBackgroundColor(&r, &g, &b);
            fill.setRgbF(r, g, b);
            break;
        }
        case 1: fill = preferenceColor(PreferenceColor::Interpolated); break;
        case 2: fill = preferenceColor(PreferenceColor::Keyframe); break;
        case 3: fill = preferenceColor(PreferenceColor::Expression); break;
        default: fill = Qt::black; break;
    }
    // For a 15 by 15 box with a frame width of 1, the fill starts at 0.5 and is 13.5 wide, so it
    // ends at 14.
    p.fillRect(QRectF(0.5 * fw, 0.5 * fw, w - 1.5 * fw, h - 1.5 * fw), fill);
    const QRectF r(0, 0, w, h);
    if (_checked) {
        QColor cross;
        // The first match wins: an expression gives black even on a read-only box, and read-only
        // grey hides the dirty state.
        if (_animation == 3)
            cross = Qt::black;
        else if (_readOnly)
            cross.setRgbF(0.5, 0.5, 0.5);
        else if (_dirty)
            cross = Qt::black;
        else
            cross = preferenceColor(PreferenceColor::Text);
        QPen pen = p.pen();
        pen.setColor(cross);
        p.setPen(pen);
        p.setRenderHint(QPainter::Antialiasing);
        p.drawLine(QPointF(0, 0), QPointF(w, h));
        p.drawLine(QPointF(0, h), QPointF(w, 0));
    }
    QPen pen = p.pen();
    pen.setColor(Qt::black);
    p.setPen(pen);
    p.drawRect(r);
    if (hasFocus()) {
        pen.setColor(preferenceColor(PreferenceColor::Selection));
        p.setPen(pen);
        // Inset by the frame width, so the focus mark lies inside the black outline instead of
        // covering it.
        p.drawRect(QRectF(fw, fw, w - 2 * fw, h - 2 * fw));
    }
}

ClickableLabel::ClickableLabel(const QString& text, QWidget* parent) : Label(text, parent), _plainText(text) {}

ClickableLabel::ClickableLabel(const QPixmap& pixmap, QWidget* parent) : Label(parent) { setPixmap(pixmap); }

void ClickableLabel::setText_overload(const QString& text) {
    _plainText = text;
    // A parameter's label is its plug-in's text, shown as rich text.
    QString shown = safeRichText(text);
    // The colour goes on first and bold around it: a disabled bold "Gain" becomes <b><font
    // color="#000000">Gain</font></b>.
    if (!isEnabled()) shown = kDisabledOpen + shown + kDisabledClose;
    if (_bold) shown = QStringLiteral("<b>") + shown + QStringLiteral("</b>");
    setText(shown);
}

void ClickableLabel::setReadOnly(bool readOnly) {
    // Qt does not reapply a style sheet when a property it selects on changes, hence
    // refreshStyle() in these setters. The test spares that work when nothing changed.
    if (readOnly == _readOnly) return;
    _readOnly = readOnly;
    refreshStyle();
}

void ClickableLabel::setAnimation(int level) {
    if (level == _animation) return;
    _animation = level;
    refreshStyle();
}

void ClickableLabel::setDirty(bool dirty) {
    if (dirty == _dirty) return;
    _dirty = dirty;
    refreshStyle();
}

void ClickableLabel::setSunken(bool sunken) {
    if (sunken == _sunken) return;
    _sunken = sunken;
    refreshStyle();
}

void ClickableLabel::mousePressEvent(QMouseEvent* e) {
    if (isEnabled() && isPlainLeftPress(e)) {
        // Flips at each accepted click, so the first one emits true and the second false.
        _toggled = !_toggled;
        // What the click does may destroy the label, with the panel of a node that a callback destroys.
        const QPointer<ClickableLabel> self = this;
        Q_EMIT clicked(_toggled);
        if (!self) return;
    }
    Label::mousePressEvent(e);
}

void ClickableLabel::changeEvent(QEvent* e) {
    // The base class repaints the label in its new state, which an icon label needs to show the greyed icon.
    Label::changeEvent(e);
    if (e->type() != QEvent::EnabledChange) return;
    // A label that shows an icon has no text to colour: text set on it would take the icon's place.
    if (!pixmap(Qt::ReturnByValue).isNull()) return;
    if (!isEnabled()) {
        const QString current = text();
        // Text set while the label was disabled may carry the wrapping already; the test keeps it
        // from being added twice.
        if (!current.contains(kDisabledOpen)) setText(kDisabledOpen + current + kDisabledClose);
    } else {
        // Only the wrapping added while disabled goes; a "</font>" of the label's own text stays.
        QString current = text();
        const int open = current.indexOf(kDisabledOpen);
        if (open >= 0) {
            current.remove(open, kDisabledOpen.size());
            // The last closing tag belongs to the wrapping, as the label's own tags lie inside it.
            // <b><font color="#000000">Gain</font></b> loses its opening tag, then this one, and
            // leaves <b>Gain</b>.
            const int close = current.lastIndexOf(kDisabledClose);
            if (close >= 0) current.remove(close, kDisabledClose.size());
            setText(current);
        }
    }
}

KnobClickableLabel::KnobClickableLabel(const QPixmap& pixmap, const KnobGuiPtr& knob, QWidget* parent)
    : ClickableLabel(pixmap, parent) {
    // Made in the body, where `_dnd` is already empty: what it sets on the label sends events, which read it.
    if (!knob) return;
    // Without a knob this is skipped, and the label stays a plain clickable one with no drag
    // handler or parameter menu.
    _dnd = KnobWidgetDnD::create(knob, -1, this);
    knob->enableRightClickMenu(this, -1);
}

KnobClickableLabel::KnobClickableLabel(const QString& text, const KnobGuiPtr& knob, QWidget* parent)
    : ClickableLabel(text, parent) {
    if (!knob) return;
    _dnd = KnobWidgetDnD::create(knob, -1, this);
    knob->enableRightClickMenu(this, -1);
}

KnobClickableLabel::~KnobClickableLabel() = default;

bool KnobClickableLabel::event(QEvent* e) {
    // An event that the drag handler takes stops here, so such a press neither toggles the label
    // nor emits clicked(). The null test covers events that arrive before the handler is made.
    return (_dnd && _dnd->handleEvent(e)) || ClickableLabel::event(e);
}

GroupBoxLabel::GroupBoxLabel(QWidget* parent) : Label(parent) {
    // A press only emits checked(); this connection is what changes the state and the arrow. Made
    // in the constructor, it runs before slots connected later, which then find isChecked() up to
    // date. setChecked() emits nothing, so there is no loop.
    connect(this, &GroupBoxLabel::checked, this, &GroupBoxLabel::setChecked);
}

void GroupBoxLabel::setChecked(bool checked) {
    _checked = checked;
    setPixmap(foldArrow(checked));
}

void GroupBoxLabel::mousePressEvent(QMouseEvent* /*e*/) {
    if (!isEnabled()) return;
    Q_EMIT checked(!_checked);
}

ColoredFrame::ColoredFrame(QWidget* parent) : QFrame(parent) {}

void ColoredFrame::setFrameColor(const QColor& color) {
    _color = color;
    // In a style sheet selector "--" stands for the "::" of a namespace. Naming the class keeps
    // the border off other kinds of widget inside the frame. The colour's alpha is not passed on.
    setStyleSheet(QStringLiteral("Ombrix--ColoredFrame { border:1px solid rgb(%1, %2, %3); border-radius: 2px; }")
                      .arg(color.red())
                      .arg(color.green())
                      .arg(color.blue()));
}

QColor ChannelsComboBox::outlineColor(int activeIndex) {
    switch (activeIndex) {
        case 0: return QColor::fromRgbF(0.5, 0.5, 0.5);
        // An invalid colour means no outline; paintEvent() tests for it and draws nothing more.
        case 1: return QColor();
        case 2: return Qt::red;
        case 3: return Qt::green;
        case 4: return Qt::blue;
        case 5: return Qt::white;
        default: return Qt::black;
    }
}

void ChannelsComboBox::paintEvent(QPaintEvent* e) {
    ComboBox::paintEvent(e);
    const QColor color = outlineColor(activeIndex());
    if (!color.isValid()) return;
    QPainter p(this);
    QPainterPath path;
    // A 60 by 20 box gives a rectangle from (1, 1) to (58, 18), which keeps the line within the
    // widget.
    path.addRoundedRect(QRectF(1, 1, width() - 3, height() - 3), 3, 3);
    QPen pen = p.pen();
    pen.setColor(color);
    p.setPen(pen);
    p.drawPath(path);
}

KeyframeFields addKeyframeFields(QBoxLayout* bar, const QString& label, const QString& currentTip,
                                 const QString& countTip) {
    // The fields become children of the widget that the bar lays out, so the returned pointers are
    // good only while that widget lives.
    QWidget* parent = bar->parentWidget();
    KeyframeFields fields;
    fields.label = new ClickableLabel(label, parent);
    fields.label->setSunken(false);
    bar->addWidget(fields.label);
    const auto number = [&](SpinBox::SpinBoxTypeEnum type, const QString& tip) {
        auto* box = new SpinBox(parent, type);
        box->setEnabled(false);
        box->setReadOnly_NoFocusRect(true);
        box->setToolTip(tip);
        bar->addWidget(box);
        return box;
    };
    fields.current = number(SpinBox::eSpinBoxTypeDouble, currentTip);
    // Between two keys the position is a fraction that may take all its digits: the box widens to show it whole
    // and narrows back for a short one.
    SpinBox* current = fields.current;
    // Read once, before any widening, and captured by value because the slot outlives this
    // function. Read inside the slot, they would be the widened limits, and the box would never
    // narrow again.
    const int narrowest = current->minimumWidth(), widest = current->maximumWidth();
    // textChanged also fires for text set by the program, which is how a read-only box gets its
    // text. The box is the context object as well, so the connection ends with it.
    QObject::connect(current, &QLineEdit::textChanged, current, [current, narrowest, widest](const QString& text) {
        const int frame = current->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, current);
        // With limits of 35 and 50 and a frame of 2, a text 80 pixels wide needs 80 + 4 + 6 = 90,
        // and both limits become 90. A text of 12 needs 22, and they return to 35 and 50.
        const int needed = current->fontMetrics().horizontalAdvance(text) + 2 * frame + 6;
        current->setMinimumWidth(std::max(narrowest, needed));
        current->setMaximumWidth(std::max(widest, needed));
    });
    fields.of = new ClickableLabel(QStringLiteral("of"), parent);
    bar->addWidget(fields.of);
    fields.count = number(SpinBox::eSpinBoxTypeInt, countTip);
    return fields;
}

}  // namespace Ombrix
