/*
 * Finds a node's request by exact time, trying view -1 before the view asked for, so that a record
 * for all views wins.
 */
#include "engine/render/FrameRequest.h"

namespace Ombrix {

const FrameViewRequest* NodeFrameRequest::getFrameViewRequest(double time, ViewIdx view) const {
    for (const int storedView : {-1, view.value()}) {
        if (const auto found = frameViews.find({time, storedView}); found != frameViews.end()) return &found->second;
    }
    return nullptr;
}

// On a miss, `roi` is left untouched.
bool NodeFrameRequest::getFrameViewCanonicalRoI(double time, ViewIdx view, RectD* roi) const {
    const FrameViewRequest* request = getFrameViewRequest(time, view);
    if (request) *roi = request->canonicalRoI;
    return request != nullptr;
}

}  // namespace Ombrix
