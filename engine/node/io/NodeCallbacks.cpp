/*
 * Runs the Python callbacks for a node's creation, its removal and a change of its inputs, and
 * reads the callback parameters. Creation and removal run the project's callback, then the one
 * found through the group. Nodes and the application are passed to Python as variable names, so a
 * callback runs only if the node can be named.
 */
#include "engine/node/io/NodeCallbacks.h"

#include "engine/app/AppInstance.h"
#include "engine/knobs/types/KnobString.h"
#include "engine/node/NodeImplementation.h"
#include "engine/project/Project.h"
#include "engine/python/Callback.h"

namespace Ombrix {

namespace {

/// The variable of the node, or of the application for a null one.
Python::Variable variableOf(const AppInstance& app, const Node* node) {
    // With application ID "app1" and a node named "Group1.Blur1", this gives "app1.Group1.Blur1".
    return {node ? app.getAppIDString() + '.' + node->getFullyQualifiedName() : app.getAppIDString()};
}

/// A group answers with its own callback, any other node with that of the group that holds it.
std::string groupCallback(const Node& node, KnobStringWPtr HostParams::*callback) {
    // The pointer to member lets creation and removal share this lookup. An expired knob is what
    // marks a node that has no such callback of its own; the enclosing group is asked only then.
    const KnobStringWPtr& own = stateOf(node).params.*callback;
    const NodePtr group = own.expired() ? stateOf(node).groupNode() : nullptr;
    return valueOf(group ? stateOf(*group).params.*callback : own);
}

/// Null when the node runs no callbacks on its creation and removal.
AppInstancePtr appForLifeCallbacks(const Node& node) {
    // The node needs a group and a script name, because the callback receives it by its full name.
    return node.isPartOfProject() && node.getGroup() && !node.getScriptName().empty() ? node.getApp() : nullptr;
}

}  // namespace

void runNodeCreatedCallbacks(Node& node, bool userEdited) {
    const AppInstancePtr app = appForLifeCallbacks(node);
    if (!app) return;
    const Python::CallbackMessages messages{
        "Failed to run onNodeCreated callback: ",
        "The on node created callback supports the following signature(s):\n- callback(thisNode,app,userEdited)"};
    // Both texts are read into the list before either callback runs, so a project callback that
    // edits the group's parameter does not change what runs next.
    for (const std::string& callback :
         {app->getProject()->getOnNodeCreatedCB(), groupCallback(node, &HostParams::nodeCreatedCallback)}) {
        Python::runCallback(
            *app, callback,
            {{"thisNode", variableOf(*app, &node)}, {"app", variableOf(*app, nullptr)}, {"userEdited", userEdited}},
            messages);
    }
}

// Must run while the node still has its group, its name and its application, or it returns without
// running anything.
void runNodeRemovalCallbacks(Node& node) {
    const AppInstancePtr app = appForLifeCallbacks(node);
    if (!app) return;
    const Python::CallbackMessages messages{
        "Failed to run onNodeDeletion callback: ",
        "The on node deletion callback supports the following signature(s):\n- callback(thisNode,app)"};
    for (const std::string& callback :
         {app->getProject()->getOnNodeDeleteCB(), groupCallback(node, &HostParams::nodeRemovalCallback)}) {
        Python::runCallback(*app, callback, {{"thisNode", variableOf(*app, &node)}, {"app", variableOf(*app, nullptr)}},
                            messages);
    }
}

// Only this node's own parameter is used here, with no fallback to the group's.
void Node::runInputChangedCallback(int inputNb) {
    const std::string callback = getInputChangedCallback();
    const AppInstancePtr app = getApp();
    // A deleted node has no variable of its own: its name may be another node's now.
    if (callback.empty() || !app || !getGroup() || !isActivated()) return;
    // For a node whose group has no node, groupNode gives null and `thisGroup` becomes the
    // application's variable.
    Python::runCallback(*app, callback,
                        {{"inputIndex", inputNb},
                         {"thisNode", variableOf(*app, this)},
                         {"thisGroup", variableOf(*app, _imp->groupNode().get())},
                         {"app", variableOf(*app, nullptr)}},
                        {"Failed to run onInputChanged callback: ",
                         "The on input changed callback supports the following signature(s):\n"
                         "- callback(inputIndex,thisNode,thisGroup,app)",
                         nodeText("Failed to execute callback: ").toStdString()});
}

std::string Node::getKnobChangedCallback() const {
    return valueOf(_imp->params.paramChangedCallback);
}

std::string Node::getInputChangedCallback() const {
    return valueOf(_imp->params.inputChangedCallback);
}

// Gives this node's own parameter, whereas runNodeCreatedCallbacks may take the group's instead.
std::string Node::getAfterNodeCreatedCallback() const {
    return valueOf(_imp->params.nodeCreatedCallback);
}

std::string Node::getBeforeNodeRemovalCallback() const {
    return valueOf(_imp->params.nodeRemovalCallback);
}

// The text is read from the parameter at each call, so an edit shows at the next one.
std::string Node::getBeforeRenderCallback() const {
    return valueOf(_imp->params.beforeRenderCallback);
}

std::string Node::getBeforeFrameRenderCallback() const {
    return valueOf(_imp->params.beforeFrameRenderCallback);
}

std::string Node::getAfterRenderCallback() const {
    return valueOf(_imp->params.afterRenderCallback);
}

std::string Node::getAfterFrameRenderCallback() const {
    return valueOf(_imp->params.afterFrameRenderCallback);
}

}  // namespace Ombrix
