#include "gui/knobs/KnobGuiGroup.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QStyle>

#include "engine/knobs/types/KnobGroup.h"
#include "gui/knobs/TabGroup.h"
#include "gui/panel/KnobGuiContainerI.h"
#include "gui/widgets/GuiScale.h"
#include "gui/widgets/SmallWidgets.h"

namespace Ombrix {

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
        // Made with the first tab, after the group's row: hidden at once when the group is folded, secret or inside a
        // secret or folded group, and greyed when it is disabled.
        _tabWidget->setShownByOwner(showsTabs() && childrenCanShow());
        _tabWidget->setEnabled(childrenEnabled());
    }
    return _tabWidget;
}

void KnobGuiGroup::removeTabWidget() {
    delete _tabWidget;
    _tabWidget = nullptr;
}

bool KnobGuiGroup::showsTabs() const {
    // A group shown as a tab has no fold: its own tabs are always in it.
    const auto knob = _knob.lock();
    return _unfolded || (knob && knob->isTab());
}

bool KnobGuiGroup::childrenCanShow() const {
    const auto knob = _knob.lock();
    if (!knob || knob->getIsSecret()) return false;
    const KnobGuiContainerI* container = getContainer();
    for (KnobIPtr parent = knob->getParentKnob(); parent; parent = parent->getParentKnob()) {
        if (parent->getIsSecret()) return false;
        const auto group = container ? std::dynamic_pointer_cast<KnobGuiGroup>(container->getKnobGui(parent)) : nullptr;
        if (group && !group->isChecked()) return false;
    }
    return true;
}

void KnobGuiGroup::addKnob(const KnobGuiPtr& child) {
    _children.push_back(child);
    // The panel makes the children's rows after the group's: a group disabled before its panel opened (by a script,
    // a plug-in) disables each as it comes, as it disabled those it had.
    const KnobIPtr knob = child ? child->getKnob() : KnobIPtr();
    if (knob && !childrenEnabled()) takeEnabledDimensions(knob);
}

bool KnobGuiGroup::childrenEnabled() const {
    const auto knob = _knob.lock();
    return !knob || (knob->isEnabled(0) && !knob->isSlave(0) && knob->getExpression(0).empty());
}

void KnobGuiGroup::takeEnabledDimensions(const KnobIPtr& child) {
    for (int d = 0; d < child->getDimension(); ++d) {
        if (!child->isEnabled(d)) continue;
        child->setDisabledByGroup(d, true);
        child->setEnabled(d, false);
    }
}

bool KnobGuiGroup::isChecked() const { return hasWidgetBeenCreated() && _arrow ? _arrow->isChecked() : true; }

void KnobGuiGroup::onCheckboxChecked(bool checked) { setCheckedInternal(checked, true); }

void KnobGuiGroup::setChecked(bool checked) {
    const KnobGuiPtr alive = shared_from_this();  // as for a click on the arrow
    setCheckedInternal(checked, true);
    if (_arrow && !isGuiRemoved()) _arrow->setChecked(checked);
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
    // The label folds as the arrow does, and not while the group is disabled.
    connect(this, &KnobGui::labelClicked, this, [this] {
        if (_arrow && _arrow->isEnabled()) setChecked(!_unfolded);
    });
    layout->addWidget(_arrow);
}

void KnobGuiGroup::setCheckedInternal(bool unfold, bool userAction) {
    if (unfold == _unfolded) return;
    _unfolded = unfold;
    const auto knob = _knob.lock();
    if (userAction && knob) {
        // The change may make the panel's rows again (a parameter's callback that adds parameters): this widget then
        // leaves its row, and stays until the click is done.
        const KnobGuiPtr alive = shared_from_this();
        knob->setValue(unfold, ViewSpec::all(), 0, eValueChangedReasonUserEdited, nullptr, false);
        if (isGuiRemoved()) return;
    }
    // Unfolded inside a group that is folded (from a script, or as a project loads), the rows wait for that group to
    // unfold: it shows this one, which shows them.
    const bool rowsCanShow = !unfold || childrenCanShow();
    for (const KnobGuiWPtr& weak : _children) {
        const KnobGuiPtr child = weak.lock();
        if (!child || !rowsCanShow) continue;
        const KnobIPtr childKnob = child->getKnob();
        if (unfold) {
            if (childKnob && !childKnob->getIsSecret()) child->show();
        } else {
            child->hide();
        }
    }
    if (_tabWidget) _tabWidget->setShownByOwner(showsTabs() && rowsCanShow);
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
    if (_tabWidget) _tabWidget->setShownByOwner(false);
}

void KnobGuiGroup::_show() {
    if (_arrow) _arrow->show();
    // A tab has no fold: its rows come back with it, as when it was secret.
    if (showsTabs()) {
        for (const KnobGuiWPtr& weak : _children) {
            const KnobGuiPtr child = weak.lock();
            const KnobIPtr childKnob = child ? child->getKnob() : KnobIPtr();
            if (childKnob && !childKnob->getIsSecret()) child->show();
        }
    }
    // A folded group keeps its tabs folded away with its other children.
    if (_tabWidget) _tabWidget->setShownByOwner(showsTabs());
}

void KnobGuiGroup::setEnabled() {
    const auto knob = _knob.lock();
    if (!knob) return;
    const bool enabled = childrenEnabled();
    setEditorEnabled(_arrow, enabled);
    setEditorEnabled(_tabWidget, enabled);
    // What the group took is noted on the child's dimensions, so that a rebuilt panel or a reopened project gives
    // back exactly that, and never what the child had disabled on its own.
    for (const KnobGuiWPtr& weak : _children) {
        const KnobGuiPtr childGui = weak.lock();
        const KnobIPtr child = childGui ? childGui->getKnob() : KnobIPtr();
        if (!child) continue;
        if (!enabled) {
            takeEnabledDimensions(child);
            continue;
        }
        for (int d = 0; d < child->getDimension(); ++d) {
            if (!child->isDisabledByGroup(d)) continue;
            child->setDisabledByGroup(d, false);
            child->setEnabled(d, true);
        }
    }
}

}  // namespace Ombrix
