// The text form of copied nodes on the system clipboard, and what it may carry that runs.

#include "gui/nodegraph/NodeClipBoardArchive.h"

#include <algorithm>
#include <cmath>

#include "engine/app/PluginIds.h"
#include "engine/knobs/value/Knob.h"
#include "engine/node/params/NodePage.h"
#include "engine/serialization/KnobSerialization.h"
#include "engine/serialization/NodeSerialization.h"
#include "engine/serialization/RotoSerialization.h"
#include "engine/serialization/TrackerSerialization.h"
#include "engine/serialization/archive/Records.h"
#include "gui/app/NodeClipBoard.h"
#include "gui/panes/ProjectGuiSerialization.h"

// Laid out with the other GUI records of the project file.
OMBRIX_ARCHIVE_RECORD(NodeGuiSerialization, 6)

namespace Ombrix {

namespace {

/// The root item of the archive.
struct ClipboardRecord {
    NodeClipBoard& clipboard;

    template <typename Archive>
    void serialize(Archive& archive, unsigned int /*version*/) {
        int count = transfer<int>(archive, "NbNodes", int(clipboard.nodes.size()));
        if constexpr (kIsReading<Archive>) {
            clipboard.nodes.clear();
            clipboard.nodesUI.clear();
            if (count < 0) throwDamagedArchive("NbNodes");
            for (int i = 0; i < count; ++i) {
                auto node = std::make_shared<NodeSerialization>();
                auto ui = std::make_shared<NodeGuiSerialization>();
                element(archive, "Node", *node);
                element(archive, "NodeUI", *ui);
                clipboard.nodes.push_back(node);
                clipboard.nodesUI.push_back(ui);
            }
        } else {
            auto ui = clipboard.nodesUI.begin();
            for (auto node = clipboard.nodes.begin(); node != clipboard.nodes.end(); ++node, ++ui) {
                element(archive, "Node", **node);
                element(archive, "NodeUI", **ui);
            }
        }
    }
};

/// Whether a node item's record places and sizes it where a graph can hold it. Text from outside may carry any
/// number: a position or size beyond this reach puts the node where no view shows it, or overflows the sums that
/// centre the pasted nodes on the pointer.
bool withinReach(const NodeGuiSerialization& ui) {
    constexpr double kFarthest = 1e9;
    const auto near = [](double value) { return std::isfinite(value) && std::abs(value) <= kFarthest; };
    return near(ui.posX) && near(ui.posY) && near(ui.width) && near(ui.height) &&
           std::all_of(ui.children.begin(), ui.children.end(),
                       [](const std::shared_ptr<NodeGuiSerialization>& child) { return !child || withinReach(*child); });
}

}  // namespace

std::string writeNodeClipBoard(const NodeClipBoard& clipboard) {
    auto& writable = const_cast<NodeClipBoard&>(clipboard);
    return writeXmlArchive([&](XmlWriter& archive) {
        ClipboardRecord record{writable};
        archive << boost::serialization::make_nvp("Clipboard", record);
        // After the nodes, where a reader that knows only them stops.
        archive << boost::serialization::make_nvp("SourceGroup", writable.sourceGroup);
    });
}

void readNodeClipBoard(const std::string& text, NodeClipBoard& clipboard) {
    NodeClipBoard read;
    readXmlArchive(text, [&](XmlReader& archive) {
        ClipboardRecord record{read};
        archive >> boost::serialization::make_nvp("Clipboard", record);
        // A text of an older writer ends with the nodes, which came from the top.
        const std::size_t end = text.rfind("</Clipboard>");
        if (end != std::string::npos && text.find("<SourceGroup", end) != std::string::npos) {
            archive >> boost::serialization::make_nvp("SourceGroup", read.sourceGroup);
        }
    });
    if (read.nodes.size() != read.nodesUI.size()) throwDamagedArchive("Clipboard");
    for (const NodeSerializationPtr& node : read.nodes) {
        if (!node || node->pluginID.empty()) throwDamagedArchive("Node");
    }
    for (const auto& ui : read.nodesUI) {
        if (!ui || !withinReach(*ui)) throwDamagedArchive("NodeUI");
    }
    clipboard = std::move(read);
}

namespace {

bool holdsPython(const KnobSerializationBase& record) {
    if (const auto* group = dynamic_cast<const GroupKnobSerialization*>(&record)) {
        return std::any_of(group->children.begin(), group->children.end(),
                           [](const KnobSerializationBasePtr& child) { return child && holdsPython(*child); });
    }
    const auto* knob = dynamic_cast<const KnobSerialization*>(&record);
    if (!knob) return false;
    for (const ValueSerialization& value : knob->values) {
        if (!value.expression.empty()) return true;
    }
    const auto text = std::dynamic_pointer_cast<KnobStringBase>(knob->knob);
    return text && !text->getValue().empty() && isNodeCallbackParam(knob->getName());
}

template <typename Knobs>
bool anyKnobHoldsPython(const Knobs& knobs) {
    return std::any_of(knobs.begin(), knobs.end(), [](const auto& knob) { return knob && holdsPython(*knob); });
}

/// The parameters of a shape or a stroke, and of the items inside a layer, at any depth.
bool holdsPython(const RotoItemSerialization& item) {
    if (const auto* layer = dynamic_cast<const RotoLayerSerialization*>(&item)) {
        return std::any_of(layer->children.begin(), layer->children.end(),
                           [](const auto& child) { return child && holdsPython(*child); });
    }
    const auto* drawable = dynamic_cast<const RotoDrawableItemSerialization*>(&item);
    return drawable && anyKnobHoldsPython(drawable->knobs);
}

/// Whether the node is a pre-comp that names a project: making it loads that project, whose expressions and
/// callbacks then run.
bool loadsProject(const NodeSerialization& node) {
    if (node.pluginID != kPluginIdPrecomp) return false;
    return std::any_of(node.knobs.begin(), node.knobs.end(), [](const KnobSerializationBasePtr& record) {
        const auto* knob = dynamic_cast<const KnobSerialization*>(record.get());
        const auto file = knob ? std::dynamic_pointer_cast<KnobStringBase>(knob->knob) : nullptr;
        return file && knob->getName() == "projectFilename" && !file->getValue().empty();
    });
}

bool holdsPython(const NodeSerialization& node) {
    // The parameters of shapes and tracks take expressions as the node's own do.
    const bool inShapes = node.rotoContext && holdsPython(node.rotoContext->baseLayer);
    const bool inTracks =
        node.trackerContext && std::any_of(node.trackerContext->tracks.begin(), node.trackerContext->tracks.end(),
                                           [](const TrackSerialization& track) { return anyKnobHoldsPython(track.knobs); });
    // A group that names the script of a Python plug-in runs that script, wherever it lies, to describe itself.
    return !node.pythonModule.empty() || loadsProject(node) || anyKnobHoldsPython(node.knobs) ||
           anyKnobHoldsPython(node.userPages) ||
           inShapes || inTracks ||
           std::any_of(node.children.begin(), node.children.end(),
                       [](const NodeSerializationPtr& child) { return child && holdsPython(*child); });
}

}  // namespace

bool holdsPython(const NodeClipBoard& clipboard) {
    return std::any_of(clipboard.nodes.begin(), clipboard.nodes.end(),
                       [](const NodeSerializationPtr& node) { return node && holdsPython(*node); });
}

}  // namespace Ombrix
