#pragma once

namespace Ombrix::Python {

constexpr char kEngineModuleName[] = "OmbrixEngine";

/// Adds the module to the interpreter's built-in ones, before that starts. Throws std::runtime_error.
void registerEngineModule();
/// Imports it into `__main__` and creates its `ombrix` object. Throws std::runtime_error.
void importEngineModule();

}  // namespace Ombrix::Python
