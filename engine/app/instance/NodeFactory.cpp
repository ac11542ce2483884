/*
 * Turns a creation request into a loaded node, with its graph item if wanted. create() resolves
 * the plug-in, then either runs a Python plug-in's script or describes the plug-in and hands it to
 * instantiate(), which loads the node, makes its item and completes groups. Failures are reported
 * where they occur and reach the caller as null. Creations can nest, so the nodes in progress are
 * kept in a list, and a depth counter puts off the recheck of invalid expressions until the
 * outermost tree is finished.
 */
#include "engine/app/instance/NodeFactory.h"

#include <algorithm>
#include <iostream>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/app/PluginIds.h"
#include "engine/app/Settings.h"
#include "engine/group/NodeGroup.h"
#include "engine/node/InspectorNode.h"
#include "engine/ofx/host/OfxHost.h"
#include "engine/project/Project.h"
#include "engine/serialization/NodeSerialization.h"

namespace Ombrix {

namespace {

constexpr char kCreationErrorTitle[] = "Error while creating node";
constexpr double kGroupInputOffset = -100;

bool isSilent(const CreateNodeArgs& args) {
    return args.getProperty<bool>(kCreateNodeArgsPropSilent);
}

QString requestedID(const CreateNodeArgs& args) {
    return QString::fromStdString(args.getProperty<std::string>(kCreateNodeArgsPropPluginID));
}

NodeSerializationPtr serializationOf(const CreateNodeArgs& args) {
    return args.getProperty<NodeSerializationPtr>(kCreateNodeArgsPropNodeSerialization);
}

void reportPluginError(const CreateNodeArgs& args, const QString& text) {
    if (isSilent(args)) {
        std::cerr << text.toStdString() << std::endl;
    } else {
        Dialogs::errorDialog(NodeFactory::tr("Plugin error").toStdString(), text.toStdString());
    }
}

std::string creationErrorText(const Node& node, const std::exception& error) {
    return std::string(kCreationErrorTitle) + ' ' + node.getPlugin()->getPluginID().toStdString() + ": " + error.what();
}

bool userAgrees(const QString& title, const QString& question) {
    return Dialogs::questionDialog(title.toStdString(), question.toStdString(), false) == eStandardButtonYes;
}

/// Without its trailing digits; empty when only one character would be left.
std::string clipBaseName(const std::string& name) {
    // `Source12` gives `Source`. `A1` would leave one character and gives an empty name, and so
    // does `123`, where nothing but digits is found and npos + 1 wraps to 0.
    const std::size_t length = name.find_last_not_of("0123456789") + 1;
    return name.substr(0, length > 1 ? length : 0);
}

bool needsInspectorNode(const Plugin& plugin) {
    const QString& id = plugin.getPluginID();
    if (id == kPluginIdViewer || id == kPluginIdRotoPaint || id == kPluginIdRoto) return true;
    ContextEnum context;
    // The descriptor is there only once describe() has run; without one, the plug-in gets an
    // ordinary node.
    const auto* descriptor = plugin.getOfxDesc(&context);
    return descriptor && hasInspectorInputs(OfxHost::getInputClipNames(*descriptor));
}

}  // namespace

bool hasInspectorInputs(const std::vector<std::string>& inputClipNames) {
    const auto isLikeFirst = [&](const std::string& name) {
        return clipBaseName(name) == clipBaseName(inputClipNames.front());
    };
    // At least five inputs are needed, four of them named like the first, itself included. `A1`,
    // `A2`, `A3`, `A4`, `Mask` qualifies, since the first four all reduce to the empty name;
    // `Source`, `A1`, `A2`, `A3`, `A4` does not, since only `Source` matches itself.
    return inputClipNames.size() > 4 && std::count_if(inputClipNames.begin(), inputClipNames.end(), isLikeFirst) > 3;
}

// The node goes to the end of the list, and the destructor erases exactly this entry. Nested
// creations add and erase theirs in between, so the list must be of a kind whose iterators survive
// that.
NodeFactory::AddCreateNode_RAII::AddCreateNode_RAII(NodeFactory& factory, const NodePtr& node)
    : _nodes(factory._nodesBeingCreated), _entry(_nodes.insert(_nodes.end(), node)) {}

// Calls come in pairs and may nest. A surplus call with false leaves the depth at 0 instead of
// making it negative.
void NodeFactory::setIsCreatingNodeTree(bool creating) {
    int depth = _nodeTreeDepth;
    // A failed exchange reloads `depth`, so after the loop it holds the value just before this
    // call's change. Going from 2 to 1 is still inside a tree, while going from 1 to 0 ends it and
    // passes the test below.
    while (!_nodeTreeDepth.compare_exchange_weak(depth, creating ? depth + 1 : std::max(depth - 1, 0))) {
    }
    // The tree is whole: the expressions that its nodes may have made valid are tried once, not once a node.
    if (!creating && depth <= 1 && _recheckAfterTree.exchange(false)) recheckExpressions();
}

void NodeFactory::recheckExpressions() {
    if (!_app.getProject()->isLoadingProject()) _app.recheckInvalidExpressions();
}

NodePtr NodeFactory::create(CreateNodeArgs& args) {
    Plugin* plugin = findPlugin(args);
    if (!plugin) return nullptr;
    if (!plugin->getIsUserCreatable() && !args.getProperty<bool>(kCreateNodeArgsPropAllowNonUserCreatablePlugins)) {
        return nullptr;
    }
    // The order matters: describe() stores the OpenFX descriptor that instantiate() reads when it
    // chooses the class of the node.
    if (plugin->getPythonModule().isEmpty()) return describe(*plugin, args) ? instantiate(*plugin, args) : nullptr;
    if (args.getProperty<bool>(kCreateNodeArgsPropDoNotLoadPyPlugFromScript)) {
        // A plain group takes the place of the Python plug-in, and the plug-in's script is not
        // run.
        return instantiate(*appPTR->getPluginBinary(kPluginIdGroup, -1, -1, false), args);
    }
    try {
        // Errors on this route arrive as exceptions; they are reported here, and the caller sees
        // null as for the other failures.
        return createPyPlug(*plugin, args);
    } catch (const std::exception& error) {
        reportPluginError(args, tr("Cannot create PyPlug") + (isSilent(args) ? ": " : ":") + error.what());
        return nullptr;
    }
}

// Gives the ID to look up, which may differ from the one requested. For a bundled reader or writer
// it also changes `args`: the requested ID becomes an initial parameter value of the Read or Write
// node that replaces it.
std::string NodeFactory::translatePluginID(CreateNodeArgs& args) const {
    const std::string id = args.getProperty<std::string>(kCreateNodeArgsPropPluginID);
    const bool lowerCase = _app.wasProjectCreatedWithLowerCaseIDs();
    // A node made inside such a container keeps its own ID; otherwise the reader within a Read
    // node would itself be turned into a Read node.
    if (!args.getProperty<NodePtr>(kCreateNodeArgsPropMetaNodeContainer)) {
        if (isBundledReader(id, lowerCase)) {
            args.addInitialParamValue("decodingPluginID", id);
            return kPluginIdRead;
        }
        if (isBundledWriter(id, lowerCase)) {
            args.addInitialParamValue("encodingPluginID", id);
            return kPluginIdWrite;
        }
    }
    // The trust flag counts only without a serialization, so a saved node that bears the old roto
    // ID is still mapped to the current one. In a project with lower-case IDs, the lower-case form
    // of the old ID is the one compared.
    const bool trusted = args.getProperty<bool>(kCreateNodeArgsPropTrustPluginID) && !serializationOf(args);
    const QString oldRoto = kPluginIdOfxRoto;
    return !trusted && requestedID(args) == (lowerCase ? oldRoto.toLower() : oldRoto) ? kPluginIdRoto : id;
}

Plugin* NodeFactory::findPlugin(CreateNodeArgs& args) const {
    const QString id = QString::fromStdString(translatePluginID(args));
    const int major = args.getProperty<int>(kCreateNodeArgsPropPluginVersion, 0);
    const int minor = args.getProperty<int>(kCreateNodeArgsPropPluginVersion, 1);
    // Lower-case matching is for nodes restored from such a project; a node newly created in it is
    // looked up by its exact ID.
    const bool matchLowerCase = serializationOf(args) && _app.wasProjectCreatedWithLowerCaseIDs();
    try {
        return appPTR->getPluginBinary(id, major, minor, matchLowerCase);
    } catch (const std::invalid_argument&) {
        try {
            // The second lookup takes the ID as requested, not as translated, and only its failure
            // is reported.
            return appPTR->getPluginBinaryFromOldID(requestedID(args), major, minor);
        } catch (const std::invalid_argument& error) {
            reportPluginError(args, tr("Cannot load plug-in executable.") + ": " + error.what());
            return nullptr;
        }
    }
}

bool NodeFactory::describe(Plugin& plugin, const CreateNodeArgs& args) const {
    ContextEnum context;
    // A plug-in is described once: the descriptor stored below makes later creations return here.
    // A plug-in that is not OpenFX has nothing to describe, which counts as success.
    if (plugin.getOfxDesc(&context) || !plugin.getOfxPlugin()) return true;
    try {
        auto* descriptor = appPTR->getPluginContextAndDescribe(plugin.getOfxPlugin(), &context);
        plugin.setOfxDesc(descriptor, context);
        return true;
    } catch (const std::exception& error) {
        const std::string text =
            tr("Failed to create an instance of %1:").arg(requestedID(args)).toStdString() + '\n' + error.what();
        if (isSilent(args)) {
            std::cerr << text << std::endl;
        } else {
            _app.errorDialog(tr(kCreationErrorTitle).toStdString(), text, false);
        }
        return false;
    }
}

NodeCollectionPtr NodeFactory::targetCollection(const CreateNodeArgs& args) const {
    const auto group = args.getProperty<NodeCollectionPtr>(kCreateNodeArgsPropGroupContainer);
    return group ? group : _app.getProject();
}

NodePtr NodeFactory::instantiate(Plugin& plugin, const CreateNodeArgs& args) {
    const NodeCollectionPtr collection = targetCollection(args);
    const AppInstancePtr app = _app.shared_from_this();
    const NodePtr node = needsInspectorNode(plugin) ? std::make_shared<InspectorNode>(app, collection, &plugin)
                                                    : std::make_shared<Node>(app, collection, &plugin);
    // Named so that it lives to the end of the function: the node is listed while it loads, gets
    // its item and is completed, and leaves the list on every return, failed ones included.
    const AddCreateNode_RAII beingCreated(*this, node);
    if (!isSilent(args)) askAboutSetup(plugin);
    // Both steps undo their own work when they fail, so there is nothing left to clean up here.
    if (!load(node, *collection, args) || !createGui(node, args)) return nullptr;
    if (node->isEffectGroup()) completeGroup(node, args);
    // Expressions that name a node that was missing reach this one once it bears that name, and its item, now
    // made, draws their links. Within a tree (a paste, a Python plug-in's script) that waits for the tree's end.
    if (isCreatingNodeTree()) {
        _recheckAfterTree = true;
    } else {
        recheckExpressions();
    }
    return node;
}

void NodeFactory::askAboutSetup(const Plugin& plugin) const {
    Settings& settings = *appPTR->getCurrentSettings();
    // The question comes last in the condition, so the user is asked only when the plug-in and the
    // settings call for it.
    if (plugin.getPluginID().startsWith("uk.co.thefoundry.furnace") &&
        (settings.useGlobalThreadPool() || settings.getNumberOfParallelRenders() != 1) &&
        userAgrees(tr("Warning"),
                   tr("The settings of the application are currently set to use the global thread-pool for rendering "
                      "effects.\nThe Foundry Furnace is known not to work well when this setting is checked.\n"
                      "Would you like to turn it off?"))) {
        settings.setUseGlobalThreadPool(false);
        settings.setNumberOfParallelRenders(1);
    }

    const ProjectPtr project = _app.getProject();
    // value(0) gives an empty string for a plug-in without grouping, where first() would need an
    // entry.
    if (plugin.getGrouping().value(0) == kPluginGroupViews && project->getProjectViewsCount() <= 1 &&
        userAgrees(tr("Multi-View"), tr("Using a multi-view node requires the project settings to be setup for "
                                        "multi-view.\nWould you like to setup the project for stereo?"))) {
        project->setupProjectForStereo();
    }
}

bool NodeFactory::load(const NodePtr& node, NodeCollection& collection, const CreateNodeArgs& args) const {
    // The node joins its collection before it loads, so a failed load has to take it out again.
    collection.addNode(node);
    try {
        node->load(args);
        return true;
    } catch (const std::exception& error) {
        // The name may be declared already, and would stay taken.
        if (!node->getScriptName().empty()) node->deleteNodeVariableToPython(node->getFullyQualifiedName());
        collection.removeNode(node.get());
        // Without a text, the user cancelled.
        if (*error.what() == '\0') return false;
        // The caller still holds the node, so its plug-in can be named after the removal.
        const std::string text = creationErrorText(*node, error);
        std::cerr << text << std::endl;
        if (!isSilent(args)) _app.errorDialog(tr(kCreationErrorTitle).toStdString(), text, false);
        return false;
    }
}

bool NodeFactory::createGui(const NodePtr& node, const CreateNodeArgs& args) const {
    // Having no item to make is a success, so the creation goes on.
    if (_suppressNodeGui || args.getProperty<bool>(kCreateNodeArgsPropNoNodeGUI)) return true;
    try {
        _app.createNodeGui(node, node->getParentMultiInstance(), args);
        return true;
    } catch (const std::exception& error) {
        const std::string text = creationErrorText(*node, error);
        // By now the node is fully loaded, so it is destroyed as a whole instead of only being
        // taken out of its collection as in load().
        node->destroyNode(true, false);
        if (!isSilent(args)) _app.errorDialog(kCreationErrorTitle, text, false);
        return false;
    }
}

// A restored group is labelled from its saved module and is always announced as finished. A new
// one is announced only if it receives its default ends here.
void NodeFactory::completeGroup(const NodePtr& node, const CreateNodeArgs& args) {
    const NodeSerializationPtr serialization = serializationOf(args);
    if (serialization) {
        const QString module = QString::fromStdString(serialization->pythonModule);
        // `plugs/Foo.py` splits into `plugs/` and `Foo.py`, which gives the ID `Foo`. Without a
        // slash, lastIndexOf() gives -1, so the directory is empty and the whole text is the file
        // name.
        const QString directory = module.left(module.lastIndexOf('/') + 1);
        const QString fileName = module.mid(directory.size());
        if (!module.isEmpty()) {
            AppInstance::setGroupLabelIDAndVersion(node, directory, fileName.left(fileName.lastIndexOf('.')));
        }
    } else if (args.getProperty<bool>(kCreateNodeArgsPropNoNodeGUI) ||
               args.getProperty<bool>(kCreateNodeArgsPropNodeGroupDisableCreateInitialNodes) ||
               isCreatingPythonGroup() || node->getEffectInstance()->getPluginID() != kPluginIdGroup) {
        // Whoever asked for such a group fills it, so it gets neither default ends nor the notice
        // below.
        return;
    } else {
        // This pointer shares ownership with the effect instance while pointing to its group side,
        // so the group cannot outlive its owner.
        createGroupEnds(NodeCollectionPtr(node->getEffectInstance(), node->isEffectGroup()));
    }
    _app.onGroupCreationFinished(node, serialization, args.getProperty<bool>(kCreateNodeArgsPropAutoConnect));
}

// Goes back through create(), so each end is a nested creation with its own entry in the list, and
// with interaction disabled.
void NodeFactory::createGroupEnds(const NodeCollectionPtr& group) {
    const auto createEnd = [&](const char* pluginID) {
        CreateNodeArgs args(pluginID, group);
        args.disableInteraction();
        return create(args);
    };
    const NodePtr output = createEnd(kPluginIdOutput);
    if (output) output->setLabel("Output");
    const NodePtr input = createEnd(kPluginIdInput);
    // Either end may have failed to be created, and an output that already has an input keeps it.
    if (!input || !output || output->getInput(0)) return;
    output->connectInput(input, 0);
    double x = 0, y = 0;
    output->getPosition(&x, &y);
    // The input takes the output's x and a y smaller by 100: an output at y = 250 puts it at y =
    // 150.
    input->setPosition(x, y + kGroupInputOffset);
}

}  // namespace Ombrix
