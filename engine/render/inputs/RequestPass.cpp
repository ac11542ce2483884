// The walk that precedes a frame's render and gathers, for each node, all that will be asked of it.

#include "engine/effect/EffectInstance.h"
#include "engine/image/Image.h"
#include "engine/node/Node.h"
#include "engine/render/FrameRequest.h"
#include "engine/render/PixelRegions.h"
#include "engine/render/inputs/InputRequests.h"

namespace Ombrix {

namespace {

/// Each function answers false when the frame cannot be rendered.
class RequestPass {
public:
    RequestPass(unsigned mipMapLevel, FrameRequestMap& requests) : _mipMapLevel(mipMapLevel), _requests(requests) {}

    // Walks upstream depth first: the frame's region is widened by `window`, and then the inputs,
    // or the one input the frame is an identity of, are asked in the same way. Inputs get only the
    // new window, not the widened region, as their own records add it up. `time` and `view` change
    // inside the loop when the effect refers to itself.
    bool request(EffectInstance& effect, double time, ViewIdx view, const RectD& window) {
        // recordOf fixes the node's scale for the whole pass, so whether the effect supports
        // render scale must be settled before.
        if (effect.supportsRenderScaleMaybe() == eSupportsMaybe) return false;

        // The record sits on the heap behind a shared pointer, so this reference holds while
        // nested calls add nodes to the map.
        NodeFrameRequest& node = recordOf(effect);
        SelfIdentityChain chain(effect, time, view);
        for (;;) {
            // The frame is described at its first visit; later visits find the entry and only add
            // their window.
            const auto [entry, isFirst] = node.frameViews.try_emplace({time, view.value()});
            FrameViewRequest& frame = entry->second;
            if (isFirst && !describeFrame(effect, node, time, view, frame)) return false;

            // With 0 to 100 planned, a window of 20 to 50 ends here, and so nodes shared by
            // several branches are not walked again for it. A window of 50 to 150 widens the
            // region to 0 to 150 and goes on.
            if (!frame.canonicalRoI.isNull() && frame.canonicalRoI.contains(window)) return true;
            frame.canonicalRoI = boundingBox(frame.canonicalRoI, window);
            if (!frame.isIdentity) return requestInputs(effect, node, frame, time, view, window);
            if (frame.identityInput != kIdentityOfSelf) {
                const EffectInstancePtr input = effect.getInput(frame.identityInput);
                // A node of a roto node's tree that passes the roto node on: the roto node is waiting for this very
                // render, as when the node asks its inputs.
                if (input && input->isRotoPaintEffect() && effect.getNode()->getAttachedPaintItemI()) return true;
                // An unconnected input leaves nothing to plan, which is no failure.
                return !input || request(*input, frame.identityTime, frame.identityView, window);
            }
            // The effect at another time or view, taken in this loop rather than by a nested call.
            const ViewIdx otherView =
                effect.isViewInvariant() == eViewInvarianceAllViewsIdentical ? ViewIdx(0) : view;
            // Without a change of time or view the loop could not get anywhere. View 1 of a
            // view-invariant effect passes, since describeFrame keeps the time but `otherView` is
            // 0.
            if (frame.identityTime == time && otherView == view) return false;
            if (!chain.step(frame.identityTime, otherView)) return false;
            time = frame.identityTime;
            view = otherView;
        }
    }

private:
    NodeFrameRequest& recordOf(const EffectInstance& effect) {
        NodeFrameRequestPtr& record = _requests[effect.getNode()];
        if (!record) {
            record = std::make_shared<NodeFrameRequest>();
            record->renderHash = effect.getRenderHash();
            record->mappedScale = RenderScale::fromMipMapLevel(effect.supportsRenderScale() ? _mipMapLevel : 0);
        }
        return *record;
    }

    static bool describeFrame(EffectInstance& effect, const NodeFrameRequest& node, double time, ViewIdx view,
                              FrameViewRequest& frame) {
        const StatusEnum status = effect.getRegionOfDefinition_public(
            node.renderHash, time, node.mappedScale, view, &frame.regionOfDefinition, &frame.rodIsProjectFormat);
        if (status == eStatusFailed && !frame.regionOfDefinition.isNull()) return false;

        const unsigned mappedLevel = Image::getLevelFromScale(node.mappedScale.x);
        // The other views are sent to view 0, so that they share its planned region.
        // `identityView` is not set here, and request does not read it for an identity of the
        // effect itself.
        if (view != 0 && effect.isViewInvariant() == eViewInvarianceAllViewsIdentical) {
            frame.isIdentity = true;
            frame.identityInput = kIdentityOfSelf;
            frame.identityTime = time;
        } else {
            // Asked for the whole image, because later requests widen the window and keep the answer.
            const RectI wholeImage = enclosingPixels(frame.regionOfDefinition, mappedLevel, effect.getAspectRatio(-1));
            frame.isIdentity = effect.isIdentity_public(true, node.renderHash, time, node.mappedScale, wholeImage, view,
                                                        &frame.identityTime, &frame.identityView, &frame.identityInput);
        }
        frame.inputTransforms = concatenateTransforms(effect, time, /*draftRender*/ false, view, node.mappedScale);
        // Kept for the render, where InputRender takes these frames instead of asking the effect
        // again.
        frame.framesNeeded = effect.getFramesNeeded_public(node.renderHash, time, view, mappedLevel);
        return true;
    }

    bool requestInputs(EffectInstance& effect, const NodeFrameRequest& node, const FrameViewRequest& frame, double time,
                       ViewIdx view, const RectD& window) {
        const InputRoIMap regions = regionsNeededFromSources(effect, time, node.mappedScale, view,
                                                             frame.regionOfDefinition, window, frame.inputTransforms);
        const auto inputs = listInputRequests(effect, time, view, frame.framesNeeded, regions, frame.inputTransforms);
        if (!inputs) return false;
        for (const InputRequest& input : *inputs) {
            if (!requestFrames(input)) return false;
        }
        return requestPaintTree(effect, regions, time, view);
    }

    bool requestFrames(const InputRequest& input) {
        for (const auto& [view, ranges] : input.frames) {
            for (const TimeRange& range : ranges) {
                // Counting in steps of 1 meets the upper end exactly, because listInputRequests
                // keeps only ranges with whole ends: 1 to 3 asks for 1, 2 and 3.
                for (double time = range.min; time <= range.max; ++time) {
                    if (!request(*input.source, time, view, input.region)) return false;
                }
            }
        }
        return true;
    }

    /// A roto node renders its internal tree as if that were one more input.
    bool requestPaintTree(const EffectInstance& effect, const InputRoIMap& regions, double time, ViewIdx view) {
        const auto context = effect.isRotoPaintEffect() ? effect.getNode()->getRotoContextI() : nullptr;
        const NodePtr bottom = context ? context->getRotoPaintBottomMergeNode() : nullptr;
        const auto region = bottom ? regions.find(bottom->getEffectInstance()) : regions.end();
        // `regions.end()` stands for no roto context, no bottom node and no region alike; in each
        // case there is nothing to plan and the answer is true.
        return region == regions.end() || region->second.isNull() ||
               request(*region->first, time, view, region->second);
    }

    const unsigned _mipMapLevel;
    FrameRequestMap& _requests;
};

}  // namespace

StatusEnum EffectInstance::computeRequestPass(double time, ViewIdx view, unsigned mipMapLevel,
                                              const RectD& renderWindow, const NodePtr& treeRoot,
                                              FrameRequestMap& requests) {
    // The pass writes into the caller's map, which after a failure keeps what was gathered up to
    // then.
    RequestPass pass(mipMapLevel, requests);
    return pass.request(*treeRoot->getEffectInstance(), time, view, renderWindow) ? eStatusOK : eStatusFailed;
}

}  // namespace Ombrix
