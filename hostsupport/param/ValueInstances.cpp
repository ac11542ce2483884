/*
 * Translates the variable arguments of the suite's value calls into typed calls on the host's
 * subclass, and its answers back into the plug-in's storage. Reads take pointers from the argument
 * list, check them, let the subclass fill a local value or buffer, and then store the result.
 * Writes take the values themselves and pass them on. The template bodies live here, so the
 * explicit instantiations decide which types of parameter can be linked.
 */
#include "hostsupport/param/ValueInstances.h"

#include <cmath>

namespace OFX::Host::Param {
namespace {

template <class T, size_t N>
std::array<T, N> takeArguments(va_list args) {
    std::array<T, N> arguments;
    // Arguments must be taken in the order in which the plug-in passed them, and T must be the
    // type after C's promotions. That works for int, double and pointers, but a float or bool
    // argument arrives as double or int. The caller's va_list cannot be read further after this.
    for (T& argument : arguments) argument = va_arg(args, T);
    return arguments;
}

/// Takes N places from the plug-in's arguments, and fills them with what `read` gives.
template <class T, size_t N, class Read>
OfxStatus readNumbers(va_list args, Read read) {
    // All places are collected and checked before the subclass is asked. If the second of three
    // pointers is null, the first is not written either and `read` is not called.
    const auto places = takeArguments<T*, N>(args);
    for (T* place : places) {
        if (!place) return kOfxStatErrBadHandle;
    }
    // Starts at zero, so a component that the subclass leaves alone reads as 0 and not as an
    // indeterminate value.
    std::array<T, N> values{};
    const OfxStatus status = read(values);
    if (status == kOfxStatOK) {
        for (size_t i = 0; i < N; ++i) *places[i] = values[i];
    }
    return status;
}

template <class T, class Read>
OfxStatus readDiscrete(va_list args, Read read) {
    int* place = va_arg(args, int*);
    if (!place) return kOfxStatErrBadHandle;
    T value{};
    const OfxStatus status = read(value);
    *place = value;
    return status;
}

template <class Read>
OfxStatus readString(va_list args, const std::string& buffer, Read read) {
    const char** place = va_arg(args, const char**);
    if (!place) return kOfxStatErrBadHandle;
    // The read must come before the pointer is taken, because assigning to the buffer can move its
    // characters. `buffer` has to be the same string that `read` fills.
    const OfxStatus status = read();
    *place = buffer.c_str();
    return status;
}

template <class T, size_t N>
constexpr OfxStatus kNoCalculus =
    std::is_same_v<T, int>&& N == 1 ? kOfxStatErrUnsupported : kOfxStatErrMissingHostFeature;

}  // namespace

template <class T, size_t N>
OfxStatus NumericInstance<T, N>::derive(OfxTime, Values&) {
    return kNoCalculus<T, N>;
}

template <class T, size_t N>
OfxStatus NumericInstance<T, N>::integrate(OfxTime, OfxTime, Values&) {
    return kNoCalculus<T, N>;
}

template <class T, size_t N>
OfxStatus NumericInstance<T, N>::getV(va_list args) {
    return readNumbers<T, N>(args, [&](Values& values) { return get(values); });
}

template <class T, size_t N>
OfxStatus NumericInstance<T, N>::getV(OfxTime time, va_list args) {
    // For a single double the NaN is passed on to the subclass's get. Its setV, deriveV and
    // integrateV still refuse it.
    if (std::isnan(time) && !std::is_same_v<NumericInstance, DoubleInstance>) return kOfxStatErrValue;
    return readNumbers<T, N>(args, [&](Values& values) { return get(time, values); });
}

template <class T, size_t N>
OfxStatus NumericInstance<T, N>::setV(va_list args) {
    // The values go to the subclass as they came, with no check against the parameter's range.
    return set(takeArguments<T, N>(args));
}

template <class T, size_t N>
OfxStatus NumericInstance<T, N>::setV(OfxTime time, va_list args) {
    if (std::isnan(time)) return kOfxStatErrValue;
    return set(time, takeArguments<T, N>(args));
}

template <class T, size_t N>
OfxStatus NumericInstance<T, N>::deriveV(OfxTime time, va_list args) {
    if (std::isnan(time)) return kOfxStatErrValue;
    return readNumbers<T, N>(args, [&](Values& values) { return derive(time, values); });
}

template <class T, size_t N>
OfxStatus NumericInstance<T, N>::integrateV(OfxTime time1, OfxTime time2, va_list args) {
    // One NaN among the two times is enough to refuse the call, before any argument is taken. The
    // order of the times is left to the subclass.
    if (std::isnan(time1) || std::isnan(time2)) return kOfxStatErrValue;
    return readNumbers<T, N>(args, [&](Values& values) { return integrate(time1, time2, values); });
}

// Users of the header see only declarations, so a new combination of type and size needs a line
// here or it will not link. RGBInstance and Double3DInstance are the same type and share the line
// for three doubles.
template class NumericInstance<int, 1>;
template class NumericInstance<int, 2>;
template class NumericInstance<int, 3>;
template class NumericInstance<double, 1>;
template class NumericInstance<double, 2>;
template class NumericInstance<double, 3>;
template class NumericInstance<double, 4>;

template <class T>
OfxStatus DiscreteInstance<T>::getV(va_list args) {
    return readDiscrete<T>(args, [&](T& value) { return get(value); });
}

template <class T>
OfxStatus DiscreteInstance<T>::getV(OfxTime time, va_list args) {
    if (std::isnan(time)) return kOfxStatErrValue;
    return readDiscrete<T>(args, [&](T& value) { return get(time, value); });
}

template <class T>
OfxStatus DiscreteInstance<T>::setV(va_list args) {
    // A bool passed through variable arguments is promoted to int, so int is the type to take for
    // both versions. The cast then makes any nonzero number true for a boolean, while a choice
    // keeps its index: 5 becomes true or stays 5.
    return set(static_cast<T>(va_arg(args, int)));
}

template <class T>
OfxStatus DiscreteInstance<T>::setV(OfxTime time, va_list args) {
    if (std::isnan(time)) return kOfxStatErrValue;
    return set(time, static_cast<T>(va_arg(args, int)));
}

template class DiscreteInstance<bool>;
template class DiscreteInstance<int>;

ChoiceInstance::ChoiceInstance(Descriptor& descriptor, SetInstance* set) : DiscreteInstance(descriptor, set) {
    // Only choices have options, so this hook is registered here and not through the table that
    // all instances share.
    _properties.addNotifyHook(kOfxParamPropChoiceOption, this);
}

void ChoiceInstance::setOption(int) {}

void ChoiceInstance::notify(const std::string& name, bool singleValue, int indexOrCount) {
    Instance::notify(name, singleValue, indexOrCount);
    // singleValue is not passed on, so setOption alone cannot tell an index from a count: 3 may be
    // the fourth option or a list of three.
    if (name == kOfxParamPropChoiceOption) setOption(indexOrCount);
}

OfxStatus StringInstance::getV(va_list args) {
    // The lambda fills the member that readString then points the plug-in to. The text must
    // outlive this call, which a local string would not.
    return readString(args, _readBuffer, [&] { return get(_readBuffer); });
}

OfxStatus StringInstance::getV(OfxTime time, va_list args) {
    if (std::isnan(time)) return kOfxStatErrValue;
    return readString(args, _readBuffer, [&] { return get(time, _readBuffer); });
}

OfxStatus StringInstance::setV(va_list args) {
    const char* text = va_arg(args, const char*);
    // A null text is refused here, so the subclass's set receives a real pointer. An empty text is
    // passed on as a value.
    return text ? set(text) : kOfxStatErrValue;
}

OfxStatus StringInstance::setV(OfxTime time, va_list args) {
    if (std::isnan(time)) return kOfxStatErrValue;
    const char* text = va_arg(args, const char*);
    return text ? set(time, text) : kOfxStatErrValue;
}

}  // namespace OFX::Host::Param
