#include "hostsupport/property/Set.h"

#include <algorithm>
#include <cmath>

namespace OFX::Host::Property {
namespace {

template <class Properties>
auto placeOf(Properties& properties, std::string_view name) {
    return std::lower_bound(properties.begin(), properties.end(), name,
                            [](const auto& property, std::string_view key) { return property->getName() < key; });
}

double refuseNaN(double value) {
    if (std::isnan(value)) throw Exception(kOfxStatErrValue);
    return value;
}

void refuseNaN(const double* values, int count) {
    for (int i = 0; i < count; ++i) refuseNaN(values[i]);
}

/// Runs an access whose failure, a bad index or a hook's refusal, means "no value" to the set's accessors.
template <class Access>
void leniently(Access access) {
    try {
        access();
    } catch (const std::exception&) {
    }
}

template <class V>
typename V::ReturnType read(const Set& set, std::string_view name, int index) {
    try {
        const auto* property = set.fetchTypedProperty<V>(name, true);
        return property ? property->getValue(index) : V::kEmpty;
    } catch (const std::exception&) {
        return V::kEmpty;
    }
}

template <class V>
void readN(const Set& set, std::string_view name, typename V::ApiType* values, int count) {
    if (const auto* property = set.fetchTypedProperty<V>(name, true))
        leniently([&] { property->getValueN(values, count); });
}

template <class V>
typename V::Type readRaw(const Set& set, std::string_view name, int index) {
    const auto* property = set.fetchTypedProperty<V>(name, true);
    return property && static_cast<size_t>(index) < property->getValues().size() ? property->getValueRaw(index)
                                                                                 : V::kEmpty;
}

template <class V>
void write(Set& set, std::string_view name, typename V::Type value, int index) {
    if (auto* property = set.fetchTypedProperty<V>(name))
        leniently([&] { property->setValue(std::move(value), index); });
}

template <class V>
void writeN(Set& set, std::string_view name, const typename V::ApiType* values, int count) {
    if (auto* property = set.fetchTypedProperty<V>(name)) leniently([&] { property->setValueN(values, count); });
}

}  // namespace

std::ptrdiff_t Set::magicOffset() {
    static const std::ptrdiff_t offset = [] {
        const Set probe;
        return reinterpret_cast<const char*>(&probe._magic) - reinterpret_cast<const char*>(&probe);
    }();
    return offset;
}

Set::Set(PropSpecs table) {
    addProperties(table);
}

Set::Set(Set&& other) noexcept : _properties(std::move(other._properties)), _chainedSet(other._chainedSet) {}

Set::Set(const Set& other) {
    _properties.reserve(other._properties.size());
    for (const auto& property : other._properties) _properties.push_back(property->deepCopy());
}

void Set::addProperties(PropSpecs table) {
    for (const PropSpec& spec : table) createProperty(spec);
}

void Set::createProperty(const PropSpec& spec) {
    if (fetchProperty(spec.name)) return;
    if (auto property = makeProperty(spec)) addProperty(std::move(property));
}

void Set::addProperty(std::unique_ptr<Property> property) {
    const auto place = placeOf(_properties, property->getName());
    if (place != _properties.end() && (*place)->getName() == property->getName()) {
        *place = std::move(property);
    } else {
        _properties.insert(place, std::move(property));
    }
}

void Set::setGetHook(std::string_view name, GetHook* hook) {
    if (Property* property = fetchProperty(name)) property->setGetHook(hook);
}

void Set::addNotifyHook(std::string_view name, NotifyHook* hook) {
    if (Property* property = fetchProperty(name)) property->addNotifyHook(hook);
}

std::atomic<std::uint32_t>& Set::hintFor(std::string_view name) const {
    // Names share long prefixes: their length and last letters tell them apart better.
    const std::size_t size = name.size();
    const unsigned char last = size > 0 ? static_cast<unsigned char>(name[size - 1]) : 0;
    const unsigned char before = size > 1 ? static_cast<unsigned char>(name[size - 2]) : 0;
    return _hints[(size * 7 + last * 3 + before) % _hints.size()];
}

Property* Set::fetchProperty(std::string_view name, bool followChain) const {
    std::atomic<std::uint32_t>& hint = hintFor(name);
    const std::uint32_t hinted = hint.load(std::memory_order_relaxed);
    if (hinted < _properties.size() && _properties[hinted]->getName() == name) return _properties[hinted].get();
    const auto place = placeOf(_properties, name);
    if (place != _properties.end() && (*place)->getName() == name) {
        hint.store(static_cast<std::uint32_t>(place - _properties.begin()), std::memory_order_relaxed);
        return place->get();
    }
    return followChain && _chainedSet ? _chainedSet->fetchProperty(name, true) : nullptr;
}

Int* Set::fetchIntProperty(std::string_view name, bool followChain) const {
    return fetchTypedProperty<IntValue>(name, followChain);
}

Double* Set::fetchDoubleProperty(std::string_view name, bool followChain) const {
    return fetchTypedProperty<DoubleValue>(name, followChain);
}

String* Set::fetchStringProperty(std::string_view name, bool followChain) const {
    return fetchTypedProperty<StringValue>(name, followChain);
}

Pointer* Set::fetchPointerProperty(std::string_view name, bool followChain) const {
    return fetchTypedProperty<PointerValue>(name, followChain);
}

int Set::getIntProperty(std::string_view name, int index) const {
    return read<IntValue>(*this, name, index);
}

double Set::getDoubleProperty(std::string_view name, int index) const {
    return refuseNaN(read<DoubleValue>(*this, name, index));
}

const std::string& Set::getStringProperty(std::string_view name, int index) const {
    return read<StringValue>(*this, name, index);
}

void* Set::getPointerProperty(std::string_view name, int index) const {
    return read<PointerValue>(*this, name, index);
}

void Set::getIntPropertyN(std::string_view name, int* values, int count) const {
    readN<IntValue>(*this, name, values, count);
}

void Set::getDoublePropertyN(std::string_view name, double* values, int count) const {
    readN<DoubleValue>(*this, name, values, count);
    refuseNaN(values, count);
}

int Set::getIntPropertyRaw(std::string_view name, int index) const {
    return readRaw<IntValue>(*this, name, index);
}

double Set::getDoublePropertyRaw(std::string_view name, int index) const {
    return refuseNaN(readRaw<DoubleValue>(*this, name, index));
}

const std::string& Set::getStringPropertyRaw(std::string_view name, int index) const {
    const String* property = fetchStringProperty(name, true);
    return property ? property->getValueRaw(index) : StringValue::kEmpty;
}

void* Set::getPointerPropertyRaw(std::string_view name, int index) const {
    return readRaw<PointerValue>(*this, name, index);
}

const std::vector<std::string>& Set::getStringValues(std::string_view name) const {
    static const std::vector<std::string> none;
    const String* property = fetchStringProperty(name, true);
    return property ? property->getValues() : none;
}

const std::string& Set::firstNonEmptyString(std::initializer_list<std::string_view> names) const {
    for (std::string_view name : names) {
        const std::string& value = getStringProperty(name);
        if (!value.empty()) return value;
    }
    return StringValue::kEmpty;
}

int Set::findStringPropValueIndex(std::string_view name, std::string_view text) const {
    const auto& values = getStringValues(name);
    const auto found = std::find(values.begin(), values.end(), text);
    return found == values.end() ? -1 : static_cast<int>(found - values.begin());
}

int Set::getDimension(std::string_view name) const {
    const Property* property = fetchProperty(name, true);
    return property ? property->getDimension() : 0;
}

void Set::setIntProperty(std::string_view name, int value, int index) {
    write<IntValue>(*this, name, value, index);
}

void Set::setDoubleProperty(std::string_view name, double value, int index) {
    write<DoubleValue>(*this, name, refuseNaN(value), index);
}

void Set::setStringProperty(std::string_view name, std::string value, int index) {
    write<StringValue>(*this, name, std::move(value), index);
}

void Set::setPointerProperty(std::string_view name, void* value, int index) {
    write<PointerValue>(*this, name, value, index);
}

void Set::setIntPropertyN(std::string_view name, const int* values, int count) {
    writeN<IntValue>(*this, name, values, count);
}

void Set::setDoublePropertyN(std::string_view name, const double* values, int count) {
    refuseNaN(values, count);
    writeN<DoubleValue>(*this, name, values, count);
}

void Set::setDoubles(std::string_view name, std::initializer_list<double> values) {
    setDoublePropertyN(name, values.begin(), static_cast<int>(values.size()));
}

void Set::setPoint(std::string_view name, const OfxPointD& point) {
    setDoubles(name, {point.x, point.y});
}

void Set::setRect(std::string_view name, const OfxRectI& rect) {
    const int values[] = {rect.x1, rect.y1, rect.x2, rect.y2};
    setIntPropertyN(name, values, 4);
}

void Set::setRect(std::string_view name, const OfxRectD& rect) {
    setDoubles(name, {rect.x1, rect.y1, rect.x2, rect.y2});
}

OfxRectI Set::getRectI(std::string_view name) const {
    int values[4] = {};
    getIntPropertyN(name, values, 4);
    return {values[0], values[1], values[2], values[3]};
}

OfxRectD Set::getRectD(std::string_view name) const {
    double values[4] = {};
    getDoublePropertyN(name, values, 4);
    return {values[0], values[1], values[2], values[3]};
}

}  // namespace OFX::Host::Property
