/*
 * Chooses which input of a node stands for its main one, among the connected inputs or among the
 * empty ones, as `connected` tells. An input labelled "Source" wins, then the "A" and "B" pair,
 * then the roles that the effect gives its inputs. The public methods differ only in that flag.
 */
#include "engine/node/graph/PreferredInput.h"

#include "engine/app/AppManager.h"
#include "engine/app/PluginIds.h"
#include "engine/app/Settings.h"
#include "engine/group/NodeGroup.h"
#include "engine/node/NodeImplementation.h"
#include "engine/node/graph/GroupRedirection.h"

namespace Ombrix {

namespace {

// The range test comes first because a label that was not found arrives here as -1.
bool isWanted(const Node& node, int inputNb, bool connected) {
    return inputNb >= 0 && node.isInputConnected(inputNb) == connected;
}

// The setting matters only when looking for an empty input; the plug-in test applies in both
// cases.
bool prefersInputA(const Node& node, bool connected) {
    if (!connected && appPTR->getCurrentSettings()->useInputAForMergeAutoConnect()) return true;
    return node.getMajorVersion() < 3 && node.getPluginID() == kPluginIdOfxShuffle;
}

/// The first mandatory input, else the first optional one that is no mask, else the first mask.
int preferredByRole(const Node& node, const EffectInstance& effect, bool connected) {
    // With an optional mask at 0, a plain optional input at 1 and a mandatory one at 2, all
    // wanted, the answer is 2; without the last it is 1.
    int firstOptional = -1;
    int firstMask = -1;
    for (int i = 0, count = effect.getNInputs(); i < count; ++i) {
        if (effect.isInputRotoBrush(i) || !isWanted(node, i, connected)) continue;
        if (!effect.isInputOptional(i)) return i;
        int& first = effect.isInputMask(i) ? firstMask : firstOptional;
        if (first == -1) first = i;
    }
    return firstOptional != -1 ? firstOptional : firstMask;
}

int getPreferredInputInternal(const Node& node, bool connected) {
    const EffectInstancePtr effect = node.getEffectInstance();
    if (!effect) return -1;
    const int source = stateOf(node).inputs.findFirstLabel("Source");
    if (isWanted(node, source, connected)) return source;
    const int mergeInput = preferredMergeInput(node, connected);
    return mergeInput != -1 ? mergeInput : preferredByRole(node, *effect, connected);
}

}  // namespace

// With both wanted, "B" is taken unless prefersInputA says otherwise; with one wanted, that one is
// taken.
int preferredMergeInput(const Node& node, bool connected) {
    const InputDescriptions& inputs = stateOf(node).inputs;
    const int a = inputs.findLastLabel("A");
    const int b = inputs.findLastLabel("B");
    const bool wantsA = isWanted(node, a, connected);
    const bool wantsB = isWanted(node, b, connected);
    if (wantsA && (!wantsB || prefersInputA(node, connected))) return a;
    return wantsB ? b : -1;
}

int Node::getPreferredInput() const {
    return getPreferredInputInternal(*this, true);
}

int Node::getPreferredInputForConnection() const {
    return getPreferredInputInternal(*this, false);
}

NodePtr Node::getPreferredInputNode() const {
    if (_imp->kind != NodeKind::GroupInput && _imp->kind != NodeKind::Precomp) return getInput(getPreferredInput());
    // For these two kinds the source lies across a boundary. Getting the node itself back means
    // that nothing was found there.
    const NodePtr source = resolveInputRedirection(sharedNode(*this), ConnectionCopy::Render);
    return source.get() == this ? nullptr : source;
}

}  // namespace Ombrix
