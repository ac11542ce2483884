/*
 * Reads and writes the properties of a set by name. One template per operation is instantiated for
 * the pointer, string, double and int types, and each call goes through withProperty, which
 * resolves the handle, finds the property, runs the operation and turns a property exception into
 * its status. Null arguments are refused along the way.
 */
#include <algorithm>

#include "hostsupport/property/Set.h"
#include "hostsupport/suites/Guard.h"
#include "hostsupport/suites/Suites.h"

namespace OFX::Host::Property {
namespace {

// Decides whether the lookup may follow the chain of sets: a read does, a write is confined to the
// set that was named.
enum class Access { Read, Write };

/// Runs `use` on the named property, of type V or of any type when V is void. Plug-ins probe for optional properties
/// in every render, so a missing one is answered without an exception.
template <class V, class Use>
OfxStatus withProperty(OfxPropertySetHandle handle, const char* name, Access access, Use use) {
    return guarded(kOfxStatErrUnknown, [&] {
        const Set& set = required(Set::fromHandle(handle));
        // requiredText runs when the lambda is created, so a null name is refused before any
        // lookup.
        const auto fetch = [&, key = requiredText(name), followChain = access == Access::Read] {
            if constexpr (std::is_void_v<V>) {
                return set.fetchProperty(key, followChain);
            } else {
                return set.fetchTypedProperty<V>(key, followChain);
            }
        };
        auto* property = fetch();
        if (!property) return kOfxStatErrUnknown;
        // The inner handler keeps the status that the property chose, for a bad index, say. Left
        // to guarded, it would become kOfxStatErrUnknown.
        try {
            use(*property);
        } catch (const Exception& error) {
            return error.getStatus();
        }
        return kOfxStatOK;
    });
}

// An empty list needs no array: count 0 with null passes, count 3 with null answers
// kOfxStatErrBadHandle, and count -1 answers kOfxStatErrValue whatever the pointer.
void checkList(const void* values, int count) {
    if (count < 0) throw Refusal{kOfxStatErrValue};
    if (count > 0 && !values) throw Refusal{kOfxStatErrBadHandle};
}

template <class V>
OfxStatus setOne(OfxPropertySetHandle handle, const char* name, int index, typename V::ApiType value) {
    return withProperty<V>(handle, name, Access::Write, [&](auto& property) {
        // Only texts are checked; for a pointer property null is a value like any other.
        if constexpr (V::kType == eString) requiredText(value);
        property.setValue(value, index);
    });
}

template <class V>
OfxStatus setList(OfxPropertySetHandle handle, const char* name, int count, const typename V::ApiType* values) {
    return withProperty<V>(handle, name, Access::Write, [&](auto& property) {
        checkList(values, count);
        // All texts are checked before the first is stored, so a null in third place leaves the
        // property unchanged. checkList must come first, as it makes the range valid.
        if constexpr (V::kType == eString) std::for_each(values, values + count, requiredText);
        property.setValueN(values, count);
    });
}

template <class V>
OfxStatus getOne(OfxPropertySetHandle handle, const char* name, int index, typename V::ApiType* value) {
    // The right side of the assignment is evaluated first, so a failing getValue leaves *value
    // untouched and its status wins over that of a null `value`.
    return withProperty<V>(handle, name, Access::Read,
                           [&](const auto& property) { required(value) = V::toApi(property.getValue(index)); });
}

template <class V>
OfxStatus getList(OfxPropertySetHandle handle, const char* name, int count, typename V::ApiType* values) {
    return withProperty<V>(handle, name, Access::Read, [&](const auto& property) {
        // Protects getValueN from a negative count and from a null array.
        checkList(values, count);
        property.getValueN(values, count);
    });
}

/// The interface types the texts that it hands out as writable, though they are not.
template <auto Get>
OfxStatus getTexts(OfxPropertySetHandle handle, const char* name, int indexOrCount, char** texts) {
    return Get(handle, name, indexOrCount, const_cast<const char**>(texts));
}

// void accepts a property of any type. As a write it does not follow the chain, so a property
// found only further along answers kOfxStatErrUnknown.
OfxStatus reset(OfxPropertySetHandle handle, const char* name) {
    return withProperty<void>(handle, name, Access::Write, [](Property& property) { property.reset(); });
}

OfxStatus getDimension(OfxPropertySetHandle handle, const char* name, int* count) {
    return withProperty<void>(handle, name, Access::Read,
                              [&](const Property& property) { required(count) = property.getDimension(); });
}

// Positional: single setters, list setters, single getters, list getters, each in the order
// pointer, string, double, int.
constexpr OfxPropertySuiteV1 gSuite = {setOne<PointerValue>,
                                       setOne<StringValue>,
                                       setOne<DoubleValue>,
                                       setOne<IntValue>,
                                       setList<PointerValue>,
                                       setList<StringValue>,
                                       setList<DoubleValue>,
                                       setList<IntValue>,
                                       getOne<PointerValue>,
                                       getTexts<getOne<StringValue>>,
                                       getOne<DoubleValue>,
                                       getOne<IntValue>,
                                       getList<PointerValue>,
                                       getTexts<getList<StringValue>>,
                                       getList<DoubleValue>,
                                       getList<IntValue>,
                                       reset,
                                       getDimension};

}  // namespace

const void* GetSuite(int version) {
    return version == 1 ? &gSuite : nullptr;
}

}  // namespace OFX::Host::Property
