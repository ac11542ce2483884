#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/knobs/types/KnobDouble.h"
#include "gui/knobs/KnobGui.h"
#include "gui/widgets/SpinBox.h"

class QHBoxLayout;

namespace Ombrix {

class Button;
class KnobWidgetDnD;
class Label;
class ScaleSliderQWidget;

/// How a row of n numeric fields is laid out: 4 columns when n is a multiple of 4, else 3 when it is one of 3, else n.
int numericFieldColumns(int dimensionCount);
/// The range of a numeric parameter's slider, from its display range (or, where that is unbounded, its range) and
/// the width of the project's format for a spatial parameter. The slider shows only for a range narrower than 100000.
struct SliderRange {
    double minimum = 0;
    double maximum = 0;
    bool showable = false;
};
SliderRange sliderRangeAtCreation(double displayMin, double displayMax, double min, double max, bool spatial,
                                  double formatWidth);

/// The widget of int and double parameters: a spin box per dimension, a slider for a narrow enough range, a button
/// that folds all dimensions into one field, and for a rectangle a button that shows right/top in place of
/// width/height. Values are shown in display units: a dimension stored as a fraction of the project's format is
/// shown in pixels. Each edit becomes one value command; folded edits give every dimension the value in its own
/// units. Main thread.
class KnobGuiValue : public KnobGui {
    Q_OBJECT

public:
    KnobGuiValue(const KnobIPtr& knob, KnobGuiContainerI* container);
    ~KnobGuiValue() override;

    KnobIPtr getKnob() const override;
    bool shouldAddStretch() const override;
    bool getAllDimensionsVisible() const override;
    void updateGUI(int dimension) override;
    void reflectModificationsState() override;

    void getSpinBox(int dimension, SpinBox** spinBox, Label** label = nullptr) const;
    /// -1 when it is none of this widget's.
    int getDimensionForSpinBox(const SpinBox* spinBox) const;
    ScaleSliderQWidget* getSlider() const;
    Button* getFoldButton() const;
    void foldAllDimensions();
    void expandAllDimensions();
    /// With `normalize`, display units to stored ones; otherwise the reverse. Only dimensions 0 and 1 with a policy.
    double valueAccordingToType(bool normalize, int dimension, double value) const;
    /// Keeps the values shown now as the old values of the next field edit: a typed "=" expression is set before
    /// the edit that follows it, and the edit's undo must give back the values from before the expression.
    void noteValuesBeforeExpression();
    /// Sets the parameter from the values the fields show, as an undo step that merges with no edit before or
    /// after it: for a value chosen outside the fields in one go, such as a colour picked in a dialog.
    void commitFieldsAsOwnStep();

public Q_SLOTS:
    void onSpinBoxValueChanged();
    void onSliderValueChanged(double value);
    void onSliderEditingFinished(bool hasMovedOnce);
    void onDisplayMinMaxChanged(double mini, double maxi, int index = 0);
    void onIncrementChanged(double incr, int index = 0);
    void onDecimalsChanged(int deci, int index = 0);
    void onDimensionSwitchClicked(bool checked);
    void onRectangleFormatButtonClicked();
    void onResetToDefaultRequested();

protected:
    /// Whether an edit of the first `dimensions` dimensions at once may be made: not while the parameter is disabled
    /// or linked, nor while one of them has an expression (the edit would set a value under it, unseen).
    bool editable(int dimensions) const;
    virtual bool isSliderDisabled() const = 0;
    virtual bool isAutoFoldDimensionsEnabled() const = 0;
    virtual bool isRectangleType() const = 0;
    virtual bool isSpatialType() const = 0;
    virtual NormalizationPolicyEnum getNormalizationPolicy(int /*dimension*/) const { return eNormalizationPolicyNone; }
    virtual double denormalize(int /*dimension*/, double /*time*/, double value) const { return value; }
    virtual double normalize(int /*dimension*/, double /*time*/, double value) const { return value; }
    virtual void connectKnobSignalSlots() {}
    virtual void disableSlider() = 0;
    virtual void getIncrements(std::vector<double>* increments) const = 0;
    virtual void getDecimals(std::vector<int>* /*decimals*/) const {}
    virtual void addExtraWidgets(QHBoxLayout* /*layout*/) {}
    virtual void setEnabledExtraGui(bool /*enabled*/) {}
    virtual void onDimensionsFolded() {}
    virtual void onDimensionsExpanded() {}
    virtual void updateExtraGui(const std::vector<double>& /*values*/) {}

    void removeSpecificGui() override;
    void _hide() override;
    void _show() override;
    void setEnabled() override;
    void setReadOnly(bool readOnly, int dimension) override;
    void setDirty(bool dirty) override;
    void refreshDimensionName(int dimension) override;
    void createWidget(QHBoxLayout* layout) override;
    void reflectAnimationLevel(int dimension, AnimationLevelEnum level) override;
    void reflectExpressionState(int dimension, bool hasExpression) override;
    void updateToolTip() override;

private:
    /// What the field shows: the value held to the parameter's bounds.
    double currentValue(int dimension) const;
    /// The value that a field edit replaces: the dimension's own, under its expression when it has one, and as
    /// stored, past the bounds if a script or a file put it there, so that undo gives it back whole.
    double valueUnderExpression(int dimension) const;
    double currentTime() const;
    double formatWidth() const;
    bool isFolded() const;
    void sliderEditingEnd(double value);
    /// The slider edits nothing while a dimension it sets has an expression.
    bool sliderEditable() const;
    /// Makes the slider read-only or editable; a drag that turning read-only cuts short is dropped.
    void setSliderReadOnly(bool readOnly);
    /// A drag of the slider that ends without its release (the slider turned read-only or hidden under it) sets
    /// nothing: the handle goes back to the value held, and the next release follows no move of this drag.
    void dropSliderDrag();
    /// The fold button is on only while every dimension can be edited.
    void refreshFoldButtonEnabled();
    /// Whether the dimensions are all enabled, or all disabled.
    bool dimensionsEnabledAlike() const;
    /// Whether the fields of the dimensions would show different values or expressions.
    bool shownValuesDiffer() const;
    /// Pushes one value command, for one dimension or for all (-1).
    void pushValueEdit(int dimension, const std::vector<double>& oldValues, const std::vector<double>& newValues,
                       bool ownStep = false);
    /// Pushes one step that edits only the given dimensions, in one change of the parameter.
    void pushDimensionsEdit(const std::vector<int>& dimensions, const std::vector<double>& oldValues,
                            const std::vector<double>& newValues);
    /// After an edit: a field that shows another number than its dimension holds (the parameter kept the value
    /// within its bounds) shows the held one.
    void showHeldValues();

    struct Private;
    std::unique_ptr<Private> _imp;
};

class KnobGuiDouble : public KnobGuiValue {
    Q_OBJECT

public:
    KnobGuiDouble(const KnobIPtr& knob, KnobGuiContainerI* container);
    static KnobGui* BuildKnobGui(const KnobIPtr& knob, KnobGuiContainerI* container);

protected:
    bool isSliderDisabled() const override;
    bool isAutoFoldDimensionsEnabled() const override;
    bool isRectangleType() const override;
    bool isSpatialType() const override;
    NormalizationPolicyEnum getNormalizationPolicy(int dimension) const override;
    double denormalize(int dimension, double time, double value) const override;
    double normalize(int dimension, double time, double value) const override;
    void connectKnobSignalSlots() override;
    void disableSlider() override;
    void getIncrements(std::vector<double>* increments) const override;
    void getDecimals(std::vector<int>* decimals) const override;

private:
    std::weak_ptr<KnobDouble> _knob;
};

class KnobGuiInt : public KnobGuiValue {
    Q_OBJECT

public:
    KnobGuiInt(const KnobIPtr& knob, KnobGuiContainerI* container);
    static KnobGui* BuildKnobGui(const KnobIPtr& knob, KnobGuiContainerI* container);

protected:
    bool isSliderDisabled() const override;
    bool isAutoFoldDimensionsEnabled() const override { return false; }
    bool isRectangleType() const override;
    bool isSpatialType() const override { return false; }
    void connectKnobSignalSlots() override;
    void disableSlider() override;
    void getIncrements(std::vector<double>* increments) const override;

private:
    std::weak_ptr<KnobInt> _knob;
};

/// The spin box of one dimension of a numeric parameter: its events go to the parameter's link handler first, it
/// takes the wheel only after a click in it, and it shows the dimension's expression while it has the focus. Text
/// typed over that expression is its new expression, as if it began with "="; typed back to what it was, or
/// emptied, it is no edit. Steps change nothing in a dimension that has an expression.
class KnobSpinBox : public SpinBox {
    Q_OBJECT

public:
    KnobSpinBox(QWidget* parent, SpinBoxTypeEnum type, const KnobGuiPtr& knob, int dimension);
    ~KnobSpinBox() override;

    /// While the field has the focus, it shows its dimension's expression, when there is one. True when it does.
    bool showExpression();

protected:
    bool event(QEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    /// No step while an expression drives what the field edits: the step would set a value under it, unseen.
    bool takesSteps() const override;

private:
    enum class ExpressionTyping { eNone, eUnchanged, eEdited };
    /// What the text typed over the expression shown at focus-in amounts to.
    ExpressionTyping expressionTyping() const;
    /// Before a commit of typed text: an edited expression is marked as one, an unchanged one is dropped. True when
    /// nothing remains to commit.
    bool prepareExpressionCommit();

    KnobGuiWPtr _knob;
    int _dimension;
    std::shared_ptr<KnobWidgetDnD> _dnd;
    std::string _shownExpression;  ///< The expression the field shows since it took the focus; empty otherwise.
};

/// Second chance for text that a numeric field's validator refuses: it is run as an expression of the parameter
/// ("2*3" gives 6), and a text that begins with "=" also becomes the dimension's expression, as its own undo step.
class NumericKnobValidator : public SpinBoxValidator {
public:
    NumericKnobValidator(const SpinBox* spinBox, const KnobGuiPtr& knobGui);
    bool validateInput(const QString& text, double* value) const override;

private:
    const SpinBox* _spinBox;
    KnobGuiWPtr _knobGui;
};

}  // namespace Ombrix
