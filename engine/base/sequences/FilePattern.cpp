/*
 * Translates both ways between patterns and file names. For reading, a directory listing or a
 * given list goes name by name through `NameMatcher`, and the frame and view it finds become the
 * keys of the result. For writing, both generating functions run `expandPattern` and differ only
 * in how they treat unknown fields. Matching looks at the bare name alone and puts the pattern's
 * directory in front as it stands, whereas expansion also fills in fields inside the directory.
 */
#include "engine/base/sequences/FilePattern.h"

#include <QString>
#include <algorithm>
#include <climits>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "engine/base/text/StrUtils.h"

namespace Ombrix::FileSequences {
namespace {

using StrUtils::startsWith;

// If `text` has no other characters, the search gives `npos` and `substr` returns all of it.
std::string_view leadingRun(std::string_view text, std::string_view characters) {
    return text.substr(0, text.find_first_not_of(characters));
}

std::string_view leadingDigits(std::string_view text) {
    return leadingRun(text, "0123456789");
}

/// Matches one bare name against one bare pattern, consuming both from the left.
class NameMatcher {
public:
    NameMatcher(std::string_view pattern, std::string_view name) : _pattern(pattern), _name(name) {}

    // Each successful step consumes at least one character on both sides, so the loop ends. Both
    // sides must run out together: "img.##" does not match "img.12.bak".
    bool match() {
        while (!_name.empty() && !_pattern.empty()) {
            if (!matchNext()) return false;
        }
        return _name.empty() && _pattern.empty();
    }

    int frame() const { return _frame; }
    int view() const { return _view == kNotSeen ? 0 : _view; }

private:
    // Cannot be mistaken for a value that was read, since numbers come from digits without a sign.
    static constexpr int kNotSeen = -1;

    // The field kinds are tried before the literal comparison, so a '%' that starts none of them
    // must be met by a '%' in the name. "%04d" has the width "04", which makes a field of 4
    // characters and at least 4 digits; "%d" has no width and asks for at least 1.
    bool matchNext() {
        if (const std::size_t hashes = leadingRun(_pattern, "#").size()) return matchFrame(hashes, hashes);
        if (startsWith(_pattern, "%v") || startsWith(_pattern, "%V")) return matchView(_pattern[1] == 'V');
        if (_pattern.front() == '%') {
            const std::string_view width = leadingDigits(_pattern.substr(1));
            const std::string_view conversion = _pattern.substr(1 + width.size(), 1);
            if (conversion == "d" || conversion == "D") {
                return matchFrame(width.size() + 2, std::max(1, parseNumber(width).value_or(0)));
            }
        }
        return _pattern.front() == _name.front() && advance(1, 1);
    }

    // Takes all the digits at the front of the name, so a literal digit right after the field
    // finds none left. Extra digits are allowed only without a leading zero: "####" accepts "0012"
    // and "12345", but neither "012" nor "012345". A number too large for an int does not match.
    bool matchFrame(std::size_t fieldLength, std::size_t width) {
        const std::string_view digits = leadingDigits(_name);
        if (digits.size() < width || (digits.size() > width && digits.front() == '0')) return false;
        const std::optional<int> frame = parseNumber(digits);
        return frame && agree(_frame, *frame) && advance(fieldLength, digits.size());
    }

    bool matchView(bool longForm) {
        int view = 0;
        std::size_t length = 0;
        return parseViewToken(longForm, _name, 0, &view, &length) && agree(_view, view) && advance(2, length);
    }

    /// A field that appears twice must have one value.
    static bool agree(int& known, int value) {
        // Values are compared, not their text, and all frame fields share one: "##_%d" accepts
        // "07_7".
        if (known == kNotSeen) known = value;
        return known == value;
    }

    // Returns true so that it can close a chain of conditions, which then consumes nothing unless
    // all of them held.
    bool advance(std::size_t inPattern, std::size_t inName) {
        _pattern.remove_prefix(inPattern);
        _name.remove_prefix(inName);
        return true;
    }

    std::string_view _pattern;
    std::string_view _name;
    int _frame = kNotSeen;
    int _view = kNotSeen;
};

/// Everything but directories, with links followed.
std::optional<std::vector<std::string>> listFiles(const std::string& directory) {
    // `error` belongs to the iteration itself: a failure ends the loop, and the part read so far
    // is dropped in favour of no result. `unreadable` concerns one entry, which is merely left
    // out.
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(directory, error), end; entry != end; entry.increment(error)) {
        std::error_code unreadable;
        if (!entry->is_directory(unreadable) && !unreadable) names.push_back(entry->path().filename());
    }
    if (error) return std::nullopt;
    return names;
}

std::string directoryOf(std::string pattern) {
    return removePath(pattern);
}

/// The zeros go before a minus sign too: files on disk are named that way.
std::string paddedFrame(int frame, std::size_t width) {
    // The minus sign counts towards the width: -5 in four places is "00-5". `std::min` keeps the
    // unsigned subtraction from wrapping when the number is wider than the field, so 12345 in four
    // places stays whole.
    const std::string digits = std::to_string(frame);
    return std::string(width - std::min(width, digits.size()), '0') + digits;
}

// Also guarantees the second character that `leadingPrintfField` reads unchecked. Neither half of
// "%%" opens a field, nor does a '%' at the very end.
bool opensPrintfField(const std::string& pattern, std::size_t i) {
    return pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] != '%' && (i == 0 || pattern[i - 1] != '%');
}

/// The field that `text` starts with: two characters, or from "%0" to the next letter or '%'.
std::string_view leadingPrintfField(std::string_view text) {
    // The search starts at 1 to pass over the opening '%'. If nothing ends the field, the length
    // is one too many and `substr` cuts it to the whole text.
    if (text[1] != '0') return text.substr(0, 2);
    const auto last =
        std::find_if(text.begin() + 1, text.end(), [](char c) { return StrUtils::isLetter(c) || c == '%'; });
    return text.substr(0, static_cast<std::size_t>(last - text.begin()) + 1);
}

/// Nothing for a field that has no meaning. `viewName` is null when the view has none.
std::optional<std::string> expandPrintfField(std::string_view field, int frame, const std::string* viewName) {
    // `QString` takes the first character after decoding UTF-8; taking the first byte could split
    // an accented letter. "left" gives "L".
    if (field == "%v") return viewName ? QString::fromStdString(*viewName).left(1).toUpper().toStdString() : "";
    if (field == "%V") return viewName ? *viewName : "%V";
    if (field == "%d") return std::to_string(frame);
    if (!startsWith(field, "%0") || field.back() != 'd') return std::nullopt;

    const std::optional<int> width = parseNumber(leadingDigits(field.substr(1)));
    // Bounds the string of zeros that a pattern can ask for. A width that does not fit an int is
    // refused too.
    if (!width || *width > PATH_MAX) return std::nullopt;
    return paddedFrame(frame, static_cast<std::size_t>(*width));
}

}  // namespace

// `view` and `end` are written on success only. For "view12" at position 4 they become 12 and 10,
// the sum of 4, the word's 4 letters and 2 digits. "view" without a number is no view.
bool parseViewToken(bool longForm, std::string_view name, std::size_t position, int* view, std::size_t* end) {
    constexpr std::pair<std::string_view, int> kStereoViews[] = {{"left", 0}, {"Left", 0}, {"right", 1}, {"Right", 1}};
    constexpr std::string_view kNumberedView = "view";

    // `substr` throws for a start beyond the end, so such a position is pulled back and leaves
    // nothing to read.
    const std::string_view rest = name.substr(std::min(position, name.size()));
    const auto found = [&](int index, std::size_t length) {
        *view = index;
        *end = position + length;
        return true;
    };
    for (const auto& [word, index] : kStereoViews) {
        // The short form reads a single letter even where the whole word stands; the rest of the
        // word is then left for the pattern to match.
        const std::string_view token = longForm ? word : word.substr(0, 1);
        if (startsWith(rest, token)) return found(index, token.size());
    }
    if (!startsWith(rest, kNumberedView)) return false;
    const std::string_view digits = leadingDigits(rest.substr(kNumberedView.size()));
    const std::optional<int> index = parseNumber(digits);
    return index && found(*index, kNumberedView.size() + digits.size());
}

bool filesListFromPattern_fast(const std::string& pattern, const std::vector<std::string>& files,
                               FrameViewFileMap* sequence) {
    if (pattern.empty()) return false;
    std::string barePattern = pattern;
    const std::string directory = removePath(barePattern);
    for (const std::string& file : files) {
        NameMatcher matcher(barePattern, file);
        // Adds to what the map already holds. If two files give the same frame and view, as
        // "a.l.exr" and "a.L.exr" do for "a.%v.exr", the first one stays.
        if (matcher.match()) (*sequence)[matcher.frame()].try_emplace(matcher.view(), directory + file);
    }
    return true;
}

bool filesListFromPattern(const std::string& pattern, FrameViewFileMap* sequence) {
    // The dot makes "/shots/" into "/shots/.", and turns a missing directory into the current one.
    const auto files = listFiles(directoryOf(pattern) + '.');
    return files && filesListFromPattern_fast(pattern, *files, sequence);
}

bool filesListFromPattern_slow(const std::string& pattern, FrameViewFileMap* sequence) {
    return !directoryOf(pattern).empty() && filesListFromPattern(pattern, sequence);
}

// A frame without a file for the view adds nothing, so positions in the result need not line up
// with frame numbers.
std::vector<std::string> sequenceFromPatternToFilesList(const FrameViewFileMap& sequence, int view) {
    std::vector<std::string> files;
    for (const auto& [frame, views] : sequence) {
        for (const auto& [fileView, file] : views) {
            if (view == -1 || fileView == -1 || fileView == view) files.push_back(file);
        }
    }
    return files;
}

namespace {

/// Fills in the fields of `pattern`; a field that has no meaning throws, or stays as it is when `keepUnknown`.
std::string expandPattern(const std::string& pattern, const std::vector<std::string>& viewNames, int frame, int view,
                          bool keepUnknown) {
    // Any index outside the list, negative ones included, means a view without a name.
    const std::string* viewName = view >= 0 && view < static_cast<int>(viewNames.size()) ? &viewNames[view] : nullptr;
    std::string name;
    // `i` moves inside the branches, because a field, a run of hashes and a plain character differ
    // in length.
    for (std::size_t i = 0; i < pattern.size();) {
        const std::string_view rest = std::string_view(pattern).substr(i);
        if (const std::size_t hashes = leadingRun(rest, "#").size()) {
            name += paddedFrame(frame, hashes);
            i += hashes;
        } else if (opensPrintfField(pattern, i)) {
            const std::string_view field = leadingPrintfField(rest);
            if (field.back() == '%') return name.append(rest);
            const auto expanded = expandPrintfField(field, frame, viewName);
            if (!expanded && !keepUnknown) throw std::invalid_argument("Unrecognized pattern: " + pattern);
            // A '%' that opens nothing is an ordinary character; the rest of the field is read again after it.
            if (!expanded) {
                name += pattern[i++];
                continue;
            }
            name += *expanded;
            i += field.size();
        } else {
            name += pattern[i++];
        }
    }
    return name;
}

}  // namespace

// "i.%V.####.exr" with the views "left" and "right", frame 12 and view 1 gives "i.right.0012.exr".
std::string generateFileNameFromPattern(const std::string& pattern, const std::vector<std::string>& viewNames,
                                        int frame, int view) {
    return expandPattern(pattern, viewNames, frame, view, false);
}

std::string fileNameFromPatternKeepingUnknownFields(const std::string& pattern,
                                                    const std::vector<std::string>& viewNames, int frame, int view) {
    return expandPattern(pattern, viewNames, frame, view, true);
}

}  // namespace Ombrix::FileSequences
