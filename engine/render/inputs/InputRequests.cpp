/*
 * Works out what an effect will read: from which sources, over which canonical regions and at
 * which frames. regionsNeededFromSources turns a window into regions keyed by source, and
 * listInputRequests joins them with the frames needed, which are keyed by input number. Both must
 * be given the same map from concatenateTransforms, because both resolve sources through it and a
 * source without a region is left out. SelfIdentityChain stands apart and guards loops over an
 * effect that refers to itself at another time or view.
 */
#include "engine/render/inputs/InputRequests.h"

#include <algorithm>

#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"
#include "engine/effect/EffectInstance.h"
#include "engine/node/Node.h"
#include "engine/render/HostProcessing.h"
#include "engine/render/ParallelRenderArgs.h"
#include "engine/render/PixelRegions.h"

namespace Ombrix {

namespace {

/// The region that `pixelMatrix` carries onto `region`. A singular matrix leaves it where it is.
RectD regionBeforeTransform(const RectD& region, const Transform::Matrix3x3& pixelMatrix, double par,
                            const RenderScale& scale) {
    using namespace Transform;
    const double determinant = matDeterminant(pixelMatrix);
    if (determinant == 0.) return region;
    // The matrix works in pixels and the region is canonical, so the inverse is wrapped: to
    // pixels, back through the matrix, to canonical again. At scale 0.5 and a pixel aspect of 1, a
    // shift of 10 pixels moves the region by 20 canonical units.
    const Matrix3x3 inverse =
        matMul(matMul(matPixelToCanonical(par, scale.x, scale.y, false), matInverse(pixelMatrix, determinant)),
               matCanonicalToPixel(par, scale.x, scale.y, false));
    RectD before;
    transformRegionFromRoD(region, inverse, before);
    return before;
}

void transformInputRois(const EffectInstance& effect, const InputMatrixMapPtr& transforms, double time,
                        const RenderScale& scale, ViewIdx view, InputRoIMap& regions) {
    // Read from a copy, since the loop writes into `regions`: a source reached through one chain
    // may also be the direct input of another entry, and its region must not be carried through a
    // matrix twice.
    const InputRoIMap asked = regions;
    for (const auto& [inputNb, chain] : *transforms) {
        const auto region = asked.find(effect.getInput(inputNb));
        const EffectInstancePtr source = sourceOfInput(effect, inputNb, transforms);
        if (region == asked.end() || region->second.isNull() || !source) continue;

        RectD needed = regionBeforeTransform(region->second, *chain.transform, effect.getAspectRatio(-1), scale);
        // A perspective that reaches the horizon needs all there is.
        if (needed.isInfinite() && !region->second.isInfinite()) {
            // Only a region made infinite by the matrix is replaced. One that was already asked
            // for as infinite is left as it is, for listInputRequests to reject.
            needed.clear();
            source->getRegionOfDefinition_public(source->getRenderHash(), time, scale, view, &needed);
        }
        regions[source] = boundingBox(regions[source], needed);
    }
}

bool isWholeFrame(double time) {
    return time == saturateToInt(time);
}

/// A plug-in may ask for a whole clip, or for every frame there could be: beyond these, frames are fetched on demand.
constexpr double kMaxPreparedFramesPerRange = 64.;

/// The whole frames of each range, as far as they are prepared ahead of the render.
ViewRangesMap preparedFrameRanges(ViewRangesMap frames) {
    const auto isUnfit = [](const TimeRange& range) { return !isWholeFrame(range.min) || !isWholeFrame(range.max); };
    for (auto& [view, ranges] : frames) {
        // A range with one fractional end goes entirely: 1 to 10.5 is not trimmed to 1 to 10.
        ranges.erase(std::remove_if(ranges.begin(), ranges.end(), isUnfit), ranges.end());
        // The cap holds for each range by itself: 1 to 1000 becomes 1 to 64, and 1 to 10 stays.
        for (TimeRange& range : ranges) range.max = std::min(range.max, range.min + kMaxPreparedFramesPerRange - 1.);
    }
    return frames;
}

bool isMaskedOff(EffectInstance& effect, int inputNb, double time, ViewIdx view) {
    return !effect.isMaskEnabled(inputNb) ||
           (effect.isInputMask(inputNb) && selectedMaskChannel(effect, inputNb, time, view).channel == -1);
}

}  // namespace

MaskSelection selectedMaskChannel(EffectInstance& effect, int inputNb, double time, ViewIdx view) {
    if (!effect.isMaskEnabled(inputNb)) return {};
    PlaneList available;
    effect.getAvailableLayers(time, view, inputNb, &available);
    MaskSelection mask;
    mask.channel = effect.getMaskChannel(inputNb, available, &mask.plane);
    // A channel without a plane to read it from counts as no choice, so channel and plane are
    // reset together and the channel is -1 again.
    return mask.plane.getNumComponents() > 0 ? mask : MaskSelection();
}

const InputMatrix* concatenationAt(const InputMatrixMapPtr& transforms, int inputNb) {
    if (!transforms) return nullptr;
    const auto found = transforms->find(inputNb);
    return found == transforms->end() ? nullptr : &found->second;
}

EffectInstancePtr sourceOfInput(const EffectInstance& effect, int inputNb, const InputMatrixMapPtr& transforms) {
    const InputMatrix* chain = concatenationAt(transforms, inputNb);
    // Behind a chain, the input number is that of the effect at its far end, not `inputNb`.
    return chain ? chain->fetchFromEffect->getInput(chain->fetchFromInputNb) : effect.getInput(inputNb);
}

InputMatrixMapPtr concatenateTransforms(EffectInstance& effect, double time, bool draftRender, ViewIdx view,
                                        const RenderScale& scale) {
    if (!appPTR->getCurrentSettings()->isTransformConcatenationEnabled()) return nullptr;
    const auto transforms = std::make_shared<InputMatrixMap>();
    effect.tryConcatenateTransforms(time, draftRender, view, scale, transforms.get());
    return transforms;
}

InputRoIMap regionsNeededFromSources(EffectInstance& effect, double time, const RenderScale& scale, ViewIdx view,
                                     const RectD& rod, const RectD& window, const InputMatrixMapPtr& transforms) {
    InputRoIMap regions;
    effect.getRegionsOfInterest_public(time, scale, rod, window, view, &regions);
    // The null test matters here, as transformInputRois dereferences the map. An empty map is fine
    // and changes nothing.
    if (transforms) transformInputRois(effect, transforms, time, scale, view, regions);

    const HostProcessing host(effect, time, view);
    for (const int inputNb : {host.sourceInput, host.maskInput}) {
        const EffectInstancePtr input = effect.getInput(inputNb);
        // Added after the transforms and keyed by the direct input, so the plain window is asked
        // for and not carried through a matrix.
        if (input && host.isActive()) regions[input] = boundingBox(regions[input], window);
    }
    return regions;
}

RectD plannedRegion(const EffectInstance& source, double time, ViewIdx view) {
    RectD region;
    const ParallelRenderArgsPtr frame = source.getParallelRenderArgsTLS();
    if (frame && frame->request) frame->request->getFrameViewCanonicalRoI(time, view, &region);
    return region;
}

bool wantsFullScaleInputs(const EffectInstance& effect) {
    return effect.getNode()->useScaleOneImagesWhenRenderScaleSupportIsDisabled() || !effect.supportsMultiResolution();
}

std::optional<std::vector<InputRequest>> listInputRequests(EffectInstance& effect, double time, ViewIdx view,
                                                           const NeededFramesMap& frames, const InputRoIMap& regions,
                                                           const InputMatrixMapPtr& transforms) {
    const bool isInPaintTree = effect.getNode()->getAttachedPaintItemI() != nullptr;
    std::vector<InputRequest> requests;
    for (const auto& [inputNb, ranges] : frames) {
        const EffectInstancePtr source = sourceOfInput(effect, inputNb, transforms);
        if (!source || isMaskedOff(effect, inputNb, time, view)) continue;
        // The roto node is waiting for this very render.
        if (isInPaintTree && source->isRotoPaintEffect()) continue;

        // Regions belong to sources: two inputs fed by one source both get the union of what is
        // asked of it.
        const auto region = regions.find(source);
        if (region == regions.end()) continue;
        if (region->second.isInfinite()) {
            effect.setPersistentMessage(eMessageTypeError,
                                        EffectInstance::tr("%1 asked for an infinite region of interest upstream.")
                                            .arg(QString::fromStdString(effect.getScriptName_mt_safe()))
                                            .toStdString());
            // Unlike an empty list, which means that there is nothing to fetch, this makes the
            // callers fail the render.
            return std::nullopt;
        }
        if (!region->second.isNull()) requests.push_back({inputNb, source, region->second, preparedFrameRanges(ranges)});
    }
    return requests;
}

SelfIdentityChain::SelfIdentityChain(EffectInstance& effect, double time, ViewIdx view)
    : _effect(effect), _start(time, view.value()) {}

bool SelfIdentityChain::step(double time, ViewIdx view) {
    if (_passed.empty()) _passed.insert(_start);
    const bool isNew = _passed.emplace(time, view.value()).second;
    // The start is in the set but is no step, hence the 1. From frame 10 a step to 11 is accepted
    // and one back to 10 refused, as the insertion finds it there.
    if (isNew && _passed.size() - 1 <= static_cast<std::size_t>(kMaxSteps)) return true;
    _effect.setPersistentMessage(
        eMessageTypeError,
        EffectInstance::tr("The effect hands its render on to itself at another time, again and again, and never "
                           "renders an image.")
            .toStdString());
    return false;
}

}  // namespace Ombrix
