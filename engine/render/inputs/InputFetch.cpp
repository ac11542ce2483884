// How an effect gets the image of an input while it renders or analyses.

#include "engine/effect/EffectImplementation.h"
#include "engine/image/Image.h"
#include "engine/node/Node.h"
#include "engine/render/ParallelRenderArgs.h"
#include "engine/render/PixelRegions.h"
#include "engine/render/images/GLTransfer.h"
#include "engine/render/images/ImageConversion.h"
#include "engine/render/inputs/InputRequests.h"

namespace Ombrix {

namespace {

/// One call of EffectInstance::getImage().
class InputFetch {
public:
    // Gathers the state of the calling thread: the arguments of the render action, if one is
    // running, and those of the frame. Either may be null, and the later steps allow for that.
    // `args` is kept by reference and must outlive the object.
    InputFetch(EffectInstance& effect, const GetImageArgs& args)
        : _effect(effect),
          _args(args),
          _node(effect.getNode()),
          _tls(effect.implementation().tlsData->getTLSData()),
          _frame(effect.getParallelRenderArgsTLS()),
          _render(_tls && _tls->currentRenderArgs ? &*_tls->currentRenderArgs : nullptr),
          _transforms(_render ? _render->inputTransforms : nullptr),
          _source(sourceOfInput(effect, args.inputNb, _transforms)) {}

    const InputMatrix* concatenation() const { return concatenationAt(_transforms, _args.inputNb); }

    // The order of the steps matters. chooseProvider() sets the paint item and the mask channel
    // that the later steps read, and the region must be known before it can be turned into pixels
    // at the chosen level. `roiPixel` is written only when an image was obtained.
    ImagePtr fetch(RectI* roiPixel) {
        if (!chooseProvider() || !canReturnStorage()) return nullptr;
        const RectD region = regionToFetch();
        if (region.isNull()) return nullptr;

        const unsigned requestedLevel = Image::getLevelFromScale(_args.scale.x);
        const bool rendersAtFullScale =
            !_effect.supportsRenderScale() && requestedLevel != 0 && _args.returnStorage == eStorageModeMemory;
        // At a scale of 0.5 the requested level is 1. An effect that cannot render at reduced
        // scale gets its input rendered at level 0 if it wants that, else at level 1 and enlarged
        // further down.
        const unsigned level = rendersAtFullScale && wantsFullScaleInputs(_effect) ? 0 : requestedLevel;
        _effect.getMetadataComponents(_args.inputNb, &_clipPlane);
        _pixels = enclosingPixels(region, level, _effect.getAspectRatio(_args.inputNb));

        ImagePtr image = _paintItem ? renderPaintItem(level) : renderSource(level);
        if (!image || !_pixels.intersects(image->getBounds())) return nullptr;
        // The image is stored as it was rendered, before any rescaling or conversion, and only
        // while the render holds none. renderSource() hands the map on with its later requests.
        if (_render && _render->inputImages.empty()) _render->inputImages[_args.inputNb].push_back(image);

        if (rendersAtFullScale && !_args.dontUpscale) {
            // The window must follow the image to full scale: columns 10 to 20 at level 1 become
            // 20 to 40. For an image already at level 0, this and the rescaling change nothing.
            _pixels = enclosingAtLevel(_pixels, image->getMipMapLevel(), 0);
            image = rescaleImage(image, _pixels, 0);
            // The rescaled image may stop short of the window, which must not promise the caller
            // pixels outside it.
            _pixels = _pixels.intersected(image->getBounds());
        }
        if (roiPixel) *roiPixel = _pixels;
        return toRequestedFormat(image);
    }

private:
    /// Decides between the connected effect and the node's shape or stroke. False when neither gives an image.
    bool chooseProvider() {
        const int inputNb = _args.inputNb;
        const bool isMask = _effect.isInputMask(inputNb);
        const auto item = _node->getAttachedPaintItemI();
        // For a mask or roto-brush input, the node's own shape takes precedence over a connected
        // effect.
        if (item && item->getOwnerNode() && (isMask || _effect.isInputRotoBrush(inputNb))) _paintItem = item;

        if (_effect.isMaskEnabled(inputNb) && (isMask || _node->isInputOnlyAlpha(inputNb))) {
            // Channel 3, counted from 0, is the alpha of an RGBA image.
            _mask = _paintItem ? MaskSelection{3, ImagePlaneDesc::getAlphaComponents()}
                               : selectedMaskChannel(_effect, inputNb, _args.time, _args.view);
        }
        // A mask input with no channel selected (-1) gives no image, even when something is
        // connected. Past this point, `_source` may be null only if there is a paint item.
        return (!isMask || _mask.channel != -1) && (_source || _paintItem);
    }

    bool canReturnStorage() const {
        // toRequestedFormat() dereferences the frame arguments for a texture, so they must exist,
        // with a context and abort information that are still alive.
        return _args.returnStorage != eStorageModeTexture ||
               (_frame && !_frame->openGLContext.expired() && !_frame->abortInfo.expired());
    }

    /// Canonical; empty when there is nothing to fetch.
    RectD regionToFetch() {
        RenderArgs madeUp;
        // With neither render nor frame arguments, the regions must be computed on the spot. This
        // comes before the test for explicit bounds because it also finds out whether the effect
        // would use the input at all.
        if (!_render && !_frame && !retrieveGetImageDataUponFailure(madeUp)) return {};
        if (_args.bounds) return *_args.bounds;

        const RenderArgs& render = _render ? *_render : madeUp;
        const RectD planned = _source ? plannedRegion(*_source, _args.time, _args.view) : RectD();
        const auto declared =
            render.regionsOfInterest.find(_paintItem ? _paintItem->getOwnerNode()->getEffectInstance() : _source);
        // The declared region is joined with the planned one, so the request covers both. When
        // only frame arguments exist, `madeUp` is still empty and the search finds nothing.
        if (declared != render.regionsOfInterest.end()) return boundingBox(declared->second, planned);
        // The paint item must be dealt with before the last line, which dereferences `_source`.
        if (_paintItem) return boundingBox(render.rod, planned);
        return planned.isNull() ? regionOfDefinition(*_source) : planned;
    }

    /// Runs the actions that a render would have run. False when the effect has no use for this input.
    bool retrieveGetImageDataUponFailure(RenderArgs& render) {
        const std::uint64_t hash = _effect.getHash();
        {
            // The scope surrounds only this direct call of the action; the calls further down are
            // made outside it.
            const ActionScope action(_effect);
            if (_effect.getRegionOfDefinition(hash, _args.time, _args.scale, _args.view, &render.rod) ==
                eStatusFailed) {
                return false;
            }
        }
        // An unbounded region has to be cut down before it is turned into a pixel window below.
        _effect.ifInfiniteApplyHeuristic(hash, _args.time, _args.scale, _args.view, &render.rod);
        if (!_args.bounds) {
            _effect.getRegionsOfInterest_public(_args.time, _args.scale, render.rod, render.rod, _args.view,
                                                &render.regionsOfInterest);
        }

        const RectI window =
            enclosingPixels(render.rod, Image::getLevelFromScale(_args.scale.x), _effect.getAspectRatio(-1));
        IdentityAnswer identity;
        try {
            // An effect that merely passes on another input would not read this one. If it is an
            // identity of input 1 while input 0 is being fetched, the answer is false, unless both
            // lead to the same effect.
            return !_effect.isIdentity_public(true, hash, _args.time, _args.scale, window, _args.view,
                                              &identity.inputTime, &identity.inputView, &identity.inputNb) ||
                   _effect.getInput(identity.inputNb) == _source;
        } catch (const std::exception&) {
            return false;
        }
    }

    RectD regionOfDefinition(EffectInstance& effect) const {
        RectD rod;
        effect.getRegionOfDefinition_public(effect.getRenderHash(), _args.time, _args.scale, _args.view, &rod);
        return rod;
    }

    const ImagePlaneDesc& requestedPlane() const { return _args.layer ? *_args.layer : _clipPlane; }

    // One plane is requested, so the first image of the result is the one wanted. A result that is
    // neither a success nor a failure also gives null, but without marking the render as failed.
    ImagePtr renderSource(unsigned level) const {
        RenderRoIArgs request;
        request.time = _args.time;
        request.view = _args.view;
        request.mipMapLevel = level;
        request.roi = _pixels;
        request.requestedPlanes = {_effect.isInputMask(_args.inputNb) ? _mask.plane : requestedPlane()};
        request.bitDepth = _effect.getBitDepth(_args.inputNb);
        request.returnStorage = _args.returnStorage;
        request.caller = &_effect;
        // Outside the render action there is no render time, and the time of the request takes its
        // place.
        request.callerRenderTime = _render ? _render->time : _args.time;
        request.calledFromGetImage = true;
        if (_render) request.inputImages = _render->inputImages;

        PlaneImagesMap images;
        RenderRoIResultEnum result;
        try {
            result = _source->renderRoI(request, &images);
        } catch (...) {
            // The failure is recorded before the exception travels on, because the action that
            // called may swallow it.
            noteInputFailure();
            throw;
        }
        if (result == eRenderRoIResultFailed) noteInputFailure();
        return result == eRenderRoIResultOk && !images.empty() ? images.begin()->second : nullptr;
    }

    /// The action still gets no image, but its render must not pass for a success.
    void noteInputFailure() const {
        if (_render && _render->inputFailed) *_render->inputFailed = true;
    }

    ImagePtr renderPaintItem(unsigned level) const {
        const ImageBitDepthEnum depth = _effect.getBitDepth(_args.inputNb);
        // While a stroke is being drawn, the node supplies the image of the last stroke instead of
        // rendering the whole item.
        if (_effect.isDuringPaintStrokeCreationThreadLocal()) {
            return _node->getOrRenderLastStrokeImage(level, _effect.getAspectRatio(_args.inputNb), requestedPlane(),
                                                     depth);
        }
        RectD sourceRoD;
        const EffectInstancePtr background = _effect.getInput(0);
        // An inverted shape covers everything outside itself, so the extent of the background on
        // input 0 is passed along. In other cases the region stays empty.
        if (background && _effect.isInputRotoBrush(_args.inputNb) && _paintItem->getInverted(_args.time)) {
            sourceRoD = regionOfDefinition(*background);
        }
        return _paintItem->renderMask(requestedPlane(), _args.time, _args.view, depth, level,
                                      _effect.getAspectRatio(_args.inputNb), sourceRoD);
    }

    ImagePtr toRequestedFormat(const ImagePtr& image) const {
        // The transfer yields float RGBA whatever the clip prefers, so no conversion of planes or
        // depth follows it.
        if (_args.returnStorage == eStorageModeTexture && image->getStorageMode() != eStorageModeTexture) {
            return convertRAMImageToOpenGLTexture(image, _pixels, *_frame);
        }
        if (!_args.mapToClipPrefs) return image;

        ImagePremultiplicationEnum premult = eImagePremultiplicationPremultiplied;
        // A paint item's image counts as premultiplied and may come without a source, so `_source`
        // is read only when there is no item. Planes other than colour count as opaque, which
        // keeps copyPixels() from dividing them by an alpha.
        if (!_paintItem)
            premult = requestedPlane().isColorPlane() ? _source->getPremult() : eImagePremultiplicationOpaque;
        return EffectInstance::convertPlanesFormatsIfNeeded(
            _effect.getApp(), image, _pixels, _clipPlane, _effect.getBitDepth(_args.inputNb),
            _node->usesAlpha0ToConvertFromRGBToRGBA(), premult, _mask.channel);
    }

    EffectInstance& _effect;
    const GetImageArgs& _args;
    const NodePtr _node;
    // Members are initialised in the order of declaration, and each of the next ones needs an
    // earlier one: `_render` reads `_tls`, `_transforms` reads `_render`, and `_source` reads
    // `_transforms`. Keep this order.
    const std::shared_ptr<EffectTLSData> _tls;
    const ParallelRenderArgsPtr _frame;
    /// Null outside the render action.
    RenderArgs* const _render;
    const InputMatrixMapPtr _transforms;
    const EffectInstancePtr _source;

    /// Set when the image is a shape's or a stroke's rather than the source's.
    std::shared_ptr<PaintItemI> _paintItem;
    MaskSelection _mask;
    ImagePlaneDesc _clipPlane;
    // The window to return, at the level of the image in hand; fetch() converts it when the image
    // is rescaled.
    RectI _pixels;
};

}  // namespace

ImagePtr EffectInstance::getImage(const GetImageArgs& args, RectI* roiPixel,
                                  std::shared_ptr<Transform::Matrix3x3>* transform) {
    InputFetch fetch(*this, args);
    // The matrix is handed over before the fetch, so a caller may receive one along with a null
    // image. Without a concatenation, `*transform` keeps its value.
    if (const InputMatrix* chain = fetch.concatenation(); chain && transform) *transform = chain->transform;
    return fetch.fetch(roiPixel);
}

}  // namespace Ombrix
