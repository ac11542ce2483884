/*
 * Fills in a file parameter's pattern and reports that its file has changed. Both functions allow
 * for a parameter without a holder: the pattern is then expanded with no view names, and the
 * report goes out without a purge.
 */
#include "engine/knobs/types/FileKnobSupport.h"

#include <vector>

#include "engine/base/sequences/FilePattern.h"
#include "engine/effect/EffectInstance.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/node/Node.h"

namespace Ombrix {

std::string expandFilePattern(const KnobStringBase& knob, int time, ViewSpec view) {
    const KnobHolder* holder = knob.getHolder();
    const std::vector<std::string> viewNames = holder ? holder->getApplicationViewNames() : std::vector<std::string>();
    // The pattern is read for view 0; `view` only chooses what is filled in.
    return FileSequences::fileNameFromPatternKeepingUnknownFields(knob.getValueAtTime(time, 0, ViewIdx(0)), viewNames,
                                                                  time, view.isViewIdx() ? view.value() : 0);
}

void reportFileChanged(KnobI& knob) {
    const KnobHolder* holder = knob.getHolder();
    if (const NodePtr node = holder ? holder->getOwnerNode() : nullptr) {
        const EffectInstancePtr effect = node->getEffectInstance();
        // Purged before the evaluation below, which could otherwise meet old results.
        effect->purgeCaches();
        effect->clearPersistentMessage(false);
    }
    knob.evaluateValueChange(0, knob.getCurrentTime(), ViewIdx(0), eValueChangedReasonOmbrixInternalEdited);
}

}  // namespace Ombrix
