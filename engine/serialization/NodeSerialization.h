#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/EngineFwd.h"
#include "engine/image/ImagePlaneDesc.h"

namespace Ombrix {

class GroupKnobSerialization;
class RotoContextSerialization;
class TrackerContextSerialization;

/// The saved state of one node, as project files, presets and the clipboard hold it.
class NodeSerialization {
public:
    /// A null record, for a reader to fill.
    NodeSerialization() = default;

    /// Captures `capturedNode` as it is now; a null node gives a null record. Children are always captured with
    /// their inputs. Any thread.
    explicit NodeSerialization(const NodePtr& capturedNode, bool serializeInputs = true);

    /// True until the record holds a node.
    bool isNull = true;
    /// The captured node. Not saved.
    NodePtr node;

    std::string label;
    std::string scriptName;
    std::string cacheID;

    std::string pluginID;
    int pluginMajorVersion = -1;
    int pluginMinorVersion = -1;
    /// The script of a PyPlug that was not edited; empty otherwise.
    std::string pythonModule;
    unsigned int pythonModuleVersion = 0;

    /// The modified parameters, other than the user's own.
    std::list<KnobSerializationPtr> knobs;
    std::uint64_t knobsAge = 0;
    /// The pages that the user added, with their contents.
    std::list<std::shared_ptr<GroupKnobSerialization>> userPages;
    /// The script names of all pages, in display order.
    std::list<std::string> pagesOrder;
    std::list<ImagePlaneDesc> userComponents;

    /// Input key to the script name of the connected node. Node::getInputNumberFromLabel() resolves a key.
    std::map<std::string, std::string> inputs;
    /// What old files hold in place of `inputs`: one script name for each input number.
    std::vector<std::string> oldInputs;
    /// The fully qualified name of the node that this one is a clone of; empty when none.
    std::string masterNodeName;
    /// The script name of the multi-instance parent; empty when none.
    std::string multiInstanceParentName;

    /// Null when the node has no shapes.
    std::shared_ptr<RotoContextSerialization> rotoContext;
    /// Null when the node is no tracker.
    std::shared_ptr<TrackerContextSerialization> trackerContext;

    /// The members of a group, then the instances of a multi-instance parent.
    std::list<NodeSerializationPtr> children;
};

}  // namespace Ombrix
