/*
 * Renders the frames of a viewer's playback and later puts them on screen. renderFrame() turns
 * what the two inputs have to show into one batch: the update parameters of each picture and,
 * ahead of them, the textures to let go. processFrame() applies such a batch in its order and
 * redraws once at the end. The viewer is held weakly, so each method that needs it locks it first
 * and does nothing, or falls back to a default, once it is gone.
 */
#include "engine/output/ViewerDisplayScheduler.h"

#include <QScopeGuard>

#include "engine/app/AppInstance.h"
#include "engine/base/time/TimeLine.h"
#include "engine/output/RenderEngine.h"
#include "engine/output/ViewerRenderEngine.h"
#include "engine/render/RenderStats.h"
#include "engine/viewer/OpenGLViewerI.h"
#include "engine/viewer/ViewerInstance.h"

namespace Ombrix {

namespace {

/// A texture, or the whole viewer (index -1), that a played frame has nothing to show in. The widget lets it go as
/// that frame is shown, not as it is rendered: the frames rendered ahead of it and still to be shown would put it
/// back, and it would stay on screen at this very frame.
class TextureRelease : public BufferableObject {
public:
    TextureRelease(int textureIndex, bool clearRoD) : textureIndex(textureIndex), clearRoD(clearRoD) {}
    std::size_t getSizeInBytes() const override { return 0; }

    const int textureIndex;
    const bool clearRoD;
};

}  // namespace

ViewerDisplayScheduler::ViewerDisplayScheduler(RenderEngine* engine, const std::shared_ptr<ViewerInstance>& viewer)
    : OutputSchedulerThread(engine, viewer), _viewer(viewer) {
    setThreadName("ViewerDisplayScheduler");
}

BufferedFrames ViewerDisplayScheduler::renderFrame(int time, const RenderRequest& request) {
    std::shared_ptr<ViewerInstance> viewer = _viewer.lock();
    if (!viewer) return {};
    // Declared ahead of the other locals that hold parts of the render, this guard runs after
    // theirs, so the viewer outlives the inputs' records. Its reference may be the last one by
    // then.
    const auto release = qScopeGuard([&viewer] { releaseOnMainThread(std::move(viewer)); });
    const RenderStatsPtr stats = request.enableRenderStats ? std::make_shared<RenderStats>(true) : nullptr;
    // One view is rendered for each call: the first one asked for, or view 0 when the request
    // names none.
    const ViewIdx view = request.views.empty() ? ViewIdx(0) : request.views.front();

    std::list<BufferableObjectPtr> kept;
    ViewerArgsPair args;
    // Covers each return below. The update parameters put in `kept` have references of their own,
    // so they outlive the records given up here.
    const auto releaseGraph = qScopeGuard([&args] { releaseGraphOnMainThread(std::move(args)); });
    std::array<ViewerRenderResultEnum, 2> status{};
    for (int i = 0; i < 2; ++i) {
        args[i] = std::make_shared<ViewerArgs>();
        status[i] =
            viewer->getRenderViewerArgsAndCheckCache_public(time, true, view, i, true, nullptr, stats, args[i].get());
        // A black input still sends its parameters, without tiles, so that the widget updates for
        // this frame. Its record is dropped, which keeps it out of the render below. A failed
        // input leaves nothing to send.
        if (status[i] == eViewerRenderResultBlack) {
            if (const UpdateViewerParamsPtr& params = args[i]->updateParams) {
                params->clearTiles();
                kept.push_back(params);
            }
            args[i].reset();
        } else if (status[i] == eViewerRenderResultFailed) {
            args[i].reset();
        }
    }
    // Goes to the front, so that processFrame() empties a texture before it applies parameters
    // that may fill it again.
    const auto letGo = [&](int textureIndex, bool clearRoD) {
        kept.push_front(std::make_shared<TextureRelease>(textureIndex, clearRoD));
    };
    // One release for the whole viewer replaces the batch: processFrame() turns index -1 into
    // disconnectViewer().
    if (status[0] == eViewerRenderResultFailed && status[1] == eViewerRenderResultFailed) {
        return {{view, double(time), stats, std::make_shared<TextureRelease>(-1, true)}};
    }
    // Without a picture in input 0 both textures go, even when input 1 has one. With 0 black and 1
    // rendered, the batch becomes: release 0, release 1, the parameters of 0, then those of 1, so
    // the picture of 1 comes back after its release. The RoD is cleared for a failed input but not
    // for a black one.
    if (status[0] == eViewerRenderResultFailed || status[0] == eViewerRenderResultBlack) {
        letGo(1, status[1] == eViewerRenderResultFailed);
        letGo(0, status[0] == eViewerRenderResultFailed);
    } else if ((status[1] == eViewerRenderResultFailed || status[1] == eViewerRenderResultBlack) &&
               viewer->callWidget([](OpenGLViewerI& widget) { return widget.getCompositingOperator(); },
                                  eViewerCompositingOperatorNone) != eViewerCompositingOperatorNone) {
        // B compared with A but with nothing to show (its input taken away, say): its last picture must not stay
        // in the wipe.
        letGo(1, status[1] == eViewerRenderResultFailed);
    }
    // What the cache holds in full, or a paused viewer, needs no render: the parameters go
    // straight to the batch and the emptied record tells renderViewer() to leave that input out.
    for (ViewerArgsPtr& arg : args) {
        if (arg && arg->updateParams && (arg->updateParams->isFullyCached() || arg->updateParams->isViewerPaused)) {
            kept.push_back(arg->updateParams);
            arg.reset();
        }
    }
    // A record left at this point means work to do. With input 0 fully cached and input 1 not,
    // `args` is {null, set} and the render is still needed.
    bool mustRender = false;
    for (int i = 0; i < 2; ++i) mustRender |= args[i] && status[i] != eViewerRenderResultFailed;
    if (!mustRender) {
        for (const ViewerArgsPtr& arg : args) {
            if (arg && arg->updateParams) kept.push_back(arg->updateParams);
        }
    } else {
        const ViewerRenderResultEnum rendered =
            viewer->renderViewer(view, false, true, nullptr, true, args, nullptr, stats);
        // A failed render adds nothing for its inputs, but what was kept before it, such as a
        // cached input, is still returned.
        if (rendered == eViewerRenderResultFailed) {
            notifyRenderFailure(std::string());
        } else {
            // Only the render finds out whether an input had nothing to show, so these releases
            // are added after it, and still land ahead of the parameters appended next.
            for (int i = 0; i < 2; ++i) {
                if (args[i] && args[i]->nothingToShow) letGo(i, false);
            }
            for (const ViewerArgsPtr& arg : args) {
                if (arg && arg->updateParams) kept.push_back(arg->updateParams);
            }
        }
    }

    BufferedFrames frames;
    // All the objects share one view, time and statistics, since they make up a single picture.
    for (const BufferableObjectPtr& params : kept) frames.push_back({view, double(time), stats, params});
    return frames;
}

void ViewerDisplayScheduler::handleRenderFailure(const std::string& /*message*/) {
    if (const auto viewer = _viewer.lock()) viewer->disconnectViewer();
}

void ViewerDisplayScheduler::onRenderStopped(RenderOutcomeEnum /*outcome*/) {
    const auto viewer = _viewer.lock();
    const AppInstancePtr app = viewer ? viewer->getApp() : nullptr;
    if (!app) return;
    app->refreshAllPreviews();
    if (app->isGuiFrozen()) Q_EMIT getEngine()->refreshAllKnobs();
}

void ViewerDisplayScheduler::processFrame(const BufferedFrames& frames) {
    const auto viewer = _viewer.lock();
    if (!viewer) return;
    // An empty batch changes no texture, so a plain redraw is enough.
    if (frames.empty()) return viewer->redrawViewer();
    // Called once before the first texture changes, as redrawViewerNow() is called once after the
    // last: both inputs change on screen together.
    viewer->aboutToUpdateTextures();
    for (const BufferedFrame& frame : frames) {
        // The cast tells the two kinds of object in a batch apart; what is not a release is taken
        // as update parameters.
        if (const auto released = std::dynamic_pointer_cast<TextureRelease>(frame.frame)) {
            if (released->textureIndex < 0) viewer->disconnectViewer();
            else viewer->disconnectTexture(released->textureIndex, released->clearRoD);
            continue;
        }
        viewer->updateViewer(std::dynamic_pointer_cast<UpdateViewerParams>(frame.frame));
    }
    viewer->redrawViewerNow();
}

// Leaves `first` and `last` as the caller set them when the viewer is gone.
void ViewerDisplayScheduler::getFrameRangeToRender(int& first, int& last) const {
    const auto viewer = _viewer.lock();
    if (!viewer) return;
    const AppInstancePtr app = viewer->getApp();
    ViewerInstance* const leader = app ? app->getLastViewerUsingTimeline() : nullptr;
    (leader ? leader : viewer.get())->getTimelineBounds(&first, &last);
}

// Frame 0 stands in when there is no viewer or no time line.
int ViewerDisplayScheduler::timelineGetTime() const {
    const auto viewer = _viewer.lock();
    const TimeLinePtr timeline = viewer ? viewer->getTimeline() : nullptr;
    return timeline ? timeline->currentFrame() : 0;
}

void ViewerDisplayScheduler::timelineGoTo(int time) {
    const auto viewer = _viewer.lock();
    if (const TimeLinePtr timeline = viewer ? viewer->getTimeline() : nullptr) {
        // The reason lets a seek made by playback be told from other seeks.
        timeline->seekFrame(time, false, nullptr, eTimelineChangeReasonPlaybackSeek);
    }
}

// Without a viewer this ends at 0, through timelineGetTime().
int ViewerDisplayScheduler::getLastRenderedTime() const {
    const auto viewer = _viewer.lock();
    return viewer ? viewer->getLastRenderedTime() : timelineGetTime();
}

}  // namespace Ombrix
