/*
 * Records the project nodes of a collection, and hands saved records to CollectionRestore to
 * recreate them.
 */
#include "engine/serialization/NodeCollectionSerialization.h"

#include "engine/group/CollectionRestore.h"
#include "engine/group/NodeCollection.h"
#include "engine/node/Node.h"
#include "engine/serialization/NodeSerialization.h"

namespace Ombrix {

void NodeCollectionSerialization::initialize(const NodeCollection& collection) {
    NodesList active;
    collection.getActiveNodes(&active);
    nodes.clear();
    for (const NodePtr& node : active) {
        // An instance is skipped because captureChildren() stores it under its parent; listing it
        // here too would record it twice.
        if (!node->getParentMultiInstance() && node->isPartOfProject()) nodes.push_back(std::make_shared<NodeSerialization>(node));
    }
}

bool NodeCollectionSerialization::restoreFromSerialization(const std::list<NodeSerializationPtr>& records,
                                                           const NodeCollectionPtr& collection,
                                                           PyPlugDecisions* decisions,
                                                           const std::function<bool()>& stopped) {
    const AppInstancePtr app = collection->getApplication();
    // A collection without an application has nothing to restore into, which counts as success. In
    // the other case `decisions` is dereferenced and must not be null.
    return !app || CollectionRestore(*app, *decisions, stopped).run(records, collection);
}

}  // namespace Ombrix
