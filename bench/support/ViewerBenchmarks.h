#pragma once

// The main of a benchmark of the viewer's widgets: an application loaded without the user's settings, whose widgets
// draw with OpenGL (run it on an X server with Mesa), with the test effects "test.Ramp" and "test.Gain".

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QStringList>
#include <functional>
#include <memory>

#include "engine/app/AppManager.h"
#include "engine/app/cli/CLArgs.h"
#include "gui/viewer/ViewerGL.h"
#include "tests/support/TestEffects.h"

namespace Ombrix {

/// An application manager whose application shows widgets, the viewer's OpenGL ones among them.
class ViewerWidgetManager : public AppManager {
    std::unique_ptr<QCoreApplication> initializeQApp(int& argc, char** argv) override {
        ViewerGL::setDefaultSurfaceFormat();
        return std::make_unique<QApplication>(argc, argv);
    }
};

/// Loads the application and runs the benchmarks named on the command line; `afterRun` runs after them, while the
/// application still runs. Returns 1 when the application does not load.
inline int runViewerBenchmarks(int& argc, char** argv, const std::function<void()>& afterRun = {}) {
    ViewerWidgetManager manager;
    const CLArgs args(QStringList{"bench", "--no-settings"}, false);
    if (!manager.load(0, nullptr, args)) return 1;
    manager.registerBuiltinPlugin(Test::RampEffect::BuildEffect);
    manager.registerBuiltinPlugin(Test::GainEffect::BuildEffect);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (afterRun) afterRun();
    return 0;
}

}  // namespace Ombrix
