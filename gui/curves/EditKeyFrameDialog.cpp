#include "gui/curves/EditKeyFrameDialog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/animation/Curve.h"
#include "gui/curves/CurveEditorUndoCommands.h"
#include "gui/curves/CurveGui.h"
#include "gui/curves/CurveWidget.h"
#include "gui/curves/CurveWidgetPrivate.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/SpinBox.h"

namespace Ombrix {

namespace {

/// Whether a box's number is the key's own: a box shows at most 16 digits, so the number it reports for a slope
/// such as 0.6 / 20 may differ from the key's in the last bit.
bool sameNumber(double shown, double own) {
    return std::abs(shown - own) <= 1e-12 * std::max({1., std::abs(shown), std::abs(own)});
}

}  // namespace

EditKeyFrameDialog::EditKeyFrameDialog(EditModeEnum mode, CurveWidget* curveWidget, const SelectedKeyPtr& key,
                                       QWidget* parent)
    : QDialog(parent), _widget(curveWidget), _key(key), _initialKey(key->key), _mode(mode) {
    _initialFirst = mode == eEditModeKeyframePosition ? key->key.getTime()
                    : mode == eEditModeLeftDerivative ? key->key.getLeftDerivative()
                                                      : key->key.getRightDerivative();
    _initialValue = key->key.getValue();
    // What is typed here is not one step with the drag that came before.
    if (_widget) _widget->beginEditGesture();
    setWindowFlags(Qt::Popup);
    _mainLayout = new QVBoxLayout(this);
    _mainLayout->setContentsMargins(0, 0, 0, 0);
    _box = new QWidget(this);
    _boxLayout = new QHBoxLayout(_box);
    _boxLayout->setContentsMargins(0, 0, 0, 0);
    const QString firstText = mode == eEditModeKeyframePosition ? QStringLiteral("x: ")
                              : mode == eEditModeLeftDerivative
                                  ? QCoreApplication::translate("EditKeyFrameDialog", "Left slope: ")
                                  : QCoreApplication::translate("EditKeyFrameDialog", "Right slope: ");
    _xLabel = new Label(firstText, _box);
    _xLabel->setFont(QApplication::font());
    _boxLayout->addWidget(_xLabel);
    _xSpin = new SpinBox(_box, SpinBox::eSpinBoxTypeDouble);
    if (mode == eEditModeKeyframePosition && key->curve->areKeyFramesTimeClampedToIntegers()) {
        // A key of whole frames stays within the frames of the time line, as a drag keeps it: a time beyond them
        // is refused as the box refuses any number out of its range.
        _xSpin->setMinimum(double(std::numeric_limits<int>::min()));
        _xSpin->setMaximum(double(std::numeric_limits<int>::max()));
    }
    _xSpin->setValue(_initialFirst);
    connect(_xSpin, &SpinBox::valueChanged, this, &EditKeyFrameDialog::onXSpinBoxValueChanged);
    connect(_xSpin, &QLineEdit::returnPressed, this, &EditKeyFrameDialog::onEditingFinished);
    _boxLayout->addWidget(_xSpin);
    if (mode == eEditModeKeyframePosition) {
        _yLabel = new Label(QStringLiteral("y: "), _box);
        _yLabel->setFont(QApplication::font());
        _boxLayout->addWidget(_yLabel);
        const CurveGuiPtr& curve = key->curve;
        const bool booleans = curve->areKeyFramesValuesClampedToBooleans();
        const bool integers = booleans || curve->areKeyFramesValuesClampedToIntegers();
        _ySpin = new SpinBox(_box, integers ? SpinBox::eSpinBoxTypeInt : SpinBox::eSpinBoxTypeDouble);
        if (booleans) {
            _ySpin->setMinimum(0);
            _ySpin->setMaximum(1);
        } else {
            const std::pair<double, double> range = curve->getCurveYRange();
            _ySpin->setMinimum(range.first);
            _ySpin->setMaximum(range.second);
        }
        _ySpin->setValue(_initialValue);
        // The value of a text key only designates its text, which a drag leaves as well: shown, not edited.
        if (!curve->isYComponentMovable()) _ySpin->setReadOnly(true);
        connect(_ySpin, &SpinBox::valueChanged, this, &EditKeyFrameDialog::onYSpinBoxValueChanged);
        connect(_ySpin, &QLineEdit::returnPressed, this, &EditKeyFrameDialog::onEditingFinished);
        _boxLayout->addWidget(_ySpin);
    }
    _mainLayout->addWidget(_box);
}

EditKeyFrameDialog::~EditKeyFrameDialog() = default;

bool EditKeyFrameDialog::keyIsOnItsCurve() const {
    // A curve that left the view (its node went, or its panel closed), or that it hides, is no longer there to edit.
    const std::list<CurveGuiPtr>& shown = _widget->getCurves();
    if (!_key->curve->isVisible() || std::find(shown.begin(), shown.end(), _key->curve) == shown.end()) return false;
    // Nor is one whose parameter got linked or disabled meanwhile: its keys stay as they are.
    if (CurveWidgetPrivate::isFrozenCurve(_key->curve)) return false;
    const KeyFrameTimeSet keys = _key->curve->getKeyFrames();
    return Curve::findWithTime(keys, _key->key.getTime()) != keys.end();
}

void EditKeyFrameDialog::moveKeyTo(double time, double value) {
    // A key gone from its curve moves nowhere, and leaves no step that gives nothing back.
    if (!keyIsOnItsCurve()) return;
    const double currentTime = _key->key.getTime();
    const double currentValue = _key->key.getValue();
    if (_mode == eEditModeKeyframePosition) {
        bool passedOwn = false;
        for (const KeyFrame& k : _key->curve->getKeyFrames()) {
            if (std::abs(k.getTime() - time) > 1e-6) continue;
            if (time == currentTime && !passedOwn) {
                passedOwn = true;
                continue;
            }
            // The time belongs to another key: refused.
            _xSpin->blockSignals(true);
            _xSpin->setValue(currentTime);
            _xSpin->blockSignals(false);
            return;
        }
    }
    MoveKeysCommand::KeysToMoveMap keys;
    MoveKeysCommand::KeyToMove record;
    record.key = _key;
    keys[_key->curve].push_back(record);
    _widget->pushUndoCommand(new MoveKeysCommand(_widget, keys, time - currentTime, value - currentValue, true));
    _edited = true;
}

void EditKeyFrameDialog::moveDerivativeTo(double derivative) {
    if (!keyIsOnItsCurve()) return;
    _widget->pushUndoCommand(new MoveTangentCommand(_widget,
                                                    _mode == eEditModeLeftDerivative
                                                        ? MoveTangentCommand::eSelectedTangentLeft
                                                        : MoveTangentCommand::eSelectedTangentRight,
                                                    _key, derivative));
    _edited = true;
}

void EditKeyFrameDialog::onXSpinBoxValueChanged(double value) {
    // Return in a box reports its value even when nothing was typed: the key's own number asks for no change, and
    // a slope given again would still turn a smooth key into a free one.
    const KeyFrame& key = _key->key;
    const double current = _mode == eEditModeKeyframePosition ? key.getTime()
                           : _mode == eEditModeLeftDerivative ? key.getLeftDerivative()
                                                              : key.getRightDerivative();
    if (sameNumber(value, current)) return;
    if (_mode == eEditModeKeyframePosition) {
        // A curve of whole frames takes the nearest frame, and the box shows it.
        if (_key->curve->areKeyFramesTimeClampedToIntegers() && value != std::floor(value + 0.5)) {
            value = std::floor(value + 0.5);
            _xSpin->blockSignals(true);
            _xSpin->setValue(value);
            _xSpin->blockSignals(false);
            if (value == _key->key.getTime()) return;
        }
        moveKeyTo(value, _key->key.getValue());
    } else {
        moveDerivativeTo(value);
    }
}

void EditKeyFrameDialog::onYSpinBoxValueChanged(double value) {
    if (!_key->curve->isYComponentMovable()) return;
    if (sameNumber(value, _key->key.getValue())) return;
    moveKeyTo(_key->key.getTime(), value);
}

void EditKeyFrameDialog::onEditingFinished() {
    if (_finished) return;
    _wasAccepted = true;
    accept();
}

void EditKeyFrameDialog::restoreAndReject() {
    if (_finished) return;
    _finished = true;
    // Nothing edited: nothing to put back, and no step on the stack.
    if (_edited && keyIsOnItsCurve()) {
        if (_mode == eEditModeKeyframePosition) {
            moveKeyTo(_initialFirst, _initialValue);
        } else {
            // The interpolation and both slopes as they were at opening, not one typed slope.
            _widget->pushUndoCommand(new MoveTangentCommand(_widget, _key, _initialKey.getInterpolation(),
                                                            _initialKey.getLeftDerivative(),
                                                            _initialKey.getRightDerivative()));
        }
    }
    _xSpin->blockSignals(true);
    if (_ySpin) _ySpin->blockSignals(true);
    reject();
}

void EditKeyFrameDialog::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        _wasAccepted = true;
        accept();
    } else if (e->key() == Qt::Key_Escape) {
        restoreAndReject();
    } else {
        QDialog::keyPressEvent(e);
    }
}

void EditKeyFrameDialog::changeEvent(QEvent* e) {
    if (e->type() == QEvent::ActivationChange && !_wasAccepted && !isActiveWindow() && !_finished) {
        restoreAndReject();
        return;
    }
    QDialog::changeEvent(e);
}

void EditKeyFrameDialog::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Typing right after the double click replaces the first number.
    _xSpin->setFocus(Qt::PopupFocusReason);
    _xSpin->selectAll();
}

void EditKeyFrameDialog::hideEvent(QHideEvent* e) {
    // A click outside closes a popup: that is a cancel too.
    if (!_wasAccepted && !_finished) restoreAndReject();
    QDialog::hideEvent(e);
}

}  // namespace Ombrix
