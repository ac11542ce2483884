#pragma once

#include <QColor>
#include <QPointer>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "gui/knobs/KnobGuiValue.h"
#include "gui/widgets/Label.h"

class QColorDialog;

namespace Ombrix {

class KnobGuiColor;

/// The swatch of a colour parameter: the colour in display space, framed in black; a click turns colour picking
/// from the viewers on or off, which the swatch shows with the picker's icon.
class ColorPickerLabel : public Label {
    Q_OBJECT

public:
    /// `knob` null: a click does nothing.
    ColorPickerLabel(KnobGuiColor* knob, QWidget* parent = nullptr);

    void setColor(const QColor& color);
    QColor getCurrentColor() const { return _currentColor; }
    bool isPickingEnabled() const { return _picking; }
    void setPickingEnabled(bool enabled);
    void setEnabledMode(bool enabled);

Q_SIGNALS:
    void pickingEnabled(bool enabled);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void enterEvent(QEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    bool _picking = false;
    QColor _currentColor;
    KnobGuiColor* _knob;
};

/// Linear to display (sRGB) and back, per channel, in single precision as the viewers do.
float colorToDisplay(float linear);
float colorFromDisplay(float display);

/// The widget of a colour parameter: its numeric fields (one per channel, or folded into one), a swatch that shows
/// the colour as displayed, and a button that opens the colour dialog. The parameter follows the dialog live;
/// OK is one undoable edit, and Cancel, or OK on the colour it started from, leaves the value and the undo history
/// as they were. In a viewer's tool bar, or for a parameter that asks for it, only the swatch and the button show,
/// without conversion.
class KnobGuiColor : public KnobGuiValue {
    Q_OBJECT

public:
    /// A key as a script can change it: time, value, interpolation, left and right derivatives.
    using KeyState = std::tuple<double, double, int, double, double>;

    KnobGuiColor(const KnobIPtr& knob, KnobGuiContainerI* container);
    ~KnobGuiColor() override;
    static KnobGui* BuildKnobGui(const KnobIPtr& knob, KnobGuiContainerI* container);

    ColorPickerLabel* getColorLabel() const { return _colorLabel; }
    bool isSimplified() const { return _useSimplifiedUI; }
    /// The dialog while it runs, for whoever drives it; null otherwise.
    QColorDialog* getColorDialog() const { return _dialog; }

Q_SIGNALS:
    void dimensionSwitchToggled(bool b);

public Q_SLOTS:
    void showColorDialog();
    void setPickingEnabled(bool enabled);
    void onPickingEnabled(bool enabled);
    void onMustShowAllDimension();
    void onDialogCurrentColorChanged(const QColor& color);

protected:
    void _hide() override;
    void _show() override;
    bool isSliderDisabled() const override { return false; }
    bool isAutoFoldDimensionsEnabled() const override { return true; }
    bool isRectangleType() const override { return false; }
    bool isSpatialType() const override { return false; }
    void connectKnobSignalSlots() override;
    void disableSlider() override {}
    void getIncrements(std::vector<double>* increments) const override;
    void getDecimals(std::vector<int>* decimals) const override;
    void addExtraWidgets(QHBoxLayout* layout) override;
    void setEnabledExtraGui(bool enabled) override;
    void onDimensionsFolded() override;
    void onDimensionsExpanded() override;
    void updateExtraGui(const std::vector<double>& values) override;
    void reflectExpressionState(int dimension, bool hasExpression) override;
    /// A read-only colour (one whose node renders) takes no colour from the dialog or the viewers either.
    void setReadOnly(bool readOnly, int dimension) override;
    /// A swatch that picks ends the picking as it goes: a rebuilt row's new swatch starts without it.
    void removeSpecificGui() override;

private:
    void updateLabel(double r, double g, double b, double a);
    /// The parameter's values as the dialog and the swatch show them.
    QColor shownColor(double r, double g, double b, double a) const;
    void restoreLastColor(ValueChangedReasonEnum reason);

    KnobColorWPtr _knob;
    // The row that holds them goes when the container drops the row, which the widget may outlive.
    QPointer<ColorPickerLabel> _colorLabel;
    QPointer<Button> _colorDialogButton;
    std::vector<double> _lastColor;
    /// What the open dialog last left in the parameter: what it opened on, or its last live colour.
    std::vector<double> _dialogColor;
    /// The frame at which `_dialogColor` was read.
    double _dialogTime = 0.;
    /// The keys of each dimension that the open dialog last left.
    std::vector<std::vector<KeyState>> _dialogKeys;
    /// The frames at which the open dialog set a live colour, with the colour it left there.
    std::map<double, std::vector<double>> _dialogKeyed;
    /// The dimensions whose keys a script changed at some time while the dialog was open, even if the dialog set
    /// another colour after it.
    std::vector<bool> _keyedByScript;
    bool _useSimplifiedUI;
    QColorDialog* _dialog = nullptr;
};

}  // namespace Ombrix
