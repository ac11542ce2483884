#pragma once

#include <memory>
#include <string>
#include <type_traits>

#include "engine/knobs/core/KnobFactory.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/knobs/value/ValueChangesBlocker.h"
#include "engine/ofx/params/OfxParamToKnob.h"
#include "hostsupport/effect/Instance.h"

namespace Ombrix {

/// Where a parameter is being created.
struct ParamSite {
    EffectInstance& effect;
    /// Gets the knob: the effect, or the Read or Write node that embeds it.
    KnobHolder& holder;
    OFX::Host::ImageEffect::Instance& instance;
    OFX::Host::Param::Descriptor& descriptor;
};

/// The holder's knob of that name, taken out of its page or group, if it has the type and the dimensions; else a new
/// one. That is how the parts of a rectangle meet, and how a Read node keeps its knobs from one decoder to the next.
template <typename K>
std::shared_ptr<K> findOrCreateKnob(KnobHolder& holder, const std::string& name, const std::string& label,
                                    int dimension = 1) {
    if (auto knob = holder.getKnobByNameAndType<K>(name); knob && knob->getDimension() == dimension) {
        knob->resetParent();
        return knob;
    }
    auto knob = KnobFactory::createKnob<K>(&holder, label, dimension);
    knob->setName(name);
    return knob;
}

/// Resets a dimension to a new default, without telling a plug-in whose instance does not exist yet.
template <typename K>
void startAtDefault(K& knob, const typename K::DataType& value, int dimension = 0) {
    const ValueChangesBlocker silence(knob);
    knob.setDefaultValue(value, dimension);
}

/// A parameter of the kind `HostParam` over a knob of class `K`, with the properties that all kinds share.
/// Value calls may come from any thread, and take no lock of the adapter.
template <typename HostParam, typename K>
class ParamAdapter : public OfxParamToKnob, public HostParam {
public:
    KnobIPtr getKnob() const final { return _knob.lock(); }
    OFX::Host::Param::Instance& getHostParamInstance() final { return *this; }

    void setEnabled() override {
        applyProperty([&](K& knob) { knob.setAllDimensionsEnabled(this->getEnabled()); });
    }
    void setSecret() override {
        applyProperty([&](K& knob) { knob.setSecret(this->getSecret()); });
    }
    void setLabel() final {
        applyProperty([&](K& knob) { knob.setLabel(this->getLabel()); });
    }
    void setHint() final {
        applyProperty([&](K& knob) { knob.setHintToolTip(this->getHint()); });
    }
    void setEvaluateOnChange() final {
        applyProperty([&](K& knob) { knob.setEvaluateOnChange(this->getEvaluateOnChange()); });
    }
    void setInViewportSecret() final {
        applyProperty([&](K& knob) { knob.setInViewerContextSecret(flag(kOmbrixOfxParamPropInViewerContextSecret)); });
    }
    void setInViewportLabel() final {
        applyProperty([&](K& knob) {
            knob.setInViewerContextLabel(QString::fromStdString(text(kOmbrixOfxParamPropInViewerContextLabel)));
        });
    }

protected:
    explicit ParamAdapter(const ParamSite& site) : HostParam(site.descriptor, &site.instance) {}

    /// Finds or creates the knob that bears the parameter's name.
    template <typename Made = K>
    Made& bindKnob(const ParamSite& site, int dimension = 1) {
        const auto knob = findOrCreateKnob<Made>(site.holder, this->getName(), this->getLabel(), dimension);
        bindSlice(knob, {0, dimension});
        return *knob;
    }

    void bindSlice(const std::shared_ptr<K>& knob, KnobSlice slice) {
        _knob = knob;
        setSlice(slice);
    }

    std::shared_ptr<K> typedKnob() const { return _knob.lock(); }

    /// Answers what `use` does, or kOfxStatOK if it answers nothing; `withoutKnob` when the knob is gone.
    template <typename Use>
    OfxStatus withKnob(Use&& use, OfxStatus withoutKnob = kOfxStatFailed) const {
        const std::shared_ptr<K> knob = typedKnob();
        if (!knob) return withoutKnob;
        if constexpr (std::is_void_v<decltype(use(*knob))>) {
            use(*knob);
            return kOfxStatOK;
        } else {
            return use(*knob);
        }
    }

    /// Brings a property that the plug-in wrote to the knob.
    template <typename Apply>
    void applyProperty(Apply&& apply) {
        relay([&] { withKnob(apply); });
    }

    OfxStatus copyKnobFrom(const OFX::Host::Param::Instance& other, OfxTime offset, const OfxRangeD* range) {
        const auto* source = dynamic_cast<const OfxParamToKnob*>(&other);
        const KnobIPtr sourceKnob = source ? source->getKnob() : nullptr;
        if (!sourceKnob) return kOfxStatFailed;
        return withKnob([&](K& knob) { copySlice(*sourceKnob, source->getSlice(), knob, getSlice(), offset, range); });
    }

    /// A property that the parameter lacks reads as zero or empty.
    template <typename T>
    T number(const char* property, int index = 0) const {
        if constexpr (std::is_same_v<T, double>) {
            return this->_properties.getDoubleProperty(property, index);
        } else {
            return this->_properties.getIntProperty(property, index);
        }
    }
    bool flag(const char* property) const { return number<int>(property) != 0; }
    const std::string& text(const char* property, int index = 0) const {
        return this->_properties.getStringProperty(property, index);
    }

    /// For knobs of numbers: brings the ranges to each dimension of the slice.
    void applyRange() {
        applyToSlice([&](K& knob, int index, int dimension) {
            knob.setMinimum(number<typename K::DataType>(kOfxParamPropMin, index), dimension);
            knob.setMaximum(number<typename K::DataType>(kOfxParamPropMax, index), dimension);
        });
    }
    void applyDisplayRange() {
        applyToSlice([&](K& knob, int index, int dimension) {
            knob.setDisplayMinimum(number<typename K::DataType>(kOfxParamPropDisplayMin, index), dimension);
            knob.setDisplayMaximum(number<typename K::DataType>(kOfxParamPropDisplayMax, index), dimension);
        });
    }

    /// `apply` gets the knob, an index into the parameter's properties, and the dimension that it stands for.
    template <typename Apply>
    void applyToSlice(Apply&& apply) {
        applyProperty([&](K& knob) {
            for (int i = 0; i < getSlice().count; ++i) apply(knob, i, getSlice().first + i);
        });
    }

private:
    std::weak_ptr<K> _knob;
};

/// Adds the keyframe calls and copying, over the adapter's slice.
template <typename HostParam, typename K>
class AnimatedParamAdapter : public ParamAdapter<HostParam, K> {
public:
    OfxStatus getNumKeys(unsigned int& count) const override {
        return this->withKnob([&](K& knob) { count = static_cast<unsigned int>(keyTimes(knob).size()); });
    }

    OfxStatus getKeyTime(int nth, OfxTime& time) const override {
        return this->withKnob([&](K& knob) {
            const std::vector<double> times = keyTimes(knob);
            if (nth < 0 || nth >= static_cast<int>(times.size())) return kOfxStatErrBadIndex;
            time = times[nth];
            return kOfxStatOK;
        });
    }

    OfxStatus getKeyIndex(OfxTime time, int direction, int& index) const override {
        return this->withKnob([&](K& knob) {
            const std::optional<int> found = keyIndexForTime(keyTimes(knob), time, direction);
            if (found) index = *found;
            return found ? kOfxStatOK : kOfxStatFailed;
        });
    }

    OfxStatus deleteKey(OfxTime time) override {
        return editDimensions([&](K& knob, int dimension) {
            knob.deleteValueAtTime(eCurveChangeReasonFromEngine, time, ViewSpec::all(), dimension,
                                   /*copyCurveValueFirst=*/true);
        });
    }

    OfxStatus deleteAllKeys() override {
        return editDimensions([](K& knob, int dimension) { knob.removeAnimation(ViewSpec::all(), dimension); });
    }

    OfxStatus copyFrom(const OFX::Host::Param::Instance& other, OfxTime offset, const OfxRangeD* range) final {
        return this->copyKnobFrom(other, offset, range);
    }

protected:
    using ParamAdapter<HostParam, K>::ParamAdapter;

private:
    std::vector<double> keyTimes(const K& knob) const { return collectKeyFrameTimes(knob, this->getSlice()); }

    template <typename Edit>
    OfxStatus editDimensions(Edit&& edit) {
        return this->withKnob([&](K& knob) {
            if (!knob.canAnimate()) return;
            const KnobSlice slice = this->getSlice();
            for (int dimension = slice.first; dimension < slice.end(); ++dimension) edit(knob, dimension);
        });
    }
};

}  // namespace Ombrix
