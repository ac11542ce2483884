#pragma once

// The hand-written steps of the OmbrixEngine module: results made of output arguments, lists whose elements Python
// owns, tuple arguments and the argument forms that the generator cannot express. Each function runs under the
// interpreter lock, answers a new reference, and answers null with a Python error set when it fails; none lets a C++
// exception out.

#include <sbkpython.h>

#include <list>

#include "engine/scripting/Tuples.h"

class QString;

namespace Scripting {
class AnimatedParam;
class App;
class BezierCurve;
class Effect;
class ExprUtils;
class ImageLayer;
class ParametricParam;
class PathParam;
class Tracker;
}  // namespace Scripting

namespace Ombrix::Bindings {

/// (expression, whether it assigns `ret`).
PyObject* expressionOf(const Scripting::AnimatedParam& param, int dimension);
/// (whether the keyframe exists, its time).
PyObject* keyTimeOf(const Scripting::AnimatedParam& param, int index, int dimension);

/// The rows of a path table, each a list of str.
PyObject* tableOf(const Scripting::PathParam& param);
/// From a list of lists; bytes are taken as they are, str as UTF-8, anything else as an empty cell. Nothing changes
/// when the table is refused.
void setTable(Scripting::PathParam& param, PyObject* table);

/// Zeros for a curve that does not exist.
Scripting::ColorTuple curveColorOf(const Scripting::ParametricParam& param, int dimension);
/// (status, key, value, left derivative, right derivative); zeros when the status is a failure.
PyObject* controlPointOf(const Scripting::ParametricParam& param, int dimension, int index);

/// (x, y), (width, height) and (r, g, b) of a node.
PyObject* positionOf(const Scripting::Effect& effect);
PyObject* sizeOf(const Scripting::Effect& effect);
PyObject* colorOf(const Scripting::Effect& effect);

/// (x, y, left x, left y, right x, right y) of a shape's control point, or of its feather point, at `time`; a
/// RuntimeError for an index that names no point.
PyObject* pointPositionOf(const Scripting::BezierCurve& shape, bool feather, int index, double time);
/// The shape's keyframe times, ascending, each once.
PyObject* keyframesOf(const Scripting::BezierCurve& shape);
/// Every track of the tracker, or its selected ones, in a list whose elements Python owns.
PyObject* tracksOf(const Scripting::Tracker& tracker, bool selected);

/// Makes Python the owner of every wrapper in `list`, a list that a call just made. Does nothing for null.
void giveElementsToPython(PyObject* list);

/// Renders a list of (writer, first frame, last frame[, frame step]) tuples in one request. Every item is checked
/// before anything renders; the interpreter lock is released while the renders run.
/// A render's writers and frames, read from a list of (Effect or None, first, last[, step]) tuples; a task without a
/// step has INT_MIN there, for the writer's own step.
struct RenderTaskLists {
    std::list<Scripting::Effect*> writers;
    std::list<int> firstFrames, lastFrames, frameSteps;
};
/// False, with a Python error set, when `tasks` is not such a list.
bool readRenderTasks(PyObject* tasks, RenderTaskLists& lists);
void renderTasks(Scripting::App& app, PyObject* tasks);

/// `App.loadProject`, which answers with the application object that the instance is known by in `__main__` when
/// there is one: the nodes of the loaded project are declared as its attributes, and expressions reach them through
/// it. Otherwise a new object, or None when nothing was loaded.
PyObject* loadProject(Scripting::App& app, const QString& filename);
/// `App.newProject`, which answers in the same way with the new instance's object.
PyObject* newProject(Scripting::App& app);

/// Item `index` of a tuple type, without negative indices; TypeError out of range.
PyObject* tupleItem(const Scripting::Int2DTuple& tuple, Py_ssize_t index);
PyObject* tupleItem(const Scripting::Int3DTuple& tuple, Py_ssize_t index);
PyObject* tupleItem(const Scripting::Double2DTuple& tuple, Py_ssize_t index);
PyObject* tupleItem(const Scripting::Double3DTuple& tuple, Py_ssize_t index);
PyObject* tupleItem(const Scripting::ColorTuple& tuple, Py_ssize_t index);

/// A new copy of a layer object, which shares its descriptor; null with TypeError for anything else.
Scripting::ImageLayer* copyOfLayer(PyObject* layer);
/// The layer's hash, never -1, which Python keeps for errors.
long layerHash(const Scripting::ImageLayer& layer);

// The expression utilities that take points: a point is a Python tuple of 3 (or 4) numbers.
PyObject* noise(PyObject* argument);
PyObject* snoise(Scripting::ExprUtils& utils, PyObject* point);
PyObject* pnoise(PyObject* point, PyObject* period);
PyObject* callWithPoint(double (*function)(const Scripting::Double3DTuple&), PyObject* point);
PyObject* callWithPoint(double (*function)(const Scripting::ColorTuple&), PyObject* point);
PyObject* callWithPoint(Scripting::Double3DTuple (*function)(const Scripting::Double3DTuple&), PyObject* point);
PyObject* callWithPoint(Scripting::Double3DTuple (*function)(const Scripting::ColorTuple&), PyObject* point);
PyObject* callWithPoint(double (*function)(const Scripting::Double3DTuple&, int, double, double), PyObject* point,
                        int octaves, double lacunarity, double gain);
PyObject* callWithPoint(double (*function)(const Scripting::ColorTuple&, int, double, double), PyObject* point,
                        int octaves, double lacunarity, double gain);
PyObject* callWithPoint(Scripting::Double3DTuple (*function)(const Scripting::Double3DTuple&, int, double, double),
                        PyObject* point, int octaves, double lacunarity, double gain);
PyObject* callWithPoint(Scripting::Double3DTuple (*function)(const Scripting::ColorTuple&, int, double, double),
                        PyObject* point, int octaves, double lacunarity, double gain);

/// Whether an argument that stands for a list of names is a list or tuple of str; otherwise false with the method's
/// wrong-arguments TypeError pending (`args` being the call's arguments). The toolkit's own conversion takes any
/// iterable, so that a bare "rgb" would become the three names r, g and b.
bool isStringList(PyObject* strings, PyObject* args, const char* fullName);

/// True, with a ValueError pending, when `text` is a Python string that holds a NUL character, where the toolkit's
/// conversion to its own strings would cut it. `what` names the text in the message.
bool refuseTextWithNul(PyObject* text, const char* what);

/// Gives a pending OverflowError without text, which the conversion of an integer argument raises, the text
/// "`method`(): an integer argument is out of the range of its type". The generated methods call it as they fail.
void nameOverflow(const char* method);

}  // namespace Ombrix::Bindings
