#include "engine/render/roi/PlaneProduction.h"

#include <algorithm>

#include "engine/effect/EffectImplementation.h"
#include "engine/effect/PlaneLists.h"
#include "engine/image/Image.h"
#include "engine/node/Node.h"
#include "engine/render/images/GLTransfer.h"
#include "engine/render/images/ImageAllocation.h"
#include "engine/render/images/ImageConversion.h"
#include "engine/render/roi/InputRender.h"
#include "engine/render/roi/PaintRects.h"
#include "engine/render/roi/PlaneLookup.h"
#include "engine/render/roi/RenderRun.h"

namespace Ombrix {

namespace {

class PlaneProduction {
public:
    explicit PlaneProduction(const RenderPlan& plan)
        : _plan(plan), _strokeArea(takeLastStrokeArea(plan)), _lookup(plan, !_strokeArea.isNull()) {}

    RenderOutcomeEnum run(PlaneImagesMap& output) {
        PlaneImagesMap finished;
        for (const ImagePlaneDesc& plane : _plan.planesToProduce) {
            const auto [image, isComplete] = _lookup.find(plane);
            (isComplete ? finished : _pending)[plane] = image;
        }
        if (!_pending.empty()) {
            if (const RenderOutcomeEnum outcome = renderPending(); outcome != eRenderOutcomeDone) return outcome;
            finished.merge(_pending);
        }
        for (const auto& [plane, image] : finished) {
            const ImagePlaneDesc& wanted = *findMatchingPlane(_plan.args.requestedPlanes, plane);
            const ImagePtr result = handOver(image, wanted);
            if (!result) return eRenderOutcomeFailed;
            output.emplace(wanted, result);
        }
        return eRenderOutcomeDone;
    }

private:
    RenderOutcomeEnum renderPending() {
        if (_plan.effect.aborted()) return eRenderOutcomeAborted;

        // New images are allocated only once the inputs are there, so that a long chain does not hold one for each
        // of its nodes at the same time.
        const bool startsAfresh =
            std::any_of(_pending.begin(), _pending.end(), [](auto& plane) { return !plane.second; });
        if (startsAfresh) {
            if (const RenderOutcomeEnum outcome = prepare({_plan.renderWindow}); outcome != eRenderOutcomeDone) {
                return outcome;
            }
        }
        const bool createInCache = startsAfresh && _lookup.shouldCacheOutput();
        for (auto& [plane, image] : _pending) {
            image = image ? reuseImage(image) : allocateImagePlane(plane, createInCache);
            if (!image) return _plan.useOpenGL() ? eRenderOutcomeOutOfGPUMemory : eRenderOutcomeFailed;
        }
        if (startsAfresh && !createInCache) return renderWholeWindow();

        const bool continuesStroke = !startsAfresh && !_strokeArea.isNull();
        return renderShared(continuesStroke ? _strokeArea.intersected(_plan.renderWindow) : _plan.renderWindow);
    }

    /// Renders what no other render has claimed, waits for the rest, and takes over what the others gave up.
    RenderOutcomeEnum renderShared(const RectI& window) {
        RenderClaims& claims = _plan.effect.implementation().renderClaims;
        std::vector<ImagePtr> images;
        for (const auto& [plane, image] : _pending) images.push_back(image);

        do {
            RenderClaims::Claim claim(claims, images, window);
            if (claim.isWindowShared() && threadHoldsPluginLock()) return renderPrivately();
            if (!claim.region().empty()) {
                const RenderOutcomeEnum outcome =
                    render(_plan.frame.tilesSupported ? claim.region() : PixelRegion{_plan.renderWindow});
                if (outcome != eRenderOutcomeDone) return outcome;
                claim.commit();
            }
            if (!claim.isWindowShared()) return eRenderOutcomeDone;
        } while (claims.waitForOthers(images, window, [this] { return _plan.effect.aborted(); }));
        return eRenderOutcomeAborted;
    }

    /// For a thread that must not wait: the other renders may need the lock that it holds.
    RenderOutcomeEnum renderPrivately() {
        for (auto& [plane, image] : _pending) {
            image = allocateImagePlane(plane, false);
            if (!image) return eRenderOutcomeFailed;
        }
        return renderWholeWindow();
    }

    RenderOutcomeEnum renderWholeWindow() {
        const RenderOutcomeEnum outcome = render({_plan.renderWindow});
        if (outcome == eRenderOutcomeDone) {
            for (const auto& [plane, image] : _pending) image->markForRendered(_plan.renderWindow);
        }
        return outcome;
    }

    RenderOutcomeEnum prepare(const PixelRegion& region) {
        _rects = splitIntoRectsToRender(_plan, region);
        return renderInputImagesForRoI(_plan, _rects);
    }

    /// Rectangles that were prepared ahead cover the whole window; only their part in `region` is rendered, since
    /// another render may be writing the rest.
    RenderOutcomeEnum render(const PixelRegion& region) {
        if (_rects.empty()) {
            if (const RenderOutcomeEnum outcome = prepare(region); outcome != eRenderOutcomeDone) return outcome;
        } else if (region.size() != 1 || region.front() != _plan.renderWindow) {
            _rects = clippedRects(region);
        }
        return renderRoIInternal(_plan, _pending, std::exchange(_rects, {}));
    }

    /// The prepared rectangles cut to `region`. Their inputs cover more than each piece needs.
    std::vector<RectToRender> clippedRects(const PixelRegion& region) const {
        std::vector<RectToRender> pieces;
        for (const RectToRender& prepared : _rects) {
            for (const RectI& rect : region) {
                const RectI piece = prepared.rect.intersected(rect);
                if (piece.isNull()) continue;
                pieces.push_back(prepared);
                pieces.back().rect = piece;
            }
        }
        return pieces;
    }

    /// Images are kept at the effect's own depth, so that their pixels do not depend on who asked first.
    ImagePtr allocateImagePlane(const ImagePlaneDesc& plane, bool createInCache) const {
        const StorageModeEnum storage = createInCache ? _plan.storage : eStorageModeMemory;
        const ImageParamsPtr params = Image::makeParams(_plan.rod, _plan.renderWindow, _plan.par, _plan.mappedLevel,
                                                        _plan.isProjectFormat, plane, _plan.effect.getBitDepth(-1),
                                                        _plan.outputPremult, _plan.effect.getFieldingOrder(), storage);
        return _plan.useOpenGL() ? allocateTextureImage(_lookup.key(), params, _plan.frame)
                                 : allocateImageForKey(_lookup.key(), params, createInCache);
    }

    /// While a stroke is drawn, all but its latest movement counts as rendered.
    ImagePtr reuseImage(const ImagePtr& cached) const {
        if (!cached->getRoD().contains(_plan.rod)) cached->setRoD(boundingBox(cached->getRoD(), _plan.rod));
        const ImagePtr image = growCachedImage(cached, _plan.renderWindow, !_strokeArea.isNull());
        if (image && !_strokeArea.isNull()) {
            image->clearBitmap(_strokeArea);
            image->setBitmapDirtyZone(_strokeArea);
        }
        return image;
    }

    /// Null when memory is short.
    ImagePtr handOver(ImagePtr image, const ImagePlaneDesc& wanted) const {
        const RenderRoIArgs& args = _plan.args;
        const bool wantsTexture = args.returnStorage == eStorageModeTexture;
        if (image->getStorageMode() == eStorageModeTexture) {
            if (wantsTexture) return image;
            image = convertOpenGLTextureToCachedRAMImage(*image, _plan.frame);
            if (!image) return nullptr;
        }
        // Textures are all RGBA: under the key, a part of the colour plane, or another plane, would pass for the whole.
        const bool isWholeColorPlane =
            wanted.isColorPlane() && wanted.getNumComponents() >= image->getComponentsCount();
        image = rescaleImage(image, _plan.resultWindow, args.mipMapLevel);
        image =
            EffectInstance::convertPlanesFormatsIfNeeded(_plan.app, image, _plan.resultWindow, wanted, args.bitDepth,
                                                         _plan.callerUsesAlpha0(), _plan.outputPremult, -1);
        if (!wantsTexture) return image;
        return convertRAMImageToOpenGLTexture(image, _plan.resultWindow, _plan.frame,
                                              isWholeColorPlane ? image->getKey() : ImageKey());
    }

    const RenderPlan& _plan;
    /// The pixels under the latest movement of a stroke; empty otherwise.
    const RectI _strokeArea;
    const PlaneLookup _lookup;
    /// The planes that lack pixels, each with its image once it has one.
    PlaneImagesMap _pending;
    /// With their inputs rendered, waiting for their turn.
    std::vector<RectToRender> _rects;
};

}  // namespace

RenderOutcomeEnum producePlanes(const RenderPlan& plan, PlaneImagesMap& output) {
    return PlaneProduction(plan).run(output);
}

}  // namespace Ombrix
