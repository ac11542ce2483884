#pragma once

#include <list>

#include "gui/GuiFwd.h"

namespace Ombrix {

/// The inputs that the A and B sides of viewers show, kept so that an undo that gives back the connections also gives
/// the sides back what they showed before. Main thread.
class ViewerSides {
public:
    /// Records the sides of the viewers of `collection` (those of its own, not of the groups within).
    void record(const NodeCollectionPtr& collection);
    /// Records the sides of one node when it is a viewer.
    void record(const NodePtr& node);
    /// Notes the sides that the recorded viewers show once the step is done. An undo that calls judgeLeft() before it
    /// changes anything then gives back, in restore(), only the sides that still showed that, and leaves one chosen
    /// since, by the user or a script, as it is.
    void recordLeft();
    void judgeLeft();
    /// Gives every recorded viewer the sides that it had when recorded, each side whose input is connected again (an
    /// undo gives back the connections, and the viewer's own choice of sides then differs). With `render`, a viewer
    /// whose sides changed draws again; otherwise the caller renders it.
    void restore(bool render) const;
    void clear() { _sides.clear(); }

private:
    struct Sides {
        NodeWPtr viewer;
        int a = -1;
        int b = -1;
        /// What the step left, once recordLeft() noted it; what the sides showed at judgeLeft(), and whether that was
        /// still what the step left.
        bool hasLeft = false;
        int leftA = -1;
        int leftB = -1;
        int chosenA = -1;
        int chosenB = -1;
        bool keptA = true;
        bool keptB = true;
    };
    std::list<Sides> _sides;
};

}  // namespace Ombrix
