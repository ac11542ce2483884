/*
 * Answers queries and runs bulk operations over the nodes of a project or group. Membership is
 * left to NodeRegistry; the other methods walk a snapshot from getNodes(), so a node called on the
 * way may change the collection without disturbing the loop. Nested contents are reached in two
 * ways. Listings, refreshes and the frame range enter groups only, while stopping, clearing, the
 * rendering check and the render arguments use contentsOf(), which also enters the project of a
 * precomp node.
 */
#include "engine/group/NodeCollection.h"

#include <algorithm>
#include <climits>
#include <optional>

#include "engine/app/AppInstance.h"
#include "engine/base/time/TimeLine.h"
#include "engine/group/NodeGraphI.h"
#include "engine/group/NodeGroup.h"
#include "engine/group/NodeRegistry.h"
#include "engine/group/PrecompNode.h"
#include "engine/node/Node.h"
#include "engine/output/RenderEngine.h"
#include "engine/project/Project.h"
#include "engine/render/ParallelRenderArgs.h"

namespace Ombrix {

namespace {

/// The nodes inside a group node, or those of a precomp node's project. Null for any other node.
NodeCollectionPtr contentsOf(const NodePtr& node) {
    const EffectInstancePtr effect = node->getEffectInstance();
    // Shares ownership with the effect, so the collection stays valid for as long as the caller
    // holds the pointer.
    if (NodeGroup* group = node->isEffectGroup()) return NodeCollectionPtr(effect, group);
    const auto* precomp = dynamic_cast<const PrecompNode*>(effect.get());
    const AppInstancePtr app = precomp ? precomp->getPrecompApp() : nullptr;
    return app ? app->getProject() : nullptr;
}

OutputEffectInstance* outputEffectOf(const NodePtr& node) {
    return dynamic_cast<OutputEffectInstance*>(node->getEffectInstance().get());
}

// Works in turns with hasNodeRendering(): a group or precomp node counts as rendering when
// anything inside it does, however deep.
bool isRendering(const NodePtr& node) {
    const OutputEffectInstance* output = outputEffectOf(node);
    const RenderEnginePtr engine = output ? output->getRenderEngine() : nullptr;
    if (engine && engine->hasThreadsWorking()) return true;
    const NodeCollectionPtr contents = contentsOf(node);
    return contents && contents->hasNodeRendering();
}

// Widens a frame range reader by reader. Each end stays empty until some reader reports a bound,
// which keeps "no bound" apart from frame 0. Readers of 1 to 50 and 20 to 100 give 1 to 100.
struct ReaderBounds {
    std::optional<int> first;
    std::optional<int> last;

    void include(const NodeCollection& collection) {
        NodesList nodes;
        // An inactive group is dropped here too, and the readers inside it with it.
        collection.getActiveNodes(&nodes);
        for (const NodePtr& node : nodes) {
            if (node->getEffectInstance()->isReader()) {
                includeReader(*node);
            } else if (const NodeGroup* group = node->isEffectGroup()) {
                include(*group);
            }
        }
    }

    void includeReader(const Node& reader) {
        // These two values mean "no bound", and are what remains when the reader sets nothing.
        double readerFirst = INT_MIN;
        double readerLast = INT_MAX;
        reader.getEffectInstance()->getFrameRange_public(reader.getHashValue(), &readerFirst, &readerLast);
        if (isBound(readerFirst)) first = std::min(first.value_or(INT_MAX), static_cast<int>(readerFirst));
        if (isBound(readerLast)) last = std::max(last.value_or(INT_MIN), static_cast<int>(readerLast));
    }

    // The comparisons are strict, so the two starting values fail, as do infinities and NaN.
    // Whatever passes fits in an int, which the casts above depend on.
    static bool isBound(double frame) { return frame > INT_MIN && frame < INT_MAX; }
};

}  // namespace

NodeCollection::NodeCollection(const AppInstancePtr& app) : _app(app), _nodes(std::make_unique<NodeRegistry>()) {}

// Defined here because the unique_ptr member needs the complete NodeRegistry type to delete it.
NodeCollection::~NodeCollection() = default;

AppInstancePtr NodeCollection::getApplication() const {
    return _app.lock();
}

void NodeCollection::addNode(const NodePtr& node) {
    _nodes->add(node);
}

void NodeCollection::removeNode(const Node* node) {
    _nodes->remove(node);
}

void NodeCollection::reindexNode(const Node* node) {
    _nodes->reindex(node);
}

bool NodeCollection::hasNodes() const {
    return !_nodes->empty();
}

NodesList NodeCollection::getNodes() const {
    return _nodes->snapshot();
}

bool NodeCollection::isCacheIDAlreadyTaken(const std::string& cacheID) const {
    return _nodes->hasCacheID(cacheID);
}

// Lists a whole level before going deeper: for a group A holding X, with B beside it, the result
// is A, B, X, where getActiveNodesExpandGroups() gives A, X, B. With `onlyActivated`, an inactive
// group hides its contents too.
void NodeCollection::getNodes_recursive(NodesList& nodes, bool onlyActivated) const {
    // Bare pointers are enough, since `nodes` holds a reference to each group's node.
    std::vector<const NodeGroup*> groups;
    for (const NodePtr& node : getNodes()) {
        if (onlyActivated && !node->isActivated()) continue;
        nodes.push_back(node);
        if (const NodeGroup* group = node->isEffectGroup()) groups.push_back(group);
    }
    for (const NodeGroup* group : groups) group->getNodes_recursive(nodes, onlyActivated);
}

void NodeCollection::getActiveNodes(NodesList* nodes) const {
    NodesList active = getNodes();
    active.remove_if([](const NodePtr& node) { return !node->isActivated(); });
    nodes->splice(nodes->end(), active);
}

void NodeCollection::getActiveNodesExpandGroups(NodesList* nodes) const {
    for (const NodePtr& node : getNodes()) {
        if (!node->isActivated()) continue;
        nodes->push_back(node);
        if (const NodeGroup* group = node->isEffectGroup()) group->getActiveNodesExpandGroups(nodes);
    }
}

// The result holds bare pointers that keep nothing alive, so it must not outlive the viewers'
// nodes.
void NodeCollection::getViewers(std::list<ViewerInstance*>* viewers) const {
    for (const NodePtr& node : getNodes()) {
        if (ViewerInstance* viewer = node->isEffectViewer()) viewers->push_back(viewer);
        if (const NodeGroup* group = node->isEffectGroup()) group->getViewers(viewers);
    }
}

void NodeCollection::getWriters(std::list<OutputEffectInstance*>* writers) const {
    for (const NodePtr& node : getNodes()) {
        OutputEffectInstance* output = outputEffectOf(node);
        if (output && output->isWriter() && node->getGroup() && node->isActivated() && node->isPartOfProject()) {
            writers->push_back(output);
        }
        // Groups are searched whatever their own state, so an active writer inside an inactive
        // group is listed.
        if (const NodeGroup* group = node->isEffectGroup()) group->getWriters(writers);
    }
}

// Searches the snapshot from the back, because nodes are kept in the order in which they were
// added. Groups are not entered.
NodePtr NodeCollection::getLastNode(const std::string& pluginID) const {
    const NodesList nodes = getNodes();
    const auto last = std::find_if(nodes.rbegin(), nodes.rend(),
                                   [&](const NodePtr& node) { return node->getPluginID() == pluginID; });
    return last == nodes.rend() ? nullptr : *last;
}

bool NodeCollection::hasNodeRendering() const {
    const NodesList nodes = getNodes();
    return std::any_of(nodes.begin(), nodes.end(), isRendering);
}

void NodeCollection::quitAnyProcessingForAllNodes_blocking() {
    quitProcessing(true);
}

void NodeCollection::quitAnyProcessingForAllNodes_non_blocking() {
    quitProcessing(false);
}

// A node is told to quit before the nodes inside it.
void NodeCollection::quitProcessing(bool blocking) {
    for (const NodePtr& node : getNodes()) {
        if (blocking) {
            node->quitAnyProcessing_blocking(true);
        } else {
            node->quitAnyProcessing_non_blocking();
        }
        if (const NodeCollectionPtr contents = contentsOf(node)) contents->quitProcessing(blocking);
    }
}

void NodeCollection::clearNodesBlocking() {
    // The whole tree is stopped before the first node is destroyed, so that no node is still being
    // processed while others it depends on go away.
    quitProcessing(true);
    clearNodes(true);
}

void NodeCollection::clearNodesNonBlocking() {
    clearNodes(false);
}

void NodeCollection::clearNodes(bool blocking) {
    const NodesList nodes = getNodes();
    for (const NodePtr& node : nodes) {
        // Contents go first, while the group or precomp node that leads to them is still intact.
        if (const NodeCollectionPtr contents = contentsOf(node)) contents->clearNodes(blocking);
    }
    // `nodes` holds a reference to each node, so none is freed before the graph and the registry
    // have been told to let go.
    for (const NodePtr& node : nodes) node->destroyNode(blocking, false);
    if (_graph) _graph->onNodesCleared();
    _nodes->clear();
}

// Also false once the application is gone, which lets requestPreviews() use getApplication()
// without a null check.
bool NodeCollection::isInteractive() const {
    const AppInstancePtr app = getApplication();
    return app && !app->isBackground();
}

void NodeCollection::refreshViewersAndPreviews() {
    if (!isInteractive()) return;
    for (const NodePtr& node : getNodes()) {
        node->refreshPreviewsAfterProjectLoad();
        if (NodeGroup* group = node->isEffectGroup()) {
            group->refreshViewersAndPreviews();
        } else if (node->isEffectViewer()) {
            outputEffectOf(node)->renderCurrentFrame(true);
        }
    }
}

void NodeCollection::refreshPreviews() {
    requestPreviews(false);
}

void NodeCollection::forceRefreshPreviews() {
    requestPreviews(true);
}

// Sends one signal per node, and the choice of signal is all that tells a forced refresh from an
// ordinary one. The time is read once, so all previews are asked for the same frame.
void NodeCollection::requestPreviews(bool force) {
    if (!isInteractive()) return;
    const double time = getApplication()->getTimeLine()->currentFrame();
    NodesList nodes;
    getActiveNodesExpandGroups(&nodes);
    for (const NodePtr& node : nodes) {
        if (!node->isPreviewEnabled()) continue;
        if (force) {
            Q_EMIT node->previewRefreshRequested(time);
        } else {
            Q_EMIT node->previewImageChanged(time);
        }
    }
}

// Both values are read as well as written, so the caller must set them first. Given 1 and 100 and
// a single reader that reports only a last frame of 40, the result is 1 and 40.
void NodeCollection::recomputeFrameRangeForAllReaders(int* firstFrame, int* lastFrame) const {
    ReaderBounds bounds;
    bounds.include(*this);
    *firstFrame = bounds.first.value_or(*firstFrame);
    *lastFrame = bounds.last.value_or(*lastFrame);
}

void NodeCollection::forceComputeInputDependentDataOnAllTrees() {
    NodesList nodes;
    getNodes_recursive(nodes, true);
    // All nodes are marked before any is refreshed, so that none is computed from an input whose
    // old data still passes for current.
    for (const NodePtr& node : nodes) node->markAllInputRelatedDataDirty();
    Node::refreshInputRelatedDataFrom(nodes);
}

void NodeCollection::getParallelRenderArgs(std::map<NodePtr, ParallelRenderArgsPtr>& argsMap) const {
    // Returns the arguments even when the map already had an entry for the node, because the loop
    // below needs their list of paint nodes.
    const auto collect = [&argsMap](const NodePtr& node) {
        ParallelRenderArgsPtr args = node->getEffectInstance()->getParallelRenderArgsTLS();
        if (args) argsMap.emplace(node, args);
        return args;
    };

    NodesList nodes;
    getActiveNodes(&nodes);
    for (const NodePtr& node : nodes) {
        const ParallelRenderArgsPtr args = collect(node);
        // A copy, so that appending the instances leaves the shared arguments as they were.
        NodesList dependents = args ? args->rotoPaintNodes : NodesList();
        if (node->isMultiInstance()) node->getChildrenMultiInstance(&dependents);
        // Goes one step only: the paint nodes and instances of a dependent are not followed in
        // turn.
        std::for_each(dependents.begin(), dependents.end(), collect);
        if (const NodeCollectionPtr contents = contentsOf(node)) contents->getParallelRenderArgs(argsMap);
    }
}

}  // namespace Ombrix
