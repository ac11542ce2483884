#pragma once

namespace Ombrix {

class Node;

/// Whether a group around the node is deleted (and kept for undo): scripts do not reach the node then, and what they
/// hold under its path may be another's. A group on its way out counts as there with `leavingIsThere`, for its members
/// to give their attributes up.
bool isInDeletedGroup(const Node& node, bool leavingIsThere = false);

}  // namespace Ombrix
