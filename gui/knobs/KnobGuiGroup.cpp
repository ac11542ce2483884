#include "gui/knobs/KnobGuiGroup.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QTabWidget>

#include "engine/knobs/types/KnobGroup.h"
#include "gui/knobs/TabGroup.h"
#include "gui/widgets/SmallWidgets.h"

namespace Ombrix {

KnobGuiGroup::KnobGuiGroup(const KnobIPtr& knob, KnobGuiContainerI* container)
    : KnobGui(knob, container), _group(std::dynamic_pointer_cast<KnobGroup>(knob)) {}

KnobGuiGroup::~KnobGuiGroup() = default;

KnobIPtr KnobGuiGroup::getKnob() const { return _group.lock(); }

void KnobGuiGroup::addKnob(const KnobGuiPtr& child) {
    _children.push_back(child);
    if (!_checked && child) child->hide();
}

bool KnobGuiGroup::isChecked() const { return _checked; }

TabGroup* KnobGuiGroup::getOrCreateTabWidget() {
    if (!_tabGroup) {
        QWidget* parent = getFieldContainer() ? getFieldContainer()->parentWidget() : nullptr;
        if (!parent) return nullptr;
        _tabGroup = new TabGroup(parent);
    }
    return _tabGroup;
}

void KnobGuiGroup::removeTabWidget() {
    if (_tabGroup) _tabGroup->deleteLater();
    _tabGroup = nullptr;
}

void KnobGuiGroup::createWidget(QHBoxLayout* layout) {
    _button = new GroupBoxLabel(layout ? layout->parentWidget() : nullptr);
    if (layout) layout->addWidget(_button);
    const KnobGroupPtr group = _group.lock();
    _checked = group ? group->getValue() : true;
    _button->setChecked(_checked);
    connect(_button, &GroupBoxLabel::checked, this, &KnobGuiGroup::setChecked);
    connect(this, &KnobGui::labelClicked, this, [this] { setChecked(!_checked); });
}

void KnobGuiGroup::updateGUI(int /*dimension*/) {
    const KnobGroupPtr group = _group.lock();
    if (group && group->getValue() != _checked) setChecked(group->getValue());
}

void KnobGuiGroup::_hide() {
    if (_button) _button->hide();
}

void KnobGuiGroup::_show() {
    if (_button) _button->show();
}

void KnobGuiGroup::setEnabled() {
    const KnobGroupPtr group = _group.lock();
    if (_button && group) _button->setEnabled(group->isEnabled(0));
}

void KnobGuiGroup::removeSpecificGui() {
    if (_button) _button->deleteLater();
    removeTabWidget();
}

void KnobGuiGroup::setChecked(bool checked) {
    _checked = checked;
    if (_button) _button->setChecked(checked);
    // The children read the group's value to know whether they are folded.
    if (const KnobGroupPtr group = _group.lock()) {
        if (group->getValue() != checked) group->setValue(checked);
    }
    for (const KnobGuiWPtr& weak : _children) {
        const KnobGuiPtr child = weak.lock();
        if (!child) continue;
        if (checked && !child->isSecretRecursive())
            child->show();
        else if (!checked)
            child->hide();
        if (auto* inner = dynamic_cast<KnobGuiGroup*>(child.get())) inner->setChecked(checked && inner->isChecked());
    }
}

}  // namespace Ombrix
