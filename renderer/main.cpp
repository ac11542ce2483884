#include "engine/app/AppManager.h"
#include "engine/app/cli/CLArgs.h"
#include "engine/app/manager/TerminationWatcher.h"
#include "engine/base/system/OpenFileLimit.h"

#include <csignal>

int main(int argc, char** argv) {
    Ombrix::TerminationWatcher::holdRequests();
    Ombrix::openClosedStandardStreams();
    // A log reader that goes away (a pipe into a program that ended, a closed session) must not end the render:
    // what is printed after it is lost, the frames are not.
    std::signal(SIGPIPE, SIG_IGN);
    Ombrix::raiseOpenFileLimit();
    const Ombrix::CLArgs args(argc, argv, /*forceBackground=*/true);
    if (args.getError() > 0) return 1;

    Ombrix::AppManager manager;
    manager.load(argc, argv, args);
    return manager.getExitStatus();
}
