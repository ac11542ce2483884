/*
 * Rearranges channels without touching colour. The two depths select a remapArea() instance, which
 * goes through the area row by row and, within a row, one destination channel at a time, so that a
 * single strided loop serves copied and constant channels alike. A depth without a sample type
 * selects none, and nothing is written.
 */
#include "engine/image/ops/ChannelMap.h"

#include "engine/image/ops/Dispatch.h"

namespace Ombrix {
namespace {

template <typename Src, typename Dst>
void moveChannel(const Src* __restrict src, std::size_t srcStep, Dst* __restrict dst, std::size_t dstStep, int count) {
#pragma GCC unroll 4
    for (int x = 0; x < count; ++x) dst[x * dstStep] = convertSample<Src, Dst>(src[x * srcStep]);
}

template <typename Src, typename Dst>
void remapArea(const ConstPixelView& src, const PixelView& dst, const RectI& area, const ChannelMap& map) {
    for (int y = area.y1; y < area.y2; ++y) {
        for (int c = 0; c < dst.channels; ++c) {
            Dst* target = dst.at<Dst>(area.x1, y) + c;
            if (map[c] >= 0) {
                moveChannel(src.at<Src>(area.x1, y) + map[c], src.channels, target, dst.channels, area.width());
            } else if (map[c] != kKeepChannel) {
                const Dst constant = map[c] == kFullChannel ? kFullSample<Dst> : 0;
                // A source step of 0 rereads the one constant for the whole row.
                moveChannel(&constant, 0, target, dst.channels, area.width());
            }
        }
    }
}

}  // namespace

void remapChannels(const ConstPixelView& src, const PixelView& dst, const RectI& area, const ChannelMap& map) {
    withSampleTypes(src.depth, dst.depth,
                    [&](auto from, auto to) { remapArea<decltype(from), decltype(to)>(src, dst, area, map); });
}

}  // namespace Ombrix
