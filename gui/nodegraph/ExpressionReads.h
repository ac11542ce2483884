#pragma once

// How the text of an expression names the nodes it reads, rewritten when nodes move into or out of a group, so that
// the expression goes on reading the same nodes.

#include <map>
#include <set>
#include <string>

namespace Ombrix {

/// Each node of `names` that the text reads from the graph it is evaluated in, alone ("Ramp1") or through its group
/// ("thisGroup.Ramp1"), read through `path` instead: `path` + ".Ramp1", in place of "thisGroup." too when
/// `dropGroup`, after it otherwise. Strings and comments are left as they are.
std::string readingThrough(const std::string& text, const std::set<std::string>& names, const std::string& path,
                           bool dropGroup);

/// Each node of the group `group` that the text reads through it ("Group1.Blur1", or "thisGroup.Group1.Blur1"), for
/// which `renamed` holds the name of a node of the text's own graph, read as that node: "Blur1_2" (or
/// "thisGroup.Blur1_2").
std::string readingOutOf(const std::string& text, const std::string& group,
                         const std::map<std::string, std::string>& renamed);

}  // namespace Ombrix
