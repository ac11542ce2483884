#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/effect/EffectTypes.h"

namespace Ombrix {

/// The rectangle that one thread is rendering for one effect.
struct RenderArgs {
    double time = 0.;
    ViewIdx view{0};
    RectD rod;
    /// In pixels at the level at which the effect renders.
    RectI renderWindow;
    TimeRange frameRange;
    InputRoIMap regionsOfInterest;
    InputMatrixMapPtr inputTransforms;
    NeededComponentsMapPtr componentsNeeded;
    /// Rendered ahead or fetched since; held until the rectangle is done.
    InputImagesMap inputImages;
    PlanesToRenderMap outputPlanes;
    /// Set for an effect that renders one plane at a time.
    ImagePlaneDesc outputPlaneBeingRendered;
    /// Raised when an input that the action fetched failed to render: the action saw no image and went on, so what
    /// it wrote stands on black where that input should be. Shared with the threads that the action starts, which
    /// work on copies of these arguments.
    std::atomic<bool>* inputFailed = nullptr;
};

/// What one thread knows about its work for one effect and for that effect's render clones.
struct EffectTLSData {
    static constexpr bool kInheritedByWorkers = true;

    /// Outside any frame render and action. `userPlaneStrings` only keeps answers handed out.
    bool idle() const { return actionRecursionLevel == 0 && frameArgs.empty() && !currentRenderArgs; }

    /// Null outside a frame render.
    ParallelRenderArgs* currentFrameArgs() const { return frameArgs.empty() ? nullptr : frameArgs.back().get(); }

    int actionRecursionLevel = 0;
    /// A stack: renders nest.
    std::vector<ParallelRenderArgsPtr> frameArgs;
    std::optional<RenderArgs> currentRenderArgs;
    /// Backs EffectInstance::getUserPlanes().
    std::vector<std::string> userPlaneStrings;
};

/// Makes `args` the thread's render arguments for a scope, then puts the previous ones back.
class ScopedRenderArgs {
public:
    ScopedRenderArgs(std::shared_ptr<EffectTLSData> tls, RenderArgs args)
        : _tls(std::move(tls)), _previous(std::exchange(_tls->currentRenderArgs, std::move(args))) {}
    ~ScopedRenderArgs() { _tls->currentRenderArgs = std::move(_previous); }
    ScopedRenderArgs(const ScopedRenderArgs&) = delete;
    ScopedRenderArgs& operator=(const ScopedRenderArgs&) = delete;

    RenderArgs* operator->() const { return &*_tls->currentRenderArgs; }

private:
    const std::shared_ptr<EffectTLSData> _tls;
    std::optional<RenderArgs> _previous;
};

}  // namespace Ombrix
