/*
 * Turns the Python object that an expression gave into a C++ value. The int conversion and
 * pyObjectToNumber build on the double one, and the text conversion uses pyObjectToNumber to look
 * up a key.
 */
#include <Python.h>

#include "engine/knobs/expression/ExpressionResult.h"

#include <cmath>
#include <stdexcept>

#include "engine/animation/StringAnimationManager.h"
#include "engine/base/math/Saturate.h"
#include "engine/knobs/expression/CompiledExpression.h"
#include "engine/python/Interpreter.h"

namespace Ombrix {

template <>
double pyObjectToType(PyObject* result, const StringAnimationManager*) {
    const double value = PyFloat_AsDouble(result);
    // -1 is both a valid result and the error return, so only a pending Python error makes it a
    // failure.
    if (value == -1. && PyErr_Occurred()) throw std::runtime_error(Python::takePendingError());
    return value;
}

template <>
int pyObjectToType(PyObject* result, const StringAnimationManager*) {
    const double value = pyObjectToType<double>(result, nullptr);
    if (std::isnan(value)) throw std::runtime_error("cannot convert float NaN to integer");
    return saturateToInt(value);
}

template <>
bool pyObjectToType(PyObject* result, const StringAnimationManager*) {
    const int truth = PyObject_IsTrue(result);
    if (truth < 0) throw std::runtime_error(Python::takePendingError());
    return truth != 0;
}

template <>
std::string pyObjectToType(PyObject* result, const StringAnimationManager* keyedTexts) {
    if (PyUnicode_Check(result)) return Python::PyStringToStdString(result);
    if (PyBytes_Check(result)) return PyBytes_AS_STRING(result);
    std::string text = Python::PyStringToStdString(checkedResult(PyObject_Str(result)).get());
    // `text` already holds the printed form, which stays when no key matches.
    if (keyedTexts) keyedTexts->stringFromInterpolatedIndex(pyObjectToNumber(result), &text);
    return text;
}

double pyObjectToNumber(PyObject* result) {
    // Python's bool is a kind of int, so True gives 1 here; below, an empty list gives 0 and the
    // text "abc" gives 1.
    if (PyFloat_Check(result) || PyLong_Check(result)) return pyObjectToType<double>(result, nullptr);
    return pyObjectToType<bool>(result, nullptr) ? 1. : 0.;
}

}  // namespace Ombrix
