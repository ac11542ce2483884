/*
 * Gives the nodes of a render tree their frame arguments in thread-local storage and takes them
 * back when the setter ends. The main constructor just fills a template and queues the setter;
 * giveWaitingArguments() later walks the queued trees, and addNode() copies the template for each
 * node, completes it and pushes it. Since arguments are popped in reverse, outer setters must push
 * before inner ones, which is why the functions that push or use records first empty the queue.
 * The first node that can use OpenGL makes the setter reserve one context for all its nodes.
 */
#include "engine/render/ParallelRenderArgs.h"

#include <QScopeGuard>
#include <algorithm>
#include <set>
#include <unordered_map>
#include <utility>

#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"
#include "engine/base/gl/GPUContextPool.h"
#include "engine/base/threading/AbortableRenderInfo.h"
#include "engine/effect/EffectInstance.h"
#include "engine/node/Node.h"
#include "engine/node/graph/GraphWalk.h"

namespace Ombrix {

namespace {

bool isRenderable(const NodePtr& node) {
    return node && node->isNodeCreated() && node->getEffectInstance();
}

/// The nodes of the tree, each with the number of connections that lead to it, and with 0 those that its expressions
/// read.
std::unordered_map<NodePtr, int> countVisits(const NodePtr& treeRoot) {
    if (!isRenderable(treeRoot)) return {};
    // The root counts as read once, by whoever asked for the render.
    std::unordered_map<NodePtr, int> visits{{treeRoot, 1}};
    std::set<NodePtr> dependencies;
    walkDepthFirst<NodePtr>({treeRoot}, [&](const NodePtr& node) {
        node->getEffectInstance()->getAllExpressionDependenciesRecursive(dependencies);
        std::vector<NodePtr> inputs;
        for (int i = 0; i < node->getNInputs(); ++i) {
            if (NodePtr input = node->getInput(i); isRenderable(input)) {
                // Counted per connection, not per reader: an input wired to two inputs of the same
                // node gets 2.
                ++visits[input];
                inputs.push_back(std::move(input));
            }
        }
        return inputs;
    });
    // emplace() leaves existing entries alone, so a node that is both connected and read by an
    // expression keeps its connection count.
    for (const NodePtr& node : dependencies) visits.emplace(node, 0);
    return visits;
}

/// The setters of this thread whose trees wait to be walked, in construction order.
thread_local std::vector<ParallelRenderArgsSetter*> waitingSetters;
// Set while the queue is being emptied. A nested call, such as the one in addNode(), then returns
// false instead of starting the next tree in the middle of this one.
thread_local bool givingWaitingArguments = false;

}  // namespace

bool ParallelRenderArgs::isCurrentFrameRenderNotAbortable() const {
    // An abort info that is gone counts the same as one that cannot abort.
    const AbortableRenderInfoPtr info = abortInfo.lock();
    return isRenderResponseToUserInteraction && (!info || !info->canAbort());
}

// Both constructors delegate, so that the destructor pops what they had pushed when they throw.

ParallelRenderArgsSetter::ParallelRenderArgsSetter(double time, ViewIdx view, bool isUserInteraction, bool isSequential,
                                                   const AbortableRenderInfoPtr& abortInfo, const NodePtr& treeRoot,
                                                   int textureIndex, const TimeLine* timeline,
                                                   const NodePtr& activeRotoPaintNode, bool isAnalysis, bool draftMode,
                                                   const RenderStatsPtr& stats)
    : ParallelRenderArgsSetter() {
    _frame.time = time;
    _frame.view = view;
    _frame.timeline = timeline;
    _frame.abortInfo = abortInfo;
    _frame.treeRoot = treeRoot;
    _frame.stats = stats;
    _frame.textureIndex = textureIndex;
    _frame.isRenderResponseToUserInteraction = isUserInteraction;
    _frame.isSequentialRender = isSequential;
    _frame.isAnalysis = isAnalysis;
    _frame.isDraftRender = draftMode;
    _frame.doNanHandling = !isAnalysis && appPTR->getCurrentSettings()->isNaNHandlingEnabled();
    _isPainting = activeRotoPaintNode != nullptr;
    // Without a root there is nothing to walk, and the setter never joins the queue.
    _waitingRoot = treeRoot;
    if (_waitingRoot) waitingSetters.push_back(this);
}

bool ParallelRenderArgsSetter::giveWaitingArguments() {
    if (waitingSetters.empty() || givingWaitingArguments) return false;
    givingWaitingArguments = true;
    // Clears the flag even when a walk throws; otherwise no later setter on this thread could hand
    // out its arguments.
    const auto done = qScopeGuard([] { givingWaitingArguments = false; });
    while (!waitingSetters.empty()) {
        // The front is the outermost setter. It leaves the queue before its walk, so the loop
        // advances whatever the walk does.
        ParallelRenderArgsSetter* setter = waitingSetters.front();
        waitingSetters.erase(waitingSetters.begin());
        setter->walkTree();
    }
    return true;
}

void ParallelRenderArgsSetter::walkTree() {
    // Cleared before the walk, because the destructor takes a non-null root to mean that this
    // setter is still in the queue.
    const NodePtr root = std::exchange(_waitingRoot, nullptr);
    for (const auto& [node, visitsCount] : countVisits(root)) addNode(node, visitsCount);
}

ParallelRenderArgsSetter::ParallelRenderArgsSetter(const std::shared_ptr<ParallelRenderArgsMap>& args)
    : ParallelRenderArgsSetter() {
    // Outer setters that still wait must push first, or their arguments would land on top of
    // these.
    giveWaitingArguments();
    for (const auto& [node, nodeArgs] : *args) {
        _effects.push_back(node->getEffectInstance());
        push(node, nodeArgs);
    }
}

ParallelRenderArgsSetter::~ParallelRenderArgsSetter() {
    // A setter whose arguments nobody asked for ends here without a walk, with nothing to pop.
    if (_waitingRoot) waitingSetters.erase(std::find(waitingSetters.begin(), waitingSetters.end(), this));
    for (auto effect = _effects.rbegin(); effect != _effects.rend(); ++effect) {
        (*effect)->invalidateParallelRenderArgsTLS();
    }
    // Released after the pops, when this setter's arguments are no longer the current ones of its
    // nodes.
    if (_openGLContext) appPTR->getGPUContextPool()->releaseGLContextFromRender(_openGLContext);
}

void ParallelRenderArgsSetter::updateNodesRequest(const FrameRequestMap& requests) {
    // Trees not walked yet have no records, and their nodes would miss their requests. The records
    // share their arguments with the thread-local storage, so a request set here is seen there at
    // once.
    giveWaitingArguments();
    for (const auto& [node, args] : _records) {
        if (const auto found = requests.find(node); found != requests.end()) args->request = found->second;
    }
}

void ParallelRenderArgsSetter::addNode(const NodePtr& node, int visitsCount) {
    // When a derived class adds a node before the tree was walked, the tree goes first. During a
    // walk this does nothing.
    giveWaitingArguments();
    const EffectInstancePtr effect = node->getEffectInstance();
    if (!effect) return;
    const ParallelRenderArgsPtr args = makeArgs(*node, visitsCount);
    push(node, args);
    _effects.push_back(effect);

    NodesList paintTree;
    if (const auto context = node->getRotoContextI()) context->getRotoPaintTreeNodes(&paintTree);
    for (const NodePtr& internal : paintTree) {
        NodesWList outputs;
        internal->getOutputs_mt_safe(outputs);
        // An internal node's visits are its outputs. It goes into the records, to get requests and
        // the context, but not into `_effects`.
        push(internal, makeArgs(*internal, static_cast<int>(outputs.size())));
        args->rotoPaintNodes.push_back(internal);
    }

    NodesList children;
    if (node->isMultiInstance()) node->getChildrenMultiInstance(&children);
    // Children go through the whole of addNode(), so a child's own paint tree or children are
    // covered too.
    for (const NodePtr& child : children) addNode(child, 1);
}

ParallelRenderArgsPtr ParallelRenderArgsSetter::makeArgs(const Node& node, int visitsCount) const {
    // A copy for each node: the fields set below differ between nodes, while pointers such as
    // `stats` still refer to shared objects.
    auto args = std::make_shared<ParallelRenderArgs>(_frame);
    args->describeNode(node, visitsCount);
    args->isDuringPaintStrokeCreation = _isPainting && node.isDuringPaintStrokeCreation();
    return args;
}

void ParallelRenderArgs::describeNode(const Node& node, int visits) {
    nodeHash = node.getHashValue();
    visitsCount = visits;
    currentThreadSafety = node.getCurrentRenderThreadSafety();
    currentOpenGLSupport = node.getCurrentOpenGLRenderSupport();
    tilesSupported = node.getCurrentSupportTiles();
}

void ParallelRenderArgsSetter::push(const NodePtr& node, const ParallelRenderArgsPtr& args) {
    // Recorded before the context is reserved, so that the loop in reserveOpenGLContext() reaches
    // this node as well.
    _records.emplace_back(node, args);
    node->getEffectInstance()->setParallelRenderArgsTLS(args);
    args->openGLContext = _openGLContext;
    // The flag is raised by the first node that supports OpenGL and stays up even if the
    // reservation fails, so the pool is asked once. If the third node is the first with support,
    // the loop over the records also serves the two before it, and the fourth gets the context
    // from the assignment above.
    if (args->currentOpenGLSupport != ePluginOpenGLRenderSupportNone && !std::exchange(_hasAskedForContext, true)) {
        reserveOpenGLContext();
    }
}

void ParallelRenderArgsSetter::reserveOpenGLContext() {
    try {
        _openGLContext = appPTR->getGPUContextPool()->attachGLContextToRender();
    } catch (const std::exception&) {
        // The frame renders in memory; an effect that cannot says so itself.
        return;
    }
    // Every node needs it, to hand its images to an OpenGL effect as textures.
    for (const auto& [node, args] : _records) args->openGLContext = _openGLContext;
}

}  // namespace Ombrix
