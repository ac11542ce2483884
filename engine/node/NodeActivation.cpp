#include <algorithm>
#include <unordered_set>
#include <utility>

#include "engine/app/AppInstance.h"
#include "engine/app/PluginIds.h"
#include "engine/group/NodeGroup.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/knobs/core/KnobScriptOwner.h"
#include "engine/node/NodeImplementation.h"
#include "engine/node/graph/ConnectionEdits.h"
#include "engine/node/graph/GroupRedirection.h"
#include "engine/node/io/NodeCallbacks.h"
#include "engine/output/OutputEffectInstance.h"
#include "engine/project/Project.h"
#include "engine/roto/model/RotoContext.h"

namespace Ombrix {

namespace {

bool contains(const NodesList& nodes, const NodePtr& node) {
    return std::find(nodes.begin(), nodes.end(), node) != nodes.end();
}

/// The effect of the listener, when it belongs to a node that stays in the graph and is not the enclosing group.
/// A roto item's parameter has no holder of its own: it belongs to the roto node that owns the item.
EffectInstance* outsideEffectOf(const KnobI& listener, const Node& node, const EffectInstance& effect) {
    KnobHolder* itemOwner = listener.getHolder();
    if (!itemOwner && listener.getScriptOwner()) {
        itemOwner = const_cast<KnobHolder*>(listener.getScriptOwner()->getScriptHolder().get());
    }
    auto* holder = dynamic_cast<EffectInstance*>(itemOwner);
    if (!holder || holder == &effect || holder == stateOf(node).enclosingGroup.lock().get()) return nullptr;
    const NodePtr owner = holder->getNode();
    if (!owner || !owner->getGroup()) return nullptr;
    return stateOf(*owner).enclosingGroup.lock().get() == &effect ? nullptr : holder;
}

/// The expressions that read the node can no longer reach it: they fail until a node of that name is there again.
/// With `unlink`, the parameters linked to the node's also let go of them, keeping the values they had.
void breakDependenciesOn(const Node& node, const EffectInstance& effect, bool unlink) {
    const std::string missingNode = nodeText("Missing node ").toStdString() + node.getFullyQualifiedName() + ' ' +
                                    nodeText("in expression.").toStdString();
    // The parameters of its roto shapes, in every layer, go with the node as its own do.
    KnobsVec knobs = effect.getKnobs_mt_safe();
    if (const RotoContextPtr shapes = node.getRotoContext()) {
        const KnobsVec own = shapes->getItemsKnobs();
        knobs.insert(knobs.end(), own.begin(), own.end());
    }
    for (const KnobIPtr& knob : knobs) {
        KnobI::ListenerDimsMap listeners;
        knob->getListeners(listeners);
        for (const auto& [weakListener, dimensions] : listeners) {
            const KnobIPtr listener = weakListener.lock();
            EffectInstance* holder = listener ? outsideEffectOf(*listener, node, effect) : nullptr;
            if (!holder) continue;
            const ScopedChanges changes(holder, true);
            if (unlink && listener->getAliasMaster() == knob) {
                // An alias lets go of the whole parameter, each dimension keeping its value.
                for (int d = 0; d < listener->getDimension(); ++d) listener->unSlave(d, true);
                listener->setKnobAsAliasOfThis(knob, false);
            }
            for (int d = 0; d < listener->getDimension(); ++d) {
                if (unlink && listener->getMaster(d).second == knob) listener->unSlave(d, true);
                if (listener->hasExpression(d)) listener->setExpressionInvalid(d, false, missingNode);
            }
        }
    }
}

/// The nodes whose every parameter follows the node's: its clones, in the graph or out of it. They are known by their
/// master rather than by links to its parameters: a clone loaded from a file follows its master even where it has no
/// parameter to link (a group's Output node).
NodesList clonesOf(const Node& node) {
    const AppInstancePtr app = node.getApp();
    const ProjectPtr project = app ? app->getProject() : nullptr;
    NodesList everyone;
    if (project) project->getNodes_recursive(everyone, false);
    NodesList clones;
    for (const NodePtr& other : everyone) {
        if (other.get() != &node && other->getMasterNode().get() == &node) clones.push_back(other);
    }
    return clones;
}

/// The input that takes the node's place: its only connected one, or a mandatory one that follows optional ones.
NodePtr findBridge(const Node& node, const EffectInstance& effect) {
    const std::vector<NodePtr> inputs = stateOf(node).connections.inputs(ConnectionCopy::Gui);
    NodePtr mandatory;
    NodePtr optional;
    bool isUnambiguous = false;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (!inputs[i]) continue;
        if (!effect.isInputOptional(static_cast<int>(i))) {
            isUnambiguous = !mandatory;
            if (!mandatory) mandatory = inputs[i];
        } else if (!optional) {
            optional = inputs[i];
            isUnambiguous = !isUnambiguous;
        }
    }
    if (!isUnambiguous) return nullptr;
    return mandatory ? mandatory : optional;
}

/// Empties every input that `node` feeds, or gives it `bridge`, and returns those inputs.
std::vector<InputSlot> releaseOutputs(Node& node, const NodePtr& bridge, const NodesList* onlyThese) {
    std::vector<InputSlot> released;
    for (const NodePtr& output : stateOf(node).connections.outputs(ConnectionCopy::Gui)) {
        if (onlyThese && !contains(*onlyThese, output)) continue;
        for (const int inputNb :
             stateOf(*output).connections.slotsHolding(ConnectionCopy::Gui, node.weak_from_this())) {
            released.push_back({output, inputNb});
            const bool canBridge = bridge && acceptsInput(*output, bridge, inputNb, true);
            // As any edit of the output's inputs: a render under way keeps reading through this node until it ends.
            ConnectionEdit edit(*output);
            changeInput(*output, inputNb, canBridge ? bridge : nullptr, edit);
        }
    }
    return released;
}

NodePtr embeddedReader(const Node& node, const EffectInstance& effect) {
    return node.getPluginID() == kPluginIdRead ? effect.getEmbeddedNode() : nullptr;
}

/// Switches the nodes that come and go with `node`: a group's members and a parent's instances.
template <typename Switch>
void switchMembers(const Node& node, void (NodeGroup::*setIsSwitching)(bool), const Switch& switchNode) {
    if (NodeGroup* group = node.isEffectGroup()) {
        (group->*setIsSwitching)(true);
        for (const NodePtr& member : group->getNodes()) switchNode(*member);
        (group->*setIsSwitching)(false);
    }
    NodesList children;
    node.getChildrenMultiInstance(&children);
    for (const NodePtr& child : children) switchNode(*child);
}

/// The writers below `node` whose ranges its going stops, with the reason that the panel showing their end tells.
void tellWritersBelowOfRemoval(const Node& node) {
    std::list<OutputEffectInstance*> outputs;
    node.hasOutputNodesConnected(&outputs);
    const QString reason = OutputEffectInstance::tr("Stopped: %1 above the writer was deleted while it rendered.")
                               .arg(QString::fromStdString(node.getLabel()));
    for (OutputEffectInstance* output : outputs) {
        const NodePtr outputNode = output->getNode();
        if (outputNode && outputNode.get() != &node && !outputNode->isEffectViewer()) {
            output->setRenderStopReason(reason);
        }
    }
}

}  // namespace

bool Node::isActivated() const {
    return _imp->activated;
}

void Node::deactivate(const NodesList& outputsToDisconnect, bool disconnectAll, bool reconnect, bool hideGui,
                      bool triggerRender, bool unslaveKnobs) {
    const EffectInstancePtr effect = getEffectInstance();
    if (!effect || !isActivated()) return;
    const bool isUndoable = !_imp->beingDestroyed;
    const NodeCollectionPtr group = getGroup();

    _imp->deactivatedMessage = getIOContainer() ? PersistentMessage() : _imp->persistentMessage.get();
    clearPersistentMessage(false);
    // The writers below that render through it stop: they hear why, whether it goes for good or not.
    if (!_imp->isProjectClosing()) tellWritersBelowOfRemoval(*this);
    if (isUndoable) {
        effect->abortAnyEvaluation(false);
        abortGroupWriterRenders(*this, false);
    }
    // A node destroyed for good tells its clones nothing of its going (they hear of a deactivation that undo may
    // bring back): they stop following it here, keeping the values it gave them, and are clones no more.
    const bool releasesClones = !isUndoable && unslaveKnobs && !_imp->isProjectClosing();
    const NodesList clones = releasesClones ? clonesOf(*this) : NodesList();
    breakDependenciesOn(*this, *effect, unslaveKnobs);
    for (const NodePtr& clone : clones) clone->onMasterNodeDeactivated();

    const NodePtr bridge = reconnect ? findBridge(*this, *effect) : nullptr;
    if (hideGui || !isMultiInstance()) setListedByInputs(*this, false);
    _imp->deactivatedOutputs = releaseOutputs(*this, bridge, disconnectAll ? nullptr : &outputsToDisconnect);

    effect->dettachAllOpenGLContexts();
    if (const NodePtr reader = embeddedReader(*this, *effect)) reader->deactivate();
    effect->clearLastRenderedImage();

    if (isUndoable && group) group->notifyNodeDeactivated(shared_from_this());
    if (isUndoable && hideGui) Q_EMIT deactivated(triggerRender);
    _imp->activated = false;
    // Its script name is free for another node while it is away.
    if (group) group->reindexNode(this);

    _imp->membersSwitchedOff.clear();
    switchMembers(*this, &NodeGroup::setIsDeactivatingGroup, [this](Node& member) {
        if (!member.isActivated()) return;
        member.deactivate({}, false, false, true, false, true);
        _imp->membersSwitchedOff.push_back(member.shared_from_this());
    });
    if (!_imp->isProjectClosing()) runNodeRemovalCallbacks(*this);
    deleteNodeVariableToPython(getFullyQualifiedName());
}

void Node::activate(const NodesList& outputsToRestore, bool restoreAll, bool triggerRender) {
    const EffectInstancePtr effect = getEffectInstance();
    if (!effect || isActivated()) return;
    const NodePtr self = shared_from_this();

    takeFreeNameIfTaken(*this);
    setListedByInputs(*this, true);
    // What is upstream may have changed while this node was not told.
    computeHash();
    for (const InputSlot& slot : std::vector(_imp->deactivatedOutputs)) {
        const NodePtr output = slot.node.lock();
        if (!output || !(restoreAll || contains(outputsToRestore, output))) continue;
        if (acceptsInput(*output, self, slot.inputNb, false)) {
            ConnectionEdit edit(*output);
            changeInput(*output, slot.inputNb, self, edit);
        }
    }
    if (const NodePtr reader = embeddedReader(*this, *effect)) reader->activate();

    _imp->activated = true;
    if (const NodeCollectionPtr group = getGroup()) group->notifyNodeActivated(self);
    Q_EMIT activated(triggerRender);
    // Nothing it reads changed while it was away, unless told since: a node that went with an error, a Read
    // whose file is missing for one, shows it again rather than waiting for a render to find it once more.
    const PersistentMessage message = std::exchange(_imp->deactivatedMessage, {});
    if (!message.text.isEmpty() && !hasPersistentMessage()) {
        setPersistentMessage(message.type, message.text.toStdString(), message.untilCleared);
    }
    declareAllPythonAttributes();
    if (const AppInstancePtr app = getApp()) app->recheckInvalidExpressions();

    std::unordered_set<const Node*> switchedOff;
    for (const std::weak_ptr<Node>& off : std::exchange(_imp->membersSwitchedOff, {})) {
        if (const NodePtr member = off.lock()) switchedOff.insert(member.get());
    }
    switchMembers(*this, &NodeGroup::setIsActivatingGroup, [&switchedOff](Node& member) {
        if (switchedOff.count(&member)) member.activate({}, false, false);
    });
    forceRefreshAllInputRelatedData();
    runNodeCreatedCallbacks(*this, true);
}

}  // namespace Ombrix
