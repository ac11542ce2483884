#include "engine/base/text/XmlEscape.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <optional>

#include "engine/base/text/StrUtils.h"

namespace Ombrix {

namespace {

struct Entity {
    char character;
    std::string_view text;
};

constexpr Entity kEntities[] = {{'<', "&lt;"}, {'>', "&gt;"}, {'&', "&amp;"}, {'\'', "&apos;"}, {'"', "&quot;"}};

template <typename Predicate>
std::optional<Entity> findEntity(Predicate matches) {
    const auto found = std::find_if(std::begin(kEntities), std::end(kEntities), matches);
    return found == std::end(kEntities) ? std::nullopt : std::optional(*found);
}

bool isControl(unsigned char byte) {
    return (byte >= 0x01 && byte <= 0x1F) || (byte >= 0x7F && byte <= 0x9F);
}

void appendNumericReference(unsigned char byte, std::string& out) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    out += "&#x";
    if (byte >= 0x10) out += kDigits[byte >> 4];
    out += kDigits[byte & 0xF];
    out += ';';
}

/// The reference at the start of `text`, which begins with "&#".
std::optional<Entity> parseNumericReference(std::string_view text) {
    const bool hexadecimal = text.size() > 2 && (text[2] == 'x' || text[2] == 'X');
    const size_t digits = hexadecimal ? 3 : 2;
    // The reference ends at its digits: a text of many "&#" and no ";" near them (a damaged or crafted value) is read
    // once, not once for each of them.
    unsigned char byte = 0;
    const auto [stop, error] =
        std::from_chars(text.data() + digits, text.data() + text.size(), byte, hexadecimal ? 16 : 10);
    const size_t end = static_cast<size_t>(stop - text.data());
    if (error != std::errc() || end == text.size() || text[end] != ';') return std::nullopt;
    // A NUL is no character of an XML text: the project file, where the table goes, could not hold it.
    if (byte == 0) return std::nullopt;
    return Entity{static_cast<char>(byte), text.substr(0, end + 1)};
}

}  // namespace

std::string escapeXML(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (const auto entity = findEntity([c](const Entity& e) { return e.character == c; })) {
            out += entity->text;
        } else if (isControl(c)) {
            appendNumericReference(c, out);
        } else {
            out += c;
        }
    }
    return out;
}

std::string unescapeXML(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = text.find('&'); at != std::string_view::npos; at = text.find('&')) {
        out += text.substr(0, at);
        text.remove_prefix(at);

        const auto startsText = [text](const Entity& e) { return StrUtils::startsWith(text, e.text); };
        const std::optional<Entity> entity = StrUtils::startsWith(text, "&#")
                                                 ? parseNumericReference(text)
                                                 : findEntity(startsText).value_or(Entity{'&', "&"});
        if (!entity) {
            // A malformed reference stays as it stands; the text after it is still read.
            out += '&';
            text.remove_prefix(1);
            continue;
        }
        out += entity->character;
        text.remove_prefix(entity->text.size());
    }
    return out.append(text);
}

}  // namespace Ombrix
