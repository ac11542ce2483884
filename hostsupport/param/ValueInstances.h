#pragma once

#include <array>

#include "hostsupport/param/Instance.h"

/// These classes turn the suite's variable arguments into typed calls, which the host's subclasses answer. A NaN time
/// is refused with kOfxStatErrValue, and a null place for a value with kOfxStatErrBadHandle.
namespace OFX::Host::Param {

/// A parameter of N numbers. The plug-in's storage is written only when the answer is kOfxStatOK.
template <class T, size_t N>
class NumericInstance : public Instance, public KeyframeParam {
public:
    using Values = std::array<T, N>;
    using Instance::Instance;

    virtual OfxStatus get(Values& values) = 0;
    /// A parameter of one double judges a NaN time itself.
    virtual OfxStatus get(OfxTime time, Values& values) = 0;
    virtual OfxStatus set(const Values& values) = 0;
    virtual OfxStatus set(OfxTime time, const Values& values) = 0;

    /// By default kOfxStatErrUnsupported for a single integer, and kOfxStatErrMissingHostFeature for the others.
    virtual OfxStatus derive(OfxTime time, Values& values);
    virtual OfxStatus integrate(OfxTime time1, OfxTime time2, Values& values);

    OfxStatus getV(va_list args) override;
    OfxStatus getV(OfxTime time, va_list args) override;
    OfxStatus setV(va_list args) override;
    OfxStatus setV(OfxTime time, va_list args) override;
    OfxStatus deriveV(OfxTime time, va_list args) override;
    OfxStatus integrateV(OfxTime time1, OfxTime time2, va_list args) override;
};

using IntegerInstance = NumericInstance<int, 1>;
using Integer2DInstance = NumericInstance<int, 2>;
using Integer3DInstance = NumericInstance<int, 3>;
using DoubleInstance = NumericInstance<double, 1>;
using Double2DInstance = NumericInstance<double, 2>;
using Double3DInstance = NumericInstance<double, 3>;
using RGBInstance = NumericInstance<double, 3>;
using RGBAInstance = NumericInstance<double, 4>;

/// A parameter that the plug-in sees as one int, and that has no derivative.
template <class T>
class DiscreteInstance : public Instance, public KeyframeParam {
public:
    using Instance::Instance;

    virtual OfxStatus get(T& value) = 0;
    virtual OfxStatus get(OfxTime time, T& value) = 0;
    virtual OfxStatus set(T value) = 0;
    virtual OfxStatus set(OfxTime time, T value) = 0;

    OfxStatus getV(va_list args) override;
    OfxStatus getV(OfxTime time, va_list args) override;
    OfxStatus setV(va_list args) override;
    OfxStatus setV(OfxTime time, va_list args) override;
};

using BooleanInstance = DiscreteInstance<bool>;

class ChoiceInstance : public DiscreteInstance<int> {
public:
    ChoiceInstance(Descriptor& descriptor, SetInstance* set);

    /// Called after options were written: with the index of a single one, or with the count of a whole list.
    virtual void setOption(int indexOrCount);

    void notify(const std::string& name, bool singleValue, int indexOrCount) override;
};

/// Reads go through one buffer, which the next read overwrites. A host that reads on several threads replaces the two
/// `getV`.
class StringInstance : public Instance, public KeyframeParam {
public:
    using Instance::Instance;

    virtual OfxStatus get(std::string& value) = 0;
    virtual OfxStatus get(OfxTime time, std::string& value) = 0;
    virtual OfxStatus set(const char* value) = 0;
    virtual OfxStatus set(OfxTime time, const char* value) = 0;

    OfxStatus getV(va_list args) override;
    OfxStatus getV(OfxTime time, va_list args) override;
    OfxStatus setV(va_list args) override;
    OfxStatus setV(OfxTime time, va_list args) override;

private:
    std::string _readBuffer;
};

class CustomInstance : public StringInstance {
public:
    using StringInstance::StringInstance;
};

}  // namespace OFX::Host::Param
