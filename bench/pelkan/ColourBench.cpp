// Decoding a row of 8-bit sRGB codes to linear premultiplied: through the curve, and through its table. Compare the
// two in one run; the table is what the readers use for 8-bit files.
#include <benchmark/benchmark.h>

#include <vector>

#include "plugins/pelkan/Colour.h"

namespace {

std::vector<float> codesRow(int pixels) {
    std::vector<float> row(size_t(pixels) * 4);
    for (size_t i = 0; i < row.size(); ++i) row[i] = float((i * 37) % 256) / 255.0f;
    return row;
}

template <void (*Decode)(float*, int, pelkan::ColourSpace, bool)>
void decodeSRGB(benchmark::State& state) {
    const int pixels = int(state.range(0));
    const std::vector<float> source = codesRow(pixels);
    std::vector<float> row;
    for (auto _ : state) {
        row = source;
        Decode(row.data(), pixels, pelkan::ColourSpace::SRGB, true);
        benchmark::DoNotOptimize(row.data());
    }
    state.SetItemsProcessed(state.iterations() * pixels);
}

BENCHMARK(decodeSRGB<pelkan::decodeRow>)->Arg(2048);
BENCHMARK(decodeSRGB<pelkan::decodeRow8>)->Arg(2048);

}  // namespace

BENCHMARK_MAIN();
