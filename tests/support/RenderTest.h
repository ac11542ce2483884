#pragma once

#include <gtest/gtest.h>

#include "engine/base/threading/AbortableRenderInfo.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/Node.h"
#include "engine/render/ParallelRenderArgs.h"
#include "tests/support/EngineTest.h"
#include "tests/support/TestEffects.h"

namespace Ombrix::Test {

/// One frame to render, as a scheduler would ask for it.
struct Frame {
    Frame(const RectI& roi = {0, 0, 64, 48}, unsigned mipMapLevel = 0, double time = 1.) {
        args.roi = roi;
        args.mipMapLevel = mipMapLevel;
        args.time = args.callerRenderTime = time;
        args.requestedPlanes = {ImagePlaneDesc::getRGBAComponents()};
    }

    RenderRoIArgs args;
    bool withRequestPass = true;
    bool isSequential = false;
    /// A viewer's current frame answers the user; a scheduler's frames do not.
    bool isUserInteraction = false;
    bool isDraft = false;
    NodePtr paintingNode;
    AbortableRenderInfoPtr abortInfo = std::make_shared<AbortableRenderInfo>();
    RenderStatsPtr stats;
};

struct Rendered {
    ImagePtr image() const { return planes.empty() ? nullptr : planes.begin()->second; }

    RenderRoIResultEnum result = eRenderRoIResultFailed;
    PlaneImagesMap planes;
};

/// Renders on the calling thread.
inline Rendered renderFrame(EffectInstance& effect, const Frame& frame = {}) {
    const RenderRoIArgs& args = frame.args;
    ParallelRenderArgsSetter setter(args.time, args.view, frame.isUserInteraction, frame.isSequential, frame.abortInfo,
                                    effect.getNode(), 0, nullptr, frame.paintingNode, false, frame.isDraft,
                                    frame.stats);
    Rendered rendered;
    if (frame.withRequestPass) {
        RectD window;
        args.roi.toCanonical_noClipping(args.mipMapLevel, effect.getAspectRatio(-1), &window);
        FrameRequestMap requests;
        if (EffectInstance::computeRequestPass(args.time, args.view, args.mipMapLevel, window, effect.getNode(),
                                               requests) == eStatusFailed) {
            return rendered;
        }
        setter.updateNodesRequest(requests);
    }
    rendered.result = effect.renderRoI(args, &rendered.planes);
    return rendered;
}

/// Whether a float image covers `area` and equals `expected` there.
inline ::testing::AssertionResult hasPixels(const ImagePtr& image, const RectI& area,
                                            const TestEffect::Shader& expected) {
    if (!image) return ::testing::AssertionFailure() << "no image";
    if (!image->getBounds().contains(area)) return ::testing::AssertionFailure() << "bounds are " << image->getBounds();
    for (int y = area.y1; y < area.y2; ++y) {
        for (int x = area.x1; x < area.x2; ++x) {
            for (int channel = 0; channel < image->getComponentsCount(); ++channel) {
                const float actual = sampleAt(image, x, y, channel);
                if (std::abs(actual - expected(x, y, channel)) < 1e-3f) continue;
                return ::testing::AssertionFailure() << "channel " << channel << " of (" << x << ", " << y << ") is "
                                                     << actual << ", not " << expected(x, y, channel);
            }
        }
    }
    return ::testing::AssertionSuccess();
}

/// The pixels of a RampEffect, times `gain`.
inline TestEffect::Shader rampTimes(float gain, unsigned mipMapLevel = 0) {
    return [=](int x, int y, int channel) { return gain * RampEffect::valueAt(x, y, channel, mipMapLevel); };
}

template <typename Knob>
Knob& knobOf(const EffectInstance& effect, const std::string& name) {
    const auto knob = effect.getKnobByNameAndType<Knob>(name);
    if (!knob) throw std::invalid_argument("no parameter " + name);
    return *knob;
}

/// An application in which to build graphs of test effects.
class RenderTest : public EngineTest {
protected:
    /// A new node of `Effect`, which is built from a node and has an identifier of its own. Null inputs stay empty.
    template <typename Effect>
    Effect& add(const std::vector<const EffectInstance*>& inputs = {}) {
        const NodePtr node = createNode<Effect>();
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            if (inputs[i] && !node->connectInput(inputs[i]->getNode(), static_cast<int>(i))) {
                throw std::runtime_error("the input could not be connected");
            }
        }
        return *effectOf<Effect>(node);
    }

    /// A gain whose output is cached.
    GainEffect& addGain(const EffectInstance& input, double amount) {
        GainEffect& gain = add<GainEffect>({&input});
        gain.cachesOutput = true;
        gain.amount()->setValue(amount);
        return gain;
    }
};

}  // namespace Ombrix::Test
