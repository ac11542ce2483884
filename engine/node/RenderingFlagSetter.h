#pragma once

#include <vector>

#include "engine/EngineFwd.h"

namespace Ombrix {

/// Marks a node and everything upstream as rendering, each once, for as long as it lives. Edits of marked nodes are
/// held back, and applied on the main thread when the last mark goes. Any thread.
class RenderingFlagSetter {
public:
    explicit RenderingFlagSetter(const NodePtr& node);
    ~RenderingFlagSetter();

    RenderingFlagSetter(const RenderingFlagSetter&) = delete;
    RenderingFlagSetter& operator=(const RenderingFlagSetter&) = delete;

private:
    std::vector<NodeWPtr> _nodes;
};

}  // namespace Ombrix
