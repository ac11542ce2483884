#include "engine/render/roi/PlaneLookup.h"

#include "engine/effect/EffectImplementation.h"
#include "engine/effect/PlaneLists.h"
#include "engine/image/Image.h"
#include "engine/image/PixelDepth.h"
#include "engine/node/Node.h"
#include "engine/render/images/ImageCoverage.h"
#include "engine/render/images/ImageLookup.h"
#include "engine/render/inputs/InputRequests.h"

namespace Ombrix {

PlaneLookup::PlaneLookup(const RenderPlan& plan, bool isRepainting)
    : _plan(plan),
      _isRepainting(isRepainting),
      _isFrameVarying(plan.effect.isFrameVaryingOrAnimated_Recursive()),
      _key(makeKey(plan.frame.isDraftRender && plan.node->isDraftModeUsed())) {
    if (plan.args.byPassCache && plan.args.droppedKeys->insert(_key.getHash()).second) {
        dropCachedImages(_key, plan.storage);
    }
}

ImageKey PlaneLookup::makeKey(bool draft) const {
    // An image rendered at full scale from reduced inputs is only as sharp as they were. Their scale goes where the
    // key has room for a number, so that such an image never answers a request for a sharper one.
    const bool hasReducedInputs = _plan.renderFullScaleThenDownscale() && _plan.node->hasInputConnected();
    const double inputScale = hasReducedInputs ? Image::getScaleFromMipMapLevel(_plan.inputLevel()) : 1.;
    return ImageKey(_plan.node.get(), _plan.frame.nodeHash, _isFrameVarying, _plan.args.time, _plan.args.view,
                    inputScale, draft, _plan.mappedLevel == 0 && !wantsFullScaleInputs(_plan.effect));
}

/// What counts in a writer's sequence is the file, not the image.
bool PlaneLookup::mustRender() const {
    return _plan.effect.isWriter() && _plan.frame.isSequentialRender;
}

bool PlaneLookup::shouldCacheOutput() const {
    if (_plan.useOpenGL() || mustRender()) return false;
    const ParallelRenderArgs& frame = _plan.frame;
    if (frame.isAnalysis && frame.treeRoot && frame.treeRoot->getEffectInstance().get() == _plan.args.caller)
        return true;
    return _plan.effect.shouldCacheOutput(_isFrameVarying, _plan.args.time, _plan.args.view, frame.visitsCount);
}

PlaneLookup::Result PlaneLookup::find(const ImagePlaneDesc& plane) const {
    if (mustRender()) return {};
    if (_plan.renderFullScaleThenDownscale() && !_isRepainting) {
        const Result reduced = findAtLevel(plane, _plan.args.mipMapLevel, _plan.resultWindow);
        if (reduced.isComplete) return reduced;
    }
    // Without tiles the effect renders its whole image, but any image that covers the request will do.
    const RectI needed = enclosingAtLevel(_plan.resultWindow, _plan.args.mipMapLevel, _plan.mappedLevel);
    const Result found = findAtLevel(plane, _plan.mappedLevel, needed.intersected(_plan.renderWindow));
    return found.isComplete || !_plan.useOpenGL() ? found : Result();
}

/// A draft render takes an image of full quality, but must not complete one.
PlaneLookup::Result PlaneLookup::findAtLevel(const ImagePlaneDesc& plane, unsigned level, const RectI& window) const {
    if (_key.isDraft() && !_plan.args.byPassCache) {
        const Result fullQuality = findWithKey(makeKey(false), plane, level, window);
        if (fullQuality.isComplete) return fullQuality;
    }
    return findWithKey(_key, plane, level, window);
}

PlaneLookup::Result PlaneLookup::findWithKey(const ImageKey& key, const ImagePlaneDesc& plane, unsigned level,
                                             const RectI& window) const {
    const RenderRoIArgs& args = _plan.args;
    const ImageBitDepthEnum ownDepth = _plan.effect.getBitDepth(-1);
    ImageQuery query;
    query.key = key;
    query.mipMapLevel = level;
    query.roi = window;
    query.plane = plane;
    query.bitDepth = getSizeOfForBitDepth(args.bitDepth) < getSizeOfForBitDepth(ownDepth) ? args.bitDepth : ownDepth;
    query.storage = _plan.storage;
    query.heldImages = _isRepainting ? nullptr : &args.inputImages;
    query.claims = &_plan.effect.implementation().renderClaims;
    query.heldPlane = args.returnStorage == eStorageModeTexture && plane.isColorPlane()
                          ? ImagePlaneDesc::getRGBAComponents()
                          : *findMatchingPlane(args.requestedPlanes, plane);

    const FoundImage found = getImageFromCacheAndConvertIfNeeded(*_plan.app, query);
    if (RenderStats* stats = _plan.profiler())
        stats->addCacheInfosForNode(_plan.node, !found.image, found.wasDownscaled);
    return {found.image, found.image && !_isRepainting && isRenderedOver(*found.image, window)};
}

}  // namespace Ombrix
