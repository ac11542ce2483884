#pragma once

#include <string>

namespace Ombrix {

struct NodeClipBoard;

/// The type under which the system clipboard carries copied nodes, besides their plain text.
constexpr char kNodeClipBoardMimeType[] = "application/x-ombrix-nodes";

/// The text of the archive of copied nodes: the root "Clipboard", "NbNodes", then a "Node" and "NodeUI" per node;
/// after it "SourceGroup", the group the nodes came from (a text without it had them from the top). Throws when a
/// record cannot be written.
std::string writeNodeClipBoard(const NodeClipBoard& clipboard);
/// Reads such a text into `clipboard`, which changes only when the whole text reads as an archive of nodes. Throws
/// on any other text.
void readNodeClipBoard(const std::string& text, NodeClipBoard& clipboard);
/// Whether any copied node holds Python: an expression (of the node, its shapes or its tracks), a callback parameter
/// that is set, the script of a Python plug-in, or the project that a pre-comp loads.
bool holdsPython(const NodeClipBoard& clipboard);

}  // namespace Ombrix
