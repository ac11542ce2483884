#pragma once

#include <QCoreApplication>
#include <QUndoCommand>
#include <list>
#include <string>
#include <vector>

#include "engine/EngineFwd.h"
#include "engine/roto/model/RotoContext.h"
#include "gui/GuiFwd.h"

namespace Ombrix {

/// Loads presets into a node: the first record's parameter values, links and expressions in place of the node's own.
/// For a multi-instance node each further record becomes a new instance, made by the first redo, in place of the
/// instances it had. A tracker's tracks and a roto's shapes are the records' in place of its own, the same objects at
/// each redo and undo. The node's own state is captured by the first redo, and undo gives it back, links, former
/// instances and tracks included; undo and redo leave the tracks and shapes that a script added or took away between
/// the steps, and the parameters that a script set. The instances that the command holds removed go with it. A first
/// redo that cannot load the records throws, with the node given back its own state. Main thread.
class LoadNodePresetsCommand : public QUndoCommand {
    Q_DECLARE_TR_FUNCTIONS(LoadNodePresetsCommand)

public:
    LoadNodePresetsCommand(const NodeGuiPtr& node, const std::list<NodeSerializationPtr>& serializations,
                           QUndoCommand* parent = nullptr);
    ~LoadNodePresetsCommand() override;
    void undo() override;
    void redo() override;

private:
    /// `target`, but for the parameters that a script set since the last step, which left them as in `left`, and those
    /// that the presets do not change: these keep what they hold now.
    NodeSerialization sinceLastStep(const NodeGui& item, const NodeSerialization& target,
                                    const NodeSerialization& left) const;

    NodeGuiWPtr _node;
    std::list<NodeWPtr> _oldChildren;
    std::list<NodeWPtr> _newChildren;
    std::list<NodeSerializationPtr> _newSerializations;
    std::list<NodeSerializationPtr> _oldSerialization;
    /// The node's own state as the first redo left it.
    NodeSerializationPtr _given;
    std::vector<TrackMarkerPtr> _tracksBefore;
    std::vector<TrackMarkerPtr> _tracksLoaded;
    std::vector<RotoItemPtr> _shapesBefore;
    std::vector<RotoItemPtr> _shapesLoaded;
    /// The tracks and shapes that the last step left and that a script took away before the next one, which leaves
    /// them out.
    std::vector<TrackMarkerPtr> _tracksGone;
    std::vector<RotoItemPtr> _shapesGone;
    /// The links to the parameters of the shapes out of the node, tied again when their shapes come back.
    RotoContext::FollowerLinks _shapeFollowers;
    std::vector<std::string> _userKnobsBefore;
    /// The user parameters that the first redo made, in the order made.
    std::vector<std::string> _userKnobsAdded;
    /// The parameters of those names that the last redo made: the only ones that undo takes away, and those that the
    /// steps made on them reach again once the next redo made them anew.
    std::vector<KnobIWPtr> _userKnobsMade;
    bool _firstRedoCalled = false;
    bool _isRedone = false;
};

}  // namespace Ombrix
