#include <csignal>
#include <cstring>

#include "engine/app/AppManager.h"
#include "engine/app/cli/CLArgs.h"
#include "engine/app/manager/TerminationWatcher.h"
#include "engine/base/system/OpenFileLimit.h"
#include "gui/app/GuiApplicationManager.h"

namespace {

/// Whether the command line asks for a run without a window, which prints exactly what the renderer prints.
bool asksForBackground(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        for (const char* option : {"-b", "--background", "-t", "--interpreter"}) {
            if (std::strcmp(argv[i], option) == 0) return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    Ombrix::TerminationWatcher::holdRequests();
    Ombrix::openClosedStandardStreams();
    std::signal(SIGPIPE, SIG_IGN);
    Ombrix::raiseOpenFileLimit();
    if (!asksForBackground(argc, argv)) Ombrix::CLArgs::printBackGroundWelcomeMessage();
    const Ombrix::CLArgs args(argc, argv, /*forceBackground=*/false);
    // Help, the version and a wrong command line end here, in both modes, before any window.
    if (args.getError() > 0) return 1;

    if (args.isBackgroundMode()) {
        Ombrix::AppManager manager;
        manager.load(argc, argv, args);
        return manager.getExitStatus();
    }
    // A start that fails before or while the first window is made ends with 1, as does an event loop that ends with
    // an error.
    Ombrix::GuiApplicationManager manager;
    manager.load(argc, argv, args);
    return manager.getExitStatus();
}
