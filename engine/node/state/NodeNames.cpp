#include <iostream>
#include <memory>
#include <set>
#include <stdexcept>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/plugins/Plugin.h"
#include "engine/base/threading/MainThread.h"
#include "engine/group/NodeGroup.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/node/NodeContexts.h"
#include "engine/node/NodeImplementation.h"
#include "engine/node/graph/NodeHash.h"
#include "engine/python/ScriptNames.h"
#include "engine/python/Variables.h"
#include "engine/serialization/NodeSerialization.h"

namespace Ombrix {

namespace {

bool isBlank(const std::string& name) {
    return name.find_first_not_of('_') == std::string::npos;
}

std::string qualify(const Node& node, const std::string& scriptName) {
    NodePtr parent = node.getParentMultiInstance();
    if (!parent) parent = stateOf(node).groupNode();
    return parent ? parent->getFullyQualifiedName() + '.' + scriptName : scriptName;
}

/// The script name that a request comes to. Throws std::runtime_error when it is refused.
std::string validatedName(const Node& node, const std::string& requested) {
    if (isBlank(requested)) {
        throw std::runtime_error(nodeText("The name must at least contain a character").toStdString());
    }
    std::string name = requested;
    if (const NodeCollectionPtr group = node.getGroup()) group->checkNodeName(&node, requested, false, true, &name);
    const AppInstancePtr app = node.getApp();
    if (!app || name == node.getScriptName() || isInDeletedGroup(node)) return name;

    const std::string path = app->getAppIDString() + '.' + qualify(node, name);
    if (Python::isVariableDefined(path)) {
        throw std::runtime_error(nodeText("A Python attribute with the same name (%1) already exists.")
                                     .arg(QString::fromStdString(path))
                                     .toStdString());
    }
    return name;
}

void reportRefusal(const Node& node, const std::exception& refusal) {
    stateOf(node).logError(node.getFullyQualifiedName(), QString::fromUtf8(refusal.what()));
    std::cerr << refusal.what() << std::endl;
}

std::string freeCacheID(const Node& node) {
    const std::string base = node.getFullyQualifiedName();
    const NodeCollectionPtr group = node.getGroup();
    if (!group) {
        // Every Read node calls its decoder the same.
        const NodePtr container = node.getIOContainer();
        return container ? container->getCacheID() + '.' + base : base;
    }
    std::string cacheID = base;
    for (int n = 1; group->isCacheIDAlreadyTaken(cacheID); ++n) cacheID = base + std::to_string(n);
    return cacheID;
}

/// The node, and those whose qualified name contains its name.
std::vector<NodePtr> nodesNamedAfter(Node& node) {
    NodesList nodes{node.shared_from_this()};
    if (const NodeGroup* group = node.isEffectGroup()) group->getNodes_recursive(nodes, false);
    node.getChildrenMultiInstance(&nodes);
    std::vector<NodePtr> all(nodes.begin(), nodes.end());
    for (const NodePtr& named : nodes) {
        const EffectInstancePtr effect = named->getEffectInstance();
        if (const NodePtr embedded = effect ? effect->getEmbeddedNode() : nullptr) all.push_back(embedded);
    }
    return all;
}

/// The dimensions whose expressions read a parameter of `nodes`, or of their shapes and strokes.
std::set<std::pair<KnobIPtr, int>> expressionsReading(const std::vector<NodePtr>& nodes) {
    std::set<std::pair<KnobIPtr, int>> expressions;
    for (const NodePtr& node : nodes) {
        KnobsVec read = node->getKnobs();
        if (const std::shared_ptr<RotoContextI> shapes = node->getRotoContextI()) {
            const KnobsVec own = shapes->getItemsKnobs();
            read.insert(read.end(), own.begin(), own.end());
        }
        for (const KnobIPtr& knob : read) {
            KnobI::ListenerDimsMap listeners;
            knob->getListeners(listeners);
            for (const auto& [weakListener, dimensions] : listeners) {
                const KnobIPtr listener = weakListener.lock();
                for (std::size_t d = 0; listener && d < dimensions.size(); ++d) {
                    if (dimensions[d].isListening && dimensions[d].isExpression) expressions.emplace(listener, d);
                }
            }
        }
    }
    return expressions;
}

/// `nodes` are the renamed node of the group `groupPath` and those named after it. The expressions that read their
/// parameters, or those of their shapes and strokes, are rewritten; those on a shape's parameters too.
void renameInExpressions(const std::vector<NodePtr>& nodes, const std::string& groupPath, const std::string& oldName,
                         const std::string& newName) {
    for (const auto& [knob, dimension] : expressionsReading(nodes)) {
        knob->replaceNodeNameInExpression(dimension, groupPath, oldName, newName);
    }
}

/// A name or label that the user or a script gave a node in the graph is a change of the project to save; those
/// given while it is made or loaded are not. The project learns of it on the main thread: from a script's own
/// thread, soon after, without waiting for it.
void markProjectChanged(const Node& node) {
    if (!node.isNodeCreated()) return;
    const AppInstancePtr app = node.getApp();
    if (!app) return;
    if (isMainThread()) return app->triggerAutoSave();
    postToMainThread([weakApp = std::weak_ptr<AppInstance>(app)] {
        if (const AppInstancePtr alive = weakApp.lock()) alive->triggerAutoSave();
    });
}

/// Emits labelChanged(), and inputLabelChanged() on the nodes that this one feeds.
void announceLabel(Node& node, const std::string& label) {
    const QString text = QString::fromStdString(label);
    Q_EMIT node.labelChanged(text);
    for (const NodePtr& output : stateOf(node).connections.outputs(ConnectionCopy::Gui)) {
        for (const int inputNb :
             stateOf(*output).connections.slotsHolding(ConnectionCopy::Gui, node.weak_from_this())) {
            Q_EMIT output->inputLabelChanged(inputNb, text);
        }
    }
}

/// `name` has passed validatedName(). Without `holdsPythonVariable` Python is left alone: a deactivated node has no
/// variable, the one under its old name may be another node's, and its activation declares its own.
void applyName(Node& node, const std::string& name, bool holdsPythonVariable = true) {
    Node::Implementation& state = stateOf(node);
    const std::string oldName = node.getScriptName();
    if (name == oldName) return;
    const std::string oldFullName = node.getFullyQualifiedName();

    // A label that only showed the name shows the new one: the old one is free for the next node to take, and two
    // nodes would show it.
    const bool labelMoved = state.names.write([&](NodeNames& names) {
        const bool moved = !names.label.empty() && names.label == oldName;
        names.scriptName = name;
        if (names.label.empty() || moved) names.label = name;
        return moved;
    });
    if (node.getCacheID().empty()) {
        const std::string cacheID = freeCacheID(node);
        state.names.write([&](NodeNames& names) { names.cacheID = cacheID; });
    }
    if (const NodeCollectionPtr group = node.getGroup()) group->reindexNode(&node);

    if (holdsPythonVariable && oldName.empty()) {
        node.declareNodeVariableToPython(node.getFullyQualifiedName());
    } else if (holdsPythonVariable) {
        node.setNodeVariableToPython(oldFullName, node.getFullyQualifiedName());
    }
    if (node.isNodeCreated()) {
        const std::vector<NodePtr> affected = nodesNamedAfter(node);
        NodesList children;
        node.getChildrenMultiInstance(&children);
        for (const NodePtr& child : children) stateOf(*child).family.parentName = name;
        if (node.getGroup()) {
            const NodePtr groupNode = state.groupNode();
            renameInExpressions(affected, groupNode ? groupNode->getFullyQualifiedName() : std::string(), oldName,
                                name);
        }
        // Those that named no node may name this one now.
        if (const AppInstancePtr app = node.getApp()) app->recheckInvalidExpressions();
        // The internal nodes of shapes and strokes carry their paint node's name in their hashes too.
        std::vector<NodePtr> rehashed = affected;
        for (const NodePtr& named : affected) {
            const NodesList internal = stateOf(*named).rotoTreeNodes();
            rehashed.insert(rehashed.end(), internal.begin(), internal.end());
        }
        computeHashesFrom(rehashed);
    }
    if (const EffectInstancePtr effect = node.getEffectInstance())
        effect->onScriptNameChanged(node.getFullyQualifiedName());
    Q_EMIT node.scriptNameChanged(QString::fromStdString(name));
    if (labelMoved) {
        if (const NodeCollectionPtr group = node.getGroup()) group->notifyNodeNameChanged(node.shared_from_this());
    }
    // The label that the node has, whether or not it followed: one of its own stays.
    announceLabel(node, node.getLabel_mt_safe());
}

/// `wanted`, or else the first of "wanted_2", "wanted_3"... that no other node of the collection has. `wanted` itself
/// is passed over when something else holds it.
std::string withFreeSuffix(const Node& node, const std::string& wanted, bool wantedIsTaken = false) {
    const NodeCollectionPtr group = node.getGroup();
    int n = 2;
    std::string name = wantedIsTaken ? wanted + '_' + std::to_string(n++) : wanted;
    for (; group && group->checkIfNodeNameExists(name, &node); ++n) name = wanted + '_' + std::to_string(n);
    return name;
}

std::string baseOfGeneratedName(const Node& node) {
    const std::string parentName = node.getParentMultiInstanceName();
    if (!parentName.empty() && node.getGroup()) return parentName + '_';
    const Plugin* plugin = node.getPlugin();
    if (!plugin) return {};
    const AppManager::AppTypeEnum type = appPTR->getAppType();
    const bool runsFile =
        type == AppManager::eAppTypeBackgroundAutoRun || type == AppManager::eAppTypeBackgroundAutoRunLaunchedFromGui;
    const bool keepsSuffix = runsFile || plugin->getLabelWithoutSuffix().isEmpty();
    return (keepsSuffix ? plugin->getPluginLabel() : plugin->getLabelWithoutSuffix()).toStdString();
}

std::string generatedName(const Node& node) {
    const NodeCollectionPtr group = node.getGroup();
    if (!group) return Python::makeNameScriptFriendly(baseOfGeneratedName(node));
    std::string name;
    group->initNodeName(baseOfGeneratedName(node), &name);
    return name;
}

/// For a node whose first name was refused: without one it could be neither scripted nor connected in a saved file.
/// Python is asked about a thousand names at most: an application object that a script made answer every name would
/// hold the program for ever. Past them the node takes the first name that its collection accepts, with no attribute.
/// Names that other nodes of the collection bear are passed over without asking: a collection may hold more than a
/// thousand nodes of one kind, and a free name past them is still to be found.
std::string firstAcceptableName(const Node& node) {
    std::string base = Python::makeNameScriptFriendly(baseOfGeneratedName(node));
    if (isBlank(base)) base = "Node";
    const NodeCollectionPtr group = node.getGroup();
    for (int n = 1, asked = 0; asked < 1000; ++n) {
        const std::string candidate = base + std::to_string(n);
        if (group && group->checkIfNodeNameExists(candidate, &node)) continue;
        ++asked;
        try {
            return validatedName(node, candidate);
        } catch (const std::runtime_error&) {
            continue;
        }
    }
    for (int n = 1;; ++n) {
        const std::string candidate = base + std::to_string(n);
        if (!group) return candidate;
        try {
            std::string name;
            group->checkNodeName(&node, candidate, false, true, &name);
            return name;
        } catch (const std::runtime_error&) {
            continue;
        }
    }
}

}  // namespace

void takeFreeNameIfTaken(Node& node) {
    const NodeCollectionPtr group = node.getGroup();
    const std::string name = node.getScriptName();
    if (!group || name.empty()) return;
    // While the node was away its attribute was not there: another node may have taken its name, and so may anything
    // else that scripts reach through the application's object, such as a pane of the window. Keeping the name would
    // leave the node out of their reach, and the other's going would take the attribute the node had not got.
    const AppInstancePtr app = node.getApp();
    const bool heldInPython =
        app && !isInDeletedGroup(node) && Python::isVariableDefined(app->getAppIDString() + '.' + qualify(node, name));
    if (!heldInPython && !group->checkIfNodeNameExists(name, &node)) return;
    std::string freeName;
    try {
        freeName = validatedName(node, withFreeSuffix(node, name, heldInPython));
    } catch (const std::runtime_error& refusal) {
        reportRefusal(node, refusal);
        freeName = firstAcceptableName(node);
    }
    applyName(node, freeName, false);
}

bool isInDeletedGroup(const Node& node, bool leavingIsThere) {
    for (NodePtr group = stateOf(node).groupNode(); group; group = stateOf(*group).groupNode()) {
        const NodeGroup* contents = group->isEffectGroup();
        const bool isLeaving = leavingIsThere && contents && contents->getIsDeactivatingGroup();
        if (!group->isActivated() && !isLeaving) return true;
    }
    return false;
}

void Node::initNodeScriptName(const NodeSerialization* serialization, const QString& fixedName) {
    const NodeSerialization* record =
        fixedName.isEmpty() && serialization && !serialization->isNull ? serialization : nullptr;
    const NodeCollectionPtr group = getGroup();
    if (record && group && !group->isCacheIDAlreadyTaken(record->cacheID)) {
        _imp->names.write([&](NodeNames& names) { names.cacheID = record->cacheID; });
    }

    std::string name;
    try {
        const bool isGiven = record || !fixedName.isEmpty();
        const std::string given = record ? record->scriptName : fixedName.toStdString();
        name = validatedName(*this, isGiven ? withFreeSuffix(*this, given) : generatedName(*this));
    } catch (const std::runtime_error& refusal) {
        reportRefusal(*this, refusal);
        name = firstAcceptableName(*this);
    }
    applyName(*this, name);
    if (record) setLabel(record->label);
}

void Node::setScriptName(const std::string& name) {
    const std::string validName = validatedName(*this, name);
    if (_imp->kind == NodeKind::GroupOutput) {
        throw std::runtime_error(
            nodeText("Changing the script-name of an Output node is not a valid operation.").toStdString());
    }
    const bool renamed = validName != getScriptName_mt_safe();
    applyName(*this, validName);
    if (renamed) markProjectChanged(*this);
}

std::vector<std::pair<KnobIPtr, int>> Node::getExpressionsNamingIt() {
    const std::set<std::pair<KnobIPtr, int>> expressions = expressionsReading(nodesNamedAfter(*this));
    return {expressions.begin(), expressions.end()};
}

void Node::setScriptName_no_error_check(const std::string& name) {
    std::string validName;
    try {
        validName = validatedName(*this, name);
    } catch (const std::runtime_error& refusal) {
        reportRefusal(*this, refusal);
        return;
    }
    applyName(*this, validName);
}

void Node::setLabel(const std::string& requested) {
    // `requested` may be the stored label itself, as getLabel() returns it.
    const std::string label = requested;
    if (_imp->names.write([&](NodeNames& names) { return std::exchange(names.label, label); }) == label) return;
    if (const NodeCollectionPtr group = getGroup()) group->notifyNodeNameChanged(shared_from_this());
    announceLabel(*this, label);
    markProjectChanged(*this);
}

const std::string& Node::getScriptName() const {
    return _imp->names.unlocked().scriptName;
}

std::string Node::getScriptName_mt_safe() const {
    return _imp->names.read([](const NodeNames& names) { return names.scriptName; });
}

const std::string& Node::getLabel() const {
    return _imp->names.unlocked().label;
}

std::string Node::getLabel_mt_safe() const {
    return _imp->names.read([](const NodeNames& names) { return names.label; });
}

std::string Node::getCacheID() const {
    return _imp->names.read([](const NodeNames& names) { return names.cacheID; });
}

std::string Node::getFullyQualifiedName() const {
    return qualify(*this, getScriptName_mt_safe());
}

}  // namespace Ombrix
