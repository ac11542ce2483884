#pragma once

// The steps of a connection change. Each copy of a node's outputs always mirrors the same copy of the inputs that
// it feeds, because a slot is only ever written through here. Main thread.

#include "engine/EngineFwd.h"
#include "engine/node/graph/NodeConnections.h"

namespace Ombrix {

/// Whether `node` has that input and `input` may go there, whatever it holds now.
/// `checkGeometry` applies the rule of single-resolution effects.
bool acceptsInput(const Node& node, const NodePtr& input, int inputNb, bool checkGeometry);

/// Opens an edit of a node's connections: aborts the renders that go through the node, and keeps new renders out of
/// it until done(), so that none reads the new inputs under the node's old hash. Main thread.
class ConnectionEdit {
public:
    explicit ConnectionEdit(Node& node);
    ~ConnectionEdit() { done(); }
    ConnectionEdit(const ConnectionEdit&) = delete;
    ConnectionEdit& operator=(const ConnectionEdit&) = delete;

    /// Whether a render was under way when the edit began, so that the edit can only reach the GUI's copy.
    bool guiOnly() const { return _guiOnly; }
    /// Lets renders in again. changeInput() calls it once the hashes are new, before the script callback.
    void done();

private:
    Node& _node;
    bool _guiOnly = false;
    bool _isOpen = true;
};

/// Write a slot, which `input` empties when null, and the output lists on both ends, without any reaction.
void storeInputInCopy(Node& node, ConnectionCopy copy, int inputNb, const NodePtr& input);
void storeInput(Node& node, int inputNb, const NodePtr& input, bool guiOnly);
/// Drops slot `inputNb` of one copy and moves the later ones down. In the GUI's copy it then tells of each slot that
/// moved; in the render copy it calls nothing beyond the connections.
void removeInputSlotInCopy(Node& node, ConnectionCopy copy, int inputNb);

/// storeInput(), then the signal, the effect's action, the hashes, the callback and the refresh.
void changeInput(Node& node, int inputNb, const NodePtr& input, bool guiOnly);
/// The same within `edit`, which ends before the callback.
void changeInput(Node& node, int inputNb, const NodePtr& input, ConnectionEdit& edit);

/// Takes the node out of its inputs' output lists, or puts it back. Its own slots stay as they are.
void setListedByInputs(Node& node, bool listed);

/// Brackets with Node::beginInputEdition() and endInputEdition(true).
class ScopedInputEdition {
public:
    explicit ScopedInputEdition(Node& node);
    ~ScopedInputEdition() noexcept(false);

    ScopedInputEdition(const ScopedInputEdition&) = delete;
    ScopedInputEdition& operator=(const ScopedInputEdition&) = delete;

private:
    Node& _node;
    const int _exceptionsAtStart;
};

}  // namespace Ombrix
