#include <algorithm>
#include <unordered_set>

#include "engine/base/geometry/RectD.h"
#include "engine/base/threading/FlagSetter.h"
#include "engine/effect/EffectImplementation.h"
#include "engine/effect/EffectInstance.h"
#include "engine/node/NodeContexts.h"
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

/// The nodes whose metadata and layers this node's own are computed from: its inputs as renders see them, the
/// node whose parameters it shares and the paint node whose item it draws.
std::vector<NodePtr> sourcesOf(Node& node) {
    std::vector<NodePtr> sources = renderInputsOf(node.shared_from_this());
    sources.push_back(node.getParentMultiInstance());
    const std::shared_ptr<PaintItemI> item = node.getAttachedPaintItemI();
    sources.push_back(item ? item->getOwnerNode() : nullptr);
    return sources;
}

InputStamp stampOf(const NodePtr& source) {
    const EffectInstancePtr effect = source ? source->getEffectInstance() : nullptr;
    if (!effect) return {source};
    return {source, effect->implementation().metadataGeneration, stateOf(*source).inputRelatedSources.layersGeneration};
}

std::vector<InputStamp> currentStamps(Node& node) {
    std::vector<InputStamp> stamps;
    for (const NodePtr& source : sourcesOf(node)) stamps.push_back(stampOf(source));
    return stamps;
}

bool sameSources(const std::vector<InputStamp>& before, const std::vector<InputStamp>& now) {
    return std::equal(before.begin(), before.end(), now.begin(), now.end(), [](const InputStamp& a, const InputStamp& b) {
        return a.node.lock() == b.node.lock() && a.metadataGeneration == b.metadataGeneration &&
               a.layersGeneration == b.layersGeneration;
    });
}

/// Whether the node's metadata or menus may read something else than at their last refresh: another input, or an
/// input whose metadata or layers moved since.
bool sourcesMoved(Node& node) {
    const InputRelatedSources& sources = stateOf(node).inputRelatedSources;
    return !sources.known || !sameSources(sources.stamps, currentStamps(node));
}

/// What changes with the inputs' hashes alone. With `deferHash` the hash may wait for the open rehash batch.
/// Returns whether the hash or the draft flag changed.
bool refreshHashAndFlags(Node& node, EffectInstance& effect, bool deferHash = false) {
    bool changed = !(deferHash && deferRehash(node)) && computeHashInternal(node);
    changed |= refreshDraftFlag(node, effect);
    if (stateOf(node).isLoadingProject()) effect.clearActionsCache();
    probeRenderScaleSupport(node, effect);
    return changed;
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
    const std::unordered_set<NodePtr> starts(nodes.begin(), nodes.end());
    const std::vector<NodePtr> downstream = dependencyOrder<NodePtr>({nodes.begin(), nodes.end()}, dependentsOf);
    for (const NodePtr& node : postOrder(downstream, dirtyInputsOf)) {
        if (!node->isInputRelatedDataDirty() || stateOf(*node).isCreatingNodeTree()) continue;
        // Below a change that leaves the metadata and layers as they were, as below a new shape on a long chain of
        // merges, only the hashes move: asking every plug-in again would make a chain of N cost N squared.
        if (starts.count(node) || sourcesMoved(*node)) {
            node->refreshAllInputRelatedData();
        } else if (const EffectInstancePtr effect = node->getEffectInstance()) {
            const FlagIncrementer refreshing(&stateOf(*node).inputRelatedDataRefreshDepth);
            refreshHashAndFlags(*node, *effect, /*deferHash*/ true);
            node->refreshIdentityState();
            stateOf(*node).inputRelatedDataDirty = false;
        }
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
    bool changed = refreshHashAndFlags(*this, *effect);
    // Taken before the metadata is asked for, so that an input that moves meanwhile counts as moved next time.
    std::vector<InputStamp> stamps = currentStamps(*this);
    changed |= effect->refreshMetadata_public(false);
    changed |= refreshChannelSelectors();
    refreshIdentityState();
    _imp->inputRelatedSources.stamps = std::move(stamps);
    _imp->inputRelatedSources.known = true;
    _imp->inputRelatedDataDirty = false;
    return changed;
}

}  // namespace Ombrix
