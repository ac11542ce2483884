#include <algorithm>
#include <iterator>
#include <utility>

#include "engine/knobs/core/KnobI.h"
#include "engine/animation/Curve.h"
#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/base/math/Saturate.h"
#include "engine/effect/EffectInstance.h"
#include "engine/node/Node.h"
#include "engine/knobs/core/KeyframeEdit.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/knobs/types/KnobFile.h"
#include "gui/knobs/KnobGui.h"
#include "gui/knobs/KnobGuiPrivate.h"

namespace Ombrix {

CurvePtr shownCurveOf(const KnobI& knob, int dimension, bool byPassMaster) {
    const CurvePtr shown = knob.getGuiCurve(ViewSpec(0), dimension, byPassMaster);
    return shown ? shown : knob.getCurve(ViewSpec(0), dimension, byPassMaster);
}

int keyframeMarkerFrame(double time) {
    return saturateToInt(time);
}

namespace {

/// The frames of the keys that the parameter shows on the time line, one per key, in ascending order. A linked
/// dimension shows its master's keys: they are marked here too, whether or not the master's panel is open.
/// The keys are those of the curve that the editors show: while a render holds the node, the keys set or removed
/// meanwhile wait there, and the parameter's own curve takes them, with no word to the widgets, once it ends.
std::vector<int> wantedMarkers(const KnobI& knob) {
    std::vector<int> frames;
    for (int d = 0; d < knob.getDimension(); ++d) {
        const CurvePtr curve = shownCurveOf(knob, d, false);
        if (!curve) continue;
        for (const KeyFrame& key : curve->getKeyFrames_mt_safe()) frames.push_back(keyframeMarkerFrame(key.getTime()));
    }
    std::sort(frames.begin(), frames.end());
    return frames;
}

/// Whether the parameter's keys belong on the time line: those of its plug-in and of the user, and the node's own
/// that are saved and animate (the mix of its mask, for one). A file parameter's are not keys of an animation.
bool marksItsKeys(const KnobI& knob) {
    if (knob.isDeclaredByPlugin() || knob.isUserKnob()) return true;
    return knob.getIsPersistent() && knob.canAnimate() && !dynamic_cast<const KnobFile*>(&knob);
}

/// Whether the holder's keys are on the time line through its widgets: a node's while its panel is open. A background
/// run keeps no such state, and the widgets there have their keys shown. An instance of a multi-instance node marks
/// its keys itself, while its main instance's panel shows it selected: its widgets, in a panel never shown, mark none.
bool holderShowsKeyframes(KnobHolder* holder) {
    auto* effect = dynamic_cast<EffectInstance*>(holder);
    const NodePtr node = effect ? effect->getNode() : NodePtr();
    if (!node || !appPTR || appPTR->isBackground()) return true;
    return node->areKeyframesVisibleOnTimeline() && !node->getParentMultiInstance();
}

}  // namespace

void KnobGui::refreshKeyframeMarkers() {
    _imp->markersRefreshPending = false;
    const KnobIPtr knob = getKnob();
    KnobHolder* holder = knob ? knob->getHolder() : nullptr;
    const AppInstancePtr app = holder ? holder->getApp() : AppInstancePtr();
    const bool shown = knob && app && _imp->widgetCreated && !_imp->guiRemoved && !_imp->inViewerContext &&
                       !knob->getIsSecret() && marksItsKeys(*knob) &&
                       holderShowsKeyframes(holder);
    const std::vector<int> wanted = shown ? wantedMarkers(*knob) : std::vector<int>();

    const AppInstancePtr previousApp = _imp->markersApp.lock();
    if (previousApp != app) {
        if (previousApp && !_imp->markers.empty()) {
            previousApp->removeMultipleKeyframeIndicator(std::list<int>(_imp->markers.begin(), _imp->markers.end()),
                                                         true);
        }
        _imp->markers.clear();
        _imp->markersApp = app;
    }
    if (!app) return;
    std::list<int> removed;
    std::list<int> added;
    std::set_difference(_imp->markers.begin(), _imp->markers.end(), wanted.begin(), wanted.end(),
                        std::back_inserter(removed));
    std::set_difference(wanted.begin(), wanted.end(), _imp->markers.begin(), _imp->markers.end(),
                        std::back_inserter(added));
    _imp->markers = wanted;
    if (!removed.empty()) app->removeMultipleKeyframeIndicator(removed, true);
    if (!added.empty()) app->addMultipleKeyframeIndicatorsAdded(added, true);
}

void KnobGui::scheduleKeyframeMarkersRefresh() {
    // A change of many keys reports each: the markers follow once, when the change is over.
    if (_imp->markersRefreshPending) return;
    _imp->markersRefreshPending = true;
    QMetaObject::invokeMethod(this, [this] {
        if (_imp->markersRefreshPending) refreshKeyframeMarkers();
    }, Qt::QueuedConnection);
}

void KnobGui::setKeyframeMarkerOnTimeline(double /*time*/) {
    refreshKeyframeMarkers();
}

void KnobGui::beginKeyEdits() {
    ++_imp->keyEditsHeld;
}

void KnobGui::endKeyEdits() {
    if (_imp->keyEditsHeld == 0 || --_imp->keyEditsHeld > 0) return;
    const std::set<std::pair<int, int>> values = std::exchange(_imp->heldValueChanges, {});
    const std::set<int> redraws = std::exchange(_imp->heldRedraws, {});
    const std::set<int> set = std::exchange(_imp->heldKeysSet, {});
    const std::set<int> removed = std::exchange(_imp->heldKeysRemoved, {});
    for (const auto& [dimension, reason] : values) onInternalValueChanged(ViewSpec(0), dimension, reason);
    for (const int reason : redraws) onRedrawGuiCurve(reason, ViewSpec(0), -1);
    for (const int dimension : set) keysEdited(dimension, true);
    for (const int dimension : removed) keysEdited(dimension, false);
}

void KnobGui::keysEdited(int dimension, bool set) {
    if (_imp->keyEditsHeld > 0) {
        (set ? _imp->heldKeysSet : _imp->heldKeysRemoved).insert(dimension);
        return;
    }
    // A key at the current frame changes what the parameter shows, and the parameter reports it as the user's own
    // edit, which refreshes no editor: the widgets that show the parameter follow here.
    const auto follow = [dimension, set](KnobGui& gui) {
        if (set)
            Q_EMIT gui.keyFrameSet();
        else
            Q_EMIT gui.keyFrameRemoved();
        gui.refreshKeyframeMarkers();
        gui.updateGUI(dimension);
    };
    follow(*this);
    if (const KnobGuiPtr panelGui = panelWidgetOfToolBarRow()) follow(*panelGui);
}

KnobGuiPtr KnobGui::panelWidgetOfToolBarRow() const {
    // A viewer tool bar's widget puts no markers and has no curves in the editors: the panel's widget has them.
    if (!_imp->inViewerContext) return nullptr;
    const KnobIPtr knob = getKnob();
    const auto panelGui = std::dynamic_pointer_cast<KnobGui>(knob ? knob->getKnobGuiPointer() : KnobGuiIPtr());
    // A parameter of a tool bar page has a panel widget too, which shows nothing: it has no rows to refresh.
    const bool shows =
        panelGui && panelGui.get() != this && panelGui->_imp->widgetCreated && !panelGui->_imp->guiRemoved;
    return shows ? panelGui : nullptr;
}

void KnobGui::setKeyframe(double time, int dimension, ViewSpec view) {
    const KnobIPtr knob = getKnob();
    if (!knob) return;
    knob->onKeyFrameSet(time, view, dimension);
    keysEdited(dimension, true);
}

void KnobGui::setKeyframe(double time, const KeyFrame& key, int dimension, ViewSpec view) {
    const KnobIPtr knob = getKnob();
    if (!knob) return;
    knob->onKeyFrameSet(time, view, key, dimension);
    keysEdited(dimension, true);
}

void KnobGui::removeKeyFrame(double time, int dimension, ViewSpec view) {
    const KnobIPtr knob = getKnob();
    if (!knob) return;
    // Whether the key is the last one of the curve the editors show: while a render holds the node, the parameter's
    // own curve still has the keys removed meanwhile.
    CurvePtr curve = knob->getGuiCurve(view, dimension, false);
    if (!curve) curve = knob->getCurve(view, dimension, false);
    const bool last = curve && curve->getKeyFramesCount() == 1;
    knob->onKeyFrameRemoved(time, view, dimension, last);
    keysEdited(dimension, false);
}

void KnobGui::setKeyframes(const std::vector<KeyFrame>& keys, int dimension, ViewSpec view) {
    const KnobIPtr knob = getKnob();
    if (!knob) return;
    knob->beginChanges();
    for (const KeyFrame& key : keys) knob->onKeyFrameSet(key.getTime(), view, key, dimension);
    knob->endChanges();
    keysEdited(dimension, true);
}

void KnobGui::removeKeyframes(const std::vector<KeyFrame>& keys, int dimension, ViewSpec view,
                              bool copyCurveValueFirst) {
    const KnobIPtr knob = getKnob();
    if (!knob) return;
    knob->beginChanges();
    // In one edit of the curve: one by one, each removal would copy the whole curve and redraw the editors.
    std::list<double> times;
    for (const KeyFrame& key : keys) times.push_back(key.getTime());
    removeKeysAnnouncingEach(*knob, eCurveChangeReasonFromEngine, times, view, dimension, copyCurveValueFirst);
    knob->endChanges();
    keysEdited(dimension, false);
}

void KnobGui::onInternalKeySet(double /*time*/, ViewSpec /*view*/, int dimension, int /*reason*/, bool /*added*/) {
    if (_imp->keyEditsHeld > 0) {
        _imp->heldKeysSet.insert(dimension);
        return;
    }
    Q_EMIT keyFrameSet();
    scheduleKeyframeMarkersRefresh();
}

void KnobGui::onInternalKeyRemoved(double /*time*/, ViewSpec /*view*/, int dimension, int /*reason*/) {
    if (_imp->keyEditsHeld > 0) {
        _imp->heldKeysRemoved.insert(dimension);
        return;
    }
    Q_EMIT keyFrameRemoved();
    scheduleKeyframeMarkersRefresh();
}

void KnobGui::onMultipleKeySet(std::list<double> /*keys*/, ViewSpec /*view*/, int dimension, int /*reason*/) {
    if (_imp->keyEditsHeld > 0) {
        _imp->heldKeysSet.insert(dimension);
        return;
    }
    Q_EMIT keyFrameSet();
    scheduleKeyframeMarkersRefresh();
}

void KnobGui::onMultipleKeyRemoved(std::list<double> /*keys*/, ViewSpec /*view*/, int dimension,
                                   int /*reason*/) {
    if (_imp->keyEditsHeld > 0) {
        _imp->heldKeysRemoved.insert(dimension);
        return;
    }
    Q_EMIT keyFrameRemoved();
    scheduleKeyframeMarkersRefresh();
}

void KnobGui::onKeyFrameMoved(ViewSpec /*view*/, int /*dimension*/, double /*oldTime*/, double /*newTime*/) {
    scheduleKeyframeMarkersRefresh();
}

void KnobGui::onInternalAnimationRemoved() {
    Q_EMIT keyFrameRemoved();
    scheduleKeyframeMarkersRefresh();
}

void KnobGui::onAnimationLevelChanged(ViewSpec /*view*/, int dimension) {
    if (_imp->guiRemoved) return;
    const KnobIPtr knob = getKnob();
    if (!knob) return;
    // An expression drives the value whatever the keys say, and keeps its own look.
    const int dims = knob->getDimension();
    for (int d = 0; d < dims; ++d) {
        if ((dimension == -1 || dimension == d) && !knob->hasExpression(d)) {
            reflectAnimationLevel(d, knob->getAnimationLevel(d));
        }
    }
}

}  // namespace Ombrix
