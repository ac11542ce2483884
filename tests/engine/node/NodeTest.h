#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/app/plugins/Plugin.h"
#include "engine/group/NodeGroup.h"
#include "engine/knobs/core/KnobFactory.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "engine/serialization/NodeSerialization.h"
#include "tests/engine/node/ProbeEffect.h"
#include "tests/support/EngineTest.h"

namespace Ombrix::Test {

/// Builds graphs of probes. Where a collection is null, the project is meant.
class NodeTest : public EngineTest {
protected:
    /// A group whose one input is not connected to its output.
    struct Group {
        NodePtr node;
        NodeCollectionPtr contents;
        NodePtr input;
        NodePtr output;
    };

    static ProbeSpec mergeSpec() { return {"Merge", {{"A", true}, {"B", true}, {"Mask", true, true}}}; }
    /// A filter with a mask and all the host's selectors.
    static ProbeSpec maskedSpec();

    NodePtr make(const ProbeSpec& spec = {}, const NodeCollectionPtr& collection = {});
    NodePtr makeBuiltin(const std::string& pluginID, const NodeCollectionPtr& collection = {});
    NodePtr makeNamed(const std::string& name);
    NodePtr makeSource(const RectD& region = RectD(0, 0, 16, 16));
    Group makeGroup(const NodeCollectionPtr& collection = {});
    /// A node outside any collection, as a Read node holds its decoder.
    NodePtr embedIn(const NodePtr& container);
    NodePtr restore(const NodeSerializationPtr& record, const NodeCollectionPtr& collection = {});

    /// Connects each node to the first input of the next.
    static void chain(const std::vector<NodePtr>& nodes);
    static std::vector<std::string> errorLog();

private:
    /// Throws when the node cannot be created.
    NodePtr create(CreateNodeArgs& args, const NodeCollectionPtr& collection);
};

inline ProbeEffect& probe(const NodePtr& node) {
    return dynamic_cast<ProbeEffect&>(*node->getEffectInstance());
}

/// Throws when the node has no such parameter.
template <typename K>
std::shared_ptr<K> param(const NodePtr& node, const std::string& name) {
    const auto knob = std::dynamic_pointer_cast<K>(node->getKnobByName(name));
    return knob ? knob : throw std::invalid_argument("No parameter " + name);
}

/// As connected, after checking that the GUI's copy agrees.
std::vector<NodePtr> inputsOf(const NodePtr& node);
std::vector<NodePtr> outputsOf(const NodePtr& node);

}  // namespace Ombrix::Test
