#pragma once

#include <QString>
#include <functional>
#include <list>
#include <vector>

#include "engine/EngineFwd.h"
#include "engine/serialization/NodeCollectionSerialization.h"

namespace Ombrix {

struct NodeSource;

/// One rebuild of a collection from saved nodes. All nodes are created and connected first, groups included, and only
/// then linked, so that a link may lead anywhere in the load. Main thread.
class CollectionRestore {
public:
    using Records = std::list<NodeSerializationPtr>;

    CollectionRestore(AppInstance& app, NodeCollectionSerialization::PyPlugDecisions& decisions,
                      std::function<bool()> stopped = {})
        : _app(app), _decisions(decisions), _stopped(std::move(stopped)) {}

    /// False when something was lost, which the error log tells, or when the restore was stopped.
    bool run(const Records& records, const NodeCollectionPtr& collection);

private:
    struct Restored {
        NodePtr node;
        const NodeSerialization* record;
    };

    /// The nodes that one list of records gave.
    struct Level {
        NodeCollectionPtr collection;
        std::vector<Restored> nodes;
    };

    void createLevel(const Records& records, const NodeCollectionPtr& collection);
    NodePtr createNode(const NodeSerializationPtr& record, const NodeSource& source, const NodeCollectionPtr& collection);
    NodePtr createMissingParent(const NodeSerialization& child, const NodeCollectionPtr& collection);
    void checkVersion(const Node& node, const NodeSerialization& record);
    void restoreMaster(const Restored& restored);
    void restoreKnobLinks(const Level& level);
    void fail(const QString& message);
    /// Whether the caller stopped the restore; once it did, it stays stopped.
    bool isStopped();

    AppInstance& _app;
    NodeCollectionSerialization::PyPlugDecisions& _decisions;
    /// Inner levels before those that hold them.
    std::vector<Level> _levels;
    bool _isComplete = true;
    std::function<bool()> _stopped;
    bool _isStopped = false;
};

}  // namespace Ombrix
