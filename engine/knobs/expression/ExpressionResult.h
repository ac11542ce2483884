#pragma once

// What the result of an expression means to each value type. The caller holds the interpreter lock. A result that
// means nothing to the type is thrown as std::runtime_error.

#include <string>

#include "engine/python/PyObjectRef.h"

namespace Ombrix {

class StringAnimationManager;

/// An int is truncated toward zero and saturated. For a text, a result that is not one is the index of a key of
/// `keyedTexts`; without such a key (`keyedTexts` may be null) it stands for its printed form.
template <typename T>
T pyObjectToType(PyObject* result, const StringAnimationManager* keyedTexts);

template <>
int pyObjectToType(PyObject* result, const StringAnimationManager* keyedTexts);
template <>
double pyObjectToType(PyObject* result, const StringAnimationManager* keyedTexts);
template <>
bool pyObjectToType(PyObject* result, const StringAnimationManager* keyedTexts);
template <>
std::string pyObjectToType(PyObject* result, const StringAnimationManager* keyedTexts);

/// A number as it is, anything else as its truth value.
double pyObjectToNumber(PyObject* result);

}  // namespace Ombrix
