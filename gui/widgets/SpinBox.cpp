#include "gui/widgets/SpinBox.h"

#include <QApplication>
#include <QClipboard>
#include <QDoubleValidator>
#include <QDropEvent>
#include <QMimeData>
#include <QIntValidator>
#include <QKeyEvent>
#include <QPainter>
#include <QWheelEvent>
#include <cfloat>
#include <climits>
#include <cmath>
#include <optional>
#include <utility>

#include "gui/widgets/GuiScale.h"
#include "gui/widgets/SpinBoxSteps.h"
#include "gui/widgets/WidgetPreferences.h"

namespace Ombrix {

struct SpinBox::Private {
    SpinBoxTypeEnum type = eSpinBoxTypeInt;
    bool mouseDown = false;
    int decimals = 2;
    double increment = 1.;
    int pendingWheelDelta = 0;
    double minimum = INT_MIN;
    double maximum = INT_MAX;
    std::unique_ptr<QValidator> validator;
    QString referenceText;
    bool editedSinceValidation = false;
    bool textFromElsewhere = false;  ///< pasted from another program's clipboard since the last validation or set
    double lastValidValue = 0.;
    bool hasValue = false;
    bool drawSideLine = false;
    QColor sideLineColor = Qt::black;
    std::unique_ptr<SpinBoxValidator> customValidator;
    QPoint lastMousePosition;
    bool showsRoundedValues = false;
    /// The value last given to a box that shows it rounded, and the text that stands for it.
    std::optional<std::pair<double, QString>> roundedValue;
};

SpinBox::SpinBox(QWidget* parent, SpinBoxTypeEnum type) : LineEdit(parent), _imp(std::make_unique<Private>()) {
    connect(this, &QLineEdit::returnPressed, this, &SpinBox::interpretReturn);
    setValue_internal(0., true);
    setMaximumWidth(static_cast<int>(50 * logicalDPIRatioX()));
    setMinimumWidth(static_cast<int>(35 * logicalDPIRatioX()));
    setFocusPolicy(Qt::WheelFocus);
    setType(type);
}

SpinBox::~SpinBox() = default;

void SpinBox::setType(SpinBoxTypeEnum type) {
    _imp->type = type;
    double current = value();
    if (type == eSpinBoxTypeDouble) {
        _imp->minimum = -DBL_MAX;
        _imp->maximum = DBL_MAX;
        auto validator = std::make_unique<QDoubleValidator>(-DBL_MAX, DBL_MAX, 1000, nullptr);
        validator->setLocale(QLocale::c());
        _imp->validator = std::move(validator);
    } else {
        _imp->minimum = INT_MIN;
        _imp->maximum = INT_MAX;
        auto validator = std::make_unique<QIntValidator>(INT_MIN, INT_MAX, nullptr);
        validator->setLocale(QLocale::c());
        _imp->validator = std::move(validator);
        current = std::floor(current + 0.5);
    }
    setValue_internal(current, true);
}

SpinBox::SpinBoxTypeEnum SpinBox::getType() const { return _imp->type; }

double SpinBox::value() const {
    if (_imp->roundedValue && text() == _imp->roundedValue->second) return _imp->roundedValue->first;
    return text().trimmed().toDouble();
}

void SpinBox::decimals(int count) { _imp->decimals = count; }
int SpinBox::getDecimals() const { return _imp->decimals; }
void SpinBox::setShowsRoundedValues(bool rounded) { _imp->showsRoundedValues = rounded; }
void SpinBox::setIncrement(double increment) { _imp->increment = increment; }

void SpinBox::setMaximum(double maximum) {
    if (_imp->type == eSpinBoxTypeInt) {
        _imp->maximum = static_cast<int>(std::trunc(std::clamp(maximum, double(INT_MIN), double(INT_MAX))));
        static_cast<QIntValidator*>(_imp->validator.get())->setTop(static_cast<int>(_imp->maximum));
    } else {
        _imp->maximum = maximum;
        static_cast<QDoubleValidator*>(_imp->validator.get())->setTop(maximum);
    }
}

void SpinBox::setMinimum(double minimum) {
    if (_imp->type == eSpinBoxTypeInt) {
        _imp->minimum = static_cast<int>(std::trunc(std::clamp(minimum, double(INT_MIN), double(INT_MAX))));
        static_cast<QIntValidator*>(_imp->validator.get())->setBottom(static_cast<int>(_imp->minimum));
    } else {
        _imp->minimum = minimum;
        static_cast<QDoubleValidator*>(_imp->validator.get())->setBottom(minimum);
    }
}

double SpinBox::getMaximum() const { return _imp->maximum; }
double SpinBox::getMinimum() const { return _imp->minimum; }

void SpinBox::setUseLineColor(bool use, const QColor& color) {
    _imp->drawSideLine = use;
    _imp->sideLineColor = color;
    update();
}

void SpinBox::setValidator(SpinBoxValidator* validator) { _imp->customValidator.reset(validator); }

double SpinBox::getLastValidValueBeforeValidation() const { return _imp->lastValidValue; }

bool SpinBox::isEditedSinceValidation() const { return _imp->editedSinceValidation; }

bool SpinBox::holdsTextFromElsewhere() const { return _imp->textFromElsewhere; }

void SpinBox::takeReferenceText() { _imp->referenceText = text(); }

void SpinBox::discardTyping() { setValue_internal(_imp->lastValidValue, true); }

void SpinBox::setValue(double value) { setValue_internal(value, false); }
void SpinBox::setValue(int value) { setValue_internal(value, false); }

void SpinBox::setValue_internal(double value, bool reformat) {
    bool ok = false;
    const double shown = text().toDouble(&ok);
    if (ok && shown == value && !reformat && _imp->hasValue) {
        // The text stands already: cursor and selection stay, but the value counts as validated.
        _imp->referenceText = text();
        _imp->editedSinceValidation = false;
        _imp->textFromElsewhere = false;
        _imp->lastValidValue = value;
        _imp->roundedValue.reset();
        return;
    }
    const int cursor = cursorPosition();
    const bool rounded = _imp->showsRoundedValues && _imp->type == eSpinBoxTypeDouble && std::isfinite(value);
    // Rounded, the text reads back as the rounded value, which the box then writes with its decimals.
    double shownValue = rounded ? QString::number(value, 'f', _imp->decimals).toDouble() : value;
    if (shownValue == 0.) shownValue = 0.;  // no "-0" for a small negative value
    const QString formatted = formatSpinBoxValue(shownValue, _imp->type == eSpinBoxTypeInt, _imp->decimals);
    _imp->roundedValue.reset();
    if (rounded) _imp->roundedValue.emplace(value, formatted);
    _imp->referenceText = formatted;
    setText(formatted);
    setCursorPosition(cursor);
    _imp->editedSinceValidation = false;
    _imp->textFromElsewhere = false;
    _imp->lastValidValue = this->value();
    _imp->hasValue = true;
}

bool SpinBox::validateText() {
    QString typed = text();
    int pos = 0;
    const QValidator::State state = _imp->validator ? _imp->validator->validate(typed, pos) : QValidator::Invalid;
    if (state == QValidator::Acceptable && !typed.trimmed().isEmpty()) {
        bool ok = false;
        const double v = _imp->type == eSpinBoxTypeInt ? typed.trimmed().toInt(&ok) : typed.trimmed().toDouble(&ok);
        if (ok && v >= _imp->minimum && v <= _imp->maximum) {
            setValue_internal(v, false);
            return true;
        }
        if (ok) {
            setValue_internal(_imp->lastValidValue, true);
            return false;
        }
    }
    // Text that is no complete number of the type ("-", "1e", "2*3") gets a second chance, or the last value back.
    // What it gives is held to the bounds as a typed number is: the box never shows a value it cannot hold.
    double v = 0.;
    if (_imp->customValidator && _imp->customValidator->validateInput(typed, &v) && std::isfinite(v)) {
        if (_imp->type == eSpinBoxTypeInt) v = std::trunc(v);
        if (v >= _imp->minimum && v <= _imp->maximum) {
            setValue_internal(v, true);
            return true;
        }
    }
    setValue_internal(_imp->lastValidValue, true);
    return false;
}

void SpinBox::interpretReturn() {
    if (!isEnabled() || isReadOnly()) {
        // Typing that the box took before it was made read-only (the parameter disabled or linked meanwhile) is
        // dropped, not reported.
        if (_imp->editedSinceValidation) setValue_internal(_imp->lastValidValue, true);
        return;
    }
    if (!_imp->editedSinceValidation || validateText()) Q_EMIT valueChanged(value());
}

bool SpinBox::acceptsSteps() const { return isEnabled() && !isReadOnly() && hasFocus(); }

void SpinBox::keyPressEvent(QKeyEvent* e) {
    const bool isReturn = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (!isEnabled() || isReadOnly()) {
        LineEdit::keyPressEvent(e);
        // The arrows that step an editable box step nothing here, and go no further either.
        if (isReturn || e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) e->accept();
        return;
    }
    const int shift = stepShiftFromModifiers(e->modifiers());
    if (e->key() == Qt::Key_Up) {
        increment(120, shift);
        return;
    }
    if (e->key() == Qt::Key_Down) {
        increment(-120, shift);
        return;
    }
    const QString before = text();
    const QString previousReference = _imp->referenceText;
    const bool previouslyEdited = _imp->editedSinceValidation;
    _imp->referenceText = before;
    _imp->editedSinceValidation = true;
    LineEdit::keyPressEvent(e);
    if (e->matches(QKeySequence::Paste) && text() != before && !QApplication::clipboard()->ownsClipboard()) {
        _imp->textFromElsewhere = true;
    }
    // A key that edits nothing (a move of the cursor, a modifier) keeps what the text is compared with on leaving,
    // so that a number typed before it is still committed, and is no typing of its own.
    if (text() == before && _imp->editedSinceValidation) {
        _imp->referenceText = previousReference;
        _imp->editedSinceValidation = previouslyEdited;
    }
    if (isReturn) {
        selectAll();
        e->accept();
    }
}

void SpinBox::wheelEvent(QWheelEvent* e) {
    const QPoint delta = e->angleDelta();
    if (delta.y() != 0 && delta.x() == 0 && acceptsSteps()) {
        increment(delta.y(), stepShiftFromModifiers(e->modifiers()));
    }
    e->accept();
}

void SpinBox::mousePressEvent(QMouseEvent* e) {
    _imp->lastMousePosition = e->pos();
    _imp->mouseDown = true;
    QLineEdit::mousePressEvent(e);
}

void SpinBox::mouseReleaseEvent(QMouseEvent* e) {
    _imp->mouseDown = false;
    const QString before = text();
    QLineEdit::mouseReleaseEvent(e);
    if (e->button() == Qt::MiddleButton && text() != before) {
        // The selection pasted with the middle button is typing as a paste key's is.
        _imp->referenceText = before;
        _imp->editedSinceValidation = true;
        if (!QApplication::clipboard()->ownsSelection()) _imp->textFromElsewhere = true;
    }
}

void SpinBox::mouseMoveEvent(QMouseEvent* e) {
    const Qt::KeyboardModifiers held = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    // A press whose release went elsewhere (a dialog came up under it) leaves no button held: no drag.
    if (e->buttons() == Qt::NoButton) _imp->mouseDown = false;
    if (held == Qt::AltModifier && _imp->mouseDown && acceptsSteps()) {
        increment(3 * (e->pos().y() - _imp->lastMousePosition.y()), 0);
    } else {
        QLineEdit::mouseMoveEvent(e);
    }
    _imp->lastMousePosition = e->pos();
}

void SpinBox::focusInEvent(QFocusEvent* e) {
    // The wheel gives no focus; a click of any button does (the middle one pastes, and the paste is then typing).
    if (e->reason() == Qt::MouseFocusReason &&
        !(QApplication::mouseButtons() & (Qt::LeftButton | Qt::RightButton | Qt::MiddleButton))) {
        clearFocus();
        return;
    }
    if (e->reason() == Qt::TabFocusReason || e->reason() == Qt::OtherFocusReason) {
        // All of it selected, read from its start: a number wider than the field shows its leading digits.
        setSelection(text().size(), -text().size());
    }
    _imp->referenceText = text();
    QLineEdit::focusInEvent(e);
}

void SpinBox::focusOutEvent(QFocusEvent* e) {
    // Only typed text is committed: leaving a field that was merely visited changes nothing, nor leaving one that
    // became read-only under the typing.
    if (_imp->editedSinceValidation && isEnabled() && !isReadOnly() && text() != _imp->referenceText &&
        validateText()) {
        Q_EMIT valueChanged(value());
    } else if (_imp->editedSinceValidation) {
        setValue_internal(_imp->lastValidValue, true);
    }
    QLineEdit::focusOutEvent(e);
}

namespace {

bool carriesFiles(const QDropEvent* e) { return e->mimeData() && e->mimeData()->hasUrls(); }

}  // namespace

void SpinBox::dragEnterEvent(QDragEnterEvent* e) {
    if (carriesFiles(e)) return e->ignore();
    LineEdit::dragEnterEvent(e);
}

void SpinBox::dragMoveEvent(QDragMoveEvent* e) {
    if (carriesFiles(e)) return e->ignore();
    LineEdit::dragMoveEvent(e);
}

void SpinBox::dropEvent(QDropEvent* e) {
    if (carriesFiles(e)) return e->ignore();
    LineEdit::dropEvent(e);
}

void SpinBox::paintEvent(QPaintEvent* e) {
    QLineEdit::paintEvent(e);
    if (!_imp->drawSideLine) return;
    QPainter painter(this);
    painter.setPen(_imp->sideLineColor);
    painter.drawLine(width() - 2, 0, width() - 2, height() - 1);
}

void SpinBox::increment(int delta, int shift) {
    if (!takesSteps()) return;
    bool ok = false;
    const double old = text().trimmed().toDouble(&ok);
    // "nan" and "inf" read back as numbers, but no step starts from them.
    if (!ok || !std::isfinite(old)) return;
    const bool isInteger = _imp->type == eSpinBoxTypeInt;
    if (!cursorPositionAwareFields()) {
        const double v = fixedStep(old, isInteger, _imp->increment, delta, shift, &_imp->pendingWheelDelta,
                                   _imp->minimum, _imp->maximum);
        if (v != old) {
            setValue_internal(v, false);
            Q_EMIT valueChanged(v);
        }
        return;
    }
    const QString shown = text();
    if (shown.contains(QLatin1Char('e')) || shown.contains(QLatin1Char('E'))) return;
    const int sum = _imp->pendingWheelDelta + delta;
    _imp->pendingWheelDelta = sum % 120;
    const int steps = sum / 120;
    if (std::abs(sum) < 120 || shown.isEmpty()) return;
    const int position = hasSelectedText() ? selectionStart() : cursorPosition();
    const auto step = positionalStep(shown, position, isInteger, steps, shift, _imp->minimum, _imp->maximum);
    if (!step) return;
    setText(step->text);
    setCursorPosition(step->cursor);
    // The text is the stepped value now, also when it comes back to the rounded text of the value held before.
    _imp->roundedValue.reset();
    _imp->editedSinceValidation = false;
    _imp->textFromElsewhere = false;
    _imp->lastValidValue = value();
    _imp->referenceText = step->text;
    // The digit after the cursor is the one the next step changes; a cursor that a shifted step left at the end has
    // none.
    if (step->cursor < step->text.size()) setSelection(step->cursor + 1, -1);
    Q_EMIT valueChanged(value());
}

}  // namespace Ombrix
