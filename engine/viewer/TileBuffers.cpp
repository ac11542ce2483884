/*
 * Finds pixel memory for the tiles of a rendered rectangle before they are converted. A partial
 * update gets a record and block of its own, an untiled render a block owned by its tile, and a
 * tiled render entries of the viewer cache shared with other renders. Each route leaves its result
 * in PreparedTiles: the record, the tiles still to convert and, on failure, a reason to stop. That
 * object must outlive the conversion, because its end drops unconverted entries and releases their
 * locks.
 */
#include "engine/viewer/TileBuffers.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstring>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/Dialogs.h"
#include "engine/base/system/MemoryInfo.h"
#include "engine/image/Image.h"
#include "engine/image/PixelDepth.h"
#include "engine/image/caches/FrameEntry.h"
#include "engine/viewer/FrameLocks.h"
#include "engine/viewer/ViewerInstance.h"
#include "engine/viewer/ViewerSettings.h"
#include "engine/viewer/ViewerTiles.h"

namespace Ombrix {

namespace {

// Sets the owner and the raw pointer together, so that `ramBuffer` points into a block the tile
// keeps alive. A null block leaves both null, which callers test as an allocation failure.
void giveBlock(UpdateViewerParams::CachedTile& tile, const TileBufferPtr& block) {
    tile.ownedBuffer = block;
    tile.ramBuffer = block ? block->bytes.get() : nullptr;
}

void reportTextureAllocationFailure(std::size_t bytes) {
    const QString message =
        QCoreApplication::translate("ViewerInstance", "Failed to allocate a texture of %1.").arg(printAsRAM(bytes));
    Dialogs::errorDialog(QCoreApplication::translate("ViewerInstance", "Out of memory").toStdString(),
                         message.toStdString(), false);
}

/// The last paint-stroke block reused or grown, or a fresh one. False when a block could not be made.
bool preparePaintStroke(ViewerInstance& viewer, const TileBuffersRequest& request, UpdateViewerParams& record,
                        RectI* strokeRect) {
    UpdateViewerParams::CachedTile& tile = record.tiles.front();
    // Holding `last` keeps `previous` and its pixels alive after the viewer's own reference is
    // cleared further down.
    const UpdateViewerParamsPtr last = viewer.getLastUpdateParams(record.textureIndex);
    const UpdateViewerParams::CachedTile* previous = last && !last->tiles.empty() ? &last->tiles.front() : nullptr;
    // Old pixels can be carried over byte for byte only at the same mipmap level and bit depth,
    // and the old rectangle must lie inside the new one, or the row copy below would write outside
    // the new block.
    const bool reusable = previous && last->mipMapLevel == record.mipMapLevel && previous->ownedBuffer &&
                          previous->ownedBuffer->depth == record.bitDepth && tile.rect.contains(previous->rect);
    if (!reusable) {
        // `strokeRect` stays unwritten here: a fresh block has no earlier pixels to keep, so the
        // pass must not be narrowed to the stroke.
        giveBlock(tile, TileBuffer::allocate(tile.bytesCount, record.bitDepth));
        if (!tile.ramBuffer) return false;
        return true;
    }

    const AppInstancePtr app = viewer.getApp();
    const RectD strokeBox = app ? app->getLastPaintStrokeBbox() : RectD();
    strokeBox.toPixelEnclosing(record.mipMapLevel, request.inputPar, strokeRect);
    // From here until prepareTileBuffers stores the new record, a lookup of the last record finds
    // none, and so never one whose block is being rewritten.
    viewer.setLastUpdateParams(record.textureIndex, nullptr);
    // The block is rendered into in place, unless a widget still holds it for an upload to come: that upload must
    // find the pixels it was given, so the stroke goes into a copy.
    if (static_cast<const RectI&>(previous->rect) == static_cast<const RectI&>(tile.rect) &&
        previous->ownedBuffer->uploadHolds.load() == 0) {
        giveBlock(tile, previous->ownedBuffer);
        return true;
    }
    // The larger block starts zeroed and takes the old rows at their shifted place. With 4-byte
    // pixels, an old rectangle at x 10 to 20, y 5 to 8 in a tile from 0 to 40 wide starting at y 0
    // has rows of 40 bytes against 160, and its first row lands at 5 * 160 + 10 * 4 = 840.
    const TileBufferPtr grown = TileBuffer::allocate(tile.bytesCount, record.bitDepth);
    if (!grown) return false;
    const std::size_t pixelBytes = 4 * getSizeOfForBitDepth(record.bitDepth);
    const std::size_t fromRow = std::size_t(previous->rect.width()) * pixelBytes;
    const std::size_t toRow = std::size_t(tile.rect.width()) * pixelBytes;
    for (int y = previous->rect.y1; y < previous->rect.y2; ++y) {
        std::memcpy(grown->bytes.get() + std::size_t(y - tile.rect.y1) * toRow +
                        std::size_t(previous->rect.x1 - tile.rect.x1) * pixelBytes,
                    previous->ramBuffer + std::size_t(y - previous->rect.y1) * fromRow, fromRow);
    }
    giveBlock(tile, grown);
    return true;
}

/// Tiled mode: the viewer-cache texture of each tile that no render has made yet.
void prepareCachedTiles(ViewerInstance& viewer, const TileBuffersRequest& request, PreparedTiles* prepared) {
    UpdateViewerParams& record = *prepared->record;
    // Cached tiles do not continue a paint-stroke block, so the next stroke finds no last record
    // and begins with a fresh one.
    viewer.setLastUpdateParams(record.textureIndex, nullptr);
    if (record.tileSize < 1) {
        prepared->stop = eViewerRenderResultNothingNew;
        return;
    }
    const std::string inputName = viewerInputName(*request.args);
    const std::shared_ptr<const Image> source = request.colourImage;

    // In the same order on every thread, so that two renders never wait for each other's tiles.
    std::vector<UpdateViewerParams::CachedTile*> tiles;
    // Pointers are sorted rather than the tiles, which leaves the record's own order alone.
    // `toConvert` later holds the same pointers, so `record.tiles` must not be resized after this.
    for (auto& tile : record.tiles) tiles.push_back(&tile);
    std::sort(tiles.begin(), tiles.end(), [](const auto* a, const auto* b) {
        return std::make_pair(a->rect.y1, a->rect.x1) < std::make_pair(b->rect.y1, b->rect.x1);
    });

    RectI pixelRoD;
    record.rod.toPixelEnclosing(record.mipMapLevel, record.pixelAspectRatio, &pixelRoD);
    const RectI tileBounds(0, 0, record.tileSize, record.tileSize);
    for (UpdateViewerParams::CachedTile* tile : tiles) {
        if (tile->isCached) {
            if (tile->cachedData) tile->cachedData->setSourceImage(source);
            continue;
        }
        const FrameKey key = makeViewerTileKey(viewer, *request.args, request.args->viewerHash, tile->rect,
                                               record.mipMapLevel, inputName, request.args->draftMode);
        const auto params = std::make_shared<FrameParams>(pixelRoD, record.bitDepth, tileBounds);
        // An entry whose producer failed leaves the cache; the next attempt makes it anew.
        for (int attempt = 0; attempt < 3 && !tile->ramBuffer; ++attempt) {
            FrameEntryPtr entry;
            const bool existed = appPTR->getTextureOrCreate(key, params, &prepared->locker, &entry);
            if (!entry) {
                reportTextureAllocationFailure(4 * getSizeOfForBitDepth(record.bitDepth) *
                                               std::size_t(record.tileSize) * std::size_t(record.tileSize));
                prepared->stop = eViewerRenderResultFailed;
                return;
            }
            if (existed) {
                // Taking the lock and giving it straight back waits for the render that makes this
                // entry. Only afterwards does `isConverted` tell whether its pixels arrived; if
                // not, the next attempt asks the cache again.
                viewer.frameLocks().lock(entry);
                viewer.frameLocks().unlock(entry);
                if (!entry->isConverted()) continue;
                tile->cachedData = entry;
                tile->ramBuffer = tilePixels(*entry);
                tile->isCached = true;
                break;
            }
            // Listed before its memory is allocated, so that the PreparedTiles destructor also
            // removes the entry when the allocation fails.
            prepared->produced.push_back(entry);
            try {
                entry->allocateMemory();
            } catch (const std::bad_alloc&) {
                reportTextureAllocationFailure(entry->getSizeInBytesFromParams());
                prepared->stop = eViewerRenderResultFailed;
                return;
            }
            tile->cachedData = entry;
            tile->ramBuffer = tilePixels(*entry);
            if (!tile->ramBuffer) {
                prepared->stop = eViewerRenderResultFailed;
                return;
            }
            // `isCached` stays false for a tile made here, while the pointer set above ends the
            // attempts.
            prepared->toConvert.push_back(tile);
        }
    }
}

}  // namespace

TileBufferPtr TileBuffer::allocate(std::size_t bytes, ImageBitDepthEnum depth) {
    auto buffer = std::make_shared<TileBuffer>();
    // At least one byte is requested, so an empty rectangle still gets a non-null block and null
    // means out of memory. The trailing parentheses zero the pixels; `size` keeps the number asked
    // for, which may be 0.
    buffer->bytes.reset(new (std::nothrow) unsigned char[std::max<std::size_t>(bytes, 1)]());
    if (!buffer->bytes) return nullptr;
    buffer->size = bytes;
    buffer->depth = depth;
    return buffer;
}

// The returned handle frees no pixels itself. Its deleter holds `block`, so the block lives at
// least as long as the handle, and the count drops when the last copy of the handle goes.
// preparePaintStroke reads that count before it reuses a block in place.
std::shared_ptr<const void> TileBuffer::holdForUpload(const TileBufferPtr& block) {
    if (!block) return nullptr;
    ++block->uploadHolds;
    return std::shared_ptr<const void>(block.get(), [block](const void*) { --block->uploadHolds; });
}

PreparedTiles::PreparedTiles(LockManagerI<FrameEntry>* locks) : locker(locks) {}

PreparedTiles::~PreparedTiles() {
    // Members are destroyed after this body, so `locker` still holds the entries while they are
    // removed. A render waiting in prepareCachedTiles then finds its entry unconverted and tries
    // again.
    for (const auto& entry : produced) {
        if (!entry->isConverted() && appPTR) appPTR->removeFromViewerCache(entry);
    }
}

void prepareTileBuffers(ViewerInstance& viewer, const TileBuffersRequest& request, PreparedTiles* prepared) {
    ViewerArgs& args = *request.args;
    const UpdateViewerParamsPtr& own = args.updateParams;
    RectI strokeRect;

    if (args.partialUpdates) {
        // A copy, so that emptying the tiles and setting the partial flags leaves the request's
        // own record intact.
        auto record = std::make_shared<UpdateViewerParams>(*own);
        record->isPartialRect = true;
        record->tiles.clear();
        record->nbCachedTile = 0;
        UpdateViewerParams::CachedTile tile;
        const RectI& area = *request.passRoI;
        tile.rect = TextureRect(area.x1, area.y1, area.x2, area.y2, 1 << record->mipMapLevel, record->pixelAspectRatio);
        tile.rectRounded = area;
        // A negative area counts as 0 bytes, which would otherwise wrap to a huge unsigned size.
        tile.bytesCount = displayBufferBytes(std::size_t(std::max<std::int64_t>(area.area(), 0)), record->bitDepth);
        giveBlock(tile, TileBuffer::allocate(tile.bytesCount, record->bitDepth));
        if (!tile.ramBuffer) {
            prepared->stop = eViewerRenderResultFailed;
            return;
        }
        const PartialUpdateValues partial = viewer.settings().partialUpdates();
        record->recenterViewer = partial.recenterViewer;
        record->viewportCenter = partial.viewportCenter;
        record->tiles.push_back(std::move(tile));
        prepared->record = record;
        // The address is taken after the tile has moved into the record. `prepared->record` shares
        // ownership of that record, which keeps the pointer valid for the conversion.
        prepared->toConvert.push_back(&record->tiles.front());
    } else if (!request.tiled) {
        prepared->record = own;
        // A record without tiles is no failure: `stop` stays unset and there is nothing to
        // convert.
        if (own->tiles.empty()) return;
        UpdateViewerParams::CachedTile& tile = own->tiles.front();
        const bool ok = request.rotoPaintNode ? preparePaintStroke(viewer, request, *own, &strokeRect)
                                              : (giveBlock(tile, TileBuffer::allocate(tile.bytesCount, own->bitDepth)),
                                                 tile.ramBuffer != nullptr);
        if (!ok) {
            prepared->stop = eViewerRenderResultFailed;
            return;
        }
        prepared->toConvert.push_back(&tile);
        // Stored once the block is ready, so that the next stroke can reuse or grow it.
        if (request.rotoPaintNode) viewer.setLastUpdateParams(own->textureIndex, own);
    } else {
        prepared->record = own;
        prepareCachedTiles(viewer, request, prepared);
        if (prepared->stop) return;
    }

    // The block already holds the earlier pixels, so drawing the changed part is enough: a pass
    // over x 0 to 100 with a stroke over 80 to 120 shrinks to 80 to 100. A stroke box that misses
    // the pass leaves it whole.
    if (!strokeRect.isNull() && request.passRoI->intersects(strokeRect)) {
        *request.passRoI = request.passRoI->intersected(strokeRect);
    }
}

}  // namespace Ombrix
