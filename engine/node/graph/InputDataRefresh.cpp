#include <algorithm>

#include "engine/base/geometry/RectD.h"
#include "engine/base/threading/FlagSetter.h"
#include "engine/effect/EffectInstance.h"
#include "engine/node/NodeImplementation.h"
#include "engine/node/graph/GraphWalk.h"
#include "engine/node/graph/GroupRedirection.h"
#include "engine/node/graph/NodeHash.h"

namespace Ombrix {

namespace {

std::vector<NodePtr> dirtyInputsOf(const NodePtr& node) {
    if (!node->isInputRelatedDataDirty()) return {};
    std::vector<NodePtr> inputs = renderInputsOf(node);
    for (NodePtr& input : inputs) {
        if (input && !input->isInputRelatedDataDirty()) input.reset();
    }
    return inputs;
}

/// Returns whether the flag changed.
bool refreshDraftFlag(Node& node, const EffectInstance& effect) {
    const std::vector<NodePtr> inputs = renderInputsOf(node.shared_from_this());
    const auto usesDraft = [](const NodePtr& input) { return input && input->isDraftModeUsed(); };
    const bool used = effect.supportsRenderQuality() || std::any_of(inputs.begin(), inputs.end(), usesDraft);
    return stateOf(node).capabilities.draftModeUsed.exchange(used) != used;
}

/// Settles whether the effect renders at a reduced scale, by asking for its region at half size.
void probeRenderScaleSupport(const Node& node, EffectInstance& effect) {
    if (effect.supportsRenderScaleMaybe() != eSupportsMaybe) return;
    const auto worksAt = [&](double scale) {
        RectD region;
        return effect.getRegionOfDefinition(node.getHashValue(), stateOf(node).currentFrame(), RenderScale(scale),
                                            ViewIdx(0), &region) != eStatusFailed;
    };
    if (!worksAt(1.)) return;
    effect.setSupportsRenderScaleMaybe(worksAt(0.5) ? eSupportsYes : eSupportsNo);
}

}  // namespace

bool Node::isInputRelatedDataDirty() const {
    return _imp->inputRelatedDataDirty;
}

bool Node::isDraftModeUsed() const {
    return _imp->capabilities.draftModeUsed;
}

void Node::markAllInputRelatedDataDirty() {
    _imp->inputRelatedDataDirty = true;
    for (const NodePtr& internal : _imp->rotoTreeNodes()) internal->markAllInputRelatedDataDirty();
}

void Node::markInputRelatedDataDirtyRecursive() {
    for (const NodePtr& node : reachableFrom<NodePtr>({sharedNode(*this)}, dependentsOf)) {
        stateOf(*node).inputRelatedDataDirty = true;
    }
}

void Node::refreshInputRelatedDataFrom(const NodesList& nodes) {
    const std::vector<NodePtr> downstream = dependencyOrder<NodePtr>({nodes.begin(), nodes.end()}, dependentsOf);
    for (const NodePtr& node : postOrder(downstream, dirtyInputsOf)) {
        if (node->isInputRelatedDataDirty() && !stateOf(*node).isCreatingNodeTree()) node->refreshAllInputRelatedData();
    }
}

void Node::refreshInputRelatedDataRecursive() {
    refreshInputRelatedDataFrom({sharedNode(*this)});
}

void Node::forceRefreshAllInputRelatedData() {
    markInputRelatedDataDirtyRecursive();
    refreshInputRelatedDataRecursive();
}

bool Node::refreshAllInputRelatedData() {
    const EffectInstancePtr effect = getEffectInstance();
    if (!effect) return false;
    const FlagIncrementer refreshing(&_imp->inputRelatedDataRefreshDepth);

    // Connections made while a whole tree is created leave the hash for this moment.
    bool changed = computeHashInternal(*this);
    changed |= refreshDraftFlag(*this, *effect);
    if (_imp->isLoadingProject()) effect->clearActionsCache();
    probeRenderScaleSupport(*this, *effect);
    changed |= effect->refreshMetadata_public(false);
    changed |= refreshChannelSelectors();
    refreshIdentityState();
    _imp->inputRelatedDataDirty = false;
    return changed;
}

}  // namespace Ombrix
