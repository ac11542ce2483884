/*
 * Writes property sets as XML elements for the plug-in cache file and applies such elements to a
 * set again. On the way out, attribute values pass through escape, which walks the text one UTF-8
 * character at a time. On the way in, the caller hands over one element at a time: a property
 * element leaves its property in currentProperty, and the value elements after it store into that
 * one. The caller keeps currentProperty between calls, so elements must arrive in document order.
 */
#include "hostsupport/loading/CacheXml.h"

#include <algorithm>
#include <iostream>

#include "hostsupport/property/NumberText.h"

namespace OFX::Host::APICache {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

/// No description comes near this many values; a damaged count must not exhaust the memory.
constexpr int kMaxValues = 1 << 20;

/// The length of the UTF-8 character that `text` starts with; 0 when it is malformed or XML forbids it.
size_t xmlCharacterLength(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) return lead >= 0x20 ? 1 : 0;

    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (lead < 0xC0 || lead > 0xF4 || text.size() < length) return 0;
    // The shift leaves the payload bits of the lead byte: five, four or three for lengths 2, 3 and
    // 4. For E2 82 AC the code grows from 0x2 to 0x82 to 0x20AC, and the result is 3.
    char32_t code = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((text[i] & 0xC0) != 0x80) return 0;
        code = code << 6 | (text[i] & 0x3F);
    }
    // Indexed by length, this rejects overlong forms: C1 81 decodes to 0x41, below 0x80, so it
    // counts as malformed.
    constexpr char32_t lowestOfLength[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool forbidden = (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE || code == 0xFFFF || code > 0x10FFFF;
    return code >= lowestOfLength[length] && !forbidden ? length : 0;
}

const char* referenceFor(char c) {
    switch (c) {
        case '"':
            return "&quot;";
        case '&':
            return "&amp;";
        case '\'':
            return "&apos;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        // XML parsers turn a literal tab or line break in an attribute into a space, so these go
        // out as references to survive the round trip.
        case '\t':
            return "&#x9;";
        case '\n':
            return "&#xA;";
        case '\r':
            return "&#xD;";
        case '\x7F':
            return "&#x7F;";
        default:
            return nullptr;
    }
}

std::string escape(std::string_view text) {
    std::string escaped;
    while (!text.empty()) {
        const size_t length = xmlCharacterLength(text);
        if (const char* reference = referenceFor(text[0])) {
            escaped += reference;
        } else {
            escaped += length > 0 ? text.substr(0, length) : kReplacementCharacter;
        }
        // Tabs and line breaks have a reference but length 0, and a malformed byte has length 0
        // too; stepping by at least one keeps the loop moving. A truncated E2 82 at the end thus
        // yields two replacement characters.
        text.remove_prefix(std::max<size_t>(length, 1));
    }
    return escaped;
}

void writeProperty(std::ostream& os, const Property::Property& property, int indent) {
    if (property.getType() == Property::ePointer) return;
    const std::string margin(indent, ' ');
    // The fixed dimension is written, not the current count: an open-ended property is recorded
    // with 0, and the loop below writes as many values as it holds.
    os << margin << "<property " << xmlAttribute("name", property.getName())
       << xmlAttribute("type", Property::gTypeNames[property.getType()])
       << xmlAttribute("dimension", property.getFixedDimension()) << ">\n";
    for (int i = 0; i < property.getDimension(); ++i) {
        os << margin << "  <value " << xmlAttribute("index", i) << xmlAttribute("value", property.getStringValue(i))
           << "/>\n";
    }
    os << margin << "</property>\n";
}

int countAttribute(const XmlAttributes& attributes, const std::string& name) {
    const int count = leadingNumber<int>(attributeText(attributes, name));
    if (count > kMaxValues) throw std::out_of_range("Implausible " + name + " in the cache file");
    return count;
}

Property::Property* readProperty(const XmlAttributes& attributes, Property::Set& set) {
    const std::string& name = attributeText(attributes, "name");
    for (const auto type : {Property::eInt, Property::eDouble, Property::eString, Property::ePointer}) {
        if (attributeText(attributes, "type") == Property::gTypeNames[type]) {
            set.createProperty({name.c_str(), type, countAttribute(attributes, "dimension")});
        }
    }
    // An unknown type creates nothing, so this may be null; value elements that follow are then
    // reported and skipped.
    return set.fetchProperty(name);
}

void readValue(const XmlAttributes& attributes, Property::Property& property) {
    const int index = countAttribute(attributes, "index");
    // A fixed dimension of 2 takes indexes 0 and 1 and drops 2, while 0 leaves the upper end open
    // up to kMaxValues.
    const bool fits = index >= 0 && (property.getFixedDimension() == 0 || index < property.getFixedDimension());
    if (fits && property.getType() != Property::ePointer)
        property.setStringValue(attributeText(attributes, "value").c_str(), index);
}

}  // namespace

std::string xmlAttribute(std::string_view name, std::string_view value) {
    return std::string(name) + "=\"" + escape(value) + "\" ";
}

std::string xmlAttribute(std::string_view name, int64_t value) {
    return xmlAttribute(name, std::to_string(value));
}

const std::string& attributeText(const XmlAttributes& attributes, const std::string& name) {
    const auto found = attributes.find(name);
    return found == attributes.end() ? Property::StringValue::kEmpty : found->second;
}

void propertySetXMLWrite(std::ostream& os, const Property::Set& set, int indent) {
    for (const auto& property : set.getProperties()) writeProperty(os, *property, indent);
}

void propertyXMLWrite(std::ostream& os, const Property::Set& set, const std::string& name, int indent) {
    if (const auto* property = set.fetchProperty(name)) writeProperty(os, *property, indent);
}

void propertySetXMLRead(const std::string& element, const XmlAttributes& attributes, Property::Set& set,
                        Property::Property*& currentProperty) {
    if (element == "property") {
        currentProperty = readProperty(attributes, set);
    } else if (element == "value" && currentProperty) {
        readValue(attributes, *currentProperty);
    } else {
        std::cout << "got unrecognised key " << element << '\n';
    }
}

}  // namespace OFX::Host::APICache
