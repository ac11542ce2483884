// Keeps the Python variables of a node and of its parameters in step with the graph.

#include <QString>
#include <cctype>
#include <stdexcept>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/group/NodeGroup.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/node/NodeImplementation.h"
#include "engine/python/PythonGILLocker.h"
#include "engine/python/Variables.h"

namespace Ombrix {

namespace {

/// The application's variable; empty when scripts cannot reach the node through it. A node deleted (and kept for
/// undo) is reached through it only to give its attribute up: the name may be another node's by now, and the node
/// declares its attributes again when it comes back.
std::string appVariableOf(const Node& node, bool toDelete = false) {
    const AppInstancePtr app = node.getApp();
    // A group that is being deleted no longer lends its name, and what remains could be another node's.
    const bool hasLostGroup = !stateOf(node).enclosingGroup.expired() && !stateOf(node).groupNode();
    if (!app || !node.getGroup() || hasLostGroup || node.getScriptName_mt_safe().empty()) return {};
    // A node that a script makes in a deleted group hangs nothing on the group that took its name, and takes nothing
    // from it.
    if ((!toDelete && !node.isActivated()) || isInDeletedGroup(node, toDelete)) return {};
    const std::string name = app->getAppIDString();
    return Python::isVariableDefined(name) ? name : std::string();
}

/// The variable that carries the node's parameters; empty when there is none to give them to.
std::string paramsVariableOf(const Node& node, const std::string& caller) {
    const std::string app = appVariableOf(node);
    if (app.empty()) return {};
    const NodePtr container = node.getIOContainer();
    const std::string path =
        app + '.' + (container ? container->getFullyQualifiedName() : node.getFullyQualifiedName());
    if (Python::isVariableDefined(path)) return path;
    if (!node.isNodeCreated() || !node.isActivated() || !node.isPartOfProject()) return {};
    throw std::logic_error(caller + "(): attribute " + path + " is not defined");
}

/// Shows the script editor the statement that amounts to what is done.
void echo(const Node& node, const std::string& statement) {
    if (!statement.empty() && !appPTR->isBackground()) node.getApp()->printAutoDeclaredVariable(statement);
}

bool canBeAttribute(const std::string& name) {
    return !name.empty() && name.find(' ') == std::string::npos && !std::isdigit(static_cast<unsigned char>(name[0]));
}

void declareContextField(const Node& node, NodeContextI* context, const std::string& attribute,
                         const std::string& getter, const std::string& caller) {
    const std::string app = context ? appVariableOf(node) : std::string();
    if (app.empty()) return;
    const std::string path = app + '.' + node.getFullyQualifiedName();
    const std::string statement = path + '.' + attribute + " = " + path + '.' + getter + "()\n";
    echo(node, statement);
    if (!Python::declareVariable(path + '.' + attribute, path + '.' + getter)) {
        throw std::runtime_error("Node::" + caller + "(): interpretPythonScript(" + statement + ") failed!");
    }
    context->declarePythonFields();
}

}  // namespace

void Node::declareNodeVariableToPython(const std::string& fullName) {
    const std::string app = appVariableOf(*this);
    const std::string path = app + '.' + fullName;
    if (app.empty() || Python::isVariableDefined(path)) return;
    echo(*this, path + " = " + app + ".getNode(\"" + fullName + "\")\n");
    Python::declareVariable(path, app + ".getNode", {fullName});
}

void Node::setNodeVariableToPython(const std::string& oldFullName, const std::string& newFullName) {
    const std::string app = appVariableOf(*this);
    if (app.empty()) return;
    const std::string oldPath = app + '.' + oldFullName;
    const std::string newPath = app + '.' + newFullName;
    echo(*this, newPath + " = " + oldPath + "\ndel " + oldPath + '\n');
    Python::renameVariable(oldPath, newPath);
}

void Node::deleteNodeVariableToPython(const std::string& fullName) {
    const std::string app = appVariableOf(*this, true);
    // An instance's attribute goes too: its name is free for the next instance while it is away.
    if (app.empty()) return;
    const std::string path = app + '.' + fullName;
    if (Python::deleteVariable(path)) echo(*this, "del " + path);
}

void Node::declarePythonFields() {
    const PythonGILLocker gil;
    const std::string owner = paramsVariableOf(*this, "declarePythonFields");
    if (owner.empty()) return;
    std::string statements;
    for (const KnobIPtr& knob : KnobsVec(getKnobs())) {
        const std::string& name = knob->getName();
        const std::string path = owner + '.' + name;
        if (!canBeAttribute(name) || Python::isVariableDefined(path)) continue;
        statements += path + " = " + owner + ".getParam(\"" + name + "\")\n";
        Python::declareVariable(path, owner + ".getParam", {name});
    }
    echo(*this, statements);
}

void Node::removeParameterFromPython(const std::string& parameterName) {
    const std::string owner = paramsVariableOf(*this, "removeParameterFromPython");
    if (owner.empty()) return;
    const std::string path = owner + '.' + parameterName;
    // A parameter named as one of the node's own attributes (a roto node's "roto") never took that name: the
    // attribute stays the node's.
    if (Python::isParamVariable(path) && Python::deleteVariable(path)) echo(*this, "del " + path);
}

void Node::declareRotoPythonField() {
    declareContextField(*this, _imp->rotoContext.get(), "roto", "getRotoContext", "declareRotoPythonField");
}

void Node::declareTrackerPythonField() {
    declareContextField(*this, _imp->trackerContext.get(), "tracker", "getTrackerContext", "declareTrackerPythonField");
}

void Node::declareAllPythonAttributes() {
    try {
        declareNodeVariableToPython(getFullyQualifiedName());
        declarePythonFields();
        declareRotoPythonField();
        declareTrackerPythonField();
    } catch (const std::exception& error) {
        // Scripts lose sight of the node, which is no reason to keep it out of the graph.
        _imp->logError(getFullyQualifiedName(), QString::fromUtf8(error.what()));
    }
    // A group brought back: the members that a script made while it was away had no attribute till now. Those that
    // went with it are still away, and declare their own as they come back.
    if (const NodeGroup* group = isEffectGroup()) {
        for (const NodePtr& member : group->getNodes()) {
            if (member->isActivated()) member->declareAllPythonAttributes();
        }
    }
}

}  // namespace Ombrix
