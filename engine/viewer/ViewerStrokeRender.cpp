// The request and render of the current frame while the user paints a stroke.

#include "engine/app/AppInstance.h"
#include "engine/base/threading/AbortableRenderInfo.h"
#include "engine/base/threading/MainThread.h"
#include "engine/node/Node.h"
#include "engine/roto/model/RotoStrokeItem.h"
#include "engine/viewer/RenderAges.h"
#include "engine/viewer/ViewerInstance.h"
#include "engine/viewer/ViewerParallelRenderArgs.h"

namespace Ombrix {

namespace {

/// Hands the stroke's points that are new since the last render to the application, and readies the nodes that draw
/// them. False when the stroke has not changed.
bool prepareStrokeChanges(const AppInstancePtr& app, int time, const NodePtr& viewerNode, const NodePtr& rotoPaintNode,
                          RotoStrokeItem& stroke) {
    NodesList treeNodes;
    if (!rotoPaintNode->getEffectInstance()->getThreadLocalRotoPaintTreeNodes(&treeNodes)) {
        throw std::logic_error("ViewerParallelRenderArgsSetter(): getThreadLocalRotoPaintTreeNodes() failed");
    }
    const int lastAge = app->getStrokeLastIndex();
    RotoStrokeItemPtr current;
    int multiStrokeIndex = 0;
    app->getStrokeAndMultiStrokeIndex(&current, &multiStrokeIndex);
    StrokePoints points;
    RectD lastMovementBox;
    RectD wholeStrokeBox;
    int newAge = lastAge;
    int strokeIndex = multiStrokeIndex;
    // Asks for the points added after `lastAge`. When there are none, the function leaves before
    // the application's stroke data or the tree's nodes are touched.
    if (!stroke.getMostRecentStrokeChangesSinceAge(time, lastAge, multiStrokeIndex, &points, &lastMovementBox,
                                                   &wholeStrokeBox, &newAge, &strokeIndex)) {
        return false;
    }
    // Stores the new age, which the next call reads back as `lastAge`, so the same points are not
    // handed over twice.
    app->updateLastPaintStrokeData(newAge, points, lastMovementBox, strokeIndex);
    for (const NodePtr& node : treeNodes) node->prepareForNextPaintStrokeRender();
    setPaintStrokeDataAlongPath(viewerNode, rotoPaintNode, false);
    return true;
}

}  // namespace

// Looks up and renders each texture in turn on the calling thread. The out arguments are written
// on the Update path alone; a caller that gets Failed or NothingNew finds them as it left them.
ViewerRenderResultEnum ViewerInstance::getViewerArgsAndRenderViewer(int time, bool canAbort, ViewIdx view,
                                                                    const NodePtr& rotoPaintNode,
                                                                    const RotoStrokeItemPtr& strokeItem,
                                                                    const RenderStatsPtr& stats,
                                                                    ViewerArgsPtr* outArgsA, ViewerArgsPtr* outArgsB) {
    const EffectInstancePtr paintEffect = rotoPaintNode ? rotoPaintNode->getEffectInstance() : nullptr;
    if (!paintEffect) return eViewerRenderResultFailed;
    paintEffect->clearActionsCache();
    const NodePtr viewerNode = getNode();
    const AppInstancePtr app = getApp();
    const TimeLinePtr timeline = getTimeline();
    std::array<ViewerRenderResultEnum, 2> results{eViewerRenderResultFailed, eViewerRenderResultFailed};
    ViewerArgsPair args;
    for (int i = 0; i < 2; ++i) {
        // The second texture matters only while the widget composites two inputs. Leaving here
        // keeps `results[1]` at Failed, so the first texture alone then decides whether the whole
        // call failed.
        if (i == 1 && callWidget([](OpenGLViewerI& widget) { return widget.getCompositingOperator(); },
                                 eViewerCompositingOperatorNone) == eViewerCompositingOperatorNone) {
            break;
        }
        args[i] = std::make_shared<ViewerArgs>();
        const AbortableRenderInfoPtr render = renderAges().createNewRenderAge(i, canAbort);
        // Stays alive until the end of the iteration, so it covers both the cache lookup and the
        // render. That is why `renderViewer_internal` is told below not to set the arguments
        // again.
        const ViewerParallelRenderArgsSetter frame(time, view, true, false, render, viewerNode, i, timeline.get(),
                                                   false, rotoPaintNode, nullptr, false, stats);
        // Runs after `frame` is set up and before the cache lookup, so that the lookup already
        // works with the new stroke points.
        if (strokeItem && app && !prepareStrokeChanges(app, time, viewerNode, rotoPaintNode, *strokeItem)) {
            args[i].reset();
            return eViewerRenderResultNothingNew;
        }
        results[i] =
            getRenderViewerArgsAndCheckCache(time, false, view, i, rotoPaintNode, render, stats, args[i].get());
        const UpdateViewerParamsPtr& params = args[i]->updateParams;
        // Neither result leaves anything to draw: the tiles are dropped and the widget is asked to
        // let the texture go, with a flag that tells a failure from a black frame.
        if (results[i] == eViewerRenderResultFailed || results[i] == eViewerRenderResultBlack) {
            if (params) params->clearTiles();
            if (getUiContext()) Q_EMIT disconnectTextureRequest(i, results[i] == eViewerRenderResultFailed);
            continue;
        }
        if (results[i] == eViewerRenderResultNothingNew) {
            if (params) params->clearTiles();
            continue;
        }
        // A refused registration means this render is not to run; its record is dropped and the
        // other texture still gets its turn.
        if (!renderAges().registerOngoingRender(i, render)) {
            results[i] = eViewerRenderResultNothingNew;
            args[i].reset();
            continue;
        }
        // Used as a deleter that deletes nothing: `args[i]` keeps owning the record. It drops the
        // rendering mark and takes the render off the ongoing list, also when the render throws.
        const auto unregister = [&](ViewerArgs* done) {
            done->renderingFlag.reset();
            renderAges().unregisterOngoingRender(i, render->getRenderAge());
        };
        std::unique_ptr<ViewerArgs, decltype(unregister)> guard(args[i].get(), unregister);
        // On the main thread the conversion stays single threaded. No request is passed, since the
        // result goes back through the out arguments.
        results[i] = renderViewer_internal(view, isMainThread(), false, rotoPaintNode, false, nullptr, stats, *args[i]);
        // Released by hand because the next line may destroy the record that the deleter still has
        // to touch.
        guard.reset();
        if (results[i] == eViewerRenderResultNothingNew) args[i].reset();
    }
    // One failed texture is tolerated: with Failed for the first and Update for the second, the
    // call still returns Update and hands out both records.
    if (results[0] == eViewerRenderResultFailed && results[1] == eViewerRenderResultFailed) {
        return eViewerRenderResultFailed;
    }
    *outArgsA = args[0];
    *outArgsB = args[1];
    return eViewerRenderResultUpdate;
}

}  // namespace Ombrix
