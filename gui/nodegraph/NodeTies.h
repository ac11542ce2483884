#pragma once

#include <list>
#include <map>

#include "engine/EngineFwd.h"

namespace Ombrix {

/// The node whose parameter `knob` is: a roto item's parameters, which have no holder of their own, are its roto
/// node's. Null for a parameter of no node.
NodePtr nodeOwningKnob(const KnobIPtr& knob);

/// What taking nodes out of the graph unties: the clones of those nodes and the parameters of other nodes linked to
/// theirs let go of them, keeping their values. Recorded before the nodes go, and tied again once they are back, so
/// that undoing a removal (or redoing a paste) gives the same graph. Main thread.
class NodeTies {
public:
    /// Forgets what was recorded and records the ties of `nodes` and, for groups, of the nodes inside them.
    void record(const NodesList& nodes);
    /// Ties again each recorded clone and link whose nodes and parameters are all still there, letting go first of
    /// whatever they were tied to since (`forgetChangedSince` keeps a tie that a script made since instead).
    void restore() const;
    /// For nodes replaced by copies of them (`copies` maps each node to its copy): ties each recorded clone and link
    /// of one of them to its copy instead, so that they follow the copy; a clone or a parameter that is replaced too
    /// has its copy follow.
    void moveOnto(const std::map<NodePtr, NodePtr>& copies) const;
    /// Notes what each recorded clone and link follows now, at the end of a step.
    void noteLeft();
    /// Forgets each recorded clone and link that no longer follows what `noteLeft` saw, so that `restore` leaves
    /// it as a script tied or untied it since. Called before the step is taken back.
    void forgetChangedSince();

private:
    /// A parameter linked to a parameter of one of the nodes: one dimension, or all of them as its alias
    /// (`dimension` -1).
    struct Link {
        KnobIWPtr slave;
        int dimension = 0;
        KnobIWPtr master;
        int masterDimension = 0;
        NodeWPtr masterNode;
        /// What the parameter followed when the step ended, once noted.
        bool noted = false;
        KnobIWPtr left;
        int leftDimension = -1;
    };
    /// A clone of one of the nodes.
    struct Clone {
        NodeWPtr clone;
        NodeWPtr master;
        bool noted = false;
        NodeWPtr left;
    };
    std::list<Link> _links;
    std::list<Clone> _clones;
};

}  // namespace Ombrix
