#pragma once

#include <string>
#include <string_view>
#include <vector>

class QString;

/// UTF-8 texts and paths. Nothing here depends on the locale.
namespace Ombrix::StrUtils {

constexpr bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

/// ASCII letters only.
constexpr bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

/// ASCII white space only.
constexpr bool isSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

constexpr bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

constexpr bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

/// Only ASCII letters have a case.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

/// `text` without the white space at its ends.
std::string_view trimmed(std::string_view text);

/// Whether `text` is well-formed UTF-8 with no ASCII control character but tab, line feed and carriage return.
bool is_utf8(const char* text);

// One wide character for each code point. A conversion stops at a NUL and at whatever is not valid.
std::wstring utf8_to_utf16(const std::string& text);
std::string utf16_to_utf8(const std::wstring& text);

/// Drops repeated and final slashes and "." segments, and resolves ".." where it can, without looking at the disk.
/// A final ".." does not take away the only segment of a relative path.
std::string cleanPath(const std::string& path);

inline std::string toNativeSeparators(const std::string& path) {
    return path;
}

inline std::string fromNativeSeparators(const std::string& path) {
    return path;
}

/// Appends "/" unless `path` already ends with one; an empty path becomes "/".
void ensureLastPathSeparator(QString& path);

/// Leaves out empty pieces.
std::vector<std::string> split(std::string_view text, char separator);
std::string join(const std::vector<std::string>& pieces, char separator);

}  // namespace Ombrix::StrUtils
