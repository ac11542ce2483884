#pragma once

#include <map>
#include <mutex>

#include "engine/EngineFwd.h"

namespace Ombrix {

/// The memory blocks that a plug-in allocated through one effect. It keeps none alive. Any thread.
class PluginMemoryList {
public:
    void add(const PluginMemoryPtr& block);
    /// Also works from the block's destructor.
    void remove(const PluginMemory* block);
    /// Tells the remaining blocks not to call the effect again, and forgets them.
    void detachAll();

private:
    using Blocks = std::map<const PluginMemory*, std::weak_ptr<PluginMemory>>;

    std::mutex _mutex;
    Blocks _blocks;
};

}  // namespace Ombrix
