#pragma once

#include <QColor>
#include <memory>

#include "gui/knobs/KnobGui.h"
#include "gui/widgets/SmallWidgets.h"

namespace Ombrix {

class KnobWidgetDnD;

/// The check box of a boolean parameter, tinted in a channel's colour when the parameter's label names one. Its
/// events go to its drag-and-drop handler first.
class Bool_CheckBox : public AnimatedCheckBox {
    Q_OBJECT

public:
    Bool_CheckBox(const KnobGuiPtr& knob, int dimension, QWidget* parent = nullptr);
    ~Bool_CheckBox() override;

    void getBackgroundColor(double* r, double* g, double* b) const override;
    void setCustomColor(const QColor& color, bool useCustom);
    bool usesCustomColor() const { return _useCustomColor; }
    QColor customColor() const { return _customColor; }

protected:
    bool event(QEvent* e) override;

private:
    bool _useCustomColor = false;
    QColor _customColor;
    std::shared_ptr<KnobWidgetDnD> _dnd;
};

/// The colour of a channel whose name is `label` ("R", "g", "blue", "alpha"...); invalid for any other label.
QColor channelColorForLabel(const std::string& label);

/// The widget of a boolean parameter: one check box. A click on it, or on the row's label, is one undoable edit.
class KnobGuiBool : public KnobGui {
    Q_OBJECT

public:
    KnobGuiBool(const KnobIPtr& knob, KnobGuiContainerI* container);
    ~KnobGuiBool() override;
    static KnobGui* BuildKnobGui(const KnobIPtr& knob, KnobGuiContainerI* container);

    KnobIPtr getKnob() const override;
    void updateGUI(int dimension) override;
    Bool_CheckBox* getCheckBox() const { return _checkBox; }

public Q_SLOTS:
    void onCheckBoxStateChanged(bool state);
    /// A click on the row's label negates the current value, whatever the label's own state.
    void onLabelClicked(bool state);

protected:
    void removeSpecificGui() override;
    void _hide() override;
    void _show() override;
    void setEnabled() override;
    void setReadOnly(bool readOnly, int dimension) override;
    void setDirty(bool dirty) override;
    void onLabelChangedInternal() override;
    void createWidget(QHBoxLayout* layout) override;
    void reflectAnimationLevel(int dimension, AnimationLevelEnum level) override;
    void reflectExpressionState(int dimension, bool hasExpression) override;
    void updateToolTip() override;

private:
    Bool_CheckBox* _checkBox = nullptr;
    KnobBoolWPtr _knob;
};

}  // namespace Ombrix
