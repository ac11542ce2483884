/*
 * Moves nodes, with all they contain, between their records and an archive. The serialize() for a
 * node runs through its elements in file order, with a version test for each one that some files
 * lack, and reaches itself again through the children. Records from before script names are
 * brought up to date at the end, once every name in them has been read. When writing, the same
 * path runs with the current version.
 */
#include <algorithm>
#include <stdexcept>

#include "engine/app/PluginIds.h"
#include "engine/python/ScriptNames.h"
#include "engine/serialization/archive/Records.h"

namespace Ombrix {

namespace {

/// Up to this version nodes had labels only, and referred to each other by them.
constexpr unsigned int kLastVersionWithoutScriptNames = 6;

template <typename Archive>
void identity(Archive& archive, NodeSerialization& node, unsigned int version) {
    element(archive, "Plugin_label", node.label);
    // Older records lack the script name, which deriveScriptNames() then makes from the label.
    if (version > kLastVersionWithoutScriptNames) element(archive, "Plugin_script_name", node.scriptName);
    element(archive, "Plugin_id", node.pluginID);
    // The plug-in ID has to be transferred before this test. In versions 8 to 12 only groups have
    // the module elements; from 13 on every node has them.
    if (version >= 13 || (version >= 8 && node.pluginID == kPluginIdGroup)) {
        element(archive, "PythonModule", node.pythonModule);
        // Versions 8 to 10 stored the module without its version, which is then taken as 1.
        node.pythonModuleVersion = version >= 11 ? transfer(archive, "PythonModuleVersion", node.pythonModuleVersion) : 1;
    }
    element(archive, "Plugin_major_version", node.pluginMajorVersion);
    element(archive, "Plugin_minor_version", node.pluginMinorVersion);
}

/// A flag, then the record when there is one.
template <typename Archive, typename Record>
void optionalRecord(Archive& archive, const char* flagName, const char* name, std::shared_ptr<Record>& record) {
    // When the flag is false no record follows, and the pointer is left as it is.
    if (transfer(archive, flagName, record != nullptr)) sharedRecord(archive, name, record);
}

void deriveScriptNames(NodeSerialization& node) {
    // The label itself is kept for display. References are converted in the same way as the names
    // they point to, so that they still match. Only `oldInputs` needs this, since `inputs` is not
    // filled in such old versions.
    node.scriptName = node.label;
    const auto makeFriendly = [](std::string& name) { name = Python::makeNameScriptFriendly(name); };
    makeFriendly(node.scriptName);
    makeFriendly(node.masterNodeName);
    makeFriendly(node.multiInstanceParentName);
    std::for_each(node.oldInputs.begin(), node.oldInputs.end(), makeFriendly);
}

}  // namespace

template <typename Archive>
void serialize(Archive& archive, ImagePlaneDesc& plane, unsigned int version) {
    std::string id = plane.getPlaneID();
    std::string label = plane.getPlaneLabel();
    std::string channelsLabel = plane.getChannelsLabel();
    std::vector<std::string> channels = plane.getChannels();
    if (version >= 2) {
        element(archive, "PlaneID", id);
        element(archive, "PlaneLabel", label);
        element(archive, "ChannelsLabel", channelsLabel);
        collection(archive, "Channels", channels);
    } else {
        // Version 1 had a single name for the plane, which serves as both its ID and its label.
        label = id = transfer<std::string>(archive, "Layer");
        collection(archive, "Components", channels);
        // Here the channels' label follows the channels, while in version 2 it precedes them.
        element(archive, "CompName", channelsLabel);
    }
    // The plane is rebuilt from the locals, which when writing only carried its values to the
    // archive.
    if constexpr (kIsReading<Archive>) plane = ImagePlaneDesc(id, label, channelsLabel, channels);
}

template <typename Archive>
void serialize(Archive& archive, NodeSerialization& node, unsigned int version) {
    // Tested before any element is read, because the layout of a newer version is unknown here.
    if (version > boost::serialization::version<NodeSerialization>::value) {
        throw std::invalid_argument(
            "The project you're trying to load contains data produced by a more recent version of Ombrix, which makes "
            "it unreadable");
    }
    // Covers the whole call, including the children below, which re-enter this function.
    const NestingGuard nesting;

    identity(archive, node, version);
    sharedRecords(archive, "KnobsCount", "item", node.knobs);
    if (version >= 9) {
        // Up to version 8 the inputs are a plain list by number, not a map. Versions 7 and 8 thus
        // have script names but still fill `oldInputs`.
        collection(archive, "Inputs_map", node.inputs);
    } else {
        collection(archive, "Inputs_map", node.oldInputs);
    }
    element(archive, "KnobsAge", node.knobsAge);
    element(archive, "MasterNode", node.masterNodeName);
    if constexpr (kIsReading<Archive>) node.isNull = false;

    if (version >= 2) optionalRecord(archive, "HasRotoContext", "RotoContext", node.rotoContext);
    // The tests follow the order in the file, not the order of the versions. This element came
    // with version 15 but sits before those of version 3, and moving it would make files
    // unreadable.
    if (version >= 15) optionalRecord(archive, "HasTrackerContext", "TrackerContext", node.trackerContext);
    if (version >= 3) element(archive, "MultiInstanceParent", node.multiInstanceParentName);
    if (version >= 4) sharedRecords(archive, "UserPagesCount", "item", node.userPages);
    if (version >= 14) {
        // Page names are plain strings, so they are written one by one rather than as shared
        // records.
        countedItems(archive, "PagesCount", node.pagesOrder, [&](std::string& name) { element(archive, "name", name); });
    }
    if (version >= 5) sharedRecords(archive, "Children", "item", node.children);
    if (version >= 10) collection(archive, "UserComponents", node.userComponents);
    if (version >= 12) element(archive, "CacheID", node.cacheID);

    // Must stay after the master, parent and input names have been read, as it converts them in
    // place.
    if (version <= kLastVersionWithoutScriptNames) deriveScriptNames(node);
}

template <typename Archive>
void serialize(Archive& archive, NodeCollectionSerialization& record, unsigned int /*version*/) {
    // Only the nodes directly in the collection are listed; deeper ones come with their parents'
    // records.
    sharedRecords(archive, "NodesCount", "item", record.nodes);
}

OMBRIX_INSTANTIATE_RECORD(ImagePlaneDesc);
OMBRIX_INSTANTIATE_RECORD(NodeSerialization);
OMBRIX_INSTANTIATE_RECORD(NodeCollectionSerialization);

}  // namespace Ombrix
