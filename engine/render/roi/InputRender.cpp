/*
 * Renders the images that an effect reads before the effect itself runs, and files them by input
 * number in each rectangle. A single InputRender serves all rectangles: renderFor works out
 * regions and requests for one rectangle, and renderRange calls renderRoI on the source for its
 * frames. What has been rendered so far goes along with every further request, across inputs and
 * rectangles. The first outcome other than done ends the whole.
 */
#include "engine/render/roi/InputRender.h"

#include "engine/render/HostProcessing.h"
#include "engine/render/PixelRegions.h"
#include "engine/render/inputs/InputRequests.h"

namespace Ombrix {

namespace {

/// Further frames of a range are fetched on demand, so that a long range does not fill the memory.
constexpr int kMaxFramesAheadPerRange = 4;

class InputRender {
public:
    // Frames found by the request pass are reused; without one the effect is asked here, once for
    // all rectangles.
    explicit InputRender(const RenderPlan& plan)
        : _plan(plan),
          _frames(plan.request ? plan.request->framesNeeded
                               : plan.effect.getFramesNeeded_public(plan.frame.nodeHash, plan.args.time, plan.args.view,
                                                                    plan.mappedLevel)) {}

    /// The regions are asked anew even after a request pass, which never saw this very rectangle.
    RenderOutcomeEnum renderFor(RectToRender& rect) {
        const RenderRoIArgs& args = _plan.args;
        RectD window;
        rect.rect.toCanonical(_plan.mappedLevel, _plan.par, _plan.rod, &window);
        rect.inputRois = regionsNeededFromSources(_plan.effect, args.time, _plan.mappedScale(), args.view, _plan.rod,
                                                  window, _plan.inputTransforms);
        const auto inputs =
            listInputRequests(_plan.effect, args.time, args.view, _frames, rect.inputRois, _plan.inputTransforms);
        if (!inputs) return eRenderOutcomeInputFailed;

        for (const InputRequest& input : *inputs) {
            // makeRequest looks up this entry with at(), which would throw for an input that has
            // none.
            if (_plan.componentsNeeded->count(input.inputNb) == 0) continue;
            // Lives to the end of this turn of the loop, so the notice also ends on the early
            // return below.
            const EffectInstance::NotifyInputNRenderingStarted_RAII notice(_plan.node, input.inputNb);
            for (const auto& [view, ranges] : input.frames) {
                for (const TimeRange& range : ranges) {
                    const RenderOutcomeEnum outcome = renderRange(input, range, view, rect.inputImages[input.inputNb]);
                    if (outcome != eRenderOutcomeDone) return outcome;
                }
            }
        }
        return eRenderOutcomeDone;
    }

private:
    RenderOutcomeEnum renderRange(const InputRequest& input, const TimeRange& range, ViewIdx view,
                                  std::list<ImagePtr>& images) {
        int framesWithImages = 0;
        // Only frames that delivered images count. In a range of 1 to 10 where frame 1 gives none,
        // frames 1 to 5 are rendered and the images of 2 to 5 are kept.
        for (double time = range.min; time <= range.max && framesWithImages < kMaxFramesAheadPerRange; ++time) {
            PlaneImagesMap planes;
            const RenderRoIResultEnum result = input.source->renderRoI(makeRequest(input, time, view), &planes);
            if (result != eRenderRoIResultOk) return outcomeOfInput(result);
            // Tested before the images are kept, so an aborted render files none of this frame.
            if (_plan.effect.aborted()) return eRenderOutcomeAborted;
            for (const auto& [plane, image] : planes) {
                images.push_back(image);
                _rendered[input.inputNb].push_back(image);
            }
            if (!planes.empty()) ++framesWithImages;
        }
        return eRenderOutcomeDone;
    }

    RenderRoIArgs makeRequest(const InputRequest& input, double time, ViewIdx view) const {
        const EffectInstance& source = *input.source;
        RenderRoIArgs request = _plan.upstreamRequest(source, time, view);
        // Widened to what the request pass planned for all readers of the frame, so that one
        // render can serve them. The pixels are counted at the level of this request and in the
        // source's aspect ratio, which may differ from the effect's.
        request.roi = enclosingPixels(boundingBox(input.region, plannedRegion(source, time, view)), request.mipMapLevel,
                                      source.getAspectRatio(-1));
        request.requestedPlanes = _plan.componentsNeeded->at(input.inputNb);
        request.inputImages = _rendered;
        if (_plan.useOpenGL()) {
            // Textures are never converted: the depth is settled before the upload, and the host's mask stays in memory
            // until its channel is picked.
            request.bitDepth = _plan.effect.getBitDepth(input.inputNb);
            const HostProcessing host(_plan.effect, _plan.args.time, _plan.args.view);
            if (input.inputNb == host.maskInput) request.returnStorage = eStorageModeMemory;
        }
        return request;
    }

    const RenderPlan& _plan;
    const NeededFramesMap _frames;
    /// So that a source which is not cached renders once for all inputs and rectangles.
    InputImagesMap _rendered;
};

}  // namespace

RenderOutcomeEnum renderInputImagesForRoI(const RenderPlan& plan, std::vector<RectToRender>& rects) {
    InputRender inputs(plan);
    for (RectToRender& rect : rects) {
        const RenderOutcomeEnum outcome = rect.isIdentity ? eRenderOutcomeDone : inputs.renderFor(rect);
        if (outcome != eRenderOutcomeDone) return outcome;
    }
    return eRenderOutcomeDone;
}

}  // namespace Ombrix
