#pragma once

#include <QDialog>
#include <memory>

#include "gui/curves/CurveTypes.h"

class QHBoxLayout;
class QVBoxLayout;

namespace Ombrix {

class Label;
class SpinBox;

/// A popup over the curve view in which the user types one key's time and value, or one of its slopes. Each change
/// applies at once as an undo step on the view's stack (consecutive ones merge); Return keeps them, Escape or a click
/// elsewhere puts the key back exactly as it was at opening. Main thread.
class EditKeyFrameDialog : public QDialog {
    Q_OBJECT

public:
    enum EditModeEnum { eEditModeKeyframePosition = 0, eEditModeLeftDerivative, eEditModeRightDerivative };

    EditKeyFrameDialog(EditModeEnum mode, CurveWidget* curveWidget, const SelectedKeyPtr& key, QWidget* parent);
    ~EditKeyFrameDialog() override;

    void moveKeyTo(double time, double value);
    void moveDerivativeTo(double derivative);

    SpinBox* firstSpinBox() const { return _xSpin; }
    SpinBox* valueSpinBox() const { return _ySpin; }

public Q_SLOTS:
    void onXSpinBoxValueChanged(double value);
    void onYSpinBoxValueChanged(double value);
    void onEditingFinished();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void changeEvent(QEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    /// Puts the key back as it was at opening, then closes the popup.
    void restoreAndReject();
    /// Whether the key still stands on its curve, and the curve is shown in the view and free to edit: a script may
    /// have taken either away, or linked the parameter, while the popup is open.
    bool keyIsOnItsCurve() const;

    CurveWidget* _widget;
    SelectedKeyPtr _key;
    KeyFrame _initialKey;
    double _initialFirst;
    double _initialValue;
    QVBoxLayout* _mainLayout;
    QWidget* _box;
    QHBoxLayout* _boxLayout;
    Label* _xLabel;
    SpinBox* _xSpin;
    Label* _yLabel = nullptr;
    SpinBox* _ySpin = nullptr;
    bool _wasAccepted = false;
    bool _edited = false;
    bool _finished = false;
    EditModeEnum _mode;
};

}  // namespace Ombrix
