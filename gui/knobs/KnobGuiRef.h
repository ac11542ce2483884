#pragma once

#include "engine/EngineFwd.h"
#include "gui/GuiFwd.h"

namespace Ombrix {

/// The widget that an undo step edits through: the one it was made with, or, once the panel has made that
/// parameter's row again (its user parameters rebuilt after an edit of one of them), the one that shows the same
/// parameter now. Without the second, the steps made before the rebuild would undo nothing.
class KnobGuiRef {
public:
    KnobGuiRef() = default;
    KnobGuiRef(const KnobGuiPtr& gui);  // NOLINT: stands for the widget wherever one is given
    /// Null when the parameter has gone, or shows nowhere.
    KnobGuiPtr lock() const;

private:
    KnobGuiWPtr _gui;
    KnobIWPtr _knob;
};

}  // namespace Ombrix
