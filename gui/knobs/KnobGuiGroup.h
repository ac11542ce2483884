#pragma once

#include <list>

#include "gui/knobs/KnobGui.h"

namespace Ombrix {

class GroupBoxLabel;
class TabGroup;

/// The widget of a group parameter: a fold arrow that hides and shows the rows of its children (secret ones stay
/// hidden), and for tab-style children the tab widget that holds them. Disabling the group disables its children's
/// enabled dimensions, and enabling it gives exactly those back, also after the panel was rebuilt. Main thread.
class KnobGuiGroup : public KnobGui {
    Q_OBJECT

public:
    KnobGuiGroup(const KnobIPtr& knob, KnobGuiContainerI* container);
    ~KnobGuiGroup() override;
    static KnobGui* BuildKnobGui(const KnobIPtr& knob, KnobGuiContainerI* container);

    KnobIPtr getKnob() const override;

    /// The tab widget of this group's tab-style children, made on first call.
    TabGroup* getOrCreateTabWidget();
    /// The tab widget of this group's tab-style children; null while it has none.
    TabGroup* tabWidget() const { return _tabWidget; }
    void removeTabWidget();
    void addKnob(const KnobGuiPtr& child);
    const std::list<KnobGuiWPtr>& getChildren() const { return _children; }
    /// Unfolded; true before the row exists.
    bool isChecked() const;
    GroupBoxLabel* arrow() const { return _arrow; }

public Q_SLOTS:
    void onCheckboxChecked(bool checked);
    /// Folds or unfolds as the user does, writing the parameter.
    void setChecked(bool checked);
    void updateGUI(int dimension) override;

protected:
    void removeSpecificGui() override;
    void _hide() override;
    void _show() override;
    void setEnabled() override;
    void setReadOnly(bool, int) override {}
    void setDirty(bool) override {}
    /// An expression on the group's value takes the children out of the user's hands, as disabling it does.
    void reflectExpressionState(int, bool) override { setEnabled(); }
    void createWidget(QHBoxLayout* layout) override;

private:
    void setCheckedInternal(bool unfold, bool userAction);
    /// Whether the tabs of the groups inside it show: the group is unfolded, or is a tab itself.
    bool showsTabs() const;
    /// Whether the rows of the children can be seen when the group is unfolded: neither the group nor a group above
    /// it is secret, and none above it is folded.
    bool childrenCanShow() const;
    /// Whether the children are the user's to edit: the group is enabled, and neither linked nor driven by an
    /// expression.
    bool childrenEnabled() const;
    /// Disables the child's enabled dimensions, noting on each that the group took it.
    static void takeEnabledDimensions(const KnobIPtr& child);

    bool _unfolded = false;
    GroupBoxLabel* _arrow = nullptr;
    std::list<KnobGuiWPtr> _children;
    TabGroup* _tabWidget = nullptr;
    std::weak_ptr<KnobGroup> _knob;
};

}  // namespace Ombrix
