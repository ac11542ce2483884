#pragma once

#include <sbkpython.h>

namespace Scripting {
class GuiApp;
class PyViewer;
}  // namespace Scripting

namespace Ombrix::Bindings {

/// The last steps of the module's initialisation: which types scripts may call and derive from. Leaves a Python
/// error pending on failure.
void finishGuiModule(PyObject* module);

/// `app.renderBlocking([(writer, first, last[, step]), ...])`: every task is checked before any renders. Leaves a
/// TypeError pending for a wrong list.
void renderBlockingTasks(Scripting::GuiApp& app, PyObject* tasks);

/// Whether file filters are a list or tuple of strings; otherwise false with the method's wrong-arguments TypeError
/// pending. The toolkit alone would take any iterable, so that "exr" became the filters e, x and r.
bool filtersAreStrings(PyObject* filters, PyObject* args, const char* fullName);

/// (first, last) of the viewer's time line.
PyObject* frameRangeOf(Scripting::PyViewer& viewer);

}  // namespace Ombrix::Bindings
