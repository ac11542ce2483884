#pragma once

#include <optional>

#include "engine/EngineFwd.h"
#include "engine/node/graph/NodeHash.h"

namespace Ombrix {

/// While one is open on the main thread for a context, the context rewires its paint tree and re-renders its node
/// once, when the last one closes, instead of at each item that comes, goes or moves; what the connections of the
/// items' nodes refresh below them (metadata, layers, hashes) waits too, and the close refreshes it in one pass below
/// every node of the tree whose inputs changed. Taking out or putting back many items then walks the tree once. The
/// items' own lists, parents and nodes change at once; while it is open the application counts as building a node
/// tree. Elsewhere it does nothing.
class RotoItemsBatch_RAII {
public:
    explicit RotoItemsBatch_RAII(const RotoContextPtr& context);
    ~RotoItemsBatch_RAII();
    RotoItemsBatch_RAII(const RotoItemsBatch_RAII&) = delete;
    RotoItemsBatch_RAII& operator=(const RotoItemsBatch_RAII&) = delete;

private:
    const RotoContextPtr _context;
    std::optional<RehashBatch_RAII> _rehash;
};

/// Whether a batch is open on `context`; then the rewiring of its paint tree waits for the close. Main thread.
bool deferPaintTreeRefresh(const RotoContext& context);
/// The same for the re-render that an edit of its items asks for.
bool deferRotoEvaluation(const RotoContext& context);

}  // namespace Ombrix
