/*
 * A query is answered from the images the caller holds, then from cached images at the wanted
 * level, and last by reducing the nearest finer cached image into a new cache entry. Held images
 * must be complete over the region, whereas a cached one may be returned with pixels still to
 * render. Filtering the cached candidates also evicts those that were made for a project format no
 * longer in use.
 */
#include "engine/render/images/ImageLookup.h"

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/base/geometry/Format.h"
#include "engine/image/Image.h"
#include "engine/image/PixelDepth.h"
#include "engine/project/Project.h"
#include "engine/render/RenderClaims.h"
#include "engine/render/images/ImageAllocation.h"
#include "engine/render/images/ImageCoverage.h"

namespace Ombrix {

namespace {

std::list<ImagePtr> cachedImages(const ImageKey& key, StorageModeEnum storage) {
    std::list<ImagePtr> images;
    if (storage == eStorageModeMappedFile) {
        appPTR->getImage_diskCache(key, &images);
    } else {
        appPTR->getImage(key, &images);
    }
    return images;
}

// Only images whose region of definition was taken from the project format can become outdated
// this way; for the rest the format is not even fetched.
bool isOfFormerProjectFormat(const AppInstance& app, const Image& image) {
    if (!image.getParams()->isRodProjectFormat()) return false;
    Format format;
    app.getProject()->getProjectDefaultFormat(&format);
    return image.getRoD() != format.toCanonicalFormat();
}

bool isPreciseEnough(const Image& image, const ImageQuery& query) {
    // Precision is judged by the size of a channel: a float image, at four bytes, serves a query
    // for half floats, but not the other way round.
    return getSizeOfForBitDepth(image.getBitDepth()) >= getSizeOfForBitDepth(query.bitDepth);
}

std::list<ImagePtr> heldCandidates(const ImageQuery& query) {
    std::list<ImagePtr> candidates;
    if (!query.heldImages) return candidates;
    for (const auto& [inputNb, images] : *query.heldImages) {
        for (const ImagePtr& image : images) {
            const ImagePlaneDesc& plane = image->getComponents();
            // The map holds the images of several inputs, so the key has to single out those that
            // belong to this query.
            if (image->getKey() == query.key && (plane == query.plane || plane == query.heldPlane) &&
                isPreciseEnough(*image, query) && image->getMipMapLevel() == query.mipMapLevel &&
                isRenderedOver(*image, query.roi)) {
                candidates.push_back(image);
            }
        }
    }
    return candidates;
}

std::list<ImagePtr> cachedCandidates(const AppInstance& app, const ImageQuery& query) {
    std::list<ImagePtr> candidates;
    for (const ImagePtr& image : cachedImages(query.key, query.storage)) {
        if (isOfFormerProjectFormat(app, *image)) {
            appPTR->removeFromNodeCache(image);
        } else if (image->getComponents() == query.plane && isPreciseEnough(*image, query) &&
                   !image->getBounds().isNull()) {
            candidates.push_back(image);
        }
    }
    return candidates;
}

/// Of several images at the level, one that needs no more rendering.
ImagePtr pickAtLevel(const std::list<ImagePtr>& candidates, const ImageQuery& query) {
    ImagePtr pick;
    for (const ImagePtr& image : candidates) {
        if (image->getMipMapLevel() != query.mipMapLevel) continue;
        // An incomplete pick gives way to the next image, a complete one stays. If only the second
        // of three is complete, it is returned; if none is, the last one is.
        if (!pick || !isRenderedOver(*pick, query.roi)) pick = image;
    }
    return pick;
}

ImagePtr pickNearestFiner(const std::list<ImagePtr>& candidates, unsigned mipMapLevel) {
    ImagePtr pick;
    for (const ImagePtr& image : candidates) {
        const bool canBeReduced =
            image->getStorageMode() == eStorageModeMemory && image->getBitDepth() != eImageBitDepthHalf;
        // Half floats are excluded because the reduction below runs on the source directly,
        // without the detour through float that rescaleImage() makes.
        if (!canBeReduced || image->getMipMapLevel() >= mipMapLevel) continue;
        // The coarsest of the finer levels has the fewest pixels to read: for level 3, with 0 and
        // 2 available, 2 is taken.
        if (!pick || image->getMipMapLevel() > pick->getMipMapLevel()) pick = image;
    }
    return pick;
}

/// Null when no pixel of the result is known yet.
ImagePtr downscaleIntoCache(const Image& source, const ImageQuery& query) {
    const unsigned level = source.getMipMapLevel();
    const PixelRegion known = regionKnownAtLevel(source, query.mipMapLevel);
    if (known.empty()) return nullptr;

    // The bounds take in the whole region asked for, known or not, so that the caller can render
    // the remainder into the same image.
    RectI bounds = query.roi;
    for (const RectI& rect : known) bounds.merge(rect);
    const ImagePtr image = allocateImageForKey(
        query.key, paramsLike(source, bounds, query.mipMapLevel, source.getComponents(), source.getBitDepth()), true);
    if (!image) return nullptr;
    const auto downscale = [&](const RectI& rect) {
        // The rectangle is mapped back to the source's level, and cut to its bounds because the
        // mapping rounds outwards.
        const RectI area = enclosingAtLevel(rect, query.mipMapLevel, level).intersected(source.getBounds());
        source.downscaleMipMap(source.getRoD(), area, level, query.mipMapLevel, /*copyBitmap*/ false, image.get());
    };
    for (const RectI& rect : known) {
        if (!query.claims) {
            downscale(rect);
            image->markForRendered(rect);
            continue;
        }
        // A render that claimed pixels may be writing them, and may give up half way: marked rendered, what it
        // left would stand for the image.
        RenderClaims::Claim claim(*query.claims, {image}, rect);
        // The claimed region can be smaller than `rect`, since pixels that another render holds
        // are left out. The commit has to follow the writing, or others could read pixels that are
        // not there yet.
        for (const RectI& taken : claim.region()) downscale(taken);
        claim.commit();
    }
    return image;
}

}  // namespace

FoundImage getImageFromCacheAndConvertIfNeeded(const AppInstance& app, const ImageQuery& query) {
    if (const std::list<ImagePtr> held = heldCandidates(query); !held.empty()) return {held.front()};

    const std::list<ImagePtr> candidates = cachedCandidates(app, query);
    if (const ImagePtr image = pickAtLevel(candidates, query)) {
        // Another thread may have only just created it.
        image->allocateMemory();
        return {image};
    }
    const ImagePtr finer = pickNearestFiner(candidates, query.mipMapLevel);
    if (!finer) return {};
    finer->allocateMemory();
    // The flag is set even when the reduction yields null, so test the image before relying on it.
    return {downscaleIntoCache(*finer, query), true};
}

void dropCachedImages(const ImageKey& key, StorageModeEnum storage) {
    for (const ImagePtr& image : cachedImages(key, storage)) appPTR->removeFromNodeCache(image);
}

}  // namespace Ombrix
