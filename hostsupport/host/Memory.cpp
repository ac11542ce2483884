/*
 * Keeps a block of memory under a lock count, and chooses between a supplied block and a plain
 * one.
 */
#include "hostsupport/host/Memory.h"

namespace OFX::Host::Memory {

bool Instance::alloc(size_t byteCount) {
    // A locked block may be in use through its pointer, so it is not replaced.
    if (_lockCount > 0) return false;
    if (_block) freeMem();
    _block.reset(new char[byteCount]);
    return true;
}

bool Instance::freeMem() {
    _block.reset();
    _lockCount = 0;
    return true;
}

void Instance::unlock() {
    if (_lockCount > 0) --_lockCount;
}

std::unique_ptr<Instance> suppliedOrPlain(std::unique_ptr<Instance> supplied, size_t byteCount) {
    if (!supplied) {
        auto plain = std::make_unique<Instance>();
        plain->alloc(byteCount);
        return plain;
    }
    // Zero bytes may come with a null pointer; any other size needs a block.
    if (byteCount > 0 && !supplied->getPtr()) throw std::bad_alloc();
    return supplied;
}

}  // namespace OFX::Host::Memory
