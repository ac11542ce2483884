/*
 * Collects per-node figures while a frame renders. RenderStats takes its mutex around each access
 * to the node records, which is why NodeRenderStats needs no lock, and getStats() hands out copies
 * that the caller can read while recording goes on. Nodes are held weakly, and those that are gone
 * are dropped on reading.
 */
#include "engine/render/RenderStats.h"

namespace Ombrix {

void NodeRenderStats::addIdentityRectangle(const NodePtr& node, const RectI& rectangle) {
    _identityRectangles.emplace_back(rectangle, node);
}

std::list<std::pair<RectI, NodePtr>> NodeRenderStats::getIdentityRectangles() const {
    std::list<std::pair<RectI, NodePtr>> rectangles;
    for (const auto& [rectangle, weakNode] : _identityRectangles) {
        if (NodePtr node = weakNode.lock()) rectangles.emplace_back(rectangle, std::move(node));
    }
    return rectangles;
}

void NodeRenderStats::addCacheAccessInfo(bool isCacheMiss, bool hitNeededDownscale) {
    // A downscaled hit counts as a hit too: one miss, one plain hit and one downscaled hit give 1,
    // 2 and 1. On a miss the downscale flag is ignored.
    ++(isCacheMiss ? _nbCacheMisses : _nbCacheHits);
    if (!isCacheMiss && hitNeededDownscale) ++_nbCacheHitsDownscaled;
}

void NodeRenderStats::getCacheAccessInfos(int* misses, int* hits, int* hitsDownscaled) const {
    *misses = _nbCacheMisses;
    *hits = _nbCacheHits;
    *hitsDownscaled = _nbCacheHitsDownscaled;
}

void RenderStats::setNodeIdentity(const NodePtr& node, const NodePtr& identityNode) {
    const std::lock_guard lock(_mutex);
    // The first mention of a node, here and in the other recorders, creates its record with
    // default values.
    _nodeStats[node].setInputImageIdentity(identityNode);
}

void RenderStats::setGlobalRenderInfosForNode(const NodePtr& node, const RectD& rod,
                                              ImagePremultiplicationEnum outputPremult, std::bitset<4> channels,
                                              bool tilesSupported, bool renderScaleSupported, unsigned mipMapLevel) {
    const std::lock_guard lock(_mutex);
    // A later call for the same node overwrites these values, except the mipmap levels, which
    // accumulate.
    NodeRenderStats& stats = _nodeStats[node];
    stats.setRoD(rod);
    stats.setOutputPremult(outputPremult);
    stats.setChannelsRendered(channels);
    stats.setTilesSupported(tilesSupported);
    stats.setRenderScaleSupported(renderScaleSupported);
    stats.addMipMapLevelRendered(mipMapLevel);
}

void RenderStats::addCacheInfosForNode(const NodePtr& node, bool isCacheMiss, bool hitNeededDownscale) {
    const std::lock_guard lock(_mutex);
    _nodeStats[node].addCacheAccessInfo(isCacheMiss, hitNeededDownscale);
}

void RenderStats::addRenderInfosForNode(const NodePtr& node, const NodePtr& identityNode, const std::string& planeName,
                                        const RectI& rectangle, double seconds) {
    const std::lock_guard lock(_mutex);
    NodeRenderStats& stats = _nodeStats[node];
    // The rectangle goes into one of two lists, but its time and plane are counted either way.
    if (identityNode) {
        stats.addIdentityRectangle(identityNode, rectangle);
    } else {
        stats.addRenderedRectangle(rectangle);
    }
    stats.addTimeSpentRendering(seconds);
    stats.addPlaneRendered(planeName);
}

RenderStatsMap RenderStats::getStats(double* wallClockSeconds) const {
    const std::lock_guard lock(_mutex);
    RenderStatsMap stats;
    for (const auto& [weakNode, nodeStats] : _nodeStats) {
        // The locked pointer becomes the key, so the returned map keeps its nodes alive as long as
        // it exists.
        if (NodePtr node = weakNode.lock()) stats.emplace(std::move(node), nodeStats);
    }
    *wallClockSeconds = _clock.getTimeSinceCreation();
    return stats;
}

}  // namespace Ombrix
