/*
 * Replaces the global operator new and delete, so that a test can reset the record, run a load and
 * read the largest single request made since, from whichever thread. Requests above
 * kAllocationLimit fail without reaching malloc.
 */
#include "tests/fuzz/support/AllocationWatch.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace Ombrix::Test {
namespace {

// Constant-initialised, so allocations made during static initialisation can already use it.
std::atomic<std::size_t> largest{0};

void* allocate(std::size_t size) {
    std::size_t seen = largest.load(std::memory_order_relaxed);
    // A failed exchange reloads `seen`, so the loop ends once another thread has recorded at least
    // `size`: with 100 recorded, a request for 64 changes nothing.
    while (size > seen && !largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
    // Comes after the recording, so a refused size still shows even if the caller catches the
    // exception.
    if (size > kAllocationLimit) throw std::bad_alloc();
    // malloc(0) may return null, which would look like exhausted memory.
    if (void* memory = std::malloc(size ? size : 1)) return memory;
    throw std::bad_alloc();
}

}  // namespace

void resetAllocationWatch() { largest = 0; }
std::size_t largestAllocationRequest() { return largest; }

}  // namespace Ombrix::Test

// The replacements are global, and come in pairs with std::free, so that no sanitizer sees a mismatch.
void* operator new(std::size_t size) { return Ombrix::Test::allocate(size); }
void* operator new[](std::size_t size) { return Ombrix::Test::allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Ombrix::Test::allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
