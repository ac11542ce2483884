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
    return node && node->isActivated() ? new Effect(node) : nullptr;
}

std::list<Effect*> Group::getChildren() const {
    std::list<Effect*> children;
    const NodeCollectionPtr collection = _collection.lock();
    if (!collection) return children;
    for (const NodePtr& node : collection->getNodes()) {
        if (!node->isActivated() || !node->getParentMultiInstanceName().empty() || node->getIOContainer()) continue;
        children.push_back(new Effect(node));
    }
    return children;
}

}  // namespace Scripting
