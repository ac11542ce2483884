#include "engine/output/RenderCallbacks.h"

#include "engine/app/AppInstance.h"
#include "engine/node/Node.h"
#include "engine/python/Callback.h"

namespace Ombrix {

namespace {

/// How the messages call a callback.
struct Names {
    const char* inFailure;
    const char* whenMissing;
    const char* inSignature;
};

/// `arguments` are those before `thisNode` and `app`.
CallbackError run(const Node& node, const std::string& callback, std::vector<Python::CallbackArgument> arguments,
                  const Names& names) {
    const AppInstancePtr app = node.getApp();
    if (callback.empty() || !app) return std::nullopt;

    const std::string appVariable = app->getAppIDString();
    const std::string leading = arguments.empty() ? "" : arguments.front().name + ", ";
    arguments.push_back({"thisNode", Python::Variable{appVariable + '.' + node.getFullyQualifiedName()}});
    arguments.push_back({"app", Python::Variable{appVariable}});

    const auto failedToRun = [](const std::string& name) { return "Failed to run " + name + " callback: "; };
    const std::string signature = std::string("The ") + names.inSignature +
                                  " callback supports the following signature(s):\n- callback(" + leading +
                                  "thisNode, app)";
    const Python::CallbackResult result = Python::runCallback(
        *app, callback, arguments,
        {failedToRun(names.inFailure), signature, "Failed to run callback: ", failedToRun(names.whenMissing)});
    return result.status == Python::eCallbackStatusRaised ? CallbackError(result.error) : std::nullopt;
}

}  // namespace

CallbackError runBeforeRenderCallback(const Node& node) {
    return run(node, node.getBeforeRenderCallback(), {}, {"beforeRender", "beforeRender", "beforeRender"});
}

CallbackError runBeforeFrameRenderCallback(const Node& node, int frame) {
    return run(node, node.getBeforeFrameRenderCallback(), {{"frame", frame}},
               {"before frame render", "beforeFrameRendered", "before frame render"});
}

CallbackError runAfterFrameRenderCallback(const Node& node, int frame) {
    return run(node, node.getAfterFrameRenderCallback(), {{"frame", frame}},
               {"after frame render", "onFrameRendered", "after frame render"});
}

CallbackError runAfterRenderCallback(const Node& node, bool aborted) {
    return run(node, node.getAfterRenderCallback(), {{"aborted", aborted}},
               {"afterRender", "afterRender", "after render"});
}

}  // namespace Ombrix
