#pragma once

#include <string>

#include "engine/effect/EffectInstance.h"
#include "engine/knobs/core/KnobFactory.h"
#include "engine/knobs/types/KnobPage.h"

namespace Ombrix {

/// How a host parameter departs from a saved, unanimated one that has its own row and triggers a render.
enum HostParamFlagEnum {
    eHostParamSameRow = 1 << 0,
    eHostParamNoRender = 1 << 1,
    eHostParamNotSaved = 1 << 2,
    eHostParamChangesMetadata = 1 << 3,
    eHostParamHidden = 1 << 4,
    eHostParamAnimated = 1 << 5,
};

struct HostParamSpec {
    /// Part of the project file format.
    std::string name;
    QString label;
    QString hint = {};
    int flags = 0;
    int dimension = 1;
};

void applyHostParamSpec(KnobI& knob, const HostParamSpec& spec);

/// Creates a parameter of the host on the effect, at the end of `page` unless that is null.
template <typename K>
std::shared_ptr<K> createHostParam(EffectInstance& effect, KnobPage* page, const HostParamSpec& spec) {
    const std::shared_ptr<K> knob = KnobFactory::createKnob<K>(&effect, spec.label, spec.dimension, false);
    applyHostParamSpec(*knob, spec);
    if (page) page->addKnob(knob);
    return knob;
}

}  // namespace Ombrix
