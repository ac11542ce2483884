#include "gui/python/bindings/GuiBindings.h"

#include <basewrapper.h>
#include <bindingmanager.h>
#include <sbkconverter.h>

#include <algorithm>
#include <climits>
#include <exception>
#include <list>
#include <map>
#include <set>
#include <string>

#include "engine/python/bindings/Conversions.h"
#include "engine/scripting/Effect.h"
#include "ombrixengine_python.h"
#include "gui/python/GuiApp.h"
#include "gui/python/PyModalDialog.h"
#include "gui/python/PyViewer.h"

namespace Ombrix::Bindings {

namespace {

/// The types whose objects come only from the program: scripts can neither call nor derive from them.
const std::set<std::string> kProgramMadeTypes = {"GuiApp", "PyModalDialog", "PyTabWidget", "PyViewer"};
/// Made without arguments, taking any and ignoring them.
const std::set<std::string> kArgumentlessTypes = {"PyGuiApplication"};

PyObject* refuseConstruction(PyTypeObject* type, PyObject*, PyObject*) {
    PyErr_Format(PyExc_TypeError, "cannot create '%s' instances: they come from the program", type->tp_name);
    return nullptr;
}

std::map<PyTypeObject*, initproc>& argumentlessInitialisers() {
    static std::map<PyTypeObject*, initproc> initialisers;
    return initialisers;
}

int initialiseWithoutArguments(PyObject* self, PyObject*, PyObject*) {
    for (PyTypeObject* type = Py_TYPE(self); type; type = type->tp_base) {
        const auto found = argumentlessInitialisers().find(type);
        if (found == argumentlessInitialisers().end()) continue;
        PyObject* noArguments = PyTuple_New(0);
        const int result = found->second(self, noArguments, nullptr);
        Py_DECREF(noArguments);
        return result;
    }
    PyErr_SetString(PyExc_TypeError, "no initialiser for this type");
    return -1;
}

}  // namespace

void finishGuiModule(PyObject* module) {
    // The binding library marks the wrapper of the application object with a flag that it leaves unset in every
    // other wrapper: whatever the block held before decides whether a script that deletes one of our objects
    // (shiboken2.delete of a panel or a dialog) destroys the whole application instead. The application object is
    // the program's own, and no script ends it: without the hook, a wrapper so marked is deleted as the object that
    // it wraps.
    setDestroyQApplication(nullptr);
    PyObject* names = PyModule_GetDict(module);
    PyObject *name, *value;
    Py_ssize_t position = 0;
    while (PyDict_Next(names, &position, &name, &value)) {
        if (!PyType_Check(value)) continue;
        auto* type = reinterpret_cast<PyTypeObject*>(value);
        const char* text = PyUnicode_AsUTF8(name);
        if (!text) continue;
        if (kProgramMadeTypes.count(text)) {
            type->tp_new = refuseConstruction;
            type->tp_flags &= ~Py_TPFLAGS_BASETYPE;
            PyType_Modified(type);
        }
        if (kArgumentlessTypes.count(text) && type->tp_init) {
            argumentlessInitialisers().emplace(type, type->tp_init);
            type->tp_init = initialiseWithoutArguments;
        }
    }
}

void renderBlockingTasks(Scripting::GuiApp& app, PyObject* tasks) {
    RenderTaskLists lists;
    if (!readRenderTasks(tasks, lists)) return;
    try {
        // The render releases the interpreter lock while it waits.
        app.renderBlocking(lists.writers, lists.firstFrames, lists.lastFrames, lists.frameSteps);
    } catch (const std::exception& error) {
        PyErr_SetString(PyExc_RuntimeError, error.what());
    }
}

bool mayHold(const QWidget* holder, const QWidget* widget) {
    const std::string refusal = Scripting::whyNotHeld(holder, widget);
    if (refusal.empty()) return true;
    PyErr_SetString(PyExc_RuntimeError, refusal.c_str());
    return false;
}

PyObject* frameRangeOf(Scripting::PyViewer& viewer) {
    int first = 0;
    int last = 0;
    try {
        viewer.getFrameRange(&first, &last);
    } catch (const std::exception& error) {
        PyErr_SetString(PyExc_RuntimeError, error.what());
        return nullptr;
    }
    return Py_BuildValue("(ii)", first, last);
}

}  // namespace Ombrix::Bindings
