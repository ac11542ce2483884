/*
 * Ties a multi-instance child to its parent, which is known by name first and by pointer once
 * fetchParentMultiInstancePointer() has found it in the same group. Both sides hold weak pointers.
 */
#include <algorithm>

#include "engine/group/NodeCollection.h"
#include "engine/node/NodeImplementation.h"

namespace Ombrix {

bool Node::isMultiInstance() const {
    return _imp->family.isParent;
}

std::string Node::getParentMultiInstanceName() const {
    return _imp->family.parentName;
}

NodePtr Node::getParentMultiInstance() const {
    return _imp->family.parent.lock();
}

void Node::getChildrenMultiInstance(NodesList* nodes) const {
    // get() copies the list, so the children are called without its lock.
    for (const NodeWPtr& entry : _imp->family.children.get()) {
        NodePtr child = entry.lock();
        if (child && child->getEffectInstance()) nodes->push_back(std::move(child));
    }
}

void Node::fetchParentMultiInstancePointer() {
    const NodeCollectionPtr group = getGroup();
    // A parent already found ends this, so repeated calls add the child and the connection once.
    if (!group || _imp->family.parentName.empty() || getParentMultiInstance()) return;
    const NodePtr parent = group->getNodeByName(_imp->family.parentName);
    if (!parent || parent.get() == this) return;

    const NodePtr self = shared_from_this();
    _imp->family.parent = parent;
    stateOf(*parent).family.children.write([&](std::vector<NodeWPtr>& children) { children.push_back(self); });
    connect(parent.get(), &Node::inputChanged, this, &Node::onParentMultiInstanceInputChanged);
}

}  // namespace Ombrix
