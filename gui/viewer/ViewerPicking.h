#pragma once

#include <memory>
#include <vector>

#include "engine/EngineFwd.h"
#include "engine/base/Enums.h"
#include "engine/base/geometry/RectD.h"

namespace Ombrix {

namespace Color {
class Lut;
}

/// A colour read out of a displayed image, and the mipmap level of that image (above 0: approximated).
struct PickedPixel {
    float r = 0, g = 0, b = 0, a = 0;
    unsigned mipMapLevel = 0;
};

/// The conversions a picked value goes through: from the image's colour space to linear, then, unless the values
/// are shown linear, to the display space. None at all when both spaces are the same and either is linear or the
/// values are shown in that space; none for planes that hold no colour (depth, motion).
struct PickerTables {
    const Color::Lut* source = nullptr;
    const Color::Lut* display = nullptr;
};
PickerTables pickerTables(ViewerColorSpaceEnum sourceSpace, ViewerColorSpaceEnum displaySpace, bool forceLinear,
                          bool isColorPlane);

/// The colour of the pixel under canonical (x, y) of `image`, divided by the image's pixel aspect ratio and scaled
/// to its mipmap level. Byte and short values are normalised; 3 components give alpha 1, 2 give (c0, c1, 1, 1) and 1
/// gives (c, c, c, c). No premultiplication is touched. False outside the image or for another depth. Takes the
/// image's read lock.
bool pickImagePixel(const Image& image, double x, double y, const PickerTables& tables, bool forceLinear,
                    PickedPixel* out);

/// The mean colour over the canonical rectangle `rect` (any orientation), with the same pixel rules as
/// pickImagePixel. False when no pixel of the image lies in it.
bool pickImageRectMean(const Image& image, const RectD& rect, const PickerTables& tables, bool forceLinear,
                       PickedPixel* out);

/// The kept image for a mipmap level: that level's, else the nearest finer one, else the nearest coarser one.
ImagePtr imageClosestToLevel(const std::vector<ImagePtr>& images, unsigned level);

}  // namespace Ombrix
