/*
 * Pins the names, formulas and numbering of the merge operators, because an index in the choice
 * list is used as the enum value. The operators are 0 to 38, and 39, the first value past them,
 * reads as "unknown".
 */
#include <gtest/gtest.h>

#include "engine/roto/render/MergeOperators.h"

namespace Ombrix {
namespace {

TEST(MergeOperators, NamesAndFormulasKeepTheirOrder) {
    const struct {
        MergingFunctionEnum op;
        const char* name;
        const char* formula;
    } cases[] = {
        {eMergeATop, "atop", "Ab + B(1 - a)"},
        {eMergeCopy, "copy", "A"},
        {eMergeOver, "over", "A+B(1-a)"},
        {eMergePinLight, "pinlight", "if B >= 0.5 then max(A, 2*B - 1), min(A, B * 2.0 ) else"},
        {eMergeXOR, "xor", "A(1-b)+B(1-a)"},
        {static_cast<MergingFunctionEnum>(39), "unknown", "unknown"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(getMergeOperatorName(c.op), c.name);
        EXPECT_EQ(getMergeOperatorDescription(c.op), c.formula);
    }
}

TEST(MergeOperators, ChoicesAreExactlyTheOperatorsAndKeepLabels) {
    // The list starts with 45 entries, more than there are operators, so it has to shrink to 39.
    // Ids and tooltips are overwritten, but an existing label survives.
    std::vector<ChoiceOption> choices(45, ChoiceOption("old", "Kept"));
    getMergeOperatorChoices(&choices);
    ASSERT_EQ(choices.size(), 39u);
    EXPECT_EQ(choices[6].id, "copy");
    EXPECT_EQ(choices[28].id, "over");
    EXPECT_EQ(choices[28].tooltip, "A+B(1-a)");
    EXPECT_EQ(choices[0].label, "Kept");

    std::vector<ChoiceOption> fresh;
    getMergeOperatorChoices(&fresh);
    ASSERT_EQ(fresh.size(), 39u);
    EXPECT_TRUE(fresh[3].label.empty());
    for (int i = 0; i < 39; ++i) {
        EXPECT_EQ(fresh[i].id, getMergeOperatorName(static_cast<MergingFunctionEnum>(i)));
        // Comparing with every earlier id proves that no two operators share one.
        for (int j = 0; j < i; ++j) EXPECT_NE(fresh[i].id, fresh[j].id);
    }
}

}  // namespace
}  // namespace Ombrix
