/*
 * Binds parameters of one to four numbers to knobs and carries their values across. The
 * constructor settles on a knob and a slice of its dimensions, then applies ranges, steps, labels
 * and defaults in that order. Later reads go through `readEach`, which walks the slice, while
 * writes unpack the whole array into a single knob call. The knob is looked up anew on each call,
 * so once it is gone these calls answer kOfxStatFailed.
 */
#include "engine/ofx/params/NumericParams.h"

#include <cmath>
#include <tuple>

#include "engine/ofx/params/NumericKnobSetup.h"

namespace Ombrix {

template <typename K, std::size_t N>
OfxNumericInstance<K, N>::OfxNumericInstance(const ParamSite& site) : AnimatedParamAdapter<HostParam, K>(site) {
    // `N` counts the parameter's own components, `placement.dimension` those of the whole knob:
    // for a row of a matrix they are 3 and 9.
    const KnobPlacement placement = placeNumericParam(site.descriptor, N);
    const KnobSlice slice = placement.slice;
    // The first part made finds no partner and creates the shared knob; the later ones find it
    // here.
    std::shared_ptr<K> knob = knobOfPartner(site, placement.dimension);
    if (!knob) knob = findOrCreateKnob<K>(site.holder, placement.name, this->getLabel(), placement.dimension);
    // Has to precede the ranges: they reach the knob through the bound pointer and slice, and
    // would be dropped silently if nothing were bound.
    this->bindSlice(knob, slice);
    setRange();
    setDisplayRange();
    if constexpr (!std::is_same_v<K, KnobColor>) setUpNumericKnob(*knob, slice, site);

    // `i` counts the parameter's properties, `slice.first + i` the knob's dimensions. With a slice
    // that starts at 2 and counts 2, properties 0 and 1 go to dimensions 2 and 3.
    for (int i = 0; i < slice.count; ++i) {
        knob->setDimensionName(slice.first + i, this->text(kOfxParamPropDimensionLabel, i));
        startAtDefault(*knob, this->template number<T>(kOfxParamPropDefault, i), slice.first + i);
    }
}

/// The knob of a part made before this one. Found through the part itself, as another knob may have taken the name
/// that it would have had.
template <typename K, std::size_t N>
std::shared_ptr<K> OfxNumericInstance<K, N>::knobOfPartner(const ParamSite& site, int dimension) {
    for (const std::string& name : partnersOf(site.descriptor)) {
        // A partner that is not created yet gives null here, and the next name is tried.
        const auto* partner = dynamic_cast<const OfxParamToKnob*>(site.instance.getParam(name));
        const auto knob = partner ? std::dynamic_pointer_cast<K>(partner->getKnob()) : nullptr;
        // A knob of another type or size is passed over, since the slice was worked out for
        // exactly this many dimensions.
        if (knob && knob->getDimension() == dimension) return knob;
    }
    return nullptr;
}

// Fills `values` in order from the first dimension of the slice. When the knob is gone, `values`
// stays untouched.
template <typename K, std::size_t N>
template <typename Read>
OfxStatus OfxNumericInstance<K, N>::readEach(Values& values, Read read) const {
    return this->withKnob([&](const K& knob) {
        int dimension = this->getSlice().first;
        for (T& value : values) value = read(knob, dimension++);
    });
}

template <typename K, std::size_t N>
OfxStatus OfxNumericInstance<K, N>::get(Values& values) {
    return readEach(values, [](const K& knob, int dimension) { return knob.getValue(dimension); });
}

template <typename K, std::size_t N>
OfxStatus OfxNumericInstance<K, N>::get(OfxTime time, Values& values) {
    // NaN compares false with every time, so it has no place among the keys.
    if (std::isnan(time)) return kOfxStatErrValue;
    return readEach(values, [=](const K& knob, int dimension) { return knob.getValueAtTime(time, dimension); });
}

template <typename K, std::size_t N>
OfxStatus OfxNumericInstance<K, N>::set(const Values& values) {
    return this->withKnob([&](K& knob) {
        // `std::apply` turns the array into separate arguments. Just the form for two or three
        // components passes a first dimension, as those are the parameters that may cover part of
        // a knob: a slice starting at 2 hands over 2.
        const auto setAll = [&](auto... value) {
            if constexpr (N == 1) {
                knob.setValueFromPlugin(value..., ViewSpec::current(), 0);
            } else if constexpr (N == 4) {
                knob.setValues(value..., ViewSpec::current(), eValueChangedReasonPluginEdited);
            } else {
                knob.setValues(value..., ViewSpec::current(), eValueChangedReasonPluginEdited, this->getSlice().first);
            }
        };
        std::apply(setAll, values);
    });
}

template <typename K, std::size_t N>
OfxStatus OfxNumericInstance<K, N>::set(OfxTime time, const Values& values) {
    return this->withKnob([&](K& knob) {
        // The same three forms as in the untimed `set`, with the time put first.
        const auto keyAll = [&](auto... value) {
            if constexpr (N == 1) {
                knob.setValueAtTimeFromPlugin(time, value..., ViewSpec::current(), 0);
            } else if constexpr (N == 4) {
                knob.setValuesAtTime(time, value..., ViewSpec::current(), eValueChangedReasonPluginEdited);
            } else {
                knob.setValuesAtTime(time, value..., ViewSpec::current(), eValueChangedReasonPluginEdited,
                                     this->getSlice().first);
            }
        };
        std::apply(keyAll, values);
    });
}

template <typename K, std::size_t N>
OfxStatus OfxNumericInstance<K, N>::derive(OfxTime time, Values& values) {
    // Decided at compile time, so the knob's derivative call is never instantiated for integers;
    // the host class answers for them.
    if constexpr (std::is_integral_v<T>) {
        return HostParam::derive(time, values);
    } else {
        return readEach(values, [=](const K& knob, int dimension) {
            return knob.getDerivativeAtTime(time, ViewSpec::current(), dimension);
        });
    }
}

template <typename K, std::size_t N>
OfxStatus OfxNumericInstance<K, N>::integrate(OfxTime time1, OfxTime time2, Values& values) {
    if constexpr (std::is_integral_v<T>) {
        return HostParam::integrate(time1, time2, values);
    } else {
        return readEach(values, [=](const K& knob, int dimension) {
            return knob.getIntegrateFromTimeToTime(time1, time2, ViewSpec::current(), dimension);
        });
    }
}

template <typename K, std::size_t N>
void OfxNumericInstance<K, N>::setDefault() {
    // Does nothing while a knob change is being copied to the properties, as `applyToSlice` goes
    // through `relay`.
    this->applyToSlice([&](K& knob, int index, int dimension) {
        knob.setDefaultValueWithoutApplying(this->template number<T>(kOfxParamPropDefault, index), dimension);
    });
}

// The member bodies exist in this source alone, so each combination used elsewhere has to be
// listed here or it will not link.
template class OfxNumericInstance<KnobInt, 1>;
template class OfxNumericInstance<KnobInt, 2>;
template class OfxNumericInstance<KnobInt, 3>;
template class OfxNumericInstance<KnobDouble, 1>;
template class OfxNumericInstance<KnobDouble, 2>;
template class OfxNumericInstance<KnobDouble, 3>;
template class OfxNumericInstance<KnobColor, 3>;
template class OfxNumericInstance<KnobColor, 4>;

}  // namespace Ombrix
