#pragma once

#include <string>

#include "engine/serialization/NodeCollectionSerialization.h"

namespace Ombrix {

/// What a saved node is created from.
struct NodeSource {
    std::string pluginID;
    /// The node's contents come from a Python plug-in's script, not from the record.
    bool usesScript = false;
};

/// For a node that was made from a Python plug-in, looks for its script, and falls back to a plain group with the saved
/// contents. When the script's version has changed the user is asked, once per module: `decisions` keeps the answers.
NodeSource resolveNodeSource(const NodeSerialization& record, NodeCollectionSerialization::PyPlugDecisions& decisions);

}  // namespace Ombrix
