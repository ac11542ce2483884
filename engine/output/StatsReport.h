#pragma once

#include <iosfwd>
#include <string>

#include "engine/render/RenderStats.h"

namespace Ombrix {

/// The statistics of one frame as text: its wall-clock time in seconds, then a block for each node.
void writeStatsReport(std::ostream& out, double wallTime, const RenderStatsMap& stats);

/// Where the report of the frame written at `framePath` goes: beside it, with "-stats.txt" in place of the extension
/// of the file's name ("/renders/v1.2/shot.0012.exr" gives "/renders/v1.2/shot.0012-stats.txt"). Dots in folder
/// names and a dot that ends the name stay.
std::string statsReportPath(std::string framePath);

}  // namespace Ombrix
