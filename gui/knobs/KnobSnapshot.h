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

/// Gives `knob` the state that `copy` holds in `dimension` (every dimension when -1), as `cloneAndUpdateGui` does,
/// but keeps the keys set on it since `left` was taken (the state that the step being undone or redone left): a key
/// set meanwhile from the curve editor, the dope sheet or a script is another edit's, and is set again over the
/// copy's, with its text on a text parameter. Without `left`, the copy is given whole. Main thread.
void giveBackKeepingKeysSince(const KnobIPtr& knob, const KnobIPtr& copy, const KnobIPtr& left, int dimension);

}  // namespace Ombrix
