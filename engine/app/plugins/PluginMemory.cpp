/*
 * Manages one malloc buffer and keeps the node's memory count in step with it: `alloc` registers
 * the size and `releaseBuffer` takes the same size off. The links to effect and node are weak, so
 * either may be gone by then. The lock count holds back `alloc` alone, not `freeMem` or the
 * destructor.
 */
#include "engine/app/plugins/PluginMemory.h"

#include <cstdlib>
#include <new>
#include <utility>

#include "engine/effect/EffectInstance.h"
#include "engine/node/Node.h"

namespace Ombrix {

PluginMemory::PluginMemory(const EffectInstancePtr& effect) : _effect(effect) {
    if (effect) _node = effect->getNode();
}

PluginMemory::~PluginMemory() {
    releaseBuffer();
    const EffectInstancePtr effect = _effect.lock();
    if (effect && _unregisterOnDestruction) effect->removePluginMemoryPointer(this);
}

void PluginMemory::setUnregisterOnDestructor(bool unregister) {
    const std::lock_guard guard(_mutex);
    _unregisterOnDestruction = unregister;
}

bool PluginMemory::alloc(std::size_t bytes) {
    const std::lock_guard guard(_mutex);
    if (_lockCount > 0) return false;
    if (bytes == 0) return true;
    releaseBuffer();
    _data = std::malloc(bytes);
    // The old buffer is already released and uncounted here.
    if (!_data) throw std::bad_alloc();
    _size = bytes;
    if (const NodePtr node = _node.lock()) node->registerPluginMemory(_size);
    return true;
}

void PluginMemory::freeMem() {
    const std::lock_guard guard(_mutex);
    releaseBuffer();
    _lockCount = 0;
}

void* PluginMemory::getPtr() {
    const std::lock_guard guard(_mutex);
    return _data;
}

void PluginMemory::lock() {
    const std::lock_guard guard(_mutex);
    ++_lockCount;
}

void PluginMemory::unlock() {
    const std::lock_guard guard(_mutex);
    // Stops at 0, so an `unlock` that follows `freeMem` does no harm.
    if (_lockCount > 0) --_lockCount;
}

// Takes no lock itself: `alloc` and `freeMem` already hold the mutex, which is not recursive.
void PluginMemory::releaseBuffer() {
    if (!_data) return;
    if (const NodePtr node = _node.lock()) node->unregisterPluginMemory(_size);
    std::free(std::exchange(_data, nullptr));
    _size = 0;
}

}  // namespace Ombrix
