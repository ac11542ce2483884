#include "engine/cache/RamBlock.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <list>
#include <mutex>
#include <new>
#include <utility>

#include "engine/base/system/MemoryInfo.h"

namespace Ombrix {
namespace {

constexpr std::size_t kLargeBlock = std::size_t{1} << 20;
constexpr std::size_t kHugePage = std::size_t{2} << 20;
/// Blocks that differ by less than this can stand in for each other.
constexpr std::size_t kSizeStep = std::size_t{64} << 10;
/// Enough for the frames of a render on every core. Blocks of sizes that do not come back must not pile up.
constexpr std::uint64_t kMaxSpareBytes = std::uint64_t{256} << 20;

constexpr std::size_t roundUp(std::size_t value, std::size_t step) {
    return (value + step - 1) / step * step;
}

/// Null when the system refuses.
unsigned char* mapOnHugePages(std::size_t bytes) {
    void* mapping = ::mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) return nullptr;
    const auto address = reinterpret_cast<std::uintptr_t>(mapping);
    const std::size_t lead = roundUp(address, kHugePage) - address;
    unsigned char* block = static_cast<unsigned char*>(mapping) + lead;
    if (lead > 0) ::munmap(mapping, lead);
    ::munmap(block + bytes, kHugePage - lead);
    ::madvise(block, bytes, MADV_HUGEPAGE);  // Only a hint: small pages work too.
    return block;
}

/// Large blocks that were freed lately, newest first.
class SpareBlocks {
public:
    /// Never destroyed, since images may be freed at exit.
    static SpareBlocks& instance() {
        static auto* spares = new SpareBlocks;
        return *spares;
    }

    /// The smallest kept block that holds `bytes` without wasting more than an eighth of them; its size in `bytes`.
    unsigned char* take(std::size_t& bytes) {
        const std::lock_guard lock(_mutex);
        const std::size_t most = bytes + bytes / 8;
        auto found = _blocks.end();
        for (auto b = _blocks.begin(); b != _blocks.end(); ++b) {
            if (b->bytes >= bytes && b->bytes <= most && (found == _blocks.end() || b->bytes < found->bytes)) found = b;
        }
        if (found == _blocks.end()) return nullptr;
        unsigned char* data = found->data;
        bytes = found->bytes;
        _blocks.erase(found);
        _bytes -= bytes;
        return data;
    }

    void keep(unsigned char* data, std::size_t bytes) {
        {
            const std::lock_guard lock(_mutex);
            _blocks.push_front({data, bytes});
            _bytes += bytes;
        }
        shrinkTo(_limit);
    }

    void shrinkTo(std::size_t limit) {
        std::list<Block> oldest;
        {
            const std::lock_guard lock(_mutex);
            while (_bytes > limit) {
                _bytes -= _blocks.back().bytes;
                oldest.splice(oldest.end(), _blocks, std::prev(_blocks.end()));
            }
        }
        for (const Block& block : oldest) ::munmap(block.data, block.bytes);
    }

    std::size_t bytes() const {
        const std::lock_guard lock(_mutex);
        return _bytes;
    }

private:
    struct Block {
        unsigned char* data;
        std::size_t bytes;
    };

    const std::size_t _limit = std::min<std::uint64_t>(kMaxSpareBytes, getSystemTotalRAM() / 16);
    mutable std::mutex _mutex;
    std::list<Block> _blocks;
    std::size_t _bytes = 0;
};

/// Sets `bytes` to the size of the mapping.
unsigned char* allocateLarge(std::size_t& bytes) {
    if (bytes > static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max())) return nullptr;
    bytes = roundUp(bytes, kSizeStep);
    if (unsigned char* block = SpareBlocks::instance().take(bytes)) return block;
    if (unsigned char* block = mapOnHugePages(bytes)) return block;
    RamBlock::releaseSpareBlocks();
    return mapOnHugePages(bytes);
}

}  // namespace

RamBlock::RamBlock(std::size_t bytes) : _size(bytes), _capacity(bytes) {
    if (bytes == 0) return;
    _data = bytes < kLargeBlock ? static_cast<unsigned char*>(std::malloc(bytes)) : allocateLarge(_capacity);
    if (!_data) throw std::bad_alloc();
}

RamBlock::RamBlock(RamBlock&& other) noexcept
    : _data(std::exchange(other._data, nullptr)),
      _size(std::exchange(other._size, 0)),
      _capacity(std::exchange(other._capacity, 0)) {}

RamBlock& RamBlock::operator=(RamBlock&& other) noexcept {
    RamBlock taken(std::move(other));
    std::swap(_data, taken._data);
    std::swap(_size, taken._size);
    std::swap(_capacity, taken._capacity);
    return *this;
}

RamBlock::~RamBlock() {
    if (_size < kLargeBlock) {
        std::free(_data);
    } else {
        SpareBlocks::instance().keep(_data, _capacity);
    }
}

void RamBlock::releaseSpareBlocks() {
    SpareBlocks::instance().shrinkTo(0);
}

std::size_t RamBlock::getSpareBytes() {
    return SpareBlocks::instance().bytes();
}

}  // namespace Ombrix
