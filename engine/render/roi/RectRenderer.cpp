/*
 * Fills one rectangle in the images of a render, either by copying an identity input or by running
 * the effect's render action. The effect writes into buffers, which may be the images themselves;
 * requested planes then go through NaN replacement and host processing before their missing pixels
 * are copied into the images. The state of the rectangle sits in thread-local storage during the
 * action, and the last function here adds further planes to that same state. Requested planes are
 * left for the caller to mark as rendered; extra ones are marked here.
 */
#include "engine/render/roi/RectRenderer.h"

#include <algorithm>

#include "engine/base/time/TimeLapse.h"
#include "engine/effect/EffectImplementation.h"
#include "engine/image/Image.h"
#include "engine/node/Node.h"
#include "engine/render/images/GLTransfer.h"
#include "engine/render/images/ImageAllocation.h"
#include "engine/render/images/ImageConversion.h"
#include "engine/render/roi/GLRenderTarget.h"

namespace Ombrix {

namespace {

/// The input's image of the target's plane, or else its first one. An input that gave none is black here, just as it
/// is outside its bounds for a larger window.
ImagePtr pickInputImage(const Image& target, const RectToRender& rect, int inputNb) {
    const auto entry = rect.inputImages.find(inputNb);
    if (entry == rect.inputImages.end() || entry->second.empty()) {
        // The upper bounds are exclusive, so this is one pixel in the rectangle's first corner: a
        // rectangle that starts at (10, 20) gives (10, 20)-(11, 21).
        const RectI pixel(rect.rect.x1, rect.rect.y1, rect.rect.x1 + 1, rect.rect.y1 + 1);
        const ImagePtr black =
            makeScratchImage(target, pixel, ImagePlaneDesc::getRGBAComponents(), target.getBitDepth());
        black->fillBoundsZero();
        return black;
    }
    const std::list<ImagePtr>& images = entry->second;
    const auto samePlane = std::find_if(images.begin(), images.end(), [&](const ImagePtr& image) {
        return image->getComponents().getPlaneID() == target.getComponents().getPlaneID();
    });
    // The list cannot be empty here, since that case has returned the black pixel above.
    return samePlane == images.end() ? images.front() : *samePlane;
}

}  // namespace

RectRenderer::RectRenderer(const RenderPlan& plan, EffectInstance& instance, const PlaneImagesMap& planes,
                           OpenGLContextEffectDataPtr glContextData)
    : _plan(plan),
      _instance(instance),
      _planes(planes),
      _glContextData(std::move(glContextData)),
      _host(plan.effect, plan.args.time, plan.args.view) {
    // Asked for once per renderer, then copied into the state of each rectangle that the effect
    // renders.
    instance.getFrameRange_public(plan.frame.nodeHash, &_frameRange.min, &_frameRange.max);
}

RenderOutcomeEnum RectRenderer::render(const RectToRender& rect) const {
    const TimeLapse clock;
    const RenderOutcomeEnum outcome = rect.isIdentity ? copyIdentity(rect) : renderWithEffect(rect);
    if (RenderStats* stats = _plan.profiler(); stats && outcome == eRenderOutcomeDone) {
        const NodePtr identityNode = rect.identityInput ? rect.identityInput->getNode() : nullptr;
        // The planes share the time equally: 0.6 s for three planes is recorded as 0.2 s each. For
        // an identity, the time spent rendering the input is included.
        const double secondsPerPlane = clock.getTimeSinceCreation() / _planes.size();
        for (const auto& [plane, image] : _planes) {
            stats->addRenderInfosForNode(_plan.node, identityNode, plane.getChannelsLabel(), rect.rect,
                                         secondsPerPlane);
        }
    }
    return outcome;
}

RenderOutcomeEnum RectRenderer::copyIdentity(const RectToRender& rect) const {
    PlaneImagesMap sources;
    if (rect.identityInput) {
        RenderRoIArgs request = _plan.upstreamRequest(*rect.identityInput, rect.identityTime, _plan.args.view);
        // The input may be rendered at another level than this effect. With the effect at level 0
        // and the input at level 2, a span of 0 to 100 is requested as 0 to 25, and rescaleImage()
        // below brings the result back to level 0.
        request.roi = enclosingAtLevel(rect.rect, _plan.mappedLevel, request.mipMapLevel);
        // Replaces the flag that upstreamRequest() has copied from this render's own arguments.
        request.byPassCache = false;
        for (const auto& [plane, image] : _planes) request.requestedPlanes.push_back(plane);
        const RenderRoIResultEnum result = rect.identityInput->renderRoI(request, &sources);
        // Returns before any plane is written, so a failed input leaves the images as they were.
        if (result != eRenderRoIResultOk) return outcomeOfInput(result);
    }
    for (const auto& [plane, image] : _planes) {
        const auto found = sources.find(plane);
        const ImagePtr source =
            found == sources.end() ? nullptr : rescaleImage(found->second, rect.rect, _plan.mappedLevel);
        // The zeros must come before the copy, which then overwrites the part that the source
        // covers. With no source at all, the rectangle stays black.
        if (!source || !source->getBounds().contains(rect.rect)) image->fillZero(rect.rect, _plan.glContext);
        if (source && _plan.useOpenGL()) {
            image->pasteFrom(*source, rect.rect, /*copyBitmap*/ false, _plan.glContext);
        } else if (source) {
            copyPixels(*_plan.app, *source, rect.rect, {}, *image);
        }
    }
    return eRenderOutcomeDone;
}

RenderOutcomeEnum RectRenderer::renderWithEffect(const RectToRender& rect) const {
    RenderArgs state;
    state.time = _plan.args.time;
    state.view = _plan.args.view;
    state.rod = _plan.rod;
    state.renderWindow = rect.rect;
    state.frameRange = _frameRange;
    state.regionsOfInterest = rect.inputRois;
    state.inputTransforms = _plan.inputTransforms;
    state.componentsNeeded = _plan.componentsNeeded;
    state.inputImages = rect.inputImages;
    // Pairs each image with the buffer that the effect writes. Both may be the same object, and
    // later steps compare the pointers to see whether there is anything to copy.
    for (const auto& [plane, image] : _planes) state.outputPlanes[plane] = {image, makeRenderBuffer(image, rect.rect)};
    // Declared before the scope, so that it is destroyed after the state that points to it.
    std::atomic<bool> inputFailed{false};
    state.inputFailed = &inputFailed;
    const ScopedRenderArgs scope(_instance.implementation().tlsData->getOrCreateTLSData(), std::move(state));

    RenderActionArgs args = makeActionArgs(rect);
    const bool rendersPlanesTogether = _instance.isMultiPlanar();
    for (const auto& [plane, image] : _planes) {
        args.outputPlanes.emplace_back(plane, scope->outputPlanes.at(plane).renderBuffer);
        // A multi-planar effect gets one call with all planes: of three, the first two only join
        // the list. Other effects get one call per plane, and the list is cleared after each.
        if (rendersPlanesTogether && args.outputPlanes.size() < _planes.size()) continue;
        if (!rendersPlanesTogether) scope->outputPlaneBeingRendered = plane;
        if (const RenderOutcomeEnum outcome = callRenderAction(args); outcome != eRenderOutcomeDone) return outcome;
        // A failed input overrules an action that reported success. Returning here keeps the
        // pixels computed from it out of finishPlane() and cacheExtraPlane().
        if (inputFailed) return eRenderOutcomeInputFailed;
        args.outputPlanes.clear();
    }

    // Walks the map in the state rather than `_planes`, because the effect may have added planes
    // while it rendered. It is reached only after all calls have succeeded.
    for (const auto& [name, plane] : scope->outputPlanes) {
        replaceNaNs(*plane.renderBuffer, rect.rect);
        if (plane.allocatedOnTheFly) {
            cacheExtraPlane(plane, rect.rect);
        } else {
            finishPlane(plane, rect);
        }
    }
    return eRenderOutcomeDone;
}

ImagePtr RectRenderer::makeRenderBuffer(const ImagePtr& image, const RectI& rect) const {
    // In these two cases the effect writes straight into the image, so finishPlane() finds buffer
    // and image identical and copies nothing.
    if (_plan.useOpenGL() || _instance.isPaintingOverItselfEnabled()) return image;
    ImagePlaneDesc layout;
    if (_instance.isMultiPlanar()) {
        // The components an effect lists are those of its colours; another plane is rendered in its own channels.
        // Given the four of a colour image, a layer of one channel would come back as their alpha.
        const ImagePlaneDesc& own = image->getComponents();
        layout = own.isColorPlane() ? _instance.findClosestSupportedComponents(-1, own) : own;
    } else {
        _instance.getMetadataComponents(-1, &layout);
    }
    const ImageBitDepthEnum depth = _instance.getBitDepth(-1);
    // An image without a bitmap can serve as its own buffer if it has the effect's layout and
    // depth. One with a bitmap gets a scratch buffer even when the format matches, as others may
    // read it during the render.
    if (!image->usesBitMap() && hasFormat(*image, layout, depth)) return image;
    return makeScratchImage(*image, rect, layout, depth);
}

RenderActionArgs RectRenderer::makeActionArgs(const RectToRender& rect) const {
    RenderActionArgs args;
    args.time = _plan.args.time;
    args.view = _plan.args.view;
    // The two scales differ when the effect cannot render at the level asked for: a request at
    // level 1 served at level 0 has a requested scale of one half and a mapped scale of 1.
    args.requestedScale = RenderScale::fromMipMapLevel(_plan.args.mipMapLevel);
    args.mappedScale = _plan.mappedScale();
    args.roi = rect.rect;
    args.inputImages = rect.inputImages;
    args.isSequentialRender = _plan.isSequentialForEffect();
    args.isRenderResponseToUserInteraction = _plan.answersUserForEffect();
    args.byPassCache = _plan.args.byPassCache;
    args.draftMode = _plan.frame.isDraftRender;
    args.useOpenGL = _plan.useOpenGL();
    args.glContextData = _glContextData;
    args.processChannels = _host.processChannels;
    return args;
}

RenderOutcomeEnum RectRenderer::callRenderAction(const RenderActionArgs& args) const {
    std::optional<GLRenderTarget> target;
    if (args.useOpenGL) {
        // Kept in the optional outside this block, so that the target lasts until the action has
        // returned. The list of output planes must not be empty here.
        target.emplace(*_plan.glContext, *args.outputPlanes.front().second, args.roi,
                       _plan.node->isGLFinishRequiredBeforeRender());
    }
    const StatusEnum status = _instance.render_public(args);
    // An aborted action may have stopped half-way, or read missing inputs as black, and still answer OK.
    if (_instance.aborted()) return eRenderOutcomeAborted;
    // outcomeOfAction() would count a default reply as done, although the effect has then rendered
    // nothing.
    return status == eStatusReplyDefault ? eRenderOutcomeFailed : outcomeOfAction(status);
}

void RectRenderer::replaceNaNs(Image& buffer, const RectI& rect) const {
    // The buffer is scanned only if the frame asks for NaN handling. A hit leaves a warning on the
    // node, but the render carries on.
    if (!_plan.frame.doNanHandling || !buffer.checkForNaNs(rect)) return;
    const QString text = QString::fromStdString(_plan.node->getScriptName_mt_safe()) + QStringLiteral(": ") +
                         EffectInstance::tr("rendered rectangle (") +
                         QStringLiteral("%1,%2)-(%3,%4) ").arg(rect.x1).arg(rect.y1).arg(rect.x2).arg(rect.y2) +
                         EffectInstance::tr("contains NaN values. They have been converted to 1.");
    _instance.setPersistentMessage(eMessageTypeWarning, text.toStdString());
}

void RectRenderer::finishPlane(const PlaneToRender& plane, const RectToRender& rect) const {
    Image& image = *plane.renderMappedImage;
    ImagePtr pixels = plane.renderBuffer;
    if (_host.isActive()) {
        // Host processing works in the image's own format, so a buffer with other components or
        // another depth is converted first. The copy below then needs no further conversion.
        if (!hasFormat(*pixels, image.getComponents(), image.getBitDepth())) {
            pixels = makeScratchImage(image, rect.rect, image.getComponents(), image.getBitDepth());
            copyPixels(*_plan.app, *plane.renderBuffer, rect.rect, {_plan.outputPremult}, *pixels);
        }
        applyHostProcessing(*pixels, rect);
    }
    if (pixels.get() == &image) return;
    // A cached image is shared: other renders may be reading the pixels of the rectangle that are rendered already,
    // since the rectangles to render cover a few more than are missing. Only the rest is written.
    for (const RectI& part : image.getUnrenderedRuns(rect.rect)) {
        copyPixels(*_plan.app, *pixels, part, {_plan.outputPremult}, image);
    }
}

/// An extra plane gets no host processing, so it is worth keeping only when a request for it would get none either.
void RectRenderer::cacheExtraPlane(const PlaneToRender& plane, const RectI& rect) const {
    // When buffer and image are the same object, nothing is copied and nothing is marked.
    if (plane.renderMappedImage == plane.renderBuffer || _host.isActive()) return;
    for (const RectI& missing : plane.renderMappedImage->getUnrenderedRuns(rect)) {
        copyPixels(*_plan.app, *plane.renderBuffer, missing, {_plan.outputPremult}, *plane.renderMappedImage);
        // Marked only after the copy, since another render may read a pixel as soon as it counts
        // as rendered.
        plane.renderMappedImage->markForRendered(missing);
    }
}

void RectRenderer::applyHostProcessing(Image& target, const RectToRender& rect) const {
    if (target.getBitDepth() == eImageBitDepthHalf && target.getStorageMode() != eStorageModeTexture) {
        // Mixed and masked in float, then rounded back into the effect's half floats.
        const ImagePtr widened = makeScratchImage(target, rect.rect, target.getComponents(), eImageBitDepthFloat);
        copyPixels(*_plan.app, target, rect.rect, {}, *widened);
        // Recurses only once, because the widened image is float and fails the test above.
        applyHostProcessing(*widened, rect);
        copyPixels(*_plan.app, *widened, rect.rect, {}, target);
        return;
    }
    requireComputableDepth(target);
    const ImagePtr source = inputImageFor(target, rect, _host.sourceInput);
    // The unprocessed channels are put back before the mix, so that the blend works on the
    // complete result.
    if (target.canCallCopyUnProcessedChannels(_host.processChannels)) {
        target.copyUnProcessedChannels(rect.rect, _plan.outputPremult,
                                       source ? source->getPremultiplication() : eImagePremultiplicationOpaque,
                                       _host.processChannels, source, /*ignorePremult*/ true, _plan.glContext);
    }
    if (_host.blends()) {
        const ImagePtr mask = inputImageFor(target, rect, _host.maskInput);
        target.applyMaskMix(rect.rect, mask.get(), source.get(), mask != nullptr, /*maskInvert*/ false,
                            static_cast<float>(_host.mix), _plan.glContext);
    }
}

/// The image of the source or of the mask at the target's level, depth and storage, the mask as one channel. Null for
/// input -1.
ImagePtr RectRenderer::inputImageFor(const Image& target, const RectToRender& rect, int inputNb) const {
    if (inputNb == -1) return nullptr;
    const bool isMask = inputNb == _host.maskInput;
    ImagePtr image = rescaleImage(pickInputImage(target, rect, inputNb), rect.rect, _plan.mappedLevel);
    image = EffectInstance::convertPlanesFormatsIfNeeded(
        _plan.app, image, rect.rect, isMask ? ImagePlaneDesc::getAlphaComponents() : image->getComponents(),
        target.getBitDepth(), false, eImagePremultiplicationOpaque, isMask ? _host.maskChannel : -1);
    // A render in main memory uses the image as it is; an OpenGL render uploads it unless it is a
    // texture already.
    if (!_plan.useOpenGL() || image->getStorageMode() == eStorageModeTexture) return image;

    image = convertRAMImageToOpenGLTexture(image, rect.rect, _plan.frame);
    // Throws instead of returning null, because null tells applyHostProcessing() that there is no
    // such input, and a mask would be silently ignored.
    if (!image) throw std::bad_alloc();
    return image;
}

// Gives the effect a buffer for a plane that was not requested, while its action runs. A plane
// that is already in the state returns its existing buffer, so asking twice yields the same image.
// The result is null outside a render or when allocation fails.
ImagePtr EffectInstance::allocateImagePlaneAndSetInThreadLocalStorage(const ImagePlaneDesc& plane) {
    const auto tls = _imp->tlsData->getTLSData();
    if (!tls || !tls->currentRenderArgs) return nullptr;
    PlanesToRenderMap& planes = tls->currentRenderArgs->outputPlanes;
    if (const auto found = planes.find(plane); found != planes.end()) return found->second.renderBuffer;

    // The new plane takes its key, level, depth and storage from the first plane in the state,
    // which must therefore hold at least one.
    const Image& model = *planes.begin()->second.renderMappedImage;
    const RectI& window = tls->currentRenderArgs->renderWindow;
    const ImageParamsPtr params = paramsLike(model, window, model.getMipMapLevel(), plane, model.getBitDepth());
    params->getStorageInfo().mode = model.getStorageMode();
    const bool useCache = model.usesBitMap() && !isFurnacePlugin(getPluginID());
    const ImagePtr image = model.getStorageMode() == eStorageModeTexture
                               ? allocateTextureImage(model.getKey(), params, *tls->currentFrameArgs())
                               : allocateImageForKey(model.getKey(), params, useCache);
    if (!image) return nullptr;

    // A cached image is shared, so the effect writes to a scratch buffer and cacheExtraPlane()
    // copies the missing pixels later. Without the cache, image and buffer are one.
    const ImagePtr buffer = useCache ? makeScratchImage(*image, window, plane, image->getBitDepth()) : image;
    planes[plane] = {image, buffer, /*allocatedOnTheFly*/ true};
    return buffer;
}

}  // namespace Ombrix
