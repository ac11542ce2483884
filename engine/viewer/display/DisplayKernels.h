#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <memory>

#include "engine/base/Enums.h"
#include "engine/base/geometry/RectI.h"

/// The conversion of rendered pixels into what the viewer shows, on plain values: no image, lock or viewer is
/// touched here. The caller holds the read locks of the images whose pixels it passes for the whole of a call.
/// Every function may run on any thread, and on many at once for distinct outputs.
namespace Ombrix {

namespace Color {
class Lut;
}

/// The pixels of one rendered image, as the display reads them.
struct DisplaySource {
    /// The first sample of the pixel (`bounds.x1`, `bounds.y1`); rows run bottom-up, back to back, components
    /// interleaved. Null when the pixels are not in memory: they then read as zeros.
    const void* pixels = nullptr;
    RectI bounds;
    /// Byte, short and float can be shown; half and none cannot.
    ImageBitDepthEnum depth = eImageBitDepthFloat;
    int components = 4;
    /// Opaque forces the alpha of four components to 1; the other two read it from the fourth sample.
    ImagePremultiplicationEnum premult = eImagePremultiplicationPremultiplied;
};

/// Where the matte overlay of `eDisplayChannelsMatte` comes from.
enum DisplayMatteEnum {
    eDisplayMatteNone,
    /// The channel `alphaChannelIndex` of the displayed values themselves.
    eDisplayMatteSameImage,
    /// The channel `alphaChannelIndex` of `DisplayImages::matte`, at the same coordinates, of the same depth.
    eDisplayMatteSeparate,
};

struct DisplayImages {
    DisplaySource image;
    DisplayMatteEnum matteKind = eDisplayMatteNone;
    DisplaySource matte;
};

constexpr int kGammaLookupSize = 1024;

/// Entry i is the gamma-corrected value of i / 1023.
using GammaLookup = std::array<float, kGammaLookupSize>;

/// The table of `gamma`: pow(i / 1023, 1 / gamma) clamped to [0, 1]; for a gamma of 0 or less, zeros and a final 1.
std::shared_ptr<const GammaLookup> makeGammaLookup(double gamma);

/// `value` through `table`, linearly between entries: below 0 and NaN give 0, above 1 gives 1.
float interpolateGammaLut(const GammaLookup& table, float value);

/// How the displayed values are made. A copy is cheap; it keeps its gamma table alive.
struct DisplaySettings {
    /// A `DisplayChannelsEnum`; other values show the first channel.
    int channels = eDisplayChannelsRGB;
    /// Applied to 8-bit textures only; float textures are drawn with them.
    double gain = 1.;
    double offset = 0.;
    double gamma = 1.;
    /// The table of `gamma`, needed when it is neither 1 nor 0 or less. Each render carries the table of its own
    /// gamma, so that a later change cannot leak into tiles made for this one.
    std::shared_ptr<const GammaLookup> gammaLookup;
    /// Null means linear. Tables must be filled (`Lut::ensureTablesFilled`) before any conversion.
    const Color::Lut* srcColorSpace = nullptr;
    const Color::Lut* dstColorSpace = nullptr;
    /// The channel of the alpha layer shown by `eDisplayChannelsA` and used as the matte; -1 for none.
    int alphaChannelIndex = -1;
};

/// One tile of a display texture. Its buffer holds 32-bit words (BGRA bytes in memory: alpha in the high byte) or
/// four floats (RGBA) per pixel; rows run bottom-up.
struct DisplayTile {
    /// The pixels of the tile that are shown.
    RectI rect;
    /// The whole square tile that the buffer holds when not `renderOnlyRoI`.
    RectI rectRounded;
    void* buffer = nullptr;
    /// The buffer holds exactly `rect`, and only the part of the area of a call inside it is written. Otherwise
    /// the buffer holds `rectRounded` with rows of `tileRowElements` words or floats, and every pixel of it that
    /// the area does not cover is cleared, so that a reused buffer never shows what it held before.
    bool renderOnlyRoI = false;
    int tileRowElements = 0;
};

/// Fills `tile` for an 8-bit texture from the pixels of `images` inside `roi`: channel choice, source colour
/// space to linear, gain and offset, gamma, luminance, display colour space with error diffusion (each row starts
/// at a random column of this thread's own generator), the matte overlay, and the packing. Not-a-number values
/// show as 0. Only what the image holds of `roi` is read. False, with the tile untouched, for a depth that cannot
/// be shown, a null buffer, or a square tile that is not inside `rectRounded` or whose rows are too short for it.
bool convertTileToTexture8ForChannels(const RectI& roi, const DisplayImages& images, const DisplaySettings& settings,
                                      const DisplayTile& tile);

/// The same for a float texture: linear values, neither clamped nor graded; gain, offset, gamma and the display
/// colour space are left to the drawing.
bool convertTileToTexture32ForChannels(const RectI& roi, const DisplayImages& images, const DisplaySettings& settings,
                                       const DisplayTile& tile);

/// Picks one of the two above by the texture's depth: float, or 8-bit for any other.
bool convertTileToTexture(ImageBitDepthEnum textureDepth, const RectI& roi, const DisplayImages& images,
                          const DisplaySettings& settings, const DisplayTile& tile);

/// A range of values; the empty range is (+infinity, -infinity).
struct MinMaxVal {
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();
};

/// The smallest and largest value that the display shows in `rect` of `image`, before gain, offset and gamma:
/// over red, green and blue for colour, luminance and matte displays, else over the one channel shown. Samples
/// that are not finite are skipped. On the calling thread.
MinMaxVal scanMinMaxVal(const DisplaySource& image, const DisplaySettings& settings, const RectI& rect);

/// The same over the pieces of `rect` on the global thread pool, or on the calling thread alone when
/// `singleThreaded`; the result does not depend on the split. Exceptions come back to the caller.
MinMaxVal scanAutoContrastRect(const DisplaySource& image, const DisplaySettings& settings, const RectI& rect,
                               bool singleThreaded);

struct AutoContrastGrade {
    double gain = 0.;
    double offset = 0.;
};

/// The gain and offset that show `range.min` as 0 and `range.max` as 1; a single value shows as 1. Without a
/// maximum above 0 (an empty range included) both are 0.
AutoContrastGrade autoContrastGrade(const MinMaxVal& range);

}  // namespace Ombrix
