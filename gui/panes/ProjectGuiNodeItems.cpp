// How the GUI section reaches the node items of the graphs: the default hooks of ProjectGui::items().

#include <algorithm>
#include <cmath>

#include "engine/group/NodeGroup.h"
#include "engine/knobs/types/KnobString.h"
#include "engine/node/Node.h"
#include "gui/nodegraph/BackdropGui.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panes/ProjectGui.h"
#include "gui/panes/ProjectGuiSerialization.h"
#include "gui/window/Gui.h"

namespace Ombrix {

namespace {

std::shared_ptr<NodeGui> itemOf(const NodePtr& node) {
    return node ? std::dynamic_pointer_cast<NodeGui>(node->getNodeGui()) : std::shared_ptr<NodeGui>();
}

bool captureNode(const NodePtr& node, NodeGuiSerialization* record) {
    const std::shared_ptr<NodeGui> item = itemOf(node);
    if (!item || !item->isVisible()) return false;
    item->serialize(record);
    record->children.clear();
    if (auto* group = dynamic_cast<NodeGroup*>(node->getEffectInstance().get())) {
        NodesList inner;
        group->getActiveNodes(&inner);
        for (const NodePtr& child : inner) {
            auto childRecord = std::make_shared<NodeGuiSerialization>();
            if (captureNode(child, childRecord.get())) record->children.push_back(childRecord);
        }
    }
    return true;
}

/// Farther out than any graph places a node, and well inside what the graph's view can still scroll to.
constexpr double kFarthest = 1e7;

bool isReachable(double value) {
    return std::isfinite(value) && std::fabs(value) <= kFarthest;
}

void restoreNode(const NodePtr& node, const NodeGuiSerialization& record) {
    const std::shared_ptr<NodeGui> item = itemOf(node);
    if (!item) return;
    // A damaged or crafted place (not a number, or out of every view) would leave the node out of the user's reach:
    // it stays where it was made.
    if (isReachable(record.posX) && isReachable(record.posY)) item->refreshPosition(record.posX, record.posY, true);
    if (record.previewEnabled != node->isPreviewEnabled()) item->togglePreview();
    if (record.colorWasFound && dynamic_cast<BackdropGui*>(item.get()) && isReachable(record.width) &&
        isReachable(record.height) && record.width >= 0 && record.height >= 0) {
        item->resize(static_cast<int>(record.width), static_cast<int>(record.height), true, false);
    }
    if (record.selected && item->getDagGui()) item->getDagGui()->selectNode(item, true);
}

/// A colour component as stored, brought into the range a colour takes; one that is no number is dark.
double component(double value) {
    return std::isfinite(value) ? std::clamp(value, 0., 1.) : 0.;
}

/// A backdrop of an old project, which kept backdrops apart from the nodes: its place, size, colour and text.
void restoreOldBackdrop(const NodePtr& node, const NodeBackdropSerialization& record) {
    const std::shared_ptr<NodeGui> item = itemOf(node);
    auto* backdrop = dynamic_cast<BackdropGui*>(item.get());
    if (!backdrop) return;
    if (isReachable(record.posX) && isReachable(record.posY)) item->refreshPosition(record.posX, record.posY, true);
    if (record.width > 0 && record.height > 0 && record.width <= kFarthest && record.height <= kFarthest) {
        item->resize(record.width, record.height, false, false);
    }
    item->setCurrentColor(QColor::fromRgbF(component(record.r), component(record.g), component(record.b)));
    // The text goes into the backdrop's own label parameter, which keeps it for the next save; while the project
    // loads, the parameter tells no one of the change, so the item is shown it.
    const auto saved = record.label ? std::dynamic_pointer_cast<KnobString>(record.label->getKnob()) : nullptr;
    const auto live = std::dynamic_pointer_cast<KnobString>(node->getKnobByName("Label"));
    if (saved && live) {
        live->setValue(saved->getValue(0));
        backdrop->refreshTextLabelFromKnob();
    }
}

/// Every visible item of the project's graphs, groups included.
void forEachItem(const NodeCollection& collection, const std::function<void(NodeGui&)>& action) {
    NodesList nodes;
    collection.getActiveNodes(&nodes);
    for (const NodePtr& node : nodes) {
        if (const std::shared_ptr<NodeGui> item = itemOf(node)) action(*item);
        if (auto* group = dynamic_cast<NodeGroup*>(node->getEffectInstance().get())) forEachItem(*group, action);
    }
}

}  // namespace

void installNodeItemHooks(ProjectGuiItems& items) {
    items.captureNode = captureNode;
    items.restoreNode = restoreNode;
    items.setNodeColor = [](const NodePtr& node, float r, float g, float b) {
        if (const auto item = itemOf(node)) item->setCurrentColor(QColor::fromRgbF(component(r), component(g), component(b)));
    };
    items.setOverlayColor = [](const NodePtr& node, double r, double g, double b) {
        if (const auto item = itemOf(node)) {
            item->setOverlayColor(QColor::fromRgbF(component(r), component(g), component(b)));
        }
    };
    items.restoreOldBackdrop = restoreOldBackdrop;
    items.openSettingsPanel = [](const NodePtr& node) {
        if (const auto item = itemOf(node)) item->setVisibleSettingsPanel(true);
    };
}

void refreshNodeItems(const NodeCollection& project) {
    forEachItem(project, [](NodeGui& item) {
        item.refreshEdges();
        item.refreshKnobLinks();
    });
}

void clearGraphSelection(Gui* gui) {
    if (auto* graph = gui ? dynamic_cast<NodeGraph*>(gui->findExistingTab("nodeGraph")) : nullptr) {
        graph->clearSelection();
    }
}

}  // namespace Ombrix
