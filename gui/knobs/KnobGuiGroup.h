#pragma once

#include <QFrame>
#include <QPointer>
#include <list>
#include <map>

#include "gui/knobs/KnobGui.h"


namespace Ombrix {

class GroupBoxLabel;
class TabGroup;

/// The widget of a group parameter: a fold arrow and the label; folding hides the rows of its children.
class KnobGuiGroup : public KnobGui {
    Q_OBJECT

public:
    KnobGuiGroup(const KnobIPtr& knob, KnobGuiContainerI* container);
    ~KnobGuiGroup() override;

    KnobIPtr getKnob() const override;
    /// Appends a child's widget: folding hides it.
    void addKnob(const KnobGuiPtr& child);
    const std::list<KnobGuiWPtr>& getChildren() const { return _children; }
    bool isChecked() const;
    /// The tabs of the children that are tab groups, created on first call.
    TabGroup* getOrCreateTabWidget();
    void removeTabWidget();
    bool shouldAddStretch() const override { return false; }

public Q_SLOTS:
    void setChecked(bool checked);

    void updateGUI(int dimension) override;

protected:
    void createWidget(QHBoxLayout* layout) override;
    void removeSpecificGui() override;
    void _hide() override;
    void _show() override;
    void setEnabled() override;
    void setReadOnly(bool /*readOnly*/, int /*dimension*/) override {}
    void setDirty(bool /*dirty*/) override {}

private:
    std::weak_ptr<KnobGroup> _group;
    QPointer<GroupBoxLabel> _button;
    QPointer<TabGroup> _tabGroup;
    std::list<KnobGuiWPtr> _children;
    bool _checked = true;
};

}  // namespace Ombrix
