#pragma once

#include <mutex>
#include <vector>

#include "engine/group/NodeCollection.h"
#include "engine/output/OutputEffectInstance.h"

namespace Ombrix {

/// The effect of a node that holds a graph. The GroupInput nodes inside are the node's inputs, in the order in which
/// they joined, and what feeds the first GroupOutput node is its output.
class NodeGroup : public OutputEffectInstance, public NodeCollection {
    Q_OBJECT

public:
    static EffectInstance* BuildEffect(const NodePtr& node) { return new NodeGroup(node); }

    explicit NodeGroup(const NodePtr& node);
    ~NodeGroup() override;

    // The ends of the inner graph. Any thread. `useGui...` follows the links as the node graph shows them, which may
    // run ahead of those that a render in progress sees.

    /// Appends the GroupInput nodes that still exist.
    void getInputs(std::vector<NodePtr>* inputs, bool useGuiInputs) const;
    /// Appends the nodes that read a GroupInput node, once for each that they read.
    void getInputsOutputs(NodesList* nodes, bool useGuiInputs) const;
    /// The GroupOutput node, or null.
    NodePtr getOutputNode(bool useGuiOutputs) const;
    /// The node that renders the group's output, or null.
    NodePtr getOutputNodeInput(bool useGuiOutputs) const;
    /// The node outside the group that a GroupInput node stands for, or null.
    NodePtr getRealInputForInput(bool useGuiInputs, const NodePtr& groupInput) const;

    /// While one of these is set the whole group is being switched, and it keeps its inputs and outputs.
    bool getIsDeactivatingGroup() const { return _isDeactivatingGroup; }
    void setIsDeactivatingGroup(bool deactivating) { _isDeactivatingGroup = deactivating; }
    bool getIsActivatingGroup() const { return _isActivatingGroup; }
    void setIsActivatingGroup(bool activating) { _isActivatingGroup = activating; }

    /// Whether the GUI gives the contents a graph view.
    virtual bool isSubGraphUserVisible() const { return true; }
    bool isSubGraphEditable() const { return _isEditable; }
    void setSubGraphEditable(bool editable);

    /// Null before the parameters exist.
    KnobButtonPtr getExportAsPyPlugButton() const { return _exportAsPyPlugButton; }
    KnobButtonPtr getConvertToGroupButton() const { return _convertToGroupButton; }

    void notifyNodeDeactivated(const NodePtr& node) override;
    void notifyNodeActivated(const NodePtr& node) override;
    void notifyInputOptionalStateChanged(const NodePtr& node) override;
    void notifyInputMaskStateChanged(const NodePtr& node) override;
    void notifyNodeNameChanged(const NodePtr& node) override;

Q_SIGNALS:
    void graphEditableChanged(bool editable);

private:
    mutable std::mutex _endsMutex;
    std::vector<NodeWPtr> _inputs;
    std::vector<NodeWPtr> _outputs;
    bool _isDeactivatingGroup = false;
    bool _isActivatingGroup = false;
    bool _isEditable = true;
    KnobButtonPtr _exportAsPyPlugButton;
    KnobButtonPtr _convertToGroupButton;
};

}  // namespace Ombrix
