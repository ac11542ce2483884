#pragma once

#include <ostream>
#include <string_view>

#include "hostsupport/loading/PluginAPICache.h"
#include "hostsupport/property/Set.h"

namespace OFX::Host::APICache {

/// `name="value" `. The result is always well-formed: what XML cannot hold becomes U+FFFD.
std::string xmlAttribute(std::string_view name, std::string_view value);
std::string xmlAttribute(std::string_view name, int64_t value);

/// Empty when the attribute is missing.
const std::string& attributeText(const XmlAttributes& attributes, const std::string& name);

/// Pointer properties are left out.
void propertySetXMLWrite(std::ostream& os, const Property::Set& set, int indent);
void propertyXMLWrite(std::ostream& os, const Property::Set& set, const std::string& name, int indent);

/// Applies a `property` element, which sets `currentProperty`, or a `value` element, which writes to it.
void propertySetXMLRead(const std::string& element, const XmlAttributes& attributes, Property::Set& set,
                        Property::Property*& currentProperty);

}  // namespace OFX::Host::APICache
