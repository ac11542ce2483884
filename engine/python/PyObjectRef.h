#pragma once

#include <utility>

struct _object;
using PyObject = _object;

namespace Ombrix {

/// An owning reference to a Python object. Copying and dropping it take the interpreter lock, so it may be a member
/// of an engine object; using the object needs the lock as usual.
class PyObjectRef {
public:
    PyObjectRef() = default;
    PyObjectRef(const PyObjectRef& other);
    PyObjectRef(PyObjectRef&& other) noexcept : _object(other.release()) {}
    PyObjectRef& operator=(PyObjectRef other) noexcept {
        std::swap(_object, other._object);
        return *this;
    }
    ~PyObjectRef();

    /// Takes over a new reference, which may be null.
    static PyObjectRef steal(PyObject* object) { return PyObjectRef(object); }
    /// Adds a reference of its own to a borrowed one, which may be null.
    static PyObjectRef borrow(PyObject* object);

    PyObject* get() const { return _object; }
    /// Hands the reference to the caller.
    PyObject* release() { return std::exchange(_object, nullptr); }
    explicit operator bool() const { return _object != nullptr; }

private:
    explicit PyObjectRef(PyObject* object) : _object(object) {}

    PyObject* _object = nullptr;
};

}  // namespace Ombrix
