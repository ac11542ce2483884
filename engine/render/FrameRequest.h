#pragma once

#include <map>
#include <utility>

#include "engine/effect/EffectTypes.h"

namespace Ombrix {

/// What one node is asked for at one time and view.
struct FrameViewRequest {
    /// The union of the windows that the nodes downstream will ask for.
    RectD canonicalRoI;
    /// Null when transforms are not concatenated.
    InputMatrixMapPtr inputTransforms;
    NeededFramesMap framesNeeded;
    RectD regionOfDefinition;
    bool rodIsProjectFormat = false;
    bool isIdentity = false;
    int identityInput = -1;
    ViewIdx identityView{0};
    double identityTime = 0.;
};

/// What one frame render asks of one node. The request pass fills it; after that any thread may read it.
struct NodeFrameRequest {
    /// By time and view; view -1 answers for every view.
    std::map<std::pair<double, int>, FrameViewRequest> frameViews;
    std::uint64_t renderHash = 0;
    RenderScale mappedScale{1., 1.};

    /// Null when the pair was not requested.
    const FrameViewRequest* getFrameViewRequest(double time, ViewIdx view) const;
    bool getFrameViewCanonicalRoI(double time, ViewIdx view, RectD* roi) const;
};

using NodeFrameRequestPtr = std::shared_ptr<NodeFrameRequest>;
using FrameRequestMap = std::map<NodePtr, NodeFrameRequestPtr>;

}  // namespace Ombrix
