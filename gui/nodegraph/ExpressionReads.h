#pragma once

// How the text of an expression names the nodes it reads, rewritten when nodes move into or out of a group, so that
// the expression goes on reading the same nodes.

#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "gui/GuiFwd.h"

namespace Ombrix {

/// Each node of `names` that the text reads from the graph it is evaluated in, alone ("Ramp1"), through its group
/// ("thisGroup.Ramp1") or through the graph's full name, one of `graphPaths` ("app1.Ramp1"), read through `path`
/// instead: `path` + ".Ramp1", in place of the group's name too when `dropGroup`, after it otherwise. Strings and
/// comments are left as they are.
std::string readingThrough(const std::string& text, const std::set<std::string>& names, const std::string& path,
                           bool dropGroup, const std::vector<std::string>& graphPaths = {});

/// Each node of `names` that the text reads through the full name of its graph, one of `graphPaths` ("app1.Ramp1"),
/// read through the group `group` of that graph instead ("app1.Group1.Ramp1"). The names read alone or through
/// "thisGroup" are left as they are.
std::string readingByFullNameThrough(const std::string& text, const std::set<std::string>& names,
                                     const std::string& group, const std::vector<std::string>& graphPaths);

/// Each node of the group `group` that the text reads through it ("Group1.Blur1", "thisGroup.Group1.Blur1", or
/// through the full name of the group's graph, one of `graphPaths`: "app1.Group1.Blur1"), for which `renamed` holds
/// the name of a node of the text's own graph, read as that node: "Blur1_2" (or "thisGroup.Blur1_2",
/// "app1.Blur1_2"). With `onlyByFullName`, only the nodes read through the full name of the graph.
std::string readingOutOf(const std::string& text, const std::string& group,
                         const std::map<std::string, std::string>& renamed,
                         const std::vector<std::string>& graphPaths = {}, bool onlyByFullName = false);

/// The full names by which an expression of a node of `graph` can name that graph: "app" and the application's own
/// variable ("app1") at the top level, each followed by the group's full name inside a group.
std::vector<std::string> graphPathsOf(const NodeCollection& graph);

/// An expression of a node outside a group that reads a node moved into or out of it, with its text before and
/// after the move.
struct OutsideRead {
    KnobIWPtr knob;
    int dimension;
    std::string before;
    std::string after;
    bool hasRetVariable;
};

/// The nodes that the expressions of an `OutsideRead` name, each under the name it had when the texts were recorded,
/// so that the texts can be read with the names of now: a script, or a panel whose history is its own, may have
/// renamed them since.
struct ReadNames {
    /// A group of the graph, read through it with its nodes ("Group1.Blur1").
    struct Group {
        std::string name;
        NodeWPtr node;
        std::map<std::string, NodeWPtr> members;
    };
    /// The nodes read from the graph itself (alone, through "thisGroup" or through one of `graphPaths`).
    std::map<std::string, NodeWPtr> siblings;
    std::list<Group> groups;
    /// The full names of the graph as recorded, and the graph, whose enclosing groups may be renamed since.
    std::vector<std::string> graphPaths;
    NodeCollectionWPtr graph;

    /// `text`, that reads `siblings` by their recorded names, with their names of now.
    std::string siblingsNow(const std::string& text) const;
    /// `text`, that reads the nodes of `groups` through them by their recorded names, with the names of now.
    std::string groupsNow(const std::string& text) const;

private:
    /// The full names of the graph now, in the order of `graphPaths`.
    std::vector<std::string> graphPathsNow() const;
    /// `text`, that reads nodes through the recorded full names of the graph, reading them through those of now.
    std::string pathsNow(const std::string& text, const std::vector<std::string>& now) const;
};

/// Gives each expression its text after the move (`moved`) or before it, with the names of now. The texts before the
/// move read `names.siblings` when `intoGroup`, and the nodes of `names.groups` otherwise; the texts after it the
/// others. An expression edited since is the user's and stays as it is.
void setOutsideReads(const std::list<OutsideRead>& reads, bool moved, const ReadNames& names, bool intoGroup);

}  // namespace Ombrix
