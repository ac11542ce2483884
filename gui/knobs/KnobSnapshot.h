#pragma once

#include "engine/EngineFwd.h"

namespace Ombrix {

/// A detached parameter of the same type and dimensions as `knob`, holding its values, curves and expressions; empty
/// for the types that carry no value (button, separator, page) and for a type that cannot be made. Undo commands keep
/// it to give a parameter its state back.
KnobIPtr createDetachedCopyOfKnob(const KnobIPtr& knob);

/// Gives `knob` the value that `copy` stores for `dimension` under its keys (the one it shows without keys), and
/// nothing else: no key, curve or expression changes, and nobody is told. Both are parameters of one type.
void putBackStoredValue(const KnobIPtr& knob, const KnobIPtr& copy, int dimension);

}  // namespace Ombrix
