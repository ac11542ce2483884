#pragma once

#include <sbkpython.h>

class QWidget;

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

/// False, with a RuntimeError pending, when `widget` may not go inside `holder` (Scripting::whyNotHeld()); checked
/// before the widget is handed to the dialog or panel, so that the binding does not make it a child of `holder` either.
bool mayHold(const QWidget* holder, const QWidget* widget);

/// (first, last) of the viewer's time line.
PyObject* frameRangeOf(Scripting::PyViewer& viewer);

}  // namespace Ombrix::Bindings
