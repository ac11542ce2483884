// Showing one HD frame in the viewer: its tiles uploaded through the widget's pixel buffers and the frame drawn,
// against a plain copy of the same bytes plus their upload into a texture of the same kind. The counter
// `x_copy_upload` is the ratio of the best times (`best_ms`, `copy_upload_ms`); playback needs it at most 2.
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
#include "gui/viewer/ViewerGL.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/window/Gui.h"
#include "bench/support/GraphRender.h"
#include "bench/support/Timing.h"
#include "tests/support/TestEffects.h"

namespace Ombrix {
namespace {

class WidgetManager : public AppManager {
    std::unique_ptr<QCoreApplication> initializeQApp(int& argc, char** argv) override {
        ViewerGL::setDefaultSurfaceFormat();
        return std::make_unique<QApplication>(argc, argv);
    }
};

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

void BM_ShowFrame(benchmark::State& state) {
    const bool isFloat = state.range(0) != 0;
    if (!viewer) viewer = std::make_unique<Viewer>();
    ViewerGL* gl = viewer->pane->getViewer();
    const RectI frame(0, 0, 1920, 1080);
    const std::size_t pixelBytes = isFloat ? 16 : 4;
    const std::size_t bytes = frame.area() * pixelBytes;
    std::vector<unsigned char> pixels(bytes, 100), target(bytes);
    const TextureRect tile(frame.x1, frame.y1, frame.x2, frame.y2, 1, 1.);
    const RectD rod(0, 0, 1920, 1080);
    gl->makeOpenGLcontextCurrent();
    int format, internalFormat, type;
    const Texture::DataTypeEnum dataType = isFloat ? Texture::eDataTypeFloat : Texture::eDataTypeByte;
    ViewerGL::getDisplayTextureParameters(dataType, &format, &internalFormat, &type);
    Texture plain(GL_TEXTURE_2D, GL_LINEAR, GL_NEAREST, GL_CLAMP_TO_EDGE, dataType, format, internalFormat, type);
    plain.ensureTextureHasSize(tile, nullptr);
    // A show draws at once, as playback does (redrawNow); one that swapped no frame fails the pair. Between two
    // shows the events they left are handled, untimed.
    int swaps = 0, undrawn = 0;
    const QMetaObject::Connection swapped = QObject::connect(gl, &ViewerGL::frameSwapped, [&] { ++swaps; });
    const auto settle = [] { QApplication::processEvents(); };
    // The widget's textures follow the preference; the plain one is of the same kind only for 8-bit.
    const auto show = [&] {
        const int before = swaps;
        gl->makeOpenGLcontextCurrent();
        std::shared_ptr<Texture> texture;
        gl->transferBufferFromRAMtoGPU(pixels.data(), bytes, frame, frame, tile, 0, false, true, &texture);
        gl->endTransferBufferFromRAMToGPU(0, texture, ImagePtr(), 1, rod, 1., eImageBitDepthByte, 0,
                                          eImagePremultiplicationOpaque, 1., 1., 0., 0, false, ViewerPoint(), false);
        gl->redrawNow();
        gl->makeOpenGLcontextCurrent();
        glFinish();
        if (swaps == before) ++undrawn;
    };
    const auto copyAndUpload = [&] {
        std::memcpy(target.data(), pixels.data(), bytes);
        gl->makeOpenGLcontextCurrent();
        plain.fillOrAllocateTexture(tile, frame, false, target.data());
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
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    // Its window follows the project's time line too: left open, it would be composed again for every frame of
    // the playback pair.
    viewer.reset();
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
}
BENCHMARK(BM_ShowFrame)->Arg(0)->UseManualTime()->Iterations(40)->Name("ViewerGL/ShowHDFrame8bit");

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
    Ombrix::WidgetManager manager;
    const Ombrix::CLArgs args(QStringList{"bench", "--no-settings"}, false);
    if (!manager.load(0, nullptr, args)) return 1;
    manager.registerBuiltinPlugin(Ombrix::Test::RampEffect::BuildEffect);
    manager.registerBuiltinPlugin(Ombrix::Test::GainEffect::BuildEffect);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    Ombrix::viewer.reset();
    Ombrix::edited.reset();
    return 0;
}
