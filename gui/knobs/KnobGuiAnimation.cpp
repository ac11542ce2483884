#include <QAction>
#include <algorithm>

#include "engine/knobs/core/KnobI.h"
#include "engine/animation/Curve.h"
#include "engine/app/AppInstance.h"
#include "engine/base/time/TimeLine.h"
#include "engine/knobs/core/KeyframeEdit.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/knobs/types/AnimatingKnobStringHelper.h"
#include "engine/knobs/types/KnobTypes.h"
#include "gui/curves/CurveEditor.h"
#include "gui/curves/CurveEditorUndoCommands.h"
#include "gui/curves/CurveGui.h"
#include "gui/knobs/KnobGui.h"
#include "gui/panes/TabWidget.h"
#include "gui/window/Gui.h"
#include "gui/knobs/KnobGuiPrivate.h"
#include "gui/knobs/KnobKeyframeCommands.h"

namespace Ombrix {

namespace {

/// The frame of the time line of the parameter's application; 0 without one.
int currentFrameOf(const KnobI& knob) {
    KnobHolder* holder = knob.getHolder();
    const AppInstancePtr app = holder ? holder->getApp() : AppInstancePtr();
    const TimeLinePtr timeline = app ? app->getTimeLine() : TimeLinePtr();
    return timeline ? int(timeline->currentFrame()) : 0;
}

/// The keyframe value that stands for the parameter's current value of `dimension` at `time`.
double keyValueNow(const KnobIPtr& knob, int dimension, double time) {
    if (const auto k = std::dynamic_pointer_cast<Knob<int>>(knob)) return double(k->getValue(dimension));
    if (const auto k = std::dynamic_pointer_cast<Knob<bool>>(knob)) return k->getValue(dimension) ? 1. : 0.;
    if (const auto k = std::dynamic_pointer_cast<Knob<double>>(knob)) return k->getValue(dimension);
    if (const auto k = std::dynamic_pointer_cast<AnimatingKnobStringHelper>(knob)) {
        double value = 0.;
        k->stringToKeyFrameValue(time, ViewSpec(0), k->getValue(dimension), &value);
        return value;
    }
    return 0.;
}

bool targets(int requested, int dimension) {
    return requested == -1 || requested == dimension;
}

/// The keys that `pick` chooses in each dimension of the parameter that `requested` targets; a dimension without
/// any is left out.
template <typename Pick>
KnobKeysByDimension keysOf(const KnobI& knob, int requested, Pick pick) {
    KnobKeysByDimension keys;
    for (int d = 0; d < knob.getDimension(); ++d) {
        if (!targets(requested, d)) continue;
        std::vector<KeyFrame> picked = pick(d);
        if (!picked.empty()) keys[d] = std::move(picked);
    }
    return keys;
}

/// The curve editor's keyframe command for these keys, on the curves the editor shows for the parameter and, for a
/// roto node's shape parameter, those of the selected items; null when it lacks the curve of a dimension that has
/// keys here, and the widget's own command is used, so that no key is left out. With `wholeCurves`, a removal takes
/// every key of each curve rather than those given.
QUndoCommand* curveEditorKeysCommand(const KnobGuiPtr& gui, const KnobKeysByDimension& keys, bool add,
                                     bool wholeCurves, QUndoCommand* parent) {
    CurveEditor* editor = curveEditorOf(gui->getGui());
    if (!editor) return nullptr;
    std::list<AddKeysCommand::KeyToAdd> entries;
    std::map<CurveGuiPtr, std::vector<KeyFrame>> removals;
    for (const auto& [dimension, dimensionKeys] : keys) {
        const std::list<CurveGuiPtr> curves = editor->findKeyedCurves(gui, dimension);
        if (curves.empty()) return nullptr;
        for (const CurveGuiPtr& curve : curves) {
            // The curves of the selected items of a roto node take the keys on their own parameters: set through the
            // node's parameter, a key would give every item the curve that the panel shows, another item's keys.
            if (add) {
                entries.push_back({curve, isRotoItemCurve(curve) ? KnobGuiPtr() : gui, dimension, dimensionKeys, {}});
            } else if (const CurvePtr own = wholeCurves ? curve->getInternalCurve() : CurvePtr()) {
                const KeyFrameSet all = own->getKeyFrames_mt_safe();
                removals[curve] = std::vector<KeyFrame>(all.begin(), all.end());
            } else {
                removals[curve] = dimensionKeys;
            }
        }
    }
    if (add) return entries.empty() ? nullptr : new AddKeysCommand(editor->getCurveWidget(), entries, parent);
    return removals.empty() ? nullptr : new RemoveKeysCommand(editor->getCurveWidget(), removals, parent);
}

/// Adds or removes `keys` in one undo step: through the curve editor where it shows the curves, so that its view
/// follows, else through the widget's own command. For a roto node's shape parameter the step belongs to the
/// shapes selected now.
void pushKeysCommand(KnobGui& gui, const KnobKeysByDimension& keys, bool add, bool wholeCurves = false) {
    const KnobGuiPtr self = gui.shared_from_this();
    KnobItemsScope scope(gui.getKnob());
    QUndoCommand* scoped =
        scope.forItems() || scope.forInstances() ? new ItemsScopedCommand(std::move(scope)) : nullptr;
    QUndoCommand* command = curveEditorKeysCommand(self, keys, add, wholeCurves, scoped);
    if (!command && add) {
        // The keys that stand at the times of the new ones now, which undo puts back as they were: those that the
        // editors show, with the keys that wait there for a render to end.
        KnobKeysByDimension replaced;
        if (const KnobIPtr knob = gui.getKnob()) {
            for (const auto& [dimension, dimensionKeys] : keys) {
                const CurvePtr curve = shownCurveOf(*knob, dimension, true);
                KeyFrame old;
                for (const KeyFrame& key : dimensionKeys) {
                    if (curve && curve->getKeyFrameWithTime(key.getTime(), &old)) replaced[dimension].push_back(old);
                }
            }
        }
        command = new AddKnobKeysCommand(self, keys, std::move(replaced), scoped);
    } else if (!command) {
        command = new RemoveKnobKeysCommand(self, keys, scoped);
    }
    if (scoped) scoped->setText(command->text());
    gui.pushUndoCommand(scoped ? scoped : command);
}

/// Adds or removes, in one undo step, the keys that `pick(knob, dimension, frame)` chooses in each dimension of the
/// widget's parameter that `requested` targets, at the time line's frame.
template <typename Pick>
void editKeys(KnobGui& gui, int requested, bool add, Pick pick, bool wholeCurves = false) {
    const KnobIPtr knob = gui.getKnob();
    if (!knob) return;
    const int frame = currentFrameOf(*knob);
    pushKeysCommand(gui, keysOf(*knob, requested, [&](int d) { return pick(knob, d, frame); }), add, wholeCurves);
}

}  // namespace

void KnobGui::onSetKeyActionTriggered() {
    bool ok = false;
    const int dimension = senderActionDimension(&ok);
    if (!ok) return;
    editKeys(*this, dimension, true, [](const KnobIPtr& knob, int d, int frame) {
        // A key that the user already has at this frame takes the current value (which an expression may give)
        // and keeps its interpolation and tangents.
        const CurvePtr curve = shownCurveOf(*knob, d, true);
        KeyFrame key;
        if (!curve || !curve->getKeyFrameWithTime(frame, &key)) key.setTime(frame);
        key.setValue(keyValueNow(knob, d, frame));
        return std::vector<KeyFrame>{key};
    });
}

void KnobGui::onRemoveKeyActionTriggered() {
    bool ok = false;
    const int dimension = senderActionDimension(&ok);
    if (!ok) return;
    editKeys(*this, dimension, false, [](const KnobIPtr& knob, int d, int frame) {
        const CurvePtr curve = shownCurveOf(*knob, d, false);
        if (!curve) return std::vector<KeyFrame>();
        KeyFrame key;
        if (curve->getKeyFrameWithTime(frame, &key)) return std::vector<KeyFrame>{key};
        // A key between this frame and the next (moved there, or set by a script) is the one that the frame shows
        // and that the menu offers to remove.
        std::vector<KeyFrame> within;
        for (const KeyFrame& k : curve->getKeyFrames_mt_safe()) {
            if (k.getTime() > frame && k.getTime() < frame + 1.) within.push_back(k);
        }
        return within;
    });
}

void KnobGui::onRemoveAnimationActionTriggered() {
    bool ok = false;
    const int dimension = senderActionDimension(&ok);
    if (!ok || !getKnob()) return;
    // Each curve that the curve editor shows for the parameter loses all its own keys: the selected items of a roto
    // node have keys of their own, at other times than those that the panel shows.
    editKeys(
        *this, dimension, false,
        [](const KnobIPtr& knob, int d, int) {
            const CurvePtr curve = shownCurveOf(*knob, d, false);
            const KeyFrameSet set = curve ? curve->getKeyFrames_mt_safe() : KeyFrameSet();
            return std::vector<KeyFrame>(set.begin(), set.end());
        },
        true);
    updateGUI(dimension < 0 ? 0 : dimension);
}

void KnobGui::onShowInCurveEditorActionTriggered() {
    CurveEditor* editor = curveEditorOf(getGui());
    const KnobIPtr knob = getKnob();
    if (!editor || !knob) return;
    // In front in its pane, or back in one when its tab was closed.
    getGui()->setCurveEditorOnTop();
    // The editor lists the curves of the panel's widget, also when the entry is chosen in a viewer's tool bar.
    const KnobGuiPtr panelGui = panelWidgetOfToolBarRow();
    const KnobGuiPtr listed = panelGui ? panelGui : shared_from_this();
    std::vector<CurvePtr> curves;
    const auto add = [&curves](const CurvePtr& curve) {
        if (curve && curve->isAnimated() && std::find(curves.begin(), curves.end(), curve) == curves.end())
            curves.push_back(curve);
    };
    for (int d = 0; d < knob->getDimension(); ++d) {
        add(listed->getCurve(ViewSpec(0), d));
        // A roto node's panel shows the values of its selected shapes, whose own curves the editor lists.
        for (const CurveGuiPtr& item : editor->findCurve(listed, d)) add(item->getInternalCurve());
    }
    if (!curves.empty()) editor->centerOn(curves);
}

void KnobGui::setInterpolationForDimensions(QAction* action, KeyframeTypeEnum type) {
    const KnobIPtr knob = getKnob();
    if (!action || !knob) return;
    const int dimension = action->data().toInt();
    const KnobGuiPtr panelGui = panelWidgetOfToolBarRow();
    for (int d = 0; d < knob->getDimension(); ++d) {
        if (!targets(dimension, d)) continue;
        // One edit of the keys: while a render holds the node it goes to the curve that the editors show, which
        // holds the keys set meanwhile too, and the parameter takes it, with them, once the render ends.
        if (!setInterpolationOfAllKeys(*knob, eCurveChangeReasonFromEngine, ViewSpec(0), d, type)) continue;
        // That curve is the panel widget's, also when the change is made in a viewer's tool bar; without a panel
        // widget the parameter's own curve took the change.
        const CurvePtr own = getCurve(ViewSpec(0), d);
        const CurvePtr shown = shownCurveOf(*knob, d, true);
        if (own && shown && own != shown) own->clone(*shown);
        // Between two keys the value at the current frame follows the new interpolation.
        updateGUI(d);
        if (panelGui) panelGui->updateGUI(d);
    }
    // A roto node's shape parameter shows the keys of the selected items, which the project keeps: each of them takes
    // the interpolation on its own keys, and the panel goes on showing the last one.
    for (const KnobIPtr& own : KnobItemsScope(knob).itemParameters()) {
        for (int d = 0; d < own->getDimension(); ++d) {
            if (!targets(dimension, d)) continue;
            const CurvePtr curve = own->getCurve(ViewSpec(0), d, false);
            const KeyFrameSet keys = curve ? curve->getKeyFrames_mt_safe() : KeyFrameSet();
            for (const KeyFrame& key : keys)
                own->setInterpolationAtTime(eCurveChangeReasonFromEngine, ViewSpec::all(), d, key.getTime(), type,
                                            nullptr);
        }
    }
    if (KnobHolder* holder = knob->getHolder()) holder->incrHashAndEvaluate(knob->getEvaluateOnChange(), false);
    Q_EMIT keyInterpolationChanged();
    if (panelGui) Q_EMIT panelGui->keyInterpolationChanged();
}

void KnobGui::onConstantInterpActionTriggered() {
    setInterpolationForDimensions(qobject_cast<QAction*>(sender()), eKeyframeTypeConstant);
}

void KnobGui::onLinearInterpActionTriggered() {
    setInterpolationForDimensions(qobject_cast<QAction*>(sender()), eKeyframeTypeLinear);
}

void KnobGui::onSmoothInterpActionTriggered() {
    setInterpolationForDimensions(qobject_cast<QAction*>(sender()), eKeyframeTypeSmooth);
}

void KnobGui::onCatmullromInterpActionTriggered() {
    setInterpolationForDimensions(qobject_cast<QAction*>(sender()), eKeyframeTypeCatmullRom);
}

void KnobGui::onCubicInterpActionTriggered() {
    setInterpolationForDimensions(qobject_cast<QAction*>(sender()), eKeyframeTypeCubic);
}

void KnobGui::onHorizontalInterpActionTriggered() {
    setInterpolationForDimensions(qobject_cast<QAction*>(sender()), eKeyframeTypeHorizontal);
}

}  // namespace Ombrix
