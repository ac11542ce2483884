#pragma once

#include <memory>

#include "ofx/Core.h"

namespace OFX::Host::Memory {

/// A block of image memory, used by one plug-in instance at a time.
class Instance {
public:
    virtual ~Instance() = default;

    /// Replaces the block by an uninitialised one. False while it is locked; throws std::bad_alloc.
    virtual bool alloc(size_t byteCount);

    /// True when the memory is gone and the object may be deleted.
    virtual bool freeMem();

    virtual OfxImageMemoryHandle getHandle() { return reinterpret_cast<OfxImageMemoryHandle>(this); }
    virtual void* getPtr() { return _block.get(); }
    virtual void lock() { ++_lockCount; }
    virtual void unlock();
    virtual bool verifyHandle() { return true; }

private:
    std::unique_ptr<char[]> _block;
    int _lockCount = 0;
};

/// The block that a host `supplied`, or a plain one when it supplied none. Throws std::bad_alloc when the block did
/// not get its bytes.
std::unique_ptr<Instance> suppliedOrPlain(std::unique_ptr<Instance> supplied, size_t byteCount);

}  // namespace OFX::Host::Memory
