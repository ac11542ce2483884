#pragma once

#include <optional>
#include <string>

#include "engine/EngineFwd.h"

// The Python functions that a node names to run around its renders. One that is missing or has the wrong signature is
// only reported to the script editor. The result is the error of one that raised. Any thread.

namespace Ombrix {

using CallbackError = std::optional<std::string>;

CallbackError runBeforeRenderCallback(const Node& node);
CallbackError runBeforeFrameRenderCallback(const Node& node, int frame);
CallbackError runAfterFrameRenderCallback(const Node& node, int frame);
CallbackError runAfterRenderCallback(const Node& node, bool aborted);

}  // namespace Ombrix
