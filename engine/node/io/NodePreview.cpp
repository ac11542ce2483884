#include <algorithm>

#include "engine/app/AppInstance.h"
#include "engine/base/threading/AbortableRenderInfo.h"
#include "engine/base/threading/AbortableThread.h"
#include "engine/base/threading/TLSHolder.h"
#include "engine/effect/EffectInstance.h"
#include "engine/image/Image.h"
#include "engine/node/NodeImplementation.h"
#include "engine/node/RenderingFlagSetter.h"
#include "engine/node/graph/GraphWalk.h"
#include "engine/node/graph/GroupRedirection.h"
#include "engine/node/io/PreviewRefresh.h"
#include "engine/node/io/Thumbnail.h"
#include "engine/render/FrameRequest.h"
#include "engine/render/ParallelRenderArgs.h"

namespace Ombrix {

namespace {

/// A draft of the node's output, little larger than the thumbnail. Null when it is not made, with `nothing` set unless
/// an edit aborted it: the node has no picture to give at that time (an input cut, an empty region, a failure).
ImagePtr renderDraft(const NodePtr& node, const AppInstance& app, double time, int width, int height, bool* nothing) {
    const EffectInstancePtr effect = node->getEffectInstance();
    if (!effect) return nullptr;
    node->clearRenderMessage();

    RenderRoIArgs args;
    RectD& region = args.preComputedRoD;
    const StatusEnum status =
        effect->getRegionOfDefinition_public(node->getHashValue(), time, RenderScale(1.), args.view, &region);
    if (status == eStatusFailed || region.isNull()) {
        *nothing = true;
        return nullptr;
    }
    args.time = args.callerRenderTime = time;
    args.caller = effect.get();
    args.mipMapLevel = thumbnailMipMapLevel(region, width, height);
    region.toPixelEnclosing(args.mipMapLevel, effect->getAspectRatio(-1), &args.roi);
    args.bitDepth = effect->getBitDepth(-1);
    effect->getMetadataComponents(-1, &args.requestedPlanes.emplace_back());

    const RenderingFlagSetter rendering(node);
    const auto abortInfo = std::make_shared<AbortableRenderInfo>(true, 0);
    AbortableThread::current().setAbortInfo(true, abortInfo, effect);
    ParallelRenderArgsSetter frame(time, args.view, /*isUserInteraction*/ true, /*isSequential*/ false, abortInfo, node,
                                   /*textureIndex*/ 0, app.getTimeLine().get(), /*activeRotoPaintNode*/ nullptr,
                                   /*isAnalysis*/ false, /*draftMode*/ true, /*stats*/ nullptr);
    FrameRequestMap requests;
    // A tree that cannot be prepared (a node asking more of its input than any image holds) renders nothing.
    if (EffectInstance::computeRequestPass(time, args.view, args.mipMapLevel, region, node, requests) ==
        eStatusFailed) {
        *nothing = true;
        return nullptr;
    }
    frame.updateNodesRequest(requests);
    PlaneImagesMap planes;
    const RenderRoIResultEnum result = effect->renderRoI(args, &planes);
    // A render that fails gives no picture; one aborted by an edit is followed by the request of that edit.
    if (result == eRenderRoIResultFailed) *nothing = true;
    const bool rendered = result == eRenderRoIResultOk && !planes.empty();
    return rendered ? planes.begin()->second : nullptr;
}

}  // namespace

bool Node::makePreviewImage(int time, int* width, int* height, unsigned int* buf) {
    const PreviewGate::Pass pass(_imp->preview);
    if (!pass.isGranted() || _imp->beingDestroyed || *width <= 0 || *height <= 0) return false;
    const AppInstancePtr app = getApp();
    const NodePtr source = resolveInputRedirection(shared_from_this(), ConnectionCopy::Render);
    if (!app || !source) return false;

    ImagePtr image;
    bool nothing = false;
    try {
        image = renderDraft(source, *app, time, *width, *height, &nothing);
    } catch (const std::exception&) {
        // A thumbnail that cannot be made stays empty; the render that the user asks for reports the cause.
        image.reset();
        nothing = true;
    }
    AppTLS::cleanupTLSForThread();
    if (nothing) {
        // A node that gives no picture shows an empty preview, not the last picture it gave.
        std::fill_n(buf, std::size_t(*width) * std::size_t(*height), 0u);
        return true;
    }
    if (!image) return false;

    const bool isLinear = app->getDefaultColorSpaceForBitDepth(image->getBitDepth()) == eViewerColorSpaceLinear;
    const Image::ReadAccess access(image.get());
    drawThumbnail(std::as_const(*image).pixels(), isLinear, width, height, buf);
    return true;
}

bool Node::isRenderingPreview() const {
    return _imp->preview.isComputing();
}

void Node::computePreviewImage(double time) {
    Q_EMIT previewRefreshRequested(time);
}

void Node::refreshPreviewImage(double time) {
    Q_EMIT previewImageChanged(time);
}

void Node::refreshPreviewsAfterProjectLoad() {
    computePreviewImage(_imp->currentFrame());
    Q_EMIT s_refreshPreviewsAfterProjectLoadRequested();
}

void Node::refreshPreviewsRecursivelyUpstream(double time) {
    walkDepthFirst<NodePtr>({sharedNode(*this)}, [time](const NodePtr& node) {
        if (node->isPreviewEnabled()) node->refreshPreviewImage(time);
        return stateOf(*node).connections.inputs(ConnectionCopy::Render);
    });
}

void refreshPreviewsDownstream(const std::vector<NodePtr>& nodes, double time) {
    walkDepthFirst<NodePtr>(nodes, [time](const NodePtr& node) -> std::vector<NodePtr> {
        if (!node->getNodeGui()) return {};
        if (node->isPreviewEnabled()) node->refreshPreviewImage(time);
        return stateOf(*node).connections.outputs(ConnectionCopy::Render);
    });
}

void Node::refreshPreviewsRecursivelyDownstream(double time) {
    refreshPreviewsDownstream({sharedNode(*this)}, time);
}

}  // namespace Ombrix
