/*
 * Builds the small graphs that the node tests work on and reads back their wiring. The make
 * functions and restore fill in creation arguments and end in create, which chooses the collection
 * and turns a failed creation into an exception, so callers need no null check. A node made by
 * embedIn bypasses create, because it belongs to no collection.
 */
#include "tests/engine/node/NodeTest.h"

namespace Ombrix::Test {

namespace {

// Compares the two lists entry by entry, so order and repeats count. An input with nothing
// connected locks to null and keeps its place. A mismatch is reported without ending the test.
template <typename WeakNodes>
std::vector<NodePtr> agreedNodes(const WeakNodes& renderCopy, const WeakNodes& guiCopy) {
    std::vector<NodePtr> render, gui;
    for (const NodeWPtr& node : renderCopy) render.push_back(node.lock());
    for (const NodeWPtr& node : guiCopy) gui.push_back(node.lock());
    EXPECT_EQ(render, gui);
    return render;
}

}  // namespace

ProbeSpec NodeTest::maskedSpec() {
    ProbeSpec spec{"Probe", {{"Source"}, {"Mask", true, true}}};
    spec.hostSelectors = true;
    return spec;
}

NodePtr NodeTest::create(CreateNodeArgs& args, const NodeCollectionPtr& collection) {
    args.setProperty<NodeCollectionPtr>(kCreateNodeArgsPropGroupContainer, collection ? collection : project());
    // Keeps a new group empty, so that it holds just the Input and Output that makeGroup adds.
    args.setProperty(kCreateNodeArgsPropNodeGroupDisableCreateInitialNodes, true);
    const NodePtr node = app()->createNode(args);
    return node ? node : throw std::runtime_error("The node was not created");
}

NodePtr NodeTest::make(const ProbeSpec& spec, const NodeCollectionPtr& collection) {
    CreateNodeArgs args(ProbeEffect::registerPlugin(spec));
    return create(args, collection);
}

NodePtr NodeTest::makeBuiltin(const std::string& pluginID, const NodeCollectionPtr& collection) {
    CreateNodeArgs args(pluginID);
    return create(args, collection);
}

NodePtr NodeTest::makeNamed(const std::string& name) {
    CreateNodeArgs args(ProbeEffect::registerPlugin({}));
    args.setProperty(kCreateNodeArgsPropNodeInitialName, name);
    return create(args, nullptr);
}

NodePtr NodeTest::makeSource(const RectD& region) {
    ProbeSpec spec{"Source", {}};
    spec.region = region;
    return make(spec);
}

NodeTest::Group NodeTest::makeGroup(const NodeCollectionPtr& collection) {
    const NodePtr node = makeBuiltin(kPluginIdGroup, collection);
    // The group's effect is itself the collection. Were the cast to give null, create would put
    // both nodes below in the project.
    const auto contents = std::dynamic_pointer_cast<NodeGroup>(node->getEffectInstance());
    return {node, contents, makeBuiltin(kPluginIdInput, contents), makeBuiltin(kPluginIdOutput, contents)};
}

NodePtr NodeTest::embedIn(const NodePtr& container) {
    // Built and loaded by hand, with a null collection, since createNode is not involved. It uses
    // the same plugin as its container.
    const auto node = std::make_shared<Node>(app(), nullptr, container->getPlugin());
    CreateNodeArgs args;
    args.setProperty(kCreateNodeArgsPropOutOfProject, true);
    // The type is spelled out because the literal would otherwise be deduced as a character
    // pointer.
    args.setProperty<std::string>(kCreateNodeArgsPropNodeInitialName, "decoder");
    args.setProperty(kCreateNodeArgsPropMetaNodeContainer, container);
    node->load(args);
    return node;
}

NodePtr NodeTest::restore(const NodeSerializationPtr& record, const NodeCollectionPtr& collection) {
    CreateNodeArgs args(record->pluginID);
    args.setProperty(kCreateNodeArgsPropNodeSerialization, record);
    return create(args, collection);
}

void NodeTest::chain(const std::vector<NodePtr>& nodes) {
    // A failed ASSERT leaves only this function, and the calling test goes on. The index printed
    // is that of the node that refused its input.
    for (std::size_t i = 1; i < nodes.size(); ++i) ASSERT_TRUE(nodes[i]->connectInput(nodes[i - 1], 0)) << i;
}

std::vector<std::string> NodeTest::errorLog() {
    std::list<LogEntry> entries;
    appPTR->getErrorLog_mt_safe(&entries);
    std::vector<std::string> messages;
    for (const LogEntry& entry : entries) messages.push_back(entry.message.toStdString());
    return messages;
}

std::vector<NodePtr> inputsOf(const NodePtr& node) {
    return agreedNodes(node->getInputs(), node->getGuiInputs());
}

std::vector<NodePtr> outputsOf(const NodePtr& node) {
    return agreedNodes(node->getOutputs(), node->getGuiOutputs());
}

}  // namespace Ombrix::Test
