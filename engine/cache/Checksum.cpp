/*
 * Condenses a buffer into 64 bits: whole blocks feed eight independent lanes, which are then
 * folded into one sum together with the size and the leftover bytes.
 */
#include "engine/cache/Checksum.h"

#include <cstring>

namespace Ombrix {
namespace {

/// One-to-one in each argument, so a single changed word always changes the result.
std::uint64_t mixIn(std::uint64_t state, std::uint64_t word) {
    // The multiplier is odd, hence invertible modulo 2^64.
    const std::uint64_t product = (state ^ word) * 0x9E3779B97F4A7C15;
    return product ^ (product >> 29);
}

}  // namespace

std::uint64_t checksumOf(const void* data, std::size_t size) {
    constexpr std::size_t kLanes = 8, kWord = sizeof(std::uint64_t);
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::uint64_t lanes[kLanes] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::size_t done = 0;
    // Takes 64 bytes a round: of 150 bytes, 128 go through the lanes and the last 22 through the
    // byte loop below.
    for (; done + kLanes * kWord <= size; done += kLanes * kWord) {
#pragma GCC unroll 8
        for (std::size_t i = 0; i < kLanes; ++i) {
            std::uint64_t word;
            std::memcpy(&word, bytes + done + i * kWord, kWord);
            lanes[i] = mixIn(lanes[i], word);
        }
    }
    std::uint64_t sum = size;
    for (const std::uint64_t lane : lanes) sum = mixIn(sum, lane);
    for (; done < size; ++done) sum = mixIn(sum, bytes[done]);
    return sum;
}

}  // namespace Ombrix
