#pragma once

#include <list>
#include <string>

#include "engine/python/Interpreter.h"

namespace Ombrix {

/// Runs statements of the command line in order and prints their output. Throws std::runtime_error at the first that
/// fails.
void runCommandLineStatements(const std::list<std::string>& statements);

/// In a background run, throws ExitRequest when the code called `sys.exit`. With a GUI, that is a failure like any.
void honourExitRequest(const Python::ScriptResult& result);

}  // namespace Ombrix
