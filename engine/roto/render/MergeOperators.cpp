/*
 * Maps a merge operator to its script name and formula through one constant table, indexed by the
 * enum's numeric value. The two lookups share a bounds-checked row search, while the menu filler
 * walks the whole table itself. The table is never modified, so lookups need no lock.
 */
#include "engine/roto/render/MergeOperators.h"

namespace Ombrix {

namespace {

struct MergeOperator {
    const char* name;
    const char* formula;
};

// In MergingFunctionEnum order.
constexpr MergeOperator kOperators[kMergeOperatorCount] = {
    {"atop", "Ab + B(1 - a)"},
    {"average", "(A + B) / 2"},
    {"color", "SetLum(A, Lum(B))"},
    {"color-burn", "darken B towards A"},
    {"color-dodge", "brighten B towards A"},
    {"conjoint-over", "A + B(1-a)/b, A if a > b"},
    {"copy", "A"},
    {"difference", "abs(A-B)"},
    {"disjoint-over", "A+B(1-a)/b, A+B if a+b < 1"},
    {"divide", "A/B, 0 if A < 0 and B < 0"},
    {"exclusion", "A+B-2AB"},
    {"freeze", "1-sqrt(1-A)/B"},
    {"from", "B-A"},
    {"geometric", "2AB/(A+B)"},
    {"grain-extract", "B - A + 0.5"},
    {"grain-merge", "B + A - 0.5"},
    {"hard-light", "multiply if A < 0.5, screen if A > 0.5"},
    {"hue", "SetLum(SetSat(A, Sat(B)), Lum(B))"},
    {"hypot", "sqrt(A*A+B*B)"},
    {"in", "Ab"},
    {"luminosity", "SetLum(B, Lum(A))"},
    {"mask", "Ba"},
    {"matte", "Aa + B(1-a) (unpremultiplied over)"},
    {"max", "max(A, B)"},
    {"min", "min(A, B)"},
    {"minus", "A-B"},
    {"multiply", "AB, 0 if A < 0 and B < 0"},
    {"out", "A(1-b)"},
    {"over", "A+B(1-a)"},
    {"overlay", "multiply if B<0.5, screen if B>0.5"},
    {"pinlight", "if B >= 0.5 then max(A, 2*B - 1), min(A, B * 2.0 ) else"},
    {"plus", "A+B"},
    {"reflect", "A*A / (1 - B)"},
    {"saturation", "SetLum(SetSat(B, Sat(A)), Lum(B))"},
    {"screen", "A+B-AB"},
    {"soft-light", "burn-in if A < 0.5, lighten if A > 0.5"},
    {"stencil", "B(1-a)"},
    {"under", "A(1-b)+B"},
    {"xor", "A(1-b)+B(1-a)"},
};

// Holds while the enum's last value is 38. It compares the enum with the count and does not look
// at the rows, so a new operator also needs its row at the position of its enum value.
static_assert(eMergeXOR + 1 == kMergeOperatorCount, "one row per operator");

// Returns a pointer into the constant table, which stays valid for the whole run, or null outside
// 0 to 38: -1 converts to 4294967295 and fails the same test as 39. Callers must check for null.
const MergeOperator* find(MergingFunctionEnum op) {
    // A negative value counts as a large unsigned one.
    const auto index = static_cast<unsigned>(op);
    return index < static_cast<unsigned>(kMergeOperatorCount) ? &kOperators[index] : nullptr;
}

}  // namespace

std::string getMergeOperatorName(MergingFunctionEnum op) {
    const MergeOperator* row = find(op);
    return row ? row->name : "unknown";
}

std::string getMergeOperatorDescription(MergingFunctionEnum op) {
    const MergeOperator* row = find(op);
    return row ? row->formula : "unknown";
}

void getMergeOperatorChoices(std::vector<ChoiceOption>* choices) {
    choices->resize(kMergeOperatorCount);
    for (int i = 0; i < kMergeOperatorCount; ++i) {
        (*choices)[i].id = kOperators[i].name;
        (*choices)[i].tooltip = kOperators[i].formula;
    }
}

}  // namespace Ombrix
