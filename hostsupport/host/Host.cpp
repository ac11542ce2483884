/*
 * Lets plug-ins, which see a C struct, fetch suites from a C++ host object. The constructor stores
 * `this` in the host's property set, and hostFetchSuite reads it back from the handle to reach the
 * virtual fetchSuite. Exceptions are turned into null or a status before they can reach a plug-in.
 */
#include "hostsupport/host/Host.h"

#include "hostsupport/suites/Guard.h"
#include "hostsupport/suites/Suites.h"

namespace OFX::Host {
namespace {

using Property::eInt, Property::ePointer, Property::eString, Property::Set;

constexpr char kHostPointer[] = "vontra.OfxHostSupportHostPointer";

const void* hostFetchSuite(OfxPropertySetHandle handle, const char* name, int version) {
    try {
        const Set* properties = Set::fromHandle(handle);
        Host* host = properties ? static_cast<Host*>(properties->getPointerProperty(kHostPointer)) : nullptr;
        return host && name ? host->fetchSuite(name, version) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

// Relies on `_properties` being declared before `_host`, so that its handle exists here.
Host::Host() : _host{_properties.getHandle(), hostFetchSuite} {
    _properties.addProperties({
        {kOfxPropAPIVersion, eInt, 0},
        {kOfxPropType, eString, 1, "Host"},
        {kOfxPropName, eString, 1, "UNKNOWN"},
        {kOfxPropLabel, eString, 1, "UNKNOWN"},
        {kOfxPropVersion, eInt, 0},
        {kOfxPropVersionLabel, eString, 1},
        {kHostPointer, ePointer, 0},
    });
    _properties.setPointerProperty(kHostPointer, this);
}

const void* Host::fetchSuite(const char* name, int version) {
    // `name` must not be null, as a string_view cannot be made from null; hostFetchSuite checks it
    // first.
    const std::string_view suite = name;
    if (suite == kOfxPropertySuite) return Property::GetSuite(version);
    if (suite == kOfxMemorySuite) return Memory::GetSuite(version);
    return nullptr;
}

OfxStatus Host::message(const char* type, const char* id, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Catches what vmessage throws, so va_end is still reached.
    const OfxStatus status = guarded(kOfxStatFailed, [&] { return vmessage(type, id, format, args); });
    va_end(args);
    return status;
}

}  // namespace OFX::Host
