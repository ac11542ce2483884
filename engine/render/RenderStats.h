#pragma once

#include <bitset>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "engine/EngineFwd.h"
#include "engine/base/Enums.h"
#include "engine/base/geometry/RectD.h"
#include "engine/base/geometry/RectI.h"
#include "engine/base/time/TimeLapse.h"

namespace Ombrix {

/// What one node did for one frame. A plain value, without a lock; it keeps no node alive.
class NodeRenderStats {
public:
    /// Seconds, summed over rectangles and threads.
    void addTimeSpentRendering(double seconds) { _timeSpentRendering += seconds; }
    double getTotalTimeSpentRendering() const { return _timeSpentRendering; }

    void setRoD(const RectD& rod) { _rod = rod; }
    const RectD& getRoD() const { return _rod; }

    /// The node whose image stood for this one's as a whole.
    void setInputImageIdentity(const NodePtr& node) { _inputImageIdentity = node; }
    NodePtr getInputImageIdentity() const { return _inputImageIdentity.lock(); }

    void addRenderedRectangle(const RectI& rectangle) { _renderedRectangles.push_back(rectangle); }
    const std::list<RectI>& getRenderedRectangles() const { return _renderedRectangles; }

    void addIdentityRectangle(const NodePtr& node, const RectI& rectangle);
    /// Without those whose node is gone.
    std::list<std::pair<RectI, NodePtr>> getIdentityRectangles() const;

    void addMipMapLevelRendered(unsigned level) { _mipMapLevelsRendered.insert(level); }
    const std::set<unsigned>& getMipMapLevelsRendered() const { return _mipMapLevelsRendered; }

    void addPlaneRendered(const std::string& name) { _planesRendered.insert(name); }
    const std::set<std::string>& getPlanesRendered() const { return _planesRendered; }

    void addCacheAccessInfo(bool isCacheMiss, bool hitNeededDownscale);
    void getCacheAccessInfos(int* misses, int* hits, int* hitsDownscaled) const;

    void setTilesSupported(bool supported) { _tilesSupported = supported; }
    bool isTilesSupportEnabled() const { return _tilesSupported; }

    void setRenderScaleSupported(bool supported) { _renderScaleSupported = supported; }
    bool isRenderScaleSupportEnabled() const { return _renderScaleSupported; }

    /// Bit 0 is red, bit 3 alpha.
    void setChannelsRendered(std::bitset<4> channels) { _channelsRendered = channels; }
    std::bitset<4> getChannelsRendered() const { return _channelsRendered; }

    void setOutputPremult(ImagePremultiplicationEnum premult) { _outputPremult = premult; }
    ImagePremultiplicationEnum getOutputPremult() const { return _outputPremult; }

private:
    double _timeSpentRendering = 0.;
    RectD _rod;
    NodeWPtr _inputImageIdentity;
    std::list<RectI> _renderedRectangles;
    std::list<std::pair<RectI, NodeWPtr>> _identityRectangles;
    std::set<unsigned> _mipMapLevelsRendered;
    std::set<std::string> _planesRendered;
    int _nbCacheMisses = 0;
    int _nbCacheHits = 0;
    int _nbCacheHitsDownscaled = 0;
    bool _tilesSupported = false;
    bool _renderScaleSupported = false;
    std::bitset<4> _channelsRendered;
    ImagePremultiplicationEnum _outputPremult = eImagePremultiplicationOpaque;
};

using RenderStatsMap = std::map<NodePtr, NodeRenderStats>;

/// The statistics of one frame render; its clock starts when it is built. Any thread.
class RenderStats {
public:
    explicit RenderStats(bool enableInDepthProfiling) : _inDepthProfiling(enableInDepthProfiling) {}

    /// Recorders test this before they call the four functions below.
    bool isInDepthProfilingEnabled() const { return _inDepthProfiling; }

    void setNodeIdentity(const NodePtr& node, const NodePtr& identityNode);
    void setGlobalRenderInfosForNode(const NodePtr& node, const RectD& rod, ImagePremultiplicationEnum outputPremult,
                                     std::bitset<4> channels, bool tilesSupported, bool renderScaleSupported,
                                     unsigned mipMapLevel);
    void addCacheInfosForNode(const NodePtr& node, bool isCacheMiss, bool hitNeededDownscale);
    /// `identityNode` is null for a rectangle that the node rendered itself.
    void addRenderInfosForNode(const NodePtr& node, const NodePtr& identityNode, const std::string& planeName,
                               const RectI& rectangle, double seconds);

    /// The nodes that still exist.
    RenderStatsMap getStats(double* wallClockSeconds) const;

private:
    const bool _inDepthProfiling;
    const TimeLapse _clock{};
    mutable std::mutex _mutex;
    std::map<NodeWPtr, NodeRenderStats, std::owner_less<NodeWPtr>> _nodeStats;
};

}  // namespace Ombrix
