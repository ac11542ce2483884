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

/// Whether the calling thread runs a render callback of `node`. A render that such a callback asks of the node's own
/// writer would wait for the render that waits for the callback.
bool isRunningRenderCallbackOf(const Node& node);
/// Whether the calling thread runs the beforeRender callback of `node`, whose render starts no frame before it returns.
bool isRunningBeforeRenderCallbackOf(const Node& node);
/// Whether the calling thread runs a render callback of a node of `app`.
bool isRunningRenderCallbackOf(const AppInstance& app);
/// Whether the calling thread runs a callback of a render of `app` that may still render frames: any but afterRender.
/// Replacing the project from there would wait for that render to stop.
bool isRunningRenderCallbackWhileRendering(const AppInstance& app);

}  // namespace Ombrix
