#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "engine/cache/ImageLocker.h"
#include "engine/viewer/ViewerRecords.h"

namespace Ombrix {

class ViewerInstance;

/// Where the display pixels of one rendered rectangle go, and which tiles to convert.
class PreparedTiles {
public:
    explicit PreparedTiles(LockManagerI<FrameEntry>* locks);
    /// Removes from the viewer cache every tile that this rectangle made and did not convert, then lets the
    /// threads that wait for them go: they find them gone.
    ~PreparedTiles();
    PreparedTiles(const PreparedTiles&) = delete;
    PreparedTiles& operator=(const PreparedTiles&) = delete;

    /// The record of the rectangle: the request's own, or a partial update of its own.
    UpdateViewerParamsPtr record;
    /// Into `record->tiles`.
    std::vector<UpdateViewerParams::CachedTile*> toConvert;
    /// The viewer-cache entries that this rectangle produces, locked until it ends.
    std::vector<std::shared_ptr<FrameEntry>> produced;
    ImageLockerHelper<FrameEntry> locker;
    /// Set when the render must stop.
    std::optional<ViewerRenderResultEnum> stop;
};

struct TileBuffersRequest {
    ViewerArgs* args = nullptr;
    /// May be narrowed to the last paint-stroke change.
    RectI* passRoI = nullptr;
    ImagePtr colourImage;
    NodePtr rotoPaintNode;
    bool tiled = false;
    double inputPar = 1.;
};

/// Gives each tile of a rendered rectangle its buffer: a viewer-cache entry in tiled mode, else a block that belongs
/// to the record (a fresh one, the last paint-stroke block, or that of a partial-update record).
void prepareTileBuffers(ViewerInstance& viewer, const TileBuffersRequest& request, PreparedTiles* prepared);

}  // namespace Ombrix
