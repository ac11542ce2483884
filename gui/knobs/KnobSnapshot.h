#pragma once

#include "engine/EngineFwd.h"

namespace Ombrix {

/// A detached parameter of the same type and dimensions as `knob`, holding its values, curves and expressions; empty
/// for the types that carry no value (button, separator, page) and for a type that cannot be made. Undo commands keep
/// it to give a parameter its state back.
KnobIPtr createDetachedCopyOfKnob(const KnobIPtr& knob);

}  // namespace Ombrix
