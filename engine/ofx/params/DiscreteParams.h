#pragma once

#include "engine/knobs/types/KnobButton.h"
#include "engine/knobs/types/KnobChoice.h"
#include "engine/ofx/params/ParamAdapter.h"
#include "hostsupport/param/ValueInstances.h"

namespace Ombrix {

class OfxPushButtonInstance final : public ParamAdapter<OFX::Host::Param::PushbuttonInstance, KnobButton> {
public:
    explicit OfxPushButtonInstance(const ParamSite& site) : ParamAdapter(site) { bindKnob(site); }
};

/// The value calls of a parameter that the plug-in sees as one int.
template <typename HostParam, typename K>
class DiscreteParamAdapter : public AnimatedParamAdapter<HostParam, K> {
public:
    using T = typename K::DataType;

    OfxStatus get(T& value) final {
        return this->withKnob([&](const K& knob) { value = knob.getValue(); });
    }
    OfxStatus get(OfxTime time, T& value) final {
        return this->withKnob([&](const K& knob) { value = knob.getValueAtTime(time); });
    }
    OfxStatus set(T value) final {
        return setIfValid(value, [&](K& knob) { knob.setValueFromPlugin(value, ViewSpec::current(), 0); });
    }
    OfxStatus set(OfxTime time, T value) final {
        return setIfValid(value, [&](K& knob) { knob.setValueAtTimeFromPlugin(time, value, ViewSpec::current(), 0); });
    }

    void setDefault() final {
        this->applyProperty([&](K& knob) { knob.setDefaultValueWithoutApplying(declaredDefault()); });
    }

protected:
    using AnimatedParamAdapter<HostParam, K>::AnimatedParamAdapter;

    T declaredDefault() const { return this->template number<T>(kOfxParamPropDefault); }
    virtual bool accepts(const K& /*knob*/, T /*value*/) const { return true; }

private:
    template <typename Set>
    OfxStatus setIfValid(T value, Set set) {
        return this->withKnob([&](K& knob) {
            if (!accepts(knob, value)) return kOfxStatErrBadIndex;
            set(knob);
            return kOfxStatOK;
        });
    }
};

/// A check box, or a button that stays pressed if the plug-in asks for one.
class OfxBooleanInstance final : public DiscreteParamAdapter<OFX::Host::Param::BooleanInstance, KnobBoolBase> {
public:
    explicit OfxBooleanInstance(const ParamSite& site);
};

/// A menu, whose value is the index of the selected option. Either side may change the options.
class OfxChoiceInstance final : public DiscreteParamAdapter<OFX::Host::Param::ChoiceInstance, KnobChoice> {
public:
    explicit OfxChoiceInstance(const ParamSite& site);

    void setOption(int indexOrCount) override;

private:
    bool accepts(const KnobChoice& knob, int index) const override;

    ChoiceOption declaredOption(int index) const;
    std::vector<ChoiceOption> declaredOptions() const;
    void replaceOption(KnobChoice& knob, int index) const;

    /// Both write the knob's options into the properties: all of them, or those that are not there yet.
    void writeAllOptions();
    void writeNewOptions();
};

}  // namespace Ombrix
