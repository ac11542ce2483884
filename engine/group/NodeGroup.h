#pragma once

#include <mutex>
#include <utility>
#include <vector>

#include "engine/effect/BuiltinEffect.h"
#include "engine/group/NodeCollection.h"
#include "engine/output/OutputEffectInstance.h"

namespace Ombrix {

class GroupInput;

/// The effect of a node that holds a graph. The GroupInput nodes inside are the node's inputs, in the order in which
/// they joined, and what feeds the first GroupOutput node is its output.
class NodeGroup : public BuiltinEffect<OutputEffectInstance>, public NodeCollection {
    Q_OBJECT

public:
    static EffectInstancePtr BuildEffect(const NodePtr& node) { return std::make_shared<NodeGroup>(node); }

    explicit NodeGroup(const NodePtr& node);
    ~NodeGroup() override;

    int getNInputs() const override;
    /// The GroupInput node's label, less a leading "input" in any letter case.
    std::string getInputLabel(int inputNb) const override;
    bool isInputOptional(int inputNb) const override;
    bool isInputMask(int inputNb) const override;

    /// Those of the node that renders the output, so that the group's parameters follow the render of its contents.
    double getCurrentTime() const override;
    ViewIdx getCurrentView() const override;

    void initializeKnobs() override;
    bool knobChanged(KnobI* knob, ValueChangedReasonEnum reason, ViewSpec view, double time,
                     bool originatedFromMainThread) override;
    void purgeCaches() override;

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
    /// The node outside the group that a GroupInput node stands for, or null. In the render copy, an Input node taken
    /// out of the group still stands for what it did, for a render under way that reads through it.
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

protected:
    /// For the nodes that are groups under another name.
    NodeGroup(const NodePtr& node, BuiltinIdentity identity);

private:
    bool isParameterName(const std::string& name) const override;
    NodePtr groupInputAt(int inputNb) const;
    std::shared_ptr<GroupInput> groupInputEffectAt(int inputNb) const;
    /// -1 when the node is none of the group's inputs.
    int indexOfGroupInput(const NodePtr& node) const;
    void refreshInputs();
    void notifyDownstream();
    /// Drops the entry of `node`, and those of nodes that are gone. Under the lock.
    void forgetRemovedInput(const NodePtr& node);

    /// Guards the lists, and is never held while a node is called, but for reads of the group node's connections
    /// and writes of their render copy, which call nobody.
    mutable std::mutex _endsMutex;
    std::vector<NodeWPtr> _inputs;
    std::vector<NodeWPtr> _outputs;
    /// An Input node taken out of the group, with what it stood for in the render copy (a node that a render under
    /// way holds back still reads through it) and in the GUI's, which feeds it again when it is brought back.
    struct RemovedInput {
        NodeWPtr node;
        NodeWPtr renderSource;
        NodeWPtr guiSource;
    };
    std::vector<RemovedInput> _removedInputs;
    bool _isDeactivatingGroup = false;
    bool _isActivatingGroup = false;
    bool _isEditable = true;
    KnobButtonPtr _exportAsPyPlugButton;
    KnobButtonPtr _convertToGroupButton;
};

}  // namespace Ombrix
