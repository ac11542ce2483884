#include "gui/knobs/KnobGuiGroup.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QStyle>
#include <map>
#include <vector>

#include "engine/knobs/types/KnobGroup.h"
#include "gui/knobs/TabGroup.h"
#include "gui/panel/KnobGuiContainerI.h"
#include "gui/widgets/GuiScale.h"
#include "gui/widgets/SmallWidgets.h"

namespace Ombrix {

namespace {

/// The dimensions that disabling a group switched off, by group and child parameter. It lives with the parameters
/// rather than with a panel's widgets, so that a rebuilt panel still knows what to give back.
using ChildDimensions = std::map<KnobIWPtr, std::vector<int>, std::owner_less<KnobIWPtr>>;
using DisabledChildren = std::map<KnobIWPtr, ChildDimensions, std::owner_less<KnobIWPtr>>;

DisabledChildren& disabledChildren() {
    static DisabledChildren records;
    return records;
}

}  // namespace

KnobGuiGroup::KnobGuiGroup(const KnobIPtr& knob, KnobGuiContainerI* container)
    : KnobGui(knob, container), _knob(std::dynamic_pointer_cast<KnobGroup>(knob)) {}

KnobGuiGroup::~KnobGuiGroup() = default;

KnobGui* KnobGuiGroup::BuildKnobGui(const KnobIPtr& knob, KnobGuiContainerI* container) {
    return new KnobGuiGroup(knob, container);
}

KnobIPtr KnobGuiGroup::getKnob() const { return _knob.lock(); }

TabGroup* KnobGuiGroup::getOrCreateTabWidget() {
    if (!_tabWidget) {
        KnobGuiContainerI* container = getContainer();
        _tabWidget = new TabGroup(container ? container->containerWidget : nullptr);
    }
    return _tabWidget;
}

void KnobGuiGroup::removeTabWidget() {
    delete _tabWidget;
    _tabWidget = nullptr;
}

void KnobGuiGroup::addKnob(const KnobGuiPtr& child) { _children.push_back(child); }

bool KnobGuiGroup::isChecked() const { return hasWidgetBeenCreated() && _arrow ? _arrow->isChecked() : true; }

void KnobGuiGroup::onCheckboxChecked(bool checked) { setCheckedInternal(checked, true); }

void KnobGuiGroup::setChecked(bool checked) {
    setCheckedInternal(checked, true);
    if (_arrow) _arrow->setChecked(checked);
}

void KnobGuiGroup::removeSpecificGui() {
    if (_arrow) _arrow->deleteLater();
    _arrow = nullptr;
}

void KnobGuiGroup::createWidget(QHBoxLayout* layout) {
    _arrow = new GroupBoxLabel(layout->parentWidget());
    if (hasToolTip()) _arrow->setToolTip(toolTip());
    const auto knob = _knob.lock();
    if (!knob) return;
    _unfolded = knob->getValue(0, ViewSpec::current());
    _arrow->setFixedSize(scaledX(22), scaledY(22));
    _arrow->setChecked(_unfolded);
    connect(_arrow, &GroupBoxLabel::checked, this, &KnobGuiGroup::onCheckboxChecked);
    connect(this, &KnobGui::labelClicked, this, [this] { setChecked(!_unfolded); });
    layout->addWidget(_arrow);
}

void KnobGuiGroup::setCheckedInternal(bool unfold, bool userAction) {
    if (unfold == _unfolded) return;
    _unfolded = unfold;
    const auto knob = _knob.lock();
    if (userAction && knob) {
        knob->setValue(unfold, ViewSpec::all(), 0, eValueChangedReasonUserEdited, nullptr, false);
    }
    for (const KnobGuiWPtr& weak : _children) {
        const KnobGuiPtr child = weak.lock();
        if (!child) continue;
        const KnobIPtr childKnob = child->getKnob();
        if (unfold) {
            if (childKnob && !childKnob->getIsSecret()) child->show();
        } else {
            child->hide();
        }
    }
    if (_tabWidget) _tabWidget->setVisible(unfold);
}

void KnobGuiGroup::updateGUI(int) {
    const auto knob = _knob.lock();
    if (!knob) return;
    const bool value = knob->getValue(0, ViewSpec::current());
    setCheckedInternal(value, false);
    if (_arrow) _arrow->setChecked(value);
}

void KnobGuiGroup::_hide() {
    if (_arrow) _arrow->hide();
    for (const KnobGuiWPtr& weak : _children) {
        if (const KnobGuiPtr child = weak.lock()) child->hide();
    }
    if (_tabWidget) _tabWidget->hide();
}

void KnobGuiGroup::_show() {
    if (_arrow) _arrow->show();
    if (_unfolded) {
        for (const KnobGuiWPtr& weak : _children) {
            const KnobGuiPtr child = weak.lock();
            const KnobIPtr childKnob = child ? child->getKnob() : KnobIPtr();
            if (childKnob && !childKnob->getIsSecret()) child->show();
        }
    }
    if (_tabWidget) _tabWidget->show();
}

void KnobGuiGroup::setEnabled() {
    const auto knob = _knob.lock();
    if (!knob) return;
    const bool enabled = knob->isEnabled(0) && !knob->isSlave(0) && knob->getExpression(0).empty();
    if (_arrow) _arrow->setEnabled(enabled);
    if (_tabWidget) _tabWidget->setEnabled(enabled);
    const KnobIWPtr key = knob;
    DisabledChildren& records = disabledChildren();
    if (enabled) {
        // Give back what the group took, once, and forget it.
        const auto found = records.find(key);
        if (found == records.end()) return;
        const ChildDimensions taken = found->second;
        records.erase(found);
        for (const auto& [weakChild, dimensions] : taken) {
            if (const KnobIPtr child = weakChild.lock()) {
                for (int dimension : dimensions) child->setEnabled(dimension, true);
            }
        }
        return;
    }
    // A refresh while disabled keeps what was taken before and adds what has been enabled since.
    ChildDimensions& taken = records[key];
    for (const KnobGuiWPtr& weak : _children) {
        const KnobGuiPtr childGui = weak.lock();
        const KnobIPtr child = childGui ? childGui->getKnob() : KnobIPtr();
        if (!child) continue;
        std::vector<int>& dimensions = taken[child];
        for (int d = 0; d < child->getDimension(); ++d) {
            if (!child->isEnabled(d)) continue;
            child->setEnabled(d, false);
            dimensions.push_back(d);
        }
    }
}

}  // namespace Ombrix
