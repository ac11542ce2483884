/*
 * Checks and converts UTF-8 and tidies paths by their text alone. Both the check and the decoder
 * read through readCodePoint, which moves the caller's pointer on and accepts one encoding per
 * character; the encoder takes its byte counts from the same continuationBytesOf. cleanPath cuts a
 * path with split, resolves the segments on a stack and puts them together again with join.
 */
#include "engine/base/text/StrUtils.h"

#include <QString>
#include <algorithm>
#include <optional>

namespace Ombrix::StrUtils {
namespace {

bool isScalarValue(char32_t codePoint) {
    return codePoint <= 0x10FFFF && (codePoint < 0xD800 || codePoint > 0xDFFF);
}

int continuationBytesOf(char32_t codePoint) {
    // Each comparison that holds adds one: U+20AC gives 1 + 1 + 0 = 2, so it takes three bytes in
    // all.
    return (codePoint >= 0x80) + (codePoint >= 0x800) + (codePoint >= 0x10000);
}

/// Reads one character of a NUL-terminated text; nothing when it is malformed.
std::optional<char32_t> readCodePoint(const char*& text) {
    const auto lead = static_cast<unsigned char>(*text++);
    if (lead < 0x80) return lead;
    if (lead < 0xC0 || lead >= 0xF8) return std::nullopt;

    const int continuationBytes = lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    // The mask keeps the payload of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three
    // continuation bytes.
    char32_t codePoint = lead & (0x3F >> continuationBytes);
    for (int i = 0; i < continuationBytes; ++i, ++text) {
        // A NUL fails this test too, so a sequence cut short by the end of the text is not read
        // past it.
        if ((*text & 0xC0) != 0x80) return std::nullopt;
        codePoint = codePoint << 6 | (*text & 0x3F);
    }
    // The count check refuses overlong forms: C0 80 decodes to 0, which needs no continuation byte
    // but came with one.
    if (!isScalarValue(codePoint) || continuationBytesOf(codePoint) != continuationBytes) return std::nullopt;
    return codePoint;
}

bool isControl(char32_t codePoint) {
    return codePoint == 0x7F || (codePoint < 0x20 && codePoint != '\t' && codePoint != '\n' && codePoint != '\r');
}

}  // namespace

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) { return lower(x) == lower(y); });
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

bool is_utf8(const char* text) {
    if (!text) return false;
    while (*text) {
        const auto codePoint = readCodePoint(text);
        if (!codePoint || isControl(*codePoint)) return false;
    }
    return true;
}

std::wstring utf8_to_utf16(const std::string& text) {
    std::wstring wide;
    for (const char* next = text.c_str(); *next;) {
        const auto codePoint = readCodePoint(next);
        if (!codePoint) break;
        wide += static_cast<wchar_t>(*codePoint);
    }
    return wide;
}

std::string utf16_to_utf8(const std::wstring& text) {
    constexpr unsigned kLeadMarks[] = {0x00, 0xC0, 0xE0, 0xF0};
    std::string bytes;
    for (const wchar_t character : text) {
        const auto codePoint = static_cast<char32_t>(character);
        if (codePoint == 0 || !isScalarValue(codePoint)) break;
        int remaining = continuationBytesOf(codePoint);
        // For U+20AC, remaining is 2: the lead byte is 0xE0 | 0x2 = E2, and the loop below adds 82
        // and AC.
        bytes += static_cast<char>(kLeadMarks[remaining] | codePoint >> 6 * remaining);
        while (remaining-- > 0) bytes += static_cast<char>(0x80 | (codePoint >> 6 * remaining & 0x3F));
    }
    return bytes;
}

std::string cleanPath(const std::string& path) {
    if (path.empty()) return path;
    const bool isAbsolute = path.front() == '/';
    const std::vector<std::string> segments = split(path, '/');

    std::vector<std::string> kept;
    for (const std::string& segment : segments) {
        // The last segment is known by its address, since its text may occur earlier too. So
        // "a/../b" becomes "b" and "a/b/.." becomes "a", but "a/.." stays.
        const std::size_t needed = !isAbsolute && &segment == &segments.back() ? 2 : 1;
        // A ".." with nothing to remove is kept, even right after the root: "/../a" stays as it
        // is.
        if (segment == ".." && kept.size() >= needed && kept.back() != "..") {
            kept.pop_back();
        } else if (segment != ".") {
            kept.push_back(segment);
        }
    }
    if (isAbsolute) return '/' + join(kept, '/');
    return kept.empty() ? "." : join(kept, '/');
}

std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find(separator, start), text.size());
        if (end > start) pieces.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

std::string join(const std::vector<std::string>& pieces, char separator) {
    std::string text;
    for (const std::string& piece : pieces) {
        // Compares addresses, because a later piece equal to the first still needs its separator.
        if (&piece != &pieces.front()) text += separator;
        text += piece;
    }
    return text;
}

void ensureLastPathSeparator(QString& path) {
    if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
}

}  // namespace Ombrix::StrUtils
