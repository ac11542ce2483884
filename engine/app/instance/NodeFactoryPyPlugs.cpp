// Creating the node of a Python plug-in: an empty group, which the plug-in's script fills.

#include <QScopeGuard>

#include "engine/app/AppInstance.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/app/PluginIds.h"
#include "engine/app/instance/NodeFactory.h"
#include "engine/app/plugins/Plugin.h"
#include "engine/group/NodeCollection.h"
#include "engine/node/Node.h"
#include "engine/python/ScriptModules.h"

namespace Ombrix {

namespace {

// Gives the new group the plug-in's short label, or the full label when the short one is empty.
// initNodeName() turns that text into a name for this collection, and the result serves as both
// script name and label. A throw before setLabel() leaves the label as it was.
void nameAfterPlugin(Node& container, const NodeCollection& collection, const Plugin& plugin) {
    const QString& shortLabel = plugin.getLabelWithoutSuffix();
    try {
        std::string name;
        collection.initNodeName((shortLabel.isEmpty() ? plugin.getPluginLabel() : shortLabel).toStdString(), &name);
        container.setScriptName(name);
        container.setLabel(name);
    } catch (const std::exception&) {
        // The label makes no script name, so the node keeps that of a plain group.
    }
}

}  // namespace

NodeFactory::PythonGroupScope::PythonGroupScope(NodeFactory& factory, bool withoutGui) : _factory(factory) {
    // Scopes nest when a script creates further Python groups, and only the outermost one sets the
    // GUI flag. With an outer true and an inner false, the depth goes 1, 2, 1, 0 and the GUI stays
    // suppressed until it is back at 0.
    if (++_factory._pythonGroupDepth == 1) _factory._suppressNodeGui = withoutGui;
    _factory.setIsCreatingNodeTree(true);
}

NodeFactory::PythonGroupScope::~PythonGroupScope() {
    _factory.setIsCreatingNodeTree(false);
    if (--_factory._pythonGroupDepth == 0) _factory._suppressNodeGui = false;
}

// Builds the container, lets the script fill it, then loads the saved knobs. Null comes back on
// failure, and also for a toolset script, which runs without a container and so has no single node
// to return.
NodePtr NodeFactory::createPyPlug(const Plugin& plugin, const CreateNodeArgs& args) {
    const auto serialization = args.getProperty<NodeSerializationPtr>(kCreateNodeArgsPropNodeSerialization);
    NodePtr container;
    {
        const PythonGroupScope scope(*this, args.getProperty<bool>(kCreateNodeArgsPropNoNodeGUI) ||
                                                args.getProperty<bool>(kCreateNodeArgsPropOutOfProject));
        if (!plugin.getToolsetScript() && !(container = createPyPlugContainer(plugin, args))) return nullptr;
        const AddCreateNode_RAII beingCreated(*this, container);
        // Declared last, so on an early return or an exception it destroys the half-built node
        // before the two objects above are unwound.
        auto discard = qScopeGuard([&] {
            if (container) container->destroyNode(false, false);
        });
        if (!runPyPlugScript(plugin, container) || !container) return nullptr;
        // Must follow the script, so that saved values replace those the script has just set.
        if (serialization) container->loadKnobs(*serialization);
        discard.dismiss();
    }
    // Called after the block has closed, when this call's scope no longer marks a node tree as
    // being created.
    _app.onGroupCreationFinished(container, serialization, args.getProperty<bool>(kCreateNodeArgsPropAutoConnect));
    return container;
}

// Works on a copy of the arguments, since the plug-in ID is swapped for that of a plain group. The
// default nodes are switched off because they would mix with those the script adds.
NodePtr NodeFactory::createPyPlugContainer(const Plugin& plugin, const CreateNodeArgs& args) {
    CreateNodeArgs groupArgs = args;
    groupArgs.setProperty<std::string>(kCreateNodeArgsPropPluginID, kPluginIdGroup);
    groupArgs.setProperty(kCreateNodeArgsPropNodeGroupDisableCreateInitialNodes, true);
    const NodePtr container = create(groupArgs);
    if (!container) return nullptr;

    // A saved node or a name chosen by the caller takes precedence over the plug-in's label.
    if (!args.getProperty<NodeSerializationPtr>(kCreateNodeArgsPropNodeSerialization) &&
        args.getProperty<std::string>(kCreateNodeArgsPropNodeInitialName).empty()) {
        nameAfterPlugin(*container, *targetCollection(args), plugin);
    }
    QString moduleName, directory;
    plugin.getPythonModuleNameAndPath(&moduleName, &directory);
    AppInstance::setGroupLabelIDAndVersion(container, directory, moduleName);
    return container;
}

bool NodeFactory::runPyPlugScript(const Plugin& plugin, const NodePtr& container) {
    // The group is passed as a Python expression, not as text: with an application variable app1
    // and a node Glow1, createInstance receives app1 and app1.Glow1. A toolset script gets an
    // empty string as its second argument.
    const std::string app = _app.getNumberedVariableName();
    const Python::Value group = container
                                    ? Python::Value(Python::Variable{app + '.' + container->getFullyQualifiedName()})
                                    : Python::Value(std::string());
    const Python::ScriptResult result = Python::callModuleFunction(plugin.getPythonModule().toStdString() + ".py",
                                                                   "createInstance", {Python::Variable{app}, group});
    if (!result.succeeded()) {
        Dialogs::errorDialog(tr("Group plugin creation error").toStdString(), result.error);
    } else if (!result.output.empty()) {
        _app.appendToScriptEditor(result.output);
    }
    return result.succeeded();
}

void AppInstance::setGroupLabelIDAndVersion(const NodePtr& node, const QString& moduleDirectory,
                                            const QString& moduleName) {
    // Without group information from the module, the node keeps the identity of a plain group.
    const auto info = Python::getGroupInfos(moduleDirectory.toStdString(), moduleName.toStdString());
    if (!info) return;
    std::list<std::string> grouping;
    // A grouping of "Filter/Blur" becomes the two levels "Filter" and "Blur".
    for (const QString& level : QString::fromStdString(info->grouping).split('/'))
        grouping.push_back(level.toStdString());
    node->setPluginIDAndVersionForGui(grouping, info->label, info->pluginID, info->description, info->iconFilePath,
                                      info->version);
    // The parts are joined without a separator, so the directory has to end with one: "/plugs/"
    // and "Glow" give "/plugs/Glow.py".
    node->setPluginPythonModule((moduleDirectory + moduleName + ".py").toStdString());
}

}  // namespace Ombrix
