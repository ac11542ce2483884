#pragma once

namespace Ombrix {

class TrackerContext;

/// While the tracker's tracking page is hidden, the pointer neither hits, hovers, drags, creates nor selects tracks.
/// True without a context.
bool isTrackingPageHidden(const TrackerContext* context);

}  // namespace Ombrix
