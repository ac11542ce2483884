/*
 * Makes a graph of nodes act as a single effect. The Input nodes inside stand for the group node's
 * inputs by their place in `_inputs`, and whatever feeds the first Output node is the result. When
 * such an end node joins or leaves, the notify methods edit the lists under `_endsMutex`, then
 * have the group node rebuild its inputs and tell the nodes downstream. Renders and the GUI read
 * the same lists but follow separate copies of the connections, so the place in the list and the
 * slot in each copy have to be kept in step.
 */
#include "engine/group/NodeGroup.h"

#include <algorithm>

#include "engine/knobs/core/KnobFactory.h"
#include "engine/knobs/types/KnobButton.h"
#include "engine/knobs/types/KnobPage.h"
#include "engine/node/Node.h"
#include "engine/node/graph/ConnectionEdits.h"
#include "engine/node/graph/GroupRedirection.h"
#include "engine/nodes/utility/GroupEnds.h"

namespace Ombrix {

namespace {

BuiltinIdentity groupIdentity() {
    return {kPluginIdGroup, "Group",
            "Use this to nest multiple nodes into a single node. The original nodes will be replaced by the Group node "
            "and its content is available in a separate NodeGraph tab. You can add user parameters to the Group node "
            "which can drive parameters of nodes nested within the Group. To specify the outputs and inputs of the "
            "Group node, you may add multiple Input node within the group and exactly 1 Output node."};
}

// Also false for a node that has no effect yet, as a cast of null gives null.
template <typename Effect>
bool runs(const NodePtr& node) {
    return dynamic_cast<Effect*>(node->getEffectInstance().get()) != nullptr;
}

int indexIn(const std::vector<NodeWPtr>& nodes, const NodePtr& node) {
    const auto found =
        std::find_if(nodes.begin(), nodes.end(), [&](const NodeWPtr& other) { return other.lock() == node; });
    // The test for a null node matters: an expired entry locks to null and would otherwise match
    // it.
    return !node || found == nodes.end() ? -1 : found - nodes.begin();
}

}  // namespace

NodeGroup::NodeGroup(const NodePtr& node) : NodeGroup(node, groupIdentity()) {}

NodeGroup::NodeGroup(const NodePtr& node, BuiltinIdentity identity)
    : BuiltinEffect(node, std::move(identity)), NodeCollection(node ? node->getApp() : nullptr) {}

NodeGroup::~NodeGroup() = default;

int NodeGroup::getNInputs() const {
    const std::lock_guard lock(_endsMutex);
    return _inputs.size();
}

// The result is a strong reference, so the node stays alive for the caller once the mutex is
// released. A number out of range gives null, which the label, optional and mask queries turn into
// an empty string or false.
NodePtr NodeGroup::groupInputAt(int inputNb) const {
    const std::lock_guard lock(_endsMutex);
    return inputNb >= 0 && inputNb < static_cast<int>(_inputs.size()) ? _inputs[inputNb].lock() : nullptr;
}

int NodeGroup::indexOfGroupInput(const NodePtr& node) const {
    const std::lock_guard lock(_endsMutex);
    return indexIn(_inputs, node);
}

std::string NodeGroup::getInputLabel(int inputNb) const {
    const NodePtr input = groupInputAt(inputNb);
    if (!input) return {};
    const QString prefix = "input";
    const QString label = QString::fromStdString(input->getLabel_mt_safe());
    // "InputMask" becomes "Mask" and "input1" becomes "1", while "Source" stays as it is.
    return (label.startsWith(prefix, Qt::CaseInsensitive) ? label.mid(prefix.size()) : label).toStdString();
}

bool NodeGroup::isInputOptional(int inputNb) const {
    const auto input = groupInputEffectAt(inputNb);
    return input && input->isOptional();
}

bool NodeGroup::isInputMask(int inputNb) const {
    const auto input = groupInputEffectAt(inputNb);
    return input && input->isMask();
}

std::shared_ptr<GroupInput> NodeGroup::groupInputEffectAt(int inputNb) const {
    const NodePtr input = groupInputAt(inputNb);
    // The unchecked cast relies on `notifyNodeActivated`, which adds a node to `_inputs` only
    // after checking that its effect is a GroupInput.
    return input ? std::static_pointer_cast<GroupInput>(input->getEffectInstance()) : nullptr;
}

double NodeGroup::getCurrentTime() const {
    const NodePtr output = getOutputNodeInput(false);
    const EffectInstancePtr effect = output ? output->getEffectInstance() : nullptr;
    // The fallback names the base class because a plain call would come back to this override and
    // never end. When the inner node is itself a group, its own override looks one level further
    // in.
    return effect ? effect->getCurrentTime() : EffectInstance::getCurrentTime();
}

ViewIdx NodeGroup::getCurrentView() const {
    const NodePtr output = getOutputNodeInput(false);
    const EffectInstancePtr effect = output ? output->getEffectInstance() : nullptr;
    return effect ? effect->getCurrentView() : EffectInstance::getCurrentView();
}

void NodeGroup::initializeKnobs() {
    const KnobPagePtr page = getKnobByNameAndType<KnobPage>("Node");
    const auto addButton = [&](const char* name, const QString& label, const QString& hint) {
        KnobButtonPtr button = KnobFactory::createKnob<KnobButton>(this, label);
        button->setName(name);
        button->setHintToolTip(hint);
        // Without a "Node" page the buttons still exist and work as members; they are just not
        // placed on a page.
        if (page) page->addKnob(button);
        return button;
    };
    _exportAsPyPlugButton =
        addButton("exportAsPyPlug", tr("Export as PyPlug"),
                  tr("Export this group as a Python group script (PyPlug) that can be shared and/or "
                     "later on re-used as a plug-in."));
    _convertToGroupButton = addButton("convertToGroup", tr("Convert to Group"),
                                      tr("Converts this node to a Group: the internal node-graph and the user "
                                         "parameters will become editable"));
    // Hidden from the start; code that wants to offer the conversion reaches it through
    // `getConvertToGroupButton`.
    _convertToGroupButton->setSecret(true);
}

bool NodeGroup::knobChanged(KnobI* knob, ValueChangedReasonEnum /*reason*/, ViewSpec /*view*/, double /*time*/,
                            bool /*originatedFromMainThread*/) {
    if (knob == _exportAsPyPlugButton.get()) {
        // Without a GUI nothing is exported, yet the click still counts as handled.
        if (const NodeGuiIPtr gui = getNode()->getNodeGui()) gui->exportGroupAsPythonScript();
    } else if (knob == _convertToGroupButton.get()) {
        getNode()->setPyPlugEdited(true);
    } else {
        return false;
    }
    return true;
}

void NodeGroup::purgeCaches() {
    for (const NodePtr& node : getNodes()) {
        // The call is virtual, so a group nested in this one purges its own contents in turn.
        if (const EffectInstancePtr effect = node->getEffectInstance()) effect->purgeCaches();
    }
}

bool NodeGroup::isParameterName(const std::string& name) const {
    // Lets `checkNodeName` refuse a node name that a parameter of this group already has.
    return getKnobByName(name) != nullptr;
}

void NodeGroup::getInputs(std::vector<NodePtr>* inputs, bool /*useGuiInputs*/) const {
    const std::lock_guard lock(_endsMutex);
    for (const NodeWPtr& input : _inputs) {
        // Expired entries are skipped here but counted by `getNInputs`, so a position in this
        // result need not be an input number.
        if (NodePtr alive = input.lock()) inputs->push_back(std::move(alive));
    }
}

void NodeGroup::getInputsOutputs(NodesList* nodes, bool useGuiInputs) const {
    std::vector<NodePtr> inputs;
    // The inputs are copied out first, so the mutex is free again by the time the nodes are asked
    // for their readers.
    getInputs(&inputs, useGuiInputs);
    for (const NodePtr& input : inputs) {
        NodesWList readers;
        input->getOutputs_mt_safe(readers);
        for (const NodeWPtr& reader : readers) {
            if (NodePtr alive = reader.lock()) nodes->push_back(std::move(alive));
        }
    }
}

NodePtr NodeGroup::getOutputNode(bool /*useGuiOutputs*/) const {
    const std::lock_guard lock(_endsMutex);
    // Further Output nodes wait in the list in the order they joined. When the first is removed,
    // the next one becomes the group's output.
    return _outputs.empty() ? nullptr : _outputs.front().lock();
}

NodePtr NodeGroup::getOutputNodeInput(bool useGuiOutputs) const {
    const NodePtr output = getOutputNode(useGuiOutputs);
    if (!output) return nullptr;
    return useGuiOutputs ? output->getGuiInput(0) : output->getInput(0);
}

NodePtr NodeGroup::getRealInputForInput(bool useGuiInputs, const NodePtr& groupInput) const {
    const NodePtr node = getNode();
    if (!node || !groupInput) return nullptr;
    NodePtr input;
    {
        // The place and the slot it names are read as one, as an Input node that goes changes both.
        const std::lock_guard lock(_endsMutex);
        // The place in `_inputs` is also the slot on the group node: the Input node at place 1
        // stands for whatever feeds slot 1.
        if (const int inputNb = indexIn(_inputs, groupInput); inputNb != -1) {
            // The else branch below is for renders only. The GUI copy gets null for an Input node
            // that has been taken out.
            input = useGuiInputs ? node->getRealGuiInput(inputNb) : node->getRealInput(inputNb);
        } else if (!useGuiInputs) {
            const auto removed = std::find_if(_removedInputs.begin(), _removedInputs.end(),
                                              [&](const auto& entry) { return entry.node.lock() == groupInput; });
            if (removed != _removedInputs.end()) input = removed->renderSource.lock();
        }
    }
    // Done after the mutex is released, since following redirections could lead back into this
    // group and the mutex can't be locked twice by one thread.
    return resolveInputRedirection(std::move(input), useGuiInputs ? ConnectionCopy::Gui : ConnectionCopy::Render);
}

void NodeGroup::setSubGraphEditable(bool editable) {
    _isEditable = editable;
    // Emitted on every call, even when the value stays the same.
    Q_EMIT graphEditableChanged(editable);
}

void NodeGroup::notifyNodeActivated(const NodePtr& node) {
    const bool isInput = runs<GroupInput>(node);
    // While the whole group is being switched on, its ends are still listed from before, so
    // nothing has to be added.
    if (_isActivatingGroup || !(isInput || runs<GroupOutput>(node))) return;
    const NodePtr groupNode = getNode();
    // An Input node brought back (the undo of its removal) comes as the group's last input, fed again by what fed the
    // input that it stood for. A group that is out of the graph meanwhile keeps that input, as any node out of the
    // graph keeps its inputs, and reads it again when it comes back.
    int inputNb = -1;
    NodePtr formerSource;
    {
        const std::lock_guard lock(_endsMutex);
        std::vector<NodeWPtr>& ends = isInput ? _inputs : _outputs;
        // A node that is already listed isn't added again, which would give the group a second
        // input for it.
        if (indexIn(ends, node) == -1) {
            ends.push_back(node);
            const auto removed = std::find_if(_removedInputs.begin(), _removedInputs.end(),
                                              [&](const RemovedInput& entry) { return entry.node.lock() == node; });
            if (isInput && removed != _removedInputs.end()) {
                // Has to be read before `forgetRemovedInput` erases the entry that `removed`
                // points to.
                formerSource = removed->guiSource.lock();
                // With inputs A, B and C, taking A out and bringing it back gives B, C, A, so A
                // returns as input 2 and not as input 0.
                inputNb = static_cast<int>(ends.size()) - 1;
            }
        }
        forgetRemovedInput(node);
    }
    // Comes before the reconnection, so that the group node has taken in the new input by the time
    // its slot is used.
    if (isInput) refreshInputs();
    // The former source is used only if it still exists and is active, and only while the slot is
    // empty, so a link made in the meantime is kept.
    if (groupNode && formerSource && formerSource->isActivated() && !groupNode->getRealGuiInput(inputNb)) {
        groupNode->connectInput(formerSource, inputNb);
    }
    notifyDownstream();
}

void NodeGroup::notifyNodeDeactivated(const NodePtr& node) {
    if (_isDeactivatingGroup) return;
    const NodePtr groupNode = getNode();
    int inputNb = -1;
    {
        // A render finds the group input that an Input node stands for by the node's place: the later places and
        // their slots of the render copy move down in one step, and a render that still reads through the node
        // keeps what it stood for.
        const std::lock_guard lock(_endsMutex);
        inputNb = indexIn(_inputs, node);
        std::vector<NodeWPtr>& ends = inputNb != -1 ? _inputs : _outputs;
        // A node that is neither an input nor an output is in neither list, and nothing is erased
        // for it.
        const int index = indexIn(ends, node);
        if (index != -1) ends.erase(ends.begin() + index);
        if (groupNode && inputNb != -1) {
            forgetRemovedInput(node);
            // Both sources must be read before their slots go, as the slot number then belongs to
            // the next input. Say A, B and C are fed by X, Y and Z. Removing B stores Y and leaves
            // A and C with X and Z, so C, now at place 1, still reads Z. The old entry is dropped
            // first, which keeps one entry per node.
            _removedInputs.push_back({node, groupNode->getRealInput(inputNb), groupNode->getRealGuiInput(inputNb)});
            removeInputSlotInCopy(*groupNode, ConnectionCopy::Render, inputNb);
        }
    }
    // The GUI copy is changed after the mutex is released, because only writes to the render copy
    // are allowed under it.
    if (groupNode && inputNb != -1) removeInputSlotInCopy(*groupNode, ConnectionCopy::Gui, inputNb);
    // Waits until the list and both copies have lost the input, so that the rebuild sees the same
    // count everywhere.
    if (inputNb != -1) refreshInputs();
    notifyDownstream();
}

void NodeGroup::forgetRemovedInput(const NodePtr& node) {
    _removedInputs.erase(std::remove_if(_removedInputs.begin(), _removedInputs.end(),
                                        [&](const RemovedInput& entry) {
                                            const NodePtr removed = entry.node.lock();
                                            // Entries whose node no longer exists go as well,
                                            // which keeps the list from growing with each deleted
                                            // Input node.
                                            return !removed || removed == node;
                                        }),
                         _removedInputs.end());
}

void NodeGroup::notifyInputOptionalStateChanged(const NodePtr& /*node*/) {
    // The flag itself isn't stored here: `isInputOptional` reads it from the Input node, and
    // `isInputMask` does the same for masks.
    refreshInputs();
}

void NodeGroup::notifyInputMaskStateChanged(const NodePtr& /*node*/) {
    refreshInputs();
}

void NodeGroup::notifyNodeNameChanged(const NodePtr& node) {
    // Only the name of an Input node shows on the outside, as the label of an input; other renames
    // are ignored.
    if (indexOfGroupInput(node) != -1) refreshInputs();
}

void NodeGroup::refreshInputs() {
    if (const NodePtr node = getNode()) node->initializeInputs();
}

void NodeGroup::notifyDownstream() {
    const NodePtr node = getNode();
    if (!node) return;
    std::map<NodePtr, int> outputs;
    node->getOutputsConnectedToThisNode(&outputs);
    // The number passed on is the reader's own input, the one through which it reads this group.
    for (const auto& [output, inputNb] : outputs) output->onInputChanged(inputNb, true);
}

}  // namespace Ombrix
