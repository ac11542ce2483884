/*
 * Scans the source of an expression as plain text, to rename nodes in it and to find the
 * parameters it reads. forEachWord cuts the text into words, and replaceWords rebuilds it around
 * those that a caller's test accepts. For a word after a dot, objectBefore scans backwards for the
 * object it is read from, and groupAt scans forwards for the arguments of a call. The string views
 * point into the caller's text, so what leaves the file is copied into strings.
 */
#include "engine/knobs/expression/ExpressionText.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>

namespace Ombrix {
namespace {

constexpr std::size_t kNowhere = std::string_view::npos;
/// Stands for the subscript after a call, in place of an argument's position.
constexpr std::size_t kSubscript = kNowhere;

/// Each accessor, with the position of the argument that names a dimension.
const std::map<std::string_view, std::size_t> kAccessors{
    {"getValue", 0},     {"getValueAtTime", 1}, {"getDerivativeAtTime", 1}, {"getIntegrateFromTimeToTime", 2},
    {"get", kSubscript},
};

/// Bytes above 127 belong to the letters of other scripts, which Python allows in identifiers.
bool isWordCharacter(unsigned char c) {
    // The parameter is unsigned because std::isalnum is undefined for negative char values.
    return c > 127 || std::isalnum(c) || c == '_';
}

bool isOneOf(char c, std::string_view characters) {
    return characters.find(c) != kNowhere;
}

/// Calls `visit` with the position and the text of each word.
template <typename Visit>
void forEachWord(std::string_view text, Visit visit) {
    for (std::size_t start = 0; start < text.size(); ++start) {
        std::size_t end = start;
        while (end < text.size() && isWordCharacter(text[end])) ++end;
        if (end > start) visit(start, text.substr(start, end - start));
        // The character at `end` is known not to belong to a word, so the loop's own increment may
        // step over it: "a+b" visits positions 0 and 2.
        start = end;
    }
}

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n";
    // For a text of blanks alone the search gives npos; the min turns that into removing
    // everything, and below npos + 1 wraps to 0, which gives an empty view.
    text.remove_prefix(std::min(text.find_first_not_of(kBlanks), text.size()));
    return text.substr(0, text.find_last_not_of(kBlanks) + 1);
}

/// The items between a pair of brackets, and the position that follows them.
struct Group {
    std::vector<std::string_view> items;
    std::size_t end;
};

/// The group that `bracket` opens at `position` or after the spaces there; nothing if none does, or it never closes.
std::optional<Group> groupAt(std::string_view text, std::size_t position, char bracket) {
    position = text.find_first_not_of(' ', position);
    if (position == kNowhere || text[position] != bracket) return {};
    std::vector<std::string_view> items;
    std::size_t itemStart = position + 1;
    int depth = 0;
    for (std::size_t i = position; i < text.size(); ++i) {
        const char c = text[i];
        // Jumps to the closing quote, so brackets and commas inside a string do not count. An
        // unclosed string ends the search with no group.
        if (isOneOf(c, "'\"") && (i = text.find(c, i + 1)) == kNowhere) break;
        depth += isOneOf(c, "([{") - isOneOf(c, ")]}");
        // Only commas directly inside the outer pair separate items: "(1, f(2, 3))" gives "1" and
        // "f(2, 3)". The closing bracket pushes the last item, so even "()" gives one, empty, item
        // and a returned group is never without items.
        if (depth == 0 || (depth == 1 && c == ',')) {
            items.push_back(trimmed(text.substr(itemStart, i - itemStart)));
            itemStart = i + 1;
        }
        if (depth == 0) return Group{std::move(items), i + 1};
    }
    return {};
}

/// The names, attributes, calls and subscripts that end at the dot at `dot`; empty when its brackets do not match.
std::string_view objectBefore(std::string_view text, std::size_t dot) {
    std::size_t start = dot;
    int depth = 0;
    for (; start > 0; --start) {
        const char c = text[start - 1];
        // Outside brackets the object ends at the first character that cannot belong to it; inside
        // them anything is passed over. In "x + thisNode.size.get()", the dot before "get" gives
        // "thisNode.size".
        if (depth == 0 && !isWordCharacter(c) && !isOneOf(c, ".)]")) break;
        if (isOneOf(c, "'\"")) {
            const std::size_t opening = text.substr(0, start - 1).rfind(c);
            if (opening == kNowhere) return {};
            // The loop's decrement then steps over the opening quote, so brackets inside the
            // string leave the depth alone.
            start = opening + 1;
        }
        depth += isOneOf(c, ")]}") - isOneOf(c, "([{");
    }
    return depth == 0 ? text.substr(start, dot - start) : std::string_view();
}

std::string_view dimensionRead(std::string_view text, const Group& arguments, std::size_t argumentPosition) {
    if (argumentPosition == kSubscript) {
        const std::optional<Group> subscript = groupAt(text, arguments.end, '[');
        // front() is valid because a group holds at least one item. "get()[1]" gives "1", and a
        // plain "get()" gives nothing.
        return subscript ? subscript->items.front() : std::string_view();
    }
    // "getValueAtTime(10, 1)" gives "1", while "getValueAtTime(10)" is too short and gives
    // nothing.
    return argumentPosition < arguments.items.size() ? arguments.items[argumentPosition] : std::string_view();
}

}  // namespace

namespace {

template <typename Accept>
std::string replaceWords(const std::string& text, const std::map<std::string, std::string>& names, Accept accept) {
    std::string result;
    std::size_t copied = 0;
    forEachWord(text, [&](std::size_t position, std::string_view word) {
        const auto name = names.find(std::string(word));
        // A refused word leaves `copied` where it was, so it is copied unchanged with the text
        // around the next replacement.
        if (name == names.end() || !accept(position)) return;
        // Words are looked up in the untouched source and written to a separate result, so names
        // can be swapped: mapping a to b and b to a turns "a+b" into "b+a".
        result.append(text, copied, position - copied).append(name->second);
        copied = position + word.size();
    });
    return result.append(text, copied);
}

}  // namespace

std::string replaceIdentifiers(const std::string& text, const std::map<std::string, std::string>& names) {
    return replaceWords(text, names, [](std::size_t) { return true; });
}

std::string replaceSiblingNodeNames(const std::string& text, const std::map<std::string, std::string>& names,
                                    bool atTopLevel) {
    return replaceWords(text, names, [&text, atTopLevel](std::size_t position) {
        if (position == 0 || text[position - 1] != '.') return true;
        const std::string_view object = objectBefore(text, position - 1);
        return object == "thisGroup" || (atTopLevel && object == "app");
    });
}

std::string replaceNodeName(const std::string& text, const std::string& oldName, const std::string& newName,
                            const std::function<bool(std::string_view object)>& isItsGroup) {
    return replaceWords(text, {{oldName, newName}}, [&](std::size_t position) {
        if (position == 0 || text[position - 1] != '.') return isItsGroup({});
        const std::string_view object = objectBefore(text, position - 1);
        // An empty object here means that it could not be read. It must not reach isItsGroup,
        // which takes an empty text for a name standing alone.
        return !object.empty() && isItsGroup(object);
    });
}

std::set<std::string> identifiersOf(const std::string& text) {
    std::set<std::string> identifiers;
    forEachWord(text, [&](std::size_t, std::string_view word) { identifiers.emplace(word); });
    return identifiers;
}

bool isUsableIdentifier(const std::string& name) {
    static const std::set<std::string> keywords = identifiersOf(
        "False None True __debug__ and as assert async await break class continue def del elif else except finally "
        "for from global if import in is lambda nonlocal not or pass raise return try while with yield");
    // Narrower than isWordCharacter: bytes above 127 are refused, since a byte alone does not tell
    // whether Python accepts its letter.
    const auto isPlain = [](unsigned char c) { return c < 128 && isWordCharacter(c); };
    // The test for emptiness must come first, as front() needs a character.
    return !name.empty() && std::all_of(name.begin(), name.end(), isPlain) && !std::isdigit(name.front()) &&
           !keywords.count(name);
}

std::vector<AccessorCall> findAccessorCalls(const std::string& text) {
    std::vector<AccessorCall> calls;
    forEachWord(text, [&](std::size_t position, std::string_view word) {
        const auto accessor = kAccessors.find(word);
        if (accessor == kAccessors.end() || position == 0 || text[position - 1] != '.') return;
        const std::optional<Group> arguments = groupAt(text, position + word.size(), '(');
        const std::string_view object = objectBefore(text, position - 1);
        if (!arguments || object.empty()) return;
        const std::string_view dimension = dimensionRead(text, *arguments, accessor->second);
        // "a.get()[0] + b.getValueAtTime(3)" gives a with "0" and b with "-1".
        calls.push_back({std::string(object), std::string(dimension.empty() ? "-1" : dimension)});
    });
    return calls;
}

}  // namespace Ombrix
