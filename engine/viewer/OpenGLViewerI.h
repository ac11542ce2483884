#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/EngineFwd.h"
#include "engine/base/Enums.h"
#include "engine/base/geometry/RectD.h"
#include "engine/base/geometry/RectI.h"
#include "engine/base/geometry/ViewIdx.h"
#include "engine/base/gl/TextureRect.h"
#include "engine/effect/OverlaySupport.h"

namespace Ombrix {

class Texture;

/// A point in canonical coordinates.
struct ViewerPoint {
    double x = 0.;
    double y = 0.;
    bool operator==(const ViewerPoint& other) const { return x == other.x && y == other.y; }
};

/// What the viewer node asks of the widget that shows it. The GUI's viewer widget implements it; the engine holds no
/// more than a pointer to it, and none in background mode.
///
/// The queries marked "any thread" are asked from render and scheduler threads while the main thread may pan, zoom
/// or change settings: the widget answers them under its own locks. Everything else runs on the main thread.
class OpenGLViewerI : public OverlaySupport {
public:
    /// Whether the widget is shown to the user. Any thread.
    virtual bool isViewerUIVisible() const = 0;
    /// 1 is one screen pixel per image pixel. Any thread.
    virtual double getZoomFactor() const = 0;
    virtual void fitImageToFormat() = 0;
    virtual bool isClippingImageToFormat() const = 0;
    /// The visible part of `imageRect`, in pixels at `mipMapLevel`.
    virtual RectI getImageRectangleDisplayed(const RectI& imageRect, double par, unsigned mipMapLevel) = 0;
    /// The visible part of `rod` (canonical) rounded out to the tile grid, in pixels at `mipMapLevel`. Fills the two
    /// lists with one entry per tile, in the same order: the part of the tile inside the region (all zero when
    /// there is none), and the whole tile. `tileSize` gets the edge of a tile, `roiNotRounded` the exact visible
    /// rectangle. Any thread.
    virtual RectI getImageRectangleDisplayedRoundedToTileSize(int textureIndex, const RectD& rod, double par,
                                                              unsigned mipMapLevel, std::vector<RectI>* tiles,
                                                              std::vector<RectI>* tilesRounded, int* tileSize,
                                                              RectI* roiNotRounded) = 0;
    /// The visible part of `rod`, in pixels at `mipMapLevel`; the whole of it with full-frame processing. Any thread.
    virtual RectI getExactImageRectangleDisplayed(int textureIndex, const RectD& rod, double par,
                                                  unsigned mipMapLevel) = 0;
    /// eImageBitDepthByte or eImageBitDepthFloat: what the textures hold. Any thread.
    virtual ImageBitDepthEnum getBitDepth() const = 0;
    /// Any thread.
    virtual bool isUserRegionOfInterestEnabled() const = 0;
    virtual RectD getUserRegionOfInterest() const = 0;

    /// Drops the textures of earlier partial updates.
    virtual void clearPartialUpdateTextures() = 0;
    /// Uploads one tile: `bytes` of display pixels (4 a pixel for 8-bit textures, 16 for float ones) that cover
    /// `tileRect`. The first tile of a batch sizes the texture of `textureIndex` to `roiRounded`; a partial update
    /// goes into a texture of its own. `texture` gets the texture used.
    virtual void transferBufferFromRAMtoGPU(const unsigned char* buffer, std::size_t bytes, const RectI& roiRounded,
                                            const RectI& roiNotRounded, const TextureRect& tileRect, int textureIndex,
                                            bool isPartialRect, bool isFirstTile,
                                            std::shared_ptr<Texture>* texture) = 0;
    /// As transferBufferFromRAMtoGPU, for a whole tile of which only `imagePart` (inside `tileRect`) holds the image:
    /// the rest lies past the region of definition, where nothing is drawn, and may stay out of the texture. While
    /// `pixelsOwner` lives the pixels stay as they are, so that a widget may keep it and upload a tile out of its view
    /// once the view reaches it; without one, the pixels last only for the call. By default the whole tile goes up.
    virtual void transferTileFromRAMtoGPU(const unsigned char* buffer, std::size_t bytes, const RectI& roiRounded,
                                          const RectI& roiNotRounded, const TextureRect& tileRect,
                                          const RectI& /*imagePart*/, int textureIndex, bool isPartialRect,
                                          bool isFirstTile, std::shared_ptr<Texture>* texture,
                                          const std::shared_ptr<const void>& /*pixelsOwner*/) {
        transferBufferFromRAMtoGPU(buffer, bytes, roiRounded, roiNotRounded, tileRect, textureIndex, isPartialRect,
                                   isFirstTile, texture);
    }
    /// Ends the upload of one render: the next repaint draws `texture` (null when no tile came) with these values.
    /// `image` may be null; the widget keeps it for colour picking.
    virtual void endTransferBufferFromRAMToGPU(int textureIndex, const std::shared_ptr<Texture>& texture,
                                               const ImagePtr& image, int time, const RectD& rod, double par,
                                               ImageBitDepthEnum depth, unsigned mipMapLevel,
                                               ImagePremultiplicationEnum premult, double gain, double gamma,
                                               double offset, int lut, bool recenterViewer,
                                               const ViewerPoint& viewportCenter, bool isPartialRect) = 0;
    /// Stops drawing a texture; with `clearRoD` it also forgets its region of definition.
    virtual void disconnectInputTexture(int textureIndex, bool clearRoD) = 0;
    /// `x` and `y` at the largest int mean: where the cursor is.
    virtual void updateColorPicker(int textureIndex, int x, int y) = 0;
    virtual bool getTextureColorAt(int x, int y, double* r, double* g, double* b, double* a) = 0;
    virtual void makeOpenGLcontextCurrent() = 0;
    /// The viewer node is going away: the GUI removes its tab.
    virtual void removeGUI() = 0;
    /// Any thread.
    virtual ViewIdx getCurrentView() const = 0;
    virtual int getCurrentlyDisplayedTime() const = 0;
    virtual void getViewerFrameRange(int* first, int* last) const = 0;
    virtual ViewerCompositingOperatorEnum getCompositingOperator() const = 0;
    virtual void setCompositingOperator(ViewerCompositingOperatorEnum op) = 0;
    virtual TimeLinePtr getTimeline() const = 0;
    /// Forgets the images it was last given.
    virtual void clearLastRenderedImage() = 0;
    /// Repaints before returning.
    virtual void redrawNow() = 0;
};

}  // namespace Ombrix
