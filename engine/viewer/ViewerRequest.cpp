// Preparing a viewer render: what to show for each texture, its visible tiles, and those the viewer cache holds.

#include <cmath>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"
#include "engine/base/threading/AbortableRenderInfo.h"
#include "engine/image/Image.h"
#include "engine/image/caches/FrameEntry.h"
#include "engine/node/Node.h"
#include "engine/node/RenderingFlagSetter.h"
#include "engine/viewer/FrameLocks.h"
#include "engine/viewer/RenderAges.h"
#include "engine/viewer/ViewerInstance.h"
#include "engine/viewer/ViewerParallelRenderArgs.h"
#include "engine/viewer/ViewerSettings.h"
#include "engine/viewer/ViewerTiles.h"

namespace Ombrix {

namespace {

/// What a request asks of the widget, in one visit.
struct WidgetAnswers {
    double zoom = 1.;
    bool userRoIEnabled = false;
    ImageBitDepthEnum textureDepth = eImageBitDepthByte;
    ViewerCompositingOperatorEnum compositing = eViewerCompositingOperatorNone;
};

// Reads the four values under one hold of the widget lock, so the widget cannot go between them.
// The result is empty without a widget, which is how callers tell that case from default answers.
std::optional<WidgetAnswers> askWidget(const ViewerInstance& viewer) {
    return viewer.callWidget(
        [](OpenGLViewerI& widget) {
            // The values are matched to the members by position, so their order must follow the
            // declaration of WidgetAnswers.
            return std::optional<WidgetAnswers>(WidgetAnswers{widget.getZoomFactor(),
                                                              widget.isUserRegionOfInterestEnabled(),
                                                              widget.getBitDepth(), widget.getCompositingOperator()});
        },
        std::optional<WidgetAnswers>());
}

// The byte count comes from `pixels`, not from `rect`: grid tiles pass the whole square even where
// `rect` is clipped, while untiled ones pass the exact area. The level becomes a scale divisor,
// for example 3 gives 8. The tile starts as not cached and without pixels.
UpdateViewerParams::CachedTile makeTile(const RectI& rect, const RectI& rounded, unsigned level, double par,
                                        std::size_t pixels, ImageBitDepthEnum textureDepth) {
    UpdateViewerParams::CachedTile tile;
    tile.rect = TextureRect(rect.x1, rect.y1, rect.x2, rect.y2, 1 << level, par);
    tile.rectRounded = rounded;
    tile.bytesCount = displayBufferBytes(pixels, textureDepth);
    return tile;
}

}  // namespace

// Keys

std::string viewerInputName(const ViewerArgs& args) {
    const NodePtr node = args.inputEffect ? args.inputEffect->getNode() : nullptr;
    return node ? node->getFullyQualifiedName() : std::string();
}

// Anything that changes a tile's display pixels needs a field here, or a lookup would return
// pixels made for other settings. The auto-contrast offset has none, because getRoDAndLookupCache
// keeps auto-contrast renders away from the cache.
FrameKey makeViewerTileKey(const ViewerInstance& viewer, const ViewerArgs& args, std::uint64_t viewerHash,
                           const TextureRect& tileRect, unsigned mipMapLevel, const std::string& inputName,
                           bool draftMode) {
    const UpdateViewerParams& params = *args.updateParams;
    FrameKey::Fields fields;
    fields.time = params.time;
    // The hash is passed in rather than read again, so that all the keys of one render describe
    // the same graph.
    fields.treeHash = viewerHash;
    fields.gain = params.gain;
    fields.gamma = params.gamma;
    fields.lut = params.lutType;
    fields.bitDepth = params.bitDepth;
    fields.channels = args.displayChannels;
    fields.view = params.view;
    fields.textureRect = tileRect;
    fields.mipMapLevel = mipMapLevel;
    fields.inputName = inputName;
    fields.layer = params.layer;
    // The plane's ID goes in front, so that channels of the same name in two planes get different
    // keys.
    fields.alphaChannelName = params.alphaLayer.getPlaneID() + params.alphaChannelName;
    fields.floatTexture = params.bitDepth == eImageBitDepthFloat;
    fields.draftMode = draftMode;
    const NodePtr node = viewer.getNode();
    return FrameKey(node.get(), fields);
}

unsigned char* tilePixels(FrameEntry& entry) {
    return entry.data();
}

// Four channels a pixel, of one byte or of a four-byte float: a tile of 256 by 256 pixels takes
// 262144 bytes, or 1048576 as float.
std::size_t displayBufferBytes(std::size_t pixels, ImageBitDepthEnum textureDepth) {
    return pixels * 4 * (textureDepth == eImageBitDepthFloat ? 4 : 1);
}

// The request

ViewerRenderResultEnum ViewerInstance::getRenderViewerArgsAndCheckCache_public(
    int time, bool isSequential, ViewIdx view, int textureIndex, bool canAbort, const NodePtr& rotoPaintNode,
    const RenderStatsPtr& stats, ViewerArgs* outArgs) {
    const auto abortInfo = renderAges().createNewRenderAge(textureIndex, canAbort);
    return getRenderViewerArgsAndCheckCache(time, isSequential, view, textureIndex, rotoPaintNode, abortInfo, stats,
                                            outArgs);
}

ViewerRenderResultEnum ViewerInstance::getRenderViewerArgsAndCheckCache(
    int time, bool /*isSequential*/, ViewIdx view, int textureIndex, const NodePtr& rotoPaintNode,
    const std::shared_ptr<AbortableRenderInfo>& abortInfo, const RenderStatsPtr& stats, ViewerArgs* outArgs) {
    // Declared before the first visit to the widget, so that the whole preparation is counted.
    const RenderInFlight inFlight(*_imp);
    // A paused texture leaves before the rendering mark is taken, so it neither waits for an edit
    // nor holds one back. Its record carries no tiles, only what identifies the request.
    if (isViewerPaused(textureIndex)) {
        auto params = std::make_shared<UpdateViewerParams>();
        params->isViewerPaused = true;
        params->time = time;
        params->view = view;
        params->textureIndex = textureIndex;
        params->setUniqueID(textureIndex);
        outArgs->updateParams = std::move(params);
        return eViewerRenderResultNothingNew;
    }

    // The mark waits for an edit of the nodes it reaches to end, and holds back those that follow: the input and the
    // hashes read after it are those of the graph that renders. Read before, a hash of the former graph would key
    // what this render computes from the new one.
    const NodePtr node = getNode();
    // Until setupMinimalUpdateViewerParams takes it over, this local is the only owner, so each
    // early return below also gives up the mark.
    auto rendering = node ? std::make_shared<RenderingFlagSetter>(node) : nullptr;
    outArgs->viewerHash = getHash();

    const std::optional<WidgetAnswers> widget = askWidget(*this);
    if (!widget) return eViewerRenderResultFailed;
    int a = -1;
    int b = -1;
    getActiveInputs(a, b);
    // The second texture has an input only while a compositing operator is active. With A at 0 and
    // B at 2, it gets 2 under an operator and -1 without one.
    outArgs->inputIndex = textureIndex == 0 ? a : (widget->compositing != eViewerCompositingOperatorNone ? b : -1);
    outArgs->inputEffect = nullptr;
    // The effect may lie further upstream than the chosen input, while `inputIndex` keeps naming
    // the viewer's own input.
    if (const EffectInstancePtr input = getInput(outArgs->inputIndex))
        outArgs->inputEffect = input->getNearestNonDisabled();
    if (!outArgs->inputEffect) return eViewerRenderResultFailed;
    const NodePtr inputNode = outArgs->inputEffect->getNode();
    if (!inputNode || inputNode->isNodeDisabled() || !checkTreeInputsConnected(inputNode)) {
        return eViewerRenderResultFailed;
    }

    setupMinimalUpdateViewerParams(time, view, textureIndex, abortInfo, std::move(rendering), outArgs);
    // The record can be missing here although the widget answered above: it is asked a second
    // time, and may have gone in between.
    if (!outArgs->updateParams) return eViewerRenderResultFailed;
    // Only a region that is already known is used at this stage, so no action runs. If none is
    // known, the result is still eViewerRenderResultUpdate, with `lookupPending` left set for a
    // later call that passes false.
    return getRoDAndLookupCache(true, rotoPaintNode, stats, outArgs);
}

void ViewerInstance::setupMinimalUpdateViewerParams(int time, ViewIdx view, int textureIndex,
                                                    const std::shared_ptr<AbortableRenderInfo>& abortInfo,
                                                    std::shared_ptr<RenderingFlagSetter> rendering,
                                                    ViewerArgs* outArgs) {
    const std::optional<WidgetAnswers> widget = askWidget(*this);
    if (!widget) return;
    // One copy serves the whole record, so a setting changed from here on cannot mix with the
    // values already taken.
    const ViewerDisplayValues values = settings().values();

    // The coarser of the chosen level and the zoom's level wins: 1 chosen and 2 from the zoom give
    // 2. Full-frame processing ignores both and renders at level 0.
    const unsigned level =
        values.fullFrameProcessing ? 0 : std::max(values.mipMapLevel, mipMapLevelFromZoomFactor(widget->zoom));
    outArgs->mipMapLevel = outArgs->draftMipMapLevel = level;
    const AppInstancePtr app = getApp();
    outArgs->draftMode = app && app->isDraftRenderEnabled();
    const Settings& preferences = *appPTR->getCurrentSettings();
    if (outArgs->draftMode && preferences.isAutoProxyEnabled()) {
        int proxy = static_cast<int>(preferences.getAutoProxyMipMapLevel());
        // Zooming in lowers the proxy level by the rounded base-2 logarithm of the zoom: level 3
        // becomes 1 at zoom 4, and 2 at zoom 1.5. The arithmetic is signed because the difference
        // can drop below zero, as at zoom 16, where it is held at 0.
        if (widget->zoom > 1.) proxy = std::max(0, proxy - static_cast<int>(std::floor(std::log2(widget->zoom) + 0.5)));
        outArgs->draftMipMapLevel = std::max(level, static_cast<unsigned>(proxy));
    }
    outArgs->inputHash = outArgs->inputEffect->getHash();
    outArgs->lookupPending = true;
    outArgs->forceRecompute = settings().takeForceRender(textureIndex);
    outArgs->userRoIEnabled = widget->userRoIEnabled;

    auto params = std::make_shared<UpdateViewerParams>();
    params->pixelAspectRatio = outArgs->inputEffect->getAspectRatio(-1);
    params->abortInfo = abortInfo;
    params->textureIndex = textureIndex;
    params->setUniqueID(textureIndex);
    params->srcPremult = outArgs->inputEffect->getPremult();
    // Every depth other than float is treated as byte, so the buffer sizes and the keys have two
    // cases to deal with.
    params->bitDepth = widget->textureDepth == eImageBitDepthFloat ? eImageBitDepthFloat : eImageBitDepthByte;
    params->time = time;
    params->view = view;
    params->gain = values.gain;
    params->gamma = values.gamma;
    params->lutType = values.lutType;
    params->layer = values.layer;
    params->alphaLayer = values.alphaLayer;
    params->alphaChannelName = values.alphaChannelName;
    // The table of this render's own gamma, so that a change meanwhile cannot reach tiles keyed by this one.
    params->gammaLookup = values.gammaLookup ? values.gammaLookup : settings().gammaLookup(values.gamma);
    outArgs->autoContrast = values.autoContrast;
    outArgs->displayChannels = values.displayChannels.at(textureIndex);
    outArgs->partialUpdates = settings().partialUpdates().doingPartialUpdates;
    // The record is handed over last, once it is filled in, since the caller takes its presence as
    // the sign of success. The mark then lives as long as `outArgs` keeps it.
    outArgs->updateParams = std::move(params);
    outArgs->renderingFlag = std::move(rendering);
}

// Tries the normal level first and, in draft mode, the draft level after it. The first pass that
// finds a cached tile wins; otherwise the record keeps the last layout made. With levels 0 and 2,
// one cached tile at level 0 keeps the render at level 0, and none moves it to level 2.
ViewerRenderResultEnum ViewerInstance::getRoDAndLookupCache(bool useOnlyRoDCache, const NodePtr& rotoPaintNode,
                                                            const RenderStatsPtr& stats, ViewerArgs* outArgs) {
    UpdateViewerParams& params = *outArgs->updateParams;
    // None of these four conditions has a field in the tile key, so a tile rendered under one of
    // them could not be told from an ordinary one.
    const bool useCache =
        !(outArgs->userRoIEnabled || outArgs->autoContrast || rotoPaintNode) && !outArgs->partialUpdates;
    EffectInstance& input = *outArgs->inputEffect;
    SupportsEnum support = input.supportsRenderScaleMaybe();
    const int passes = outArgs->draftMode ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const unsigned level = pass == 0 ? outArgs->mipMapLevel : outArgs->draftMipMapLevel;
        const RenderScale scale(Image::getScaleFromMipMapLevel(level));
        RectD rod;
        if (useOnlyRoDCache) {
            if (input.getRegionOfDefinitionFromCache(outArgs->inputHash, params.time, scale, params.view, &rod) !=
                eStatusOK) {
                // The other pass may still know its region. If neither does, `lookupPending` stays
                // true.
                continue;
            }
        } else {
            // An effect that cannot render at a scale is asked at full scale. The region is
            // canonical, so it serves any level.
            const RenderScale asked = support == eSupportsNo ? RenderScale(1.) : scale;
            if (input.getRegionOfDefinition_public(outArgs->inputHash, params.time, asked, params.view, &rod) ==
                eStatusFailed) {
                return eViewerRenderResultFailed;
            }
        }
        // An undecided answer may have been settled by now; the draft pass then asks at full scale
        // if the effect turned out not to support scales.
        if (support == eSupportsMaybe && level != 0) support = input.supportsRenderScaleMaybe();
        outArgs->lookupPending = false;
        ifInfiniteclipRectToProjectDefault(&rod);
        const ViewerRenderResultEnum result = getViewerRoIAndTexture(rod, useCache, pass == 1, level, stats, outArgs);
        // An empty visible part ends the search at once, without trying the draft level.
        if (result != eViewerRenderResultUpdate) return result;
        if (params.nbCachedTile > 0) return eViewerRenderResultUpdate;
    }
    return eViewerRenderResultUpdate;
}

// Lays out the tiles in one of two ways: exact rectangles that are all to be rendered, or whole
// grid tiles that are looked up in the viewer cache. `isDraft` affects the keys, not the layout.
ViewerRenderResultEnum ViewerInstance::getViewerRoIAndTexture(const RectD& rod, bool useCache, bool isDraft,
                                                              unsigned mipMapLevel, const RenderStatsPtr& stats,
                                                              ViewerArgs* outArgs) {
    UpdateViewerParams& params = *outArgs->updateParams;
    const std::uint64_t viewerHash = outArgs->viewerHash;
    // The draft pass reuses the record, so the tiles of the first pass must go before new ones are
    // added.
    params.clearTiles();
    const int textureIndex = params.textureIndex;
    const double par = params.pixelAspectRatio;
    const ImageBitDepthEnum depth = params.bitDepth;
    const std::string inputName = viewerInputName(*outArgs);

    struct Grid {
        RectI roi;
        RectI roiNotRounded;
        std::vector<RectI> tiles;
        std::vector<RectI> rounded;
        int tileSize = 0;
    };
    const auto askGrid = [&] {
        Grid grid;
        grid.roi = callWidget(
            [&](OpenGLViewerI& widget) {
                return widget.getImageRectangleDisplayedRoundedToTileSize(textureIndex, rod, par, mipMapLevel,
                                                                          &grid.tiles, &grid.rounded, &grid.tileSize,
                                                                          &grid.roiNotRounded);
            },
            RectI());
        // The two lists are read with one index, so `tiles` must not be longer than `rounded`.
        // Without a widget both are empty and the result is eViewerRenderResultBlack.
        grid.tiles.resize(std::min(grid.tiles.size(), grid.rounded.size()));
        return grid;
    };

    if (!useCache || outArgs->forceRecompute) {
        params.roi = params.roiNotRounded = callWidget(
            [&](OpenGLViewerI& widget) {
                return widget.getExactImageRectangleDisplayed(textureIndex, rod, par, mipMapLevel);
            },
            RectI());
        if (outArgs->forceRecompute && useCache) {
            // A refresh forgets every tile of the displayed area, lest the next request show the stale ones again.
            const Grid grid = askGrid();
            for (const RectI& rect : grid.tiles) {
                if (rect.isNull()) continue;
                std::list<FrameEntryPtr> entries;
                // This must be built from the same values as in makeTile, since the rectangle is
                // part of the key; otherwise the stale entry would not be found.
                const TextureRect tileRect(rect.x1, rect.y1, rect.x2, rect.y2, 1 << mipMapLevel, par);
                if (!appPTR->getTexture(
                        makeViewerTileKey(*this, *outArgs, viewerHash, tileRect, mipMapLevel, inputName, isDraft),
                        &entries)) {
                    continue;
                }
                // One key can yield several entries, and all of them have to go.
                for (const FrameEntryPtr& entry : entries) appPTR->removeFromViewerCache(entry);
            }
        }
        if (outArgs->partialUpdates) {
            for (const RectD& canonical : settings().partialUpdates().rects) {
                RectI pixels;
                canonical.toPixelEnclosing(mipMapLevel, par, &pixels);
                // Rectangles outside the displayed area give no tile, and the others are cut to
                // it: pixels 80 to 120 of an area that ends at 100 become 80 to 100. If none is
                // left, the result is eViewerRenderResultBlack.
                if (pixels.isNull() || !pixels.intersects(params.roi)) continue;
                const RectI area = pixels.intersected(params.roi);
                params.tiles.push_back(makeTile(area, area, mipMapLevel, par, std::size_t(area.area()), depth));
            }
        } else if (!params.roi.isNull()) {
            params.tiles.push_back(
                makeTile(params.roi, params.roi, mipMapLevel, par, std::size_t(params.roi.area()), depth));
        }
    } else {
        const Grid grid = askGrid();
        params.roi = grid.roi;
        params.roiNotRounded = grid.roiNotRounded;
        params.tileSize = grid.tileSize;
        // Each buffer holds the whole square, even for a tile clipped at the edge: size 256 counts
        // 65536 pixels. The factors are widened before the product to avoid int overflow, and a
        // negative size gives 0.
        const std::size_t pixels = std::size_t(grid.tileSize) * std::size_t(std::max(grid.tileSize, 0));
        for (std::size_t i = 0; i < grid.tiles.size(); ++i) {
            params.tiles.push_back(makeTile(grid.tiles[i], grid.rounded[i], mipMapLevel, par, pixels, depth));
        }
    }
    // Leaves before the region and level are written, so these describe a layout only when it has
    // something to show.
    if (params.roi.isNull() || params.tiles.empty()) return eViewerRenderResultBlack;
    params.rod = rod;
    params.mipMapLevel = mipMapLevel;
    // The count of cached tiles stays at zero on this path, so every tile is left to be rendered.
    if (!useCache || outArgs->forceRecompute) return eViewerRenderResultUpdate;

    const NodePtr viewerNode = getNode();
    // The sum starts from zero in the draft pass too, because that pass is reached only when the
    // first found nothing.
    params.nbCachedTile += findConvertedTiles(frameLocks(), &params.tiles, [&](const TextureRect& rect) {
        std::list<FrameEntryPtr> entries;
        const bool found = appPTR->getTexture(
            makeViewerTileKey(*this, *outArgs, viewerHash, rect, mipMapLevel, inputName, isDraft), &entries);
        if (stats && stats->isInDepthProfilingEnabled()) stats->addCacheInfosForNode(viewerNode, !found, false);
        return entries;
    });
    return eViewerRenderResultUpdate;
}

}  // namespace Ombrix
