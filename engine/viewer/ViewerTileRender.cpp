// The render of one viewer texture: the missing area through the node graph, then into display buffers.

#include <bitset>
#include <cstring>

#include "engine/app/AppInstance.h"
#include "engine/base/threading/AbortableRenderInfo.h"
#include "engine/base/threading/AbortableThread.h"
#include "engine/base/threading/MainThread.h"
#include "engine/base/threading/ParallelFor.h"
#include "engine/base/time/TimeLapse.h"
#include "engine/base/time/TimeLine.h"
#include "engine/image/Image.h"
#include "engine/image/caches/FrameEntry.h"
#include "engine/node/Node.h"
#include "engine/output/ViewerRenderEngine.h"
#include "engine/viewer/FrameLocks.h"
#include "engine/viewer/RenderAges.h"
#include "engine/viewer/TileBuffers.h"
#include "engine/viewer/ViewerInstance.h"
#include "engine/viewer/ViewerParallelRenderArgs.h"

namespace Ombrix {

namespace {

// One bit per channel, from red in bit 0 to alpha in bit 3. Luminance and matte count as the three
// colour channels, hence 7. The result feeds the render statistics.
std::bitset<4> channelBits(DisplayChannelsEnum channels) {
    switch (channels) {
        case eDisplayChannelsRGB:
        case eDisplayChannelsY:
        case eDisplayChannelsMatte:
            return 7;
        case eDisplayChannelsR:
            return 1;
        case eDisplayChannelsG:
            return 2;
        case eDisplayChannelsB:
            return 4;
        case eDisplayChannelsA:
            return 8;
    }
    return 0;
}

/// Gives the calling thread the render it works for, for a scope.
class AbortInfoScope {
public:
    AbortInfoScope(bool forUser, const AbortableRenderInfoPtr& info, const EffectInstancePtr& root) {
        AbortableThread::current().setAbortInfo(forUser, info, root);
    }
    // Runs on every way out of the scope, early returns and exceptions included, so a pooled
    // thread does not carry a finished render's info into its next job.
    ~AbortInfoScope() { AbortableThread::current().clearAbortInfo(); }
    // Not copyable: a second object would clear the thread's info while the first scope is still
    // open.
    AbortInfoScope(const AbortInfoScope&) = delete;
    AbortInfoScope& operator=(const AbortInfoScope&) = delete;
};

// Describes the pixels without owning them: the pointer starts at the lower corner of the bounds,
// and the caller must keep the image alive and locked for reading while the result is in use.
DisplaySource sourceOf(const Image& image, ImagePremultiplicationEnum premult) {
    DisplaySource source;
    source.bounds = image.getBounds();
    source.pixels = image.pixelAt(source.bounds.x1, source.bounds.y1);
    source.depth = image.getBitDepth();
    source.components = image.getComponentsCount();
    source.premult = premult;
    return source;
}

/// The planes to render, and the position of the alpha channel in its layer (-1 for none).
PlaneList requestedPlanes(const UpdateViewerParams& params, DisplayChannelsEnum channels, int* alphaChannelIndex) {
    PlaneList planes;
    *alphaChannelIndex = -1;
    // Colour and luminance modes need the colour layer alone. A layer without components leaves
    // the list empty, which the caller turns into a black result.
    if (channels != eDisplayChannelsA && channels != eDisplayChannelsMatte) {
        if (params.layer.getNumComponents() > 0) planes.push_back(params.layer);
        return planes;
    }
    // The layer is requested even if it lacks the named channel; the index then stays -1 and the
    // caller answers black after the render. For channels R, G, B, A and the name "A", the index
    // is 3.
    if (!params.alphaChannelName.empty()) {
        planes.push_back(params.alphaLayer);
        const std::vector<std::string>& names = params.alphaLayer.getChannels();
        const auto found = std::find(names.begin(), names.end(), params.alphaChannelName);
        if (found != names.end()) *alphaChannelIndex = static_cast<int>(found - names.begin());
    }
    // A matte is drawn over the colour image, so both planes are needed. When they are the same
    // layer it is requested once, and the one image returned serves as both.
    if (channels == eDisplayChannelsMatte && params.layer.getNumComponents() > 0 &&
        !(params.layer == params.alphaLayer)) {
        planes.push_back(params.layer);
    }
    return planes;
}

/// Converts each tile of a rectangle; on the pool when `threads` allows more than one.
void convertTiles(const RectI& passRoI, const RenderViewerArgs& conversion,
                  const std::vector<UpdateViewerParams::CachedTile*>& tiles, int threads) {
    // Both read locks are taken once on the calling thread and held until `parallelFor` is done,
    // so the workers read raw pixel pointers without locking for themselves.
    const Image::ReadAccess colourAccess(conversion.inputImage.get());
    // When the matte lies in the colour image itself, the lock above already covers it and no
    // second one is taken.
    const bool separateMatte = conversion.matteImage && conversion.matteImage != conversion.inputImage;
    const Image::ReadAccess matteAccess(separateMatte ? conversion.matteImage.get() : nullptr);

    DisplayImages images;
    images.image = sourceOf(*conversion.inputImage, conversion.srcPremult);
    // Without a valid channel index `matteKind` keeps its default and no matte is described to the
    // conversion.
    if (conversion.matteImage && conversion.settings.alphaChannelIndex >= 0) {
        images.matteKind = separateMatte ? eDisplayMatteSeparate : eDisplayMatteSameImage;
        if (separateMatte) images.matte = sourceOf(*conversion.matteImage, conversion.srcPremult);
    }
    const std::shared_ptr<const Image> shown = conversion.inputImage;
    parallelFor(
        static_cast<int>(tiles.size()),
        [&](int index) {
            UpdateViewerParams::CachedTile& tile = *tiles[index];
            DisplayTile target;
            target.rect = tile.rect;
            target.rectRounded = tile.rectRounded;
            target.buffer = tile.ramBuffer;
            target.renderOnlyRoI = conversion.renderOnlyRoI;
            target.tileRowElements = conversion.tileRowElements;
            if (!convertTileToTexture(conversion.bitDepth, passRoI, images, conversion.settings, target)) {
                // Whatever the buffer held before would be shown: show nothing instead.
                if (tile.ramBuffer) std::memset(tile.ramBuffer, 0, tile.bytesCount);
                return;
            }
            // Reached after a successful conversion alone: an entry is marked as converted once
            // its buffer is filled, and a failed tile, zeroed above, is never marked.
            if (tile.cachedData) {
                tile.cachedData->setSourceImage(shown);
                tile.cachedData->markConverted();
            }
        },
        threads);
}

}  // namespace

void ViewerInstance::showCachedTilesNow(const UpdateViewerParamsPtr& params) {
    // A copy, whose tiles hold their cache entries: the render goes on with the record.
    const auto shown = std::make_shared<UpdateViewerParams>(*params);
    // The zero is a placeholder: without abort info the age test in the posted task is skipped.
    const std::uint64_t age = params->abortInfo ? params->abortInfo->getRenderAge() : 0;
    // A weak pointer, so that a task waiting in the main thread's queue does not keep a closed
    // viewer alive.
    const std::weak_ptr<ViewerInstance> weak = std::static_pointer_cast<ViewerInstance>(shared_from_this());
    postToMainThread([weak, shown, age] {
        const std::shared_ptr<ViewerInstance> viewer = weak.lock();
        // A newer request may have shown its frame meanwhile.
        if (!viewer || (shown->abortInfo && !viewer->renderAges().isNewestAge(shown->textureIndex, age))) return;
        viewer->aboutToUpdateTextures();
        viewer->updateViewer(shown);
        viewer->redrawViewer();
    });
}

// Renders the textures whose records were prepared by an earlier request. On return a null record
// in `args` means there is nothing to show for that texture; the others stay for the caller to
// display.
ViewerRenderResultEnum ViewerInstance::renderViewer(ViewIdx view, bool singleThreaded, bool isSequential,
                                                    const NodePtr& rotoPaintNode, bool setParallelArgs,
                                                    ViewerArgsPair& args,
                                                    const std::shared_ptr<ViewerCurrentFrameRequest>& request,
                                                    const RenderStatsPtr& stats) {
    if (!getUiContext()) return eViewerRenderResultFailed;
    // Starting from NothingNew lets a skipped texture count as harmless in the final test, which
    // looks for Failed.
    std::array<ViewerRenderResultEnum, 2> results{eViewerRenderResultNothingNew, eViewerRenderResultNothingNew};
    for (int i = 0; i < 2; ++i) {
        ViewerArgsPtr& record = args[i];
        if (!record || !record->updateParams) continue;
        if (i == 1 && callWidget([](OpenGLViewerI& widget) { return widget.getCompositingOperator(); },
                                 eViewerCompositingOperatorNone) == eViewerCompositingOperatorNone) {
            // The second input is not composited, so its tiles are let go now instead of staying
            // held by the record.
            record->updateParams->clearTiles();
            continue;
        }
        const UpdateViewerParamsPtr params = record->updateParams;
        const int textureIndex = params->textureIndex;
        const std::uint64_t age = params->abortInfo ? params->abortInfo->getRenderAge() : 0;
        // Playback does not register here. For a current frame, a refusal drops the record and
        // leaves the result at NothingNew.
        if (!isSequential && params->abortInfo &&
            !renderAges().registerOngoingRender(textureIndex, params->abortInfo)) {
            record.reset();
            continue;
        }
        // Whatever happens, the render leaves the running ones and drops its mark on the tree.
        const auto cleanUp = [&, registered = !isSequential && params->abortInfo](ViewerArgs* recordArgs) {
            if (recordArgs) recordArgs->renderingFlag.reset();
            if (registered) renderAges().unregisterOngoingRender(textureIndex, age);
        };
        // The record stays owned by `args`; this pointer merely runs `cleanUp`, also when the
        // render throws.
        std::unique_ptr<ViewerArgs, decltype(cleanUp)> guard(record.get(), cleanUp);
        results[i] = renderViewer_internal(view, singleThreaded, isSequential, rotoPaintNode, setParallelArgs, request,
                                           i == 0 ? stats : nullptr, *record);
        // Must come before `record.reset()` below, as the deleter writes to the record.
        guard.reset();
        // `params` is a shared copy, so the tiles can be cleared whatever becomes of the record.
        // This also covers partial updates, which end with NothingNew after handing their own
        // records to the engine.
        if (results[i] != eViewerRenderResultUpdate) params->clearTiles();
        if (results[i] == eViewerRenderResultFailed) record.reset();
        if (results[i] == eViewerRenderResultBlack) {
            // Played frames are shown after those rendered ahead of them: their scheduler lets the texture go then.
            if (isSequential) record->nothingToShow = true;
            else if (getUiContext()) Q_EMIT disconnectTextureRequest(textureIndex, false);
        }
    }
    // Stricter than the stroke path: one failed texture fails the call. NothingNew and Black count
    // as Update, so callers must look at the records to learn what there is to draw.
    return results[0] != eViewerRenderResultFailed && results[1] != eViewerRenderResultFailed
               ? eViewerRenderResultUpdate
               : eViewerRenderResultFailed;
}

// Goes from lookup to display buffers for one texture: finish a postponed cache lookup, shrink the
// area to what is missing, give up if the request is stale, then render each rectangle and convert
// it. Update means that the record can be shown, Black that there is no image or channel to show,
// and NothingNew that the caller has nothing to display from this call.
ViewerRenderResultEnum ViewerInstance::renderViewer_internal(ViewIdx view, bool singleThreaded, bool isSequential,
                                                             const NodePtr& rotoPaintNode, bool setParallelArgs,
                                                             const std::shared_ptr<ViewerCurrentFrameRequest>& request,
                                                             const RenderStatsPtr& stats, ViewerArgs& args) {
    // Declared first, so it is destroyed last, after the guards and locks below have been
    // released.
    const RenderInFlight inFlight(*_imp);
    if (!args.updateParams || !args.inputEffect) return eViewerRenderResultFailed;
    UpdateViewerParams& params = *args.updateParams;
    EffectInstance& input = *args.inputEffect;
    const NodePtr viewerNode = getNode();
    const TimeLinePtr timeline = getTimeline();

    // Declared outside the `if` because the arguments must last for the whole render. It stays
    // null when the caller has already set them, as the stroke path does.
    std::unique_ptr<ViewerParallelRenderArgsSetter> setter;
    if (setParallelArgs) {
        setter = std::make_unique<ViewerParallelRenderArgsSetter>(
            params.time, view, !isSequential, isSequential, params.abortInfo, viewerNode, params.textureIndex,
            timeline.get(), false, rotoPaintNode, input.getNode(), args.draftMode, stats);
    }
    // Noted before the lookup, which receives `args` and may change it; the answer is needed again
    // further down.
    const bool lookedUpHere = args.lookupPending;
    if (args.lookupPending) {
        const ViewerRenderResultEnum looked = getRoDAndLookupCache(false, rotoPaintNode, stats, &args);
        if (looked != eViewerRenderResultUpdate) return looked;
        // A fully cached frame ends here in playback. For the current frame the source image must
        // be there as well, since the widget reads it.
        if (params.isFullyCached() && (isSequential || params.sourceImage())) return eViewerRenderResultUpdate;
    }
    const AbortInfoScope abortScope(!isSequential, params.abortInfo, shared_from_this());

    // Tiles are used for a plain render alone. A forced, user-limited, auto-contrast, partial or
    // paint render works on its exact rectangle, and the conversion is then restricted to it by
    // `renderOnlyRoI`.
    const bool tiled =
        !(args.forceRecompute || args.userRoIEnabled || args.autoContrast || args.partialUpdates || rotoPaintNode);
    RectI roi = params.roi;
    // Every tile of the current frame came from the viewer cache, but not the image they were made from: it is
    // rendered for the widget, which shows its format and picks colours in it, and no tile is converted again.
    // Playback shows cached frames as they are.
    bool imageOnly = false;
    if (tiled) {
        RectI missing;
        for (const auto& tile : params.tiles) {
            // `missing` becomes the bounding box of the tiles that have neither a buffer nor a
            // cache entry. If the tiles spanning 0 to 256 and 512 to 768 are missing, the box runs
            // from 0 to 768, across the cached one between them.
            if (!tile.ramBuffer && !tile.isCached) missing.merge(tile.rectRounded);
        }
        if (missing.isNull()) {
            if (isSequential || params.sourceImage()) return eViewerRenderResultUpdate;
            imageOnly = true;
            // Found here rather than by the request, the cached tiles would wait for the image: they are shown now.
            if (lookedUpHere && !isMainThread()) showCachedTilesNow(args.updateParams);
        } else if (roi.contains(missing)) {
            // Narrowed only when the box lies inside the requested area. Rounded tile rectangles
            // can reach past it, and then the original area is kept.
            roi = missing;
        }
    }
    // The last check before the expensive part: if the input's hash or the timeline's frame has
    // changed since the request, the result would be out of date. Playback is exempt, as it
    // renders frames ahead of the one shown.
    if (!isSequential) {
        if (input.getHash() != args.inputHash) return eViewerRenderResultNothingNew;
        if (timeline && params.time != timeline->currentFrame()) return eViewerRenderResultNothingNew;
    }
    const EffectInstance::NotifyRenderingStarted_RAII renderingNotice(viewerNode);

    // Walks the graph once to work out what each node will be asked for, and hands that to the
    // setter before the render starts. The walk takes canonical coordinates, so the pixel area is
    // converted first.
    if (setter) {
        RectD canonical;
        roi.toCanonical(params.mipMapLevel, params.pixelAspectRatio, params.rod, &canonical);
        FrameRequestMap requests;
        if (EffectInstance::computeRequestPass(params.time, view, params.mipMapLevel, canonical, viewerNode,
                                               requests) == eStatusFailed) {
            return eViewerRenderResultFailed;
        }
        setter->updateNodesRequest(requests);
    }

    const double inputPar = input.getAspectRatio(-1);
    ImageBitDepthEnum depth = input.getBitDepth(-1);
    // Half floats have no display conversion of their own.
    if (depth == eImageBitDepthHalf || depth == eImageBitDepthNone) depth = eImageBitDepthFloat;
    int alphaChannelIndex = -1;
    const PlaneList planes = requestedPlanes(params, args.displayChannels, &alphaChannelIndex);
    // Happens when the layer has no components, or when alpha is shown with no channel name.
    if (planes.empty()) return eViewerRenderResultBlack;
    const EffectInstance::NotifyInputNRenderingStarted_RAII inputNotice(viewerNode, args.inputIndex);

    std::vector<RectI> rects;
    // Each partial tile is its own render with its own record; otherwise the whole area is one
    // rectangle.
    if (args.partialUpdates) {
        for (const auto& tile : params.tiles) rects.push_back(tile.rect);
    } else {
        rects.push_back(roi);
    }
    if (stats && stats->isInDepthProfilingEnabled()) {
        stats->setGlobalRenderInfosForNode(viewerNode, params.rod, params.srcPremult, channelBits(args.displayChannels),
                                           true, true, params.mipMapLevel);
    }
    if (rects.empty()) return eViewerRenderResultUpdate;

    const AppInstancePtr app = getApp();
    BufferableObjectPtrList partialRecords;
    for (const RectI& rect : rects) {
        RenderRoIArgs renderArgs;
        renderArgs.time = renderArgs.callerRenderTime = params.time;
        renderArgs.view = view;
        renderArgs.mipMapLevel = params.mipMapLevel;
        renderArgs.roi = rect;
        renderArgs.preComputedRoD = params.rod;
        renderArgs.requestedPlanes = planes;
        renderArgs.bitDepth = depth;
        renderArgs.returnStorage = eStorageModeMemory;
        renderArgs.caller = this;
        renderArgs.byPassCache = args.forceRecompute;
        PlaneImagesMap rendered;
        // Starts as Failed, so the tests below never read an unset status.
        RenderRoIResultEnum status = eRenderRoIResultFailed;
        try {
            status = input.renderRoI(renderArgs, &rendered);
        } catch (...) {
            // An exception during an aborted render is a side effect of the abort and is dropped;
            // any other goes on to the caller.
            if (input.aborted()) return eViewerRenderResultNothingNew;
            throw;
        }

        ImagePtr colour;
        ImagePtr matte;
        // With two planes each is looked up by its layer, as the order in the map says nothing
        // about which is which.
        if (status == eRenderRoIResultOk && rendered.size() >= 2) {
            const auto find = [&](const ImagePlaneDesc& plane) {
                const auto found = rendered.find(plane);
                return found == rendered.end() ? nullptr : found->second;
            };
            colour = find(params.layer);
            matte = find(params.alphaLayer);
        } else if (status == eRenderRoIResultOk && rendered.size() == 1) {
            // A lone plane is taken whatever its key: when alpha is shown it is the alpha layer,
            // which a search for `params.layer` could miss.
            colour = rendered.begin()->second;
            if (params.alphaLayer == params.layer && args.displayChannels == eDisplayChannelsMatte) matte = colour;
        }
        params.image = colour;
        // No image after a successful render means black. Failed is passed on, and any other
        // status, such as an abort, becomes NothingNew so that the texture is not disconnected as
        // a failure.
        if (!colour) {
            if (status == eRenderRoIResultOk) return eViewerRenderResultBlack;
            return status == eRenderRoIResultFailed ? eViewerRenderResultFailed : eViewerRenderResultNothingNew;
        }
        const ViewerColorSpaceEnum sourceSpace =
            app ? app->getDefaultColorSpaceForBitDepth(colour->getBitDepth()) : eViewerColorSpaceLinear;

        // The index was found in the layer's description, so it is checked against the image
        // really returned: index 3 in a three-channel image gives black instead of a read past the
        // pixel.
        if (args.displayChannels == eDisplayChannelsA &&
            (alphaChannelIndex < 0 || alphaChannelIndex >= colour->getComponentsCount())) {
            return eViewerRenderResultBlack;
        }
        // Here the index refers to the matte image, which may have a different channel count from
        // the colour one.
        if (args.displayChannels == eDisplayChannelsMatte &&
            (alphaChannelIndex < 0 || !matte || alphaChannelIndex >= matte->getComponentsCount())) {
            return eViewerRenderResultBlack;
        }
        // The cached buffers are already right, so the entries just receive the image and the
        // conversion is skipped.
        if (imageOnly) {
            for (const auto& tile : params.tiles) {
                if (tile.cachedData) tile.cachedData->setSourceImage(colour);
            }
            return eViewerRenderResultUpdate;
        }
        // The image may cover less than was asked for; clipping keeps the scan and the conversion
        // inside its pixels.
        RectI passRoI = rect.intersected(colour->getBounds());

        // Created anew for each rectangle and kept until the end of the iteration, so what it
        // holds through the frame locks outlasts the conversion into the buffers.
        PreparedTiles prepared(&frameLocks());
        TileBuffersRequest bufferRequest;
        bufferRequest.args = &args;
        bufferRequest.passRoI = &passRoI;
        bufferRequest.colourImage = colour;
        bufferRequest.rotoPaintNode = rotoPaintNode;
        bufferRequest.tiled = tiled;
        bufferRequest.inputPar = inputPar;
        prepareTileBuffers(*this, bufferRequest, &prepared);
        // The preparation can end the render by itself, and its result is then returned unchanged.
        if (prepared.stop) return *prepared.stop;
        // From here on `record`, not `params`, is the one to fill: in a partial update it is what
        // the engine receives for this rectangle.
        UpdateViewerParams& record = *prepared.record;

        // Started after the graph render and the buffer preparation, so the reported time covers
        // the contrast scan and the conversion.
        const TimeLapse timer;
        // The pool is used for a single rectangle when the caller allows it; several partial
        // rectangles are converted on this thread.
        const bool onPool = !singleThreaded && rects.size() == 1;
        RenderViewerArgs conversion;
        conversion.inputImage = colour;
        conversion.matteImage = matte;
        conversion.srcPremult = record.srcPremult;
        conversion.bitDepth = record.bitDepth;
        conversion.renderOnlyRoI = !tiled;
        // Elements per tile row, not bytes: a float pixel takes four elements, any other format
        // one. A tile size of 256 gives 1024 or 256.
        conversion.tileRowElements = record.tileSize * (record.bitDepth == eImageBitDepthFloat ? 4 : 1);
        DisplaySettings& display = conversion.settings;
        display.channels = args.displayChannels;
        display.gamma = record.gamma;
        display.gammaLookup = record.gammaLookup;
        display.srcColorSpace = lutFromColorspace(sourceSpace);
        display.dstColorSpace = lutFromColorspace(record.lutType);
        display.alphaChannelIndex = alphaChannelIndex;
        // Must run before gain and offset are copied below. The grade is written to the record, so
        // the values shown with the texture match its pixels. Partial updates keep the record's
        // grade, since a range measured on each small rectangle would make them differ in
        // brightness.
        if (args.autoContrast && !args.partialUpdates) {
            const Image::ReadAccess access(colour.get());
            const MinMaxVal range =
                scanAutoContrastRect(sourceOf(*colour, record.srcPremult), display, passRoI, !onPool);
            const AutoContrastGrade grade = autoContrastGrade(range);
            record.gain = grade.gain;
            record.offset = grade.offset;
        }
        display.gain = record.gain;
        display.offset = record.offset;
        // Here 0 leaves the thread count to the pool, while 1 keeps the work on the calling
        // thread.
        convertTiles(passRoI, conversion, prepared.toConvert, onPool ? 0 : 1);

        // Kept until the loop ends, so the engine is told once about all the rectangles together.
        if (args.partialUpdates) partialRecords.push_back(prepared.record);
        if (stats && stats->isInDepthProfilingEnabled()) {
            stats->addRenderInfosForNode(viewerNode, nullptr, colour->getComponents().getChannelsLabel(), passRoI,
                                         timer.getTimeSinceCreation());
        }
    }
    // Partial results travel through the engine, not through the caller's record. NothingNew
    // therefore tells the caller to display nothing itself, even though rectangles were rendered.
    if (!partialRecords.empty()) {
        if (const auto engine = std::dynamic_pointer_cast<ViewerRenderEngine>(getRenderEngine())) {
            engine->notifyFrameProduced(partialRecords, stats, request);
        }
        return eViewerRenderResultNothingNew;
    }
    return eViewerRenderResultUpdate;
}

}  // namespace Ombrix
