// The image-effect suite, and the three suites that extend how it fetches images.

#include "hostsupport/effect/Host.h"
#include "hostsupport/effect/Image.h"
#include "hostsupport/suites/EffectHandles.h"
#include "hostsupport/suites/Suites.h"

namespace OFX::Host::ImageEffect {
namespace {

// A ClipBase that is no ClipInstance is refused with kOfxStatErrBadHandle, so the functions below
// can fetch images and regions without asking again.
ClipInstance& clipOf(OfxImageClipHandle clip) {
    return verified<ClipBase, ClipInstance>(clip);
}

Memory::Instance& memoryOf(OfxImageMemoryHandle memory) {
    return verified<Memory::Instance>(memory);
}

/// Stores what `find` returns, or nothing when it fails.
template <class T, class Find>
OfxStatus answer(T* place, Find find) {
    // The place is checked and cleared before `find` runs. A null place therefore stops the call
    // before `find` has defined a clip or allocated a block whose handle could not be handed back.
    return guarded([&] {
        T& result = cleared(place);
        result = find();
    });
}

// The common path of the image and texture getters: clear the result, resolve the clip, reject a
// NaN time, then let `fetch` do the work. A fetch that ends in a null handle answers
// kOfxStatFailed, so the plug-in gets kOfxStatOK only together with a handle. It gives that handle
// back through releaseImage.
template <class Fetch>
OfxStatus fetchImage(OfxImageClipHandle clip, OfxTime time, OfxPropertySetHandle* image, Fetch fetch) {
    return guarded([&] {
        auto& result = cleared(image);
        ClipInstance& source = clipOf(clip);
        requiredTime(time, kOfxStatFailed);
        result = Property::handleOf(fetch(source));
        return result ? kOfxStatOK : kOfxStatFailed;
    });
}

// The cast refuses a property set that is not a Kind, such as the properties of a clip, before any
// reference count is touched. Only one reference is given up here; the object is not deleted
// directly.
template <class Kind>
OfxStatus releaseImage(OfxPropertySetHandle image) {
    return guarded([&] { required(dynamic_cast<Kind*>(Property::Set::fromHandle(image))).releaseReference(); });
}

template <class Read>
OfxStatus readRegion(OfxImageClipHandle clip, OfxTime time, OfxRectD* bounds, Read read) {
    return guarded([&] {
        OfxRectD& region = cleared(bounds);
        const ClipInstance& source = clipOf(clip);
        requiredTime(time, kOfxStatFailed);
        region = read(source);
        // An empty region passes and an inverted one fails: x1 = 5, x2 = 5 is accepted, x1 = 10,
        // x2 = 5 is not. A NaN edge fails too, because comparisons with NaN are false.
        return region.x2 >= region.x1 && region.y2 >= region.y1 ? kOfxStatOK : kOfxStatFailed;
    });
}

// Takes descriptors as well as instances, unlike the functions that go through instanceOf.
OfxStatus getPropertySet(OfxImageEffectHandle effect, OfxPropertySetHandle* properties) {
    return answer(properties, [&] { return verified<Base>(effect).getProps().getHandle(); });
}

// The effect object is also a parameter set. The dynamic_cast in verified crosses from Base to
// Param::BaseSet, which may lie at another address, so the handle must not simply be
// reinterpreted.
OfxStatus getParamSet(OfxImageEffectHandle effect, OfxParamSetHandle* paramSet) {
    return answer(paramSet, [&] { return verified<Base, Param::BaseSet>(effect).getParamSetHandle(); });
}

// Clips can be defined on a Descriptor only; the handle of an instance is refused.
OfxStatus clipDefine(OfxImageEffectHandle effect, const char* name, OfxPropertySetHandle* properties) {
    return answer(properties,
                  [&] { return verified<Base, Descriptor>(effect).defineClip(requiredText(name))->getPropHandle(); });
}

OfxStatus clipGetHandle(OfxImageEffectHandle effect, const char* name, OfxImageClipHandle* clip,
                        OfxPropertySetHandle* properties) {
    // Returns before anything is cleared, so a null effect leaves *clip as it was, while later
    // refusals leave it null.
    if (!effect) return kOfxStatErrBadHandle;
    return answer(clip, [&] {
        // A name without a clip comes back as null and is refused with kOfxStatErrBadHandle,
        // before `properties` is written.
        const ClipInstance& found = required(instanceOf(effect).getClip(requiredText(name)));
        storeIfAsked(properties, found.getPropHandle());
        return found.getHandle();
    });
}

OfxStatus clipGetPropertySet(OfxImageClipHandle clip, OfxPropertySetHandle* properties) {
    return answer(properties, [&] { return verified<ClipBase>(clip).getPropHandle(); });
}

OfxStatus clipGetImage(OfxImageClipHandle clip, OfxTime time, const OfxRectD* region, OfxPropertySetHandle* image) {
    // Checked ahead of fetchImage, so a NaN time answers kOfxStatFailed whatever the other
    // arguments are and leaves *image alone. The check in fetchImage comes after the clearing and
    // the clip.
    if (std::isnan(time)) return kOfxStatFailed;
    return fetchImage(clip, time, image, [&](ClipInstance& source) { return source.getImage(time, region); });
}

OfxStatus clipGetRegionOfDefinition(OfxImageClipHandle clip, OfxTime time, OfxRectD* bounds) {
    if (std::isnan(time)) return kOfxStatFailed;
    return readRegion(clip, time, bounds,
                      [&](const ClipInstance& source) { return source.getRegionOfDefinition(time); });
}

// The int is the effect's own answer. A refused handle gives kOfxStatErrBadHandle, which is
// nonzero and reads as aborted to a plug-in that tests for truth.
int isAborted(OfxImageEffectHandle effect) {
    return guarded([&] { return instanceOf(effect).abort(); });
}

OfxStatus imageMemoryAlloc(OfxImageEffectHandle effect, size_t byteCount, OfxImageMemoryHandle* memory) {
    return answer(memory, [&] {
        try {
            // An effect is optional here: with a null one the host itself allocates. A non-null
            // handle must still be that of an instance.
            auto block = effect ? instanceOf(effect).imageMemoryAlloc(byteCount)
                                : required(gImageEffectHost).imageMemoryAlloc(byteCount);
            // Ownership passes to the plug-in, which holds the block by its handle until
            // imageMemoryFree deletes it.
            return block.release()->getHandle();
        } catch (const std::bad_alloc&) {
            // Translated here because guarded would report a bad_alloc as kOfxStatErrBadHandle.
            throw Refusal{kOfxStatErrMemory};
        }
    });
}

OfxStatus imageMemoryFree(OfxImageMemoryHandle memory) {
    return guarded([&] {
        Memory::Instance& block = memoryOf(memory);
        // The block decides whether it may go: it is deleted only if freeMem returns true. The
        // call answers kOfxStatOK either way.
        if (block.freeMem()) delete &block;
    });
}

OfxStatus imageMemoryLock(OfxImageMemoryHandle memory, void** data) {
    return answer(data, [&] {
        Memory::Instance& block = memoryOf(memory);
        block.lock();
        void* bytes = block.getPtr();
        // A null pointer becomes kOfxStatErrMemory, and *data stays null because answer has
        // cleared it.
        if (!bytes) throw Refusal{kOfxStatErrMemory};
        return bytes;
    });
}

OfxStatus imageMemoryUnlock(OfxImageMemoryHandle memory) {
    return guarded([&] { memoryOf(memory).unlock(); });
}

// `format` reaches loadTexture as it came, null included. The time is checked by fetchImage alone,
// so *texture is null after a NaN.
OfxStatus clipLoadTexture(OfxImageClipHandle clip, OfxTime time, const char* format, const OfxRectD* region,
                          OfxPropertySetHandle* texture) {
    return fetchImage(clip, time, texture,
                      [&](ClipInstance& source) { return source.loadTexture(time, format, region); });
}

OfxStatus flushResources() {
    return guarded([] { return required(gImageEffectHost).flushOpenGLResources(); });
}

OfxStatus clipGetStereoscopicImage(OfxImageClipHandle clip, OfxTime time, int view, const OfxRectD* region,
                                   OfxPropertySetHandle* image) {
    if (std::isnan(time)) return kOfxStatFailed;
    return fetchImage(clip, time, image,
                      [&](ClipInstance& source) { return source.getStereoscopicImage(time, view, region); });
}

OfxStatus clipGetViewPlane(OfxImageClipHandle clip, OfxTime time, int view, const char* plane, const OfxRectD* region,
                           OfxPropertySetHandle* image) {
    return fetchImage(clip, time, image, [&](ClipInstance& source) {
        // The plane's name is checked inside the fetch, hence after the image pointer, the clip
        // and the time. A null name answers kOfxStatErrValue.
        return source.getImagePlane(time, view, requiredText(plane), region);
    });
}

OfxStatus clipGetPlane(OfxImageClipHandle clip, OfxTime time, const char* plane, const OfxRectD* region,
                       OfxPropertySetHandle* image) {
    // Version 1 has no view argument, so -1 is passed as the view.
    return clipGetViewPlane(clip, time, -1, plane, region, image);
}

OfxStatus clipGetViewRegionOfDefinition(OfxImageClipHandle clip, OfxTime time, int view, OfxRectD* bounds) {
    return readRegion(clip, time, bounds,
                      [&](const ClipInstance& source) { return source.getRegionOfDefinition(time, view); });
}

// Uses guarded and not answer, since the effect's method writes the result itself and returns a
// status that must reach the plug-in. getViewCount does the same.
OfxStatus getViewName(OfxImageEffectHandle effect, int view, const char** name) {
    return guarded([&] {
        cleared(name);
        return instanceOf(effect).getViewName(view, name);
    });
}

OfxStatus getViewCount(OfxImageEffectHandle effect, int* count) {
    return guarded([&] {
        cleared(count);
        return instanceOf(effect).getViewCount(count);
    });
}

// The entries are positional. releaseImage is instantiated with the class that the suite's getters
// return, Image here and Texture in the OpenGL table.
constexpr OfxImageEffectSuiteV1 effectSuite = {
    getPropertySet,     getParamSet,      clipDefine,          clipGetHandle,
    clipGetPropertySet, clipGetImage,     releaseImage<Image>, clipGetRegionOfDefinition,
    isAborted,          imageMemoryAlloc, imageMemoryFree,     imageMemoryLock,
    imageMemoryUnlock};
constexpr OfxImageEffectOpenGLRenderSuiteV1 openGLSuite = {clipLoadTexture, releaseImage<Texture>, flushResources};
constexpr OfxVegasStereoscopicImageSuiteV1 stereoscopicSuite = {clipGetStereoscopicImage};
constexpr FnOfxImageEffectPlaneSuiteV1 planeSuiteV1 = {clipGetPlane};
constexpr FnOfxImageEffectPlaneSuiteV2 planeSuiteV2 = {clipGetViewPlane, clipGetViewRegionOfDefinition, getViewName,
                                                       getViewCount};

}  // namespace

const void* GetSuite(int version) {
    return version == 1 ? &effectSuite : nullptr;
}

const void* GetOpenGLRenderSuite(int version) {
    return version == 1 ? &openGLSuite : nullptr;
}

const void* GetStereoscopicSuite(int version) {
    return version == 1 ? &stereoscopicSuite : nullptr;
}

// The versions have separate tables because their functions take different arguments:
// clipGetViewPlane has a view that clipGetPlane lacks.
const void* GetPlaneSuite(int version) {
    if (version == 1) return &planeSuiteV1;
    return version == 2 ? &planeSuiteV2 : nullptr;
}

}  // namespace OFX::Host::ImageEffect
