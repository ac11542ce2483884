#pragma once

#include <QString>
#include <functional>
#include <string>

#include "engine/EngineFwd.h"

namespace Ombrix {

class ScriptWriter;

/// The node of the parameter's holder, or of the roto item whose parameter it is; null when that is the project or a
/// panel.
NodePtr nodeOfKnob(const KnobI& knob);

/// The parameter's name as the user reads it: its node's fully qualified name, the shape's name for a roto shape's
/// own parameter, and its script name, separated by dots.
std::string qualifiedNameOfKnob(const KnobI& knob);

/// The parameters that `knob` follows: its alias master, or else the master of each linked dimension.
KnobsVec mastersOf(const KnobI& knob);

/// Writes the statements that restore a parameter's alias, expressions and links. `variableOf` gives the Python
/// expression of its node and of its masters' nodes. False when there was nothing to write.
bool exportKnobLinks(const KnobI& knob, const std::function<QString(const NodePtr&)>& variableOf, ScriptWriter& script);

}  // namespace Ombrix
