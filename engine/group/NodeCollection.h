#pragma once

#include <QString>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "engine/EngineFwd.h"

namespace Ombrix {

class NodeRegistry;

/// An ordered set of nodes and their owner: the top level of a project, or the inside of a group.
/// Queries may run on any thread and report nodes in the order in which they were added; whatever changes the
/// graph runs on the main thread. No lock is held while a node is called.
class NodeCollection {
public:
    /// `app` may be null.
    explicit NodeCollection(const AppInstancePtr& app);
    virtual ~NodeCollection();

    /// Null once the instance is gone.
    AppInstancePtr getApplication() const;

    void setNodeGraphPointer(NodeGraphI* graph) { _graph = graph; }
    void discardNodeGraphPointer() { _graph = nullptr; }
    /// Null in background mode, and until the GUI attaches a view.
    NodeGraphI* getNodeGraph() const { return _graph; }

    // Membership

    void addNode(const NodePtr& node);
    /// Does nothing when the node is not here.
    void removeNode(const Node* node);
    /// Keeps look-ups by name current. A node must call this whenever its script name or its cache identifier changed.
    void reindexNode(const Node* node);
    bool hasNodes() const;

    NodesList getNodes() const;
    /// Appends this collection's nodes, then the contents of its groups.
    void getNodes_recursive(NodesList& nodes, bool onlyActivated) const;
    void getActiveNodes(NodesList* nodes) const;
    /// Appends each active node, directly followed by its contents when it is a group.
    void getActiveNodesExpandGroups(NodesList* nodes) const;
    /// Appends the viewers, active or not, of this collection and its groups.
    void getViewers(std::list<ViewerInstance*>* viewers) const;
    /// Appends the active writers that are part of the project, groups included.
    void getWriters(std::list<OutputEffectInstance*>* writers) const;
    /// The most recently added node of that plug-in, or null.
    NodePtr getLastNode(const std::string& pluginID) const;
    bool isCacheIDAlreadyTaken(const std::string& cacheID) const;

    // Names

    /// Derives from `baseName` a script name that no node but `node` (which may be null) has here.
    /// With `appendDigit` the name ends in the first free number from 1. Throws std::runtime_error when the name is
    /// invalid, is that of a parameter of the enclosing group, or is taken and cannot or must not be renumbered.
    void checkNodeName(const Node* node, const std::string& baseName, bool appendDigit, bool errorIfExists,
                       std::string* nodeName) const;
    /// The script name of a new node of the plug-in with that label.
    void initNodeName(const std::string& pluginLabel, std::string* nodeName) const;
    bool checkIfNodeNameExists(const std::string& name, const Node* skip) const;
    bool checkIfNodeLabelExists(const std::string& label, const Node* skip) const;

    NodePtr getNodeByName(const std::string& name) const;
    /// Resolves a dotted path such as "Group1.Blur1". Null when there is no such node.
    NodePtr getNodeByFullySpecifiedName(const std::string& path) const;
    /// Split a dotted path at its first or last full stop. `remainder` is left alone when there is none.
    static void getNodeNameAndRemainder_LeftToRight(const std::string& fullName, std::string& name,
                                                    std::string& remainder);
    static void getNodeNameAndRemainder_RightToLeft(const std::string& fullName, std::string& name,
                                                    std::string& remainder);

    // Connections

    /// Connects `input` to input `inputNumber` of `output`. With `force`, what was connected there is moved onto
    /// `input`, or dropped when `input` is null or has no inputs. A refusal leaves the graph as it was.
    static bool connectNodes(int inputNumber, const NodePtr& input, const NodePtr& output, bool force = false);
    bool connectNodes(int inputNumber, const std::string& inputName, const NodePtr& output) const;
    /// With `autoReconnect`, the source of a one-input `input` takes its place.
    static bool disconnectNodes(const NodePtr& input, const NodePtr& output, bool autoReconnect = false);
    /// Wires a new node to the node that was selected when it was created.
    bool autoConnectNodes(const NodePtr& selected, const NodePtr& created);

    // Processing

    /// Whether any output here, in a group or in a precomp has render threads at work.
    bool hasNodeRendering() const;
    void quitAnyProcessingForAllNodes_blocking();
    void quitAnyProcessingForAllNodes_non_blocking();
    /// Stops all processing, waits, and destroys every node.
    void clearNodesBlocking();
    void clearNodesNonBlocking();

    /// These three do nothing in background mode.
    void refreshViewersAndPreviews();
    void refreshPreviews();
    void forceRefreshPreviews();

    /// The union of the bounds that the readers report. A bound that no reader reports is left as given.
    void recomputeFrameRangeForAllReaders(int* firstFrame, int* lastFrame) const;
    void forceComputeInputDependentDataOnAllTrees();
    /// Adds the calling thread's render arguments of every node that has some. Existing entries stay.
    void getParallelRenderArgs(std::map<NodePtr, ParallelRenderArgsPtr>& argsMap) const;

    // File paths

    /// Re-bases the file paths that start with the path variable, whose value is about to become `newProjectPath`.
    void fixRelativeFilePaths(const std::string& projectPathName, const std::string& newProjectPath, bool blockEval);
    /// Renames a path variable in every file path.
    void fixPathName(const std::string& oldName, const std::string& newName);

    /// Writes a Python plug-in that rebuilds this collection, and warns the user of what it cannot hold. Throws
    /// std::logic_error, leaving `output` alone, when a parameter is linked to one outside the collection.
    void exportGroupToPython(const QString& pluginID, const QString& pluginLabel, const QString& pluginDescription,
                             const QString& pluginIconPath, const QString& pluginGrouping, int version,
                             QString& output);

    // What a node tells the collection that holds it

    virtual void notifyNodeDeactivated(const NodePtr& /*node*/) {}
    virtual void notifyNodeActivated(const NodePtr& /*node*/) {}
    virtual void notifyInputOptionalStateChanged(const NodePtr& /*node*/) {}
    virtual void notifyInputMaskStateChanged(const NodePtr& /*node*/) {}
    /// The node's label changed.
    virtual void notifyNodeNameChanged(const NodePtr& /*node*/) {}

protected:
    /// Whether the owner has a parameter of that script name, which a node of the same name would hide in scripts.
    virtual bool isParameterName(const std::string& /*name*/) const { return false; }

private:
    void quitProcessing(bool blocking);
    void clearNodes(bool blocking);
    void requestPreviews(bool force);
    bool isInteractive() const;

    AppInstanceWPtr _app;
    NodeGraphI* _graph = nullptr;
    std::unique_ptr<NodeRegistry> _nodes;
};

}  // namespace Ombrix
