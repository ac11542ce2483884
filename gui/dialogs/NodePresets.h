#pragma once

// Node presets files (".oxs"): an XML archive of "NodesCount", then that many "Node" records, the node first and
// then its child instances.

#include <list>
#include <string>

#include "gui/GuiFwd.h"

namespace Ombrix {

/// The name with ".oxs" appended unless it ends so already (case-sensitive).
std::string presetsFileName(const std::string& chosen);

/// Replaces the file whole, or leaves it as it was: throws on failure.
void writeNodePresets(const std::string& path, const std::list<NodeSerializationPtr>& nodes);
/// Throws on a file that cannot be read, is damaged, or holds no node.
std::list<NodeSerializationPtr> readNodePresets(const std::string& path);

/// Writes the node's presets to the file, with an error dialog titled "Presets" on failure. True when written.
bool exportNodePresets(const NodeGuiPtr& item, const std::string& path);
/// Reads the file and loads it into the node as one undoable step; a damaged file, or one made
/// for another plug-in, is refused with an error dialog titled "Presets" and changes nothing. True when loaded. The
/// step goes on the node item's stack, or on the panel's when the item has none.
bool importNodePresets(const NodeGuiPtr& item, const std::string& path, DockablePanel* panel);

}  // namespace Ombrix
