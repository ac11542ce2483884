#pragma once

#include <map>
#include <vector>

#include "engine/render/FrameRequest.h"

namespace Ombrix {

/// What one node knows about the frame that one thread renders.
class ParallelRenderArgs {
public:
    /// True for a render that answers the user and that nothing can abort.
    bool isCurrentFrameRenderNotAbortable() const;
    /// Takes the hash and the render capabilities that `node` has now.
    void describeNode(const Node& node, int visits);

    double time = 0.;
    ViewIdx view{0};
    /// Not owned.
    const TimeLine* timeline = nullptr;
    /// The node's hash when the frame began.
    std::uint64_t nodeHash = 0;
    /// Null without a request pass.
    NodeFrameRequestPtr request;
    AbortableRenderInfoWPtr abortInfo;
    NodePtr treeRoot;
    /// The connections through which the tree reads the node; 0 for a node that only an expression reads.
    int visitsCount = 0;
    /// The internal nodes of a roto node. Their arguments are popped with these.
    NodesList rotoPaintNodes;
    RenderStatsPtr stats;
    std::weak_ptr<OSGLContext> openGLContext;
    /// The viewer texture that the render feeds.
    int textureIndex = 0;
    RenderSafetyEnum currentThreadSafety = eRenderSafetyInstanceSafe;
    PluginOpenGLRenderSupport currentOpenGLSupport = ePluginOpenGLRenderSupportNone;
    bool isRenderResponseToUserInteraction = false;
    bool isSequentialRender = false;
    bool isAnalysis = false;
    bool isDuringPaintStrokeCreation = false;
    bool doNanHandling = true;
    bool isDraftRender = false;
    bool tilesSupported = false;
};

using ParallelRenderArgsMap = std::map<NodePtr, ParallelRenderArgsPtr>;

/// Gives every node of a tree its frame arguments on the calling thread, for a scope. Setters nest. An OpenGL context
/// is reserved only when a node of the tree can use one.
class ParallelRenderArgsSetter {
public:
    /// The caller keeps `abortInfo` alive. `activeRotoPaintNode` and `stats` may be null.
    ParallelRenderArgsSetter(double time, ViewIdx view, bool isUserInteraction, bool isSequential,
                             const AbortableRenderInfoPtr& abortInfo, const NodePtr& treeRoot, int textureIndex,
                             const TimeLine* timeline, const NodePtr& activeRotoPaintNode, bool isAnalysis,
                             bool draftMode, const RenderStatsPtr& stats);
    /// Pushes records that were prepared elsewhere, themselves rather than copies.
    explicit ParallelRenderArgsSetter(const std::shared_ptr<ParallelRenderArgsMap>& args);
    virtual ~ParallelRenderArgsSetter();
    ParallelRenderArgsSetter(const ParallelRenderArgsSetter&) = delete;
    ParallelRenderArgsSetter& operator=(const ParallelRenderArgsSetter&) = delete;

    /// Hands each node its share of the result of EffectInstance::computeRequestPass().
    void updateNodesRequest(const FrameRequestMap& requests);

    /// A setter walks its tree only once a node of the calling thread asks for its frame arguments: most actions
    /// that run under one (a changed parameter or input) never do, and a walk costs as much as the tree is big.
    /// Hands out the arguments of the setters of this thread that still wait, outermost first; true when there were
    /// any. Asking for frame arguments that a node lacks calls it.
    static bool giveWaitingArguments();

protected:
    /// Gives one more node, outside the tree, the arguments of this frame until the setter ends.
    void addNode(const NodePtr& node, int visitsCount);

private:
    ParallelRenderArgsSetter() = default;

    void walkTree();
    ParallelRenderArgsPtr makeArgs(const Node& node, int visitsCount) const;
    void push(const NodePtr& node, const ParallelRenderArgsPtr& args);
    void reserveOpenGLContext();

    /// The values that all nodes share.
    ParallelRenderArgs _frame;
    /// The root of the tree not walked yet; null once walked.
    NodePtr _waitingRoot;
    bool _isPainting = false;
    /// Those to pop, in push order. A roto node pops its internal nodes itself.
    std::vector<EffectInstancePtr> _effects;
    std::vector<std::pair<NodePtr, ParallelRenderArgsPtr>> _records;
    bool _hasAskedForContext = false;
    OSGLContextPtr _openGLContext;
};

}  // namespace Ombrix
