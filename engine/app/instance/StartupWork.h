#pragma once

namespace Ombrix {

class AppInstance;
class CLArgs;

/// Does what a command line asks of an instance that has no window: its commands, then the documentation export, or a
/// project or script and its renders, or the interpreter. Throws std::invalid_argument for a wrong request,
/// std::runtime_error for a failing command and ExitRequest for `sys.exit`. Failures after which the work goes on are
/// noted with AppManager::markRunFailed().
void runStartupWork(AppInstance& app, const CLArgs& args);

}  // namespace Ombrix
