#include "engine/ofx/params/DiscreteParams.h"

#include "engine/knobs/types/KnobBool.h"

namespace Ombrix {

OfxBooleanInstance::OfxBooleanInstance(const ParamSite& site) : DiscreteParamAdapter(site) {
    if (flag(kOmbrixOfxBooleanParamPropIsToggableButton)) {
        KnobButton& button = bindKnob<KnobButton>(site);
        button.setCheckable(true);
        button.setInViewerContextCanHaveShortcut(flag(kOmbrixOfxParamPropInViewerContextCanHaveShortcut));
    } else {
        bindKnob<KnobBool>(site);
    }
    startAtDefault(*typedKnob(), declaredDefault());
}

OfxChoiceInstance::OfxChoiceInstance(const ParamSite& site) : DiscreteParamAdapter(site) {
    KnobChoice& knob = bindKnob(site);
    knob.populateChoices(declaredOptions());
    startAtDefault(knob, declaredDefault());
    knob.setCascading(flag(kOmbrixOfxParamPropChoiceCascading));
    if (flag(kOmbrixOfxParamPropChoiceHostCanAddOptions)) knob.setHostCanAddOptions(true);

    connect(&knob, &KnobChoice::populated, this, [this] { relay([&] { writeAllOptions(); }); });
    connect(&knob, &KnobChoice::entriesReset, this, [this] { relay([&] { writeAllOptions(); }); });
    connect(&knob, &KnobChoice::entryAppended, this, [this] { relay([&] { writeNewOptions(); }); });
}

bool OfxChoiceInstance::accepts(const KnobChoice& knob, int index) const {
    return index >= 0 && index < knob.getNumEntries();
}

ChoiceOption OfxChoiceInstance::declaredOption(int index) const {
    const std::string& label = text(kOfxParamPropChoiceOption, index);
    const bool hasId = index < _properties.getDimension(kOfxParamPropChoiceEnum);
    return {hasId ? text(kOfxParamPropChoiceEnum, index) : label, label, text(kOfxParamPropChoiceLabelOption, index)};
}

std::vector<ChoiceOption> OfxChoiceInstance::declaredOptions() const {
    std::vector<ChoiceOption> options;
    for (int i = 0; i < _properties.getDimension(kOfxParamPropChoiceOption); ++i) options.push_back(declaredOption(i));
    return options;
}

void OfxChoiceInstance::setOption(int indexOrCount) {
    applyProperty([&](KnobChoice& knob) {
        const int count = _properties.getDimension(kOfxParamPropChoiceOption);
        if (count == 0) {
            knob.resetChoices();
        } else if (indexOrCount >= count) {
            knob.populateChoices(declaredOptions());
        } else if (indexOrCount < knob.getNumEntries()) {
            replaceOption(knob, indexOrCount);
        } else {
            for (int i = knob.getNumEntries(); i < count; ++i) knob.appendChoice(declaredOption(i));
        }
    });
}

void OfxChoiceInstance::replaceOption(KnobChoice& knob, int index) const {
    std::vector<ChoiceOption> options = knob.getEntries_mt_safe();
    const bool wasSelected = options[index].id == knob.getActiveEntry().id;
    options[index] = declaredOption(index);
    if (wasSelected) knob.setActiveEntry(options[index]);
    knob.populateChoices(std::move(options));
}

void OfxChoiceInstance::writeAllOptions() {
    for (const char* name : {kOfxParamPropChoiceOption, kOfxParamPropChoiceLabelOption}) {
        if (auto* property = _properties.fetchProperty(name)) property->reset();
    }
    writeNewOptions();
}

void OfxChoiceInstance::writeNewOptions() {
    withKnob([&](const KnobChoice& knob) {
        const std::vector<ChoiceOption> options = knob.getEntries_mt_safe();
        for (int i = _properties.getDimension(kOfxParamPropChoiceOption); i < static_cast<int>(options.size()); ++i) {
            _properties.setStringProperty(kOfxParamPropChoiceOption, options[i].id, i);
            _properties.setStringProperty(kOfxParamPropChoiceLabelOption, options[i].tooltip, i);
        }
    });
}

}  // namespace Ombrix
