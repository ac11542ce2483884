#pragma once

#include <memory>

#include "engine/EngineFwd.h"
#include "hostsupport/host/Memory.h"

namespace Ombrix {

class PluginMemory;

/// A block of image memory that a plug-in asked for. Its bytes count towards its effect's memory until the plug-in
/// frees it through the suite, which deletes it; the effect only keeps track of it, and it may outlive the effect.
/// Any thread.
class OfxMemory : public OFX::Host::Memory::Instance {
public:
    /// `effect` may be null, for blocks that belong to no effect.
    explicit OfxMemory(const EffectInstancePtr& effect);

    /// Frees the previous bytes first. False when the block is locked or memory is short.
    bool alloc(size_t byteCount) override;
    /// Always true: the block may then be deleted.
    bool freeMem() override;
    void* getPtr() override;
    void lock() override;
    void unlock() override;

private:
    const std::shared_ptr<PluginMemory> _memory;
};

}  // namespace Ombrix
