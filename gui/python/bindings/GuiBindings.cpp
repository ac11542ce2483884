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

#include "engine/scripting/Effect.h"
#include "ombrixengine_python.h"
#include "gui/python/GuiApp.h"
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
    constexpr char kNotTuples[] = "tasks must be a list of tuple objects.";
    if (!PyList_Check(tasks)) {
        PyErr_SetString(PyExc_TypeError, kNotTuples);
        return;
    }
    PyTypeObject* const effectType = Shiboken::SbkType<Scripting::Effect>();
    std::list<Scripting::Effect*> writers;
    std::list<int> firstFrames, lastFrames, frameSteps;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(tasks); ++i) {
        PyObject* task = PyList_GET_ITEM(tasks, i);
        if (!task || !PyTuple_Check(task)) {
            PyErr_SetString(PyExc_TypeError, kNotTuples);
            return;
        }
        const Py_ssize_t size = PyTuple_GET_SIZE(task);
        if (size != 3 && size != 4) {
            PyErr_SetString(PyExc_TypeError, "the tuple must have 3 or 4 items.");
            return;
        }
        PyObject* writer = PyTuple_GET_ITEM(task, 0);
        bool valid = writer == Py_None || PyObject_TypeCheck(writer, effectType);
        for (Py_ssize_t item = 1; valid && item < size; ++item) valid = PyLong_Check(PyTuple_GET_ITEM(task, item));
        if (!valid) {
            PyErr_SetString(PyExc_TypeError, "a task is (Effect, int, int) or (Effect, int, int, int).");
            return;
        }
        if (writer != Py_None && !Shiboken::Object::isValid(writer)) return;
        const auto number = [task](Py_ssize_t item) {
            const long value = PyLong_AsLong(PyTuple_GET_ITEM(task, item));
            return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
        };
        writers.push_back(writer == Py_None ? nullptr
                                            : static_cast<Scripting::Effect*>(Shiboken::Conversions::cppPointer(
                                                  effectType, reinterpret_cast<SbkObject*>(writer))));
        firstFrames.push_back(number(1));
        lastFrames.push_back(number(2));
        // Without a step the writer's own is used.
        frameSteps.push_back(size == 4 ? number(3) : INT_MIN);
        if (PyErr_Occurred()) return;
    }
    try {
        // The render releases the interpreter lock while it waits.
        app.renderBlocking(writers, firstFrames, lastFrames, frameSteps);
    } catch (const std::exception& error) {
        PyErr_SetString(PyExc_RuntimeError, error.what());
    }
}

PyObject* frameRangeOf(Scripting::PyViewer& viewer) {
    int first = 0;
    int last = 0;
    viewer.getFrameRange(&first, &last);
    return Py_BuildValue("(ii)", first, last);
}

}  // namespace Ombrix::Bindings
