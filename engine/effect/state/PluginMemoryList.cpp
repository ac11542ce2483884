/*
 * Lists blocks by address under one mutex; the address alone is enough to erase an entry whose
 * weak pointer has already expired.
 */
#include "engine/effect/state/PluginMemoryList.h"

#include "engine/app/plugins/PluginMemory.h"

namespace Ombrix {

void PluginMemoryList::add(const PluginMemoryPtr& block) {
    const std::lock_guard lock(_mutex);
    _blocks[block.get()] = block;
}

void PluginMemoryList::remove(const PluginMemory* block) {
    const std::lock_guard lock(_mutex);
    _blocks.erase(block);
}

void PluginMemoryList::detachAll() {
    Blocks blocks;
    {
        const std::lock_guard lock(_mutex);
        // Swapped out so that no block is called while the mutex is held.
        blocks.swap(_blocks);
    }
    for (const auto& [address, weakBlock] : blocks) {
        if (const PluginMemoryPtr block = weakBlock.lock()) block->setUnregisterOnDestructor(false);
    }
}

}  // namespace Ombrix
