#include "gui/dopesheet/DopeSheetEditorUndoRedo.h"

#include <QTreeWidget>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "engine/animation/Curve.h"
#include "engine/animation/StringAnimationManager.h"
#include "engine/app/PluginIds.h"
#include "engine/base/time/TimeLine.h"
#include "engine/effect/EffectInstance.h"
#include "engine/group/NodeGroup.h"
#include "engine/knobs/core/KeyframeEdit.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/knobs/types/AnimatingKnobStringHelper.h"
#include "engine/knobs/value/Knob.h"
#include "engine/node/Node.h"
#include "engine/node/graph/GraphWalk.h"
#include "engine/nodes/utility/GroupEnds.h"
#include "gui/dopesheet/DopeSheetEditor.h"
#include "gui/dopesheet/DopeSheetView.h"
#include "gui/knobs/KnobGui.h"
#include "gui/knobs/KnobSnapshot.h"
#include "gui/widgets/DragStepHold.h"

namespace Ombrix {
namespace {

constexpr ValueChangedReasonEnum kGuiEdit = eValueChangedReasonOmbrixGuiEdited;

/// The gesture under way (main thread).
int currentGesture = 0;
constexpr CurveChangeReason kDopeSheet = eCurveChangeReasonFromDopeSheet;

std::shared_ptr<Knob<int>> intKnob(const NodePtr& node, const char* name) {
    return node ? std::dynamic_pointer_cast<Knob<int>>(node->getKnobByName(name)) : nullptr;
}

/// `frame` moved by `dt`, truncated toward zero and held to the frames an int holds.
int shiftedFrame(int frame, double dt) {
    constexpr double lowest = std::numeric_limits<int>::min();
    constexpr double highest = std::numeric_limits<int>::max();
    return static_cast<int>(std::clamp(std::trunc(double(frame) + dt), lowest, highest));
}

/// Moves the integer parameter by `dt` frames (see shiftedFrame) and gives what it moved it by: moved back by that,
/// it is exactly as it was, also where a script had put it near the end of the frames.
double shiftFrame(Knob<int>& knob, double dt) {
    const int before = knob.getValue(0);
    const int after = shiftedFrame(before, dt);
    knob.setValue(after, ViewSpec::all(), 0, kGuiEdit, nullptr, false);
    return double(after) - double(before);
}

double shiftIntKnob(const NodePtr& node, const char* name, double dt) {
    const auto knob = intKnob(node, name);
    return knob ? shiftFrame(*knob, dt) : 0.;
}

/// Moves each end of the frame range by its own entry of `by`; gives what each moved by.
DSClipMove shiftFrameRange(const NodePtr& node, const DSClipMove& by) {
    const auto knob = intKnob(node, "frameRange");
    if (!knob || knob->getDimension() < 2) return {};
    const int first = knob->getValue(0);
    const int last = knob->getValue(1);
    const int newFirst = shiftedFrame(first, by[0]);
    const int newLast = shiftedFrame(last, by[1]);
    knob->setValues(newFirst, newLast, ViewSpec::all(), kGuiEdit);
    return {double(newFirst) - double(first), double(newLast) - double(last)};
}

/// Moves the clip of a reader, a time offset or a frame range, each of its frame parameters by its own entry of `by`;
/// gives what each moved by.
DSClipMove shiftRangeOfNode(const NodePtr& node, const DSClipMove& by) {
    if (!isMovableClip(node)) return {};
    const std::string id = node->getPluginID();
    if (id == kPluginIdRead) return {shiftIntKnob(node, "startingTime", by[0]), 0.};
    if (id == kPluginIdOfxTimeOffset) return {shiftIntKnob(node, "timeOffset", by[0]), 0.};
    if (id == kPluginIdOfxFrameRange) return shiftFrameRange(node, by);
    return {};
}

/// What a clip moves by at a step's run: the step's frames the first time, and after that the opposite of what the
/// run before moved it by, which gives back exactly what that run found.
DSClipMove clipMoveOf(const DSClipMove* last, double dt) {
    return last ? DSClipMove{-(*last)[0], -(*last)[1]} : DSClipMove{dt, dt};
}

/// Which of `keys`, all of one curve, a move to `destinations` would put where a key stays: one set there meanwhile
/// from elsewhere keeps its place, and the key that would take it stays where it is. A key whose place another of the
/// set leaves still moves there.
std::vector<bool> keysThatStay(const Curve& curve, const std::vector<double>& destinations,
                               const std::vector<KeyFrame>& keys) {
    std::vector<bool> stays(keys.size(), false);
    for (bool changed = true; changed;) {
        changed = false;
        std::set<double> leaving;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (!stays[i]) leaving.insert(keys[i].getTime());
        }
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const double destination = destinations[i];
            KeyFrame standing;
            if (stays[i] || leaving.count(destination) || !curve.getKeyFrameWithTime(destination, &standing)) continue;
            stays[i] = true;
            changed = true;
        }
    }
    return stays;
}

/// What feeds `node`: its inputs; for a group, also what feeds its Output node; for a group's Input node, what feeds
/// the group on that input.
std::vector<NodePtr> feedsOf(const NodePtr& node) {
    std::vector<NodePtr> feeds;
    for (const NodeWPtr& input : node->getGuiInputs()) feeds.push_back(input.lock());
    if (NodeGroup* group = node->isEffectGroup()) feeds.push_back(group->getOutputNode(true));
    auto* owner = dynamic_cast<NodeGroup*>(node->getGroup().get());
    if (owner && dynamic_cast<GroupInput*>(node->getEffectInstance().get())) {
        std::vector<NodePtr> inputs;
        owner->getInputs(&inputs, true);
        const auto input = std::find(inputs.begin(), inputs.end(), node);
        const NodePtr groupNode = owner->getNode();
        if (input != inputs.end() && groupNode) feeds.push_back(groupNode->getRealGuiInput(int(input - inputs.begin())));
    }
    return feeds;
}

/// The nodes upstream of the time offsets among `nodes`, at any depth and across group boundaries: shifting those
/// offsets shifts their time already. An offset upstream of another is among them. An offset that no move shifts,
/// held by a link, an expression or a disabled offset, holds nothing: what it takes moves on its own.
std::set<NodePtr> heldByTimeOffsets(const NodesList& nodes) {
    std::vector<NodePtr> roots;
    for (const NodePtr& node : nodes) {
        if (node->getPluginID() != kPluginIdOfxTimeOffset || !isMovableClip(node)) continue;
        const std::vector<NodePtr> feeds = feedsOf(node);
        roots.insert(roots.end(), feeds.begin(), feeds.end());
    }
    const std::vector<NodePtr> held = reachableFrom(roots, feedsOf);
    return {held.begin(), held.end()};
}

/// Every node inside the group at any depth, each once: its clip and every key of its animated parameters. What a
/// time offset inside holds moves with that offset, and only with it. The first time, `shift` is empty and
/// everything inside moves; it then holds what moved, and later calls move that alone, where it now stands: a clip
/// or a key put inside meanwhile stays where it was put. A key that would land on a key set meanwhile stays where
/// it is, and waits for the next step the other way. `redo` tells which way this step goes; `moved` gets, by curve,
/// the times that the keys this step moved left.
void shiftGroupContents(NodeGroup* group, double dt, DSGroupShift* shift, bool redo, DSGroupShift* moved) {
    NodesList nodes;
    group->getNodes_recursive(nodes, true);
    const std::set<NodePtr> held = heldByTimeOffsets(nodes);
    const bool everything = !shift->recorded;
    DSGroupShift next;
    next.recorded = true;
    const auto movedBefore = [&](const NodePtr& node) -> const DSClipMove* {
        for (std::size_t i = 0; i < shift->clips.size() && i < shift->clipMoves.size(); ++i) {
            if (shift->clips[i].lock() == node) return &shift->clipMoves[i];
        }
        return nullptr;
    };
    const auto recordOf = [&](const KnobIPtr& knob, int dimension) -> const DSGroupShift::Keys* {
        for (const DSGroupShift::Keys& keys : shift->keys) {
            if (keys.dimension == dimension && keys.knob.lock() == knob) return &keys;
        }
        return nullptr;
    };
    for (const NodePtr& node : nodes) {
        // Later runs go by what the first one moved, whichever offsets hold what now.
        if (everything && held.count(node)) continue;
        const DSClipMove* before = everything ? nullptr : movedBefore(node);
        // A clip that its own row could not move stays where it is with its group too.
        if ((everything && isMovableClip(node)) || before) {
            next.clipMoves.push_back(shiftRangeOfNode(node, clipMoveOf(before, dt)));
            next.clips.push_back(node);
        }
        for (const KnobIPtr& knob : node->getKnobs()) {
            if (!knob || !knob->hasAnimation()) continue;
            for (int d = 0; d < knob->getDimension(); ++d) {
                // A linked dimension plays its leader's keys and keeps a copy of them that the leader refreshes:
                // they move with the leader, when it moves.
                if (knob->isSlave(d) || !knob->isAnimated(d, ViewSpec(0))) continue;
                const CurvePtr curve = shownCurveOf(knob, d);
                if (!curve) continue;
                DSGroupShift::Keys record{knob, d, {}, {}, {}, {}};
                std::vector<KeyFrame> keys;
                std::vector<double> destinations;
                std::vector<std::size_t> moving;
                if (everything) {
                    const KeyFrameSet set = curve->getKeyFrames_mt_safe();
                    for (const KeyFrame& key : set) {
                        moving.push_back(record.times.size());
                        record.times.push_back(key.getTime());
                        record.redone.push_back(!redo);
                        record.origins.push_back(key.getTime());
                        record.landings.push_back(key.getTime() + dt);
                        keys.push_back(key);
                        destinations.push_back(key.getTime() + dt);
                    }
                } else if (const DSGroupShift::Keys* before = recordOf(knob, d)) {
                    std::vector<KeyFrame> candidates;
                    std::vector<double> candidateDestinations;
                    std::vector<std::size_t> indices;
                    for (std::size_t i = 0; i < before->times.size(); ++i) {
                        KeyFrame key;
                        // A key removed since is no longer the group's to move.
                        if (!curve->getKeyFrameWithTime(before->times[i], &key)) continue;
                        const std::size_t index = record.times.size();
                        record.times.push_back(before->times[i]);
                        record.redone.push_back(before->redone[i]);
                        record.origins.push_back(before->origins[i]);
                        record.landings.push_back(before->landings[i]);
                        if (before->redone[i] == redo) continue;
                        candidates.push_back(key);
                        candidateDestinations.push_back(redo ? before->landings[i] : before->origins[i]);
                        indices.push_back(index);
                    }
                    const std::vector<bool> stays = keysThatStay(*curve, candidateDestinations, candidates);
                    for (std::size_t i = 0; i < candidates.size(); ++i) {
                        if (stays[i]) continue;
                        keys.push_back(candidates[i]);
                        destinations.push_back(candidateDestinations[i]);
                        moving.push_back(indices[i]);
                    }
                }
                if (!keys.empty() &&
                    moveValuesToTimes(*knob, kDopeSheet, ViewSpec::all(), d, destinations, &keys)) {
                    DSGroupShift::Keys from{knob, d, {}, {}, {}, {}};
                    for (std::size_t i = 0; i < moving.size(); ++i) {
                        from.times.push_back(record.times[moving[i]]);
                        from.landings.push_back(keys[i].getTime());
                        record.times[moving[i]] = keys[i].getTime();
                        record.redone[moving[i]] = redo;
                    }
                    moved->keys.push_back(std::move(from));
                }
                if (!record.times.empty()) next.keys.push_back(std::move(record));
            }
        }
    }
    *shift = std::move(next);
}

/// Whether `node` lies inside `group` at any depth.
bool isInsideGroup(const NodePtr& node, NodeGroup* group) {
    NodeCollectionPtr collection = node ? node->getGroup() : NodeCollectionPtr();
    for (int depth = 0; collection && depth < 1000; ++depth) {
        auto* inner = dynamic_cast<NodeGroup*>(collection.get());
        if (!inner) return false;
        if (inner == group) return true;
        const NodePtr owner = inner->getNode();
        collection = owner ? owner->getGroup() : NodeCollectionPtr();
    }
    return false;
}

NodePtr nodeOfKnob(const KnobIPtr& knob) {
    auto* effect = knob ? dynamic_cast<EffectInstance*>(knob->getHolder()) : nullptr;
    return effect ? effect->getNode() : NodePtr();
}

/// Whether a key is still as an edit left it: the same time, value and interpolation, and the same tangents where
/// they are the key's own. The curve works out the other tangents from the keys around, which edits nearby change.
/// The keys of a text parameter are the same with the same text: their values number the texts in time order, which a
/// key set before them shifts.
bool sameKey(const KeyFrame& a, const DSKeyTexts* aTexts, const KeyFrame& b, const DSKeyTexts* bTexts) {
    const auto textOf = [](const DSKeyTexts& texts, double time) {
        const auto it = texts.find(time);
        return it == texts.end() ? std::string() : it->second;
    };
    const bool sameValue = aTexts && bTexts ? textOf(*aTexts, a.getTime()) == textOf(*bTexts, b.getTime())
                                            : a.getValue() == b.getValue();
    if (a.getTime() != b.getTime() || !sameValue || a.getInterpolation() != b.getInterpolation()) {
        return false;
    }
    const bool ownTangents = a.getInterpolation() == eKeyframeTypeFree || a.getInterpolation() == eKeyframeTypeBroken;
    return !ownTangents ||
           (a.getLeftDerivative() == b.getLeftDerivative() && a.getRightDerivative() == b.getRightDerivative());
}

/// For an edit that changes keys without adding or removing any (a scale, an interpolation change): the time in the
/// curve the edit left of each key of the curve it found, where the key moved; a time not listed stayed.
using DSKeyCounterparts = std::map<double, double>;

/// `current` with the keys of one edit stepped back, the edit having taken the curve from `to` to `from`: a key the
/// edit set goes while it is as the edit left it, and a key it took away or changed comes back where no key stands
/// now. Keys set meanwhile from elsewhere (the curve editor, the parameter's menu, a script) stay. With
/// `counterparts`, a key that the edit changed comes back only in the place of the key it became, while that one is
/// still there as the edit left it: a key removed or changed since from elsewhere stays so, and a key that a key set
/// meanwhile keeps from its place stays where the edit left it. `placed` then gets the times of the keys that came
/// back.
/// For a text parameter, `texts` holds the texts of the current keys on entry and of the result's keys on return, and
/// `fromTexts` and `toTexts` those of the two curves.
Curve retraced(const Curve& current, const Curve& from, const Curve& to, DSKeyTexts* texts = nullptr,
               const DSKeyTexts* fromTexts = nullptr, const DSKeyTexts* toTexts = nullptr,
               const DSKeyCounterparts* counterparts = nullptr, std::set<double>* placed = nullptr) {
    if (!fromTexts || !toTexts) texts = nullptr;
    Curve result(current);
    const KeyFrameSet left = from.getKeyFrames_mt_safe();
    const KeyFrameSet found = to.getKeyFrames_mt_safe();
    const auto holds = [](const KeyFrameSet& set, const DSKeyTexts* setTexts, const KeyFrame& key,
                          const DSKeyTexts* keyTexts) {
        const auto it = set.find(key);
        return it != set.end() && sameKey(*it, setTexts, key, keyTexts);
    };
    // Where the edit moved keys: a key that another one left in its place looks unchanged when the two have the same
    // value and type, yet it is the other one, and each must go back where it came from.
    std::set<double> landedOn, movedAway;
    if (counterparts) {
        for (const auto& [toTime, fromTime] : *counterparts) {
            if (toTime == fromTime) continue;
            landedOn.insert(fromTime);
            movedAway.insert(toTime);
        }
    }
    // The keys of the edit that go: those still as it left them.
    std::set<double> going;
    for (const KeyFrame& key : left) {
        KeyFrame now;
        if ((holds(found, toTexts, key, fromTexts) && !landedOn.count(key.getTime())) ||
            !current.getKeyFrameWithTime(key.getTime(), &now) ||
            !sameKey(now, texts, key, fromTexts)) {
            continue;
        }
        going.insert(key.getTime());
    }
    if (counterparts) {
        // A key stays where a key that does not go takes the place it would come back to, and then takes the place
        // of another that would come back where it stands.
        std::map<double, double> back;
        for (const auto& [toTime, fromTime] : *counterparts) back[fromTime] = toTime;
        for (bool changed = true; changed;) {
            changed = false;
            for (const double time : going) {
                const auto it = back.find(time);
                const double destination = it == back.end() ? time : it->second;
                KeyFrame standing;
                if (destination == time || going.count(destination) ||
                    !current.getKeyFrameWithTime(destination, &standing)) {
                    continue;
                }
                going.erase(time);
                changed = true;
                break;
            }
        }
    }
    for (const double time : going) {
        result.removeKeyFrameWithTime(time);
        if (texts) texts->erase(time);
    }
    for (const KeyFrame& key : found) {
        KeyFrame now, became;
        if ((holds(left, fromTexts, key, toTexts) && !movedAway.count(key.getTime())) ||
            result.getKeyFrameWithTime(key.getTime(), &now)) {
            continue;
        }
        if (counterparts) {
            const auto moved = counterparts->find(key.getTime());
            const double time = moved == counterparts->end() ? key.getTime() : moved->second;
            if (from.getKeyFrameWithTime(time, &became) && !going.count(time)) continue;
        }
        result.addKeyFrame(key);
        if (texts) (*texts)[key.getTime()] = toTexts->count(key.getTime()) ? toTexts->at(key.getTime()) : std::string();
        if (placed) placed->insert(key.getTime());
    }
    return result;
}

/// The texts of the keys of `curve`, for a text parameter; null for another.
std::shared_ptr<const DSKeyTexts> keyTextsOf(const KnobIPtr& knob, const Curve* curve) {
    const StringAnimationManager* manager = knob && curve ? knob->getStringAnimation() : nullptr;
    if (!manager) return nullptr;
    auto texts = std::make_shared<DSKeyTexts>();
    for (const KeyFrame& key : curve->getKeyFrames_mt_safe()) (*texts)[key.getTime()] = manager->stringOfKey(key);
    return texts;
}

/// Steps the curve of the dimension back over one edit, as `retraced` does. A text parameter gets the texts of its
/// keys with them, numbered anew.
void retraceCurve(const KnobIPtr& knob, int dimension, const Curve& from, const Curve& to,
                  const DSKeyTexts* fromTexts = nullptr, const DSKeyTexts* toTexts = nullptr,
                  const DSKeyCounterparts* counterparts = nullptr, std::set<double>* placed = nullptr) {
    const CurvePtr current = shownCurveOf(knob, dimension);
    StringAnimationManager* manager = knob->getStringAnimation();
    if (!current || !manager || !fromTexts || !toTexts) {
        knob->cloneCurve(ViewSpec::all(), dimension,
                         current ? retraced(*current, from, to, nullptr, nullptr, nullptr, counterparts, placed) : to);
        return;
    }
    const auto currentTexts = keyTextsOf(knob, current.get());
    DSKeyTexts texts = *currentTexts;
    Curve back = retraced(*current, from, to, &texts, fromTexts, toTexts, counterparts, placed);
    StringAnimationManager designated;
    for (const auto& [time, text] : texts) designated.insertKeyFrame(time, text);
    designated.renumber(back);
    // As a paste's undo does: the curve empty, the texts its keys designate, then the curve.
    knob->cloneCurve(ViewSpec::all(), dimension, Curve());
    manager->clone(designated);
    knob->cloneCurve(ViewSpec::all(), dimension, back);
}

/// The widgets of the parameters that an edit changes key by key, each holding its refreshes until release(): it
/// then refreshes once, and not once per key.
class HeldKeyEdits {
public:
    HeldKeyEdits() = default;
    HeldKeyEdits(const HeldKeyEdits&) = delete;
    HeldKeyEdits& operator=(const HeldKeyEdits&) = delete;
    ~HeldKeyEdits() { release(); }

    void hold(const KnobGuiPtr& gui) {
        if (!gui || !_met.insert(gui.get()).second) return;
        gui->beginKeyEdits();
        _guis.push_back(gui);
    }

    /// The parameter's panel widget.
    void hold(const KnobIPtr& knob) {
        hold(std::dynamic_pointer_cast<KnobGui>(knob ? knob->getKnobGuiPointer() : KnobGuiIPtr()));
    }

    void release() {
        for (const KnobGuiPtr& gui : std::exchange(_guis, {})) gui->endKeyEdits();
        _met.clear();
    }

private:
    std::set<const KnobGui*> _met;
    std::vector<KnobGuiPtr> _guis;
};

void setViewUpdates(DopeSheetEditor* editor, bool enabled) {
    if (editor && editor->getDopesheetView()) editor->getDopesheetView()->setUpdatesEnabled(enabled);
}

void refresh(DopeSheetEditor* editor) {
    if (editor) editor->refreshSelectionBboxAndRedrawView();
}

/// The parameter a row shows, with the row's dimension.
DSCurveTarget targetOf(const DSKnobPtr& row) {
    if (!row) return {};
    const KnobGuiPtr gui = row->getKnobGui();
    KnobIPtr knob = gui ? gui->getKnob() : KnobIPtr();
    if (!knob) knob = row->getInternalKnob();
    return {knob, row->getDimension()};
}

/// The row that shows the curve now; null while its node has none (its panel closed).
DSKnobPtr currentRow(DopeSheetEditor* editor, const KnobIPtr& knob, int dimension) {
    DopeSheet* model = editor ? editor->getModel() : nullptr;
    return model ? model->findDSKnob(knob, dimension) : DSKnobPtr();
}

/// The keys of a list grouped by their living row, each group in list order.
std::map<DSKnobPtr, std::vector<DSKeyPtr>, std::owner_less<DSKnobPtr>> keysByRow(const std::list<DSKeyPtr>& keys) {
    std::map<DSKnobPtr, std::vector<DSKeyPtr>, std::owner_less<DSKnobPtr>> rows;
    for (const DSKeyPtr& key : keys) {
        if (DSKnobPtr row = key->getContext()) rows[row].push_back(key);
    }
    return rows;
}

}  // namespace

CurvePtr shownCurveOf(const KnobIPtr& knob, int dimension) {
    if (!knob) return CurvePtr();
    const CurvePtr shown = knob->getGuiCurve(ViewSpec(0), dimension);
    return shown ? shown : knob->getCurve(ViewSpec(0), dimension);
}

bool isMovableClip(const NodePtr& node) {
    const std::string id = node ? node->getPluginID() : std::string();
    // A reader keeps its starting time and its offset in step: either one places its clip.
    std::vector<const char*> names;
    if (id == kPluginIdRead) names = {"startingTime", "timeOffset"};
    if (id == kPluginIdOfxTimeOffset) names = {"timeOffset"};
    if (id == kPluginIdOfxFrameRange) names = {"frameRange"};
    for (const char* name : names) {
        const KnobIPtr knob = node->getKnobByName(name);
        for (int d = 0; knob && d < knob->getDimension(); ++d) {
            if (knob->isSlave(d) || knob->hasExpression(d) || !knob->isEnabled(d)) return false;
        }
    }
    return true;
}

void beginDopeSheetGesture() {
    ++currentGesture;
}

void dropScaleThatChangedNothing(QUndoStack* stack) {
    const int top = stack ? stack->index() - 1 : -1;
    const QUndoCommand* step = top >= 0 ? stack->command(top) : nullptr;
    // Also a scale that went to the stack from a hold, as the view lost the keyboard mid-drag, and was brought back
    // after.
    const auto* scale = dynamic_cast<const DSTransformKeysCommand*>(DragStepHold::stepOf(step));
    if (!scale || !scale->changesNothingInThisGesture()) return;
    // An obsolete step is taken off the stack by the undo, which leaves the keys as they are.
    const_cast<QUndoCommand*>(step)->setObsolete(true);
    stack->undo();
}

void excludeMovedContents(std::list<DSKeyPtr>* keys, std::vector<DSNodePtr>* nodes, std::list<DSKeyPtr>* carried) {
    const auto groupsOf = [](const std::vector<DSNodePtr>& rows) {
        std::vector<NodeGroup*> groups;
        for (const DSNodePtr& row : rows) {
            if (row->getItemType() != eDopeSheetItemTypeGroup) continue;
            const NodePtr node = row->getInternalNode();
            if (NodeGroup* group = node ? node->isEffectGroup() : nullptr) groups.push_back(group);
        }
        return groups;
    };
    const auto insideAny = [](const std::vector<NodeGroup*>& groups, const NodePtr& node) {
        return std::any_of(groups.begin(), groups.end(), [&](NodeGroup* g) { return isInsideGroup(node, g); });
    };
    const std::vector<NodeGroup*> selectedGroups = groupsOf(*nodes);
    nodes->erase(
        std::remove_if(nodes->begin(), nodes->end(),
                       [&](const DSNodePtr& row) { return insideAny(selectedGroups, row->getInternalNode()); }),
        nodes->end());
    // The rows that a time offset holds are upstream of it: shifting its offset shifts them already.
    std::vector<QTreeWidgetItem*> offsets;
    for (const DSNodePtr& row : *nodes) {
        if (row->getItemType() == eDopeSheetItemTypeTimeOffset) offsets.push_back(row->getTreeItem());
    }
    const auto underOffset = [&](QTreeWidgetItem* item) {
        for (QTreeWidgetItem* parent = item ? item->parent() : nullptr; parent; parent = parent->parent()) {
            if (std::find(offsets.begin(), offsets.end(), parent) != offsets.end()) return true;
        }
        return false;
    };
    nodes->erase(std::remove_if(nodes->begin(), nodes->end(),
                                [&](const DSNodePtr& row) { return underOffset(row->getTreeItem()); }),
                 nodes->end());
    // What feeds a time offset inside a moving group, from inside or from outside the group, moves with the offset.
    NodesList inMovedGroups;
    for (NodeGroup* group : groupsOf(*nodes)) group->getNodes_recursive(inMovedGroups, true);
    const std::set<NodePtr> held = heldByTimeOffsets(inMovedGroups);
    nodes->erase(std::remove_if(nodes->begin(), nodes->end(),
                                [&](const DSNodePtr& row) { return held.count(row->getInternalNode()) > 0; }),
                 nodes->end());
    // The groups that move: their contents move with them, keys included.
    const std::vector<NodeGroup*> movedGroups = groupsOf(*nodes);
    for (auto it = keys->begin(); it != keys->end();) {
        const DSKnobPtr row = (*it)->getContext();
        const NodePtr node = row ? nodeOfKnob(row->getInternalKnob()) : NodePtr();
        const bool moved = row && insideAny(movedGroups, node) && !held.count(node);
        if (moved || (row && (insideAny(selectedGroups, node) || underOffset(row->getTreeItem()) || held.count(node)))) {
            if (moved && carried) carried->push_back(*it);
            it = keys->erase(it);
        } else {
            ++it;
        }
    }
}

// ---- Move -------------------------------------------------------------------------------------------------------

DSMoveKeysAndNodesCommand::DSMoveKeysAndNodesCommand(const std::list<DSKeyPtr>& keys,
                                                     const std::vector<DSNodePtr>& nodes, double dt,
                                                     DopeSheetEditor* editor, QUndoCommand* parent)
    : QUndoCommand(tr("Move selected keys"), parent), _keys(keys), _dt(dt), _editor(editor), _gesture(currentGesture) {
    for (const DSNodePtr& row : nodes) {
        const DopeSheetItemType type = row->getItemType();
        if (type == eDopeSheetItemTypeReader || type == eDopeSheetItemTypeTimeOffset ||
            type == eDopeSheetItemTypeFrameRange || type == eDopeSheetItemTypeGroup) {
            _nodes.push_back(row);
        }
    }
    std::list<DSKeyPtr> carried;
    excludeMovedContents(&_keys, &_nodes, &carried);
    std::set<NodePtr> affected;
    for (const DSNodePtr& row : _nodes) {
        const NodePtr node = row->getInternalNode();
        if (!node) continue;
        affected.insert(node);
        if (NodeGroup* group = node->isEffectGroup()) {
            NodesList inner;
            group->getNodes_recursive(inner, true);
            affected.insert(inner.begin(), inner.end());
        }
    }
    for (const DSKeyPtr& key : _keys) {
        const DSKnobPtr row = key->getContext();
        if (NodePtr node = row ? nodeOfKnob(row->getInternalKnob()) : NodePtr()) affected.insert(node);
    }
    _affectedNodes.assign(affected.begin(), affected.end());
    _groupShifts.resize(_nodes.size());
    _clipMoves.resize(_nodes.size());
    for (const auto& [row, keys] : keysByRow(_keys)) {
        const KnobGuiPtr gui = row->getKnobGui();
        const KnobIPtr knob = gui ? gui->getKnob() : KnobIPtr();
        if (!knob) continue;
        CurveKeys curve{knob, row->getDimension(), keys, std::vector<bool>(keys.size(), false), {}, {}};
        for (const DSKeyPtr& key : keys) {
            curve.origins.push_back(key->key.getTime());
            curve.landings.push_back(key->key.getTime() + dt);
        }
        _curves.push_back(std::move(curve));
    }
    for (const auto& [row, keys] : keysByRow(carried)) {
        if (const KnobIPtr knob = targetOf(row).knob.lock()) _carried.push_back({knob, row->getDimension(), keys, {}});
    }
}

void DSMoveKeysAndNodesCommand::undo() { moveSelection(-_dt); }

void DSMoveKeysAndNodesCommand::redo() {
    const bool first = !_clipsMoved;
    moveSelection(_dt);
    // A first run that moved nothing, as of a group whose clips and keys all stay: no step to undo.
    if (first && isBackAtItsStart()) setObsolete(true);
}

void DSMoveKeysAndNodesCommand::moveSelection(double dt) {
    setViewUpdates(_editor, false);
    std::vector<EffectInstancePtr> effects;
    for (const NodeWPtr& weak : _affectedNodes) {
        const NodePtr node = weak.lock();
        if (EffectInstancePtr effect = node ? node->getEffectInstance() : EffectInstancePtr()) {
            effect->beginChanges();
            effects.push_back(effect);
        }
    }
    // Each row's keys move as one set, so that no key lands on one of the same curve that is still to move.
    const bool redo = dt == _dt;
    for (CurveKeys& curve : _curves) {
        const KnobIPtr knob = curve.knob.lock();
        const CurvePtr shown = shownCurveOf(knob, curve.dimension);
        if (!knob || !shown) continue;
        // A key removed elsewhere since is not there to move: the others of its curve still move, as one set. A key
        // that the last step left where it was, as it would have landed on a key set meanwhile, is where this one
        // puts it already.
        // Each goes exactly where it stood before the move, or where the move left it.
        std::vector<KeyFrame> candidates;
        std::vector<double> destinations;
        std::vector<std::size_t> indices;
        for (std::size_t k = 0; k < curve.keys.size(); ++k) {
            KeyFrame held;
            if (curve.redone[k] == redo || !shown->getKeyFrameWithTime(curve.keys[k]->key.getTime(), &held)) continue;
            candidates.push_back(curve.keys[k]->key);
            destinations.push_back(redo ? curve.landings[k] : curve.origins[k]);
            indices.push_back(k);
        }
        const std::vector<bool> stays = keysThatStay(*shown, destinations, candidates);
        std::vector<KeyFrame> frames;
        std::vector<double> times;
        std::vector<std::size_t> moving;
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            if (stays[i]) continue;
            frames.push_back(candidates[i]);
            times.push_back(destinations[i]);
            moving.push_back(indices[i]);
        }
        if (frames.empty() || !moveValuesToTimes(*knob, kDopeSheet, ViewSpec(0), curve.dimension, times, &frames)) {
            continue;
        }
        for (std::size_t i = 0; i < moving.size(); ++i) {
            curve.keys[moving[i]]->key = frames[i];
            curve.redone[moving[i]] = redo;
            if (redo) curve.landings[moving[i]] = frames[i].getTime();
        }
    }
    // The times that the groups' keys left, by curve.
    DSGroupShift groupsMoved;
    for (std::size_t i = 0; i < _nodes.size(); ++i) {
        const DSNodePtr& row = _nodes[i];
        const NodePtr node = row->getInternalNode();
        if (!node) continue;
        const DSClipMove by = clipMoveOf(_clipsMoved ? &_clipMoves[i] : nullptr, dt);
        // A clip that a link or an expression came to place, or whose frame was disabled since, stays where it is
        // at an undo or a redo too: its parameter's own frame, which the clip does not show, would jump at the
        // release.
        if (row->getItemType() != eDopeSheetItemTypeGroup && !isMovableClip(node)) {
            _clipMoves[i] = {0., 0.};
            continue;
        }
        switch (row->getItemType()) {
            case eDopeSheetItemTypeReader:
                _clipMoves[i] = {shiftIntKnob(node, "startingTime", by[0]), 0.};
                break;
            case eDopeSheetItemTypeTimeOffset:
                _clipMoves[i] = {shiftIntKnob(node, "timeOffset", by[0]), 0.};
                break;
            case eDopeSheetItemTypeFrameRange:
                _clipMoves[i] = shiftFrameRange(node, by);
                break;
            case eDopeSheetItemTypeGroup:
                if (NodeGroup* group = node->isEffectGroup()) shiftGroupContents(group, dt, &_groupShifts[i], redo, &groupsMoved);
                break;
            default:
                break;
        }
    }
    _clipsMoved = true;
    // The keys that a group moved are where they were, dt on: the selection shows them there. One that stayed, as
    // it would have landed on a key set meanwhile, is still where it was.
    for (const CurveKeys& curve : _carried) {
        const KnobIPtr knob = curve.knob.lock();
        const CurvePtr shown = shownCurveOf(knob, curve.dimension);
        if (!shown) continue;
        const auto left = std::find_if(groupsMoved.keys.begin(), groupsMoved.keys.end(), [&](const auto& keys) {
            return keys.dimension == curve.dimension && keys.knob.lock() == knob;
        });
        if (left == groupsMoved.keys.end()) continue;
        for (const DSKeyPtr& key : curve.keys) {
            KeyFrame moved;
            const auto from = std::find(left->times.begin(), left->times.end(), key->key.getTime());
            if (from == left->times.end()) continue;
            const std::size_t index = std::size_t(from - left->times.begin());
            if (index < left->landings.size() && shown->getKeyFrameWithTime(left->landings[index], &moved)) {
                key->key = moved;
            }
        }
    }
    for (const EffectInstancePtr& effect : effects) effect->endChanges(false);
    setViewUpdates(_editor, true);
    refresh(_editor);
}

bool DSMoveKeysAndNodesCommand::mergeWith(const QUndoCommand* other) {
    const auto* cmd = dynamic_cast<const DSMoveKeysAndNodesCommand*>(other);
    if (!cmd || cmd->_gesture != _gesture || cmd->_keys.size() != _keys.size() || cmd->_nodes.size() != _nodes.size()) {
        return false;
    }
    // The same keys in any order: each step lists them ahead of its own motion, so a drag that turns back lists
    // them the other way round, and each curve's keys move as one set whatever their order.
    const std::set<DSKeyPtr> mine(_keys.begin(), _keys.end());
    if (mine != std::set<DSKeyPtr>(cmd->_keys.begin(), cmd->_keys.end())) return false;
    if (!std::equal(_nodes.begin(), _nodes.end(), cmd->_nodes.begin())) return false;
    _dt += cmd->_dt;
    // Each key lands where the later step left it; one that step did not move would have gone on by its offset.
    std::map<const DopeSheetKey*, std::pair<bool, double>> later;
    for (const CurveKeys& curve : cmd->_curves) {
        for (std::size_t k = 0; k < curve.keys.size(); ++k) {
            later[curve.keys[k].get()] = {curve.redone[k], curve.keys[k]->key.getTime()};
        }
    }
    for (CurveKeys& curve : _curves) {
        for (std::size_t k = 0; k < curve.keys.size(); ++k) {
            const auto found = later.find(curve.keys[k].get());
            if (found == later.end()) continue;
            const auto [moved, time] = found->second;
            curve.landings[k] = moved ? time : curve.landings[k] + cmd->_dt;
            if (moved) curve.redone[k] = true;
        }
    }
    // The clips moved by both steps' moves, each as far as it could go.
    for (std::size_t i = 0; i < _clipMoves.size() && i < cmd->_clipMoves.size(); ++i) {
        for (std::size_t d = 0; d < _clipMoves[i].size(); ++d) _clipMoves[i][d] += cmd->_clipMoves[i][d];
    }
    // The groups' contents stand where the later step put them, the clips inside moved by both steps.
    std::vector<DSGroupShift> earlier = std::exchange(_groupShifts, cmd->_groupShifts);
    for (std::size_t g = 0; g < _groupShifts.size() && g < earlier.size(); ++g) {
        DSGroupShift& later = _groupShifts[g];
        for (std::size_t c = 0; c < later.clips.size() && c < later.clipMoves.size(); ++c) {
            const NodePtr clip = later.clips[c].lock();
            for (std::size_t e = 0; clip && e < earlier[g].clips.size() && e < earlier[g].clipMoves.size(); ++e) {
                if (earlier[g].clips[e].lock() != clip) continue;
                for (std::size_t d = 0; d < later.clipMoves[c].size(); ++d)
                    later.clipMoves[c][d] += earlier[g].clipMoves[e][d];
                break;
            }
        }
        // The keys inside go back to where they stood before the earlier step.
        for (DSGroupShift::Keys& keys : later.keys) {
            const KnobIPtr knob = keys.knob.lock();
            const auto before = std::find_if(earlier[g].keys.begin(), earlier[g].keys.end(), [&](const auto& e) {
                return e.dimension == keys.dimension && e.knob.lock() == knob;
            });
            if (!knob || before == earlier[g].keys.end()) continue;
            for (std::size_t i = 0; i < keys.origins.size(); ++i) {
                const auto at = std::find(before->times.begin(), before->times.end(), keys.origins[i]);
                if (at == before->times.end()) continue;
                keys.origins[i] = before->origins[std::size_t(at - before->times.begin())];
            }
        }
    }
    // Dragged back to where it started: the keys where they stood to the last bit, and no step left to undo.
    if (isBackAtItsStart()) {
        putKeysBackAtTheirStart();
        setObsolete(true);
    }
    return true;
}

namespace {

/// Whether a key stands where it started, or so near that only the rounding of the steps that took it there and
/// back tells them apart.
bool backAt(double time, double origin) {
    return std::abs(time - origin) <= 1e-12 * std::max(1., std::abs(origin));
}

/// Puts the keys of the curve standing at `times` at `origins`, where they are not there already.
void putBack(const KnobIPtr& knob, int dimension, ViewSpec view, const std::vector<double>& times,
             const std::vector<double>& origins) {
    const CurvePtr curve = shownCurveOf(knob, dimension);
    if (!curve) return;
    std::vector<KeyFrame> keys;
    std::vector<double> destinations;
    for (std::size_t i = 0; i < times.size() && i < origins.size(); ++i) {
        KeyFrame key;
        if (times[i] == origins[i] || !curve->getKeyFrameWithTime(times[i], &key)) continue;
        keys.push_back(key);
        destinations.push_back(origins[i]);
    }
    if (!keys.empty()) moveValuesToTimes(*knob, kDopeSheet, view, dimension, destinations, &keys);
}

}  // namespace

bool DSMoveKeysAndNodesCommand::isBackAtItsStart() const {
    const auto still = [](const DSClipMove& move) {
        return std::all_of(move.begin(), move.end(), [](double frames) { return frames == 0; });
    };
    for (const CurveKeys& curve : _curves) {
        for (std::size_t k = 0; k < curve.keys.size(); ++k) {
            if (!backAt(curve.keys[k]->key.getTime(), curve.origins[k])) return false;
        }
    }
    if (!std::all_of(_clipMoves.begin(), _clipMoves.end(), still)) return false;
    for (const DSGroupShift& shift : _groupShifts) {
        if (!std::all_of(shift.clipMoves.begin(), shift.clipMoves.end(), still)) return false;
        for (const DSGroupShift::Keys& keys : shift.keys) {
            for (std::size_t i = 0; i < keys.times.size() && i < keys.origins.size(); ++i) {
                if (!backAt(keys.times[i], keys.origins[i])) return false;
            }
        }
    }
    return true;
}

void DSMoveKeysAndNodesCommand::putKeysBackAtTheirStart() {
    for (CurveKeys& curve : _curves) {
        const KnobIPtr knob = curve.knob.lock();
        if (!knob) continue;
        std::vector<double> times;
        for (const DSKeyPtr& key : curve.keys) times.push_back(key->key.getTime());
        putBack(knob, curve.dimension, ViewSpec(0), times, curve.origins);
        const CurvePtr shown = shownCurveOf(knob, curve.dimension);
        for (std::size_t k = 0; shown && k < curve.keys.size(); ++k) {
            KeyFrame key;
            if (shown->getKeyFrameWithTime(curve.origins[k], &key)) curve.keys[k]->key = key;
        }
    }
    for (DSGroupShift& shift : _groupShifts) {
        for (DSGroupShift::Keys& keys : shift.keys) {
            const KnobIPtr knob = keys.knob.lock();
            if (!knob) continue;
            putBack(knob, keys.dimension, ViewSpec::all(), keys.times, keys.origins);
            // The selected keys that the group carries follow theirs.
            const CurvePtr shown = shownCurveOf(knob, keys.dimension);
            for (const CurveKeys& carried : _carried) {
                if (carried.dimension != keys.dimension || carried.knob.lock() != knob || !shown) continue;
                for (const DSKeyPtr& key : carried.keys) {
                    const auto at = std::find(keys.times.begin(), keys.times.end(), key->key.getTime());
                    KeyFrame back;
                    if (at != keys.times.end() &&
                        shown->getKeyFrameWithTime(keys.origins[std::size_t(at - keys.times.begin())], &back)) {
                        key->key = back;
                    }
                }
            }
            keys.times = keys.origins;
        }
    }
    refresh(_editor);
}

// ---- Transform --------------------------------------------------------------------------------------------------

DSTransformKeysCommand::DSTransformKeysCommand(const std::list<DSKeyPtr>& keys, const Transform::Matrix3x3& matrix,
                                               DopeSheetEditor* editor, QUndoCommand* parent)
    : QUndoCommand(tr("Scale keyframes"), parent), _matrix(matrix), _editor(editor), _gesture(currentGesture) {
    for (const DSKeyPtr& key : keys) {
        const DSKnobPtr row = key->getContext();
        if (!row) continue;
        Entry& entry = _entries[row];
        if (entry.keys.empty()) {
            const DSCurveTarget target = targetOf(row);
            entry.knob = target.knob;
            entry.dimension = target.dimension;
            const CurvePtr curve = shownCurveOf(target.knob.lock(), target.dimension);
            entry.wholeFrames = curve && curve->areKeyFramesTimeClampedToIntegers();
        }
        entry.keys.push_back(key);
    }
}

std::vector<KnobHolder*> DSTransformKeysCommand::holders() const {
    std::vector<KnobHolder*> holders;
    for (const auto& [row, entry] : _entries) {
        const KnobIPtr knob = entry.knob.lock();
        KnobHolder* holder = knob ? knob->getHolder() : nullptr;
        if (holder && std::find(holders.begin(), holders.end(), holder) == holders.end()) holders.push_back(holder);
    }
    return holders;
}

bool DSTransformKeysCommand::scale(Entry& entry, const Transform::Matrix3x3& matrix, std::vector<KeyFrame>* frames) {
    const KnobIPtr knob = entry.knob.lock();
    if (!knob) return false;
    return entry.wholeFrames
               ? transformValuesToWholeFrames(*knob, kDopeSheet, ViewSpec::all(), entry.dimension, matrix, frames)
               : knob->transformValuesAtTime(kDopeSheet, ViewSpec::all(), entry.dimension, matrix, frames);
}

void DSTransformKeysCommand::apply(bool undo) {
    setViewUpdates(_editor, false);
    const std::vector<KnobHolder*> holders = this->holders();
    for (KnobHolder* holder : holders) holder->beginChanges();
    for (auto& [row, entry] : _entries) {
        const KnobIPtr knob = entry.knob.lock();
        if (!knob) continue;
        const int dimension = entry.dimension;
        if (undo || _redoneOnce) {
            // The keys that the scale moved come back, and with them their copies that the selection shows.
            const std::shared_ptr<Curve>& curve = undo ? entry.before : entry.after;
            const std::shared_ptr<Curve>& left = undo ? entry.after : entry.before;
            const std::vector<KeyFrame>& copies = undo ? entry.keysBefore : entry.keysAfter;
            if (curve && left) {
                // Each scaled key stands for the one it was scaled from.
                const std::vector<KeyFrame>& lefts = undo ? entry.keysAfter : entry.keysBefore;
                DSKeyCounterparts counterparts;
                for (std::size_t i = 0; i < copies.size() && i < lefts.size(); ++i) {
                    counterparts[copies[i].getTime()] = lefts[i].getTime();
                }
                std::set<double> placed;
                retraceCurve(knob, dimension, *left, *curve, (undo ? entry.textsAfter : entry.textsBefore).get(),
                             (undo ? entry.textsBefore : entry.textsAfter).get(), &counterparts, &placed);
                // A key that stayed where it was, its place taken meanwhile, keeps its copy there.
                std::size_t i = 0;
                for (const DSKeyPtr& key : entry.keys) {
                    if (i < copies.size() && (placed.count(copies[i].getTime()) || copies[i].getTime() == lefts[i].getTime())) {
                        key->key = copies[i];
                    }
                    ++i;
                }
                continue;
            }
            if (curve) knob->cloneCurve(ViewSpec::all(), dimension, *curve);
            std::size_t i = 0;
            for (const DSKeyPtr& key : entry.keys) {
                if (i < copies.size()) key->key = copies[i++];
            }
            continue;
        }
        const CurvePtr current = shownCurveOf(knob, dimension);
        entry.before = current ? std::make_shared<Curve>(*current) : nullptr;
        entry.textsBefore = keyTextsOf(knob, current.get());
        std::vector<KeyFrame> frames;
        for (const DSKeyPtr& key : entry.keys) frames.push_back(key->key);
        entry.keysBefore = frames;
        // One set per row: a scaled key never lands on a key of the same curve that is still to move.
        entry.stepTaken = scale(entry, _matrix, &frames);
        if (entry.stepTaken) {
            entry.scaled = _matrix;
            std::size_t i = 0;
            for (const DSKeyPtr& key : entry.keys) key->key = frames[i++];
        }
        entry.keysAfter = frames;
        const CurvePtr after = shownCurveOf(knob, dimension);
        entry.after = after ? std::make_shared<Curve>(*after) : nullptr;
        entry.textsAfter = keyTextsOf(knob, after.get());
    }
    if (!undo) _redoneOnce = true;
    for (KnobHolder* holder : holders) holder->endChanges(false);
    setViewUpdates(_editor, true);
    refresh(_editor);
}

void DSTransformKeysCommand::undo() { apply(true); }

void DSTransformKeysCommand::redo() { apply(false); }

bool DSTransformKeysCommand::mergeWith(const QUndoCommand* other) {
    const auto* cmd = dynamic_cast<const DSTransformKeysCommand*>(other);
    if (!cmd || cmd->_gesture != _gesture || cmd->_entries.size() != _entries.size()) return false;
    auto theirs = cmd->_entries.cbegin();
    for (auto mine = _entries.begin(); mine != _entries.end(); ++mine, ++theirs) {
        const bool sameRow = !mine->first.owner_before(theirs->first) && !theirs->first.owner_before(mine->first);
        if (!sameRow || mine->second.keys.size() != theirs->second.keys.size()) return false;
        if (!std::equal(mine->second.keys.begin(), mine->second.keys.end(), theirs->second.keys.begin())) return false;
    }
    // Each step puts the keys of whole frames on the frame nearest, from where the step before had put them: in a
    // slow drag, whose steps move a key by less than half a frame each, they would never move. They go instead from
    // where the drag found them, by the scale of all its steps.
    std::vector<Entry*> wholeFrameSteps;
    theirs = cmd->_entries.cbegin();
    for (auto mine = _entries.begin(); mine != _entries.end(); ++mine, ++theirs) {
        mine->second.after = theirs->second.after;
        mine->second.textsAfter = theirs->second.textsAfter;
        mine->second.keysAfter = theirs->second.keysAfter;
        if (!theirs->second.stepTaken) continue;
        mine->second.scaled = Transform::matMul(theirs->second.scaled, mine->second.scaled);
        if (mine->second.wholeFrames) wholeFrameSteps.push_back(&mine->second);
    }
    if (!wholeFrameSteps.empty()) rescaleWholeFrameRows(wholeFrameSteps);
    return true;
}

bool DSTransformKeysCommand::changesNothingInThisGesture() const {
    if (_gesture != currentGesture) return false;
    return std::all_of(_entries.begin(), _entries.end(), [](const auto& row) {
        const Entry& entry = row.second;
        if (!entry.before || !entry.after) return false;
        const KeyFrameSet found = entry.before->getKeyFrames_mt_safe();
        const KeyFrameSet left = entry.after->getKeyFrames_mt_safe();
        return found.size() == left.size() &&
               std::equal(found.begin(), found.end(), left.begin(), [&](const KeyFrame& a, const KeyFrame& b) {
                   return sameKey(a, entry.textsBefore.get(), b, entry.textsAfter.get());
               });
    });
}

void DSTransformKeysCommand::rescaleWholeFrameRows(const std::vector<Entry*>& steps) {
    setViewUpdates(_editor, false);
    const std::vector<KnobHolder*> holders = this->holders();
    for (KnobHolder* holder : holders) holder->beginChanges();
    for (Entry* entry : steps) {
        const KnobIPtr knob = entry->knob.lock();
        if (!knob || !entry->before) continue;
        knob->cloneCurve(ViewSpec::all(), entry->dimension, *entry->before);
        std::vector<KeyFrame> frames = entry->keysBefore;
        if (scale(*entry, entry->scaled, &frames)) {
            entry->keysAfter = frames;
            const CurvePtr after = shownCurveOf(knob, entry->dimension);
            entry->after = after ? std::make_shared<Curve>(*after) : nullptr;
            entry->textsAfter = keyTextsOf(knob, after.get());
        } else if (entry->after) {
            // The whole scale would put a key where another is: the keys stay where the last step left them.
            knob->cloneCurve(ViewSpec::all(), entry->dimension, *entry->after);
        }
        std::size_t i = 0;
        for (const DSKeyPtr& key : entry->keys) {
            if (i < entry->keysAfter.size()) key->key = entry->keysAfter[i++];
        }
    }
    for (KnobHolder* holder : holders) holder->endChanges(false);
    setViewUpdates(_editor, true);
    refresh(_editor);
}

// ---- Reader trims and slip --------------------------------------------------------------------------------------

namespace {

void setReaderFrame(const NodeWPtr& weak, const char* name, double time) {
    const auto knob = intKnob(weak.lock(), name);
    auto* effect = knob ? dynamic_cast<EffectInstance*>(knob->getHolder()) : nullptr;
    if (!effect) return;
    // An end that a link or an expression came to give, or that was disabled since, stays as it is at an undo or a
    // redo too, as it does against a trim: its own value, which the clip does not show, would jump at the release.
    if (knob->isSlave(0) || knob->hasExpression(0) || !knob->isEnabled(0)) return;
    effect->beginChanges();
    knob->setValue(static_cast<int>(time), ViewSpec::all(), 0, kGuiEdit, nullptr, false);
    effect->endChanges(false);
}

}  // namespace

DSTrimReaderCommand::DSTrimReaderCommand(const DSNodePtr& reader, End end, double oldTime, double newTime,
                                         QUndoCommand* parent)
    : QUndoCommand(end == End::First ? QCoreApplication::translate("DSLeftTrimReaderCommand", "Trim left")
                                     : QCoreApplication::translate("DSRightTrimReaderCommand", "Trim right"),
                   parent),
      _reader(reader ? reader->getInternalNode() : NodePtr()),
      _end(end),
      _oldTime(oldTime),
      _newTime(newTime),
      _gesture(currentGesture) {}

void DSTrimReaderCommand::undo() {
    setReaderFrame(_reader, _end == End::First ? "firstFrame" : "lastFrame", _oldTime);
}

void DSTrimReaderCommand::redo() {
    const char* name = _end == End::First ? "firstFrame" : "lastFrame";
    // Redone after its undo, the trim replaces what the reader shows now, which a script may have set meanwhile:
    // the next undo gives that back. While a render holds sets back, the value shown is already the last one set. A
    // frame that keys, an expression or a link give is none the trim replaces.
    if (_redoneOnce) {
        const auto knob = intKnob(_reader.lock(), name);
        if (knob && !knob->isAnimated(0) && !knob->hasExpression(0) && !knob->isSlave(0)) {
            _oldTime = knob->getValue(0);
        }
    }
    _redoneOnce = true;
    setReaderFrame(_reader, name, _newTime);
}

bool DSTrimReaderCommand::mergeWith(const QUndoCommand* other) {
    const auto* cmd = dynamic_cast<const DSTrimReaderCommand*>(other);
    const NodePtr mine = _reader.lock();
    if (!cmd || cmd->_gesture != _gesture || cmd->_end != _end || !mine || cmd->_reader.lock() != mine) return false;
    _newTime = cmd->_newTime;
    // Dragged back to where it started: no step is left to undo.
    setObsolete(static_cast<int>(_newTime) == static_cast<int>(_oldTime));
    return true;
}

DSSlipReaderCommand::DSSlipReaderCommand(const DSNodePtr& reader, double dt, DopeSheetEditor* editor,
                                         QUndoCommand* parent)
    : QUndoCommand(tr("Slip reader"), parent),
      _reader(reader ? reader->getInternalNode() : NodePtr()),
      _dt(dt),
      _editor(editor),
      _gesture(currentGesture) {}

void DSSlipReaderCommand::undo() { slipReader(-_dt); }

void DSSlipReaderCommand::redo() { slipReader(_dt); }

void DSSlipReaderCommand::slipReader(double dt) {
    const NodePtr node = _reader.lock();
    const auto first = intKnob(node, "firstFrame");
    const auto last = intKnob(node, "lastFrame");
    const auto offset = intKnob(node, "timeOffset");
    const auto starting = intKnob(node, "startingTime");
    if (!first || !last || !offset || !starting) return;
    // A frame that a link or an expression came to give, or that was disabled since, holds the reader at an undo or
    // a redo too, as it holds it against a slip: its own value, which the clip does not show, would jump at the
    // release.
    for (const auto& knob : {first, last, offset}) {
        if (knob->isSlave(0) || knob->hasExpression(0) || !knob->isEnabled(0)) {
            _slipped = {0., 0., 0.};
            _slippedOnce = true;
            return;
        }
    }
    DopeSheetView* view = _editor ? _editor->getDopesheetView() : nullptr;
    const auto follow = [&](bool on) {
        if (!view) return;
        for (const auto& knob : {last, starting}) {
            const KnobSignalSlotHandlerPtr handler = knob->getSignalSlotHandler();
            if (!handler) continue;
            if (on) {
                QObject::connect(handler.get(), &KnobSignalSlotHandler::valueChanged, view,
                                 &DopeSheetView::onRangeNodeChanged, Qt::UniqueConnection);
            } else {
                QObject::disconnect(handler.get(), &KnobSignalSlotHandler::valueChanged, view,
                                    &DopeSheetView::onRangeNodeChanged);
            }
        }
    };
    follow(false);
    if (auto* effect = dynamic_cast<EffectInstance*>(last->getHolder())) {
        effect->beginChanges();
        // The first run slips by the step's frames, each later one takes back exactly what the run before did.
        const std::array<double, 3> by =
            _slippedOnce ? std::array<double, 3>{-_slipped[0], -_slipped[1], -_slipped[2]}
                         : std::array<double, 3>{-dt, -dt, dt};
        _slipped = {shiftFrame(*first, by[0]), shiftFrame(*last, by[1]), shiftFrame(*offset, by[2])};
        _slippedOnce = true;
        effect->endChanges(false);
    }
    follow(true);
    if (view) {
        if (const DSNodePtr row = _editor->getModel()->findDSNode(node.get())) view->onRangeNodeOfRowChanged(row.get());
        view->update();
    }
}

bool DSSlipReaderCommand::mergeWith(const QUndoCommand* other) {
    const auto* cmd = dynamic_cast<const DSSlipReaderCommand*>(other);
    const NodePtr mine = _reader.lock();
    if (!cmd || cmd->_gesture != _gesture || !mine || cmd->_reader.lock() != mine) return false;
    _dt += cmd->_dt;
    for (std::size_t i = 0; i < _slipped.size(); ++i) _slipped[i] += cmd->_slipped[i];
    // Slipped back to where it started: no step is left to undo.
    setObsolete(std::all_of(_slipped.begin(), _slipped.end(), [](double moved) { return moved == 0; }));
    return true;
}

// ---- Delete -----------------------------------------------------------------------------------------------------

DSRemoveKeysCommand::DSRemoveKeysCommand(const std::vector<DopeSheetKey>& keys, DopeSheetEditor* editor,
                                         QUndoCommand* parent)
    : QUndoCommand(tr("Delete selected keyframes"), parent), _editor(editor) {
    // The keys as their curves hold them now, not as they were when selected: their values, tangents or
    // interpolation may have been edited since, and undo must give back what was deleted. A key that is no
    // longer there is not deleted, and so not brought back.
    for (const DopeSheetKey& key : keys) {
        const DSCurveTarget target = targetOf(key.getContext());
        const KnobIPtr knob = target.knob.lock();
        const CurvePtr curve = shownCurveOf(knob, target.dimension);
        KeyFrame current;
        if (!curve || !curve->getKeyFrameWithTime(key.key.getTime(), &current)) continue;
        _keys.emplace_back(key.getContext(), current);
        _targets.push_back(target);
        _ours.push_back(true);
        _taken.push_back(false);
        const StringAnimationManager* texts = knob->getStringAnimation();
        _texts.push_back(texts ? std::optional<std::string>(texts->stringOfKey(current)) : std::nullopt);
    }
}

void DSRemoveKeysCommand::undo() { addOrRemoveKeyframe(true); }

void DSRemoveKeysCommand::redo() { addOrRemoveKeyframe(false); }

void DSRemoveKeysCommand::addOrRemoveKeyframe(bool add) {
    std::vector<KnobIPtr> knobs;
    std::set<const KnobI*> bracketed;
    // Each widget refreshes once for the whole edit, not once per key; each row is looked up once.
    HeldKeyEdits held;
    std::map<std::pair<const KnobI*, int>, DSKnobPtr> rows;
    std::set<QTreeWidgetItem*> deselected;
    for (std::size_t i = 0; i < _keys.size(); ++i) {
        KeyFrame key = _keys[i].key;
        const KnobIPtr knob = _targets[i].knob.lock();
        if (!knob) continue;
        const int dimension = _targets[i].dimension;
        if (bracketed.insert(knob.get()).second) {
            knobs.push_back(knob);
            knob->beginChanges();
        }
        // Through the row's widget while the node has rows, so that its panel and markers follow.
        const auto [found, isNew] = rows.try_emplace({knob.get(), dimension});
        if (isNew) found->second = currentRow(_editor, knob, dimension);
        const DSKnobPtr& row = found->second;
        const KnobGuiPtr gui = row ? row->getKnobGui() : KnobGuiPtr();
        held.hold(gui);
        if (add) {
            // A key set there meanwhile from elsewhere stays, and the next redo leaves it.
            const CurvePtr shown = shownCurveOf(knob, dimension);
            KeyFrame standing;
            _ours[i] = _taken[i] && (!shown || !shown->getKeyFrameWithTime(key.getTime(), &standing));
            if (!_ours[i]) continue;
            // The key's text went with it: it comes back first, and the key designates it where it now stands.
            const auto animated = std::dynamic_pointer_cast<AnimatingKnobStringHelper>(knob);
            if (animated && _texts[i]) {
                double value = key.getValue();
                animated->stringToKeyFrameValue(key.getTime(), ViewSpec(0), *_texts[i], &value);
                key.setValue(value);
            }
            if (gui) {
                gui->setKeyframe(key.getTime(), key, dimension, ViewSpec(0));
            } else {
                knob->onKeyFrameSet(key.getTime(), ViewSpec(0), key, dimension);
            }
        } else {
            _taken[i] = false;
            if (!_ours[i]) continue;
            // The key that stands at its time now is the one to take and to give back: after an undo, a key may have
            // been set there or taken away meanwhile from elsewhere.
            const CurvePtr shown = shownCurveOf(knob, dimension);
            KeyFrame standing;
            if (!shown || !shown->getKeyFrameWithTime(key.getTime(), &standing)) continue;
            _keys[i].key = standing;
            const StringAnimationManager* texts = knob->getStringAnimation();
            _texts[i] = texts ? std::optional<std::string>(texts->stringOfKey(standing)) : std::nullopt;
            _taken[i] = true;
            if (gui) {
                gui->removeKeyFrame(key.getTime(), dimension, ViewSpec(0));
            } else {
                const CurvePtr curve = shownCurveOf(knob, dimension);
                knob->onKeyFrameRemoved(key.getTime(), ViewSpec(0), dimension,
                                        curve && curve->getKeyFramesCount() == 1);
            }
            if (QTreeWidgetItem* item = row ? row->getTreeItem() : nullptr) {
                if (item->treeWidget() && deselected.insert(item).second) item->setSelected(false);
            }
        }
    }
    if (!add && _redoneOnce) {
        // Whether this redo took of each dimension just the keys that the last one took: keys set, changed or taken
        // away meanwhile from elsewhere leave the value of the keys taken now, not the last redo's. A text parameter's
        // key numbers its text: a text changed under the same number is another key.
        std::map<std::pair<const KnobI*, int>, bool> tookAsLast;
        for (std::size_t i = 0; i < _targets.size(); ++i) {
            const KnobIPtr knob = _targets[i].knob.lock();
            if (!knob) continue;
            const bool same = i < _lastTaken.size() && _taken[i] == _lastTaken[i].has_value() &&
                              (!_taken[i] || (sameKey(_keys[i].key, nullptr, _lastTaken[i]->first, nullptr) &&
                                              _texts[i] == _lastTaken[i]->second));
            const auto [slot, isNew] = tookAsLast.try_emplace({knob.get(), _targets[i].dimension}, same);
            if (!isNew) slot->second = slot->second && same;
        }
        std::set<std::pair<const KnobI*, int>> restored;
        for (std::size_t i = 0; i < _targets.size(); ++i) {
            // Only where this redo took a key: a dimension whose keys went meanwhile from elsewhere keeps the value
            // it was given then.
            if (!_taken[i]) continue;
            const DSCurveTarget& target = _targets[i];
            const KnobIPtr knob = target.knob.lock();
            const CurvePtr curve = shownCurveOf(knob, target.dimension);
            if (!knob || (curve && curve->isAnimated())) continue;
            if (!restored.insert({knob.get(), target.dimension}).second) continue;
            if (!tookAsLast[{knob.get(), target.dimension}]) continue;
            for (const auto& [removedKnob, state] : _removed) {
                if (!state || removedKnob.lock() != knob) continue;
                // Where the last redo left keys, the value it kept was none the dimension showed.
                const CurvePtr kept = state->getCurve(ViewSpec(0), target.dimension);
                if (kept && kept->isAnimated()) continue;
                // The value alone: an expression set or cleared meanwhile from elsewhere stays as it is now.
                putBackStoredValue(knob, state, target.dimension);
                knob->evaluateValueChange(target.dimension, knob->getCurrentTime(), ViewSpec::all(), kGuiEdit);
                const DSKnobPtr row = currentRow(_editor, knob, target.dimension);
                if (const KnobGuiPtr gui = row ? row->getKnobGui() : KnobGuiPtr()) gui->updateGUI(target.dimension);
            }
        }
    }
    // What this redo took and left is what the next one compares with: after keys changed from elsewhere, the value
    // it left stays that of a later redo of the same keys. Not while a render holds sets back: the parameters do not
    // hold yet what this redo left, and the next redo compares with the last one made without a render.
    const bool settled = std::all_of(knobs.begin(), knobs.end(), [](const KnobIPtr& knob) {
        const KnobHolder* holder = knob->getHolder();
        return !holder || holder->isSetValueCurrentlyPossible();
    });
    if (!add && settled) {
        _removed.clear();
        for (const KnobIPtr& knob : knobs) _removed.emplace_back(knob, createDetachedCopyOfKnob(knob));
        _lastTaken.clear();
        for (std::size_t i = 0; i < _keys.size(); ++i) {
            _lastTaken.push_back(_taken[i] ? std::optional(std::pair(_keys[i].key, _texts[i])) : std::nullopt);
        }
    }
    if (!add) _redoneOnce = true;
    held.release();
    for (const KnobIPtr& knob : knobs) knob->endChanges();
    refresh(_editor);
}

// ---- Interpolation ----------------------------------------------------------------------------------------------

DSSetSelectedKeysInterpolationCommand::DSSetSelectedKeysInterpolationCommand(
    const std::list<DSKeyInterpolationChange>& changes, DopeSheetEditor* editor, QUndoCommand* parent)
    : QUndoCommand(tr("Set selected keys interpolation"), parent), _changes(changes), _editor(editor) {
    for (const DSKeyInterpolationChange& change : _changes) _targets.push_back(targetOf(change.key->getContext()));
}

void DSSetSelectedKeysInterpolationCommand::undo() { setInterpolation(true); }

void DSSetSelectedKeysInterpolationCommand::redo() { setInterpolation(false); }

void DSSetSelectedKeysInterpolationCommand::setInterpolation(bool undo) {
    if (undo && _redoneOnce) {
        for (const CurveBefore& saved : _curvesBefore) {
            const KnobIPtr knob = saved.knob.lock();
            if (!knob) continue;
            if (saved.after) {
                // A new type changes keys where they stand: each stands for itself.
                const DSKeyCounterparts inPlace;
                retraceCurve(knob, saved.dimension, *saved.after, *saved.curve, saved.textsAfter.get(),
                             saved.texts.get(), &inPlace);
            } else {
                knob->cloneCurve(ViewSpec::all(), saved.dimension, *saved.curve);
            }
        }
        std::size_t i = 0;
        for (DSKeyInterpolationChange& change : _changes) change.key->key = _keysBefore[i++];
        refresh(_editor);
        return;
    }
    const bool first = !undo && !_redoneOnce;
    if (first) {
        _redoneOnce = true;
        std::size_t i = 0;
        for (const DSKeyInterpolationChange& change : _changes) {
            _keysBefore.push_back(change.key->key);
            const KnobIPtr knob = _targets[i].knob.lock();
            const int dimension = _targets[i++].dimension;
            if (!knob) continue;
            const bool known = std::any_of(_curvesBefore.begin(), _curvesBefore.end(), [&](const CurveBefore& c) {
                return c.knob.lock() == knob && c.dimension == dimension;
            });
            const CurvePtr curve = known ? CurvePtr() : shownCurveOf(knob, dimension);
            if (curve) {
                _curvesBefore.push_back(
                    {knob, dimension, std::make_shared<Curve>(*curve), nullptr, keyTextsOf(knob, curve.get()), nullptr});
            }
        }
    }
    // A redo changes again the keys that its undo gave back, not a key set meanwhile from elsewhere at the time of
    // one, nor a time whose key was taken away: that time stays as it is.
    const auto setMeanwhile = [&](const KnobIPtr& knob, int dimension, double time) {
        const CurvePtr current = shownCurveOf(knob, dimension);
        KeyFrame now, before;
        if (first || undo || !current) return false;
        if (!current->getKeyFrameWithTime(time, &now)) return true;
        for (const CurveBefore& saved : _curvesBefore) {
            if (saved.dimension != dimension || saved.knob.lock() != knob) continue;
            const auto texts = saved.texts ? keyTextsOf(knob, current.get()) : nullptr;
            return !saved.curve->getKeyFrameWithTime(time, &before) ||
                   !sameKey(now, texts.get(), before, saved.texts.get());
        }
        return false;
    };
    std::vector<bool> skipped;
    std::size_t i = 0;
    for (const DSKeyInterpolationChange& change : _changes) {
        const KnobIPtr knob = _targets[i].knob.lock();
        const int dimension = _targets[i++].dimension;
        skipped.push_back(!knob || setMeanwhile(knob, dimension, change.key->key.getTime()));
    }
    if (!first && !undo) {
        // What the change found is from now on what this redo finds: the keys set, changed or taken away since its
        // undo, wherever they are, are not the change's to give back, and the next undo leaves them as they are.
        for (CurveBefore& saved : _curvesBefore) {
            const KnobIPtr knob = saved.knob.lock();
            const CurvePtr current = shownCurveOf(knob, saved.dimension);
            if (!current) continue;
            saved.curve = std::make_shared<Curve>(*current);
            saved.texts = keyTextsOf(knob, current.get());
        }
    }
    HeldKeyEdits held;
    i = 0;
    for (DSKeyInterpolationChange& change : _changes) {
        const KnobIPtr knob = _targets[i].knob.lock();
        const int dimension = _targets[i].dimension;
        if (skipped[i++]) continue;
        held.hold(knob);
        knob->setInterpolationAtTime(kDopeSheet, ViewSpec::all(), dimension, change.key->key.getTime(),
                                     undo ? change.oldInterp : change.newInterp, &change.key->key);
    }
    if (!undo) {
        for (CurveBefore& saved : _curvesBefore) {
            const KnobIPtr knob = saved.knob.lock();
            const CurvePtr curve = shownCurveOf(knob, saved.dimension);
            saved.after = curve ? std::make_shared<Curve>(*curve) : nullptr;
            saved.textsAfter = keyTextsOf(knob, curve.get());
        }
    }
    held.release();
    refresh(_editor);
}

// ---- Paste ------------------------------------------------------------------------------------------------------

/// A target dimension as the last paste found it: its curve and its static value.
struct DSPasteKeysCommand::SavedDimension {
    KnobIWPtr knob;
    int dimension = 0;
    std::shared_ptr<Curve> curve;
    /// The curve as the last paste left it.
    std::shared_ptr<Curve> after;
    /// The texts of an animated text parameter, which its keys designate.
    std::shared_ptr<StringAnimationManager> texts;
    /// For a text parameter, the text of each key of `curve` and of `after`.
    std::shared_ptr<const DSKeyTexts> keyTexts;
    std::shared_ptr<const DSKeyTexts> keyTextsAfter;
    std::function<void()> restoreValue;

    /// Takes what the dimension holds now as what the paste found there.
    void take(const KnobIPtr& knob, const CurvePtr& found) {
        curve = std::make_shared<Curve>(found ? *found : Curve());
        const StringAnimationManager* manager = knob->getStringAnimation();
        if (!manager) return;
        // Only the texts of the keys found, each key designating its own: a key set with the parameter's value keys
        // its text before the paste runs.
        texts = std::make_shared<StringAnimationManager>();
        texts->clone(*manager);
        texts->removeKeyFramesNotOn(*curve);
        texts->renumber(*curve);
        auto designated = std::make_shared<DSKeyTexts>();
        for (const KeyFrame& key : curve->getKeyFrames_mt_safe()) {
            (*designated)[key.getTime()] = texts->stringOfKey(key);
        }
        keyTexts = designated;
    }
};

namespace {

template <typename T>
bool saveStaticValue(const KnobIPtr& knob, int dimension, std::function<void()>* restore) {
    const auto typed = std::dynamic_pointer_cast<Knob<T>>(knob);
    if (!typed) return false;
    // While a render holds sets back, the value to give back is the one that the last of them left.
    const ShownValuesScope shown;
    const T value = typed->getRawValue(dimension);
    const std::weak_ptr<Knob<T>> weak = typed;
    *restore = [weak, value, dimension] {
        if (const auto k = weak.lock()) k->setValue(value, ViewSpec::all(), dimension, kGuiEdit, nullptr, false);
    };
    return true;
}

/// Keeps in `restore` how to set the dimension's static value back to what it is now.
void saveStaticValueOf(const KnobIPtr& knob, int dimension, std::function<void()>* restore) {
    saveStaticValue<double>(knob, dimension, restore) || saveStaticValue<int>(knob, dimension, restore) ||
        saveStaticValue<bool>(knob, dimension, restore) || saveStaticValue<std::string>(knob, dimension, restore);
}

/// On an animated text parameter, the text it shows at the time of `key`: a key of a number parameter pasted there
/// keys it, as a key set there from the view does, rather than designate by its number whatever text stands at that
/// place in the list. None for any other parameter.
std::optional<std::string> textShown(const KnobIPtr& knob, int dimension, const KeyFrame& key) {
    const auto text = std::dynamic_pointer_cast<Knob<std::string>>(knob);
    if (!text || !std::dynamic_pointer_cast<AnimatingKnobStringHelper>(knob)) return std::nullopt;
    const ShownValuesScope shown;
    return text->getValueAtTime(key.getTime(), dimension);
}

/// The text that a key of an animated text parameter designates; none for a key of any other parameter.
std::optional<std::string> textOfKey(const DopeSheetKey& key) {
    const KnobIPtr knob = targetOf(key.getContext()).knob.lock();
    const StringAnimationManager* texts = knob ? knob->getStringAnimation() : nullptr;
    return texts ? std::optional<std::string>(texts->stringOfKey(key.key)) : std::nullopt;
}

}  // namespace

DSPasteKeysCommand::DSPasteKeysCommand(const std::vector<DopeSheetKey>& keys, const std::list<DSKnobPtr>& dstKnobs,
                                       bool pasteRelativeToRefTime, DopeSheetEditor* editor, QUndoCommand* parent,
                                       const std::vector<std::optional<std::string>>* texts)
    : QUndoCommand(tr("Paste keyframes"), parent), _editor(editor) {
    if (keys.empty()) return;
    const int referenceTime = editor ? editor->getTimelineCurrentTime() : 0;
    std::size_t reference = 0;
    for (std::size_t i = 1; i < keys.size(); ++i) {
        if (keys[i].key.getTime() < keys[reference].key.getTime()) reference = i;
    }
    const double referenceKeyTime = keys[reference].key.getTime();
    // Keys copied from several dimensions each go to their own dimension of a parameter of several: on every
    // dimension, the keys that share a time would each land on the others, the last one copied taking every place.
    std::set<int> copiedDimensions;
    for (const DopeSheetKey& source : keys) {
        if (const DSKnobPtr row = source.getContext()) copiedDimensions.insert(row->getDimension());
    }
    const bool byDimension = copiedDimensions.size() > 1;
    for (const DSKnobPtr& row : dstKnobs) {
        if (!row) continue;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const DopeSheetKey& source = keys[i];
            KeyFrame key = source.key;
            if (pasteRelativeToRefTime) key.setTime(key.getTime() - referenceKeyTime + referenceTime);
            const DSKnobPtr sourceRow = byDimension ? source.getContext() : DSKnobPtr();
            const std::optional<std::string> text = texts && i < texts->size() ? (*texts)[i] : textOfKey(source);
            addPlacement(row, key, text, sourceRow ? sourceRow->getDimension() : -1);
        }
    }
}

DSPasteKeysCommand::DSPasteKeysCommand(const std::vector<DopeSheetKey>& keysOnTheirRows, DopeSheetEditor* editor,
                                       QUndoCommand* parent)
    : QUndoCommand(tr("Paste keyframes"), parent), _editor(editor) {
    for (const DopeSheetKey& key : keysOnTheirRows) {
        if (const DSKnobPtr row = key.getContext()) addPlacement(row, key.key, textOfKey(key));
    }
}

void DSPasteKeysCommand::addPlacement(const DSKnobPtr& row, const KeyFrame& key,
                                      const std::optional<std::string>& text, int ownDimension) {
    const KnobIPtr knob = targetOf(row).knob.lock();
    // Where no frame number reaches, no time line could show the key, nor seek to it.
    if (!knob || double(clampedFrame(key.getTime())) != std::trunc(key.getTime())) return;
    // A dimension that follows another parameter's shows that one's keys: a key set on its own curve would stay
    // hidden while the link holds. A disabled dimension takes no key, as in the curve editor.
    const int first = row->getDimension() >= 0 ? row->getDimension() : 0;
    const int last = row->getDimension() >= 0 ? row->getDimension() : knob->getDimension() - 1;
    for (int d = first; d <= last; ++d) {
        if (ownDimension >= 0 && knob->getDimension() > 1 && d != ownDimension) continue;
        if (!knob->isSlave(d) && knob->isEnabled(d)) {
            _placements.push_back({{knob, d}, key, text ? text : textShown(knob, d, key)});
        }
    }
}

void DSPasteKeysCommand::undo() { addOrRemoveKeyframe(false); }

void DSPasteKeysCommand::redo() { addOrRemoveKeyframe(true); }

void DSPasteKeysCommand::addOrRemoveKeyframe(bool add) {
    const bool first = !_savedOnce;
    if (!_savedOnce) {
        // Before the first paste: what each target dimension holds, so that undo can give it back exactly.
        _savedOnce = true;
        for (const Placement& placement : _placements) {
            const KnobIPtr knob = placement.target.knob.lock();
            if (!knob) continue;
            const int dimension = placement.target.dimension;
            const bool known = std::any_of(_saved.begin(), _saved.end(), [&](const auto& saved) {
                return saved->knob.lock() == knob && saved->dimension == dimension;
            });
            if (known) continue;
            auto saved = std::make_shared<SavedDimension>();
            saved->knob = knob;
            saved->dimension = dimension;
            saved->take(knob, shownCurveOf(knob, dimension));
            _saved.push_back(saved);
        }
    }
    if (add) {
        // The value that the undo gives back is the one before this paste: a value set from elsewhere after the last
        // undo is that one now.
        for (const auto& saved : _saved) {
            if (const KnobIPtr knob = saved->knob.lock()) saveStaticValueOf(knob, saved->dimension, &saved->restoreValue);
        }
    }
    std::vector<KnobIPtr> knobs;
    std::set<const KnobI*> touched;
    HeldKeyEdits held;
    const auto touch = [&](const KnobIPtr& knob) {
        if (!touched.insert(knob.get()).second) return;
        knobs.push_back(knob);
        knob->beginChanges();
        held.hold(knob);
    };
    // A redo pastes again over the keys that the paste replaced, which its undo gave back, but not over a key set
    // since from elsewhere: that one stays.
    const auto setMeanwhile = [&](const KnobIPtr& knob, int dimension, double time) {
        const CurvePtr current = shownCurveOf(knob, dimension);
        KeyFrame now, before;
        if (first || !current || !current->getKeyFrameWithTime(time, &now)) return false;
        for (const auto& saved : _saved) {
            if (saved->dimension != dimension || saved->knob.lock() != knob) continue;
            const auto texts = saved->keyTexts ? keyTextsOf(knob, current.get()) : nullptr;
            return !saved->curve->getKeyFrameWithTime(time, &before) ||
                   !sameKey(now, texts.get(), before, saved->keyTexts.get());
        }
        return false;
    };
    if (add) {
        // The places where a key was set meanwhile, all read before this paste sets any: several of the pasted keys
        // may land at one time, and the one set first is the paste's own, not another's set meanwhile.
        using Place = std::tuple<const KnobI*, int, double>;
        std::map<Place, bool> meanwhile;
        const auto placeOf = [](const KnobIPtr& knob, const Placement& placement) {
            return Place(knob.get(), placement.target.dimension, placement.key.getTime());
        };
        for (const Placement& placement : _placements) {
            const KnobIPtr knob = placement.target.knob.lock();
            if (!knob) continue;
            const auto [slot, isNew] = meanwhile.try_emplace(placeOf(knob, placement), false);
            if (isNew) slot->second = setMeanwhile(knob, placement.target.dimension, placement.key.getTime());
        }
        if (!first) {
            // What the paste found is from now on what this redo finds: the keys set, changed or taken away since its
            // undo, wherever they are, are not the paste's to give back, and the next undo leaves them as they are.
            for (const auto& saved : _saved) {
                if (const KnobIPtr knob = saved->knob.lock()) saved->take(knob, shownCurveOf(knob, saved->dimension));
            }
        }
        for (const Placement& placement : _placements) {
            const KnobIPtr knob = placement.target.knob.lock();
            if (!knob || meanwhile[placeOf(knob, placement)]) continue;
            touch(knob);
            // A copied text is keyed at the pasted time, and the key designates it there; the key's own value
            // counts the texts of the parameter it was copied from.
            KeyFrame key = placement.key;
            const auto animated = std::dynamic_pointer_cast<AnimatingKnobStringHelper>(knob);
            if (animated && placement.text) {
                double value = key.getValue();
                animated->stringToKeyFrameValue(key.getTime(), ViewSpec(0), *placement.text, &value);
                key.setValue(value);
            }
            knob->setKeyFrame(key, ViewSpec::all(), placement.target.dimension, kGuiEdit);
        }
        for (const auto& saved : _saved) {
            const KnobIPtr knob = saved->knob.lock();
            const CurvePtr curve = shownCurveOf(knob, saved->dimension);
            saved->after = curve ? std::make_shared<Curve>(*curve) : nullptr;
            saved->keyTextsAfter = saved->texts ? keyTextsOf(knob, curve.get()) : nullptr;
        }
    } else {
        for (const auto& saved : _saved) {
            const KnobIPtr knob = saved->knob.lock();
            if (!knob) continue;
            touch(knob);
            // The pasted keys go and those they replaced come back; keys set since from elsewhere stay. The keys
            // of a text parameter designate its texts, which go and come back with them, told apart by their text.
            const CurvePtr current = shownCurveOf(knob, saved->dimension);
            StringAnimationManager* manager = saved->texts ? knob->getStringAnimation() : nullptr;
            const bool retrace = current && saved->after && (!manager || (saved->keyTexts && saved->keyTextsAfter));
            std::optional<StringAnimationManager> designated;
            Curve back = *saved->curve;
            if (retrace && manager) {
                DSKeyTexts texts = *keyTextsOf(knob, current.get());
                back = retraced(*current, *saved->after, *saved->curve, &texts, saved->keyTextsAfter.get(),
                                saved->keyTexts.get());
                designated.emplace();
                for (const auto& [time, text] : texts) designated->insertKeyFrame(time, text);
                designated->renumber(back);
            } else if (retrace) {
                back = retraced(*current, *saved->after, *saved->curve);
            } else if (manager) {
                designated.emplace();
                designated->clone(*saved->texts);
            }
            // The static value first, while the curve is empty, then the curve: with the texts that its keys
            // designate.
            knob->cloneCurve(ViewSpec::all(), saved->dimension, Curve());
            if (saved->restoreValue) saved->restoreValue();
            if (manager && designated) manager->clone(*designated);
            knob->cloneCurve(ViewSpec::all(), saved->dimension, back);
        }
    }
    held.release();
    for (const KnobIPtr& knob : knobs) knob->endChanges();
    refresh(_editor);
}

void DSPasteKeysCommand::setKeyValueFromKnob(const KnobIPtr& knob, double time, KeyFrame* key, int dimension) {
    if (!knob || !key) return;
    // The value that the panel shows, also one that a set left waiting for the node's render to end.
    const ShownValuesScope shown;
    if (const auto d = std::dynamic_pointer_cast<Knob<double>>(knob)) {
        key->setValue(d->getValueAtTime(time, dimension));
    } else if (const auto b = std::dynamic_pointer_cast<Knob<bool>>(knob)) {
        key->setValue(b->getValueAtTime(time, dimension) ? 1. : 0.);
    } else if (const auto i = std::dynamic_pointer_cast<Knob<int>>(knob)) {
        key->setValue(static_cast<double>(i->getValueAtTime(time, dimension)));
    } else if (const auto s = std::dynamic_pointer_cast<Knob<std::string>>(knob)) {
        if (const auto animated = std::dynamic_pointer_cast<AnimatingKnobStringHelper>(knob)) {
            double value = 0;
            animated->stringToKeyFrameValue(time, ViewSpec(0), s->getValueAtTime(time, dimension), &value);
            key->setValue(value);
        } else {
            key->setValue(0);
        }
    }
}

}  // namespace Ombrix
