#pragma once

#include <cstdarg>

#include "hostsupport/property/Set.h"

namespace OFX::Host {

/// The host as every plug-in sees it: a property set, and suites by name. Plug-ins keep its handle, so it must
/// outlive them.
class Host {
public:
    Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;
    virtual ~Host() = default;

    ::OfxHost* getHandle() { return &_host; }
    Property::Set& getProperties() { return _properties; }
    const Property::Set& getProperties() const { return _properties; }

    /// Null for a name or a version that is not served. Any thread.
    virtual const void* fetchSuite(const char* name, int version);

    /// Calls `vmessage`; kOfxStatFailed when that throws.
    OfxStatus message(const char* type, const char* id, const char* format, ...) __attribute__((format(printf, 4, 5)));

    virtual OfxStatus vmessage(const char* type, const char* id, const char* format, va_list args) = 0;
    virtual OfxStatus setPersistentMessage(const char* type, const char* id, const char* format, va_list args) = 0;
    virtual OfxStatus clearPersistentMessage() = 0;

private:
    Property::Set _properties;
    ::OfxHost _host;
};

}  // namespace OFX::Host
