/*
 * Coverage is worked out by adding and subtracting rectangles. missingRegion() joins what lies
 * outside the image to what the image reports as still to render, and the other two functions
 * derive their answers from it.
 */
#include "engine/render/images/ImageCoverage.h"

#include "engine/image/Image.h"

namespace Ombrix {

PixelRegion missingRegion(const Image& image, const RectI& window) {
    PixelRegion missing;
    addRect(missing, window);
    subtractRect(missing, image.getBounds());

    std::list<RectI> unmarked;
    const RectI inside = window.intersected(image.getBounds());
    if (!inside.isNull()) image.getRestToRender(inside, unmarked);
    for (const RectI& rect : unmarked) addRect(missing, rect);
    return missing;
}

bool isRenderedOver(const Image& image, const RectI& window) {
    return missingRegion(image, window).empty();
}

PixelRegion regionKnownAtLevel(const Image& image, unsigned coarserLevel) {
    const unsigned level = image.getMipMapLevel();
    const RectI candidates = enclosingAtLevel(image.getBounds(), level, coarserLevel);
    // Pixels beyond the region of definition are left out; counted as missing, they would spoil
    // the coarse pixels along its edge.
    const RectI sources = enclosingAtLevel(candidates, coarserLevel, level)
                              .intersected(enclosingPixels(image.getRoD(), level, image.getPixelAspectRatio()));
    PixelRegion known;
    addRect(known, candidates);
    for (const RectI& rect : missingRegion(image, sources)) {
        // One missing pixel rules out the whole coarse pixel it falls in: from level 0 to 1, a gap
        // at column 5 removes column 2.
        subtractRect(known, enclosingAtLevel(rect, level, coarserLevel));
    }
    return known;
}

}  // namespace Ombrix
