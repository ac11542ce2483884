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

}  // namespace Ombrix
