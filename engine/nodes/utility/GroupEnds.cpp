/*
 * Provides the two nodes that connect the inside of a group with its outside. The input end holds
 * two flags, optional and mask, and tells the enclosing collection when either one changes. The
 * output end adds nothing to the pass-through base but its identity.
 */
#include "engine/nodes/utility/GroupEnds.h"

#include "engine/group/NodeCollection.h"
#include "engine/knobs/types/KnobBool.h"
#include "engine/knobs/types/PageBuilder.h"
#include "engine/node/Node.h"

namespace Ombrix {

GroupInput::GroupInput(const NodePtr& node)
    : NoOpBase(node, {kPluginIdInput, "Input",
                      "This node can only be used within a Group. It adds an input arrow to the group."}) {}

bool GroupInput::isOptional() const {
    // The knob pointer is null until initializeKnobs() has run, and an input asked about before
    // then counts as not optional. isMask() guards itself in the same way.
    return _optional && _optional->getValue();
}

bool GroupInput::isMask() const {
    return _mask && _mask->getValue();
}

void GroupInput::initializeKnobs() {
    PageBuilder page(*this, "controls", tr("Controls"));
    _optional = page.add<KnobBool>("optional", tr("Optional"),
                                   tr("When checked, this input of the group will be optional, i.e. it will not be "
                                      "required that it is connected for the render to work."));
    _mask = page.add<KnobBool>(
        "isMask", tr("Mask"),
        tr("When checked, this input of the group will be considered as a mask. A mask is always optional."));
}

bool GroupInput::knobChanged(KnobI* knob, ValueChangedReasonEnum /*reason*/, ViewSpec /*view*/, double /*time*/,
                             bool /*originatedFromMainThread*/) {
    const NodePtr node = getNode();
    const NodeCollectionPtr group = node->getGroup();
    if (knob == _optional.get()) {
        // The node may belong to no collection, in which case there is nobody to notify.
        if (group) group->notifyInputOptionalStateChanged(node);
    } else if (knob == _mask.get()) {
        // The optional flag follows the mask flag in both directions, and it is set before the
        // group hears of the mask change.
        _optional->setValue(isMask());
        if (group) group->notifyInputMaskStateChanged(node);
    } else {
        return false;
    }
    return true;
}

GroupOutput::GroupOutput(const NodePtr& node)
    : NoOpBase(node, {kPluginIdOutput, "Output",
                      "This node can only be used within a Group. There can only be 1 Output node in the group. It "
                      "defines the output of the group."}) {}

}  // namespace Ombrix
