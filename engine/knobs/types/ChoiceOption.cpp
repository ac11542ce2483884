/*
 * Matches a text to a menu option and composes the menu's tool tip. choiceMatch() runs five tests
 * with the id as key, then again with the label, and each test scans the whole list, so a strict
 * match far down wins over a loose one near the top. Nothing is kept between calls.
 */
#include "engine/knobs/types/ChoiceOption.h"

#include <algorithm>
#include <functional>
#include <sstream>
#include <string_view>

#include "engine/base/text/StrUtils.h"

namespace Ombrix {

namespace {

constexpr int kMaxOptionsInToolTip = 40;

std::string_view beforeTab(std::string_view text) {
    // Without a tab, find() gives npos and the whole text is kept, so "RGB" and "RGB\tcolour" have
    // the same prefix.
    return text.substr(0, text.find('\t'));
}

bool equalIgnoringBrackets(std::string_view a, std::string_view b) {
    const auto rounded = [](char c) { return c == '[' ? '(' : c == ']' ? ')' : c; };
    // Texts of different lengths never match, as both ends are passed.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) { return rounded(x) == rounded(y); });
}

/// Takes away what older versions added to the names of formats: padding, a square pixel aspect, spaces around "x".
std::string tidied(std::string_view choice) {
    std::string text(StrUtils::trimmed(choice));
    // Runs of spaces shrink first, so that the endings below are found in one form: "HD  1920 x
    // 1080  1" becomes "HD 1920 x 1080 1", then "HD 1920 x 1080", then "HD 1920x1080".
    text.erase(std::unique(text.begin(), text.end(), [](char a, char b) { return a == ' ' && b == ' '; }), text.end());
    if (StrUtils::endsWith(text, " 1")) text.resize(text.size() - 2);
    if (const size_t times = text.find(" x "); times != std::string::npos) text.replace(times, 3, "x");
    return text;
}

std::string oneLine(std::string_view text) {
    std::string line(StrUtils::trimmed(text));
    std::replace_if(line.begin(), line.end(), StrUtils::isSpace, ' ');
    return line;
}

}  // namespace

int choiceMatch(const std::string& choice, const std::vector<ChoiceOption>& entries, ChoiceOption* matchedEntry) {
    const std::string_view prefix = beforeTab(choice);
    const std::string tidyChoice = tidied(choice);

    for (const auto key : {&ChoiceOption::id, &ChoiceOption::label}) {
        // Each lambda has a type of its own; std::function lets them share an array.
        const std::function<bool(const ChoiceOption&)> tests[] = {
            [&](const ChoiceOption& o) { return o.*key == choice; },
            [&](const ChoiceOption& o) { return beforeTab(o.id) == prefix || beforeTab(o.label) == prefix; },
            [&](const ChoiceOption& o) { return StrUtils::equalsIgnoringCase(o.*key, choice); },
            [&](const ChoiceOption& o) { return equalIgnoringBrackets(o.*key, choice); },
            [&](const ChoiceOption& o) { return o.*key == tidyChoice; },
        };
        for (const auto& test : tests) {
            // Among options that pass the same test, the first in the list wins.
            const auto found = std::find_if(entries.begin(), entries.end(), test);
            if (found == entries.end()) continue;
            if (matchedEntry) *matchedEntry = *found;
            return static_cast<int>(found - entries.begin());
        }
    }
    return -1;
}

std::string choiceToolTip(const std::string& hint, const std::vector<ChoiceOption>& entries, bool markdown) {
    const auto described = std::count_if(entries.begin(), entries.end(),
                                         [](const ChoiceOption& o) { return o.label != o.id || !o.tooltip.empty(); });
    std::ostringstream text;
    text << StrUtils::trimmed(hint);
    // With 40 described options they are still listed; with 41 only the hint is left.
    if (described == 0 || described > kMaxOptionsInToolTip) return text.str();

    if (!hint.empty()) text << "\n\n";
    for (const ChoiceOption& option : entries) {
        if (option.tooltip.empty()) continue;
        const std::string name = oneLine(option.label) + (option.id == option.label ? "" : "  (" + option.id + ")");
        text << (markdown ? "* **" + name + "**" : name) << ": " << oneLine(option.tooltip);
        if (&option != &entries.back()) text << '\n';
    }
    return text.str();
}

}  // namespace Ombrix
