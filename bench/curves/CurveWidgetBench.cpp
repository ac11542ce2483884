// Dragging a key on a curve of N keys in the curve view: each step moves the key and redraws the view with every key
// in sight. The counter `best_ms` is the best time of one step; with 10 000 keys a step should take at most 5 times
// as long as with 1 000. Run it on an X server with Mesa.

#include <benchmark/benchmark.h>

#include "engine/base/gl/OpenGL.h"

#include <QApplication>
#include <memory>

#include "bench/support/Timing.h"
#include "engine/animation/Curve.h"
#include "engine/app/AppManager.h"
#include "engine/app/cli/CLArgs.h"
#include "gui/curves/CurveGui.h"
#include "gui/curves/CurveWidget.h"
#include "gui/viewer/ViewerGL.h"

namespace Ombrix {
namespace {

class WidgetManager : public AppManager {
    std::unique_ptr<QCoreApplication> initializeQApp(int& argc, char** argv) override {
        ViewerGL::setDefaultSurfaceFormat();
        return std::make_unique<QApplication>(argc, argv);
    }
};

/// The view, with its drawing callable directly.
class BenchView : public CurveWidget {
public:
    using CurveWidget::CurveWidget;
    using CurveWidget::paintGL;
};

void BM_DragKey(benchmark::State& state) {
    const int count = int(state.range(0));
    auto curve = std::make_shared<Curve>();
    KeyFrameSet keys;
    for (int i = 0; i < count; ++i) keys.insert(KeyFrame(i, std::sin(i * 0.01), 0., 0., eKeyframeTypeSmooth));
    curve->setKeyframes(keys, true);
    BenchView view(nullptr, nullptr, TimeLinePtr(), nullptr);
    view.resize(1000, 600);
    view.show();
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    auto item = std::make_shared<KnobCurveGui>(&view, curve, KnobIPtr(), RotoContextPtr(), 0, "curve", Qt::white, 1);
    view.addCurveAndSetColor(item);
    item->setVisible(true);
    view.centerOn({item}, false);
    // The dragged key, selected as a press selects it.
    const int dragged = count / 2;
    KeyFrame key;
    curve->getKeyFrameWithIndex(dragged, &key);
    auto selected = std::make_shared<SelectedKey>(item, key, false, KeyFrame(), false, KeyFrame());
    KeySelection selection;
    selection[item].push_back(selected);
    view.setSelectedKeys(selection);
    if (!appPTR->isOpenGLLoaded()) state.SkipWithError("OpenGL is not loaded");
    double best = 1e9;
    double value = key.getValue();
    for (auto _ : state) {
        value = -value;
        const double seconds = secondsOf([&] {
            const int index = curve->keyFrameIndex(selected->key.getTime());
            selected->key = curve->setKeyFrameValueAndTime(selected->key.getTime(), value, index);
            view.updateSelectionAfterCurveChange(item.get());
            // The view's own drawing, into its frame buffer, then finished.
            view.makeCurrent();
            view.paintGL();
            glFinish();
        });
        best = std::min(best, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["best_ms"] = best * 1000;
    view.removeCurve(item.get());
}
BENCHMARK(BM_DragKey)->Arg(1000)->Arg(10000)->UseManualTime()->Iterations(30)->Name("CurveWidget/DragKey");

}  // namespace
}  // namespace Ombrix

int main(int argc, char** argv) {
    Ombrix::WidgetManager manager;
    const Ombrix::CLArgs args(QStringList{"bench", "--no-settings"}, false);
    if (!manager.load(0, nullptr, args)) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
