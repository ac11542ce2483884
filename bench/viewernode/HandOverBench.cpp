// A 1920x1080 frame that the viewer cache holds, from the request to the end of its hand-over to the widget, against
// a memcpy of the frame's float RGBA pixels, on one thread. The counter `x_memcpy` is the best time of the one
// divided by that of the other, taken in turns; `best_ms` and `memcpy_ms` are the two.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/support/GraphRender.h"
#include "bench/support/Timing.h"
#include "engine/app/PluginIds.h"
#include "engine/app/Settings.h"
#include "engine/app/cli/CLArgs.h"
#include "engine/base/time/TimeLine.h"
#include "engine/viewer/ViewerInstance.h"
#include "tests/support/NullViewerWidget.h"
#include "tests/support/TestEffects.h"

namespace Ombrix::Test {
namespace {

constexpr RectI kFrame(0, 0, 1920, 1080);

/// Shows the whole frame in tiles of 256 and takes every upload without looking at it, as a widget whose upload
/// is the graphics card's work.
class NullWidget final : public NullViewerWidget {
public:
    explicit NullWidget(TimeLinePtr timeline) : _timeline(std::move(timeline)) {
        width = height = 1000.;
        rect = RectD();
    }
    std::size_t bytes = 0;

    RectI getImageRectangleDisplayedRoundedToTileSize(int, const RectD&, double, unsigned, std::vector<RectI>* tiles,
                                                      std::vector<RectI>* rounded, int* tileSize,
                                                      RectI* exact) override {
        constexpr int s = 256;
        *tileSize = s;
        *exact = kFrame;
        for (int y = 0; y < kFrame.y2; y += s) {
            for (int x = 0; x < kFrame.x2; x += s) {
                rounded->push_back({x, y, x + s, y + s});
                tiles->push_back(rounded->back().intersected(kFrame));
            }
        }
        return {0, 0, 2048, 1280};
    }
    RectI getExactImageRectangleDisplayed(int, const RectD&, double, unsigned) override { return kFrame; }
    void transferBufferFromRAMtoGPU(const unsigned char*, std::size_t count, const RectI&, const RectI&,
                                    const TextureRect&, int, bool, bool, std::shared_ptr<Texture>*) override {
        bytes += count;
    }
    int getCurrentlyDisplayedTime() const override { return 1; }
    void getViewerFrameRange(int* first, int* last) const override { *first = *last = 1; }
    TimeLinePtr getTimeline() const override { return _timeline; }

private:
    const TimeLinePtr _timeline;
};

/// What the current-frame scheduler does for a frame whose every tile is cached.
bool handOver(ViewerInstance& viewer) {
    ViewerArgs args;
    const auto result =
        viewer.getRenderViewerArgsAndCheckCache_public(1, false, ViewIdx(0), 0, true, nullptr, nullptr, &args);
    if (result != eViewerRenderResultUpdate || !args.updateParams->isFullyCached()) return false;
    viewer.aboutToUpdateTextures();
    viewer.updateViewer(args.updateParams);
    return true;
}

void cachedFrameHandOver(benchmark::State& state) {
    const NodePtr rampNode = addNode("test.Ramp");
    auto& ramp = dynamic_cast<RampEffect&>(*rampNode->getEffectInstance());
    ramp.region = RectD(kFrame.x1, kFrame.y1, kFrame.x2, kFrame.y2);
    ramp.clearActionsCache();
    const NodePtr viewerNode = addNode(kPluginIdViewer, {rampNode});
    const auto viewer = std::dynamic_pointer_cast<ViewerInstance>(viewerNode->getEffectInstance());
    NullWidget widget(appPTR->getTopLevelInstance()->getTimeLine());
    viewer->setUiContext(&widget);
    viewer->setInputA(0);

    // The first request renders every tile into the viewer cache.
    ViewerArgsPair args{std::make_shared<ViewerArgs>(), nullptr};
    viewer->getRenderViewerArgsAndCheckCache_public(1, false, ViewIdx(0), 0, true, nullptr, nullptr, args[0].get());
    viewer->renderViewer(ViewIdx(0), true, false, nullptr, true, args, nullptr, nullptr);
    if (!handOver(*viewer)) {
        state.SkipWithError("the frame is not in the viewer cache");
        return;
    }

    std::vector<float> pixels(kFrame.area() * 4, 0.5f), copy(pixels.size());
    const BestTimes best = timeAgainstCopy(
        state, [&] { handOver(*viewer); }, [&] { std::memcpy(copy.data(), pixels.data(), pixels.size() * 4); });
    state.counters["best_ms"] = best.work * 1e3;
    state.counters["memcpy_ms"] = best.copy * 1e3;
    viewer->invalidateUiContext();
}
BENCHMARK(cachedFrameHandOver)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Ombrix::Test

int main(int argc, char** argv) {
    using namespace Ombrix::Test;
    benchmark::Initialize(&argc, argv);
    Ombrix::AppManager manager;
    if (!manager.load(0, nullptr, Ombrix::CLArgs({"bench", "--no-settings"}, false))) return 1;
    manager.registerBuiltinPlugin(RampEffect::BuildEffect);
    manager.getCurrentSettings()->setNumberOfThreads(1);
    benchmark::RunSpecifiedBenchmarks();
}
