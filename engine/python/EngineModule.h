#pragma once

namespace Ombrix::Python {

constexpr char kEngineModuleName[] = "OmbrixEngine";

/// Whether the interpreter has the engine's module. Without it no application, node or parameter has a variable.
bool hasEngineModule();

}  // namespace Ombrix::Python
