#pragma once

#include <atomic>
#include <mutex>
#include <utility>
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

    KnobCurves(int dimension, bool enabled)
        : curves(dimension), states(dimension), animationEnabled(enabled), _heldGuiCurves(dimension) {}

    KnobGuiIPtr gui() const {
        const std::lock_guard lock(_guiMutex);
        return _gui.lock();
    }

    void setGui(const KnobGuiIPtr& gui) {
        const std::lock_guard lock(_guiMutex);
        _gui = gui;
    }

    /// Whether `gui` is the widget set last, even while it is being destroyed.
    bool isGui(const std::weak_ptr<const void>& gui) const {
        const std::lock_guard lock(_guiMutex);
        return !_gui.owner_before(gui) && !gui.owner_before(_gui);
    }

    /// The curve of a widget that went while its edits waited for a render to end: the next widget shows and edits
    /// it, and the parameter's curve takes it when the render ends.
    CurvePtr heldGuiCurve(int dimension) const {
        const std::lock_guard lock(_guiMutex);
        return _heldGuiCurves[dimension];
    }

    void holdGuiCurve(int dimension, CurvePtr curve) {
        const std::lock_guard lock(_guiMutex);
        _heldGuiCurves[dimension] = std::move(curve);
    }

    CurvePtr takeHeldGuiCurve(int dimension) {
        const std::lock_guard lock(_guiMutex);
        return std::exchange(_heldGuiCurves[dimension], nullptr);
    }

    /// Filled once, when the parameter is populated; empty pointers for a type that cannot animate.
    std::vector<CurvePtr> curves;
    std::vector<DimensionState> states;
    std::atomic<bool> animationEnabled;

private:
    mutable std::mutex _guiMutex;
    std::weak_ptr<KnobGuiI> _gui;
    std::vector<CurvePtr> _heldGuiCurves;
};

}  // namespace Ombrix
