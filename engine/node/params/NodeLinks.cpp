/*
 * Records which node a clone follows as a whole, and which single parameter dimensions follow
 * other nodes. The Node methods at the end turn slaving events into changes of that record and
 * then emit the signals that report them. A master of the whole node takes precedence: while one
 * is set, single links are neither added nor removed. Links hold weak pointers, so an entry whose
 * slave parameter is gone can stay in the list, but it is skipped when links are counted or
 * listed.
 */
#include "engine/node/params/NodeLinks.h"

#include <algorithm>
#include <unordered_set>

#include "engine/effect/EffectInstance.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/node/NodeImplementation.h"

namespace Ombrix {

NodePtr NodeLinks::master() const {
    std::lock_guard lock(_mutex);
    return _master.lock();
}

void NodeLinks::setMaster(const NodePtr& master) {
    std::lock_guard lock(_mutex);
    _master = master;
}

// The caller must hold _mutex, which is not recursive; the same goes for find().
bool NodeLinks::hasLinkTo(const NodePtr& masterNode) const {
    return std::any_of(_links.begin(), _links.end(), [&](const Node::KnobLink& link) {
        return !link.slave.expired() && link.masterNode.lock() == masterNode;
    });
}

NodeLinks::Links::iterator NodeLinks::find(const KnobIPtr& slave, int dimension, const NodePtr& masterNode) {
    return std::find_if(_links.begin(), _links.end(), [&](const Node::KnobLink& link) {
        return link.dimension == dimension && link.slave.lock() == slave && link.masterNode.lock() == masterNode;
    });
}

bool NodeLinks::add(const Node::KnobLink& link) {
    const NodePtr masterNode = link.masterNode.lock();
    std::lock_guard lock(_mutex);
    // Asked before the push, since the new link would otherwise count itself. With no link to a
    // node yet, linking dimension 0 returns true and linking dimension 1 after it returns false.
    const bool isFirst = !hasLinkTo(masterNode);
    if (find(link.slave.lock(), link.dimension, masterNode) == _links.end()) _links.push_back(link);
    return isFirst;
}

bool NodeLinks::remove(const KnobIPtr& slave, int dimension, const NodePtr& masterNode) {
    std::lock_guard lock(_mutex);
    const auto found = find(slave, dimension, masterNode);
    if (found == _links.end()) return false;
    // The first link to a node is the one that speaks for it: when it goes, another takes its place.
    const bool wasShown = std::none_of(_links.begin(), found, [&](const Node::KnobLink& link) {
        return !link.slave.expired() && link.masterNode.lock() == masterNode;
    });
    // Erasing invalidates the iterator that bounds the scan above, so the scan has to come first.
    _links.erase(found);
    return wasShown;
}

std::list<Node::KnobLink> NodeLinks::firstLinkPerNode() const {
    std::list<Node::KnobLink> first;
    std::unordered_set<NodePtr> seen;
    std::lock_guard lock(_mutex);
    for (const Node::KnobLink& link : _links) {
        // The insertion fails for a node already seen, so list order decides and the oldest live
        // link is the one kept.
        if (!link.slave.expired() && seen.insert(link.masterNode.lock()).second) first.push_back(link);
    }
    return first;
}

void Node::onAllKnobsSlaved(bool isSlave, KnobHolder* master) {
    const auto* masterEffect = isSlave ? dynamic_cast<EffectInstance*>(master) : nullptr;
    const NodePtr masterNode = masterEffect ? masterEffect->getNode() : nullptr;
    // Slaving to a holder that yields no node leaves the present master and its connections alone;
    // unslaving clears both.
    if (masterNode || !isSlave) {
        for (const QMetaObject::Connection& connection : std::exchange(_imp->masterConnections, {})) {
            disconnect(connection);
        }
        _imp->links.setMaster(masterNode);
    }
    if (masterNode) {
        _imp->masterConnections = {
            connect(masterNode.get(), &Node::deactivated, this, &Node::onMasterNodeDeactivated),
            connect(masterNode.get(), &Node::knobsAgeChanged, this, &Node::setKnobsAge),
            connect(masterNode.get(), &Node::previewImageChanged, this, &Node::refreshPreviewImage),
        };
    }
    Q_EMIT allKnobsSlaved(isSlave);
}

void Node::onKnobSlaved(const KnobIPtr& slave, const KnobIPtr& master, int dimension, bool isSlave) {
    if (getMasterNode()) return;
    const KnobHolder* holder = master ? master->getHolder() : nullptr;
    const NodePtr masterNode = holder ? holder->getOwnerNode() : nullptr;
    // A removal finds its entry only if the master parameter resolves to the same node as when the
    // link was added.
    const bool changed = isSlave ? _imp->links.add({slave, master, masterNode, dimension})
                                 : _imp->links.remove(slave, dimension, masterNode);
    if (changed) Q_EMIT knobsLinksChanged();
}

NodePtr Node::getMasterNode() const {
    return _imp->links.master();
}

void Node::getKnobsLinks(std::list<KnobLink>& links) const {
    links = _imp->links.firstLinkPerNode();
}

void Node::onMasterNodeDeactivated() {
    if (const EffectInstancePtr effect = getEffectInstance()) effect->unslaveAllKnobs();
}

}  // namespace Ombrix
