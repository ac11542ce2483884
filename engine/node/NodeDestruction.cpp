#include <algorithm>

#include "engine/app/AppInstance.h"
#include "engine/base/threading/MainThread.h"
#include "engine/group/NodeGroup.h"
#include "engine/node/NodeImplementation.h"
#include "engine/node/NodeRenderWatcher.h"
#include "engine/output/OutputEffectInstance.h"
#include "engine/output/RenderEngine.h"
#include "engine/python/PythonGILLocker.h"
#include "engine/viewer/ViewerInstance.h"

namespace Ombrix {

namespace {

RenderEnginePtr renderEngineOf(const Node& node) {
    const auto output = std::dynamic_pointer_cast<OutputEffectInstance>(node.getEffectInstance());
    return output ? output->getRenderEngine() : nullptr;
}

NodesList withGroupMembers(const NodePtr& node) {
    NodesList nodes{node};
    if (const NodeGroup* group = node->isEffectGroup()) group->getNodes_recursive(nodes, false);
    return nodes;
}

/// A render under way goes on reading through a node that is disconnected meanwhile, until it ends. Before the node
/// goes, the viewers and writers that render through it stop, and the node waits until no render counts it. Main
/// thread.
void waitForRendersThrough(Node& node) {
    constexpr std::chrono::milliseconds kAbortAgainAfter(50);
    while (node.isNodeRendering()) {
        std::list<OutputEffectInstance*> outputs;
        node.hasOutputNodesConnected(&outputs);
        for (OutputEffectInstance* output : outputs) {
            if (ViewerInstance* viewer = output->asViewer()) viewer->markAllOnGoingRendersAsAborted(false);
            if (const RenderEnginePtr engine = output->getRenderEngine()) engine->abortRenderingNoRestart(false);
        }
        const PythonGILReleaser releaser;
        stateOf(node).renderingFlags.waitUntilIdle(kAbortAgainAfter);
    }
}

/// Once no thread works for the node. Also runs from the destructor, when no shared pointer owns it any more.
void tearDown(Node& node, bool autoReconnect) {
    const EffectInstancePtr effect = node.getEffectInstance();
    if (!effect) return;
    const NodePtr keepAlive = node.weak_from_this().lock();
    Node::Implementation& state = stateOf(node);
    const NodeCollectionPtr collection = node.getGroup();
    const bool wasActivated = node.isActivated();

    node.deactivate({}, true, autoReconnect, true, false, true);
    if (keepAlive) waitForRendersThrough(node);
    // A group that lives on must not keep an input or an output for a node that is gone.
    const NodePtr groupNode = state.groupNode();
    if (keepAlive && wasActivated && groupNode && !stateOf(*groupNode).beingDestroyed) {
        collection->notifyNodeDeactivated(keepAlive);
    }
    if (const NodeGuiIPtr gui = node.getNodeGui()) gui->destroyGui();
    if (NodeGroup* group = node.isEffectGroup()) group->clearNodesBlocking();
    if (const RenderEnginePtr engine = renderEngineOf(node)) engine->quitEngine(true);
    node.removeAllImagesFromCache(false);
    if (const AppInstancePtr app = node.getApp()) app->recheckInvalidExpressions();
    effect->clearPluginMemoryChunks();

    state.effectAsGroup = nullptr;
    EffectInstancePtr released = state.effect.exchange(nullptr);
    // A node that a handler of one of its own parameter changes destroys (a script's callback, or a render that the
    // change starts and that serves the events which finish a deferred destruction) goes while its effect still
    // delivers that change: the effect is let go once that delivery is over.
    // A bracket that a script opened and that no delivery closes yet is left to the main thread's next events.
    if (released && !released->keepAliveUntilChangesEnd(released) && released->isEvaluationBlocked()) {
        postToMainThread([released = std::move(released)] {});
    }
    if (collection) collection->removeNode(&node);
}

void tearDownOnceQuit(Node& node, const NodesList& busyNodes, bool autoReconnect) {
    auto& watcher = stateOf(node).destroyWatcher;
    watcher = std::make_shared<NodeRenderWatcher>(busyNodes);
    QObject::connect(watcher.get(), &NodeRenderWatcher::taskFinished, &node, [&node, autoReconnect] {
        const NodePtr keepAlive = node.shared_from_this();
        tearDown(node, autoReconnect);
        stateOf(node).destroyWatcher.reset();
    });
    watcher->scheduleBlockingTask(NodeRenderWatcher::eBlockingTaskQuitAnyProcessing);
}

}  // namespace

void Node::destroyNode(bool blockingDestroy, bool autoReconnect) {
    if (!getEffectInstance()) return;
    const bool wasBeingDestroyed = _imp->beingDestroyed.exchange(true);
    if (wasBeingDestroyed && !blockingDestroy) return;
    _imp->preview.close();
    // The ranges of its writers, itself or those of a group it is, stop before they are taken down: whoever shows
    // that end hears why.
    const NodePtr self = weak_from_this().lock();
    for (const NodePtr& node : self ? withGroupMembers(self) : NodesList()) {
        auto* output = dynamic_cast<OutputEffectInstance*>(node->getEffectInstance().get());
        if (output && !node->isEffectViewer()) {
            output->setRenderStopReason(OutputEffectInstance::tr("Stopped: the writer was deleted while it rendered."));
        }
    }

    if (!blockingDestroy) {
        const NodesList nodes = withGroupMembers(shared_from_this());
        const auto isIdle = [](const NodePtr& node) { return node->areAllProcessingThreadsQuit(); };
        if (!std::all_of(nodes.begin(), nodes.end(), isIdle)) {
            tearDownOnceQuit(*this, nodes, autoReconnect);
            return;
        }
    }
    quitAnyProcessing_blocking(false);
    tearDown(*this, autoReconnect);
}

bool Node::areAllProcessingThreadsQuit() const {
    const RenderEnginePtr engine = renderEngineOf(*this);
    return !isRenderingPreview() && !(engine && engine->hasThreadsAlive()) &&
           !(_imp->trackerContext && !_imp->trackerContext->hasTrackerThreadQuit());
}

void Node::quitAnyProcessing_non_blocking() {
    if (const RenderEnginePtr engine = renderEngineOf(*this)) engine->quitEngine(true);
    if (_imp->trackerContext) _imp->trackerContext->quitTrackerThread_non_blocking();
    for (const NodePtr& internal : _imp->rotoTreeNodes()) internal->quitAnyProcessing_non_blocking();
}

void Node::quitAnyProcessing_blocking(bool allowRestarts) {
    if (const RenderEnginePtr engine = renderEngineOf(*this)) {
        engine->quitEngine(allowRestarts);
        engine->waitForEngineToQuit_enforce_blocking();
    }
    _imp->preview.waitForComputation(allowRestarts);
    if (_imp->trackerContext) _imp->trackerContext->quitTrackerThread_blocking(allowRestarts);
    for (const NodePtr& internal : _imp->rotoTreeNodes()) internal->quitAnyProcessing_blocking(allowRestarts);
}

void Node::abortAnyProcessing_non_blocking() {
    if (const RenderEnginePtr engine = renderEngineOf(*this)) engine->abortRenderingNoRestart(true);
    if (_imp->trackerContext) _imp->trackerContext->abortTracking();
}

void Node::abortAnyProcessing_blocking() {
    if (const RenderEnginePtr engine = renderEngineOf(*this)) {
        engine->abortRenderingNoRestart(true);
        engine->waitForAbortToComplete_enforce_blocking();
    }
    if (_imp->trackerContext) _imp->trackerContext->abortTracking_blocking();
    _imp->preview.waitForComputation(false);
}

}  // namespace Ombrix
