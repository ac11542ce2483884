#pragma once

#include <cstdint>
#include <optional>

#include "engine/base/Enums.h"

namespace Ombrix {

enum RenderDirectionEnum {
    eRenderDirectionForward,
    eRenderDirectionBackward,
};

/// A frame, and the way that the sequence goes on from it.
struct FramePosition {
    int frame = 0;
    RenderDirectionEnum direction = eRenderDirectionForward;

    bool operator==(const FramePosition& other) const { return frame == other.frame && direction == other.direction; }
    bool operator!=(const FramePosition& other) const { return !(*this == other); }
};

/// The frames from `first` to `last`, both included, `step` (at least 1) apart.
struct FrameSequence {
    int first = 0;
    int last = 0;
    int step = 1;

    std::int64_t count() const;
    FramePosition start(RenderDirectionEnum direction) const;
    /// What follows `position`, which may lie outside the range. Nothing when a sequence played once is over.
    std::optional<FramePosition> next(PlaybackModeEnum mode, FramePosition position) const;
};

}  // namespace Ombrix
