#include "engine/app/AppManager.h"
#include "engine/app/cli/CLArgs.h"
#include "engine/app/manager/TerminationWatcher.h"
#include "engine/base/system/OpenFileLimit.h"

int main(int argc, char** argv) {
    Ombrix::TerminationWatcher::holdRequests();
    Ombrix::openClosedStandardStreams();
    Ombrix::raiseOpenFileLimit();
    const Ombrix::CLArgs args(argc, argv, /*forceBackground=*/true);
    if (args.getError() > 0) return 1;

    Ombrix::AppManager manager;
    manager.load(argc, argv, args);
    return manager.getExitStatus();
}
