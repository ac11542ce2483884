/*
 * Gives Python a small object tree, rooted at `app1`, through which expressions read real C++
 * knobs. The constructor starts the interpreter and runs the model script, whose wrappers call
 * three C++ functions by address. Each added node then declares itself, and declareKnobsToScripts
 * hangs a Param for each knob below it. The nodes share the list and the set of invalid knobs that
 * ScriptedNodes holds.
 */
#include "tests/engine/knobs/expression/ScriptedNodes.h"

#include <cstdint>
#include <stdexcept>

#include "engine/knobs/value/Knob.h"
#include "engine/python/Interpreter.h"
#include "engine/python/Variables.h"

namespace Ombrix::Test {
namespace {

// PYFUNCTYPE calls keep the interpreter lock, so the C++ side may run Python again. For
// 'app1.blur.size', declare walks to `blur` and sets `size` there, so the parents must exist
// first; setdefault keeps an earlier entry.
constexpr char kModel[] = R"(
import ctypes, functools
from ctypes import c_double, c_int, c_void_p
from types import SimpleNamespace as Object
_read = ctypes.PYFUNCTYPE(c_double, c_void_p, c_int)(_functions[0])
_draw = ctypes.PYFUNCTYPE(c_double, c_void_p)(_functions[1])
_listen = ctypes.PYFUNCTYPE(None, c_void_p, c_int, c_void_p, c_int)(_functions[2])

class Param:
    curve = randomInt = None
    def __init__(self, knob, count): self.knob, self.count = knob, count
    def getNumDimensions(self): return self.count
    def getValue(self, dimension=0): return _read(self.knob, dimension)
    def get(self): return self.getValue() if self.count == 1 else [self.getValue(i) for i in range(self.count)]
    def random(self): return _draw(self.knob)
    def _addAsDependencyOf(self, dimension, reader, own):
        if reader.knob != self.knob: _listen(self.knob, dimension, reader.knob, own)

def declare(path, value):
    *parents, name = path.split('.')[1:]
    vars(functools.reduce(getattr, parents, app1)).setdefault(name, value)

app1 = Object()
)";

double readValue(KnobI* knob, int dimension) {
    return dynamic_cast<KnobDoubleBase&>(*knob).getValue(dimension);
}

double drawNumber(KnobI* knob) {
    return knob->random();
}

void addReader(KnobI* knob, int readerDimension, KnobI* reader, int dimension) {
    // The reader arrives as a bare address; shared_from_this works only because a shared_ptr
    // already owns the knob.
    knob->addListener(true, readerDimension, dimension, reader->shared_from_this());
}

template <typename T>
std::string addressOf(T* pointer) {
    return std::to_string(reinterpret_cast<std::uintptr_t>(pointer));
}

}  // namespace

void runScript(const std::string& script) {
    std::string error;
    if (!Python::interpretPythonScript(script, &error, nullptr)) throw std::runtime_error(error);
}

ScriptedNodes::ScriptedNodes() {
    Python::startInterpreter();
    // The tuple must come first, because the model indexes it by position: read, draw, listen. The
    // newline that opens kModel ends this assignment.
    runScript("_functions = " + addressOf(readValue) + ", " + addressOf(drawNumber) + ", " + addressOf(addReader) +
              kModel);
}

ScriptedNodes::Node& ScriptedNodes::add(const std::string& name, const std::string& group) {
    // A list never moves its elements, so the reference survives later additions.
    return _nodes.emplace_back(*this, name, group);
}

ScriptedNodes::Node::Node(ScriptedNodes& nodes, const std::string& name, std::string group)
    : RecordingHolder(name), _nodes(nodes), _group(std::move(group)) {
    runScript("declare('" + path() + "', Object(destroy=print))");
}

std::string ScriptedNodes::Node::path() const {
    return "app1." + getScriptLocation()->nodePath();
}

std::optional<ScriptLocation> ScriptedNodes::Node::getScriptLocation() const {
    return ScriptLocation{"app1", _group, name};
}

std::vector<std::string> ScriptedNodes::Node::getSiblingScriptNames() const {
    std::vector<std::string> names;
    // The node's own name is in the result too.
    for (const Node& node : _nodes._nodes) {
        if (node._group == _group) names.push_back(node.name);
    }
    return names;
}

void ScriptedNodes::Node::declareKnobsToScripts() {
    for (const KnobIPtr& knob : getKnobs()) {
        runScript("declare('" + path() + '.' + knob->getName() + "', Param(" + addressOf(knob.get()) + ", " +
                  std::to_string(knob->getDimension()) + "))");
    }
}

void ScriptedNodes::Node::onKnobDeleted(KnobI* knob) {
    Python::deleteVariable(path() + '.' + knob->getName());
}

void ScriptedNodes::Node::setKnobHasInvalidExpression(const KnobIPtr& knob, bool invalid) {
    if (invalid) {
        _nodes.invalidKnobs.insert(knob);
    } else {
        _nodes.invalidKnobs.erase(knob);
    }
}

void ScriptedNodes::Node::recheckApplicationExpressions() {
    // A check may report back through setKnobHasInvalidExpression and change the set, so the loop
    // runs over a copy.
    for (const KnobIPtr& knob : std::set(_nodes.invalidKnobs)) knob->checkInvalidExpressions();
}

}  // namespace Ombrix::Test
