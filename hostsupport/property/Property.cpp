#include "hostsupport/property/Property.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "hostsupport/property/NumberText.h"

namespace OFX::Host::Property {
namespace {

template <class V>
typename V::ReturnType askHook(const GetHook& hook, const std::string& name, int index) {
    if constexpr (V::kType == eInt) return hook.getIntProperty(name, index);
    if constexpr (V::kType == eDouble) return hook.getDoubleProperty(name, index);
    if constexpr (V::kType == eString) return hook.getStringProperty(name, index);
    if constexpr (V::kType == ePointer) return hook.getPointerProperty(name, index);
}

template <class V>
void askHookN(const GetHook& hook, const std::string& name, typename V::ApiType* values, int count) {
    if constexpr (V::kType == eInt) hook.getIntPropertyN(name, values, count);
    if constexpr (V::kType == eDouble) hook.getDoublePropertyN(name, values, count);
    if constexpr (V::kType == eString) hook.getStringPropertyN(name, values, count);
    if constexpr (V::kType == ePointer) hook.getPointerPropertyN(name, values, count);
}

template <class V>
typename V::Type fromText(const char* text) {
    if (!text) return V::kEmpty;
    if constexpr (V::kType == eString) return text;
    if constexpr (V::kType == eInt || V::kType == eDouble) return leadingNumber<typename V::Type>(text);
    return V::kEmpty;
}

template <class... Arguments>
std::string numberText(Arguments... arguments) {
    char text[32];
    return {text, std::to_chars(text, std::end(text), arguments...).ptr};
}

std::string toText(int value) {
    return numberText(value);
}
std::string toText(double value) {
    return numberText(value, std::chars_format::general, 6);
}
std::string toText(const std::string& value) {
    return value;
}
std::string toText(void* value) {
    return "0x" + numberText(reinterpret_cast<uintptr_t>(value), 16);
}

template <class V>
std::unique_ptr<Property> makeTyped(const PropSpec& spec) {
    return std::make_unique<PropertyTemplate<V>>(spec.name, spec.dimension, fromText<V>(spec.defaultValue));
}

}  // namespace

const char* Exception::what() const noexcept {
    static constexpr const char* names[] = {"kOfxStatOK",
                                            "kOfxStatFailed",
                                            "kOfxStatErrFatal",
                                            "kOfxStatErrUnknown",
                                            "kOfxStatErrMissingHostFeature",
                                            "kOfxStatErrUnsupported",
                                            "kOfxStatErrExists",
                                            "kOfxStatErrFormat",
                                            "kOfxStatErrMemory",
                                            "kOfxStatErrBadHandle",
                                            "kOfxStatErrBadIndex",
                                            "kOfxStatErrValue",
                                            "kOfxStatReplyYes",
                                            "kOfxStatReplyNo",
                                            "kOfxStatReplyDefault"};
    return static_cast<size_t>(_status) < std::size(names) ? names[_status] : "unknown OpenFX status";
}

const std::string& GetHook::getStringProperty(const std::string&, int) const {
    return StringValue::kEmpty;
}

void GetHook::getStringPropertyN(const std::string& name, const char** values, int count) const {
    for (int i = 0; i < count; ++i) values[i] = getStringProperty(name, i).c_str();
}

int GetHook::getIntProperty(const std::string&, int) const {
    return 0;
}

void GetHook::getIntPropertyN(const std::string&, int* values, int count) const {
    std::fill_n(values, count, 0);
}

double GetHook::getDoubleProperty(const std::string&, int) const {
    return 0;
}

void GetHook::getDoublePropertyN(const std::string&, double* values, int count) const {
    std::fill_n(values, count, 0);
}

void* GetHook::getPointerProperty(const std::string&, int) const {
    return nullptr;
}

void GetHook::getPointerPropertyN(const std::string&, void** values, int count) const {
    std::fill_n(values, count, nullptr);
}

int GetHook::getDimension(const std::string&) const {
    return 0;
}

void GetHook::reset(const std::string&) {}

Property::Property(std::string name, TypeEnum type, int dimension)
    : _name(std::move(name)), _type(type), _dimension(std::max(dimension, 0)) {}

void Property::notify(bool singleValue, int indexOrCount) {
    for (NotifyHook* hook : _notifyHooks) hook->notify(_name, singleValue, indexOrCount);
}

template <class V>
PropertyTemplate<V>::PropertyTemplate(std::string name, int dimension, Type defaultValue)
    : Property(std::move(name), V::kType, dimension),
      _default(std::move(defaultValue)),
      _values(getFixedDimension(), _default) {}

template <class V>
auto PropertyTemplate<V>::getValue(int index) const -> ReturnType {
    return getGetHook() ? askHook<V>(*getGetHook(), getName(), index) : getValueRaw(index);
}

template <class V>
auto PropertyTemplate<V>::getValueRaw(int index) const -> ReturnType {
    if (index < 0 || index >= size()) throw Exception(kOfxStatErrBadIndex);
    return _values[index];
}

template <class V>
void PropertyTemplate<V>::getValueN(ApiType* values, int count) const {
    if (getGetHook()) {
        askHookN<V>(*getGetHook(), getName(), values, count);
    } else {
        getValueNRaw(values, count);
    }
}

template <class V>
void PropertyTemplate<V>::getValueNRaw(ApiType* values, int count) const {
    for (int i = 0; i < std::min(count, size()); ++i) values[i] = V::toApi(_values[i]);
}

template <class V>
void PropertyTemplate<V>::setValue(Type value, int index) {
    if (index < 0 || (getFixedDimension() > 0 && index >= size())) throw Exception(kOfxStatErrBadIndex);
    if (index >= size()) _values.resize(static_cast<size_t>(index) + 1);
    _values[index] = std::move(value);
    notify(true, index);
}

template <class V>
void PropertyTemplate<V>::setValueN(const ApiType* values, int count) {
    const bool fixed = getFixedDimension() > 0;
    if (count < 0) throw Exception(kOfxStatErrValue);
    if (fixed && count > size()) throw Exception(kOfxStatErrBadIndex);

    if constexpr (V::kType == eString) {
        // The texts may be this property's own, as a plug-in read them, so all are copied before any is replaced.
        std::vector<std::string> copies(values, values + count);
        if (!fixed) _values.resize(count);
        std::move(copies.begin(), copies.end(), _values.begin());
    } else {
        if (!fixed) _values.resize(count);
        std::copy_n(values, count, _values.begin());
    }
    notify(false, count);
}

template <class V>
std::unique_ptr<Property> PropertyTemplate<V>::deepCopy() const {
    auto copy = std::make_unique<PropertyTemplate>(getName(), getFixedDimension(), _default);
    copy->_values = _values;
    return copy;
}

template <class V>
int PropertyTemplate<V>::getDimension() const {
    return getFixedDimension() == 0 && getGetHook() ? getGetHook()->getDimension(getName()) : size();
}

template <class V>
void PropertyTemplate<V>::reset() {
    if (GetHook* hook = getGetHook()) {
        hook->reset(getName());
        _values.resize(getDimension());
        for (int i = 0; i < size(); ++i) _values[i] = askHook<V>(*hook, getName(), i);
    } else {
        _values.assign(getFixedDimension(), _default);
        notify(false, size());
    }
}

template <class V>
std::string PropertyTemplate<V>::getStringValue(int index) const {
    return toText(getValueRaw(index));
}

template <class V>
void PropertyTemplate<V>::setStringValue(const char* text, int index) {
    setValue(fromText<V>(text), index);
}

template class PropertyTemplate<IntValue>;
template class PropertyTemplate<DoubleValue>;
template class PropertyTemplate<StringValue>;
template class PropertyTemplate<PointerValue>;

std::unique_ptr<Property> makeProperty(const PropSpec& spec) {
    switch (spec.type) {
        case eInt:
            return makeTyped<IntValue>(spec);
        case eDouble:
            return makeTyped<DoubleValue>(spec);
        case eString:
            return makeTyped<StringValue>(spec);
        case ePointer:
            return makeTyped<PointerValue>(spec);
    }
    return nullptr;
}

}  // namespace OFX::Host::Property
