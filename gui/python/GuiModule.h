#pragma once

// The OmbrixGui module in the windowed program's interpreter, and what the window keeps of script panels in a
// project.

#include "gui/GuiFwd.h"

namespace Ombrix::Python {

constexpr char kGuiModuleName[] = "OmbrixGui";

/// Adds the module to the interpreter's built-in ones, before that starts, and lets projects save and restore
/// script panels. Throws std::runtime_error "Failed to initialize built-in Python module.".
void registerGuiModule();
/// Imports it into `__main__` and sets `OmbrixGui.ombrix`. Throws std::runtime_error.
void importGuiModule();
/// Binds the instance's variable (app1 for the first window) to its window's application object, and its project
/// parameters as attributes of it. False when anything is missing.
bool declareGuiAppVariable(const AppInstance& instance);

}  // namespace Ombrix::Python
