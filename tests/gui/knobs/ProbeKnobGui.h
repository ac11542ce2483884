/*
 * Records what KnobGui reports to a subclass, so that tests can read it back. createWidget fills
 * fields, animation and readOnly together, one entry per dimension, and the later callbacks write
 * into those entries, ignoring a dimension outside them. removeSpecificGui empties fields alone,
 * so updateGUI does nothing from then on while the recorded states stay readable.
 */
#pragma once

#include <QLineEdit>
#include <vector>

#include "gui/knobs/KnobGui.h"

namespace Ombrix::Test {

/// A widget for any numeric parameter: one read-only field per dimension showing the value, whose "animation"
/// property mirrors the state that the base reports. It lets the base be tried without the typed widgets.
class ProbeKnobGui : public KnobGui {
public:
    ProbeKnobGui(const KnobIPtr& knob, KnobGuiContainerI* container) : KnobGui(knob, container), _knob(knob) {}

    KnobIPtr getKnob() const override { return _knob.lock(); }
    void updateGUI(int dimension) override {
        const KnobIPtr knob = getKnob();
        // A dimension of -1 is ignored here, not taken as all dimensions.
        if (!knob || dimension < 0 || dimension >= int(fields.size())) return;
        fields[dimension]->setText(QString::number(knob->getValueAtWithExpression(knob->getCurrentTime(),
                                                                                   ViewSpec(0), dimension)));
    }
    bool getAllDimensionsVisible() const override { return !folded; }
    bool folded = false;
    std::vector<QLineEdit*> fields;
    std::vector<int> animation;
    std::vector<bool> readOnly;

protected:
    void removeSpecificGui() override {
        // Deleted later, as a field may still be handling an event, but forgotten at once so that
        // no later call reaches it.
        for (QLineEdit* field : fields) field->deleteLater();
        fields.clear();
    }
    void _hide() override {
        for (QLineEdit* field : fields) field->hide();
    }
    void _show() override {
        for (QLineEdit* field : fields) field->show();
    }
    void setEnabled() override {}
    void setReadOnly(bool ro, int dimension) override {
        if (dimension >= 0 && dimension < int(readOnly.size())) readOnly[dimension] = ro;
    }
    void setDirty(bool) override {}
    void createWidget(QHBoxLayout* layout) override {
        const KnobIPtr knob = getKnob();
        for (int d = 0; d < knob->getDimension(); ++d) {
            auto* field = new QLineEdit(layout->parentWidget());
            field->setReadOnly(true);
            enableRightClickMenu(field, d);
            layout->addWidget(field);
            fields.push_back(field);
            animation.push_back(0);
            readOnly.push_back(false);
            // The field has to be in the list by now: updateGUI(0) returns early unless fields
            // holds at least one.
            updateGUI(d);
        }
    }
    void reflectAnimationLevel(int dimension, AnimationLevelEnum level) override {
        if (dimension >= 0 && dimension < int(animation.size())) animation[dimension] = int(level);
    }
    void reflectExpressionState(int dimension, bool hasExpression) override {
        // 3 marks an expression and replaces the level recorded before. False changes nothing, so
        // the mark stays until reflectAnimationLevel writes the next level.
        if (hasExpression && dimension >= 0 && dimension < int(animation.size())) animation[dimension] = 3;
    }

private:
    KnobIWPtr _knob;
};

}  // namespace Ombrix::Test
