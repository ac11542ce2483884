#pragma once

#include <string>
#include <vector>

#include "engine/python/Variables.h"

namespace Ombrix {
class AppInstance;
}

namespace Ombrix::Python {

/// One argument of a callback, under the name that the user's function must give it.
struct CallbackArgument {
    std::string name;
    Value value;
};

/// What the user is told when a callback goes wrong.
struct CallbackMessages {
    /// Such as "Failed to run onNodeCreated callback: ".
    std::string failurePrefix;
    /// Follows the prefix when the function's argument names are not the expected ones.
    std::string signature;
    /// Replaces the prefix, unless empty, when the function raises.
    std::string raisedPrefix = {};
    /// Replaces the prefix, unless empty, when there is no such function.
    std::string notFoundPrefix = {};
};

enum CallbackStatusEnum {
    eCallbackStatusSucceeded,
    /// No callback is set, or it is missing or has the wrong signature.
    eCallbackStatusNotRun,
    eCallbackStatusRaised,
};

struct CallbackResult {
    CallbackStatusEnum status = eCallbackStatusNotRun;
    /// The exception, when the function raised.
    std::string error;
    /// What the function returned, when that is a string.
    std::string returnedText;
};

/// Runs a user's callback: looks up the function that `callback` names (a dotted name from `__main__`, never run as
/// source), checks that the function names its arguments exactly as `arguments` does, and calls it with their values.
/// Failures and captured output go to the script editor of `app`. An empty `callback` does nothing. Any thread; never
/// throws for what the callback does.
CallbackResult runCallback(AppInstance& app, const std::string& callback,
                           const std::vector<CallbackArgument>& arguments, const CallbackMessages& messages);

}  // namespace Ombrix::Python
