/*
 * Declares the panel widget of a separator parameter, whose hooks for value, enabled, read-only
 * and dirty changes are empty because the line shows none of these.
 */
#pragma once

#include "gui/knobs/KnobGui.h"

class QFrame;

namespace Ombrix {

/// A separator: a sunken line across the row, with the parameter's label in bold. Nothing to edit.
class KnobGuiSeparator : public KnobGui {
    Q_OBJECT

public:
    KnobGuiSeparator(const KnobIPtr& knob, KnobGuiContainerI* container);
    ~KnobGuiSeparator() override;
    static KnobGui* BuildKnobGui(const KnobIPtr& knob, KnobGuiContainerI* container);

    KnobIPtr getKnob() const override;
    bool shouldAddStretch() const override { return false; }
    bool isLabelOnSameColumn() const override { return true; }
    bool isLabelBold() const override { return true; }
    void updateGUI(int) override {}
    // Null before createWidget and after removeSpecificGui, so callers check it.
    QFrame* line() const { return _line; }

protected:
    void removeSpecificGui() override;
    void _hide() override;
    void _show() override;
    void setEnabled() override {}
    void setReadOnly(bool, int) override {}
    void setDirty(bool) override {}
    void createWidget(QHBoxLayout* layout) override;

private:
    QFrame* _line = nullptr;
    // Weak, so this member does not keep the parameter alive: getKnob gives null once it is
    // destroyed.
    std::weak_ptr<KnobSeparator> _knob;
};

}  // namespace Ombrix
