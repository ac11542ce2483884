// The edits of the dope sheet: each reads the selection, works out the edit and pushes one undo command.

#include <QCoreApplication>
#include <QCursor>
#include <QUndoCommand>
#include <QUndoStack>
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "engine/animation/Curve.h"
#include "engine/animation/StringAnimationManager.h"
#include "engine/app/Dialogs.h"
#include "engine/app/PluginIds.h"
#include "engine/base/time/TimeLine.h"
#include "engine/group/NodeGroup.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/knobs/value/Knob.h"
#include "engine/node/Node.h"
#include "gui/dopesheet/DopeSheet.h"
#include "gui/dopesheet/DopeSheetEditor.h"
#include "gui/dopesheet/DopeSheetEditorUndoRedo.h"
#include "gui/dopesheet/DopeSheetImplementation.h"
#include "gui/dopesheet/DopeSheetSelectionModel.h"
#include "gui/dopesheet/HierarchyView.h"
#include "gui/knobs/KnobGui.h"
#include "gui/nodegraph/FindNodeDialog.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/nodegraph/RenameNodeUndoRedoCommand.h"

namespace Ombrix {
namespace {

/// A text of the dope sheet's edits, translated in their own context.
std::string translated(const char* text) {
    return QCoreApplication::translate("DopeSheet", text).toStdString();
}

struct ReaderFrames {
    int first = 0, last = 0, origFirst = 0, origLast = 0;
};

/// False when the node is not a reader with its three frame parameters.
bool readReaderFrames(const DSNodePtr& reader, ReaderFrames* frames) {
    const NodePtr node = reader ? reader->getInternalNode() : NodePtr();
    if (!node) return false;
    const auto first = std::dynamic_pointer_cast<Knob<int>>(node->getKnobByName("firstFrame"));
    const auto last = std::dynamic_pointer_cast<Knob<int>>(node->getKnobByName("lastFrame"));
    const auto original = std::dynamic_pointer_cast<Knob<int>>(node->getKnobByName("originalFrameRange"));
    if (!first || !last || !original || original->getDimension() < 2) return false;
    frames->first = first->getValue(0);
    frames->last = last->getValue(0);
    frames->origFirst = original->getValue(0);
    frames->origLast = original->getValue(1);
    return true;
}

/// Whether a trim or a slip may write the reader's frame parameter: not one that another parameter or an expression
/// drives, whose own value the reader would not show, nor a disabled one, as in its panel.
bool isWritableFrame(const DSNodePtr& reader, const char* name) {
    const NodePtr node = reader ? reader->getInternalNode() : NodePtr();
    const KnobIPtr knob = node ? node->getKnobByName(name) : KnobIPtr();
    return knob && !knob->isSlave(0) && !knob->hasExpression(0) && knob->isEnabled(0);
}

/// Whether an edit may change the key. Its curve must still hold a key at its time: one removed elsewhere since
/// it was selected is left out, as it would make the edit fail for every key of its curve. Its parameter must be
/// enabled in its dimension, as in the curve editor. And it must not follow another's there: the row shows the
/// other's keys, and an edit through it would change only the parameter's own curve, hidden while the link holds.
bool isEditable(const DopeSheetKey& key) {
    const DSKnobPtr row = key.getContext();
    const KnobIPtr knob = row ? row->getInternalKnob() : KnobIPtr();
    if (!knob || row->getDimension() < 0 || knob->isSlave(row->getDimension()) ||
        !knob->isEnabled(row->getDimension())) {
        return false;
    }
    const CurvePtr curve = shownCurveOf(knob, row->getDimension());
    KeyFrame current;
    return curve && curve->getKeyFrameWithTime(key.key.getTime(), &current);
}

/// Whether an editable key would change to `type`: not when it has that type already, and on a curve of switches
/// or texts, whose keys are all constant, only to constant.
bool takesInterpolation(const DopeSheetKey& key, KeyframeTypeEnum type) {
    const DSKnobPtr row = key.getContext();
    const CurvePtr curve = shownCurveOf(row->getInternalKnob(), row->getDimension());
    KeyFrame current;
    if (!curve->getKeyFrameWithTime(key.key.getTime(), &current) || current.getInterpolation() == type) return false;
    return type == eKeyframeTypeConstant ||
           (!curve->areKeyFramesValuesClampedToBooleans() && curve->isYComponentMovable());
}

/// Narrows [maxLeft, maxRight] so that a move of the clips of `nodes` leaves every frame number they hold a frame
/// number: a start, an offset or a frame range, and what a group holds, its keys included. Beyond, the integer would
/// wrap round to the other end of the time line, and the undo would not bring it back.
void limitClipMove(const std::vector<DSNodePtr>& nodes, double* maxLeft, double* maxRight) {
    const auto allow = [&](double time) {
        *maxRight = std::min(*maxRight, std::max(0., 2147483647.0 - time));
        *maxLeft = std::max(*maxLeft, std::min(0., -2147483648.0 - time));
    };
    const auto allowFrames = [&](const NodePtr& node, const char* name) {
        const auto knob = std::dynamic_pointer_cast<Knob<int>>(node->getKnobByName(name));
        if (!knob) return;
        for (int d = 0; d < knob->getDimension(); ++d) allow(knob->getValue(d));
    };
    const auto allowClipOf = [&](const NodePtr& node) {
        const std::string id = node->getPluginID();
        if (id == kPluginIdRead) {
            allowFrames(node, "startingTime");
        } else if (id == kPluginIdOfxTimeOffset) {
            allowFrames(node, "timeOffset");
        } else if (id == kPluginIdOfxFrameRange) {
            allowFrames(node, "frameRange");
        }
    };
    for (const DSNodePtr& row : nodes) {
        const NodePtr node = row->getInternalNode();
        if (!node) continue;
        NodeGroup* group = row->getItemType() == eDopeSheetItemTypeGroup ? node->isEffectGroup() : nullptr;
        if (!group) {
            allowClipOf(node);
            continue;
        }
        NodesList inside;
        group->getNodes_recursive(inside, true);
        for (const NodePtr& inner : inside) {
            allowClipOf(inner);
            for (const KnobIPtr& knob : inner->getKnobs()) {
                if (!knob || !knob->hasAnimation()) continue;
                for (int d = 0; d < knob->getDimension(); ++d) {
                    const CurvePtr curve = shownCurveOf(knob, d);
                    KeyFrame earliest, latest;
                    if (!curve || !curve->getKeyFrameWithIndex(0, &earliest) ||
                        !curve->getKeyFrameWithIndex(curve->getKeyFramesCount() - 1, &latest)) {
                        continue;
                    }
                    allow(earliest.getTime());
                    allow(latest.getTime());
                }
            }
        }
    }
}

/// Whether a time line holds a frame at `time`: beyond the first and the last frame numbers it cannot show a key.
bool withinFrameNumbers(double time) { return double(clampedFrame(time)) == std::trunc(time); }

DragStepHold::Push pushTo(DopeSheetEditor* editor) {
    return [editor](QUndoCommand* command) { editor->pushUndoCommand(command); };
}

bool hasSelectedRangeNodes(const DopeSheetSelectionModel& selection) {
    std::list<DSKeyPtr> keys;
    std::vector<DSNodePtr> nodes;
    selection.getCurrentSelection(&keys, &nodes);
    return !nodes.empty();
}

}  // namespace

void DopeSheet::pushUndoCommand(QUndoCommand* command) {
    if (!_imp->editor) {
        delete command;
        return;
    }
    _imp->dragHold.push(command, _imp->dragStep, _imp->editor->getUndoStack(), pushTo(_imp->editor));
}

void DopeSheet::beginDragStep() { _imp->dragStep = true; }

void DopeSheet::endDragStep() { _imp->dragStep = false; }

void DopeSheet::endDrag() {
    _imp->dragStep = false;
    const auto* scale = dynamic_cast<const DSTransformKeysCommand*>(_imp->dragHold.held());
    // A scale dragged back changes nothing: it goes, held or on the stack.
    if (scale && scale->changesNothingInThisGesture()) _imp->dragHold.drop();
    if (!_imp->editor) return;
    _imp->dragHold.release(pushTo(_imp->editor));
    dropScaleThatChangedNothing(_imp->editor->getUndoStack());
}

const std::vector<DopeSheetKey>& DopeSheet::getKeyClipboard() const { return _imp->keyClipboard; }

void DopeSheet::deleteSelectedKeyframes() {
    if (_imp->selection->isEmpty()) return;
    std::vector<DopeSheetKey> keys = _imp->selection->getKeyframesSelectionCopy();
    const bool keysOnly = !keys.empty() && !hasSelectedRangeNodes(*_imp->selection);
    keys.erase(std::remove_if(keys.begin(), keys.end(), [](const DopeSheetKey& key) { return !isEditable(key); }),
               keys.end());
    // Only keys that no edit may change: nothing to delete, and no step to undo.
    if (keys.empty() && keysOnly) return;
    _imp->selection->makeSelection({}, {}, DopeSheetSelectionModel::eSelectionTypeClear);
    // Clips alone, or with such keys: the selection goes, and no step that removes nothing drops the redo.
    if (keys.empty()) return;
    pushUndoCommand(new DSRemoveKeysCommand(keys, _imp->editor));
}

double DopeSheet::moveSelectedKeysAndNodes(double dt) {
    std::list<DSKeyPtr> keys;
    std::vector<DSNodePtr> nodes;
    _imp->selection->getCurrentSelection(&keys, &nodes);
    nodes.erase(std::remove_if(nodes.begin(), nodes.end(),
                               [](const DSNodePtr& row) { return !isMovableClip(row->getInternalNode()); }),
                nodes.end());
    // Whether a neighbour is selected, for every key at once.
    const std::map<const DSKnob*, std::set<double>> selectedTimes = _imp->selection->getSelectedTimesByRow();
    const auto isSelected = [&selectedTimes](const DSKnobPtr& row, const KeyFrame& key) {
        const auto found = selectedTimes.find(row.get());
        return found != selectedTimes.end() && found->second.count(key.getTime()) > 0;
    };
    // What lies inside a moved group, or upstream of a moved time offset, moves with it, and only with it.
    std::list<DSKeyPtr> carried;
    excludeMovedContents(&keys, &nodes, &carried);
    double maxRight = 2147483647.0;
    double maxLeft = -2147483648.0;
    std::list<DSKeyPtr> kept;
    for (const DSKeyPtr& key : keys) {
        const DSKnobPtr row = key->getContext();
        if (!row || !isEditable(*key)) continue;
        const KnobGuiPtr gui = row->getKnobGui();
        const CurvePtr curve = gui ? gui->getCurve(ViewSpec(0), row->getDimension()) : CurvePtr();
        const double t = key->key.getTime();
        // Nor beyond the frame numbers: no time line could show the key there.
        maxRight = std::min(maxRight, std::max(0., 2147483647.0 - t));
        maxLeft = std::max(maxLeft, std::min(0., -2147483648.0 - t));
        if (curve) {
            KeyFrame next, previous;
            if (curve->getNextKeyframeTime(t, &next) && !isSelected(row, next)) {
                const double d = next.getTime() - t - 1;
                const double m = d <= maxRight ? d : maxRight;
                maxRight = m <= 0 ? 0 : m;
            }
            if (curve->getPreviousKeyframeTime(t, &previous) && !isSelected(row, previous)) {
                const double d = previous.getTime() - t + 1;
                const double m = d >= maxLeft ? d : maxLeft;
                maxLeft = m >= 0 ? 0 : m;
            }
        }
        kept.push_back(key);
    }
    limitClipMove(nodes, &maxLeft, &maxRight);
    dt = std::min(dt, maxRight);
    if (dt < maxLeft) dt = maxLeft;
    // A key that a scale left between frames allows a move of a fraction. Clips hold whole frames, and one moved by
    // a fraction would not come back where it was on undo: a move that takes clips along stops at the last whole
    // frame within the allowance. So does one that takes along a key of a curve of whole frames, as most curves are:
    // a neighbour that a script put between frames must not draw such a key off its frames.
    const bool movesClips = std::any_of(nodes.begin(), nodes.end(), [](const DSNodePtr& row) {
        const DopeSheetItemType type = row->getItemType();
        return type == eDopeSheetItemTypeReader || type == eDopeSheetItemTypeTimeOffset ||
               type == eDopeSheetItemTypeFrameRange || type == eDopeSheetItemTypeGroup;
    });
    const bool movesWholeFrameKeys = std::any_of(kept.begin(), kept.end(), [](const DSKeyPtr& key) {
        const DSKnobPtr row = key->getContext();
        const CurvePtr curve = shownCurveOf(row->getInternalKnob(), row->getDimension());
        return curve && curve->areKeyFramesTimeClampedToIntegers();
    });
    if (movesClips || movesWholeFrameKeys) dt = std::trunc(dt);
    if (dt == 0 || (kept.empty() && nodes.empty())) return 0;
    // Grouped by row, and within a row ahead of the motion first.
    std::vector<DSKeyPtr> sorted(kept.begin(), kept.end());
    std::stable_sort(sorted.begin(), sorted.end(), [dt](const DSKeyPtr& a, const DSKeyPtr& b) {
        const DSKnobPtr ra = a->getContext(), rb = b->getContext();
        if (ra != rb) return std::owner_less<DSKnobPtr>()(ra, rb);
        return dt > 0 ? a->key.getTime() > b->key.getTime() : a->key.getTime() < b->key.getTime();
    });
    // The keys that a group carries go along, so that their copies in the selection follow them.
    std::list<DSKeyPtr> moved(sorted.begin(), sorted.end());
    moved.insert(moved.end(), carried.begin(), carried.end());
    pushUndoCommand(new DSMoveKeysAndNodesCommand(moved, nodes, dt, _imp->editor));
    return dt;
}

void DopeSheet::trimReaderLeft(const DSNodePtr& reader, double newFirstFrame) {
    ReaderFrames f;
    if (!readReaderFrames(reader, &f) || !isWritableFrame(reader, "firstFrame")) return;
    double t = newFirstFrame >= f.origFirst ? newFirstFrame : f.origFirst;
    t = t >= f.last ? f.last : t;
    if (t == f.first) return;
    pushUndoCommand(new DSTrimReaderCommand(reader, DSTrimReaderCommand::End::First, f.first, t));
}

void DopeSheet::trimReaderRight(const DSNodePtr& reader, double newLastFrame) {
    ReaderFrames f;
    if (!readReaderFrames(reader, &f) || !isWritableFrame(reader, "lastFrame")) return;
    double t = newLastFrame <= f.origLast ? newLastFrame : f.origLast;
    t = f.first >= t ? f.first : t;
    if (t == f.last) return;
    pushUndoCommand(new DSTrimReaderCommand(reader, DSTrimReaderCommand::End::Last, f.last, t));
}

bool DopeSheet::canTrimReader(const DSNodePtr& reader, bool first) const {
    ReaderFrames f;
    return readReaderFrames(reader, &f) && isWritableFrame(reader, first ? "firstFrame" : "lastFrame");
}

bool DopeSheet::canSlipReader(const DSNodePtr& reader) const {
    ReaderFrames f;
    if (!readReaderFrames(reader, &f)) return false;
    for (const char* name : {"firstFrame", "lastFrame", "timeOffset"}) {
        if (!isWritableFrame(reader, name)) return false;
    }
    return f.first != f.origFirst || f.last != f.origLast;
}

double DopeSheet::slipReader(const DSNodePtr& reader, double dt) {
    ReaderFrames f;
    if (!readReaderFrames(reader, &f) || !canSlipReader(reader)) return 0;
    // In double: between frames near the two ends of the frame numbers the difference is past what an int holds.
    // Both ends of the clip stay within the media, also when a script put the first frame after the last.
    const double d1 = double(std::min(f.first, f.last)) - f.origFirst;
    const double d2 = double(std::max(f.first, f.last)) - f.origLast;
    if (d1 < dt) dt = d1;
    if (dt < d2) dt = d2;
    if (dt == 0) return 0;
    pushUndoCommand(new DSSlipReaderCommand(reader, dt, _imp->editor));
    return dt;
}

void DopeSheet::copySelectedKeys() {
    if (_imp->selection->isEmpty()) return;
    // Each key as its curve holds it now: it may have been edited since it was selected, or removed.
    std::vector<DopeSheetKey> copied;
    std::vector<DSKnobPtr> rows;
    std::vector<std::optional<std::string>> texts;
    for (const DopeSheetKey& key : _imp->selection->getKeyframesSelectionCopy()) {
        const DSKnobPtr row = key.getContext();
        if (!row) continue;
        const CurvePtr curve = shownCurveOf(row->getInternalKnob(), row->getDimension());
        KeyFrame current;
        if (curve && curve->getKeyFrameWithTime(key.key.getTime(), &current)) {
            copied.emplace_back(row, current);
            rows.push_back(row);
            // A text is copied as it is now: it may be changed before the paste.
            const KnobIPtr knob = row->getInternalKnob();
            const StringAnimationManager* manager = knob ? knob->getStringAnimation() : nullptr;
            texts.push_back(manager ? std::optional<std::string>(manager->stringOfKey(current)) : std::nullopt);
        }
    }
    _imp->keyClipboard = copied;
    _imp->keyClipboardRows = rows;
    _imp->keyClipboardTexts = texts;
}

void DopeSheet::pasteKeys(bool relative) { pasteKeys(_imp->keyClipboard, relative, &_imp->keyClipboardTexts); }

void DopeSheet::pasteKeys(const std::vector<DopeSheetKey>& keys, bool relative) { pasteKeys(keys, relative, nullptr); }

void DopeSheet::pasteKeys(const std::vector<DopeSheetKey>& keys, bool relative,
                          const std::vector<std::optional<std::string>>* texts) {
    if (keys.empty()) return;
    std::list<DSKnobPtr> rows;
    if (_imp->editor && _imp->editor->getHierarchyView()) _imp->editor->getHierarchyView()->getSelectedDSKnobs(&rows);
    if (rows.empty()) {
        Dialogs::warningDialog(
            translated("Paste"),
            translated("You must select at least one parameter dimension on the left to perform this action"));
        return;
    }
    pushPaste(new DSPasteKeysCommand(keys, rows, relative, _imp->editor, nullptr, texts));
}

void DopeSheet::insertKeys(const std::vector<DopeSheetKey>& keys) {
    if (keys.empty()) return;
    pushPaste(new DSPasteKeysCommand(keys, _imp->editor));
}

void DopeSheet::pushPaste(DSPasteKeysCommand* command) {
    // Onto linked or disabled parameters alone: nothing to paste, and no step to undo.
    if (command->isEmpty()) {
        delete command;
        return;
    }
    pushUndoCommand(command);
}

void DopeSheet::setSelectedKeysInterpolation(KeyframeTypeEnum type) {
    if (_imp->selection->isEmpty()) return;
    std::list<DSKeyPtr> keys;
    std::vector<DSNodePtr> nodes;
    _imp->selection->getCurrentSelection(&keys, &nodes);
    std::list<DSKeyInterpolationChange> changes;
    for (const DSKeyPtr& key : keys) {
        if (isEditable(*key) && takesInterpolation(*key, type)) {
            changes.emplace_back(key->key.getInterpolation(), type, key);
        }
    }
    // No selected key takes the type, clips selected or not: no step to undo.
    if (changes.empty()) return;
    pushUndoCommand(new DSSetSelectedKeysInterpolationCommand(changes, _imp->editor));
}

void DopeSheet::transformSelectedKeys(const Transform::Matrix3x3& matrix) {
    if (_imp->selection->isEmpty()) return;
    std::list<DSKeyPtr> keys;
    std::vector<DSNodePtr> nodes;
    _imp->selection->getCurrentSelection(&keys, &nodes);
    keys.remove_if([](const DSKeyPtr& key) { return !isEditable(*key); });
    // Nothing to scale: no step to undo.
    if (keys.empty()) return;
    // Nor a scale that takes a key past the frame numbers: the keys stay where they are.
    for (const DSKeyPtr& key : keys) {
        const Transform::Point3D scaled =
            Transform::matApply(matrix, Transform::Point3D(key->key.getTime(), key->key.getValue(), 1));
        if (!withinFrameNumbers(scaled.x)) return;
    }
    pushUndoCommand(new DSTransformKeysCommand(keys, matrix, _imp->editor));
}

void DopeSheet::renameSelectedNode() {
    std::list<DSKeyPtr> keys;
    std::vector<DSNodePtr> nodes;
    _imp->selection->getCurrentSelection(&keys, &nodes);
    if (nodes.size() != 1) {
        Dialogs::errorDialog(translated("Rename node"), translated("You must select exactly 1 node to rename."));
        return;
    }
    const NodeGuiPtr nodeGui = nodes.front()->getNodeGui();
    if (!nodeGui) return;
    // Centred on the pointer.
    const QPoint cursor = QCursor::pos();
    openRenameNodeDialog(
        nodeGui, _imp->editor,
        [cursor](const QSize& size) { return QPoint(cursor.x() - size.width() / 2, cursor.y() - size.height() / 2); },
        this, [this](QUndoCommand* command) { pushUndoCommand(command); });
}

}  // namespace Ombrix
