// The clip range of each range node: readers, retimes, time offsets, frame ranges and groups, and how one follows
// from another. A computation reached again for a node already under way is skipped, which ends the cycles
// between a reader, its group and the time nodes downstream.

#include <QTreeWidgetItem>
#include <algorithm>
#include <optional>
#include <set>
#include <stdexcept>

#include "engine/animation/Curve.h"
#include "engine/app/PluginIds.h"
#include "engine/effect/EffectInstance.h"
#include "engine/group/NodeGroup.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/knobs/value/Knob.h"
#include "engine/node/Node.h"
#include "gui/dopesheet/DopeSheetViewPrivate.h"
#include "gui/dopesheet/HierarchyView.h"
#include "gui/knobs/KnobGui.h"
#include "gui/nodegraph/NodeGui.h"

namespace Ombrix {
namespace {

std::shared_ptr<Knob<int>> intKnob(const NodePtr& node, const char* name) {
    return node ? std::dynamic_pointer_cast<Knob<int>>(node->getKnobByName(name)) : nullptr;
}

/// Marks a node's computation as under way for its scope; `entered` is false when it already was.
class RangeGuard {
public:
    RangeGuard(std::list<DSNode*>& list, DSNode* row) : _list(list), _row(row) {
        entered = std::find(list.begin(), list.end(), row) == list.end();
        if (entered) list.push_back(row);
    }
    ~RangeGuard() {
        if (entered) _list.remove(_row);
    }
    RangeGuard(const RangeGuard&) = delete;
    RangeGuard& operator=(const RangeGuard&) = delete;

    bool entered;

private:
    std::list<DSNode*>& _list;
    DSNode* _row;
};

/// Whether a render reads the node or one above it: a change made there since waits for the render's end.
bool rendersAtOrAbove(const NodePtr& node) {
    std::vector<NodePtr> pending{node};
    std::set<const Node*> seen;
    while (!pending.empty()) {
        const NodePtr next = pending.back();
        pending.pop_back();
        if (!next || !seen.insert(next.get()).second) continue;
        if (next->isNodeRendering()) return true;
        for (int i = 0; i < next->getNInputs(); ++i) pending.push_back(next->getInput(i));
    }
    return false;
}

}  // namespace

void DopeSheetViewPrivate::computeNodeRange(DSNode* row) {
    if (!row) return;
    switch (row->getItemType()) {
        case eDopeSheetItemTypeReader:
            computeReaderRange(row);
            break;
        case eDopeSheetItemTypeRetime:
            computeRetimeRange(row);
            break;
        case eDopeSheetItemTypeTimeOffset:
            computeTimeOffsetRange(row);
            break;
        case eDopeSheetItemTypeFrameRange:
            computeFRRange(row);
            break;
        case eDopeSheetItemTypeGroup:
            computeGroupRangeSafe(row);
            break;
        default:
            break;
    }
}

void DopeSheetViewPrivate::computeReaderRange(DSNode* row) {
    const RangeGuard guard(nodeRangesBeingComputed, row);
    if (!guard.entered) return;
    const NodePtr node = row->getInternalNode();
    const auto starting = intKnob(node, "startingTime");
    const auto first = intKnob(node, "firstFrame");
    const auto last = intKnob(node, "lastFrame");
    if (!starting || !first || !last) return;
    const double s = starting->getValue(0);
    const double f = first->getValue(0);
    // A last frame before the first plays the first frame alone.
    const double l = std::max(f, double(last->getValue(0)));
    nodeRanges[row] = ClipFrameRange(s, s + (l - f + 1));
    if (const DSNodePtr group = model->getGroupDSNode(row)) computeGroupRangeSafe(group.get());
    if (const DSNodePtr timeNode = model->getNearestTimeNodeFromOutputs(row)) computeNodeRange(timeNode.get());
    // The time offsets that shift this clip, also those inside a group that the reader plays into, and their groups.
    for (const auto& [item, other] : model->getItemNodeMap()) {
        if (other->getItemType() != eDopeSheetItemTypeTimeOffset || model->getNearestReader(other.get()) != node) {
            continue;
        }
        computeTimeOffsetRange(other.get());
        computeEnclosingGroupRanges(other.get());
    }
}

void DopeSheetViewPrivate::computeRetimeRange(DSNode* row) {
    const RangeGuard guard(nodeRangesBeingComputed, row);
    if (!guard.entered) return;
    const NodePtr node = row->getInternalNode();
    if (!node) return;
    const NodePtr input = node->getInput(0);
    if (!input || !input->getEffectInstance() || !node->getEffectInstance()) {
        nodeRanges[row] = ClipFrameRange(0, 0);
        return;
    }
    // The effects answer with the values the render reads: a change that it holds would show on the clips above and
    // not on this one until the render ends.
    std::optional<ShownValuesScope> shown;
    if (rendersAtOrAbove(node)) shown.emplace();
    const std::uint64_t hash = node->getHashValue();
    double inFirst = 0, inLast = 0;
    input->getEffectInstance()->getFrameRange_public(input->getHashValue(), &inFirst, &inLast, false);
    const EffectInstancePtr effect = node->getEffectInstance();
    const NeededFramesMap atFirst = effect->getFramesNeeded_public(hash, inFirst, ViewIdx(0), 0);
    const NeededFramesMap atLast = effect->getFramesNeeded_public(hash, inLast, ViewIdx(0), 0);
    const auto firstNeeded = [](const NeededFramesMap& needed, double* value) {
        const auto input0 = needed.find(0);
        if (input0 == needed.end()) return false;
        const auto view0 = input0->second.find(ViewIdx(0));
        if (view0 == input0->second.end() || view0->second.empty()) return false;
        *value = view0->second.front().min;
        return true;
    };
    double a = 0, b = 0;
    // Played backwards, the frames needed at the last frame come first.
    if (firstNeeded(atFirst, &a) && firstNeeded(atLast, &b)) nodeRanges[row] = ClipFrameRange(std::min(a, b), std::max(a, b));
}

void DopeSheetViewPrivate::computeTimeOffsetRange(DSNode* row) {
    const RangeGuard guard(nodeRangesBeingComputed, row);
    if (!guard.entered) return;
    std::vector<NodePtr> between;
    const NodePtr reader = model->getNearestReader(row, &between);
    const DSNodePtr readerRow = reader ? model->findDSNode(reader.get()) : DSNodePtr();
    if (!readerRow) {
        nodeRanges[row] = ClipFrameRange(0, 0);
        return;
    }
    const auto range = nodeRanges.find(readerRow.get());
    const auto offset = intKnob(row->getInternalNode(), "timeOffset");
    if (range == nodeRanges.end() || !offset) return;
    // The clip plays shifted by this offset and by every one between it and the reader.
    double dt = offset->getValue(0);
    for (const NodePtr& node : between) {
        if (node->getPluginID() != kPluginIdOfxTimeOffset) continue;
        if (const auto upstream = intKnob(node, "timeOffset")) dt += upstream->getValue(0);
    }
    nodeRanges[row] = ClipFrameRange(range->second.first + dt, range->second.second + dt);
}

void DopeSheetViewPrivate::computeFRRange(DSNode* row) {
    const RangeGuard guard(nodeRangesBeingComputed, row);
    if (!guard.entered) return;
    const auto range = intKnob(row->getInternalNode(), "frameRange");
    if (!range || range->getDimension() < 2) return;
    // The node plays the frames between its two values in either order: typed last frame first, the clip still
    // spans them, and can be grabbed.
    const double a = range->getValue(0), b = range->getValue(1);
    nodeRanges[row] = ClipFrameRange(std::min(a, b), std::max(a, b));
}

void DopeSheetViewPrivate::computeGroupRange(DSNode* row) {
    if (std::find(nodeRangesBeingComputed.begin(), nodeRangesBeingComputed.end(), row) !=
        nodeRangesBeingComputed.end()) {
        return;
    }
    const NodePtr node = row->getInternalNode();
    if (!node) throw std::logic_error("DopeSheetViewPrivate::computeGroupRange: node is NULL");
    NodeGroup* group = node->isEffectGroup();
    if (!group) throw std::logic_error("DopeSheetViewPrivate::computeGroupRange: node is not a group");
    const RangeGuard guard(nodeRangesBeingComputed, row);
    std::set<double> times;
    for (const NodePtr& inner : group->getNodes()) {
        const DSNodePtr innerRow = model->findDSNode(inner.get());
        if (!innerRow || std::find(nodeRowsLeaving.begin(), nodeRowsLeaving.end(), innerRow.get()) !=
                             nodeRowsLeaving.end()) {
            continue;
        }
        const NodeGuiPtr gui = innerRow->getNodeGui();
        if (!gui || !gui->isSettingsPanelVisible()) continue;
        computeNodeRange(innerRow.get());
        const auto range = nodeRanges.find(innerRow.get());
        if (range != nodeRanges.end()) {
            times.insert(range->second.first);
            times.insert(range->second.second);
        }
        for (const auto& [weakKnob, knobGui] : knobsOfNodeGui(gui)) {
            const KnobIPtr knob = knobGui ? knobGui->getKnob() : KnobIPtr();
            if (!knob || !knob->isAnimationEnabled()) continue;
            for (int d = 0; d < knob->getDimension(); ++d) {
                // The keys as the dope sheet shows them: during a render, edits land on the widget's curve first
                // and reach the render's curve only when the render ends, with no key signal then.
                const CurvePtr shown = knob->getGuiCurve(ViewSpec(0), d, false);
                const CurvePtr curve = shown ? shown : knob->getCurve(ViewSpec(0), d, false);
                if (!curve) continue;
                const KeyFrameSet keys = curve->getKeyFrames_mt_safe();
                if (keys.empty()) continue;
                times.insert(keys.begin()->getTime());
                times.insert(keys.rbegin()->getTime());
            }
        }
    }
    nodeRanges[row] = times.size() >= 2 ? ClipFrameRange(*times.begin(), *times.rbegin()) : ClipFrameRange(0, 0);
}

void DopeSheetViewPrivate::computeGroupRangeSafe(DSNode* row) {
    try {
        computeGroupRange(row);
    } catch (const std::logic_error&) {
        // A row whose group is gone keeps the range it had.
    }
}

void DopeSheetViewPrivate::computeEnclosingGroupRanges(DSNode* row) {
    std::vector<DSNode*> seen;
    for (DSNodePtr group = model->getGroupDSNode(row); group; group = model->getGroupDSNode(group.get())) {
        if (group.get() == row || std::find(seen.begin(), seen.end(), group.get()) != seen.end()) return;
        seen.push_back(group.get());
        computeGroupRangeSafe(group.get());
    }
}

void DopeSheetViewPrivate::computeRangesBelow(DSNode* row) {
    const int top = hierarchyView->visualItemRect(row->getTreeItem()).top();
    for (const auto& [item, other] : model->getItemNodeMap()) {
        if (hierarchyView->visualItemRect(item).top() >= top) computeNodeRange(other.get());
    }
}

}  // namespace Ombrix
