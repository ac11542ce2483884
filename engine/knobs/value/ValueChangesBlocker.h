#pragma once

#include "engine/knobs/core/KnobI.h"

namespace Ombrix {

/// Keeps a parameter's changes from its holder's handler and from its listeners for the length of a scope.
class ValueChangesBlocker {
public:
    explicit ValueChangesBlocker(KnobI& knob) : _knob(knob) { _knob.blockValueChanges(); }
    ~ValueChangesBlocker() { _knob.unblockValueChanges(); }
    ValueChangesBlocker(const ValueChangesBlocker&) = delete;
    ValueChangesBlocker& operator=(const ValueChangesBlocker&) = delete;

private:
    KnobI& _knob;
};

}  // namespace Ombrix
