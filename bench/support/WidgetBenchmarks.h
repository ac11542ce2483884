#pragma once

// The main of a benchmark of the program's widgets: a widget application loaded without the user's settings, with
// the bundled plug-ins, drawn on Qt's offscreen platform.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QStringList>
#include <cstdlib>
#include <functional>
#include <memory>

#include "bench/support/BundledPlugins.h"
#include "engine/app/AppManager.h"
#include "engine/app/cli/CLArgs.h"

namespace Ombrix {

/// An application manager whose application shows widgets.
class WidgetManager : public AppManager {
    std::unique_ptr<QCoreApplication> initializeQApp(int& argc, char** argv) override {
        return std::make_unique<QApplication>(argc, argv);
    }
};

/// Loads the application and runs the benchmarks named on the command line; `afterLoad` runs between the two.
/// Returns 1 when the application does not load.
inline int runWidgetBenchmarks(int& argc, char** argv, const std::function<void()>& afterLoad = {}) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    benchmark::Initialize(&argc, argv);
    useBundledPlugins();
    WidgetManager manager;
    if (!manager.load(0, nullptr, CLArgs(QStringList{"bench", "--no-settings"}, false))) return 1;
    if (afterLoad) afterLoad();
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

}  // namespace Ombrix
