/*
 * Lists the node types of the engine in one fixed table, which pairs the factory of each with the
 * resource path of its icon. The vector is built anew for each call, so a caller may change its
 * copy freely.
 */
#include "engine/app/plugins/BuiltinNodes.h"

#include "engine/group/NodeGroup.h"
#include "engine/group/PrecompNode.h"
#include "engine/nodes/io/ReadNode.h"
#include "engine/nodes/io/WriteNode.h"
#include "engine/nodes/utility/Backdrop.h"
#include "engine/nodes/utility/DiskCacheNode.h"
#include "engine/nodes/utility/Dot.h"
#include "engine/nodes/utility/GroupEnds.h"
#include "engine/nodes/utility/ViewNodes.h"
#include "engine/roto/node/RotoPaint.h"
#include "engine/roto/render/RotoSmear.h"
#include "engine/tracker/node/TrackerNode.h"
#include "engine/viewer/ViewerInstance.h"

namespace Ombrix {

// A new type needs a line here and the header that declares its `BuildEffect`, which must cope
// with a null node. Fields left out take the defaults of BuiltinNode: NodeGroup gets the icon path
// "" and stays open to users. Paths that begin with ":/" are read from the Qt resources inside the
// program, not from disk.
std::vector<BuiltinNode> builtinNodes() {
    return {
        {Backdrop::BuildEffect, ":/Resources/Images/backdrop_icon.png"},
        {DiskCacheNode::BuildEffect, ":/Resources/Images/diskcache_icon.png"},
        {Dot::BuildEffect, ":/Resources/Images/dot_icon.png"},
        {GroupInput::BuildEffect, ":/Resources/Images/input_icon.png"},
        {GroupOutput::BuildEffect, ":/Resources/Images/output_icon.png"},
        {JoinViewsNode::BuildEffect, ":/Resources/Images/joinViewsNode.png"},
        {NodeGroup::BuildEffect},
        {OneViewNode::BuildEffect, ":/Resources/Images/oneViewNode.png"},
        {PrecompNode::BuildEffect},
        {ReadNode::BuildEffect},
        {RotoNode::BuildEffect, ":/Resources/Images/rotoNodeIcon.png"},
        {RotoPaint::BuildEffect, ":/Resources/Images/GroupingIcons/Set2/paint_grouping_2.png"},
        {RotoSmear::BuildEffect},
        {TrackerNode::BuildEffect, ":/Resources/Images/trackerNodeIcon.png"},
        {WriteNode::BuildEffect},
        {ViewerInstance::BuildEffect, ":/Resources/Images/viewer_icon.png"},
    };
}

}  // namespace Ombrix
