/*
 * Decides whether a node's image is worth caching, from who will read it and how likely it is to
 * be read again. shouldCacheOutput() first takes the settings that force caching, then looks
 * downstream through identity nodes for the real consumers. With exactly one consumer, the answer
 * turns on whether the image varies and on isLikelyReused(). Open settings panels weigh in that
 * choice, and isSettingsPanelVisible() follows a node to the nodes that edit its values to find
 * one.
 */
#include "engine/app/AppManager.h"
#include "engine/group/NodeGroup.h"
#include "engine/node/InspectorNode.h"
#include "engine/node/NodeImplementation.h"
#include "engine/node/graph/GraphWalk.h"
#include "engine/node/graph/GroupRedirection.h"
#include "engine/render/FrameRequest.h"
#include "engine/render/ParallelRenderArgs.h"

namespace Ombrix {

namespace {

bool isIdentityAt(const Node& node, double time, ViewIdx view) {
    const EffectInstancePtr effect = node.getEffectInstance();
    if (!effect) return false;
    const ParallelRenderArgsPtr args = effect->getParallelRenderArgsTLS();
    const FrameViewRequest* request = args && args->request ? args->request->getFrameViewRequest(time, view) : nullptr;
    // A request already made for this frame and view holds the answer, with -1 for "not an
    // identity", and spares asking the effect again.
    if (request) return request->identityInput != -1;

    // Required as outputs by the call; only its result is used.
    double inputTime = time;
    ViewIdx inputView = view;
    int inputNb = -1;
    return effect->isIdentity_public(true, effect->getRenderHash(), time, RenderScale(1.), effect->getOutputFormat(),
                                     view, &inputTime, &inputView, &inputNb);
}

/// The nodes that read `node`; the ends of a group stand for what lies behind them.
std::vector<NodePtr> readersOf(const NodePtr& node) {
    NodesList readers;
    for (const NodePtr& output : stateOf(*node).connections.outputs(ConnectionCopy::Render)) {
        const bool isBoundary = output->isEffectGroup() || stateOf(*output).kind == NodeKind::GroupOutput;
        NodesList behind;
        // The redirection looks past the group's edge. Where it finds nothing, the boundary node
        // itself is kept as the reader, so the image does not seem unread.
        if (isBoundary) output->getOutputsWithGroupRedirection(behind);
        if (behind.empty()) behind.push_back(output);
        readers.splice(readers.end(), behind);
    }
    return {readers.begin(), readers.end()};
}

/// The first node that is no identity on each path downstream; it stops looking at two.
std::vector<NodePtr> collectNonIdentityConsumers(const NodePtr& start, double time, ViewIdx view) {
    std::vector<NodePtr> consumers;
    walkDepthFirst(readersOf(start), [&](const NodePtr& node) -> std::vector<NodePtr> {
        // Two are enough, as the caller only tells none, one and several apart. Nodes still
        // waiting in the walk end here without an identity test.
        if (consumers.size() >= 2) return {};
        // An identity passes its input on, so its readers are in effect the readers of `start`.
        if (isIdentityAt(*node, time, view)) return readersOf(node);
        consumers.push_back(node);
        return {};
    });
    return consumers;
}

bool isShownByViewer(const Node& node, const Node& consumer) {
    const auto* viewer = qobject_cast<const InspectorNode*>(&consumer);
    if (!viewer || stateOf(consumer).kind != NodeKind::Viewer) return false;
    int a = -1;
    int b = -1;
    viewer->getActiveInputs(a, b);
    // Only the viewer's two active inputs count: a node plugged into another of its inputs is not
    // shown.
    return viewer->getInput(a).get() == &node || viewer->getInput(b).get() == &node;
}

bool isOutputOfForceCachedGroup(const Node& node) {
    const NodeGroupPtr group = stateOf(node).enclosingGroup.lock();
    const NodePtr groupNode = stateOf(node).groupNode();
    return groupNode && groupNode->isForceCachingEnabled() && group->getOutputNodeInput(false).get() == &node;
}

bool rendersItemBeingEdited(const Node& node) {
    const std::shared_ptr<PaintItemI> item = node.getAttachedPaintItemI();
    const NodePtr owner = item ? item->getOwnerNode() : nullptr;
    return owner && owner->isSettingsPanelVisible();
}

/// Whether the one node that reads the image is likely to ask for it again.
bool isLikelyReused(const Node& node, const EffectInstance& effect, const Node& consumer) {
    return isShownByViewer(node, consumer) || consumer.isRotoPaintingNode() || consumer.isSettingsPanelVisible() ||
           effect.doesTemporalClipAccess() || !effect.supportsTiles() || effect.getRecursionLevel() > 0 ||
           isOutputOfForceCachedGroup(node) || (!appPTR->isBackground() && node.isPreviewEnabled()) ||
           (effect.isRotoPaintEffect() && node.isSettingsPanelVisible());
}

/// The nodes whose panels edit this one's values.
std::vector<NodePtr> editorsOf(const Node& node) {
    // The first kind of editor found wins: a multi-instance parent hides a master, and a master
    // hides single linked knobs. A node with none of them gives an empty list.
    if (const NodePtr parent = node.getParentMultiInstance()) return {parent};
    if (const NodePtr master = node.getMasterNode()) return {master};
    std::vector<NodePtr> masters;
    for (const Node::KnobLink& link : stateOf(node).links.firstLinkPerNode()) masters.push_back(link.masterNode.lock());
    return masters;
}

}  // namespace

bool Node::shouldCacheOutput(bool isFrameVaryingOrAnimated, double time, ViewIdx view, int /*visitsCount*/) const {
    const EffectInstancePtr effect = getEffectInstance();
    const NodePtr self = sharedNode(*this);
    if (!effect || !self) return false;
    // These settle the matter before the graph is walked, so they hold even for a node that
    // nothing reads.
    if (isForceCachingEnabled() || appPTR->isAggressiveCachingEnabled() || rendersItemBeingEdited(*this)) return true;
    const std::vector<NodePtr> consumers = collectNonIdentityConsumers(self, time, view);
    // No consumer means no caching. Two or more mean caching, since each of them asks for the same
    // image.
    if (consumers.size() != 1) return !consumers.empty();
    // A lone consumer gets a still image cached at once; a varying one has to be likely to be
    // asked for again.
    return !isFrameVaryingOrAnimated || isLikelyReused(*this, *effect, *consumers.front());
}

void Node::setSettingsPanelVisible(bool visible) {
    _imp->panelVisible = visible;
}

bool Node::isSettingsPanelVisible() const {
    const auto hasGui = [](const Node& node) {
        return stateOf(node).gui.read([](const std::weak_ptr<NodeGuiI>& gui) { return !gui.expired(); });
    };
    // Without a GUI no panel can be open, and the walk is spared.
    if (!hasGui(*this)) return false;
    bool visible = false;
    walkDepthFirst<NodePtr>({sharedNode(*this)}, [&](const NodePtr& node) -> std::vector<NodePtr> {
        // Once a panel is found, the nodes left in the walk must stop here: the assignment below
        // would otherwise set `visible` back to false.
        if (visible || !hasGui(*node)) return {};
        // A node with a multi-instance parent or a master does not count its own flag; the panels
        // of its editors decide.
        const bool hasOwnPanel = !node->getParentMultiInstance() && !node->getMasterNode();
        visible = hasOwnPanel && stateOf(*node).panelVisible;
        return editorsOf(*node);
    });
    return visible;
}

}  // namespace Ombrix
