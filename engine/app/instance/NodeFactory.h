#pragma once

#include <QCoreApplication>
#include <atomic>
#include <string>
#include <vector>

#include "engine/EngineFwd.h"

namespace Ombrix {

/// Whether an OpenFX plug-in with these inputs has so many alike that the user picks among them, as on a viewer.
bool hasInspectorInputs(const std::vector<std::string>& inputClipNames);

/// Creates the nodes of one application instance. Creations nest: a group creates its ends, and a Python plug-in runs
/// a script that creates more. Main thread, but for the two queries.
class NodeFactory {
    Q_DECLARE_TR_FUNCTIONS(AppInstance)

public:
    /// The time during which a script builds nodes.
    class PythonGroupScope {
    public:
        /// The outermost scope decides, with `withoutGui`, whether the nodes get graph items.
        PythonGroupScope(NodeFactory& factory, bool withoutGui);
        ~PythonGroupScope();
        PythonGroupScope(const PythonGroupScope&) = delete;
        PythonGroupScope& operator=(const PythonGroupScope&) = delete;

    private:
        NodeFactory& _factory;
    };

    explicit NodeFactory(AppInstance& app) : _app(app) {}

    /// See AppInstance::createNode().
    NodePtr create(CreateNodeArgs& args);

    const NodesList& nodesBeingCreated() const { return _nodesBeingCreated; }
    bool isCreatingPythonGroup() const { return _pythonGroupDepth > 0; }
    bool isCreatingNodeTree() const { return _nodeTreeDepth > 0; }
    void setIsCreatingNodeTree(bool creating);

private:
    /// Lists a node among those being created.
    class AddCreateNode_RAII {
    public:
        AddCreateNode_RAII(NodeFactory& factory, const NodePtr& node);
        ~AddCreateNode_RAII() { _nodes.erase(_entry); }
        AddCreateNode_RAII(const AddCreateNode_RAII&) = delete;
        AddCreateNode_RAII& operator=(const AddCreateNode_RAII&) = delete;

    private:
        NodesList& _nodes;
        NodesList::iterator _entry;
    };

    std::string translatePluginID(CreateNodeArgs& args) const;
    Plugin* findPlugin(CreateNodeArgs& args) const;
    bool describe(Plugin& plugin, const CreateNodeArgs& args) const;
    NodePtr instantiate(Plugin& plugin, const CreateNodeArgs& args);
    void askAboutSetup(const Plugin& plugin) const;
    bool load(const NodePtr& node, NodeCollection& collection, const CreateNodeArgs& args) const;
    bool createGui(const NodePtr& node, const CreateNodeArgs& args) const;
    void completeGroup(const NodePtr& node, const CreateNodeArgs& args);
    void createGroupEnds(const NodeCollectionPtr& group);
    NodeCollectionPtr targetCollection(const CreateNodeArgs& args) const;
    /// Tries the invalid expressions again, unless a project is loading: it sets expressions once all its nodes exist.
    void recheckExpressions();

    NodePtr createPyPlug(const Plugin& plugin, const CreateNodeArgs& args);
    NodePtr createPyPlugContainer(const Plugin& plugin, const CreateNodeArgs& args);
    bool runPyPlugScript(const Plugin& plugin, const NodePtr& container);

    AppInstance& _app;
    NodesList _nodesBeingCreated;
    std::atomic<int> _pythonGroupDepth{0};
    std::atomic<int> _nodeTreeDepth{0};
    /// A node was made within the tree being created, and its end tries the invalid expressions again.
    std::atomic<bool> _recheckAfterTree{false};
    bool _suppressNodeGui = false;
};

}  // namespace Ombrix
