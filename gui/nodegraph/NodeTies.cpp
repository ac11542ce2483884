#include "gui/nodegraph/NodeTies.h"

#include <algorithm>

#include "engine/effect/EffectInstance.h"
#include "engine/group/NodeGroup.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/node/Node.h"

namespace Ombrix {

namespace {

/// The node and, for a group, the nodes inside it at any depth: they leave the graph with it.
void collect(const NodePtr& node, NodesList* out) {
    if (!node || std::find(out->begin(), out->end(), node) != out->end()) return;
    out->push_back(node);
    if (NodeGroup* group = node->isEffectGroup()) {
        for (const NodePtr& member : group->getNodes()) collect(member, out);
    }
}

}  // namespace

void NodeTies::record(const NodesList& nodes) {
    _links.clear();
    _clones.clear();
    NodesList all;
    for (const NodePtr& node : nodes) collect(node, &all);
    for (const NodePtr& node : all) {
        const EffectInstancePtr effect = node->isActivated() ? node->getEffectInstance() : nullptr;
        if (!effect) continue;
        for (const KnobIPtr& knob : effect->getKnobs_mt_safe()) {
            KnobI::ListenerDimsMap listeners;
            knob->getListeners(listeners);
            for (const auto& [weakListener, dimensions] : listeners) {
                const KnobIPtr listener = weakListener.lock();
                auto* holder = listener ? dynamic_cast<EffectInstance*>(listener->getHolder()) : nullptr;
                const NodePtr owner = holder ? holder->getNode() : nullptr;
                if (!owner || owner == node) continue;
                if (owner->getMasterNode() == node) {
                    const bool known = std::any_of(_clones.begin(), _clones.end(),
                                                   [&](const Clone& clone) { return clone.clone.lock() == owner; });
                    if (!known) _clones.push_back({owner, node});
                    continue;
                }
                for (int d = 0; d < listener->getDimension(); ++d) {
                    const std::pair<int, KnobIPtr> master = listener->getMaster(d);
                    if (master.second == knob) _links.push_back({listener, d, knob, master.first});
                }
            }
        }
    }
}

void NodeTies::restore() const {
    for (const Clone& entry : _clones) {
        const NodePtr clone = entry.clone.lock();
        const NodePtr master = entry.master.lock();
        const EffectInstancePtr cloneEffect = clone && clone->isActivated() ? clone->getEffectInstance() : nullptr;
        const EffectInstancePtr masterEffect = master && master->isActivated() ? master->getEffectInstance() : nullptr;
        if (cloneEffect && masterEffect && !cloneEffect->isSlave()) cloneEffect->slaveAllKnobs(masterEffect.get(), false);
    }
    for (const Link& link : _links) {
        const KnobIPtr slave = link.slave.lock();
        const KnobIPtr master = link.master.lock();
        if (slave && master && !slave->isSlave(link.dimension)) slave->slaveTo(link.dimension, master, link.masterDimension);
    }
}

}  // namespace Ombrix
