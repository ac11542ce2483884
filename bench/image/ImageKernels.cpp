// Each kernel on a 1920x1080 float RGBA image, on one thread. The counter `x_memcpy` is its time divided by that of
// a memcpy of the image, taken in turns with it.

#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/support/KernelTable.h"
#include "bench/support/Timing.h"
#include "engine/image/Image.h"

namespace Ombrix {
namespace {

constexpr RectI kFrame(0, 0, 1920, 1080);
const RectD kRoD(0, 0, 1920, 1080);

ImagePtr makeImage(int channels, ImageBitDepthEnum depth, const RectI& bounds = kFrame) {
    return std::make_shared<Image>(ImagePlaneDesc::mapNCompsToColorPlane(channels), kRoD, bounds, 0, 1., depth,
                                   eImagePremultiplicationPremultiplied, eImageFieldingOrderNone);
}

// The samples are written as one run from pixel (0, 0), so this relies on rows that follow each
// other without padding. Values climb from 1/1021 at i = 0 to 1 at i = 1020, then start again at i
// = 1021; none is zero. As 1021 is a multiple of neither 3 nor 4, the ramp starts on a different
// channel each time it repeats.
ImagePtr makeRamps(int channels) {
    const ImagePtr image = makeImage(channels, eImageBitDepthFloat);
    float* samples = image->pixels().at<float>(0, 0);
    for (std::int64_t i = 0; i < kFrame.area() * channels; ++i) samples[i] = (i % 1021 + 1) / 1021.f;
    return image;
}

// The pointers are const but the pixels are not: kernels write into `dst`, `bytes`, `shorts` and
// `half`. Each call of `measure` builds its own set, so no kernel sees what another one left
// behind.
struct Frames {
    const ImagePtr src = makeRamps(4), dst = makeRamps(4), mask = makeRamps(1), rgb = makeRamps(3);
    const ImagePtr bytes = makeImage(4, eImageBitDepthByte), shorts = makeImage(4, eImageBitDepthShort);
    // Half of `kFrame` in each direction, 1920 / 2 by 1080 / 2, for `halve`, which goes from level
    // 0 to level 1.
    const ImagePtr half = makeImage(4, eImageBitDepthFloat, {0, 0, 960, 540});
};

void measure(benchmark::State& state, void (*kernel)(const Frames&)) {
    const Frames f;
    f.bytes->pasteFrom(*f.src, kFrame);
    // The copy also puts the ramps back into `dst`. Without it `premultiply`, which works in
    // place, would multiply its own result by alpha again and again, and the values would shrink
    // towards zero.
    timeAgainstCopy(
        state, [&] { kernel(f); }, [&] { std::memcpy(f.dst->data(), f.src->data(), f.src->getSize()); });
}

void convert(const ImagePtr& from, const ImagePtr& to, ViewerColorSpaceEnum colorSpace = eViewerColorSpaceLinear) {
    from->convertToFormat(kFrame, eViewerColorSpaceLinear, colorSpace, -1, false, false, to.get());
}

// Lambdas without captures, as only those convert to plain function pointers; whatever a kernel
// needs has to come from `Frames` or a constant.
const std::pair<const char*, void (*)(const Frames&)> kKernels[] = {
    {"fill", [](const Frames& f) { f.dst->fill(kFrame, .1f, .2f, .3f, 1.f); }},
    {"paste", [](const Frames& f) { f.dst->pasteFrom(*f.src, kFrame); }},
    {"channel_copy",
     [](const Frames& f) {
         constexpr auto kPremult = eImagePremultiplicationPremultiplied;
         f.dst->copyUnProcessedChannels(kFrame, kPremult, kPremult, 0b0111, f.src, true);
     }},
    {"premultiply", [](const Frames& f) { f.dst->premultImage(kFrame); }},
    {"halve", [](const Frames& f) { f.src->downscaleMipMap(kRoD, kFrame, 0, 1, false, f.half.get()); }},
    {"mask_and_mix", [](const Frames& f) { f.dst->applyMaskMix(kFrame, f.mask.get(), f.src.get(), true, false, .5f); }},
    {"nan_check", [](const Frames& f) { f.dst->checkForNaNs(kFrame); }},
    {"float_to_8_bits", [](const Frames& f) { convert(f.src, f.bytes); }},
    {"float_to_16_bits", [](const Frames& f) { convert(f.src, f.shorts); }},
    {"8_bits_to_float", [](const Frames& f) { convert(f.bytes, f.dst); }},
    {"rgb_to_rgba", [](const Frames& f) { convert(f.rgb, f.dst); }},
    {"float_to_8_bits_srgb", [](const Frames& f) { convert(f.src, f.bytes, eViewerColorSpaceSRGB); }},
};

}  // namespace
}  // namespace Ombrix

int main(int argc, char** argv) {
    return Ombrix::runKernelTable(argc, argv, Ombrix::kKernels, Ombrix::measure);
}
