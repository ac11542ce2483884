// What a roto context does over time and towards the rest of the application: the buttons of its parameters,
// the keyframe commands of the roto panel, re-render requests, queued edits, and the full-quality render that
// follows a paint stroke.
#include <climits>
#include <set>

#include "engine/app/AppInstance.h"
#include "engine/base/geometry/RectD.h"
#include "engine/base/time/TimeLine.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/knobs/types/KnobBool.h"
#include "engine/knobs/types/KnobButton.h"
#include "engine/knobs/types/KnobChoice.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/node/Node.h"
#include "engine/output/OutputEffectInstance.h"
#include "engine/roto/model/Bezier.h"
#include "engine/roto/model/RotoLayer.h"
#include "engine/roto/node/RotoContextNodeSide.h"

namespace Ombrix {
namespace {

/// Calls `action` on each selected shape and on each shape at any depth below a selected layer.
template <typename Action>
void forEachSelectedShape(const std::list<RotoItemPtr>& selection, Action action) {
    // A std::function, because a lambda cannot call itself by name unless it captures a variable
    // that holds it. Items that are neither shapes nor layers, such as paint strokes, are passed
    // over.
    std::function<void(const RotoLayer&)> walk = [&](const RotoLayer& layer) {
        for (const RotoItemPtr& child : layer.getItems_mt_safe()) {
            if (const auto shape = std::dynamic_pointer_cast<Bezier>(child)) action(*shape);
            else if (const auto sub = std::dynamic_pointer_cast<RotoLayer>(child)) walk(*sub);
        }
    };
    // A shape selected along with a layer above it is visited twice, so the action must tolerate
    // being repeated on the same shape.
    for (const RotoItemPtr& item : selection) {
        if (const auto shape = std::dynamic_pointer_cast<Bezier>(item)) action(*shape);
        else if (const auto layer = std::dynamic_pointer_cast<RotoLayer>(item)) walk(*layer);
    }
}

/// The viewers downstream of `node`, as output effects.
std::list<OutputEffectInstance*> viewersBelow(const NodePtr& node) {
    std::list<OutputEffectInstance*> outputs, viewers;
    // A null node leaves the list empty, so callers can pass getNode() without testing it.
    if (node) node->hasOutputNodesConnected(&outputs);
    for (OutputEffectInstance* output : outputs)
        if (output->asViewer()) viewers.push_back(output);
    return viewers;
}

// The first knob stands for the group: its enabled state in dimension 0 is given to all of them.
// An empty list or a null first entry therefore skips the whole reset, while later null entries
// are only passed over.
void resetTransformKnobs(const std::vector<KnobIPtr>& knobs) {
    if (knobs.empty() || !knobs.front()) return;
    // The reset also resets the enabled state; the parameters keep the one the selection gave them.
    const bool enabled = knobs.front()->isEnabled(0);
    for (const KnobIPtr& knob : knobs) {
        if (!knob) continue;
        for (int i = 0; i < knob->getDimension(); ++i) knob->resetToDefaultValue(i);
        knob->setAllDimensionsEnabled(enabled);
    }
}

}  // namespace

// Buttons and transforms

bool RotoContext::knobChanged(KnobI* knob, ValueChangedReasonEnum /*reason*/, ViewSpec /*view*/, double /*time*/,
                              bool /*originatedFromMainThread*/) {
    const RotoContextParams* params = _nodeSide->params.get();
    // With a null knob ruled out here, a parameter name that is not found yields null below and
    // cannot match by accident.
    if (!knob || !params) return false;
    if (knob == params->get("resetTransformCenter").get()) {
        resetTransformsCenter(false, true);
    } else if (knob == params->get("resetCloneCenter").get()) {
        resetTransformsCenter(true, false);
    } else if (knob == params->get("resetTransform").get()) {
        resetTransform();
    } else if (knob == params->get("resetCloneTransform").get()) {
        resetCloneTransform();
    } else {
        // Tells the caller that the knob is none of the four buttons handled here.
        return false;
    }
    return true;
}

void RotoContext::resetTransformsCenter(bool doClone, bool doTransform) {
    if (!_nodeSide->params) return;
    const double time = getTimelineCurrentTime();
    // Starts at zero, so if no item contributes a region the centre becomes (0, 0).
    RectD box(0, 0, 0, 0);
    getItemsRegionOfDefinition(getSelectedItems(), time, ViewIdx(0), &box);
    // Middle of the box: one from (100, 50) to (300, 150) gives (200, 100).
    const double cx = (box.x1 + box.x2) * 0.5, cy = (box.y1 + box.y2) * 0.5;
    // A null name stands for a centre that was not asked for, and the loop skips it.
    for (const char* name : {doTransform ? "center" : nullptr, doClone ? "cloneCenter" : nullptr}) {
        const auto center = name ? _nodeSide->params->get<KnobDouble>(name) : nullptr;
        if (!center) continue;
        // The bracket groups the two removals and the new value into one change. The animation has
        // to go first in both dimensions, so that the new centre holds at every time and not just
        // at one key.
        center->beginChanges();
        center->removeAnimation(ViewSpec::all(), 0);
        center->removeAnimation(ViewSpec::all(), 1);
        center->setValues(cx, cy, ViewSpec::all(), eValueChangedReasonOmbrixInternalEdited);
        center->endChanges();
    }
}

void RotoContext::resetTransformCenter() { resetTransformsCenter(false, true); }

void RotoContext::resetCloneTransformCenter() { resetTransformsCenter(true, false); }

void RotoContext::resetTransform() {
    if (const RotoContextParams* p = _nodeSide->params.get())
        resetTransformKnobs({p->get("translate"), p->get("scale"), p->get("center"), p->get("rotate"),
                             p->get("skewx"), p->get("skewy"), p->get("uniform"), p->get("skewOrder"),
                             p->get("extraMatrix")});
}

void RotoContext::resetCloneTransform() {
    if (const RotoContextParams* p = _nodeSide->params.get())
        resetTransformKnobs({p->get("cloneTranslate"), p->get("cloneScale"), p->get("cloneCenter"),
                             p->get("cloneRotate"), p->get("cloneSkewx"), p->get("cloneSkewy"),
                             p->get("cloneUniform"), p->get("cloneSkewOrder")});
}

// Start and end are equal, so stepping through the range gives exactly one sample, at `time`. The
// step stays nonzero so that a loop or a division using it still works.
void RotoContext::getGlobalMotionBlurSettings(double time, double* startTime, double* endTime,
                                              double* timeStep) const {
    *startTime = time;
    *endTime = time;
    *timeStep = 1.;
}

// Keyframes of the selected shapes

void RotoContext::setKeyframeOnSelectedCurves() {
    // Read once, so that all shapes get their key at the same time even if the timeline moves
    // during the walk.
    const double time = getTimelineCurrentTime();
    forEachSelectedShape(getSelectedItems(), [time](Bezier& shape) { shape.setKeyframe(time); });
}

void RotoContext::removeKeyframeOnSelectedCurves() {
    const double time = getTimelineCurrentTime();
    forEachSelectedShape(getSelectedItems(), [time](Bezier& shape) { shape.removeKeyframe(time); });
}

void RotoContext::removeAnimationOnSelectedCurves() {
    const std::list<RotoItemPtr> selection = getSelectedItems();
    forEachSelectedShape(selection, [](Bezier& shape) { shape.removeAnimation(); });
    // Requested once after all shapes are done, and not at all for an empty selection.
    if (!selection.empty()) evaluateChange();
}

namespace {
void seekTo(const RotoContext& context, int frame) {
    const NodePtr node = context.getNode();
    const AppInstancePtr app = node ? node->getApp() : nullptr;
    // A context without a node or an application has no timeline to move.
    if (!app) return;
    app->setLastViewerUsingTimeline(nullptr);
    app->getTimeLine()->seekFrame(frame, false, nullptr, eTimelineChangeReasonOtherSeek);
    // The user's jump to a key: once there, the window does what a seek does besides moving the time line.
    app->catchUpAfterKeyframeJump();
}
}  // namespace

void RotoContext::goToPreviousKeyframe() {
    const double time = getTimelineCurrentTime();
    // INT_MIN means that no earlier key exists, both here and in the result of
    // getPreviousKeyframeTime().
    int best = INT_MIN;
    forEachSelectedShape(getSelectedItems(), [&](Bezier& shape) {
        const int previous = shape.getPreviousKeyframeTime(time);
        // Keeps the latest of the earlier keys: at frame 25, with shapes whose previous keys are
        // 10 and 20, the jump goes to 20.
        if (previous != INT_MIN && previous > best) best = previous;
    });
    // With no earlier key in the selection the timeline stays where it is.
    if (best != INT_MIN) seekTo(*this, best);
}

void RotoContext::goToNextKeyframe() {
    const double time = getTimelineCurrentTime();
    // Mirror image of goToPreviousKeyframe(): INT_MAX means no later key, and the smallest
    // candidate wins because it is the nearest one.
    int best = INT_MAX;
    forEachSelectedShape(getSelectedItems(), [&](Bezier& shape) {
        const int next = shape.getNextKeyframeTime(time);
        if (next != INT_MAX && next < best) best = next;
    });
    if (best != INT_MAX) seekTo(*this, best);
}

void RotoContext::getBeziersKeyframeTimes(std::list<double>* times) const {
    for (const RotoDrawableItemPtr& item : getCurvesByRenderOrder(true)) {
        if (const auto shape = std::dynamic_pointer_cast<Bezier>(item)) {
            // The set sorts the times of one shape and drops its repeats. Across shapes repeats
            // remain: keys {1, 10} and {10, 20} append 1, 10, 10, 20, so the list as a whole is
            // neither sorted nor unique.
            std::set<double> own;
            shape->getKeyframeTimes(&own);
            times->insert(times->end(), own.begin(), own.end());
        }
    }
}

// Re-render requests and queued edits

void RotoContext::evaluateChange_noIncrement() {
    // Goes straight to the viewers instead of through evaluateChange(). Without a node there are
    // no viewers and nothing happens.
    for (OutputEffectInstance* viewer : viewersBelow(getNode())) viewer->renderCurrentFrame(true);
}

void RotoContext::clearViewersLastRenderedStrokes() {
    for (OutputEffectInstance* viewer : viewersBelow(getNode())) viewer->clearLastRenderedImage();
}

void RotoContext::emitRefreshViewerOverlays() { Q_EMIT refreshViewerOverlays(); }

void RotoContext::onItemScriptNameChanged(const RotoItemPtr& item) { Q_EMIT itemScriptNameChanged(item); }

void RotoContext::onItemLabelChanged(const RotoItemPtr& item) { Q_EMIT itemLabelChanged(item); }

void RotoContext::onItemKnobChanged() {
    Q_EMIT refreshViewerOverlays();
    evaluateChange();
}

// Applies the edits queued on each shape and reports whether any shape changed. Only the first
// layer is walked, so other layers are reached only as its descendants.
bool RotoContext::dequeueGuiActionsOfShapes() {
    const std::list<RotoLayerPtr>& layers = getLayers();
    if (layers.empty()) return false;
    bool changed = false;
    std::function<void(const RotoLayer&)> walk = [&](const RotoLayer& layer) {
        for (const RotoItemPtr& child : layer.getItems_mt_safe()) {
            // The compound assignment runs dequeueGuiActions() on each shape even once `changed`
            // is true. A short-circuiting || would leave the remaining queues unapplied.
            if (const auto shape = std::dynamic_pointer_cast<Bezier>(child)) changed |= shape->dequeueGuiActions();
            else if (const auto sub = std::dynamic_pointer_cast<RotoLayer>(child)) walk(*sub);
        }
    };
    walk(*layers.front());
    return changed;
}

void RotoContext::dequeueGuiActions() {
    // One render request covers all shapes, and none is made when no queue held a change.
    if (dequeueGuiActionsOfShapes()) evaluateChange();
}

// The full-quality render after a paint stroke

bool RotoContext::isDoingNeatRender() const {
    const std::lock_guard<std::mutex> lock(_nodeSide->neatRenderMutex);
    return _nodeSide->doingNeatRender;
}

bool RotoContext::mustDoNeatRender() const {
    const std::lock_guard<std::mutex> lock(_nodeSide->neatRenderMutex);
    return _nodeSide->mustDoNeatRender;
}

// A start takes effect only if evaluateNeatStrokeRender() has raised mustDoNeatRender. The request
// is then turned into a running render under one lock, so it is consumed once and no other thread
// sees the step half done.
void RotoContext::setIsDoingNeatRender(bool doing) {
    std::lock_guard<std::mutex> lock(_nodeSide->neatRenderMutex);
    if (doing && _nodeSide->mustDoNeatRender) {
        _nodeSide->doingNeatRender = true;
        _nodeSide->mustDoNeatRender = false;
    } else if (_nodeSide->doingNeatRender) {
        _nodeSide->doingNeatRender = false;
        // Wakes evaluateNeatStrokeRender(), which sleeps on this condition until doingNeatRender
        // is false.
        _nodeSide->neatRenderCond.notify_all();
    }
}

// Requests the render and blocks the calling thread while a neat render is running, so it must not
// be called with neatRenderMutex held.
void RotoContext::evaluateNeatStrokeRender() {
    {
        const std::lock_guard<std::mutex> lock(_nodeSide->neatRenderMutex);
        // Raised before the render is requested, because setIsDoingNeatRender() ignores a start
        // without it. The scope then frees the mutex, which that function needs as well.
        _nodeSide->mustDoNeatRender = true;
    }
    evaluateChange();
    std::unique_lock<std::mutex> lock(_nodeSide->neatRenderMutex);
    // wait() gives up the mutex while sleeping, so the render can report its end. The predicate is
    // checked first and after each wake-up, so spurious wake-ups do no harm and the call returns
    // at once when the flag is already down.
    _nodeSide->neatRenderCond.wait(lock, [this] { return !_nodeSide->doingNeatRender; });
}

}  // namespace Ombrix
