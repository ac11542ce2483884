/*
 * Wraps the knobs that act on or arrange other parameters: buttons, separators, groups and pages.
 * Groups and pages take in a child by locking both knobs and then handing the child to their own
 * addKnob(). A knob that is gone makes these calls do nothing.
 */
#include "engine/scripting/params/ContainerParams.h"

#include "engine/knobs/types/KnobButton.h"
#include "engine/knobs/types/KnobGroup.h"
#include "engine/knobs/types/KnobPage.h"
#include "engine/knobs/types/KnobSeparator.h"
#include "engine/scripting/params/ValueOps.h"

namespace Scripting {

using namespace Ombrix;

ButtonParam::ButtonParam(const KnobButtonPtr& knob) : Param(knob), _buttonKnob(knob) {}

ButtonParam::~ButtonParam() = default;

void ButtonParam::trigger() {
    if (const KnobButtonPtr knob = live(_buttonKnob)) knob->trigger();
}

SeparatorParam::SeparatorParam(const KnobSeparatorPtr& knob) : Param(knob), _separatorKnob(knob) {}

SeparatorParam::~SeparatorParam() = default;

GroupParam::GroupParam(const KnobGroupPtr& knob) : Param(knob), _groupKnob(knob) {}

GroupParam::~GroupParam() = default;

void GroupParam::addParam(const Param* param) {
    const KnobGroupPtr group = live(_groupKnob);
    // A null `param` and one whose knob is gone both end up as a null child, so the single test
    // below covers them.
    const KnobIPtr child = param ? param->liveKnob() : nullptr;
    if (group && child && child->isUserKnob()) group->addKnob(child);
}

void GroupParam::setAsTab() {
    const KnobGroupPtr group = live(_groupKnob);
    if (group && group->isUserKnob()) group->setAsTab();
}

// The open state is stored as the group knob's own boolean value, in dimension 0, so getIsOpened()
// reads back what is set here.
void GroupParam::setOpened(bool opened) {
    ValueOps::setValue(live(_groupKnob), opened, 0);
}

bool GroupParam::getIsOpened() const {
    return ValueOps::getValue<bool>(live(_groupKnob), 0);
}

PageParam::PageParam(const KnobPagePtr& knob) : Param(knob), _pageKnob(knob) {}

PageParam::~PageParam() = default;

// Works as GroupParam::addParam() does: only a live user parameter is moved, and built-in ones
// stay where they are.
void PageParam::addParam(const Param* param) {
    const KnobPagePtr page = live(_pageKnob);
    const KnobIPtr child = param ? param->liveKnob() : nullptr;
    if (page && child && child->isUserKnob()) page->addKnob(child);
}

}  // namespace Scripting
