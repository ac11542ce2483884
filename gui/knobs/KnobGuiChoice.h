#pragma once

#include <memory>

#include "gui/knobs/KnobGui.h"
#include "gui/widgets/ComboBox.h"

namespace Ombrix {

class KnobWidgetDnD;

/// The drop-down of a choice parameter. Its events go to its drag-and-drop handler first, and it takes the mouse
/// wheel only once the user has clicked in it.
class KnobComboBox : public ComboBox {
    Q_OBJECT

public:
    KnobComboBox(const KnobGuiPtr& knob, int dimension, QWidget* parent = nullptr);
    ~KnobComboBox() override;

protected:
    bool event(QEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    std::shared_ptr<KnobWidgetDnD> _dnd;
};

/// The text that the menu shows for an option's label: the first known plane identifier in it becomes its short
/// name ("Color", "Backward", ...), at each of its occurrences.
QString choiceShownLabel(const std::string& label);

/// The widget of a choice parameter: a drop-down with one item per option, in the options' order, so that an
/// item's index is its option's. Choosing one is one undoable edit. An active option that has left the menu is
/// still shown, with a warning on the row.
class KnobGuiChoice : public KnobGui {
    Q_OBJECT

public:
    KnobGuiChoice(const KnobIPtr& knob, KnobGuiContainerI* container);
    ~KnobGuiChoice() override;
    static KnobGui* BuildKnobGui(const KnobIPtr& knob, KnobGuiContainerI* container);

    KnobIPtr getKnob() const override;
    void updateGUI(int dimension) override;
    void reflectModificationsState() override;
    KnobComboBox* getComboBox() const { return _comboBox; }

public Q_SLOTS:
    void onCurrentIndexChanged(int index);
    void onEntriesPopulated();
    void onEntryAppended();
    void onEntriesReset();
    void onItemNewSelected();

protected:
    void removeSpecificGui() override;
    void _hide() override;
    void _show() override;
    void setEnabled() override;
    void setReadOnly(bool readOnly, int dimension) override;
    void setDirty(bool dirty) override;
    void createWidget(QHBoxLayout* layout) override;
    void reflectAnimationLevel(int dimension, AnimationLevelEnum level) override;
    void reflectExpressionState(int dimension, bool hasExpression) override;
    void updateToolTip() override;

private:
    /// The number of items that stand for options (the "New" entry excepted).
    int optionItemsCount() const;

    KnobComboBox* _comboBox = nullptr;
    KnobChoiceWPtr _knob;
};

}  // namespace Ombrix
