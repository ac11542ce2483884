#pragma once

#include <vector>

#include "engine/EngineFwd.h"

namespace Ombrix {

/// Recomputes the hash of that node alone, from its inputs' hashes as they are. Returns whether it changed.
/// Main thread.
bool computeHashInternal(Node& node);

/// Recomputes the hashes of `nodes`, then of the nodes downstream that have an input whose hash moved, each once and
/// after its inputs. Any thread: from another one, that happens later on the main thread.
void computeHashesFrom(const std::vector<NodePtr>& nodes);

/// Gives each node a new hash, in one pass and without telling its clones. Any thread.
void incrementKnobsAges(const NodesList& nodes);

/// While one is open on the main thread, the hashes that changes would recompute downstream wait, and the last one to
/// close recomputes them all in one pass: an edit made of many steps then walks what lies below it once. A node whose
/// own hash is recomputed keeps it current meanwhile; those below it may read as before until the close. Elsewhere
/// it does nothing.
class RehashBatch_RAII {
public:
    RehashBatch_RAII();
    ~RehashBatch_RAII();
    RehashBatch_RAII(const RehashBatch_RAII&) = delete;
    RehashBatch_RAII& operator=(const RehashBatch_RAII&) = delete;

private:
    const bool _open;
};

/// Leaves the hash of `node` for the close of the open batch, and returns true; returns false when none is open.
bool deferRehash(Node& node);

/// Keeps new renders out of `node` until the open batch has recomputed the hashes below it, and returns true;
/// returns false when none is open. A render that went in earlier would key what it caches below the node with hashes
/// that no longer describe its inputs. Main thread.
bool holdRendersUntilRehashed(Node& node);

}  // namespace Ombrix
