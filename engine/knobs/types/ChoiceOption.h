#pragma once

#include <string>
#include <vector>

#include "engine/base/ChoiceOption.h"

namespace Ombrix {

/// The index of the option that a saved or typed text designates, or -1. Ids are tried before labels, each from the
/// strictest comparison to the loosest: exact, up to a tab, any case, any kind of brackets, tidied spacing.
/// The option is copied into `matchedEntry` if there is a match.
int choiceMatch(const std::string& choice, const std::vector<ChoiceOption>& entries,
                ChoiceOption* matchedEntry = nullptr);

/// The tool tip of a menu: its own hint, then a line for each option that has help, unless there are too many.
std::string choiceToolTip(const std::string& hint, const std::vector<ChoiceOption>& entries, bool markdown);

}  // namespace Ombrix
