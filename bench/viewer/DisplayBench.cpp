// Display buffers of a 1920x1080 float RGBA frame, on one thread. The counter `x_memcpy` is the best time of the
// conversion divided by that of a memcpy of the frame, taken in turns with it; `best_ms` and `memcpy_ms` are the two.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/support/KernelTable.h"
#include "bench/support/Timing.h"
#include "engine/base/color/Lut.h"
#include "engine/viewer/display/DisplayKernels.h"

namespace Ombrix {
namespace {

constexpr RectI kFrame(0, 0, 1920, 1080);
constexpr int kTileSize = 256;

struct Frame {
    std::vector<float> pixels = ramps();
    std::vector<float> copy = std::vector<float>(pixels.size());
    std::vector<std::uint32_t> words = std::vector<std::uint32_t>(kFrame.area());
    std::vector<float> texels = std::vector<float>(kFrame.area() * 4);
    DisplayImages images;
    DisplaySettings settings;

    Frame() {
        images.image.pixels = pixels.data();
        images.image.bounds = kFrame;
        images.image.depth = eImageBitDepthFloat;
        images.image.components = 4;
        settings.dstColorSpace = Color::LutManager::sRGBLut();
        settings.dstColorSpace->ensureTablesFilled();
    }

    static std::vector<float> ramps() {
        std::vector<float> samples(kFrame.area() * 4);
        for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = (i % 1021 + 1) / 1021.f;
        return samples;
    }
};

void measure(benchmark::State& state, void (*convert)(Frame&)) {
    Frame f;
    const BestTimes best = timeAgainstCopy(
        state, [&] { convert(f); }, [&] { std::memcpy(f.copy.data(), f.pixels.data(), f.pixels.size() * 4); });
    state.counters["best_ms"] = best.work * 1e3;
    state.counters["memcpy_ms"] = best.copy * 1e3;
}

/// The frame as the square tiles of the viewer cache, each in a buffer of its own.
template <bool floats>
void convertTiles(Frame& f) {
    constexpr int kTilePixels = kTileSize * kTileSize;
    const int perPixel = floats ? 4 : 1;
    int index = 0;
    for (int y = 0; y < kFrame.y2; y += kTileSize) {
        for (int x = 0; x < kFrame.x2; x += kTileSize, ++index) {
            DisplayTile tile;
            tile.rectRounded = {x, y, x + kTileSize, y + kTileSize};
            tile.rect = tile.rectRounded.intersected(kFrame);
            tile.tileRowElements = kTileSize * perPixel;
            // The frame's buffers are large enough for 40 tiles.
            tile.buffer = floats ? static_cast<void*>(f.texels.data() + std::size_t(index % 7) * kTilePixels * 4)
                                 : static_cast<void*>(f.words.data() + std::size_t(index % 31) * kTilePixels);
            convertTileToTexture(floats ? eImageBitDepthFloat : eImageBitDepthByte, kFrame, f.images, f.settings, tile);
        }
    }
}

void convertWhole(Frame& f) {
    DisplayTile tile;
    tile.rect = tile.rectRounded = kFrame;
    tile.buffer = f.words.data();
    tile.renderOnlyRoI = true;
    convertTileToTexture8ForChannels(kFrame, f.images, f.settings, tile);
}

const std::pair<const char*, void (*)(Frame&)> kConversions[] = {
    {"float_rgba_to_srgb_bytes_one_buffer", convertWhole},
    {"float_rgba_to_srgb_bytes_256_tiles", convertTiles<false>},
    {"float_rgba_to_float_texels_256_tiles", convertTiles<true>},
};

}  // namespace
}  // namespace Ombrix

int main(int argc, char** argv) {
    return Ombrix::runKernelTable(argc, argv, Ombrix::kConversions, Ombrix::measure);
}
