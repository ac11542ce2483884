/*
 * Carries a change of one input slot to whatever reads it: the node's own parameters, its effect
 * and, across the boundaries of groups and precomps, the nodes that read through them. Each
 * crossing calls onInputChanged() again, so nested groups are handled by recursion. Running the
 * effect's action marks the open edition as changed; when the outermost edition ends, the
 * dependent data is refreshed once for all the changes, and the viewers downstream may then
 * render.
 */
#include <algorithm>

#include "engine/app/AppInstance.h"
#include "engine/base/threading/AbortableRenderInfo.h"
#include "engine/base/threading/AbortableThread.h"
#include "engine/base/threading/FlagSetter.h"
#include "engine/group/NodeGroup.h"
#include "engine/node/InspectorNode.h"
#include "engine/node/NodeImplementation.h"
#include "engine/node/graph/ConnectionEdits.h"
#include "engine/node/graph/GroupRedirection.h"
#include "engine/node/params/LayerSelection.h"
#include "engine/render/ParallelRenderArgs.h"

namespace Ombrix {

namespace {

void runInputChangedAction(Node& node, const EffectInstancePtr& effect, int inputNb) {
    // The plug-in may fetch images, as in a render.
    const auto abortInfo = std::make_shared<AbortableRenderInfo>(false, 0);
    AbortableThread::current().setAbortInfo(true, abortInfo, effect);
    const ParallelRenderArgsSetter renderArgs(
        stateOf(node).currentFrame(), ViewIdx(0), /*isUserInteraction*/ true, /*isSequential*/ false, abortInfo,
        node.shared_from_this(), /*textureIndex*/ 0, node.getApp()->getTimeLine().get(),
        /*activeRotoPaintNode*/ nullptr, /*isAnalysis*/ false, /*draftMode*/ false, /*stats*/ nullptr);
    effect->onInputChanged(inputNb);
    stateOf(node).inputEdition.hasChanges = true;
    effect->clearRenderInstances();
    if (!effect->isDequeueingValuesSet() && effect->getRecursionLevel() == 0 && effect->checkIfOverlayRedrawNeeded()) {
        effect->redrawOverlayInteract();
    }
}

/// Tells every input that `source` feeds that it now gives something else.
void notifyReadersOf(const NodePtr& source) {
    const std::vector<NodePtr> outputs = stateOf(*source).connections.outputs(ConnectionCopy::Render);
    for (auto it = outputs.begin(); it != outputs.end(); ++it) {
        // A reader connected through two slots is listed twice, and slotsHolding() already gives
        // both. With the source in slots 0 and 2, the first entry reports 0 and 2 and the second
        // is skipped; otherwise each slot would be reported twice.
        if (std::find(outputs.begin(), it, *it) != it) continue;
        for (const int inputNb : stateOf(**it).connections.slotsHolding(ConnectionCopy::Render, source)) {
            (*it)->onInputChanged(inputNb);
        }
    }
}

}  // namespace

void Node::onInputChanged(int inputNb, bool isInputA) {
    const EffectInstancePtr effect = getEffectInstance();
    if (!effect || _imp->isProjectClosing()) return;
    const ScopedInputEdition edition(*this);

    refreshMaskEnabledNess(*this, inputNb);
    refreshLayersChoiceSecretness(*this, inputNb);
    if (auto* inspector = qobject_cast<InspectorNode*>(this)) inspector->refreshActiveInputs(inputNb, isInputA);
    if (!_imp->isCreatingNodeTree() || effect->isRotoPaintEffect()) runInputChangedAction(*this, effect, inputNb);

    if (const NodeGroup* group = isEffectGroup()) {
        std::vector<NodePtr> groupInputs;
        group->getInputs(&groupInputs, false);
        // Entry n of groupInputs stands for slot n of the group, so its readers inside are told. A
        // negative number becomes huge in the cast and fails the test.
        if (static_cast<std::size_t>(inputNb) < groupInputs.size()) notifyReadersOf(groupInputs[inputNb]);
    }
    if (const NodePtr container = containerFedBy(*this)) notifyReadersOf(container);
}

// Raises the depth around the effect's call alone and leaves hasChanges as it is.
void Node::onParentMultiInstanceInputChanged(int inputNb) {
    const FlagIncrementer edition(&_imp->inputEdition.depth);
    if (const EffectInstancePtr effect = getEffectInstance()) effect->onInputChanged(inputNb);
}

void Node::beginInputEdition() {
    ++_imp->inputEdition.depth;
}

void Node::endInputEdition(bool triggerRender) {
    InputEdition& edition = _imp->inputEdition;
    if (edition.depth > 0) --edition.depth;
    // The flag is read only at depth 0, so an inner end leaves it for the outer one: begin, begin,
    // change, end gives depth 1 and no refresh, and the next end refreshes once. It is cleared
    // before the refresh, so an edition opened meanwhile does not find it set.
    if (edition.depth > 0 || !std::exchange(edition.hasChanges, false)) return;

    if (!_imp->isCreatingNodeTree()) forceRefreshAllInputRelatedData();
    refreshDynamicProperties();
    if (!triggerRender) return;
    for (const NodePtr& viewer : findDownstream(*this, [](const Node& n) { return n.isEffectViewer() != nullptr; })) {
        std::static_pointer_cast<OutputEffectInstance>(viewer->getEffectInstance())->renderCurrentFrame(true);
    }
}

bool Node::duringInputChangedAction() const {
    return _imp->inputEdition.depth > 0;
}

}  // namespace Ombrix
