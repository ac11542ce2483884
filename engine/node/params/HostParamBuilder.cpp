/*
 * Applies a HostParamSpec to a knob that createHostParam() has just made, before the knob joins
 * its page. An empty name, and a missing NotSaved or Hidden flag, leave what the knob already has.
 */
#include "engine/node/params/HostParamBuilder.h"

namespace Ombrix {

void applyHostParamSpec(KnobI& knob, const HostParamSpec& spec) {
    if (!spec.name.empty()) knob.setName(spec.name);
    knob.setHintToolTip(spec.hint);
    knob.setAddNewLine(!(spec.flags & eHostParamSameRow));
    knob.setEvaluateOnChange(!(spec.flags & eHostParamNoRender));
    knob.setIsMetadataSlave(spec.flags & eHostParamChangesMetadata);
    if (spec.flags & eHostParamNotSaved) knob.setIsPersistent(false);
    if (spec.flags & eHostParamHidden) knob.setSecretByDefault(true);
    if (!(spec.flags & eHostParamAnimated)) knob.setAnimationEnabled(false);
}

}  // namespace Ombrix
