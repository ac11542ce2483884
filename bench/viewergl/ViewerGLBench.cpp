// Showing one HD frame in the viewer as a render hands it over: at the pane's zoom, the mipmap level that a render
// asks for there, the visible part of the frame at that level in the viewer cache's square tiles, uploaded through
// the widget's pixel buffers and drawn; against a plain copy of the same bytes plus their upload into a texture of
// the same kind and size. The counter `x_copy_upload` is the ratio of the best times (`best_ms`, `copy_upload_ms`);
// `zoom`, `level` and `tiles` tell what was shown. Twice: in the pane of the playback pair below (the whole frame
// at full size, at 100 %), and in a pane left as it opens (fitted, the level that its zoom asks for).
// And a parameter edit on a graph of five HD nodes, from the edit to its new image drawn in the viewer, against a
// render of the same frame past the caches: `x_render` is the ratio of the best times (`best_ms`, `render_ms`).
// And playback of 48 HD frames from the viewer cache at 24 frames a second: the frames drawn a second (`fps`),
// those missed (`dropped`) and the drawn frame period over the wanted one (`x_frame_period`).
// Run it on an X server with Mesa.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/app/PluginIds.h"
#include "engine/app/cli/CLArgs.h"
#include "engine/base/gl/OpenGL.h"
#include "engine/base/gl/Texture.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "engine/viewer/ViewerInstance.h"
#include "engine/viewer/ViewerRecords.h"
#include "gui/viewer/ViewerGL.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/window/Gui.h"
#include "bench/support/GraphRender.h"
#include "bench/support/Timing.h"
#include "bench/support/ViewerBenchmarks.h"
#include "tests/support/TestEffects.h"

namespace Ombrix {
namespace {

struct Viewer {
    std::unique_ptr<Gui> window;
    ViewerTab* pane = nullptr;
    NodePtr node;

    Viewer() {
        const AppInstancePtr app = appPTR->getTopLevelInstance();
        CreateNodeArgs args(kPluginIdViewer, app->getProject());
        args.setProperty<bool>(kCreateNodeArgsPropNoNodeGUI, true);
        node = app->createNode(args);
        window = std::make_unique<Gui>(nullptr);
        window->resize(1000, 700);
        pane = new ViewerTab(window.get(), node->isEffectViewer(), window.get());
        window->setCentralWidget(pane);
        window->show();
        for (int i = 0; i < 20; ++i) QApplication::processEvents();
    }
};

/// Made on first use and closed after the show pair, while the application still runs.
std::unique_ptr<Viewer> viewer;

void showFrame(benchmark::State& state, bool asPlayback) {
    if (!viewer) viewer = std::make_unique<Viewer>();
    ViewerGL* gl = viewer->pane->getViewer();
    ViewerInstance* node = viewer->node->isEffectViewer();
    if (asPlayback) {
        viewer->pane->setFullFrameProcessing(true);
        gl->zoomSlot(100);
        for (int i = 0; i < 20; ++i) QApplication::processEvents();
    }
    const RectD rod(0, 0, 1920, 1080);
    const double par = 1.;
    // What a render of this frame hands to the widget at the pane's zoom: the level that the zoom asks for, the
    // visible part at that level in the viewer's square tiles, each tile whole as the viewer cache keeps it. With
    // the whole frame processed, a render asks for full size and the whole frame.
    const unsigned level = node->isFullFrameProcessingEnabled()
                               ? 0u
                               : std::max(node->getViewerMipMapLevel(), node->getMipMapLevelFromZoomFactor());
    std::vector<RectI> clipped, aligned;
    int tileSize = 0;
    RectI roiNotRounded;
    const RectI roi = gl->getImageRectangleDisplayedRoundedToTileSize(0, rod, par, level, &clipped, &aligned,
                                                                      &tileSize, &roiNotRounded);
    const std::size_t tileBytes = std::size_t(tileSize) * std::size_t(tileSize) * 4;
    std::size_t tileCount = 0;
    for (const RectI& rect : clipped) tileCount += rect.isNull() ? 0 : 1;
    if (roi.isNull() || tileCount == 0) {
        state.SkipWithError("the viewer shows no part of the frame");
        viewer.reset();
        return;
    }
    const std::size_t bytes = tileCount * tileBytes;
    std::vector<unsigned char> pixels(bytes, 100), target(bytes);
    const auto params = std::make_shared<UpdateViewerParams>();
    params->time = 1;
    params->bitDepth = eImageBitDepthByte;
    params->mipMapLevel = level;
    params->rod = rod;
    params->roi = roi;
    params->roiNotRounded = roiNotRounded;
    params->tileSize = tileSize;
    params->pixelAspectRatio = par;
    for (std::size_t i = 0, filled = 0; i < clipped.size() && i < aligned.size(); ++i) {
        if (clipped[i].isNull()) continue;
        UpdateViewerParams::CachedTile tile;
        tile.rect = TextureRect(clipped[i].x1, clipped[i].y1, clipped[i].x2, clipped[i].y2, 1 << level, par);
        tile.rectRounded = aligned[i];
        // In a block of its own that the record holds, as a render hands its tiles over with what keeps them.
        const TileBufferPtr block = TileBuffer::allocate(tileBytes, eImageBitDepthByte);
        if (!block) {
            state.SkipWithError("no memory for the tiles");
            viewer.reset();
            return;
        }
        std::memcpy(block->bytes.get(), pixels.data() + filled++ * tileBytes, tileBytes);
        tile.ownedBuffer = block;
        tile.ramBuffer = block->bytes.get();
        tile.bytesCount = tileBytes;
        tile.isCached = true;
        params->tiles.push_back(tile);
    }
    params->nbCachedTile = static_cast<int>(params->tiles.size());
    // The reference: the same bytes copied, then uploaded at once into a texture of as many texels, as wide as the
    // tiles' rows (the tiles' own size when every tile shows).
    gl->makeOpenGLcontextCurrent();
    int format, internalFormat, type;
    ViewerGL::getDisplayTextureParameters(Texture::eDataTypeByte, &format, &internalFormat, &type);
    Texture plain(GL_TEXTURE_2D, GL_LINEAR, GL_NEAREST, GL_CLAMP_TO_EDGE, Texture::eDataTypeByte, format,
                  internalFormat, type);
    const int rows = static_cast<int>(bytes / 4 / std::size_t(roi.width()));
    const TextureRect whole(roi.x1, roi.y1, roi.x2, roi.y1 + rows, 1 << level, par);
    const RectI wholePixels(whole.x1, whole.y1, whole.x2, whole.y2);
    plain.ensureTextureHasSize(whole, nullptr);
    // A show draws at once, as playback does (redrawNow); one that swapped no frame fails the pair. Between two
    // shows the events they left are handled, untimed.
    int swaps = 0, undrawn = 0;
    const QMetaObject::Connection swapped = QObject::connect(gl, &ViewerGL::frameSwapped, [&] { ++swaps; });
    const auto settle = [] { QApplication::processEvents(); };
    const auto show = [&] {
        const int before = swaps;
        node->updateViewer(params);
        gl->redrawNow();
        gl->makeOpenGLcontextCurrent();
        glFinish();
        if (swaps == before) ++undrawn;
    };
    const auto copyAndUpload = [&] {
        std::memcpy(target.data(), pixels.data(), bytes);
        gl->makeOpenGLcontextCurrent();
        plain.fillOrAllocateTexture(whole, wholePixels, false, target.data());
        glFinish();
    };
    settle();
    show();
    const BestTimes best = timeAgainstCopy(state, show, copyAndUpload, settle);
    QObject::disconnect(swapped);
    if (undrawn > 0) state.SkipWithError("a show drew nothing");
    state.counters["best_ms"] = best.work * 1e3;
    state.counters["copy_upload_ms"] = best.copy * 1e3;
    state.counters["x_copy_upload"] = state.counters["x_memcpy"];
    state.counters.erase("x_memcpy");
    state.counters["zoom"] = gl->getZoomFactor();
    state.counters["level"] = level;
    state.counters["tiles"] = static_cast<double>(tileCount);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    // Its window follows the project's time line too: left open, it would be composed again for every frame of
    // the playback pair.
    viewer.reset();
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
}
void BM_ShowFrameAsPlayback(benchmark::State& state) { showFrame(state, true); }
void BM_ShowFrameFitted(benchmark::State& state) { showFrame(state, false); }
BENCHMARK(BM_ShowFrameAsPlayback)->UseManualTime()->Iterations(40)->Name("ViewerGL/ShowHDFrame8bit");
BENCHMARK(BM_ShowFrameFitted)->UseManualTime()->Iterations(40)->Name("ViewerGL/ShowHDFrame8bitFitted");

/// A ramp through four gains into a viewer pane that renders the whole frame at full size.
struct EditedGraph {
    std::unique_ptr<Gui> window;
    ViewerTab* pane = nullptr;
    NodePtr viewer;
    std::vector<NodePtr> gains;
    bool imageShown = false;

    EditedGraph() {
        const NodePtr ramp = Test::addNode("test.Ramp");
        std::static_pointer_cast<Test::RampEffect>(ramp->getEffectInstance())->region = RectD(0, 0, 1920, 1080);
        NodePtr last = ramp;
        for (int i = 0; i < 4; ++i) gains.push_back(last = Test::addNode("test.Gain", {last}));
        const AppInstancePtr app = appPTR->getTopLevelInstance();
        CreateNodeArgs args(kPluginIdViewer, app->getProject());
        args.setProperty<bool>(kCreateNodeArgsPropNoNodeGUI, true);
        viewer = app->createNode(args);
        window = std::make_unique<Gui>(nullptr);
        window->resize(1000, 700);
        pane = new ViewerTab(window.get(), viewer->isEffectViewer(), window.get());
        window->setCentralWidget(pane);
        window->show();
        for (int i = 0; i < 20; ++i) QApplication::processEvents();
        pane->setFullFrameProcessing(true);
        QObject::connect(pane->getViewer(), &ViewerGL::imageChanged, pane, [this](int, bool) { imageShown = true; });
        viewer->connectInput(last, 0);
        waitForImage([&] { viewer->isEffectViewer()->renderCurrentFrame(false); });
        pane->getViewer()->zoomSlot(100);
    }

    /// Runs `change` and waits until the viewer shows an image afterwards.
    void waitForImage(const std::function<void()>& change) {
        imageShown = false;
        change();
        QElapsedTimer clock;
        clock.start();
        while (!imageShown && clock.elapsed() < 20000) QApplication::processEvents(QEventLoop::AllEvents, 1);
        if (!imageShown) throw std::runtime_error("the viewer showed no image");
    }
};

std::unique_ptr<EditedGraph> edited;

void BM_ParameterEdit(benchmark::State& state) {
    if (!edited) edited = std::make_unique<EditedGraph>();
    const auto first = std::static_pointer_cast<Test::TestEffect>(edited->gains.front()->getEffectInstance());
    double value = 1.;
    const auto edit = [&] {
        value = value == 1. ? 0.5 : 1.;
        edited->waitForImage([&] {
            first->amount()->setValue(value);
            edited->viewer->isEffectViewer()->renderCurrentFrame(true);
        });
    };
    const auto render = [&] { Test::renderAfresh(edited->gains.back(), RectI(0, 0, 1920, 1080)); };
    edit();
    const BestTimes best = timeAgainstCopy(state, edit, render);
    state.counters["best_ms"] = best.work * 1e3;
    state.counters["render_ms"] = best.copy * 1e3;
    state.counters["x_render"] = state.counters["x_memcpy"];
    state.counters.erase("x_memcpy");
}
BENCHMARK(BM_ParameterEdit)->UseManualTime()->Iterations(10)->Name("ViewerGL/ParameterEditFiveHDNodes");

void BM_Playback(benchmark::State& state) {
    if (!edited) edited = std::make_unique<EditedGraph>();
    ViewerTab* pane = edited->pane;
    constexpr int kFrames = 48;
    constexpr double kRate = 24.;
    pane->setFrameRange(1, kFrames);
    pane->setDesiredFps(kRate);
    // Every frame into the viewer cache first.
    for (int t = 1; t <= kFrames; ++t) {
        edited->waitForImage([&] {
            pane->seek(t);
            edited->viewer->isEffectViewer()->renderCurrentFrame(true);
        });
    }
    int shown = 0;
    const QMetaObject::Connection counting =
        QObject::connect(pane->getViewer(), &ViewerGL::imageChanged, pane, [&](int, bool) { ++shown; });
    double seconds = 0;
    for (auto _ : state) {
        pane->seek(1);
        shown = 0;
        QElapsedTimer clock;
        pane->startPause(true);
        // From the first frame shown, two passes over the range.
        while (shown == 0 && !clock.isValid()) {
            QApplication::processEvents(QEventLoop::AllEvents, 1);
            if (shown > 0) clock.start();
        }
        const int first = shown;
        while (clock.elapsed() < 2 * kFrames * 1000 / kRate) QApplication::processEvents(QEventLoop::AllEvents, 1);
        seconds = clock.elapsed() / 1000.;
        const int drawn = shown - first;
        pane->abortRendering();
        state.SetIterationTime(seconds);
        state.counters["fps"] = drawn / seconds;
        state.counters["dropped"] = std::max(0., std::floor(seconds * kRate) - drawn);
        state.counters["x_frame_period"] = (seconds / std::max(1, drawn)) * kRate;
    }
    QObject::disconnect(counting);
    for (int i = 0; i < 50; ++i) QApplication::processEvents(QEventLoop::AllEvents, 2);
}
BENCHMARK(BM_Playback)->UseManualTime()->Iterations(1)->Name("ViewerGL/Playback48CachedHDFrames");

}  // namespace
}  // namespace Ombrix

int main(int argc, char** argv) {
    return Ombrix::runViewerBenchmarks(argc, argv, [] {
        Ombrix::viewer.reset();
        Ombrix::edited.reset();
    });
}
