// The keyframe marks that a GUI application instance shows on its time line: those of the nodes whose panels are
// open and those that the user sets, and the jumps from one to the next.

#include "gui/app/GuiAppInstance.h"

#include <iterator>
#include <list>

#include "engine/base/time/TimeLine.h"
#include "engine/node/Node.h"
#include "gui/app/GuiAppInstancePrivate.h"
#include "gui/window/Gui.h"

namespace Ombrix {


void GuiAppInstance::removeAllKeyframesIndicators() {
    if (_imp->keyframes.removeAll()) Q_EMIT keyframeIndicatorsChanged();
}

void GuiAppInstance::addKeyframeIndicator(int time) {
    if (_imp->keyframes.add(time)) Q_EMIT keyframeIndicatorsChanged();
}

void GuiAppInstance::addMultipleKeyframeIndicatorsAdded(const std::list<int>& times, bool emitSignal) {
    if (_imp->keyframes.add(times, emitSignal)) Q_EMIT keyframeIndicatorsChanged();
}

void GuiAppInstance::removeKeyFrameIndicator(int time) {
    if (_imp->keyframes.remove(time)) Q_EMIT keyframeIndicatorsChanged();
}

void GuiAppInstance::removeMultipleKeyframeIndicator(const std::list<int>& times, bool emitSignal) {
    if (_imp->keyframes.remove(times, emitSignal)) Q_EMIT keyframeIndicatorsChanged();
}

void GuiAppInstance::addNodesKeyframesToTimeline(const std::list<Node*>& nodes) {
    for (auto node = nodes.begin(); node != nodes.end(); ++node) {
        (*node)->showKeyframesOnTimeline(std::next(node) == nodes.end());
    }
}

void GuiAppInstance::addNodeKeyframesToTimeline(Node* node) {
    node->showKeyframesOnTimeline(true);
}

void GuiAppInstance::removeNodesKeyframesFromTimeline(const std::list<Node*>& nodes) {
    for (auto node = nodes.begin(); node != nodes.end(); ++node) {
        (*node)->hideKeyframesFromTimeline(std::next(node) == nodes.end());
    }
}

void GuiAppInstance::removeNodeKeyframesFromTimeline(Node* node) {
    node->hideKeyframesFromTimeline(true);
}

void GuiAppInstance::getKeyframes(std::list<int>* times) const {
    *times = _imp->keyframes.frames();
}

namespace {

// The jump moves the time line as a playback step does, with no about-to-change notice and no viewer leading it. A
// step leaves out what only an ordinary change of frame does (checking the readers' files on disk, refreshing the
// parameters that evaluate at each frame, such as a reader's file, and the panels' own state): the jump does these
// once it lands, as a seek would.
void jumpToKeyframe(GuiAppInstance& app, TimeLine& timeline, int frame) {
    timeline.seekFrame(frame, true, nullptr, eTimelineChangeReasonPlaybackSeek);
    app.catchUpAfterKeyframeJump();
}

}  // namespace

void GuiAppInstance::catchUpAfterKeyframeJump() {
    checkAllReadersModificationDate(true);
    if (_imp->gui) _imp->gui->refreshAllTimeEvaluationParams(false);
}

void GuiAppInstance::goToPreviousKeyframe() {
    const TimeLinePtr timeline = getTimeLine();
    if (const auto target = _imp->keyframes.previous(timeline->currentFrame())) {
        jumpToKeyframe(*this, *timeline, *target);
    }
}

void GuiAppInstance::goToNextKeyframe() {
    const TimeLinePtr timeline = getTimeLine();
    if (const auto target = _imp->keyframes.next(timeline->currentFrame())) {
        jumpToKeyframe(*this, *timeline, *target);
    }
}

void GuiAppInstance::removeAllUserKeyframesIndicators() {
    if (_imp->userKeyframes.removeAll()) Q_EMIT keyframeIndicatorsChanged();
}

void GuiAppInstance::addUserKeyframeIndicator(int time) {
    if (_imp->userKeyframes.add(time)) Q_EMIT keyframeIndicatorsChanged();
}

void GuiAppInstance::addUserMultipleKeyframeIndicatorsAdded(const std::list<int>& times, bool emitSignal) {
    if (_imp->userKeyframes.add(times, emitSignal)) Q_EMIT keyframeIndicatorsChanged();
}

void GuiAppInstance::removeUserKeyFrameIndicator(int time) {
    if (_imp->userKeyframes.remove(time)) Q_EMIT keyframeIndicatorsChanged();
}

void GuiAppInstance::removeUserMultipleKeyframeIndicator(const std::list<int>& times, bool emitSignal) {
    if (_imp->userKeyframes.remove(times, emitSignal)) Q_EMIT keyframeIndicatorsChanged();
}

void GuiAppInstance::getUserKeyframes(std::list<int>* times) const {
    *times = _imp->userKeyframes.frames();
}

}  // namespace Ombrix
