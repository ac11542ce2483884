// The curve view's editing routines: selection, key motion and scaling, tangents, interpolation, and the
// operations on whole curves.

#include "gui/curves/CurveWidget.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <algorithm>
#include <QUndoStack>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <stdexcept>

#include "engine/animation/Curve.h"
#include "engine/animation/StringAnimationManager.h"
#include "engine/app/AppManager.h"
#include "engine/app/Dialogs.h"
#include "engine/app/Settings.h"
#include "engine/base/Enums.h"
#include "engine/base/time/TimeLine.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/knobs/types/AnimatingKnobStringHelper.h"
#include "engine/roto/model/Bezier.h"
#include "engine/scripting/params/IntParams.h"
#include "gui/curves/CurveEditor.h"
#include "gui/curves/CurveGui.h"
#include "gui/curves/CurveWidgetPrivate.h"
#include "gui/knobs/KnobGui.h"
#include "gui/python/PyModalDialog.h"

namespace Ombrix {

bool CurveWidgetPrivate::isFrozenCurve(const CurveGuiPtr& curve) {
    auto* knobCurve = dynamic_cast<KnobCurveGui*>(curve.get());
    if (!knobCurve) return false;
    // With or without a widget: a roto item's parameter may be linked too.
    const KnobIPtr knob = knobCurve->getInternalKnob();
    return knob && (!knob->isEnabled(knobCurve->getDimension()) || knob->isSlave(knobCurve->getDimension()));
}

void CurveWidgetPrivate::selectCurve(const CurveGuiPtr& curve) {
    if (!curve) return;
    for (const CurveGuiPtr& c : curves) c->setSelected(false);
    curve->setSelected(true);
    if (CurveEditor* editor = widget->getCurveEditor()) editor->setSelectedCurve(curve);
}

void CurveWidgetPrivate::insertSelectedKeyFrameConditionnaly(const SelectedKeyPtr& key) {
    for (const auto& entry : selectedKeyFrames) {
        if (entry.first != key->curve) continue;
        for (const SelectedKeyPtr& k : entry.second)
            if (k->key.getTime() == key->key.getTime()) return;
    }
    selectedKeyFrames[key->curve].push_back(key);
}

void CurveWidgetPrivate::keyFramesWithinRect(const QRectF& rect, KeySelection* keys) const {
    for (const CurveGuiPtr& curve : curves) {
        if (!curve->isVisible()) continue;
        std::list<SelectedKeyPtr>& list = (*keys)[curve];
        const KeyFrameTimeSet set = curve->getKeyFrames();
        bool periodic;
        double xMin, xMax;
        curve->getDomain(&periodic, &xMin, &xMax);
        for (auto it = set.begin(); it != set.end(); ++it) {
            const double t = it->getTime(), v = it->getValue();
            if (v < rect.y() || v > rect.y() + rect.height() || t < rect.x() || t > rect.x() + rect.width()) continue;
            auto record = std::make_shared<SelectedKey>();
            record->curve = curve;
            record->key = *it;
            findKeyNeighbours(set, it, periodic, xMax - xMin, &record->hasPreviousKey, &record->previousKey,
                              &record->hasFollowingKey, &record->followingKey);
            list.push_back(record);
        }
    }
}

void CurveWidgetPrivate::refreshSelectionRectangle(double x, double y) {
    const double x0 = dragStartPosition.x(), y0 = dragStartPosition.y();
    const QPointF topRight = zoomCtx.toPanel(std::max(x, x0), std::min(y, y0));
    const QPointF btmLeft = zoomCtx.toPanel(std::min(x, x0), std::max(y, y0));
    selectionRectangle = QRectF(btmLeft.x(), btmLeft.y(), topRight.x() - btmLeft.x(), topRight.y() - btmLeft.y());
    selectedKeyFrames.clear();
    keyFramesWithinRect(selectionRectangle, &selectedKeyFrames);
    widget->refreshSelectedKeysBbox();
    widget->refreshDisplayedTangents();
}

void CurveWidgetPrivate::moveSelectedKeyFrames(const QPointF& oldPos, const QPointF& newPos) {
    if (selectedKeyFrames.empty()) return;
    const QPointF start = zoomCtx.toPanel(dragStartPosition.x(), dragStartPosition.y());
    // One curve of whole frames among those that move makes the whole drag go by whole frames: a free drag would put
    // its keys between frames.
    const bool integerTimes = std::any_of(selectedKeyFrames.begin(), selectedKeyFrames.end(), [](const auto& entry) {
        return !entry.second.empty() && !isFrozenCurve(entry.first) && entry.first->areKeyFramesTimeClampedToIntegers();
    });
    const bool control = QApplication::keyboardModifiers() & Qt::ControlModifier;
    const bool cumulative = integerTimes || control;
    QPointF total = cumulative ? newPos - start : newPos - oldPos;
    if (integerTimes) {
        total.setX(std::floor(total.x() + 0.5));
        for (const auto& entry : selectedKeyFrames) {
            if (entry.first->areKeyFramesValuesClampedToBooleans()) {
                // One whole step at most, either way: a key that is on goes off by a step down.
                total.setY(std::clamp(std::floor(total.y() + 0.5), -1., 1.));
                break;
            }
            if (entry.first->areKeyFramesValuesClampedToIntegers()) total.setY(std::floor(total.y() + 0.5));
        }
    }
    const bool horizontal = dragAxisX == 1;
    const bool vertical = dragAxisY == 1;
    double dt = (horizontal || !cumulative) ? total.x() - (cumulative ? lastDragMovement.x() : 0.) : 0.;
    double maxBackward = -2147483648.0, maxForward = 2147483647.0;
    const double minimalDistance = integerTimes ? 1. : 0.0001;
    bool yMovable = true;
    MoveKeysCommand::KeysToMoveMap moves;
    for (const auto& entry : selectedKeyFrames) {
        if (yMovable) yMovable = entry.first->isYComponentMovable();
        if (isFrozenCurve(entry.first)) continue;
        std::vector<MoveKeysCommand::KeyToMove>& records = moves[entry.first];
        // On a periodic curve the neighbour across the wrap is a key of the curve one period away: it is looked up
        // in the selection at its own time, so that keys moving together are not held back by it.
        double nextShift = 0., prevShift = 0.;
        const bool onFrames = entry.first->areKeyFramesTimeClampedToIntegers();
        auto limit = [&](double keyTime, bool hasPrev, double prevTime, bool hasNext, double nextTime,
                         MoveKeysCommand::KeyToMove* record) {
            if (onFrames) {
                // Nor beyond the frame numbers: no time line could show the key there.
                maxForward = std::min(maxForward, std::max(0., 2147483647.0 - keyTime));
                maxBackward = std::max(maxBackward, std::min(0., -2147483648.0 - keyTime));
            }
            if (hasNext) {
                if (widget->isSelectedKey(entry.first, nextTime - nextShift)) {
                    record->nextIsSelected = true;
                } else {
                    maxForward = std::max(0., std::min(maxForward, nextTime - keyTime - minimalDistance));
                }
            }
            if (hasPrev) {
                if (widget->isSelectedKey(entry.first, prevTime + prevShift)) {
                    record->prevIsSelected = true;
                } else {
                    maxBackward = std::min(0., std::max(maxBackward, prevTime - keyTime + minimalDistance));
                }
            }
        };
        if (entry.first->getInternalCurve()) {
            bool periodic;
            double xMin, xMax;
            entry.first->getDomain(&periodic, &xMin, &xMax);
            // Only a periodic curve asks where its ends are.
            const std::vector<KeyFrame> keys = periodic ? entry.first->getKeyFramesInOrder() : std::vector<KeyFrame>();
            for (const SelectedKeyPtr& k : entry.second) {
                MoveKeysCommand::KeyToMove record;
                record.key = k;
                const double t = k->key.getTime();
                const bool first = periodic && !keys.empty() && std::abs(keys.front().getTime() - t) <= 1e-6;
                const bool last = periodic && !keys.empty() && std::abs(keys.back().getTime() - t) <= 1e-6;
                prevShift = first ? xMax - xMin : 0.;
                nextShift = last ? xMax - xMin : 0.;
                limit(k->key.getTime(), k->hasPreviousKey, k->previousKey.getTime(), k->hasFollowingKey,
                      k->followingKey.getTime(), &record);
                records.push_back(record);
            }
        } else if (auto* shape = dynamic_cast<BezierCPCurveGui*>(entry.first.get())) {
            std::set<double> times;
            if (shape->getBezier()) shape->getBezier()->getKeyframeTimes(&times);
            for (const SelectedKeyPtr& k : entry.second) {
                MoveKeysCommand::KeyToMove record;
                record.key = k;
                prevShift = nextShift = 0.;
                const auto at = times.find(k->key.getTime());
                if (at != times.end()) {
                    const bool hasPrev = at != times.begin();
                    const bool hasNext = std::next(at) != times.end();
                    limit(k->key.getTime(), hasPrev, hasPrev ? *std::prev(at) : 0., hasNext,
                          hasNext ? *std::next(at) : 0., &record);
                } else {
                    // The shape changed under the selection: such a key does not move.
                    maxForward = maxBackward = 0.;
                }
                records.push_back(record);
            }
        } else {
            throw std::logic_error("CurveWidgetPrivate::moveSelectedKeyFrames");
        }
        std::sort(records.begin(), records.end(), [dt](const auto& a, const auto& b) {
            return dt < 0 ? a.key->key.getTime() < b.key->key.getTime() : a.key->key.getTime() > b.key->key.getTime();
        });
    }
    dt = std::max(std::min(dt, maxForward), maxBackward);
    double dv = 0.;
    if (vertical || !cumulative) dv = yMovable ? total.y() - (cumulative ? lastDragMovement.y() : 0.) : 0.;
    // Only keys of disabled or linked parameters: nothing moves, and no step is left to undo.
    const bool anyToMove =
        std::any_of(moves.begin(), moves.end(), [](const auto& entry) { return !entry.second.empty(); });
    if (anyToMove && (dt != 0 || dv != 0)) {
        widget->pushUndoCommand(new MoveKeysCommand(widget, moves, dt, dv, !renderOnEditingFinished()));
        evaluateOnRelease = true;
    }
    // What was pushed, not what was asked: a key held back by its neighbour follows the pointer again as soon as
    // the pointer comes back, instead of lagging by the part that was refused. A free drag keeps the sum of its
    // steps too, so that Control pressed on the way measures from the press what is still to move.
    if (horizontal || !cumulative) lastDragMovement.setX(lastDragMovement.x() + dt);
    if (vertical || !cumulative) lastDragMovement.setY(lastDragMovement.y() + dv);
}

namespace {

/// The widest time scale about `centre` that leaves every key of a whole-frame curve among `keys` on a frame
/// number; never below 1, as the keys stand on frame numbers already.
double widestScaleOnFrames(const KeySelection& keys, double centre) {
    double widest = std::numeric_limits<double>::infinity();
    for (const auto& entry : keys) {
        if (!entry.first->areKeyFramesTimeClampedToIntegers()) continue;
        for (const SelectedKeyPtr& k : entry.second) {
            const double d = k->key.getTime() - centre;
            if (d > 0) widest = std::min(widest, (2147483647.0 - centre) / d);
            if (d < 0) widest = std::min(widest, (-2147483648.0 - centre) / d);
        }
    }
    return std::max(1., widest);
}

}  // namespace

void CurveWidgetPrivate::transformSelectedKeyFrames(const QPointF& oldPos, const QPointF& newPos, bool shift) {
    if (std::abs(newPos.x() - oldPos.x()) <= 1e-12 && std::abs(newPos.y() - oldPos.y()) <= 1e-12) return;
    const QPointF start = zoomCtx.toPanel(dragStartPosition.x(), dragStartPosition.y());
    double totalY = newPos.y() - start.y();
    const double totalX = newPos.x() - start.x();
    KeySelection keys;
    for (const auto& entry : selectedKeyFrames) {
        if (isFrozenCurve(entry.first)) continue;
        keys.insert(entry);
        if (entry.first->areKeyFramesValuesClampedToBooleans()) {
            totalY = std::clamp(std::floor(totalY + 0.5), 0., 1.);
        } else if (entry.first->areKeyFramesValuesClampedToIntegers()) {
            totalY = std::floor(totalY + 0.5);
        }
    }
    // Only keys of disabled or linked parameters: none scales, and the selection stays as it is.
    if (std::all_of(keys.begin(), keys.end(), [](const auto& entry) { return entry.second.empty(); })) return;
    const double dx = totalX - lastDragMovement.x(), dy = totalY - lastDragMovement.y();
    if (dx == 0 && dy == 0) return;
    const QRectF& box = selectedKeysBox;
    QPointF c(box.x() + box.width() / 2, box.y() + box.height() / 2);
    const InteractionStateEnum s = interactionState;
    if (shift) {
        if (s == eInteractionStateScalingMidLeft) c.setX(box.x() + box.width());
        if (s == eInteractionStateScalingMidRight) c.setX(box.x());
        if (s == eInteractionStateScalingMidBtm) c.setY(box.y());
        if (s == eInteractionStateScalingMidTop) c.setY(box.y() + box.height());
    }
    const QPointF previous = newPos - QPointF(dx, dy);
    const double r0 = std::hypot(previous.x() - c.x(), previous.y() - c.y());
    const double r1 = std::hypot(newPos.x() - c.x(), newPos.y() - c.y());
    double sx = 1, sy = 1;
    if (r0 != 0) {
        const double f = r1 / r0;
        const bool corner = s == eInteractionStateScalingTopLeft || s == eInteractionStateScalingBtmLeft ||
                            s == eInteractionStateScalingBtmRight || s == eInteractionStateScalingTopRight;
        if (corner) {
            sx = sy = f;
        } else if (s == eInteractionStateScalingMidLeft || s == eInteractionStateScalingMidRight) {
            sx = f;
        } else {
            sy = f;
        }
    }
    // Nor beyond the frame numbers: keys of whole frames stop on the first or the last one.
    if (sx > 1) sx = std::min(sx, widestScaleOnFrames(keys, c.x()));
    // A step onto the fixed point would collapse the keys and leave the step without an inverse: skip it.
    if (sx == 0 || sy == 0 || !std::isfinite(sx) || !std::isfinite(sy)) return;
    if (sx == 1 && sy == 1) return;
    widget->pushUndoCommand(
        new TransformKeysCommand(widget, keys, c.x(), c.y(), 0, 0, sx, sy, !renderOnEditingFinished()));
    evaluateOnRelease = true;
    if (dx != 0) lastDragMovement.setX(totalX);
    if (dy != 0) lastDragMovement.setY(totalY);
}

void CurveWidgetPrivate::moveSelectedTangent(const QPointF& pos) {
    const SelectedKeyPtr& key = selectedTangent.second;
    if (!key || isFrozenCurve(key->curve)) return;
    // The curve may have left the view, or been hidden, during the drag (a script deleted its node, hid its
    // parameter): the rest of the drag does not edit what is no longer shown.
    if (!key->curve->isVisible() || std::find(curves.begin(), curves.end(), key->curve) == curves.end()) return;
    widget->pushUndoCommand(new MoveTangentCommand(widget, selectedTangent.first, key, key->key.getTime() - pos.x(),
                                                   key->key.getValue() - pos.y(), !renderOnEditingFinished()));
    evaluateOnRelease = true;
}

void CurveWidgetPrivate::setSelectedKeysInterpolation(KeyframeTypeEnum type) {
    std::list<KeyInterpolationChange> changes;
    for (const auto& entry : selectedKeyFrames) {
        if (isFrozenCurve(entry.first)) continue;
        for (const SelectedKeyPtr& k : entry.second) {
            if (k->key.getInterpolation() != type) changes.emplace_back(k->key.getInterpolation(), type, k);
        }
    }
    // No key that changes (none selected, or all of them have the interpolation already): no step to undo.
    if (changes.empty()) return;
    widget->pushUndoCommand(new SetKeysInterpolationCommand(widget, changes));
}

void CurveWidget::addKey(const CurveGuiPtr& curve, double time, double value) {
    CurveWidgetPrivate& d = *_imp;
    d.selectCurve(curve);
    if (CurveWidgetPrivate::isFrozenCurve(curve)) return;
    if (curve->areKeyFramesTimeClampedToIntegers()) {
        time = std::floor(time + 0.5);
        // Nor beyond the frame numbers: no time line could show the key there.
        if (double(clampedFrame(time)) != time) return;
    }
    const std::pair<double, double> range = curve->getCurveYRange();
    if (value < range.first || value > range.second) {
        const QString text = QCoreApplication::translate("CurveWidget", "Out of curve y range ") +
                             QString("[%1 - %2]").arg(range.first).arg(range.second);
        Dialogs::warningDialog(std::string(), text.toStdString());
        return;
    }
    pushUndoCommand(
        new AddKeysCommand(this, curve, std::vector<KeyFrame>{KeyFrame(time, value, 0., 0., eKeyframeTypeSmooth)}));
    d.showSelectedKeysBox = false;
    d.dragAxisPending = true;
    d.interactionState = eInteractionStateMovingKeys;
    setCursor(Qt::CrossCursor);
    d.selectedKeyFrames.clear();
    const KeyFrameTimeSet keys = curve->getKeyFrames();
    const auto found = Curve::findWithTime(keys, time);
    if (found == keys.end()) return;
    const SelectedKeyPtr selected = d.makeSelectedKey(curve, *found);
    d.refreshKeyTangents(selected);
    d.insertSelectedKeyFrameConditionnaly(selected);
}

void CurveWidget::deleteSelectedKeyFrames() {
    CurveWidgetPrivate& d = *_imp;
    // A rubber band that caught nothing leaves an empty list for each curve it went over, and keys of disabled or
    // linked parameters stay: nothing to delete either.
    const bool anyKey = std::any_of(d.selectedKeyFrames.begin(), d.selectedKeyFrames.end(), [](const auto& entry) {
        return !entry.second.empty() && !CurveWidgetPrivate::isFrozenCurve(entry.first);
    });
    if (!anyKey) return;
    d.showSelectedKeysBox = false;
    d.selectedKeysBox = QRectF();
    std::map<CurveGuiPtr, std::vector<KeyFrame>> keys;
    for (const auto& entry : d.selectedKeyFrames) {
        if (CurveWidgetPrivate::isFrozenCurve(entry.first)) continue;
        std::vector<KeyFrame>& list = keys[entry.first];
        for (const SelectedKeyPtr& k : entry.second) list.push_back(k->key);
    }
    pushUndoCommand(new RemoveKeysCommand(this, keys));
    d.selectedKeyFrames.clear();
    update();
}

void CurveWidget::constantInterpForSelectedKeyFrames() {
    _imp->setSelectedKeysInterpolation(eKeyframeTypeConstant);
}
void CurveWidget::linearInterpForSelectedKeyFrames() {
    _imp->setSelectedKeysInterpolation(eKeyframeTypeLinear);
}
void CurveWidget::smoothForSelectedKeyFrames() {
    _imp->setSelectedKeysInterpolation(eKeyframeTypeSmooth);
}
void CurveWidget::catmullromInterpForSelectedKeyFrames() {
    _imp->setSelectedKeysInterpolation(eKeyframeTypeCatmullRom);
}
void CurveWidget::cubicInterpForSelectedKeyFrames() {
    _imp->setSelectedKeysInterpolation(eKeyframeTypeCubic);
}
void CurveWidget::horizontalInterpForSelectedKeyFrames() {
    _imp->setSelectedKeysInterpolation(eKeyframeTypeHorizontal);
}
void CurveWidget::breakDerivativesForSelectedKeyFrames() {
    _imp->setSelectedKeysInterpolation(eKeyframeTypeBroken);
}

// ---- Whole curves ------------------------------------------------------------------------------------------------

void CurveWidget::frameAll() {
    centerOn(std::vector<CurveGuiPtr>(), false);
}

void CurveWidget::frameSelectedCurve() {
    std::vector<CurveGuiPtr> selected;
    if (_imp->selectionModel) _imp->selectionModel->getSelectedCurves(&selected);
    if (selected.empty()) {
        frameAll();
        return;
    }
    centerOn(selected, false);
}

void CurveWidget::selectAllKeyFrames() {
    CurveWidgetPrivate& d = *_imp;
    d.selectedKeyFrames.clear();
    for (const CurveGuiPtr& curve : d.curves) {
        if (!curve->isVisible()) continue;
        bool periodic;
        double xMin, xMax;
        curve->getDomain(&periodic, &xMin, &xMax);
        const KeyFrameTimeSet keys = curve->getKeyFrames();
        std::list<SelectedKeyPtr>& list = d.selectedKeyFrames[curve];
        for (auto it = keys.begin(); it != keys.end(); ++it) {
            auto record = std::make_shared<SelectedKey>();
            record->curve = curve;
            record->key = *it;
            findKeyNeighbours(keys, it, periodic, xMax - xMin, &record->hasPreviousKey, &record->previousKey,
                              &record->hasFollowingKey, &record->followingKey);
            list.push_back(record);
        }
    }
    // No key, no box.
    d.showSelectedKeysBox = std::any_of(d.selectedKeyFrames.begin(), d.selectedKeyFrames.end(),
                                        [](const auto& entry) { return !entry.second.empty(); });
    refreshSelectedKeysAndUpdate();
}

void CurveWidget::copySelectedKeyFramesToClipBoard() {
    _imp->keyClipboard.clear();
    _imp->keyClipboardTexts.clear();
    for (const auto& entry : _imp->selectedKeyFrames) {
        auto* knobCurve = dynamic_cast<KnobCurveGui*>(entry.first.get());
        const KnobIPtr knob = knobCurve ? knobCurve->getInternalKnob() : KnobIPtr();
        const StringAnimationManager* texts = knob ? knob->getStringAnimation() : nullptr;
        for (const SelectedKeyPtr& k : entry.second) {
            _imp->keyClipboard.push_back(k->key);
            _imp->keyClipboardTexts.push_back(texts ? std::optional<std::string>(texts->stringOfKey(k->key))
                                                    : std::nullopt);
        }
    }
}

void CurveWidget::pasteKeyFramesFromClipBoardToSelectedCurve() {
    CurveGuiPtr target;
    for (const CurveGuiPtr& curve : _imp->curves) {
        if (curve->isSelected()) {
            target = curve;
            break;
        }
    }
    if (!target) {
        Dialogs::warningDialog(
            QCoreApplication::translate("CurveWidget", "Curve Editor").toStdString(),
            QCoreApplication::translate("CurveWidget", "You must select a curve first.").toStdString());
        return;
    }
    // Nothing copied, nothing to paste: no step to undo.
    if (CurveWidgetPrivate::isFrozenCurve(target) || _imp->keyClipboard.empty()) return;
    AddKeysCommand::KeyToAdd entry;
    entry.curveUI = target;
    std::shared_ptr<AnimatingKnobStringHelper> text;
    if (auto* knobCurve = dynamic_cast<KnobCurveGui*>(target.get())) {
        entry.knobUI = knobCurve->getKnobGui();
        entry.dimension = knobCurve->getDimension();
        text = std::dynamic_pointer_cast<AnimatingKnobStringHelper>(knobCurve->getInternalKnob());
    }
    // Keys copied from a parametric curve may lie between frames: a curve of whole frames takes them at the nearest,
    // and leaves out those beyond the frame numbers, where no time line could show them.
    const bool onFrames = target->areKeyFramesTimeClampedToIntegers();
    for (std::size_t i = 0; i < _imp->keyClipboard.size(); ++i) {
        KeyFrame key = _imp->keyClipboard[i];
        if (onFrames) {
            key.setTime(std::floor(key.getTime() + 0.5));
            if (double(clampedFrame(key.getTime())) != key.getTime()) continue;
        }
        entry.keyframes.push_back(key);
        std::optional<std::string> copied =
            i < _imp->keyClipboardTexts.size() ? _imp->keyClipboardTexts[i] : std::nullopt;
        // A key of a number parameter keys on a text parameter the text shown at its time, as a key set from the
        // panel does, rather than designate by its number whatever text stands at that place in the list.
        if (!copied && text) {
            const ShownValuesScope shown;
            copied = text->getValueAtTime(key.getTime(), entry.dimension);
        }
        entry.texts.push_back(copied);
    }
    if (entry.keyframes.empty()) return;
    pushUndoCommand(new AddKeysCommand(this, {entry}));
}

namespace {

/// Asks for the frame range of a loop in a dialog of two frame parameters. False when cancelled.
bool askLoopRange(Gui* gui, int* first, int* last) {
    Scripting::PyModalDialog dialog(gui, eStandardButtonOk | eStandardButtonCancel);
    const std::unique_ptr<Scripting::IntParam> firstFrame(
        dialog.createIntParam(QStringLiteral("firstFrame"), QCoreApplication::translate("CurveWidget", "First frame")));
    const std::unique_ptr<Scripting::IntParam> lastFrame(
        dialog.createIntParam(QStringLiteral("lastFrame"), QCoreApplication::translate("CurveWidget", "Last frame")));
    if (!firstFrame || !lastFrame) return false;
    firstFrame->setAnimationEnabled(false);
    lastFrame->setAnimationEnabled(false);
    dialog.refreshUserParamsGUI();
    if (dialog.exec() != QDialog::Accepted) return false;
    *first = firstFrame->getValue(0);
    *last = lastFrame->getValue(0);
    return true;
}

}  // namespace

static void setPredefinedExpression(CurveWidget* view, const std::function<QString(int dimension)>& build) {
    CurveEditor* editor = view->getCurveEditor();
    if (!editor) return;
    const std::shared_ptr<KnobCurveGui> curve = editor->getSelectedCurve();
    if (!curve) {
        Dialogs::warningDialog(
            QCoreApplication::translate("CurveWidget", "Curve Editor").toStdString(),
            QCoreApplication::translate("CurveWidget", "You must select a curve first in the view.").toStdString());
        return;
    }
    // A disabled or linked parameter takes no expression from the editor: no frame range to ask for either.
    const KnobIPtr knob = curve->getInternalKnob();
    if (knob && (!knob->isEnabled(curve->getDimension()) || knob->isSlave(curve->getDimension()))) return;
    const QString expression = build(curve->getDimension());
    if (!expression.isEmpty()) editor->setSelectedCurveExpression(expression);
}

void CurveWidget::loopSelectedCurve() {
    setPredefinedExpression(this, [this](int dimension) {
        int first = 0, last = 0;
        if (!askLoopRange(getGui(), &first, &last)) return QString();
        if (last < first) {
            // The loop's length would be zero or negative, which the expression cannot repeat.
            Dialogs::warningDialog(
                QCoreApplication::translate("CurveWidget", "Curve Editor").toStdString(),
                QCoreApplication::translate("CurveWidget", "The last frame must not come before the first frame.")
                    .toStdString());
            return QString();
        }
        const QString f = QString::number(first), l = QString::number(last);
        return QString("curve(((frame - %1) % (%2 - %1 + 1)) + %1, %3)").arg(f, l, QString::number(dimension));
    });
}

void CurveWidget::negateSelectedCurve() {
    setPredefinedExpression(this, [](int dimension) { return QString("-curve(frame, %1)").arg(dimension); });
}

void CurveWidget::reverseSelectedCurve() {
    setPredefinedExpression(this, [](int dimension) { return QString("curve(-frame, %1)").arg(dimension); });
}

void CurveWidget::onUpdateOnPenUpActionTriggered() {
    if (!appPTR || !appPTR->getCurrentSettings()) return;
    const SettingsPtr& settings = appPTR->getCurrentSettings();
    settings->setRenderOnEditingFinishedOnly(!settings->getRenderOnEditingFinishedOnly());
}

}  // namespace Ombrix
