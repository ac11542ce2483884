#pragma once

#include "hostsupport/effect/Instance.h"
#include "hostsupport/suites/Guard.h"

namespace OFX::Host::ImageEffect {

/// Refuses the handle of a descriptor.
inline Instance& instanceOf(void* effect) {
    return verified<Base, Instance>(effect);
}

}  // namespace OFX::Host::ImageEffect
