#pragma once

#include <string>

#include "engine/image/caches/FrameKey.h"
#include "engine/viewer/ViewerRecords.h"

namespace Ombrix {

class ViewerInstance;

/// The viewer-cache key of one tile of a render; the lookup and the render build it from the same values.
FrameKey makeViewerTileKey(const ViewerInstance& viewer, const ViewerArgs& args, std::uint64_t viewerHash,
                           const TextureRect& tileRect, unsigned mipMapLevel, const std::string& inputName,
                           bool draftMode);

/// What a tile keys the cache by: the fully qualified name of the node shown, so that equally named nodes of two
/// groups never share tiles.
std::string viewerInputName(const ViewerArgs& args);

/// The start of an entry's pixels, or null.
unsigned char* tilePixels(FrameEntry& entry);

/// Bytes of a display buffer of `pixels` pixels: 4 a pixel for 8-bit textures, 16 for float ones.
std::size_t displayBufferBytes(std::size_t pixels, ImageBitDepthEnum textureDepth);

}  // namespace Ombrix
