#include "engine/node/RenderingFlagSetter.h"

#include "engine/app/AppManager.h"
#include "engine/base/threading/MainThread.h"
#include "engine/effect/EffectInstance.h"
#include "engine/node/NodeImplementation.h"
#include "engine/node/graph/ConnectionEdits.h"
#include "engine/node/graph/GraphWalk.h"
#include "engine/node/graph/GroupRedirection.h"

namespace Ombrix {

namespace {

/// Keeps new renders out of a node while it lives.
class DequeueScope {
public:
    explicit DequeueScope(RenderingFlags& flags) : _flags(flags) { _flags.beginDequeue(); }
    ~DequeueScope() { _flags.endDequeue(); }

private:
    RenderingFlags& _flags;
};

}  // namespace

RenderingFlagSetter::RenderingFlagSetter(const NodePtr& node) {
    const bool mayWait = !isMainThread();
    walkDepthFirst<NodePtr>({node}, [&](const NodePtr& marked) {
        RenderingFlags& flags = stateOf(*marked).renderingFlags;
        flags.beginRender(mayWait, [&] { return marked->aborted(); });
        _nodes.push_back(marked);
        // The group, Input and Output nodes on the way too: an edit of their connections changes what it reads.
        return renderSourcesOf(marked);
    });
}

RenderingFlagSetter::~RenderingFlagSetter() {
    for (const NodeWPtr& marked : _nodes) {
        const NodePtr node = marked.lock();
        if (!node || !stateOf(*node).renderingFlags.endRender()) continue;
        // Without a GUI, parameter values are never held back.
        if (!appPTR->isBackground() || !stateOf(*node).connections.pendingInputs().empty()) {
            Q_EMIT node->mustDequeueActions();
        }
    }
}

bool Node::isNodeRendering() const {
    return _imp->renderingFlags.isRendering();
}

void Node::dequeueActions() {
    const EffectInstancePtr effect = getEffectInstance();
    if (!effect) return;
    const DequeueScope dequeuing(_imp->renderingFlags);
    // A render that began since the request holds the node's present hash: applied under it, the new inputs would be
    // cached under a hash that is the node's again once the edit is undone. None can begin from here on, and the end
    // of that one asks again.
    if (isNodeRendering()) return;

    const bool valuesChanged = effect->dequeueValuesSet();
    if (_imp->rotoContext) _imp->rotoContext->dequeueGuiActions();

    const std::vector<int> changedInputs = _imp->connections.pendingInputs();
    if (changedInputs.empty() && !valuesChanged) return;
    {
        const ScopedInputEdition edition(*this);
        for (const int inputNb : changedInputs) {
            storeInputInCopy(*this, ConnectionCopy::Render, inputNb, getRealGuiInput(inputNb));
        }
        for (const int inputNb : changedInputs) onInputChanged(inputNb);
        computeHash();
    }
    refreshIdentityState();
}

}  // namespace Ombrix
