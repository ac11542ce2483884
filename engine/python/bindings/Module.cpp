#include "engine/python/bindings/Module.h"

#include <initializer_list>

namespace Ombrix::Bindings {

void finishModule(PyObject* module) {
    PyObject* scope = PyObject_GetAttrString(module, "Ombrix");
    if (!scope) return;
    for (const char* name : {"RectD", "RectI"}) {
        PyObject* type = PyObject_GetAttrString(scope, name);
        if (!type || PyModule_AddObject(module, name, type) != 0) {
            Py_XDECREF(type);
            break;
        }
    }
    Py_DECREF(scope);
}

}  // namespace Ombrix::Bindings
