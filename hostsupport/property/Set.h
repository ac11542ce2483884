#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "hostsupport/property/Property.h"

namespace OFX::Host::Property {

using PropSpecs = std::initializer_list<PropSpec>;

/// What a plug-in sees of any object of the API. Takes no lock.
///
/// Reads that miss a name continue in the chained set; writes never do. The typed accessors are lenient: a missing
/// name, another type or a bad index reads as the empty value and writes nothing. Only a NaN, read or written,
/// throws (kOfxStatErrValue).
///
/// Copying a set is cheaper than building it from a table, so code that runs for each tile copies a static one.
class Set {
public:
    Set() = default;
    Set(PropSpecs table);

    /// Copies the values, but neither the hooks nor the chain.
    Set(const Set& other);
    Set(Set&& other) noexcept;
    Set& operator=(const Set&) = delete;
    virtual ~Set() = default;

    OfxPropertySetHandle getHandle() const { return reinterpret_cast<OfxPropertySetHandle>(const_cast<Set*>(this)); }

    /// Null when the handle is null or is not that of a set. A plug-in may pass the address of anything, so the tag
    /// is read as plain bytes before the address is taken for a set.
    static Set* fromHandle(OfxPropertySetHandle handle) {
        if (!handle) return nullptr;
        int tag = 0;
        std::memcpy(&tag, reinterpret_cast<const char*>(handle) + magicOffset(), sizeof tag);
        return tag == kMagic ? reinterpret_cast<Set*>(handle) : nullptr;
    }

    /// These leave an existing property of the same name as it is.
    void addProperties(PropSpecs table);
    void createProperty(const PropSpec& spec);

    /// Replaces an existing property of the same name.
    void addProperty(std::unique_ptr<Property> property);

    /// In the byte order of their names.
    const std::vector<std::unique_ptr<Property>>& getProperties() const { return _properties; }

    /// The hooks and the chained set must outlive every use of this set. A missing name is ignored.
    void setGetHook(std::string_view name, GetHook* hook);
    void addNotifyHook(std::string_view name, NotifyHook* hook);
    void setChainedSet(const Set* set) { _chainedSet = set; }

    Property* fetchProperty(std::string_view name, bool followChain = false) const;

    /// Null also when the property has another type.
    template <class V>
    PropertyTemplate<V>* fetchTypedProperty(std::string_view name, bool followChain = false) const {
        Property* property = fetchProperty(name, followChain);
        return property && property->getType() == V::kType ? static_cast<PropertyTemplate<V>*>(property) : nullptr;
    }
    Int* fetchIntProperty(std::string_view name, bool followChain = false) const;
    Double* fetchDoubleProperty(std::string_view name, bool followChain = false) const;
    String* fetchStringProperty(std::string_view name, bool followChain = false) const;
    Pointer* fetchPointerProperty(std::string_view name, bool followChain = false) const;

    int getIntProperty(std::string_view name, int index = 0) const;
    double getDoubleProperty(std::string_view name, int index = 0) const;
    const std::string& getStringProperty(std::string_view name, int index = 0) const;
    void* getPointerProperty(std::string_view name, int index = 0) const;
    void getIntPropertyN(std::string_view name, int* values, int count) const;
    void getDoublePropertyN(std::string_view name, double* values, int count) const;

    /// These ignore the get hook. The string form throws kOfxStatErrBadIndex for an index outside the values.
    int getIntPropertyRaw(std::string_view name, int index = 0) const;
    double getDoublePropertyRaw(std::string_view name, int index = 0) const;
    const std::string& getStringPropertyRaw(std::string_view name, int index = 0) const;
    void* getPointerPropertyRaw(std::string_view name, int index = 0) const;

    /// All the stored values of a string property.
    const std::vector<std::string>& getStringValues(std::string_view name) const;

    /// The first of these string properties that is not empty.
    const std::string& firstNonEmptyString(std::initializer_list<std::string_view> names) const;

    /// The index of the first stored value that equals `text`, or -1.
    int findStringPropValueIndex(std::string_view name, std::string_view text) const;

    /// 0 for a missing name.
    int getDimension(std::string_view name) const;

    void setIntProperty(std::string_view name, int value, int index = 0);
    void setDoubleProperty(std::string_view name, double value, int index = 0);
    void setStringProperty(std::string_view name, std::string value, int index = 0);
    void setPointerProperty(std::string_view name, void* value, int index = 0);
    void setIntPropertyN(std::string_view name, const int* values, int count);
    void setDoublePropertyN(std::string_view name, const double* values, int count);
    void setDoubles(std::string_view name, std::initializer_list<double> values);

    /// Points and rectangles, as two and four values.
    void setPoint(std::string_view name, const OfxPointD& point);
    void setRect(std::string_view name, const OfxRectI& rect);
    void setRect(std::string_view name, const OfxRectD& rect);
    OfxRectI getRectI(std::string_view name) const;
    OfxRectD getRectD(std::string_view name) const;

private:
    static constexpr int kMagic = 0x12082007;
    /// Where the tag lies in a set, in bytes from its start.
    static std::ptrdiff_t magicOffset();

    /// Where a lookup of a name like `name` last found its property.
    std::atomic<std::uint32_t>& hintFor(std::string_view name) const;

    int _magic = kMagic;
    std::vector<std::unique_ptr<Property>> _properties;
    const Set* _chainedSet = nullptr;
    /// Lookups repeat the same few names, and a search through a large set reads many properties that are not in
    /// the cache: the place last found for a name is tried first. Only a hint, checked against the name, so readers
    /// on several threads may overwrite each other's.
    mutable std::array<std::atomic<std::uint32_t>, 16> _hints{};
};

/// Null for no set.
inline OfxPropertySetHandle handleOf(const Set* set) {
    return set ? set->getHandle() : nullptr;
}

}  // namespace OFX::Host::Property
