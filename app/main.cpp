#include <csignal>

#include "engine/app/AppManager.h"
#include "engine/app/cli/CLArgs.h"
#include "engine/app/manager/TerminationWatcher.h"
#include "engine/base/system/OpenFileLimit.h"
#include "gui/app/GuiApplicationManager.h"

int main(int argc, char** argv) {
    Ombrix::TerminationWatcher::holdRequests();
    Ombrix::openClosedStandardStreams();
    std::signal(SIGPIPE, SIG_IGN);
    Ombrix::raiseOpenFileLimit();
    const Ombrix::CLArgs args(argc, argv, /*forceBackground=*/false);
    if (args.getError() > 0) return 1;

    if (args.isBackgroundMode()) {
        Ombrix::AppManager manager;
        manager.load(argc, argv, args);
        return manager.getExitStatus();
    }
    Ombrix::GuiApplicationManager manager;
    manager.load(argc, argv, args);
    return manager.getExitStatus();
}
