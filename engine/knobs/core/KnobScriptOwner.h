#pragma once

#include <memory>
#include <string>
#include <vector>

namespace Ombrix {

class KnobHolder;

/// A call that leads from one script object to the next: `method(arguments...)`, each argument a text.
struct ScriptCall {
    std::string method;
    std::vector<std::string> arguments;
};

/// The owner of parameters that belong to no holder (a roto item's), as their expressions see it. Such an
/// expression runs as one of the holder's parameters does, with the same `app`, `thisGroup`, `thisNode`, node names
/// and current frame; its `thisParam` is found through the owner's own script object. Any thread.
class KnobScriptOwnerI {
public:
    virtual ~KnobScriptOwnerI() = default;

    /// The holder whose node the expressions see; null once the owner or its node is gone.
    virtual std::shared_ptr<const KnobHolder> getScriptHolder() const = 0;
    /// The calls that lead from the node's script object to the owner's, whose getParam gives the parameter.
    virtual std::vector<ScriptCall> getScriptRoute() const = 0;
};

}  // namespace Ombrix
