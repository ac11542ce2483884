/*
 * Walks a range of frames forward or backward and decides what follows its end: nothing, a new
 * pass, or the way back.
 */
#include "engine/output/FrameSequence.h"

#include <algorithm>

namespace Ombrix {

std::int64_t FrameSequence::count() const {
    // Widened to 64 bits before the subtraction, so that no pair of ints overflows. From 1 to 10
    // by 4 there are 3 frames: 1, 5 and 9.
    return first > last ? 0 : (std::int64_t{last} - first) / step + 1;
}

FramePosition FrameSequence::start(RenderDirectionEnum direction) const {
    return {direction == eRenderDirectionForward ? first : last, direction};
}

std::optional<FramePosition> FrameSequence::next(PlaybackModeEnum mode, FramePosition position) const {
    if (first > last) return std::nullopt;
    const auto intoRange = [this](std::int64_t frame) {
        return static_cast<int>(std::clamp<std::int64_t>(frame, first, last));
    };
    const bool forward = position.direction == eRenderDirectionForward;
    const std::int64_t stride = forward ? step : -step;
    const std::int64_t ahead = position.frame + stride;
    if (forward ? ahead <= last : ahead >= first) return FramePosition{intoRange(ahead), position.direction};

    switch (mode) {
        case ePlaybackModeLoop:
            return start(position.direction);
        case ePlaybackModeBounce:
            // Forward from 9 in 1 to 10 by 4, 13 is past the end, so 5 follows, going backward.
            return FramePosition{intoRange(position.frame - stride),
                                 forward ? eRenderDirectionBackward : eRenderDirectionForward};
        default:
            return std::nullopt;
    }
}

}  // namespace Ombrix
