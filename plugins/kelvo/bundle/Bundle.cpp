/*
 * Builds the bundle's list of plugins by calling each maker function in turn and keeping the
 * factory it returns; a plugin is offered only if its maker stands in that list.
 */
#include "plugins/kelvo/bundle/Factories.h"

std::vector<std::unique_ptr<fx::PluginFactory>> fx::makePluginFactories() {
    std::vector<std::unique_ptr<PluginFactory>> factories;
    for (auto make :
         {Kelvo::makeMergeFactory, Kelvo::makeConstantFactory, Kelvo::makeTransformFactory, Kelvo::makeCornerPinFactory,
          Kelvo::makeBlurFactory, Kelvo::makeTimeOffsetFactory, Kelvo::makeFrameHoldFactory, Kelvo::makeRotoFactory,
          Kelvo::makePatternMatchFactory, Kelvo::makeGradeFactory, Kelvo::makeColorCorrectFactory,
          Kelvo::makeRetimeFactory, Kelvo::makeFrameRangeFactory})
        factories.push_back(make());
    return factories;
}
