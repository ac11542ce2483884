/*
 * Takes the interpreter lock around each change of a reference count made here, and leaves the
 * count alone while no interpreter runs, so a reference that outlives the interpreter can still be
 * destroyed.
 */
#include "engine/python/PyObjectRef.h"

#include "engine/python/PythonApi.h"

namespace Ombrix {

PyObjectRef::PyObjectRef(const PyObjectRef& other) : PyObjectRef(borrow(other._object)) {}

PyObjectRef::~PyObjectRef() {
    if (!_object || !Py_IsInitialized()) return;
    const PythonGILLocker lock;
    Py_DECREF(_object);
}

PyObjectRef PyObjectRef::borrow(PyObject* object) {
    if (!object || !Py_IsInitialized()) return {};
    const PythonGILLocker lock;
    return steal(Py_NewRef(object));
}

}  // namespace Ombrix
