/*
 * Passes a plug-in's memory calls on to a shared PluginMemory, which the constructor also hands to
 * the effect, if there is one; alloc frees before it allocates and turns std::bad_alloc into
 * false.
 */
#include "engine/ofx/host/OfxMemory.h"

#include <new>

#include "engine/app/plugins/PluginMemory.h"
#include "engine/effect/EffectInstance.h"

namespace Ombrix {

OfxMemory::OfxMemory(const EffectInstancePtr& effect) : _memory(std::make_shared<PluginMemory>(effect)) {
    if (effect) effect->addPluginMemoryPointer(_memory);
}

bool OfxMemory::alloc(size_t byteCount) {
    try {
        _memory->freeMem();
        return _memory->alloc(byteCount);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool OfxMemory::freeMem() {
    _memory->freeMem();
    return true;
}

void* OfxMemory::getPtr() {
    return _memory->getPtr();
}

void OfxMemory::lock() {
    _memory->lock();
}

void OfxMemory::unlock() {
    _memory->unlock();
}

}  // namespace Ombrix
