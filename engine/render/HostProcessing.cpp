/*
 * Settles, when built, which channels, mix and mask the host applies to an effect's output.
 */
#include "engine/render/HostProcessing.h"

#include "engine/effect/EffectInstance.h"
#include "engine/node/Node.h"
#include "engine/render/inputs/InputRequests.h"

namespace Ombrix {

HostProcessing::HostProcessing(EffectInstance& effect, double time, ViewIdx view)
    : processChannels(
          effect.getComponentsNeededAndProduced_public(effect.getRenderHash(), time, view)->processChannels) {
    const NodePtr node = effect.getNode();
    const int preferred = node->getPreferredInput();
    // A mask does not count as a source, so sourceInput then stays -1.
    if (preferred != -1 && !effect.isInputMask(preferred)) sourceInput = preferred;
    if (effect.isHostMaskingEnabled() || effect.isHostMixingEnabled()) mix = node->getHostMixingValue(time, view);

    // The host's mask is the last input. Unconnected, or with channel -1, it leaves maskInput at
    // -1 and blends() depends on the mix.
    const int last = effect.getNInputs() - 1;
    if (effect.isHostMaskingEnabled() && effect.getInput(last)) {
        maskChannel = selectedMaskChannel(effect, last, time, view).channel;
        if (maskChannel != -1) maskInput = last;
    }
}

}  // namespace Ombrix
