/*
 * Chooses and tracks the two inputs, A and B, that the node currently uses. Connection changes
 * arrive in refreshActiveInputs, while explicit choices go through the setters or
 * setActiveInputAndRefresh, which also renders. Both sides are guarded by one mutex, which is
 * released before signals and effect calls.
 */
#include "engine/node/InspectorNode.h"

#include "engine/node/NodeImplementation.h"
#include "engine/node/graph/ConnectionEdits.h"
#include "engine/node/graph/PreferredInput.h"
#include "engine/output/OutputEffectInstance.h"

namespace Ombrix {

// Asks the merge rule first, then takes the lowest input in the wanted state. If inputs 0 and 1
// are connected and 2 is free, the fallback gives 0 for `true` and 2 for `false`; -1 means there
// is none.
int InspectorNode::getPreferredInputInternal(bool connected) const {
    const int mergeInput = preferredMergeInput(*this, connected);
    if (mergeInput != -1) return mergeInput;
    for (int i = 0, count = getNInputs(); i < count; ++i) {
        if (isInputConnected(i) == connected) return i;
    }
    return -1;
}

int InspectorNode::getPreferredInput() const {
    return getPreferredInputInternal(true);
}

int InspectorNode::getPreferredInputForConnection() const {
    return getPreferredInputInternal(false);
}

bool InspectorNode::connectInput(const NodePtr& input, int inputNumber) {
    if (stateOf(*this).kind != NodeKind::Viewer) return Node::connectInput(input, inputNumber);
    // Tested before the edition opens, so a refused connection leaves the existing ones alone.
    if (getRealGuiInput(inputNumber) || !acceptsInput(*this, input, inputNumber, true)) return false;
    const ScopedInputEdition edition(*this);
    // Removes the node from its old input first, so that moving it from input 0 to 3 leaves 0
    // free.
    disconnectInput(input.get());
    return Node::connectInput(input, inputNumber);
}

void InspectorNode::getActiveInputs(int& a, int& b) const {
    std::lock_guard lock(_activeInputsMutex);
    a = _activeInputs.a;
    b = _activeInputs.b;
}

void InspectorNode::setActiveInput(int ActiveInputs::*side, int inputNb) {
    {
        // The lock ends with this block: a slot that calls getActiveInputs would otherwise wait
        // for a mutex its own thread holds.
        std::lock_guard lock(_activeInputsMutex);
        _activeInputs.*side = inputNb;
    }
    computeHash();
    Q_EMIT refreshOptionalState();
}

void InspectorNode::setInputA(int inputNb) {
    setActiveInput(&ActiveInputs::a, inputNb);
}

void InspectorNode::setInputB(int inputNb) {
    setActiveInput(&ActiveInputs::b, inputNb);
}

void InspectorNode::setActiveInputAndRefresh(int inputNb, bool isASide) {
    // An input with nothing connected cannot become a side, so nothing is signalled or rendered.
    if (!getInput(inputNb)) return;
    {
        const ScopedInputEdition edition(*this);
        Q_EMIT inputChanged(inputNb);
        onInputChanged(inputNb, isASide);
        if (!stateOf(*this).isCreatingNodeTree()) computeHash();
    }
    runInputChangedCallback(inputNb);
    const auto output = std::dynamic_pointer_cast<OutputEffectInstance>(getEffectInstance());
    // Comes last, so the render starts after the new side and the callback have taken effect.
    if (output && output->isOutput()) output->renderCurrentFrame(true);
}

void InspectorNode::refreshActiveInputs(int inputNbChanged, bool isASide) {
    const bool isConnected = getRealInput(inputNbChanged) != nullptr;
    bool choseB = false;
    {
        std::lock_guard lock(_activeInputsMutex);
        auto& [a, b] = _activeInputs;
        if (!isConnected) {
            int& side = a == inputNbChanged ? a : b;
            if (side == inputNbChanged) side = -1;
        } else if (isASide || a == -1) {
            // The first connection fills both sides: from (-1, -1), input 0 gives (0, 0). Input 1,
            // connected next as the B side, gives (0, 1).
            a = inputNbChanged;
            if (b == -1) b = inputNbChanged;
        } else {
            b = inputNbChanged;
            choseB = true;
        }
    }
    const EffectInstancePtr effect = getEffectInstance();
    // The effect is told after the unlock, so it can read the active inputs from this call.
    if (choseB && effect) effect->onInputBChosen();
    Q_EMIT activeInputsChanged();
    Q_EMIT refreshOptionalState();
}

}  // namespace Ombrix
