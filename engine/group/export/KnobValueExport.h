#pragma once

#include <QString>

#include "engine/EngineFwd.h"

namespace Ombrix {

class ScriptWriter;

/// Writes the statements that give a parameter its changed values and keyframes and, for a user's parameter, its
/// visible and enabled states. They act on the variable `param`. Unless `paramExpression` is empty they bind it to that
/// expression, and are skipped when it gives None. False when there was nothing to write.
bool exportKnobValues(const KnobIPtr& knob, const QString& paramExpression, ScriptWriter& script);

}  // namespace Ombrix
