/*
 * Finds the pixel rectangle of a track's search window at a given time and renders that part of
 * the tracker's input 0 as a float RGB image held in memory. Both steps reach the input through
 * the track's context and its node, and a missing link gives an empty result instead of an error.
 * getMarkerImage expects a rectangle such as getMarkerImageRoI returns, and hands it back beside
 * the image, so callers must test the image for null.
 */
#include "engine/tracker/run/MarkerImage.h"

#include <cmath>

#include "engine/app/AppInstance.h"
#include "engine/base/threading/AbortableRenderInfo.h"
#include "engine/base/threading/AbortableThread.h"
#include "engine/base/threading/TLSHolder.h"
#include "engine/base/time/TimeLine.h"
#include "engine/effect/EffectInstance.h"
#include "engine/image/ImagePlaneDesc.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/Node.h"
#include "engine/render/ParallelRenderArgs.h"
#include "engine/tracker/model/TrackMarker.h"
#include "engine/tracker/model/TrackerContext.h"
#include "engine/tracker/run/TrackerLibraryBridge.h"

namespace Ombrix {

namespace {

NodePtr trackerNodeOf(const TrackMarker& track) {
    const TrackerContextPtr context = track.getContext();
    return context ? context->getNode() : nullptr;
}

// A missing parameter counts as 0, so a track without an offset is placed at its centre alone.
double at(const KnobDoublePtr& knob, int time, int dimension) {
    return knob ? knob->getValueAtTime(time, dimension) : 0.;
}

}  // namespace

RectI getMarkerImageRoI(const TrackMarker& track, int time) {
    const NodePtr trackerNode = trackerNodeOf(track);
    if (!trackerNode || !trackerNode->getInput(0)) return {};
    const KnobDoublePtr centre = track.getCenterKnob(), offset = track.getOffsetKnob();
    const KnobDoublePtr bottomLeft = track.getSearchWindowBottomLeftKnob();
    const KnobDoublePtr topRight = track.getSearchWindowTopRightKnob();
    // The window corners are stored relative to centre plus offset: with centre x 100, offset x 5
    // and corners at -20 and 20, the window runs from 85 to 125.
    const double cx = at(centre, time, 0) + at(offset, time, 0), cy = at(centre, time, 1) + at(offset, time, 1);
    const RectD window(at(bottomLeft, time, 0) + cx, at(bottomLeft, time, 1) + cy, at(topRight, time, 0) + cx,
                       at(topRight, time, 1) + cy);
    // NaN or infinity has no integer pixel position, so this test must come before the conversion
    // to RectI.
    if (!std::isfinite(window.x1) || !std::isfinite(window.y1) || !std::isfinite(window.x2) ||
        !std::isfinite(window.y2)) {
        return {};
    }
    RectI pixels;
    // Level 0 here matches the mipMapLevel that getMarkerImage renders at, which keeps the
    // rectangle and the image on one pixel grid.
    window.toPixelEnclosing(0u, LibraryBridge::inputPixelAspectRatio(trackerNode), &pixels);
    return pixels;
}

std::pair<ImagePtr, RectI> getMarkerImage(const TrackMarker& track, int time, const RectI& roi) {
    const NodePtr trackerNode = trackerNodeOf(track);
    const NodePtr input = trackerNode ? trackerNode->getInput(0) : nullptr;
    const EffectInstancePtr effect = input ? input->getEffectInstance() : nullptr;
    const AppInstancePtr app = trackerNode ? trackerNode->getApp() : nullptr;
    if (!effect || !app || roi.isNull()) return {nullptr, roi};
    const EffectInstancePtr trackerEffect = trackerNode->getEffectInstance();

    // Declared outside the block so that the image outlives the render setup, which is destroyed
    // at the closing brace.
    ImagePtr image;
    {
        // A thumbnail runs to its end once started.
        const auto abortInfo = std::make_shared<AbortableRenderInfo>(false, 0);
        AbortableThread::current().setAbortInfo(true, abortInfo, trackerEffect);
        const TimeLinePtr timeline = app->getTimeLine();
        // Must be a named object: a temporary would be destroyed before renderRoI runs. Its time
        // and view match those in args.
        const ParallelRenderArgsSetter setter(time, ViewIdx(0), /*isUserInteraction*/ true, /*isSequential*/ false,
                                              abortInfo, trackerNode, /*textureIndex*/ 0, timeline.get(),
                                              /*activeRotoPaintNode*/ nullptr, /*isAnalysis*/ true,
                                              /*draftMode*/ false, /*stats*/ nullptr);
        RenderRoIArgs args;
        args.time = args.callerRenderTime = time;
        args.view = ViewIdx(0);
        args.mipMapLevel = 0;
        args.roi = roi;
        args.requestedPlanes.push_back(ImagePlaneDesc::getRGBComponents());
        args.bitDepth = eImageBitDepthFloat;
        args.returnStorage = eStorageModeMemory;
        args.caller = trackerEffect.get();
        PlaneImagesMap planes;
        try {
            // One plane is requested, so the first entry is the one wanted; any other outcome
            // leaves the image null.
            if (effect->renderRoI(args, &planes) == eRenderRoIResultOk && !planes.empty()) {
                image = planes.begin()->second;
            }
        } catch (const std::exception&) {
            // The picture stays empty; a render of the graph reports the cause.
        }
    }
    // Runs after the block, once setter is destroyed, and is also reached when the render threw a
    // std::exception, since that is caught above.
    AppTLS::cleanupTLSForThread();
    return {image, roi};
}

}  // namespace Ombrix
