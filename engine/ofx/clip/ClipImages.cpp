// Images that a clip lends to its plug-in: the inputs' from the render pipeline, the output's from the render in
// progress. A request repeated within one action gets the same wrapper again.

#include <cmath>

#include "engine/effect/EffectInstance.h"
#include "engine/image/Image.h"
#include "engine/node/Node.h"
#include "engine/ofx/clip/OfxClipInstance.h"
#include "engine/ofx/clip/OfxImage.h"

namespace Ombrix {
namespace {

using HostImage = OFX::Host::ImageEffect::Image;
using HostTexture = OFX::Host::ImageEffect::Texture;

bool isColourPlaneRequest(const std::string* plane) {
    // A call that names no plane counts as a colour request, so when this returns false the
    // pointer is known to be non-null.
    return !plane || *plane == kFnOfxImagePlaneColour;
}

ImagePlaneDesc planeOfComponents(const std::string& components) {
    ImagePlaneDesc plane;
    ImagePlaneDesc paired;
    // The mapping can yield a pair of planes, and only the first is of use here.
    ImagePlaneDesc::mapOFXComponentsTypeStringToPlanes(components, &plane, &paired);
    return plane;
}

/// A wrapper of this action that answers the request, with one more reference; null when there is none.
template <typename Wrapper>
Wrapper* reuse(OfxClipInstance::RenderActionData& data, const OfxImageRequest* request, const ImagePtr& image) {
    // Held through addReference(), so that the list cannot change between finding a wrapper and
    // taking the reference.
    const std::lock_guard guard(data.lock);
    for (OfxImageCommon* candidate : data.images) {
        if (!candidate->getInternalImage()) continue;
        // Input images are matched by what was asked for, output images by the buffer itself,
        // since the output path passes no request.
        const bool matches = request ? candidate->request().covers(*request) : candidate->getInternalImage() == image;
        if (!matches) continue;
        // The list mixes images and textures. A match of the other kind is passed over and the
        // search goes on.
        if (auto* wrapper = dynamic_cast<Wrapper*>(candidate)) {
            wrapper->addReference();
            return wrapper;
        }
    }
    return nullptr;
}

/// Hands out a new wrapper, recorded in the action if there is one.
bool handOut(OfxImageCommon::Source source, HostImage** image, HostTexture** texture) {
    // Copied first, because source is moved into the wrapper below and its own pointer can no
    // longer be relied on.
    const OfxClipInstance::RenderActionDataPtr data = source.renderData;
    OfxImageCommon* wrapper = nullptr;
    // The non-null out pointer selects the kind of wrapper. Callers pass exactly one of image and
    // texture.
    if (image) {
        auto* made = new OfxImage(std::move(source));
        *image = made;
        wrapper = made;
    } else {
        auto* made = new OfxTexture(std::move(source));
        *texture = made;
        wrapper = made;
    }
    if (data) {
        const std::lock_guard guard(data->lock);
        data->images.push_back(wrapper);
    }
    return true;
}

bool handOutAgain(OfxClipInstance::RenderActionData* data, const OfxImageRequest* request, const ImagePtr& image,
                  HostImage** asImage, HostTexture** asTexture) {
    // Outside an action there is no list to search, so each request leads to a new wrapper.
    if (!data) return false;
    if (asImage) {
        if (OfxImage* found = reuse<OfxImage>(*data, request, image)) {
            *asImage = found;
            return true;
        }
    } else if (OfxTexture* found = reuse<OfxTexture>(*data, request, image)) {
        *asTexture = found;
        return true;
    }
    return false;
}

}  // namespace

HostImage* OfxClipInstance::getImage(OfxTime time, const OfxRectD* bounds) {
    HostImage* image = nullptr;
    return getImagePlaneInternal(time, ViewSpec::current(), bounds, nullptr, nullptr, &image, nullptr) ? image
                                                                                                       : nullptr;
}

HostImage* OfxClipInstance::getStereoscopicImage(OfxTime time, int view, const OfxRectD* bounds) {
    HostImage* image = nullptr;
    // The output has only the view being rendered, so the requested index is ignored there.
    const ViewSpec spec = isOutput() ? ViewSpec::current() : ViewSpec(view);
    return getImagePlaneInternal(time, spec, bounds, nullptr, nullptr, &image, nullptr) ? image : nullptr;
}

HostImage* OfxClipInstance::getImagePlane(OfxTime time, int view, const std::string& plane, const OfxRectD* bounds) {
    HostImage* image = nullptr;
    // A negative index stands for the view being rendered.
    const ViewSpec spec = view < 0 ? ViewSpec::current() : ViewSpec(view);
    return getImagePlaneInternal(time, spec, bounds, &plane, nullptr, &image, nullptr) ? image : nullptr;
}

HostTexture* OfxClipInstance::loadTexture(OfxTime time, const char* format, const OfxRectD* bounds) {
    ImageBitDepthEnum depth = eImageBitDepthNone;
    // The depth is passed on by pointer, so that a missing format stays distinguishable from a
    // given one.
    if (format) depth = ofxDepthToOmbrixDepth(format, true);
    HostTexture* texture = nullptr;
    return getImagePlaneInternal(time, ViewSpec::current(), bounds, nullptr, format ? &depth : nullptr, nullptr,
                                 &texture)
               ? texture
               : nullptr;
}

bool OfxClipInstance::getImagePlaneInternal(OfxTime time, ViewSpec view, const OfxRectD* bounds,
                                            const std::string* plane, const ImageBitDepthEnum* textureDepth,
                                            HostImage** image, HostTexture** texture) {
    // NaN identifies no frame, and as it is unequal even to itself it could not be matched against
    // earlier requests.
    if (std::isnan(time)) return false;
    // For the output, time, view and bounds play no part: the render in progress already fixes
    // them.
    if (isOutput()) return getOutputImageInternal(plane, image, texture);
    return getInputImageInternal(time, view, bounds, plane, textureDepth, image, texture);
}

bool OfxClipInstance::getInputImageInternal(OfxTime time, ViewSpec view, const OfxRectD* bounds,
                                            const std::string* plane, const ImageBitDepthEnum* textureDepth,
                                            HostImage** image, HostTexture** texture) {
    const std::shared_ptr<ClipTLSData> threadData = existingThreadData();
    // Actions can nest, and the last entry belongs to the innermost one. When it is null, wrappers
    // are neither reused nor recorded.
    const RenderActionDataPtr renderData =
        threadData && !threadData->renderData.empty() ? threadData->renderData.back() : nullptr;
    const EffectInstancePtr holder = getEffectHolder();
    const int inputNb = getInputNb();
    if (!holder || inputNb < 0) return false;

    // The plane is settled in order of precedence: one named by the plug-in, then the first plane
    // the action declared as needed for this input, then the layer selected on the node, and
    // finally the clip's own components.
    const bool colourRequest = isColourPlaneRequest(plane);
    ImagePlaneDesc chosen;
    if (plane && colourRequest) {
        chosen = planeOfComponents(getComponents());
    } else if (plane) {
        chosen = ImagePlaneDesc::mapOFXPlaneStringToPlane(*plane);
    } else {
        NeededComponentsMapPtr needed;
        if (holder->getThreadLocalNeededComponents(&needed) && needed && needed->count(inputNb)) {
            const PlaneList& planes = needed->at(inputNb);
            // The input may be listed with no planes at all, and front() on an empty list would be
            // undefined.
            chosen = planes.empty() ? planeOfComponents(getComponents()) : planes.front();
        } else {
            PlaneList available;
            holder->getAvailableLayers(time, ViewIdx(0), inputNb, &available);
            const NodePtr node = holder->getNode();
            ImagePlaneDesc selected;
            if (node && node->getSelectedLayer(inputNb, available, nullptr, nullptr, &selected) &&
                selected.getNumComponents() > 0) {
                chosen = selected;
            } else {
                chosen = planeOfComponents(getComponents());
            }
        }
    }
    // Reached, for example, when the clip's components map to no plane. Nothing has been fetched
    // or allocated yet.
    if (chosen.getNumComponents() == 0) return false;

    // An explicit index wins. Otherwise the view comes from the top of the thread's stack, and is
    // 0 if that stack is empty or the thread has no data.
    ViewIdx resolvedView(view.isViewIdx() ? view.value() : 0);
    // Level 0 is full scale, used when no action has set another level on this thread.
    unsigned level = 0;
    if (threadData) {
        if (!view.isViewIdx() && !threadData->views.empty()) resolvedView = threadData->views.back();
        if (!threadData->mipMapLevels.empty()) level = threadData->mipMapLevels.back();
    }

    OfxImageRequest request;
    request.time = time;
    request.view = resolvedView;
    request.mipMapLevel = level;
    // The request is completed before the lookup, because view and level are part of what makes
    // two requests the same. Two calls at one time but at levels 0 and 1 need different pixels.
    request.plane = colourRequest ? std::string(kFnOfxImagePlaneColour) : *plane;
    request.textureDepth = textureDepth ? *textureDepth : eImageBitDepthNone;
    if (bounds) request.bounds = RectD(bounds->x1, bounds->y1, bounds->x2, bounds->y2);
    // Looking here first spares the fetch from the render pipeline when the action already holds a
    // fitting image.
    if (handOutAgain(renderData.get(), &request, nullptr, image, texture)) return true;

    GetImageArgs args;
    args.inputNb = inputNb;
    args.time = time;
    // Each mipmap level halves the size, so level 1 gives 0.5 and level 2 gives 0.25, the same on
    // both axes.
    const double scale = Image::getScaleFromMipMapLevel(level);
    args.scale = RenderScale(scale, scale);
    args.view = resolvedView;
    args.bounds = request.bounds;
    args.layer = chosen;
    // Only the colour plane is mapped to the clip's preferences. Other planes keep the components
    // they have.
    args.mapToClipPrefs = colourRequest;
    // As in handOut(), the out pointer that is set decides between a texture and memory.
    args.returnStorage = texture ? eStorageModeTexture : eStorageModeMemory;
    RectI renderWindow;
    std::shared_ptr<Transform::Matrix3x3> transform;
    const ImagePtr fetched = holder->getImage(args, &renderWindow, &transform);
    // An empty render window would leave the plug-in with no pixels to read, so it counts as
    // failure, like a missing image.
    if (!fetched || renderWindow.isNull()) return false;

    OfxImageCommon::Source source;
    // A multi-planar effect is told the real layout of the buffer. Any other effect expects the
    // components negotiated for its clip: a clip with 4 channels refuses a fetched image with 2.
    if (holder->isMultiPlanar()) {
        source.components = ImagePlaneDesc::mapPlaneToOFXComponentsTypeString(fetched->getComponents());
        source.nComps = fetched->getComponentsCount();
    } else {
        source.components = getComponents();
        source.nComps = planeOfComponents(source.components).getNumComponents();
        // Described with the clip's channels, another plane's buffer would be read past its end.
        if (source.nComps != fetched->getComponentsCount()) return false;
    }
    source.renderData = renderData;
    source.image = fetched;
    source.isSrcImage = true;
    source.renderWindow = renderWindow;
    source.transform = transform;
    source.pixelAspectRatio = getAspectRatio();
    // Stored with the wrapper so that reuse() can compare later requests against it. The local
    // request must not be read after this move.
    source.request = std::move(request);
    return handOut(std::move(source), image, texture);
}

bool OfxClipInstance::getOutputImageInternal(const std::string* plane, HostImage** image, HostTexture** texture) {
    const RenderActionDataPtr renderData = getRenderActionData();
    const EffectInstancePtr holder = getEffectHolder();
    if (!holder) return false;
    const bool multiPlanar = holder->isMultiPlanar();

    ImagePlaneDesc chosen;
    if (plane && isColourPlaneRequest(plane)) {
        chosen = planeOfComponents(getComponents());
    } else if (plane) {
        chosen = ImagePlaneDesc::mapOFXPlaneStringToPlane(*plane);
    } else {
        // Without a named plane, the one the action is rendering is used. Only a multi-planar
        // effect may fall back to the clip's components, so for others the call fails when the
        // action gives no plane.
        if (renderData) chosen = renderData->plane;
        if (chosen.getNumComponents() == 0 && multiPlanar) chosen = planeOfComponents(getComponents());
    }
    if (chosen.getNumComponents() == 0) return false;

    PlanesToRenderMap planes;
    ImagePlaneDesc planeBeingRendered;
    RectI renderWindow;
    // The planes belong to the render running on this thread. Without one there is no output to
    // lend.
    if (!holder->getThreadLocalRenderedPlanes(&planes, &planeBeingRendered, &renderWindow)) return false;
    ImagePtr buffer;
    for (const auto& [desc, toRender] : planes) {
        // Planes are compared by identifier. The separate render buffer takes precedence, and the
        // mapped image is used where there is none.
        if (desc.getPlaneID() == chosen.getPlaneID()) {
            buffer = toRender.renderBuffer ? toRender.renderBuffer : toRender.renderMappedImage;
            break;
        }
    }
    // A plane missing from the render's list gets its buffer on demand.
    if (!buffer) buffer = holder->allocateImagePlaneAndSetInThreadLocalStorage(chosen);
    if (!buffer) return false;
    // The null request makes reuse() compare buffers, which is why the lookup has to wait until
    // the buffer is known.
    if (handOutAgain(renderData.get(), nullptr, buffer, image, texture)) return true;

    OfxImageCommon::Source source;
    if (multiPlanar) {
        source.components = ImagePlaneDesc::mapPlaneToOFXComponentsTypeString(buffer->getComponents());
        source.nComps = buffer->getComponentsCount();
    } else {
        source.components = getComponents();
        source.nComps = planeOfComponents(source.components).getNumComponents();
        // The same guard as for inputs, but here the plug-in would write, not just read, with the
        // wrong channel count.
        if (source.nComps != buffer->getComponentsCount()) return false;
    }
    source.renderData = renderData;
    source.image = buffer;
    // Marks the wrapper as output. Its request and transform keep their defaults, as neither
    // applies to a buffer being rendered.
    source.isSrcImage = false;
    source.renderWindow = renderWindow;
    source.pixelAspectRatio = getAspectRatio();
    return handOut(std::move(source), image, texture);
}

}  // namespace Ombrix
