#pragma once

#include <iosfwd>

#include "engine/render/RenderStats.h"

namespace Ombrix {

/// The statistics of one frame as text: its wall-clock time in seconds, then a block for each node.
void writeStatsReport(std::ostream& out, double wallTime, const RenderStatsMap& stats);

}  // namespace Ombrix
