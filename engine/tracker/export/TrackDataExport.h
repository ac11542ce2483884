#pragma once

#include "engine/EngineFwd.h"

namespace Ombrix {

/// Makes a free-standing Transform or CornerPin node (by the tracker's `transformType`) beside the tracker node, in
/// its group and connected to nothing, whose parameters follow the tracker's solved ones through links when
/// `exportLink` is on, or hold a copy of them. The corner pin's source points are the tracker's at its reference
/// frame, as constants. With `motionType` "None" it reports "Tracker Export" and makes nothing. Returns the new node,
/// or null. Main thread.
NodePtr exportTrackDataFromExportOptions(const TrackerContext& context);

}  // namespace Ombrix
