#pragma once

// What an effect asks of its inputs. The request pass, the render ahead and the fetch from inside a render must agree
// on it, or inputs are rendered twice.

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

/// One step of an effect that sends its render to itself at another time or view. Steps of one effect that follow
/// one another on the calling thread are counted, and the count is bounded: an effect that keeps doing so (always one
/// frame later, or back and forth) never reaches an image and would exhaust the stack.
class IdentityOfSelfStep {
public:
    explicit IdentityOfSelfStep(EffectInstance& effect);
    ~IdentityOfSelfStep();
    IdentityOfSelfStep(const IdentityOfSelfStep&) = delete;
    IdentityOfSelfStep& operator=(const IdentityOfSelfStep&) = delete;

    /// False, with an error on the node, past the bound; the render must then fail.
    bool allowed() const { return _allowed; }

private:
    struct Chain {
        const EffectInstance* effect = nullptr;
        int steps = 0;
    };
    static thread_local Chain t_chain;

    const Chain _previous;
    bool _allowed = true;
};

}  // namespace Ombrix
