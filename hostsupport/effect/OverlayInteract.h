/*
 * Builds an interact from an effect's overlay descriptor and handle, and keeps a reference to that
 * effect, which it does not own and which must therefore outlive it.
 */
#pragma once

#include "hostsupport/effect/Instance.h"
#include "hostsupport/interact/Interact.h"

namespace OFX::Host::ImageEffect {

/// The interact that an effect draws over the viewer.
class OverlayInteract : public Interact::Instance {
public:
    OverlayInteract(ImageEffect::Instance& effect, int bitDepthPerComponent, bool hasAlpha)
        : Interact::Instance(effect.getOverlayDescriptor(bitDepthPerComponent, hasAlpha), effect.getHandle()),
          _effect(effect) {}

    ImageEffect::Instance& getEffect() const { return _effect; }

private:
    ImageEffect::Instance& _effect;
};

}  // namespace OFX::Host::ImageEffect
