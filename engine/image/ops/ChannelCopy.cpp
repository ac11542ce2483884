/*
 * Puts an original's channels back into an image wherever `processed` is off. Channels are matched
 * by role, and a lone channel in the target counts as alpha. Two channel maps steer the copy: one
 * for the area that the original covers, and one that zeroes the unprocessed channels around it.
 */
#include "engine/image/ops/ChannelCopy.h"

#include "engine/image/Bands.h"
#include "engine/image/ops/ChannelMap.h"
#include "engine/image/ops/Dispatch.h"

namespace Ombrix {
namespace {

constexpr int kAlphaRole = 3;

/// Which of R, G, B and A a channel stands for.
int roleOf(int channel, int channels) {
    return channels == 1 ? kAlphaRole : channel;
}

int originalChannelFor(int role, int originalChannels) {
    if (role != kAlphaRole) return role < originalChannels ? role : kZeroChannel;
    // Originals with 1 or 4 channels give alpha from index 0 or 3; those with 2 or 3 have none, so
    // alpha becomes kFullChannel.
    return originalChannels == 1 || originalChannels == 4 ? originalChannels - 1 : kFullChannel;
}

/// Between equal formats the copy is a bitwise select, which runs at the speed of memory.
void selectBytes(const ConstPixelView& original, const PixelView& dst, const RectI& area, const ChannelMap& map) {
    constexpr std::size_t kPeriod = 48;  // A multiple of every pixel size, and of the vector size.
    unsigned char keep[kPeriod];
    for (std::size_t i = 0; i < kPeriod; ++i) {
        // In equal formats a channel that is not kept comes from the same index, so keep or take
        // is all that matters. For RGB float, byte 17 is in sample 4, and 4 % 3 is channel 1.
        keep[i] = map[i / getSizeOfForBitDepth(dst.depth) % dst.channels] == kKeepChannel ? 0xFF : 0;
    }
    const auto select = [&keep](const unsigned char* __restrict from, unsigned char* __restrict to, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) to[i] = (to[i] & keep[i]) | (from[i] & ~keep[i]);
    };

    const std::size_t bytes = area.width() * dst.pixelBytes();
    for (int y = area.y1; y < area.y2; ++y) {
        const unsigned char* from = original.at(area.x1, y);
        unsigned char* to = dst.at(area.x1, y);
        std::size_t done = 0;
        for (; done + kPeriod <= bytes; done += kPeriod) select(from + done, to + done, kPeriod);
        // The rest starts at a multiple of kPeriod, so `keep` still lines up: 160 bytes make three
        // blocks and 16 more.
        select(from + done, to + done, bytes - done);
    }
}

}  // namespace

bool hasUnprocessedChannels(int channels, std::bitset<4> processed) {
    if (channels > kMaxChannels) return true;
    for (int c = 0; c < channels; ++c) {
        if (!processed[roleOf(c, channels)]) return true;
    }
    return false;
}

void copyUnprocessedChannels(const ConstPixelView& original, const PixelView& dst, const RectI& roi,
                             std::bitset<4> processed) {
    const RectI area = roi.intersected(dst.bounds);
    if (area.isNull() || !hasSampleType(dst.depth) || dst.channels > kMaxChannels || original.channels > kMaxChannels) {
        return;
    }

    ChannelMap inside{}, outside{};
    for (int c = 0; c < dst.channels; ++c) {
        const int role = roleOf(c, dst.channels);
        inside[c] = processed[role] ? kKeepChannel : originalChannelFor(role, original.channels);
        outside[c] = processed[role] ? kKeepChannel : kZeroChannel;
    }

    const RectI covered = area.intersected(original.bounds);
    if (original.hasFormatOf(dst)) {
        selectBytes(original, dst, covered, inside);
    } else {
        remapChannels(original, dst, covered, inside);
    }
    // Here the source is the target itself, which works because each channel is either kept or
    // zeroed and none is read from another.
    forEachBandAround(area, covered, [&](const RectI& band) { remapChannels(dst, dst, band, outside); });
}

}  // namespace Ombrix
