#pragma once

#include "gui/knobs/KnobGui.h"

namespace Ombrix {

class Button;

/// The widget of a button parameter: a push button that carries the label, or the parameter's icons. A plain
/// button triggers the parameter; a checkable one toggles its value as one undoable edit. The row has no label.
class KnobGuiButton : public KnobGui {
    Q_OBJECT

public:
    KnobGuiButton(const KnobIPtr& knob, KnobGuiContainerI* container);
    ~KnobGuiButton() override;
    static KnobGui* BuildKnobGui(const KnobIPtr& knob, KnobGuiContainerI* container);

    KnobIPtr getKnob() const override;
    bool shouldCreateLabel() const override { return false; }
    std::string getDescriptionLabel() const override { return {}; }
    void updateGUI(int dimension) override;
    Button* getButton() const { return _button; }

    /// Where an icon of the parameter is read from: the path itself when the file exists, else inside the
    /// resources folder of the effect's plug-in when the holder is an effect.
    static QString resolveIconPath(const std::string& path, const std::string& pluginResourcesPath);

public Q_SLOTS:
    void emitValueChanged(bool clicked);

protected:
    void removeSpecificGui() override;
    void _hide() override;
    void _show() override;
    void setEnabled() override;
    void setReadOnly(bool readOnly, int dimension) override;
    void reflectExpressionState(int dimension, bool hasExpression) override;
    void setDirty(bool) override {}
    void onLabelChangedInternal() override;
    void updateToolTip() override;
    void createWidget(QHBoxLayout* layout) override;

private:
    /// Whether a click may change the parameter: not while it is disabled, nor for a toggle whose value an
    /// expression gives, where a click would set a value under the expression that nothing shows.
    bool takesClicks() const;

    Button* _button = nullptr;
    KnobButtonWPtr _knob;
};

}  // namespace Ombrix
