#pragma once

#include "engine/effect/EffectTypes.h"

namespace Ombrix {

/// What the host does to an effect's output after the render action: it puts back the channels that the effect must
/// leave alone, then masks and mixes.
struct HostProcessing {
    HostProcessing(EffectInstance& effect, double time, ViewIdx view);

    bool blends() const { return mix != 1. || maskInput != -1; }
    bool isActive() const { return blends() || !processChannels.all(); }
    /// Whether it needs the untransformed image of that input, over the whole render window.
    bool reads(int inputNb) const { return isActive() && (inputNb == sourceInput || inputNb == maskInput); }

    ChannelFlags processChannels;
    double mix = 1.;
    /// Connected inputs, or -1.
    int sourceInput = -1;
    int maskInput = -1;
    /// The channel of the mask's plane.
    int maskChannel = -1;
};

}  // namespace Ombrix
