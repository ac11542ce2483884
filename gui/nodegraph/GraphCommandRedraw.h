#pragma once

#include <list>

#include "engine/EngineFwd.h"

namespace Ombrix {

/// What a graph command does once it has changed the graph: the viewers that show the nodes it touched render their
/// frame again, each once, and the application saves automatically. Main thread.
class GraphCommandRedraw {
public:
    /// Adds the viewers that `node` reaches as it is connected now, and its application.
    void add(const Node& node);
    /// Leaves `viewer` out: it renders by itself.
    void forget(ViewerInstance* viewer);
    /// The application of the first node added; null before.
    const AppInstancePtr& app() const { return _app; }
    /// Renders the current frame of each viewer added, then asks the application for an auto-save.
    void finish() const;

private:
    std::list<ViewerInstance*> _viewers;
    AppInstancePtr _app;
};

}  // namespace Ombrix
