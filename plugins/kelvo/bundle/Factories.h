// The plug-ins of the bundle, each made in its own source file.
#pragma once

#include <memory>

#include "plugins/support/ImageEffect.h"

namespace Kelvo {

// Each call makes a new factory, which the caller owns. The class behind it sits in an unnamed
// namespace in MergePlugin.cpp, so this function is the only way to reach it from other sources.
std::unique_ptr<fx::PluginFactory> makeMergeFactory();
std::unique_ptr<fx::PluginFactory> makeConstantFactory();
std::unique_ptr<fx::PluginFactory> makeTransformFactory();
std::unique_ptr<fx::PluginFactory> makeCornerPinFactory();
std::unique_ptr<fx::PluginFactory> makeBlurFactory();
std::unique_ptr<fx::PluginFactory> makeTimeOffsetFactory();
std::unique_ptr<fx::PluginFactory> makeFrameHoldFactory();
std::unique_ptr<fx::PluginFactory> makeRotoFactory();
std::unique_ptr<fx::PluginFactory> makePatternMatchFactory();
std::unique_ptr<fx::PluginFactory> makeGradeFactory();
std::unique_ptr<fx::PluginFactory> makeColorCorrectFactory();
std::unique_ptr<fx::PluginFactory> makeRetimeFactory();
// A function here needs its definition in a source file of the bundle, or a call to it fails at
// link time.
std::unique_ptr<fx::PluginFactory> makeFrameRangeFactory();

}  // namespace Kelvo
