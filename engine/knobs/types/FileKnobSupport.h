#pragma once

// What the parameters for input and output files share.

#include <string>

#include "engine/knobs/value/Knob.h"

namespace Ombrix {

/// The parameter's pattern at `time`, filled in with that frame and with the view's name in the project. A '%' that
/// opens no known field stays in the name.
std::string expandFilePattern(const KnobStringBase& knob, int time, ViewSpec view);

/// Purges the caches and the message of the parameter's effect, if it has one, and reports a change.
void reportFileChanged(KnobI& knob);

}  // namespace Ombrix
