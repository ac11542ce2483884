#pragma once

#include "gui/GuiFwd.h"

namespace Ombrix {

class CreateNodeArgs;

/// Gives a group node whose inside users see a graph of its own, registered with the window, before the nodes that
/// fill it are made, so that they get their items there. The graph opens as a tab beside the graph last used,
/// unless the group comes from a saved record, a Python group is being built or no graph had the focus yet: then it
/// stays hidden until the group is opened. Null for other nodes and for a group that has its graph. Main thread.
NodeGraph* createGroupGraph(Gui* gui, const NodePtr& node, const CreateNodeArgs& args);

}  // namespace Ombrix
