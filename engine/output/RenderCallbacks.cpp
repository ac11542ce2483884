/*
 * Runs the Python callbacks that a node names around its render. The four public run functions
 * supply the callback, its first argument and the wording of messages to one helper, which adds
 * the node and the app, calls Python and returns the error if one was raised. While the call
 * lasts, an entry for it sits on a thread-local stack. The queries search that stack, so they
 * answer for the calling thread alone and miss a callback that runs on another one.
 */
#include "engine/output/RenderCallbacks.h"

#include <algorithm>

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

/// A callback that the calling thread runs; they nest when one renders another writer.
struct Running {
    // Both pointers serve only to compare addresses in the queries below and are not dereferenced.
    const Node* node;
    const AppInstance* app;
    bool whileRendering;
    /// The render hands out no frame until it returns.
    bool beforeFrames;
};

thread_local std::vector<Running> t_running;

class RunningScope {
public:
    explicit RunningScope(Running running) { t_running.push_back(running); }
    // Nested scopes end in reverse order, so the last entry is this scope's own, also when the
    // call leaves by an exception.
    ~RunningScope() { t_running.pop_back(); }
    RunningScope(const RunningScope&) = delete;
    RunningScope& operator=(const RunningScope&) = delete;
};

/// `arguments` are those before `thisNode` and `app`.
CallbackError run(const Node& node, const std::string& callback, std::vector<Python::CallbackArgument> arguments,
                  const Names& names, bool whileRendering = true, bool beforeFrames = false) {
    // Holds the app until the call is over. It is declared before the scope, so the stack entry
    // goes first.
    const AppInstancePtr app = node.getApp();
    if (callback.empty() || !app) return std::nullopt;
    const RunningScope scope({&node, app.get(), whileRendering, beforeFrames});

    const std::string appVariable = app->getAppIDString();
    // Must be read before `thisNode` is appended. A frame callback gives "callback(frame,
    // thisNode, app)"; one without arguments gives "callback(thisNode, app)".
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
    // A status other than raised gives no error, so the caller carries on as after a success.
    return result.status == Python::eCallbackStatusRaised ? CallbackError(result.error) : std::nullopt;
}

}  // namespace

CallbackError runBeforeRenderCallback(const Node& node) {
    return run(node, node.getBeforeRenderCallback(), {}, {"beforeRender", "beforeRender", "beforeRender"},
               /*whileRendering=*/true, /*beforeFrames=*/true);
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
               {"afterRender", "afterRender", "after render"}, /*whileRendering=*/false);
}

bool isRunningRenderCallbackOf(const Node& node) {
    // Searches the whole stack, not just its top: if a callback of A renders B and B's callback
    // runs on this thread, A still counts.
    return std::any_of(t_running.begin(), t_running.end(), [&](const Running& r) { return r.node == &node; });
}

bool isRunningBeforeRenderCallbackOf(const Node& node) {
    return std::any_of(t_running.begin(), t_running.end(),
                       [&](const Running& r) { return r.node == &node && r.beforeFrames; });
}

bool isRunningRenderCallbackOf(const AppInstance& app) {
    return std::any_of(t_running.begin(), t_running.end(), [&](const Running& r) { return r.app == &app; });
}

bool isRunningRenderCallbackWhileRendering(const AppInstance& app) {
    return std::any_of(t_running.begin(), t_running.end(),
                       [&](const Running& r) { return r.app == &app && r.whileRendering; });
}

}  // namespace Ombrix
