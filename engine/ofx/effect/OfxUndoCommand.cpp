#include "engine/ofx/effect/OfxUndoCommand.h"

#include "engine/knobs/types/KnobTypes.h"

namespace Ombrix {

OfxUndoCommand::OfxUndoCommand(const KnobStringWPtr& text, const KnobBoolWPtr& state) : _text(text), _state(state) {
    if (const KnobStringPtr textKnob = text.lock()) setLabel(textKnob->getValue());
    if (const KnobBoolPtr stateKnob = state.lock()) {
        stateKnob->blockValueChanges();
        stateKnob->setValue(true);
        stateKnob->unblockValueChanges();
    }
}

void OfxUndoCommand::setState(bool state) {
    const KnobBoolPtr knob = _state.lock();
    if (!knob) return;
    const bool previous = knob->getValue();
    knob->setValue(state);
    // The plug-in must hear of every undo and redo, also when the value stays.
    if (previous == state) knob->evaluateValueChange(0, 0, ViewSpec(0), eValueChangedReasonUserEdited);
}

}  // namespace Ombrix
