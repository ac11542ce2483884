/*
 * The locker remembers whether it took the lock, and the releaser which thread state it saved, so
 * each destructor undoes just what its constructor did, even if the interpreter has started in
 * between.
 */
#include "engine/python/PythonGILLocker.h"

#include "engine/python/PythonApi.h"

namespace Ombrix {

PythonGILLocker::PythonGILLocker() : _locked(Py_IsInitialized()) {
    if (_locked) _previousState = PyGILState_Ensure();
}

PythonGILLocker::~PythonGILLocker() {
    if (_locked) PyGILState_Release(static_cast<PyGILState_STATE>(_previousState));
}

PythonGILReleaser::PythonGILReleaser() {
    if (Py_IsInitialized() && PyGILState_Check()) _threadState = PyEval_SaveThread();
}

PythonGILReleaser::~PythonGILReleaser() {
    if (_threadState) PyEval_RestoreThread(static_cast<PyThreadState*>(_threadState));
}

}  // namespace Ombrix
