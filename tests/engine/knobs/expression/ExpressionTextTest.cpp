/*
 * Checks the functions that treat expressions as plain text, with no nodes and no interpreter: one
 * finds the calls that read parameters, two rename nodes. The cases pair a text with the exact
 * result, and texts that must come back unchanged count as much as those that change.
 */
#include "engine/knobs/expression/ExpressionText.h"

#include <gtest/gtest.h>

namespace Ombrix {
namespace {

TEST(ExpressionText, FindsTheObjectAndDimensionOfEachRead) {
    // Results are written as object@dimension, in the order the calls start, so an outer call
    // precedes those in its arguments. The dimension stays text, and -1 stands for a read that
    // names none. Commas inside nested brackets do not split arguments: in `max(1, 2), 1` the
    // dimension is 1.
    const std::pair<std::string, std::string> cases[] = {
        {"1+Blur1.size.getValue(0) * 2", "Blur1.size@0 "},
        {"a.getValue()+b.getValueAtTime(frame)", "a@-1 b@-1 "},
        {"a.getValueAtTime(max(1, 2), 1)", "a@1 "},
        {"a.getDerivativeAtTime(f, dimension)<b.getIntegrateFromTimeToTime(0, [1, 2][0], 2)", "a@dimension b@2 "},
        {"a.get () [1]+b.get().x", "a@1 b@-1 "},
        {"[a.get(),b.get()][c.get()]", "a@-1 b@-1 c@-1 "},
        {"max(app.getNode('x (').getParam(\"y\").get(), (b.c).get())",
         "app.getNode('x (').getParam(\"y\")@-1 (b.c)@-1 "},
        {"a.getValueAtTime(b.get(), 0)", "a@0 b@-1 "},
        {"widget(get(a.target(b.get())))  # to get", "b@-1 "},
        {").get() + a.get + b.get(", ""},
    };
    for (const auto& [text, expected] : cases) {
        std::string found;
        for (const AccessorCall& call : findAccessorCalls(text)) found += call.object + '@' + call.dimension + ' ';
        EXPECT_EQ(found, expected) << text;
    }
}

TEST(ExpressionText, RenamesWholeIdentifiersInOnePass) {
    // Renaming in one pass keeps a new "Blur2" from being renamed again to "Blur3".
    EXPECT_EQ(replaceIdentifiers("Blur1.a+Blur10.a+myBlur1+app.getNode('Blur2')+Blur1",
                                 {{"Blur1", "Blur2"}, {"Blur2", "Blur3"}}),
              "Blur2.a+Blur10.a+myBlur1+app.getNode('Blur3')+Blur2");
}

TEST(ExpressionText, RenamesSiblingNodesButNotTheSameNameInsideAGroup) {
    // The names overlap on purpose, as above. A name after another node, as in `Group1.Blur1`,
    // belongs to that object and stays.
    const std::map<std::string, std::string> names{{"Blur1", "Blur2"}, {"Blur2", "Blur3"}};
    const std::pair<const char*, const char*> cases[] = {
        {"Blur1.size.get()", "Blur2.size.get()"},
        {"thisGroup.Blur1.size.get() + app.Blur2.size.get()", "thisGroup.Blur2.size.get() + app.Blur3.size.get()"},
        {"Group1.Blur1.size.get() + app.Group1.Blur2.size.get()",
         "Group1.Blur1.size.get() + app.Group1.Blur2.size.get()"},
        {"thisNode.input(0).Blur1 + app.getNode('Blur1').size.get()",
         "thisNode.input(0).Blur1 + app.getNode('Blur2').size.get()"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(replaceSiblingNodeNames(text, names), expected) << text;
}

}  // namespace
}  // namespace Ombrix
