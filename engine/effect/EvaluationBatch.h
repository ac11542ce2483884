#pragma once

#include <optional>
#include <vector>

#include "engine/EngineFwd.h"
#include "engine/node/graph/NodeHash.h"

namespace Ombrix {

/// While one is open on the main thread, what the effects' edits would refresh downstream of their nodes waits, and
/// the last one to close does it in one pass, for the nodes at the top of what changed: their hashes (as in a
/// RehashBatch_RAII), then the metadata and layer menus below them, each node once and after its inputs, then each
/// node below them hears once that its tree was evaluated (viewers render once), then the previews. An edit of many
/// nodes of one chain then walks the chain once instead of once per node. The edited nodes' own values and state
/// change at once; only what lies below them waits for the close. Elsewhere it does nothing.
class EvaluationBatch_RAII {
public:
    EvaluationBatch_RAII();
    ~EvaluationBatch_RAII();
    EvaluationBatch_RAII(const EvaluationBatch_RAII&) = delete;
    EvaluationBatch_RAII& operator=(const EvaluationBatch_RAII&) = delete;

private:
    const bool _open;
    std::optional<RehashBatch_RAII> _rehash;
};

/// Leaves the evaluation that an edit of `node` asks for to the close of the open batch, and returns true; returns
/// false when none is open.
bool deferEvaluation(const NodePtr& node, bool isSignificant, bool refreshMetadata);

/// Leaves to the close of the open batch what an edit of `node` asks of the node itself: when `refreshCapabilities`,
/// the refresh of its render capabilities and, when `clearActionsCache`, the clearing of its effect's remembered
/// answers. The close does them as it refreshes the node's metadata, while the node's data is at hand, or else before
/// anything below renders. Returns false when no batch is open.
bool deferNodeRefresh(const NodePtr& node, bool clearActionsCache, bool refreshCapabilities);

/// Does now what the open batch left waiting for `node`, if anything.
void runDeferredNodeRefresh(Node& node);

/// Refreshes the metadata of `nodes` and of every node downstream of them, each once and after its inputs; a node
/// whose refresh is running is left out, with what lies only below it. Main thread.
void refreshMetadataDownstream(const std::vector<NodePtr>& nodes);

}  // namespace Ombrix
