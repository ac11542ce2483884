/*
 * Converts between the scripting classes and Python objects for the generated bindings. Arguments
 * are checked and read into C++ values first, then the engine is called inside `guarded`, so that
 * no C++ exception crosses into the interpreter, and the results are packed into tuples, lists or
 * Shiboken wrappers. A failure is a pending Python exception, with a null result where the return
 * type allows one. Callers hold the interpreter lock; rendering and project changes give it up
 * while the engine works.
 */
#include "engine/python/bindings/Conversions.h"

#include <algorithm>
#include <climits>
#include <exception>
#include <initializer_list>
#include <list>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/app/AppInstance.h"
#include "engine/python/Interpreter.h"
#include "engine/scripting/Api.h"
#include "ombrixengine_python.h"

#include <basewrapper.h>
#include <threadstatesaver.h>

namespace Ombrix::Bindings {

namespace {

/// Runs `body`, turning a C++ exception into a RuntimeError with its text.
template <class Body>
auto guarded(Body body) -> decltype(body()) {
    try {
        return body();
    } catch (const std::exception& error) {
        PyErr_SetString(PyExc_RuntimeError, error.what());
    } catch (...) {
        PyErr_SetString(PyExc_RuntimeError, "An unknown C++ exception was raised.");
    }
    return decltype(body())();
}

PyObject* floats(std::initializer_list<double> values) {
    PyObject* tuple = PyTuple_New(static_cast<Py_ssize_t>(values.size()));
    Py_ssize_t index = 0;
    // PyTuple_SET_ITEM takes over the new float, so nothing is left to release here.
    for (const double value : values) PyTuple_SET_ITEM(tuple, index++, PyFloat_FromDouble(value));
    return tuple;
}

PyObject* toPython(double value) {
    return PyFloat_FromDouble(value);
}

PyObject* toPython(const Scripting::Double3DTuple& value) {
    return floats({value.x, value.y, value.z});
}

PyObject* statusToPython(StatusEnum status) {
    // The converter is looked up by its registered name on the first call and kept for later ones.
    static SbkConverter* const converter = Shiboken::Conversions::getConverter("Ombrix::StatusEnum");
    return Shiboken::Conversions::copyToPython(converter, &status);
}

/// The numbers of a point tuple of exactly `count` items into `out`; TypeError otherwise.
bool readPoint(PyObject* point, int count, double* out) {
    // Only a real tuple will do; a list of the right length is refused. On failure `out` may be
    // partly written, so callers drop it.
    if (!PyTuple_Check(point) || PyTuple_GET_SIZE(point) != count) {
        PyErr_Format(PyExc_TypeError, "the tuple must have %d items.", count);
        return false;
    }
    for (int i = 0; i < count; ++i) {
        PyObject* item = PyTuple_GET_ITEM(point, i);
        if (!PyNumber_Check(item)) {
            PyErr_SetString(PyExc_TypeError, "the items of the tuple must be numbers.");
            return false;
        }
        out[i] = PyFloat_AsDouble(item);
        // -1.0 is both a valid number and the error result of PyFloat_AsDouble, so the pending
        // exception decides. An object can pass the number check and still fail to convert.
        if (PyErr_Occurred()) return false;
    }
    return true;
}

// The type of `out` selects the overload and with it the number of items that the tuple must have:
// 2, 3 or 4.
bool toPoint(PyObject* point, Scripting::Double2DTuple* out) {
    double v[2];
    if (!readPoint(point, 2, v)) return false;
    *out = {v[0], v[1]};
    return true;
}

bool toPoint(PyObject* point, Scripting::Double3DTuple* out) {
    double v[3];
    if (!readPoint(point, 3, v)) return false;
    *out = {v[0], v[1], v[2]};
    return true;
}

bool toPoint(PyObject* point, Scripting::ColorTuple* out) {
    double v[4];
    if (!readPoint(point, 4, v)) return false;
    *out = {v[0], v[1], v[2], v[3]};
    return true;
}

// The function's own signature drives both conversions: `Point` picks the toPoint overload that
// reads the tuple, and `Result` picks the toPython overload that makes a float or a tuple of
// three. `Extra` is passed through unchanged.
template <class Result, class Point, class... Extra>
PyObject* callOnPoint(Result (*function)(const Point&, Extra...), PyObject* point, Extra... extra) {
    Point p;
    if (!toPoint(point, &p)) return nullptr;
    return guarded([&] { return toPython(function(p, extra...)); });
}

/// Component `index` of a tuple type. Python passes negative indices through, since the types declare no length.
template <class Component>
PyObject* componentOf(std::initializer_list<Component> components, Py_ssize_t index) {
    if (index < 0 || index >= static_cast<Py_ssize_t>(components.size())) {
        PyErr_BadArgument();
        return nullptr;
    }
    const Component value = components.begin()[index];
    // Integer tuples give Python ints and the others floats, so a script gets the type that the
    // tuple stores.
    if constexpr (std::is_same_v<Component, int>) {
        return PyLong_FromLong(value);
    } else {
        return PyFloat_FromDouble(value);
    }
}

// Returns a new reference, which the caller must hand on or release.
PyObject* text(const QString& value) {
    return Python::toPyString(value.toStdString()).release();
}

}  // namespace

// Answers the pair (expression, flag), where the flag is what getExpression reports through its
// second argument.
PyObject* expressionOf(const Scripting::AnimatedParam& param, int dimension) {
    return guarded([&]() -> PyObject* {
        bool hasReturnVariable = false;
        const QString expression = param.getExpression(dimension, &hasReturnVariable);
        PyObject* result = PyTuple_New(2);
        PyTuple_SET_ITEM(result, 0, text(expression));
        PyTuple_SET_ITEM(result, 1, PyBool_FromLong(hasReturnVariable));
        return result;
    });
}

// Answers (found, time). The time starts at 0, so the pair holds a defined number even if no key
// was found and nothing was written.
PyObject* keyTimeOf(const Scripting::AnimatedParam& param, int index, int dimension) {
    return guarded([&]() -> PyObject* {
        double time = 0.;
        const bool found = param.getKeyTime(index, dimension, &time);
        PyObject* result = PyTuple_New(2);
        PyTuple_SET_ITEM(result, 0, PyBool_FromLong(found));
        PyTuple_SET_ITEM(result, 1, PyFloat_FromDouble(time));
        return result;
    });
}

PyObject* tableOf(const Scripting::PathParam& param) {
    return guarded([&]() -> PyObject* {
        std::list<std::vector<std::string>> rows;
        param.getTable(&rows);
        // PyList_New leaves the slots null. Each one is filled once, and PyList_SET_ITEM takes
        // over the reference, so neither the rows nor the cells need releasing.
        PyObject* table = PyList_New(static_cast<Py_ssize_t>(rows.size()));
        Py_ssize_t rowIndex = 0;
        for (const std::vector<std::string>& row : rows) {
            PyObject* cells = PyList_New(static_cast<Py_ssize_t>(row.size()));
            for (std::size_t i = 0; i < row.size(); ++i) {
                PyList_SET_ITEM(cells, static_cast<Py_ssize_t>(i), Python::toPyString(row[i]).release());
            }
            PyList_SET_ITEM(table, rowIndex++, cells);
        }
        return table;
    });
}

// Reads the whole table before touching the parameter, so a malformed row leaves the parameter as
// it was. It returns nothing; the caller learns of a failure from the pending exception.
void setTable(Scripting::PathParam& param, PyObject* table) {
    constexpr char kNotAList[] = "table must be a list of list objects.";
    if (!PyList_Check(table)) {
        PyErr_SetString(PyExc_TypeError, kNotAList);
        return;
    }
    std::list<std::vector<std::string>> rows;
    for (Py_ssize_t r = 0; r < PyList_GET_SIZE(table); ++r) {
        PyObject* row = PyList_GET_ITEM(table, r);
        if (!PyList_Check(row)) {
            PyErr_SetString(PyExc_TypeError, kNotAList);
            return;
        }
        // The row gets its full width at once, and a cell that is no string stays empty instead of
        // moving the others: ["a", 3, "b"] becomes "a", "", "b".
        std::vector<std::string>& cells = rows.emplace_back(static_cast<std::size_t>(PyList_GET_SIZE(row)));
        for (Py_ssize_t c = 0; c < PyList_GET_SIZE(row); ++c) {
            PyObject* cell = PyList_GET_ITEM(row, c);
            if (PyBytes_Check(cell) || PyUnicode_Check(cell)) cells[c] = Python::PyStringToStdString(cell);
        }
    }
    guarded([&] {
        param.setTable(rows);
        return 0;
    });
}

// The colour is returned even when the engine threw, so a pending exception is the only sign of
// failure.
Scripting::ColorTuple curveColorOf(const Scripting::ParametricParam& param, int dimension) {
    Scripting::ColorTuple color;
    guarded([&] {
        param.getCurveColor(dimension, color);
        return 0;
    });
    return color;
}

// The status comes first in the tuple and is handed to the script as a value; a status that
// reports failure does not raise. The four numbers start at 0.
PyObject* controlPointOf(const Scripting::ParametricParam& param, int dimension, int index) {
    return guarded([&]() -> PyObject* {
        double key = 0., value = 0., left = 0., right = 0.;
        const StatusEnum status = param.getNthControlPoint(dimension, index, &key, &value, &left, &right);
        PyObject* result = PyTuple_New(5);
        PyTuple_SET_ITEM(result, 0, statusToPython(status));
        PyTuple_SET_ITEM(result, 1, PyFloat_FromDouble(key));
        PyTuple_SET_ITEM(result, 2, PyFloat_FromDouble(value));
        PyTuple_SET_ITEM(result, 3, PyFloat_FromDouble(left));
        PyTuple_SET_ITEM(result, 4, PyFloat_FromDouble(right));
        return result;
    });
}

// Here and in the next two functions the numbers start at 0, so the tuple is defined even for a
// value that the effect does not write.
PyObject* positionOf(const Scripting::Effect& effect) {
    return guarded([&] {
        double x = 0., y = 0.;
        effect.getPosition(&x, &y);
        return floats({x, y});
    });
}

PyObject* sizeOf(const Scripting::Effect& effect) {
    return guarded([&] {
        double width = 0., height = 0.;
        effect.getSize(&width, &height);
        return floats({width, height});
    });
}

PyObject* colorOf(const Scripting::Effect& effect) {
    return guarded([&] {
        double r = 0., g = 0., b = 0.;
        effect.getColor(&r, &g, &b);
        return floats({r, g, b});
    });
}

// `feather` chooses which of the shape's two kinds of point is read; both give six numbers in the
// same order.
PyObject* pointPositionOf(const Scripting::BezierCurve& shape, bool feather, int index, double time) {
    return guarded([&] {
        double x = 0., y = 0., lx = 0., ly = 0., rx = 0., ry = 0.;
        if (feather) {
            shape.getFeatherPointPosition(index, time, &x, &y, &lx, &ly, &rx, &ry);
        } else {
            shape.getControlPointPosition(index, time, &x, &y, &lx, &ly, &rx, &ry);
        }
        return floats({x, y, lx, ly, rx, ry});
    });
}

PyObject* keyframesOf(const Scripting::BezierCurve& shape) {
    return guarded([&] {
        std::list<double> times;
        shape.getKeyframes(&times);
        // The list is sized from the collected times, so the loop fills every slot exactly once.
        PyObject* list = PyList_New(Py_ssize_t(times.size()));
        Py_ssize_t index = 0;
        for (const double time : times) PyList_SET_ITEM(list, index++, PyFloat_FromDouble(time));
        return list;
    });
}

// Works in two phases: the tracks are first collected under C++ ownership, then each is handed to
// a Python wrapper. Tracks already collected are thus freed if the first phase fails.
PyObject* tracksOf(const Scripting::Tracker& tracker, bool selected) {
    std::list<std::unique_ptr<Scripting::Track>> owned;
    guarded([&] {
        std::list<Scripting::Track*> tracks;
        if (selected) {
            tracker.getSelectedTracks(&tracks);
        } else {
            tracker.getAllTracks(&tracks);
        }
        for (Scripting::Track* track : tracks) owned.emplace_back(track);
        return 0;
    });
    // `guarded` gives 0 both on success and on failure here, so the exception is what tells them
    // apart.
    if (PyErr_Occurred()) return nullptr;
    PyObject* list = PyList_New(Py_ssize_t(owned.size()));
    auto* const trackType = reinterpret_cast<SbkObjectType*>(Shiboken::SbkType<Scripting::Track>());
    Py_ssize_t index = 0;
    // The last argument of newObject makes Python the owner. release() gives up the C++ side's
    // claim, without which the track would be deleted twice.
    for (std::unique_ptr<Scripting::Track>& track : owned)
        PyList_SET_ITEM(list, index++, Shiboken::Object::newObject(trackType, track.release(), true));
    return list;
}

// Makes Python responsible for deleting the wrapped objects in the list. Items that are not
// Shiboken objects are skipped, and a null list, as a failed call leaves it, is accepted.
void giveElementsToPython(PyObject* list) {
    if (!list || !PyList_Check(list)) return;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list); ++i) {
        PyObject* item = PyList_GET_ITEM(list, i);
        if (Shiboken::Object::checkType(item)) Shiboken::Object::getOwnership(item);
    }
}

// Fills four parallel lists: entries with the same index describe one task. They are appended
// together at the end of each pass, so the lists stay equally long. After a false result they may
// still hold the earlier tasks and are not to be used.
bool readRenderTasks(PyObject* tasks, RenderTaskLists& lists) {
    constexpr char kNotTuples[] = "tasks must be a list of tuple objects.";
    if (!PyList_Check(tasks)) {
        PyErr_SetString(PyExc_TypeError, kNotTuples);
        return false;
    }
    PyTypeObject* const effectType = Shiboken::SbkType<Scripting::Effect>();
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(tasks); ++i) {
        PyObject* task = PyList_GET_ITEM(tasks, i);
        if (!task || !PyTuple_Check(task)) {
            PyErr_SetString(PyExc_TypeError, kNotTuples);
            return false;
        }
        const Py_ssize_t size = PyTuple_GET_SIZE(task);
        if (size != 3 && size != 4) {
            PyErr_SetString(PyExc_TypeError, "the tuple must have 3 or 4 items.");
            return false;
        }
        PyObject* writer = PyTuple_GET_ITEM(task, 0);
        // None is a valid writer and becomes a null pointer below. The loop stops at the first
        // item that is not an integer, and one message covers each wrong type.
        bool valid = writer == Py_None || PyObject_TypeCheck(writer, effectType);
        for (Py_ssize_t item = 1; valid && item < size; ++item) valid = PyLong_Check(PyTuple_GET_ITEM(task, item));
        if (!valid) {
            PyErr_SetString(PyExc_TypeError, "a task is (Effect, int, int) or (Effect, int, int, int).");
            return false;
        }
        // isValid() sets the exception itself when the wrapper's C++ object is gone. This comes
        // before cppPointer(), whose result would otherwise be a dangling pointer.
        if (writer != Py_None && !Shiboken::Object::isValid(writer)) return false;
        // A frame out of the range of an int is refused, as the one-writer form refuses it: held to the range, it
        // would read as an open end and render the writer's whole range.
        int numbers[3] = {0, 0, INT_MIN};
        // Items 1 to 3 go to places 0 to 2. A task (writer, 1, 10) gives 1, 10 and the preset
        // INT_MIN as its step; with a fourth item the preset is overwritten.
        for (Py_ssize_t item = 1; item < size; ++item) {
            const long long value = PyLong_AsLongLong(PyTuple_GET_ITEM(task, item));
            // Two cases meet here: 3000000000 fits a long long but exceeds INT_MAX, while a still
            // larger number makes the conversion raise. Clearing first gives both the same
            // message.
            if (PyErr_Occurred() || value < INT_MIN || value > INT_MAX) {
                PyErr_Clear();
                PyErr_SetString(PyExc_OverflowError, "a frame or a step of a task is out of the range of an integer.");
                return false;
            }
            numbers[item - 1] = static_cast<int>(value);
        }
        lists.writers.push_back(writer == Py_None ? nullptr
                                                  : static_cast<Scripting::Effect*>(Shiboken::Conversions::cppPointer(
                                                        effectType, reinterpret_cast<SbkObject*>(writer))));
        lists.firstFrames.push_back(numbers[0]);
        lists.lastFrames.push_back(numbers[1]);
        lists.frameSteps.push_back(numbers[2]);
    }
    return true;
}

// Everything needed from Python is read into `lists` while the lock is held, because no Python
// call is allowed between save() and the end of the block.
void renderTasks(Scripting::App& app, PyObject* tasks) {
    RenderTaskLists lists;
    if (!readRenderTasks(tasks, lists)) return;
    // If render() throws, unwinding destroys `released` and so takes the lock back before the
    // handler in `guarded` sets the Python exception, which needs the lock.
    guarded([&] {
        // Render threads need the interpreter for expressions and callbacks; it comes back, also on a throw.
        Shiboken::ThreadStateSaver released;
        released.save();
        app.render(lists.writers, lists.firstFrames, lists.lastFrames, lists.frameSteps);
        return 0;
    });
}

namespace {

/// The object that `made`'s instance is declared as in `__main__` when there is one (in the window, the window's
/// own application object), else `made` itself as a new object; None when nothing was made.
PyObject* declaredApp(std::unique_ptr<Scripting::App> made) {
    // `made` is null both when the call threw and when it made nothing. The exception is checked
    // first, so that a failure does not turn into None.
    if (PyErr_Occurred()) return nullptr;
    if (!made) Py_RETURN_NONE;

    PyTypeObject* const appType = Shiboken::SbkType<Scripting::App>();
    const AppInstancePtr instance = made->getInternalApp();
    // PyObject_GetAttrString gives a new reference, which is either returned to the caller or
    // dropped below.
    if (PyObject* declared =
            instance ? PyObject_GetAttrString(Python::getMainModule(), instance->getAppIDString().c_str()) : nullptr) {
        // The checks depend on their order: the type has to match before the object is treated as
        // a wrapper, and the wrapper has to be valid before its pointer is used. The name alone is
        // not enough, since a script may have assigned something else to it.
        const bool isSameInstance = PyObject_TypeCheck(declared, appType) && Shiboken::Object::isValid(declared) &&
                                    static_cast<Scripting::App*>(Shiboken::Conversions::cppPointer(
                                                                     appType, reinterpret_cast<SbkObject*>(declared)))
                                            ->getInternalApp() == instance;
        // `made` is still owned here and is deleted on return; the script continues with the
        // object it already knows.
        if (isSameInstance) return declared;
        Py_DECREF(declared);
    }
    // Drops the AttributeError of a missing name, or what isValid() raised for a dead wrapper,
    // since a new object is a normal result.
    PyErr_Clear();
    return Shiboken::Object::newObject(reinterpret_cast<SbkObjectType*>(appType), made.release(), true);
}

}  // namespace

// The lock is released only inside the lambda and is held again when declaredApp starts to use
// Python. The raw pointer that loadProject() returns becomes owned at once.
PyObject* loadProject(Scripting::App& app, const QString& filename) {
    return declaredApp(std::unique_ptr<Scripting::App>(guarded([&] {
        // Loading replaces the project, which waits for the renders of its nodes.
        Shiboken::ThreadStateSaver released;
        released.save();
        return app.loadProject(filename);
    })));
}

// Follows the same order as loadProject: the lock is given up for the engine call and is back
// before the result is wrapped.
PyObject* newProject(Scripting::App& app) {
    return declaredApp(std::unique_ptr<Scripting::App>(guarded([&] {
        Shiboken::ThreadStateSaver released;
        released.save();
        return app.newProject();
    })));
}

// The braces build a list of ints, from which componentOf deduces its component type; for the
// tuples of doubles it deduces double. The order in the braces is the order of the indices in
// Python.
PyObject* tupleItem(const Scripting::Int2DTuple& tuple, Py_ssize_t index) {
    return componentOf({tuple.x, tuple.y}, index);
}

PyObject* tupleItem(const Scripting::Int3DTuple& tuple, Py_ssize_t index) {
    return componentOf({tuple.x, tuple.y, tuple.z}, index);
}

PyObject* tupleItem(const Scripting::Double2DTuple& tuple, Py_ssize_t index) {
    return componentOf({tuple.x, tuple.y}, index);
}

PyObject* tupleItem(const Scripting::Double3DTuple& tuple, Py_ssize_t index) {
    return componentOf({tuple.x, tuple.y, tuple.z}, index);
}

PyObject* tupleItem(const Scripting::ColorTuple& tuple, Py_ssize_t index) {
    return componentOf({tuple.r, tuple.g, tuple.b, tuple.a}, index);
}

// Returns a copy that the caller owns, independent of the lifetime of the Python object. Null
// means that an exception is pending, for a wrong type as well as for a wrapper whose C++ object
// is gone.
Scripting::ImageLayer* copyOfLayer(PyObject* layer) {
    PyTypeObject* const type = Shiboken::SbkType<Scripting::ImageLayer>();
    if (!PyObject_TypeCheck(layer, type)) {
        PyErr_SetString(PyExc_TypeError,
                        "an ImageLayer, or a layer name, a channels label and channel names, expected.");
        return nullptr;
    }
    if (!Shiboken::Object::isValid(layer)) return nullptr;
    const auto* source = static_cast<const Scripting::ImageLayer*>(
        Shiboken::Conversions::cppPointer(type, reinterpret_cast<SbkObject*>(layer)));
    return new Scripting::ImageLayer(*source);
}

long layerHash(const Scripting::ImageLayer& layer) {
    const long hash = Scripting::ImageLayer::getHash(layer);
    // Python takes -1 from a hash function as a sign of an exception, so that value is moved to
    // -2. Two layers may share a hash, so the collision does no harm.
    return hash == -1 ? -2 : hash;
}

PyObject* noise(PyObject* argument) {
    // A plain number selects the one-dimensional noise; a tuple selects by its length below.
    // Anything that is neither keeps size 0 and ends in the default case with the TypeError.
    if (!PyTuple_Check(argument) && PyNumber_Check(argument)) {
        const double x = PyFloat_AsDouble(argument);
        if (PyErr_Occurred()) return nullptr;
        return guarded([&] { return toPython(Scripting::ExprUtils::noise(x)); });
    }
    const Py_ssize_t size = PyTuple_Check(argument) ? PyTuple_GET_SIZE(argument) : 0;
    switch (size) {
        case 2:
            // The template arguments are spelled out because ExprUtils::noise is overloaded; they
            // tell the compiler which overload's address to take.
            return callOnPoint<double, Scripting::Double2DTuple>(&Scripting::ExprUtils::noise, argument);
        case 3:
            return callOnPoint<double, Scripting::Double3DTuple>(&Scripting::ExprUtils::noise, argument);
        case 4:
            return callOnPoint<double, Scripting::ColorTuple>(&Scripting::ExprUtils::noise, argument);
        default:
            PyErr_SetString(PyExc_TypeError, "the tuple must have 2, 3 or 4 items.");
            return nullptr;
    }
}

// Calls through an instance, so it cannot use callOnPoint, which takes a plain function pointer,
// and repeats its steps instead.
PyObject* snoise(Scripting::ExprUtils& utils, PyObject* point) {
    Scripting::Double3DTuple p;
    if (!toPoint(point, &p)) return nullptr;
    return guarded([&] { return toPython(utils.snoise(p)); });
}

PyObject* pnoise(PyObject* point, PyObject* period) {
    Scripting::Double3DTuple p, q;
    // The second tuple is not read once the first has failed, so the first exception is the one
    // reported.
    if (!toPoint(point, &p) || !toPoint(period, &q)) return nullptr;
    return guarded([&] { return toPython(Scripting::ExprUtils::pnoise(p, q)); });
}

// The overloads of callWithPoint give the bindings one name for every supported signature. The
// type of the function pointer fixes how many items the tuple needs, 3 for Double3DTuple and 4 for
// ColorTuple, and whether the result is a float or a tuple of three floats.
PyObject* callWithPoint(double (*function)(const Scripting::Double3DTuple&), PyObject* point) {
    return callOnPoint(function, point);
}

PyObject* callWithPoint(double (*function)(const Scripting::ColorTuple&), PyObject* point) {
    return callOnPoint(function, point);
}

PyObject* callWithPoint(Scripting::Double3DTuple (*function)(const Scripting::Double3DTuple&), PyObject* point) {
    return callOnPoint(function, point);
}

PyObject* callWithPoint(Scripting::Double3DTuple (*function)(const Scripting::ColorTuple&), PyObject* point) {
    return callOnPoint(function, point);
}

// The extra parameters must have exactly the types int, double and double: callOnPoint deduces
// them from the function and from the arguments, and does not compile when the two differ.
PyObject* callWithPoint(double (*function)(const Scripting::Double3DTuple&, int, double, double), PyObject* point,
                        int octaves, double lacunarity, double gain) {
    return callOnPoint(function, point, octaves, lacunarity, gain);
}

PyObject* callWithPoint(double (*function)(const Scripting::ColorTuple&, int, double, double), PyObject* point,
                        int octaves, double lacunarity, double gain) {
    return callOnPoint(function, point, octaves, lacunarity, gain);
}

PyObject* callWithPoint(Scripting::Double3DTuple (*function)(const Scripting::Double3DTuple&, int, double, double),
                        PyObject* point, int octaves, double lacunarity, double gain) {
    return callOnPoint(function, point, octaves, lacunarity, gain);
}

PyObject* callWithPoint(Scripting::Double3DTuple (*function)(const Scripting::ColorTuple&, int, double, double),
                        PyObject* point, int octaves, double lacunarity, double gain) {
    return callOnPoint(function, point, octaves, lacunarity, gain);
}

// Checks every item before the binding converts the list, and reports a mismatch as a wrong call
// of `fullName` with `args`. An empty list or tuple passes; null does not.
bool isStringList(PyObject* strings, PyObject* args, const char* fullName) {
    // The PySequence_Fast macros below read the object's storage directly and are valid only for a
    // list or a tuple, so this test has to come first.
    bool ok = strings && (PyList_Check(strings) || PyTuple_Check(strings));
    for (Py_ssize_t i = 0; ok && i < PySequence_Fast_GET_SIZE(strings); ++i) {
        ok = PyUnicode_Check(PySequence_Fast_GET_ITEM(strings, i));
    }
    if (!ok) Shiboken::setErrorAboutWrongArguments(args, fullName, nullptr);
    return ok;
}

// True means refused, with a ValueError pending. Null and objects that are not strings give false,
// which leaves their type to be judged elsewhere.
bool refuseTextWithNul(PyObject* text, const char* what) {
    if (!text || !PyUnicode_Check(text) || PyUnicode_READY(text) != 0) return false;
    const Py_ssize_t found = PyUnicode_FindChar(text, 0, 0, PyUnicode_GET_LENGTH(text), 1);
    // The search gives -1 when there is no such character and -2 when it fails itself; only the
    // latter leaves an exception. Both count as not found, while index 0 is a real find.
    if (found == -2) PyErr_Clear();
    if (found < 0) return false;
    PyErr_Format(PyExc_ValueError, "%s holds a NUL character, which a project cannot store", what);
    return true;
}

// Gives an OverflowError without a message one that names the method, and leaves alone an
// exception of another type or one that already has text.
void nameOverflow(const char* method) {
    if (!PyErr_ExceptionMatches(PyExc_OverflowError)) return;
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    // Asking for the text may raise in its turn, so the exception is taken out beforehand and
    // whatever this step leaves is cleared before one is set again.
    PyObject* text = value ? PyObject_Str(value) : nullptr;
    const bool hasText = text && PyUnicode_GetLength(text) > 0;
    Py_XDECREF(text);
    PyErr_Clear();
    // PyErr_Restore takes over all three references, so they are released only on the other path,
    // where a new exception replaces the old one.
    if (hasText) return PyErr_Restore(type, value, traceback);
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    PyErr_Format(PyExc_OverflowError, "%s(): an integer argument is out of the range of its type", method);
}

}  // namespace Ombrix::Bindings
