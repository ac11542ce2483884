#include "engine/scripting/Group.h"

#include "engine/group/NodeCollection.h"
#include "engine/node/Node.h"
#include "engine/scripting/Effect.h"
#include "engine/scripting/ScriptText.h"

namespace Scripting {

using namespace Ombrix;

Group::Group() = default;

Group::~Group() = default;

void Group::init(const NodeCollectionPtr& collection) {
    _collection = collection;
}

Effect* Group::getNode(const QString& fullySpecifiedName) const {
    const NodeCollectionPtr collection = _collection.lock();
    if (!collection) return nullptr;
    const NodePtr node = collection->getNodeByFullySpecifiedName(toUtf8(fullySpecifiedName));
    return node && node->isActivated() && node->isPartOfProject() ? new Effect(node) : nullptr;
}

std::list<Effect*> Group::getChildren() const {
    std::list<Effect*> children;
    const NodeCollectionPtr collection = _collection.lock();
    if (!collection) return children;
    for (const NodePtr& node : collection->getNodes()) {
        // Nodes that other nodes make for their own use (a roto node's merges, a reader's decoder) are theirs to
        // wire and delete: a script that removed one would leave its owner holding a dead node.
        if (!node->isActivated() || !node->isPartOfProject() || !node->getParentMultiInstanceName().empty() ||
            node->getIOContainer())
            continue;
        children.push_back(new Effect(node));
    }
    return children;
}

}  // namespace Scripting
