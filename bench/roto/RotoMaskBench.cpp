// Drawing the masks of many small feathered shapes, as a roto node's items are drawn: one mask each. The time
// for 200 shapes should stay within a small multiple of the time for 50.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "engine/image/Image.h"
#include "engine/roto/render/MaskRender.h"

namespace Ombrix {
namespace {

// Lays out small round shapes on a grid and draws each into a mask of its own. This builds one
// shape, centred on the given point, with its feather and bounding box; the benchmark prepares
// them all before timing starts.
MaskItem smallDisc(double cx, double cy) {
    const double r = 6.;
    // Handle length with which four cubic curves approximate a circle, about 3.31 for radius 6.
    const double k = 0.5522847498 * r;
    ShapeSample sample;
    sample.controlPoints = {{{cx + r, cy}, {cx + r, cy - k}, {cx + r, cy + k}},
                            {{cx, cy + r}, {cx + k, cy + r}, {cx - k, cy + r}},
                            {{cx - r, cy}, {cx - r, cy + k}, {cx - r, cy - k}},
                            {{cx, cy - r}, {cx - k, cy - r}, {cx + k, cy - r}}};
    sample.featherPoints = sample.controlPoints;
    sample.featherDistance = 3.;
    MaskItem item;
    item.kind = MaskItem::Kind::ClosedShape;
    item.shapeSamples.push_back(sample);
    // The margin of 4 leaves room for the feather of 3: a disc at 20 gets a box from 10 to 30.
    item.bbox = RectD(cx - r - 4., cy - r - 4., cx + r + 4., cy + r + 4.);
    return item;
}

void renderSmallShapes(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::vector<MaskItem> items;
    // Twenty to a row, 30 apart, so the boxes never overlap: shape 47 is centred at (230, 80).
    for (int i = 0; i < count; ++i) items.push_back(smallDisc(20. + 30. * (i % 20), 20. + 30. * (i / 20)));
    for (auto _ : state) {
        for (const MaskItem& item : items) {
            RectI bounds;
            item.bbox.toPixelEnclosing(0u, 1., &bounds);
            // The mask covers just the shape's own 20x20 pixels, and its allocation is part of the
            // timed work.
            Image mask(ImagePlaneDesc::getAlphaComponents(), item.bbox, bounds, 0, 1., eImageBitDepthFloat,
                       eImagePremultiplicationPremultiplied, eImageFieldingOrderNone);
            renderMaskInternal(item, bounds, 0, &mask);
            benchmark::DoNotOptimize(mask.pixelAt(bounds.x1, bounds.y1));
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(renderSmallShapes)->Arg(50)->Arg(200);

}  // namespace
}  // namespace Ombrix

BENCHMARK_MAIN();
