#pragma once

#include <atomic>
#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "engine/EngineFwd.h"
#include "engine/base/Enums.h"
#include "engine/base/geometry/RectD.h"
#include "engine/base/geometry/RectI.h"
#include "engine/base/geometry/ViewIdx.h"
#include "engine/base/gl/TextureRect.h"
#include "engine/image/BufferableObject.h"
#include "engine/image/ImagePlaneDesc.h"
#include "engine/viewer/OpenGLViewerI.h"
#include "engine/viewer/display/DisplayKernels.h"

namespace Ombrix {

class AbortableRenderInfo;
class FrameEntry;
class RenderingFlagSetter;

/// The outcome of each step of a viewer render.
enum ViewerRenderResultEnum {
    /// Nothing can be shown: the texture is disconnected and forgets its region of definition.
    eViewerRenderResultFailed = 0,
    /// The display does not change: paused, out of date, superseded or aborted.
    eViewerRenderResultNothingNew = 1,
    /// The visible part is empty: the texture is disconnected.
    eViewerRenderResultBlack = 2,
    /// The record is ready: to render, or to hand to the widget.
    eViewerRenderResultUpdate = 3,
};

/// A block of display pixels that belongs to the records that share it, with the depth it was made for.
struct TileBuffer {
    /// Zero-filled; null on failure.
    static std::shared_ptr<TileBuffer> allocate(std::size_t bytes, ImageBitDepthEnum depth);
    /// Keeps `block` alive and unchanged for as long as the result lives: for a widget that uploads the pixels
    /// later. A paint stroke that would render into a block so held renders into a copy of it.
    static std::shared_ptr<const void> holdForUpload(const std::shared_ptr<TileBuffer>& block);

    std::unique_ptr<unsigned char[]> bytes;
    std::size_t size = 0;
    ImageBitDepthEnum depth = eImageBitDepthNone;
    /// Holds of holdForUpload that are still alive.
    std::atomic<int> uploadHolds{0};
};
using TileBufferPtr = std::shared_ptr<TileBuffer>;

/// What a viewer render hands to the widget for one texture: the tiles with their display pixels and how to draw
/// them. Copies share the tiles' buffers and cache entries, never the pixels' ownership.
class UpdateViewerParams final : public BufferableObject {
public:
    struct CachedTile {
        /// The part of the tile that the region of definition covers, at the mipmap level, with the pixel aspect
        /// ratio and 2 to the level; the displayed rectangle itself for an untiled render or a partial update.
        TextureRect rect;
        /// The whole square tile; the same rectangle as `rect` when the render is not tiled.
        RectI rectRounded;
        /// The viewer-cache entry that holds the pixels, if any.
        std::shared_ptr<FrameEntry> cachedData;
        /// Found in the viewer cache, or empty: nothing to render.
        bool isCached = false;
        /// The display pixels: in `cachedData`'s storage or in `ownedBuffer`; null means nothing to upload.
        unsigned char* ramBuffer = nullptr;
        /// Keeps `ramBuffer` alive when the record owns it.
        TileBufferPtr ownedBuffer;
        std::size_t bytesCount = 0;
    };

    /// The sum of the tiles' bytes.
    std::size_t getSizeInBytes() const override;

    int textureIndex = 0;
    int time = 0;
    ViewIdx view{0};
    ImagePremultiplicationEnum srcPremult = eImagePremultiplicationOpaque;
    /// Of the texture: eImageBitDepthByte, four bytes a pixel, or eImageBitDepthFloat, four floats.
    ImageBitDepthEnum bitDepth = eImageBitDepthNone;
    double gain = 1.;
    double gamma = 1.;
    /// Added after the gain; set by auto-contrast.
    double offset = 0.;
    /// The table of `gamma`, which the 8-bit conversion uses.
    std::shared_ptr<const GammaLookup> gammaLookup;
    unsigned mipMapLevel = 0;
    ViewerColorSpaceEnum lutType = eViewerColorSpaceSRGB;
    ImagePlaneDesc layer;
    ImagePlaneDesc alphaLayer;
    std::string alphaChannelName;
    std::list<CachedTile> tiles;
    int tileSize = 0;
    /// Of the tiles, those that need no render.
    int nbCachedTile = 0;
    ImagePtr image;
    /// Canonical.
    RectD rod;
    /// At `mipMapLevel`, rounded out to the tile grid (exact when the render is not tiled).
    RectI roi;
    RectI roiNotRounded;
    double pixelAspectRatio = 1.;
    std::shared_ptr<AbortableRenderInfo> abortInfo;
    bool isPartialRect = false;
    bool isViewerPaused = false;
    bool recenterViewer = false;
    ViewerPoint viewportCenter;

    /// Whether every tile came from the cache, or needs nothing.
    bool isFullyCached() const { return !tiles.empty() && nbCachedTile == static_cast<int>(tiles.size()); }
    /// The image that the tiles show: `image`, else the one that the first cache entry of the tiles remembers. Null when
    /// neither is known: the entry was restored from disk, or its image has gone since. The widget reads the
    /// image's format and picks colours in it.
    std::shared_ptr<const Image> sourceImage() const;
    /// Drops the tiles and their cache entries.
    void clearTiles();
};
using UpdateViewerParamsPtr = std::shared_ptr<UpdateViewerParams>;

/// What a request prepares for the render of one texture, from the scheduler to the render task.
struct ViewerArgs {
    /// The effect shown; null means nothing to render.
    EffectInstancePtr inputEffect;
    /// Ignore the viewer cache and the node caches for this render.
    bool forceRecompute = false;
    /// The viewer input shown; -1 for none.
    int inputIndex = -1;
    /// Of the viewer and of `inputEffect`, read once the render is past the gate of every node it reads, so that
    /// they describe the graph it renders. A current-frame render whose input has changed since is out of date.
    std::uint64_t viewerHash = 0;
    std::uint64_t inputHash = 0;
    UpdateViewerParamsPtr updateParams;
    /// Released as soon as the render returns.
    std::shared_ptr<RenderingFlagSetter> renderingFlag;
    bool draftMode = false;
    unsigned draftMipMapLevel = 0;
    unsigned mipMapLevel = 0;
    bool autoContrast = false;
    DisplayChannelsEnum displayChannels = eDisplayChannelsRGB;
    bool userRoIEnabled = false;
    /// The region of definition and the cache lookup are left to the render task.
    bool lookupPending = false;
    bool partialUpdates = false;
    /// A played frame's render found nothing to show in the visible area: the texture goes as the frame is shown.
    bool nothingToShow = false;
};
using ViewerArgsPtr = std::shared_ptr<ViewerArgs>;

/// What the conversion of one rendered rectangle reads; shared by the tiles it converts.
struct RenderViewerArgs {
    ImagePtr inputImage;
    /// May be `inputImage` itself, or null.
    ImagePtr matteImage;
    DisplaySettings settings;
    ImagePremultiplicationEnum srcPremult = eImagePremultiplicationOpaque;
    /// Of the texture.
    ImageBitDepthEnum bitDepth = eImageBitDepthByte;
    /// A tile's buffer covers exactly its `rect`; otherwise the whole tile, `tileRowElements` a row.
    bool renderOnlyRoI = false;
    int tileRowElements = 0;
};

}  // namespace Ombrix
