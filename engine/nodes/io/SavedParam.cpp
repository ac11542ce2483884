#include "engine/nodes/io/SavedParam.h"

#include "engine/knobs/core/KnobFactory.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/knobs/types/KnobChoice.h"

namespace Ombrix {

SavedParam::SavedParam(const KnobIPtr& knob)
    : _name(knob->getName()), _copy(KnobFactory::createKnob(knob->typeName(), nullptr, _name, knob->getDimension())) {
    _copy->clone(knob);
    _copy->setSecret(knob->getIsSecret());
    // The parameter's own state: what a disabled group took from it belongs to that group.
    for (int i = 0; i < knob->getDimension(); ++i) {
        _copy->setEnabled(i, knob->isEnabled(i) || knob->isDisabledByGroup(i));
    }
}

void SavedParam::restoreOn(const KnobHolder& holder) const {
    const KnobIPtr knob = holder.getKnobByName(_name);
    if (!knob || knob->typeName() != _copy->typeName()) return;

    if (const auto choice = std::dynamic_pointer_cast<KnobChoice>(knob)) {
        auto* saved = static_cast<KnobChoice*>(_copy.get());
        const std::string id = saved->getActiveEntry().id;
        choice->choiceRestoration(saved, id, choice->choiceRestorationId(saved, id));
        // A disabled group that holds the parameter keeps it disabled, and gives back what was saved.
        for (int i = 0; i < choice->getDimension(); ++i) {
            if (!choice->isDisabledByGroup(i)) continue;
            if (choice->isEnabled(i)) {
                choice->setEnabled(i, false);
            } else {
                choice->setDisabledByGroup(i, false);
            }
        }
    } else {
        knob->clone(_copy);
    }
}

}  // namespace Ombrix
