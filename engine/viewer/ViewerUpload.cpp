// The hand-over of finished renders to the widget, on the main thread.

#include <climits>

#include "engine/app/AppInstance.h"
#include "engine/image/Image.h"
#include "engine/image/caches/FrameEntry.h"
#include "engine/viewer/ViewerInstance.h"

namespace Ombrix {

// Sums the recorded size of each tile, including tiles without a ramBuffer, which updateViewer
// skips; no tiles gives 0.
std::size_t UpdateViewerParams::getSizeInBytes() const {
    std::size_t bytes = 0;
    for (const CachedTile& tile : tiles) bytes += tile.bytesCount;
    return bytes;
}

// The record's own image wins over the tiles' entries. The first entry found settles the answer,
// even if its source image is null; later tiles are not asked.
std::shared_ptr<const Image> UpdateViewerParams::sourceImage() const {
    if (image) return image;
    // Tiles past the image's edges have no cache entry: the first tile that has one tells.
    for (const auto& tile : tiles) {
        if (tile.cachedData) return tile.cachedData->getSourceImage();
    }
    return nullptr;
}

void UpdateViewerParams::clearTiles() {
    tiles.clear();
    // The count describes the list just emptied, so both are reset together.
    nbCachedTile = 0;
}

// Runs in a fixed order: make the context current, transfer each tile, then end the transfer once
// with the texture that the tiles shared.
void ViewerInstance::updateViewer(const UpdateViewerParamsPtr& params) {
    if (!params || params->isViewerPaused || isViewerPaused(params->textureIndex)) return;
    OpenGLViewerI* const widget = getUiContext();
    if (!widget) return;
    widget->makeOpenGLcontextCurrent();
    // A record without tiles stops here, with the context already current but no transfer begun or
    // ended.
    if (params->tiles.empty()) return;

    // Each transfer gets the address of this one pointer, and the closing call gets its final
    // value; it is still null there if no tile had a ramBuffer.
    std::shared_ptr<Texture> texture;
    bool isFirstTile = true;
    for (const UpdateViewerParams::CachedTile& tile : params->tiles) {
        if (!tile.ramBuffer) continue;
        const TextureRect placed(tile.rectRounded.x1, tile.rectRounded.y1, tile.rectRounded.x2, tile.rectRounded.y2,
                                 tile.rect.powerOfTwoScale, tile.rect.pixelAspectRatio);
        // A viewer-cache entry that somebody holds stays in the cache as it is; a block of the record's own is
        // held apart from a paint stroke's reuse.
        const std::shared_ptr<const void> owner =
            tile.cachedData ? std::shared_ptr<const void>(tile.cachedData) : TileBuffer::holdForUpload(tile.ownedBuffer);
        widget->transferTileFromRAMtoGPU(tile.ramBuffer, tile.bytesCount, params->roi, params->roiNotRounded, placed,
                                         tile.rect, params->textureIndex, params->isPartialRect, isFirstTile,
                                         &texture, owner);
        // Cleared only after a real transfer: if tile 0 has no ramBuffer, tile 1 is still
        // announced as the first.
        isFirstTile = false;
    }

    bool isPainting = false;
    if (const AppInstancePtr app = getApp()) {
        NodePtr node;
        RotoStrokeItemPtr stroke;
        app->getActiveRotoDrawingStroke(&node, &stroke, &isPainting);
    }

    std::shared_ptr<FrameEntry> firstEntry;
    for (const auto& tile : params->tiles) {
        // The assignment is intended: the loop stops at the first non-null entry and otherwise
        // leaves firstEntry null.
        if ((firstEntry = tile.cachedData)) break;
    }
    // Depth comes from the source image, else from the first entry's key, else stays at byte.
    ImageBitDepthEnum depth = eImageBitDepthByte;
    const std::shared_ptr<const Image> remembered = params->sourceImage();
    if (remembered) {
        depth = remembered->getBitDepth();
    } else if (firstEntry) {
        depth = static_cast<ImageBitDepthEnum>(firstEntry->getKey().fields().bitDepth);
    }
    const ImagePtr image = std::const_pointer_cast<Image>(remembered);
    widget->endTransferBufferFromRAMToGPU(params->textureIndex, texture, image, params->time, params->rod,
                                          params->pixelAspectRatio, depth, params->mipMapLevel, params->srcPremult,
                                          params->gain, params->gamma, params->offset, params->lutType,
                                          params->recenterViewer, params->viewportCenter, params->isPartialRect);
    // Left out while a stroke is being painted; without an app, isPainting stays false and the
    // picker is updated.
    if (!isPainting) widget->updateColorPicker(params->textureIndex, INT_MAX, INT_MAX);
}

}  // namespace Ombrix
