#pragma once

#include <string>

#include "engine/EngineFwd.h"

// The Python functions that a project's settings name. One that fails is reported to the script editor and never
// stops the load, save or close that ran it.

namespace Ombrix {

void runOnProjectLoadCallback(const Project& project);
void runOnProjectCloseCallback(const Project& project);
/// The path to write to: the text that the function returns, or else `filePath`.
std::string runOnProjectSaveCallback(const Project& project, const std::string& filePath, bool autoSave);

}  // namespace Ombrix
