#pragma once

#include <string>
#include <utility>
#include <vector>

namespace Ombrix {

/// One entry of a menu.
struct ChoiceOption {
    ChoiceOption() = default;
    explicit ChoiceOption(std::string id) : id(std::move(id)) {}
    ChoiceOption(std::string id, std::string label, std::string tooltip = {})
        : id(std::move(id)), label(std::move(label)), tooltip(std::move(tooltip)) {}

    std::string id;     ///< What projects and scripts store.
    std::string label;  ///< What the menu shows; a parameter replaces an empty one by the id.
    std::string tooltip;
};

/// The index of the option that a saved or typed text designates, or -1. Ids are tried before labels, each from the
/// strictest comparison to the loosest: exact, up to a tab, any case, any kind of brackets, tidied spacing.
/// The option is copied into `matchedEntry` if there is a match.
int choiceMatch(const std::string& choice, const std::vector<ChoiceOption>& entries,
                ChoiceOption* matchedEntry = nullptr);

/// The tool tip of a menu: its own hint, then a line for each option that has help, unless there are too many.
std::string choiceToolTip(const std::string& hint, const std::vector<ChoiceOption>& entries, bool markdown);

}  // namespace Ombrix
