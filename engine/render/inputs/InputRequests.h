#pragma once

// What an effect asks of its inputs. The request pass, the render ahead and the fetch from inside a render must agree
// on it, or inputs are rendered twice.

#include <set>
#include <utility>
#include <vector>

#include "engine/effect/EffectTypes.h"

namespace Ombrix {

struct MaskSelection {
    /// -1 when the mask is off or no available channel is chosen.
    int channel = -1;
    ImagePlaneDesc plane;
};

MaskSelection selectedMaskChannel(EffectInstance& effect, int inputNb, double time, ViewIdx view);

/// The chain of transforms folded above an input, or null. `transforms` may be null.
const InputMatrix* concatenationAt(const InputMatrixMapPtr& transforms, int inputNb);

/// The effect whose image an input delivers: the one above the folded transforms, if there are any.
EffectInstancePtr sourceOfInput(const EffectInstance& effect, int inputNb, const InputMatrixMapPtr& transforms);

/// Null when the user has turned concatenation off.
InputMatrixMapPtr concatenateTransforms(EffectInstance& effect, double time, bool draftRender, ViewIdx view,
                                        const RenderScale& scale);

/// The canonical region that each source must deliver for `window`: what the effect asks for, carried through the
/// folded transforms, and what the host needs to mask and mix.
InputRoIMap regionsNeededFromSources(EffectInstance& effect, double time, const RenderScale& scale, ViewIdx view,
                                     const RectD& rod, const RectD& window, const InputMatrixMapPtr& transforms);

/// What the request pass has planned for `source` on this thread; empty without one.
RectD plannedRegion(const EffectInstance& source, double time, ViewIdx view);

/// Whether the effect takes full-resolution inputs when it cannot render at a reduced scale.
bool wantsFullScaleInputs(const EffectInstance& effect);

/// The frames that an effect reads through one input.
struct InputRequest {
    int inputNb = -1;
    EffectInstancePtr source;
    /// Canonical and not empty.
    RectD region;
    /// Whole frames only, and the first few of a long range; others are fetched on demand.
    ViewRangesMap frames;
};

/// In input order, without the inputs that are unconnected, masked off or asked for nothing. Nothing, and an error
/// on the node, when a region is infinite.
std::optional<std::vector<InputRequest>> listInputRequests(EffectInstance& effect, double time, ViewIdx view,
                                                           const NeededFramesMap& frames, const InputRoIMap& regions,
                                                           const InputMatrixMapPtr& transforms);

/// The times and views through which an effect sends its render on to itself, one step after another. The caller
/// takes the steps in a loop, so a long chain costs no stack. The chain must end at an image: a step back to a time
/// and view already passed would loop for ever, and a chain still going after kMaxSteps steps is taken for one that
/// never ends.
class SelfIdentityChain {
public:
    /// More frames than any shot has, so that an effect walking one frame at a time to the one it holds gets there.
    static constexpr int kMaxSteps = 100000;

    SelfIdentityChain(EffectInstance& effect, double time, ViewIdx view);
    SelfIdentityChain(const SelfIdentityChain&) = delete;
    SelfIdentityChain& operator=(const SelfIdentityChain&) = delete;

    /// Whether the chain may go on to `time` and `view`. False, with an error on the node, when it loops or never
    /// ends; the render must then fail.
    bool step(double time, ViewIdx view);

private:
    EffectInstance& _effect;
    const std::pair<double, int> _start;
    /// Filled from the first step on, so that a render that takes no step allocates nothing.
    std::set<std::pair<double, int>> _passed;
};

}  // namespace Ombrix
