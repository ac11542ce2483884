#pragma once

#include <string>
#include <vector>

#include "engine/base/ChoiceOption.h"
#include "engine/base/Enums.h"

namespace Ombrix {

/// The number of compositing operators; MergingFunctionEnum runs from 0 to one less.
constexpr int kMergeOperatorCount = 39;

/// The operator's script name, by which menus and the merge effect know it; "unknown" out of range.
std::string getMergeOperatorName(MergingFunctionEnum op);

/// The operator's formula, shown as the tooltip of its menu entry; "unknown" out of range.
std::string getMergeOperatorDescription(MergingFunctionEnum op);

/// Makes `choices` the 39 menu entries, in MergingFunctionEnum order: id the script name, tooltip the formula.
/// Labels of entries that were there are kept; new ones have none, so that the id shows.
void getMergeOperatorChoices(std::vector<ChoiceOption>* choices);

}  // namespace Ombrix
