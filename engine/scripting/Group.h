#pragma once

#include <list>

#include <QString>

#include "engine/EngineFwd.h"

namespace Scripting {

class Effect;

/// A script's handle on a collection of nodes: the project's top level or a group node's inside. Holds it weakly;
/// once it is gone lookups answer null and lists are empty.
class Group {
public:
    Group();
    virtual ~Group();
    Group(const Group&) = delete;
    Group& operator=(const Group&) = delete;

    void init(const Ombrix::NodeCollectionPtr& collection);

    /// The activated node of that dot-separated path into nested groups, as a new `Effect`; null without one, and
    /// for the nodes that another node makes for its own use.
    Effect* getNode(const QString& fullySpecifiedName) const;
    /// A new `Effect` per activated node, in the collection's order, leaving out the nodes inside a reader or
    /// writer, the nodes that another node makes for its own use (a roto node's merges) and the children of
    /// multi-instance nodes. The caller owns them.
    std::list<Effect*> getChildren() const;

private:
    Ombrix::NodeCollectionWPtr _collection;
};

}  // namespace Scripting
