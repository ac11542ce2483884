// The scripted nodes of the engine tests: holders whose parameters expressions can read, without an application.
#include "tests/engine/knobs/expression/ScriptedNodes.cpp"
