/*
 * Declares one template for integer, double and colour parameters, with an alias for each
 * supported size. The knob class fixes the number type, and `N` the length of the array that
 * crosses the plug-in interface. Keyframe calls, copying and the property setters come from the
 * base classes, which work on the slice that the constructor binds.
 */
#pragma once

#include "engine/knobs/types/KnobColor.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/knobs/types/KnobInt.h"
#include "engine/ofx/params/ParamAdapter.h"
#include "hostsupport/param/ValueInstances.h"

namespace Ombrix {

/// N numbers, over N dimensions of a knob. Values pass unconverted, normalised ones too: only a default is scaled by
/// the project's format, when it is applied.
template <typename K, std::size_t N>
class OfxNumericInstance final
    : public AnimatedParamAdapter<OFX::Host::Param::NumericInstance<typename K::DataType, N>, K> {
public:
    using T = typename K::DataType;
    using HostParam = OFX::Host::Param::NumericInstance<T, N>;
    using Values = std::array<T, N>;

    // Leaves the parameter bound, with its ranges, dimension names and defaults on the knob.
    explicit OfxNumericInstance(const ParamSite& site);

    OfxStatus get(Values& values) override;
    // A NaN time is refused with kOfxStatErrValue, before the knob is looked up.
    OfxStatus get(OfxTime time, Values& values) override;
    /// The components change as one edit.
    OfxStatus set(const Values& values) override;
    // Hands all the components to the knob at the one given time.
    OfxStatus set(OfxTime time, const Values& values) override;
    /// Integers have neither.
    OfxStatus derive(OfxTime time, Values& values) override;
    // Each component is integrated on its own, from `time1` to `time2`.
    OfxStatus integrate(OfxTime time1, OfxTime time2, Values& values) override;

    // The constructor calls this and `setDisplayRange` itself; as the class is final, no override
    // further down can be missed.
    void setRange() override { this->applyRange(); }
    void setDisplayRange() override { this->applyDisplayRange(); }
    void setDefault() override;

private:
    // Static, because it runs before this parameter has a knob or a slice. Null if no partner
    // fits.
    static std::shared_ptr<K> knobOfPartner(const ParamSite& site, int dimension);
    // `read` is called with the knob and a dimension of the knob, not an index into `values`.
    template <typename Read>
    OfxStatus readEach(Values& values, Read read) const;
};

using OfxIntegerInstance = OfxNumericInstance<KnobInt, 1>;
using OfxInteger2DInstance = OfxNumericInstance<KnobInt, 2>;
using OfxInteger3DInstance = OfxNumericInstance<KnobInt, 3>;
using OfxDoubleInstance = OfxNumericInstance<KnobDouble, 1>;
using OfxDouble2DInstance = OfxNumericInstance<KnobDouble, 2>;
using OfxDouble3DInstance = OfxNumericInstance<KnobDouble, 3>;
using OfxRGBInstance = OfxNumericInstance<KnobColor, 3>;
using OfxRGBAInstance = OfxNumericInstance<KnobColor, 4>;

// Keeps other sources from instantiating the members, whose bodies they cannot see. The list has
// to match the one in the source file.
extern template class OfxNumericInstance<KnobInt, 1>;
extern template class OfxNumericInstance<KnobInt, 2>;
extern template class OfxNumericInstance<KnobInt, 3>;
extern template class OfxNumericInstance<KnobDouble, 1>;
extern template class OfxNumericInstance<KnobDouble, 2>;
extern template class OfxNumericInstance<KnobDouble, 3>;
extern template class OfxNumericInstance<KnobColor, 3>;
extern template class OfxNumericInstance<KnobColor, 4>;

}  // namespace Ombrix
