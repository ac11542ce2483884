/*
 * Turns the region of a render into a list of rectangles. During a stroke, on an effect with
 * tiles, it first finds where the inputs overlap; tiles outside that overlap are traced upstream
 * by traceIdentity, and those that merely pass an input through can become entries of their own.
 * The other tiles of a rectangle are joined into one box. takeLastStrokeArea is separate and
 * changes the node: it uses up the mark of the last pen movement.
 */
#include "engine/render/roi/PaintRects.h"

#include "engine/app/AppInstance.h"
#include "engine/node/Node.h"

namespace Ombrix {

namespace {

std::optional<RectD> regionOfInput(const RenderPlan& plan, int inputNb, bool isMask) {
    RectD region;
    if (isMask && plan.node->getAttachedPaintItemI()) {
        plan.node->getPaintStrokeRoD(plan.args.time, &region);
        return region;
    }
    const EffectInstancePtr input = plan.effect.getInput(inputNb);
    // An unconnected input has no say in the overlap.
    if (!input) return std::nullopt;
    input->getRegionOfDefinition_public(input->getRenderHash(), plan.args.time, plan.mappedScale(), plan.args.view,
                                        &region);
    return region;
}

/// The pixels where all inputs meet, outside which the effect may be an identity. Nothing when that is unlikely.
std::optional<RectI> overlapOfInputs(const RenderPlan& plan) {
    std::optional<RectD> overlap;
    bool isWorthSplitting = false;
    for (int i = 0; i < plan.effect.getNInputs(); ++i) {
        const bool isMask = plan.effect.isInputMask(i) || plan.effect.isInputRotoBrush(i);
        const std::optional<RectD> region = regionOfInput(plan, i, isMask);
        if (!region) continue;
        if (!overlap) overlap = region;
        // Compared before the intersection below: with 0 to 100 and then 50 to 150 the second
        // differs, so splitting is worthwhile, and the overlap becomes 50 to 100.
        isWorthSplitting |= isMask || *region != *overlap;
        overlap->intersect(*region, &*overlap);
    }
    if (!isWorthSplitting) return std::nullopt;
    return enclosingPixels(*overlap, plan.mappedLevel, plan.par);
}

/// Follows the effects that pass `tile` through, up to the one that renders it.
RectToRender traceIdentity(const RenderPlan& plan, const RectI& tile) {
    RectToRender result;
    result.rect = tile;
    result.identityTime = plan.args.time;
    // An unconnected input ends the loop with `isIdentity` set and a null `identityInput`. The
    // time found at each step is the one the next effect is asked at.
    for (EffectInstance* effect = &plan.effect; effect; effect = result.identityInput.get()) {
        double inputTime = 0.;
        ViewIdx inputView;
        int inputNb = -1;
        if (!effect->isIdentity_public(false, 0, result.identityTime, plan.mappedScale(), tile, plan.args.view,
                                       &inputTime, &inputView, &inputNb) ||
            inputNb == kIdentityOfSelf) {
            break;
        }
        result.isIdentity = true;
        result.identityTime = inputTime;
        result.identityInput = effect->getInput(inputNb);
    }
    return result;
}

/// Appends the tiles of `rect` that are identities, and returns the box around the others.
RectI splitOffIdentities(const RenderPlan& plan, const RectI& rect, const RectI& overlap,
                         std::vector<RectToRender>& rects) {
    std::vector<RectToRender> identities;
    RectI rest;
    for (const RectI& tile : rect.splitIntoSmallerRects(0)) {
        RectToRender traced = tile.intersects(overlap) ? RectToRender() : traceIdentity(plan, tile);
        if (traced.isIdentity) {
            identities.push_back(std::move(traced));
        } else {
            rest.merge(tile);
        }
    }
    for (RectToRender& identity : identities) {
        // The box may close over identities that lie between rendered tiles. In a row of four
        // where only the outer two render, it spans all four, and the two inside are dropped so
        // that they are not handled twice.
        if (!rest.contains(identity.rect)) rects.push_back(std::move(identity));
    }
    return rest;
}

}  // namespace

RectI takeLastStrokeArea(const RenderPlan& plan) {
    const bool fetchesWhatWasRenderedAhead = plan.args.calledFromGetImage && !plan.args.inputImages.empty();
    if (!plan.frame.isDuringPaintStrokeCreation || fetchesWhatWasRenderedAhead ||
        plan.node->isLastPaintStrokeBitmapCleared()) {
        return {};
    }
    // Cleared only after the tests, so a render that is turned away above leaves the area for a
    // later one.
    plan.node->clearLastPaintStrokeRoD();
    return enclosingPixels(plan.app->getLastPaintStrokeBbox(), plan.mappedLevel, plan.par);
}

std::vector<RectToRender> splitIntoRectsToRender(const RenderPlan& plan, const PixelRegion& region) {
    const bool maySplit = plan.frame.isDuringPaintStrokeCreation && plan.frame.tilesSupported;
    const std::optional<RectI> overlap = maySplit ? overlapOfInputs(plan) : std::nullopt;
    std::vector<RectToRender> rects;
    for (const RectI& rect : region) {
        const RectI rest = overlap ? splitOffIdentities(plan, rect, *overlap, rects) : rect;
        if (!rest.isNull()) rects.emplace_back().rect = rest;
    }
    return rects;
}

}  // namespace Ombrix
