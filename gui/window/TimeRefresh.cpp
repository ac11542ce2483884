/*
 * Collects the parameter holders behind a panel. A node's panel is followed to its node item, the
 * node and the effect, then to the node's children; another panel gives its own holder. A null
 * panel, or a missing link on the way to the effect, yields an empty list.
 */
#include "gui/window/TimeRefresh.h"

#include "engine/effect/EffectInstance.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/node/Node.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panel/DockablePanel.h"
#include "gui/panel/NodeSettingsPanel.h"

namespace Ombrix {

std::vector<KnobHolder*> holdersToRefresh(DockablePanel* panel) {
    std::vector<KnobHolder*> holders;
    if (!panel) return holders;
    auto* settings = dynamic_cast<NodeSettingsPanel*>(panel);
    if (!settings) {
        if (panel->getHolder()) holders.push_back(panel->getHolder());
        return holders;
    }
    // A node's panel whose node item or node went is skipped.
    const NodeGuiPtr item = settings->getNodeGui();
    const NodePtr node = item ? item->getNode() : NodePtr();
    if (!node || !node->getEffectInstance()) return holders;
    // The list holds raw pointers and keeps no effect alive, so it is good only while the effects
    // exist.
    holders.push_back(node->getEffectInstance().get());
    NodesList children;
    node->getChildrenMultiInstance(&children);
    for (const NodePtr& child : children) {
        // A child without an effect is left out, so positions in the list need not match those in
        // children.
        if (child && child->getEffectInstance()) holders.push_back(child->getEffectInstance().get());
    }
    return holders;
}

}  // namespace Ombrix
