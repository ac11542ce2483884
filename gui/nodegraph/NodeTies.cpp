#include "gui/nodegraph/NodeTies.h"

#include <algorithm>

#include "engine/app/AppInstance.h"
#include "engine/effect/EffectInstance.h"
#include "engine/group/NodeGroup.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/knobs/core/KnobScriptOwner.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "engine/roto/model/RotoContext.h"
#include "engine/roto/model/RotoDrawableItem.h"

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

/// Makes `clone` a clone of `master`, after letting go of another master it follows. A clone taken out of the graph
/// (deleted, or its creation undone) is tied all the same: it followed the master when it went, and comes back
/// following it.
void tieClone(const NodePtr& clone, const NodePtr& master) {
    const EffectInstancePtr cloneEffect = clone ? clone->getEffectInstance() : nullptr;
    const EffectInstancePtr masterEffect = master && master->isActivated() ? master->getEffectInstance() : nullptr;
    if (!cloneEffect || !masterEffect) return;
    if (cloneEffect->isSlave()) {
        if (clone->getMasterNode() == master) return;
        cloneEffect->unslaveAllKnobs();
    }
    cloneEffect->slaveAllKnobs(masterEffect.get(), false);
}

/// Links `dimension` of `slave` to `masterDimension` of `master`, after letting go of another parameter it follows.
void tieLink(const KnobIPtr& slave, int dimension, const KnobIPtr& master, int masterDimension) {
    if (!slave || !master || dimension >= slave->getDimension() || masterDimension >= master->getDimension()) return;
    if (slave->isSlave(dimension)) {
        const std::pair<int, KnobIPtr> current = slave->getMaster(dimension);
        if (current.second == master && current.first == masterDimension) return;
        slave->unSlave(dimension, true);
    }
    slave->slaveTo(dimension, master, masterDimension);
}

/// Makes `alias` an alias of `master`, after letting go of another parameter it is an alias of.
void tieAlias(const KnobIPtr& alias, const KnobIPtr& master) {
    if (!alias || !master) return;
    const KnobIPtr current = alias->getAliasMaster();
    if (current == master) return;
    if (current) alias->setKnobAsAliasOfThis(current, false);
    alias->setKnobAsAliasOfThis(master, true);
}

/// Ties `slave` to `master` as `link` recorded: as an alias, or one dimension to one dimension.
template <typename Link>
void tie(const Link& link, const KnobIPtr& slave, const KnobIPtr& master) {
    if (link.dimension < 0) {
        tieAlias(slave, master);
    } else {
        tieLink(slave, link.dimension, master, link.masterDimension);
    }
}

/// The parameter of `copy` that stands for `knob` of `original`, the node it copies: the one of the same name, of the
/// node itself or, for a roto item's parameter, of the item of the same name in the copy's roto context. Null when the
/// copy has none.
KnobIPtr counterpartIn(const Node& copy, const Node& original, const KnobIPtr& knob) {
    if (knob->getHolder()) {
        const EffectInstancePtr effect = copy.getEffectInstance();
        return effect ? effect->getKnobByName(knob->getName()) : nullptr;
    }
    const RotoContextPtr from = original.getRotoContext();
    const RotoContextPtr to = copy.getRotoContext();
    if (!from || !to) return nullptr;
    const RotoDrawableItemPtr item = from->getItemOwningKnob(*knob);
    if (!item) return nullptr;
    const auto counterpart = std::dynamic_pointer_cast<RotoDrawableItem>(to->getItemByName(item->getScriptName()));
    return counterpart ? counterpart->getKnobByName(knob->getName()) : nullptr;
}

/// Every node of `collection` and of the groups inside it, in the graph or taken out of it.
void collectAll(const NodeCollection& collection, NodesList* out) {
    for (const NodePtr& node : collection.getNodes()) {
        if (!node) continue;
        out->push_back(node);
        if (NodeGroup* group = node->isEffectGroup()) collectAll(*group, out);
    }
}

}  // namespace

NodePtr nodeOwningKnob(const KnobIPtr& knob) {
    if (!knob) return nullptr;
    if (auto* holder = dynamic_cast<EffectInstance*>(knob->getHolder())) return holder->getNode();
    const std::shared_ptr<const KnobScriptOwnerI> owner = knob->getHolder() ? nullptr : knob->getScriptOwner();
    const std::shared_ptr<const KnobHolder> scriptHolder = owner ? owner->getScriptHolder() : nullptr;
    const auto* effect = dynamic_cast<const EffectInstance*>(scriptHolder.get());
    return effect ? effect->getNode() : nullptr;
}

void NodeTies::record(const NodesList& nodes) {
    _links.clear();
    _clones.clear();
    NodesList all;
    for (const NodePtr& node : nodes) collect(node, &all);
    const auto knownClone = [this](const NodePtr& node) {
        return std::any_of(_clones.begin(), _clones.end(),
                           [&](const Clone& clone) { return clone.clone.lock() == node; });
    };
    // A clone is known by its master, whether it is in the graph or not, and whether its parameters listen to the
    // master's (a clone made in the graph) or were linked by a record (the copy of a clone, the clone of a group's
    // node): the master's going lets go of it all the same.
    const AppInstancePtr app = all.empty() ? nullptr : all.front()->getApp();
    if (const ProjectPtr project = app ? app->getProject() : nullptr) {
        NodesList everyone;
        collectAll(*project, &everyone);
        for (const NodePtr& node : everyone) {
            const NodePtr master = node->getMasterNode();
            if (!master || master == node || knownClone(node)) continue;
            if (std::find(all.begin(), all.end(), master) != all.end()) _clones.push_back({node, master, false, {}});
        }
    }
    for (const NodePtr& node : all) {
        const EffectInstancePtr effect = node->isActivated() ? node->getEffectInstance() : nullptr;
        if (!effect) continue;
        // The parameters of the node's roto items, in every layer, are followed as its own are.
        KnobsVec knobs = effect->getKnobs_mt_safe();
        if (const RotoContextPtr context = node->getRotoContext()) {
            const KnobsVec own = context->getItemsKnobs();
            knobs.insert(knobs.end(), own.begin(), own.end());
        }
        for (const KnobIPtr& knob : knobs) {
            KnobI::ListenerDimsMap listeners;
            knob->getListeners(listeners);
            for (const auto& [weakListener, dimensions] : listeners) {
                const KnobIPtr listener = weakListener.lock();
                const NodePtr owner = nodeOwningKnob(listener);
                if (!owner || owner == node) continue;
                if (owner->getMasterNode() == node) {
                    if (!knownClone(owner)) _clones.push_back({owner, node, false, {}});
                    continue;
                }
                if (listener->getAliasMaster() == knob) {
                    _links.push_back({listener, -1, knob, -1, node, false, {}, -1});
                    continue;
                }
                for (int d = 0; d < listener->getDimension(); ++d) {
                    const std::pair<int, KnobIPtr> master = listener->getMaster(d);
                    if (master.second == knob) _links.push_back({listener, d, knob, master.first, node, false, {}, -1});
                }
            }
        }
    }
}

void NodeTies::restore() const {
    for (const Clone& entry : _clones) tieClone(entry.clone.lock(), entry.master.lock());
    for (const Link& link : _links) tie(link, link.slave.lock(), link.master.lock());
}

void NodeTies::noteLeft() {
    for (Link& link : _links) {
        const KnobIPtr slave = link.slave.lock();
        if (link.dimension < 0) {
            link.noted = true;
            link.left = slave ? slave->getAliasMaster() : nullptr;
            link.leftDimension = -1;
            continue;
        }
        const std::pair<int, KnobIPtr> master =
            slave && link.dimension < slave->getDimension() ? slave->getMaster(link.dimension)
                                                            : std::pair<int, KnobIPtr>(-1, nullptr);
        link.noted = true;
        link.left = master.second;
        link.leftDimension = master.second ? master.first : -1;
    }
    for (Clone& entry : _clones) {
        const NodePtr clone = entry.clone.lock();
        entry.noted = true;
        entry.left = clone ? clone->getMasterNode() : nullptr;
    }
}

void NodeTies::forgetChangedSince() {
    _links.remove_if([](const Link& link) {
        if (!link.noted) return false;
        const KnobIPtr slave = link.slave.lock();
        if (!slave || link.dimension >= slave->getDimension()) return true;
        if (link.dimension < 0) {
            // An alias that went is given back only to a parameter that no one tied since.
            const KnobIPtr alias = slave->getAliasMaster();
            if (alias != link.left.lock()) return true;
            for (int d = 0; !alias && d < slave->getDimension(); ++d) {
                if (slave->isSlave(d)) return true;
            }
            return false;
        }
        const std::pair<int, KnobIPtr> master = slave->getMaster(link.dimension);
        return master.second != link.left.lock() || (master.second && master.first != link.leftDimension);
    });
    _clones.remove_if([](const Clone& entry) {
        const NodePtr clone = entry.clone.lock();
        return entry.noted && (!clone || clone->getMasterNode() != entry.left.lock());
    });
}

void NodeTies::moveOnto(const std::map<NodePtr, NodePtr>& copies) const {
    const auto copyOf = [&](const NodePtr& node) -> NodePtr {
        const auto found = node ? copies.find(node) : copies.end();
        return found != copies.end() && found->second && found->second->isActivated() ? found->second : nullptr;
    };
    // A tie held by a node that is replaced too goes to its copy: copies follow copies.
    const auto holderOf = [&](const NodePtr& node) -> NodePtr {
        if (!node) return nullptr;
        if (copies.count(node)) return copyOf(node);
        return node->isActivated() ? node : nullptr;
    };
    for (const Clone& entry : _clones) {
        const NodePtr clone = holderOf(entry.clone.lock());
        if (const NodePtr copy = copyOf(entry.master.lock()); copy && clone) tieClone(clone, copy);
    }
    for (const Link& link : _links) {
        const KnobIPtr slave = link.slave.lock();
        const KnobIPtr master = link.master.lock();
        const NodePtr copy = copyOf(link.masterNode.lock());
        const NodePtr slaveNode = slave ? nodeOwningKnob(slave) : nullptr;
        const NodePtr holder = holderOf(slaveNode);
        const NodePtr masterNode = link.masterNode.lock();
        if (!master || !copy || !holder || !masterNode) continue;
        const KnobIPtr follower = holder == slaveNode ? slave : counterpartIn(*holder, *slaveNode, slave);
        if (const KnobIPtr copied = counterpartIn(*copy, *masterNode, master); copied && follower) {
            tie(link, follower, copied);
        }
    }
}

}  // namespace Ombrix
