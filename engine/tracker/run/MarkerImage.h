#pragma once

#include <utility>

#include "engine/EngineFwd.h"
#include "engine/base/geometry/RectI.h"

namespace Ombrix {

/// The pixels, at full scale, that the track's search window covers at `time` on the tracker's input, with the
/// input's pixel aspect ratio; empty without input. Main thread.
RectI getMarkerImageRoI(const TrackMarker& track, int time);

/// Renders `roi` of the tracker's input at `time`, full scale, RGB float in memory. The image is null on any failure
/// (no input, a failed or aborted render); the rectangle is always `roi`. Any thread; it cannot be aborted.
std::pair<ImagePtr, RectI> getMarkerImage(const TrackMarker& track, int time, const RectI& roi);

}  // namespace Ombrix
