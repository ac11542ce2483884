#pragma once

#include <sbkpython.h>

namespace Ombrix::Bindings {

/// The last steps of the module's initialisation: the engine's rectangles also become top-level types. Leaves a
/// Python error pending on failure.
void finishModule(PyObject* module);

}  // namespace Ombrix::Bindings
