#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "engine/EngineFwd.h"
#include "engine/base/Enums.h"
#include "engine/knobs/core/KnobGuiI.h"

namespace Ombrix {

/// A parameter's curves, and the widget that keeps a copy of them. Dimensions must be valid.
class KnobCurves {
public:
    struct DimensionState {
        std::atomic<AnimationLevelEnum> level{eAnimationLevelNone};
        /// The widget's curve was edited during a render, and the parameter's has yet to follow.
        std::atomic<bool> guiCurveChanged{false};
        /// The reason of the edit that marked the widget's curve first, reported when the parameter's follows.
        std::atomic<ValueChangedReasonEnum> guiCurveReason{eValueChangedReasonUserEdited};
        /// A deferred set will change the parameter's curve, and the widget's must then follow.
        std::atomic<bool> internalCurveChanged{false};
    };

    KnobCurves(int dimension, bool enabled) : curves(dimension), states(dimension), animationEnabled(enabled) {}

    KnobGuiIPtr gui() const {
        const std::lock_guard lock(_guiMutex);
        return _gui.lock();
    }

    void setGui(const KnobGuiIPtr& gui) {
        const std::lock_guard lock(_guiMutex);
        _gui = gui;
    }

    /// Filled once, when the parameter is populated; empty pointers for a type that cannot animate.
    std::vector<CurvePtr> curves;
    std::vector<DimensionState> states;
    std::atomic<bool> animationEnabled;

private:
    mutable std::mutex _guiMutex;
    std::weak_ptr<KnobGuiI> _gui;
};

}  // namespace Ombrix
