#pragma once

// The neighbours of a node, seen through the boundaries of groups and precomps. Any thread; no lock is held while
// another node is asked.

#include <unordered_set>
#include <vector>

#include "engine/EngineFwd.h"
#include "engine/node/graph/NodeConnections.h"

namespace Ombrix {

/// The node that renders for `node`: what a group or a precomp outputs, what a group's Input node stands for, or
/// `node` itself. May be null.
NodePtr resolveInputRedirection(NodePtr node, ConnectionCopy copy);
/// The group without an output or the precomp without an output node at which the redirection from `node` ends, so
/// that `node` hands on no image. Null when it does hand one on, or when it ends at an input that nothing is
/// connected to.
NodePtr redirectionDeadEnd(NodePtr node, ConnectionCopy copy);

/// Node::getInput() for each slot.
std::vector<NodePtr> renderInputsOf(const NodePtr& node);
/// The nodes whose connections a render of `node` reads next, boundaries included: its inputs in the render copy as
/// they are, a group's Output node, a precomp's output node, and the group node of an Input node.
std::vector<NodePtr> renderSourcesOf(const NodePtr& node);

/// The group node whose Output node this is, or the precomp node that outputs it; null for any other node.
NodePtr containerFedBy(const Node& node);

/// The nodes that a change of `node` reaches next: its outputs, those across a boundary that it marks, its instances
/// and the internal nodes of its shapes.
std::vector<NodePtr> dependentsOf(const NodePtr& node);
/// dependentsOf() without the internal nodes of its shapes. Those read the node's inputs, never its image or its
/// hash, and lead to no node outside it; walks for hashes, viewers and outputs need not visit them.
std::vector<NodePtr> imageReadersOf(const NodePtr& node);

/// The first node on each path downstream of `node`, itself included, for which `isWanted` holds.
std::vector<NodePtr> findDownstream(const Node& node, bool (*isWanted)(const Node&));
/// The same below several nodes, leaving out the nodes in `walked` with what lies only below them, and adding every
/// node walked to it.
std::vector<NodePtr> findDownstream(const std::vector<NodePtr>& nodes, bool (*isWanted)(const Node&),
                                    std::unordered_set<NodePtr>& walked);

/// Whether the node renders on its own: a viewer or a writer, not the Output node of a group.
bool isRenderOutput(const Node& node);

/// Stops the renders of a writer made of a group, whose own engine the walk from the nodes inside does not reach,
/// when its input changes, it goes or it is disabled: it would write the rest of its files without its input, or once
/// deleted, or write none of them and still finish. A change of its other parameters is not among these: a script may
/// set them while it renders, and the render goes on. Nothing for other nodes.
void abortGroupWriterRenders(const Node& node, bool autoRestart);

/// `node` as a root for a graph walk; null while it is being deleted.
NodePtr sharedNode(const Node& node);

}  // namespace Ombrix
