#pragma once

#include <list>

#include "engine/EngineFwd.h"

namespace Ombrix {

/// How keyframe marks reach the time line. Without a GUI they are dropped.
class TimeLineKeyFrames {
public:
    virtual ~TimeLineKeyFrames() = default;

    virtual void removeAllKeyframesIndicators() {}
    virtual void addKeyframeIndicator(int /*time*/) {}
    virtual void addMultipleKeyframeIndicatorsAdded(const std::list<int>& /*times*/, bool /*emitSignal*/) {}
    virtual void removeKeyFrameIndicator(int /*time*/) {}
    virtual void removeMultipleKeyframeIndicator(const std::list<int>& /*times*/, bool /*emitSignal*/) {}

    virtual void addNodesKeyframesToTimeline(const std::list<Node*>& /*nodes*/) {}
    virtual void addNodeKeyframesToTimeline(Node* /*node*/) {}
    virtual void removeNodesKeyframesFromTimeline(const std::list<Node*>& /*nodes*/) {}
    virtual void removeNodeKeyframesFromTimeline(Node* /*node*/) {}

    virtual void getKeyframes(std::list<int>* /*times*/) const {}
    virtual void goToPreviousKeyframe() {}
    virtual void goToNextKeyframe() {}
    /// Called once a jump the user asked for has landed on a key, when that jump moved the time line without what a
    /// seek does besides (checking the readers' files on disk, refreshing the parameters that evaluate at each frame).
    virtual void catchUpAfterKeyframeJump() {}

    virtual void removeAllUserKeyframesIndicators() {}
    virtual void addUserKeyframeIndicator(int /*time*/) {}
    virtual void addUserMultipleKeyframeIndicatorsAdded(const std::list<int>& /*times*/, bool /*emitSignal*/) {}
    virtual void removeUserKeyFrameIndicator(int /*time*/) {}
    virtual void removeUserMultipleKeyframeIndicator(const std::list<int>& /*times*/, bool /*emitSignal*/) {}
    virtual void getUserKeyframes(std::list<int>* /*times*/) const {}
};

}  // namespace Ombrix
