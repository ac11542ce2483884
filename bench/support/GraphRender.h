// Building small graphs in the top-level project and rendering them, for the benchmarks.
#pragma once

#include <string>
#include <vector>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/effect/EffectInstance.h"
#include "engine/node/Node.h"
#include "engine/render/ParallelRenderArgs.h"

namespace Ombrix::Test {

/// A node of `pluginID` in the top-level project, its inputs connected in order.
inline NodePtr addNode(const std::string& pluginID, const std::vector<NodePtr>& inputs = {}) {
    CreateNodeArgs args(pluginID);
    const NodePtr node = appPTR->getTopLevelInstance()->createNode(args);
    for (std::size_t i = 0; i < inputs.size(); ++i) node->connectInput(inputs[i], static_cast<int>(i));
    return node;
}

/// Renders `roi` of `root` at frame 1 in RGBA, past the cache.
inline void renderAfresh(const NodePtr& root, const RectI& roi) {
    const ParallelRenderArgsSetter frame(1., ViewIdx(0), false, false, nullptr, root, 0, nullptr, nullptr, false, false,
                                         nullptr);
    RenderRoIArgs args;
    args.time = 1.;
    args.roi = roi;
    args.requestedPlanes = {ImagePlaneDesc::getRGBAComponents()};
    args.byPassCache = true;
    PlaneImagesMap planes;
    root->getEffectInstance()->renderRoI(args, &planes);
}

}  // namespace Ombrix::Test
