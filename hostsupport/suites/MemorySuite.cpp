/*
 * Gives plug-ins heap blocks straight from malloc and free, ignoring the effect handle and keeping
 * no record of the blocks.
 */
#include <cstdlib>

#include "hostsupport/suites/Guard.h"
#include "hostsupport/suites/Suites.h"
#include "ofx/Suites.h"

namespace OFX::Host::Memory {
namespace {

OfxStatus memoryAlloc(void*, size_t byteCount, void** data) {
    return guarded([&] {
        void*& block = required(data);
        block = std::malloc(byteCount);
        return block ? kOfxStatOK : kOfxStatErrMemory;
    });
}

OfxStatus memoryFree(void* data) {
    // Null is allowed, since free ignores it.
    std::free(data);
    return kOfxStatOK;
}

constexpr OfxMemorySuiteV1 suite = {memoryAlloc, memoryFree};

}  // namespace

const void* GetSuite(int version) {
    return version == 1 ? &suite : nullptr;
}

}  // namespace OFX::Host::Memory
