#include "plugins/pelkan/Buffers.h"

#include <algorithm>
#include <mutex>

namespace pelkan {

namespace {

// Enough for the frames that the readers and writers of parallel renders hold at once; the rest are freed.
constexpr size_t kKeptBytes = size_t(1) << 30;

size_t bytesOf(const std::vector<std::vector<float>>& buffers) {
    size_t bytes = 0;
    for (const auto& b : buffers) bytes += b.capacity() * sizeof(float);
    return bytes;
}

std::mutex& poolMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<std::vector<float>>& pool() {
    static std::vector<std::vector<float>> buffers;
    return buffers;
}

}  // namespace

std::vector<float> takeBuffer(size_t count) {
    std::vector<float> buffer;
    {
        std::lock_guard<std::mutex> lock(poolMutex());
        auto& buffers = pool();
        // The smallest that is large enough, so that a small image does not take a large buffer.
        auto best = buffers.end();
        for (auto it = buffers.begin(); it != buffers.end(); ++it)
            if (it->capacity() >= count && (best == buffers.end() || it->capacity() < best->capacity())) best = it;
        if (best != buffers.end()) {
            buffer = std::move(*best);
            buffers.erase(best);
        }
    }
    buffer.resize(count);
    return buffer;
}

void giveBack(std::vector<float>&& buffer) {
    if (buffer.capacity() == 0) return;
    std::vector<std::vector<float>> dropped;
    std::lock_guard<std::mutex> lock(poolMutex());
    auto& buffers = pool();
    buffers.push_back(std::move(buffer));
    while (buffers.size() > 1 && bytesOf(buffers) > kKeptBytes) {
        // The smallest goes: large frames are the ones worth keeping.
        auto smallest = std::min_element(buffers.begin(), buffers.end(),
                                         [](const auto& a, const auto& b) { return a.capacity() < b.capacity(); });
        dropped.push_back(std::move(*smallest));
        buffers.erase(smallest);
    }
}

}  // namespace pelkan
