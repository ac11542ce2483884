#pragma once

#include <cstddef>
#include <mutex>

#include "engine/EngineFwd.h"

namespace Ombrix {

/// A block of host memory that a plug-in asked for. Its bytes count towards the node's plug-in memory for as long as
/// it holds them. It may outlive its effect. Any thread.
class PluginMemory {
public:
    explicit PluginMemory(const EffectInstancePtr& effect);
    ~PluginMemory();
    PluginMemory(const PluginMemory&) = delete;
    PluginMemory& operator=(const PluginMemory&) = delete;

    /// Whether the destructor takes the block off its effect's list; on by default.
    void setUnregisterOnDestructor(bool unregister);

    /// Replaces the buffer; 0 bytes keep it. False while the block is locked. When memory is short, throws
    /// std::bad_alloc and leaves the block empty.
    bool alloc(std::size_t bytes);
    /// Frees the buffer and drops all locks.
    void freeMem();
    void* getPtr();

    void lock();
    void unlock();

private:
    void releaseBuffer();

    std::mutex _mutex;
    EffectInstanceWPtr _effect;
    /// Kept apart, because a render clone may end long before its node.
    NodeWPtr _node;
    void* _data = nullptr;
    std::size_t _size = 0;
    int _lockCount = 0;
    bool _unregisterOnDestruction = true;
};

}  // namespace Ombrix
