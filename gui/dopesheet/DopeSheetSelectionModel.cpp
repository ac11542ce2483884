#include "gui/dopesheet/DopeSheetSelectionModel.h"

#include <QTreeWidgetItem>
#include <algorithm>

#include "engine/animation/Curve.h"
#include "engine/knobs/core/KnobI.h"
#include "gui/knobs/KnobGui.h"

namespace Ombrix {

DopeSheetSelectionModel::DopeSheetSelectionModel(DopeSheet* model) : _model(model) {}

DopeSheetSelectionModel::~DopeSheetSelectionModel() = default;

namespace {

/// A selected key's place: its row, told apart by the row's own identity even once it has gone, and its time.
using KeySlot = std::pair<DSKnobWPtr, double>;

struct KeySlotLess {
    bool operator()(const KeySlot& a, const KeySlot& b) const {
        if (a.first.owner_before(b.first)) return true;
        if (b.first.owner_before(a.first)) return false;
        return a.second < b.second;
    }
};

}  // namespace

void DopeSheetSelectionModel::makeSelection(const std::vector<DopeSheetKey>& keys,
                                            const std::vector<DSNodePtr>& rangeNodes, SelectionTypeFlags flags) {
    bool changed = false;
    if (flags & eSelectionTypeClear) {
        _keys.clear();
        _nodes.clear();
        changed = true;
    }
    const bool toggle = flags & eSelectionTypeToggle;
    // The selected keys by place, each place to its keys in list order: a selection of thousands of keys is
    // made at once, where a walk of the list for each given key would take minutes. A key whose row has gone is
    // the same as no key, and so has no place.
    std::multimap<KeySlot, std::list<DSKeyPtr>::iterator, KeySlotLess> places;
    for (auto it = _keys.begin(); it != _keys.end(); ++it) {
        if (!(*it)->context.expired()) places.emplace(KeySlot((*it)->context, (*it)->key.getTime()), it);
    }
    for (const DopeSheetKey& key : keys) {
        const KeySlot slot(key.context, key.key.getTime());
        auto found = key.context.expired() ? places.end() : places.lower_bound(slot);
        if (found != places.end() && KeySlotLess()(slot, found->first)) found = places.end();
        if (found != places.end()) {
            if (toggle) {
                _keys.erase(found->second);
                places.erase(found);
                changed = true;
            }
        } else {
            _keys.push_back(std::make_shared<DopeSheetKey>(key));
            if (!key.context.expired()) places.emplace(slot, std::prev(_keys.end()));
            changed = true;
        }
    }
    for (const DSNodePtr& node : rangeNodes) {
        const auto found = isRangeNodeSelected(node);
        if (found == _nodes.end()) {
            _nodes.push_back(node);
            changed = true;
        } else if (toggle) {
            _nodes.erase(found);
            changed = true;
        }
    }
    if (changed) emit_keyframeSelectionChanged(flags & eSelectionTypeRecurse);
}

void DopeSheetSelectionModel::selectAll() {
    std::vector<DopeSheetKey> keys;
    std::vector<DSNodePtr> nodes;
    for (const auto& [item, row] : _model->getItemNodeMap()) {
        for (const auto& [knobItem, knobRow] : row->getItemKnobMap()) makeDopeSheetKeyframesForKnob(knobRow, &keys);
        if (row->isRangeDrawingEnabled()) nodes.push_back(row);
    }
    makeSelection(keys, nodes, eSelectionTypeClear | eSelectionTypeAdd | eSelectionTypeRecurse);
}

void DopeSheetSelectionModel::clearKeyframeSelection() {
    if (_keys.empty() && _nodes.empty()) return;
    makeSelection({}, {}, eSelectionTypeClear);
}

void DopeSheetSelectionModel::makeDopeSheetKeyframesForKnob(const DSKnobPtr& row,
                                                            std::vector<DopeSheetKey>* result) const {
    const KnobGuiPtr gui = row ? row->getKnobGui() : KnobGuiPtr();
    const KnobIPtr knob = row ? row->getInternalKnob() : KnobIPtr();
    if (!gui || !knob) return;
    const int dimension = row->getDimension();
    const int first = dimension < 0 ? 0 : dimension;
    const int last = dimension < 0 ? knob->getDimension() - 1 : dimension;
    for (int i = first; i <= last; ++i) {
        const CurvePtr curve = gui->getCurve(ViewSpec(0), i);
        if (!curve) continue;
        DSKnobPtr context = row;
        if (dimension < 0) context = _model->mapNameItemToDSKnob(row->findDimTreeItem(i));
        if (!context) continue;
        for (const KeyFrame& key : curve->getKeyFrames_mt_safe()) result->emplace_back(context, key);
    }
}

void DopeSheetSelectionModel::getCurrentSelection(std::list<DSKeyPtr>* keys, std::vector<DSNodePtr>* nodes) const {
    *keys = _keys;
    for (const DSNodeWPtr& weak : _nodes) {
        if (DSNodePtr node = weak.lock()) nodes->push_back(node);
    }
}

std::vector<DopeSheetKey> DopeSheetSelectionModel::getKeyframesSelectionCopy() const {
    std::vector<DopeSheetKey> copy;
    for (const DSKeyPtr& key : _keys) copy.push_back(*key);
    return copy;
}

int DopeSheetSelectionModel::getSelectedKeyframesCount() const { return static_cast<int>(_keys.size()); }

bool DopeSheetSelectionModel::isEmpty() const { return _keys.empty() && _nodes.empty(); }

bool DopeSheetSelectionModel::keyframeIsSelected(const DSKnobPtr& row, const KeyFrame& key) const {
    return std::any_of(_keys.begin(), _keys.end(), [&](const DSKeyPtr& selected) {
        return selected->getContext() == row && selected->key.getTime() == key.getTime();
    });
}

std::map<const DSKnob*, std::set<double>> DopeSheetSelectionModel::getSelectedTimesByRow() const {
    std::map<const DSKnob*, std::set<double>> times;
    for (const DSKeyPtr& selected : _keys) {
        if (const DSKnobPtr row = selected->getContext()) times[row.get()].insert(selected->key.getTime());
    }
    return times;
}

std::list<DSKeyPtr>::const_iterator DopeSheetSelectionModel::keyframeIsSelected(const DopeSheetKey& key) const {
    return std::find_if(_keys.begin(), _keys.end(), [&](const DSKeyPtr& selected) { return selected->isSameKey(key); });
}

std::list<DSNodeWPtr>::iterator DopeSheetSelectionModel::isRangeNodeSelected(const DSNodePtr& row) {
    return std::find_if(_nodes.begin(), _nodes.end(), [&](const DSNodeWPtr& weak) {
        const DSNodePtr node = weak.lock();
        return node && node == row;
    });
}

std::list<DSNodeWPtr>::const_iterator DopeSheetSelectionModel::isRangeNodeSelected(const DSNodePtr& row) const {
    return std::find_if(_nodes.begin(), _nodes.end(), [&](const DSNodeWPtr& weak) {
        const DSNodePtr node = weak.lock();
        return node && node == row;
    });
}

bool DopeSheetSelectionModel::rangeIsSelected(const DSNodePtr& row) const {
    return isRangeNodeSelected(row) != _nodes.end();
}

bool DopeSheetSelectionModel::hasSingleKeyFrameTimeSelected(double* time) const {
    if (_keys.empty()) return false;
    KnobGuiPtr first;
    bool isFirst = true;
    for (const DSKeyPtr& key : _keys) {
        const DSKnobPtr row = key->getContext();
        if (!row) return false;
        const KnobGuiPtr gui = row->getKnobGui();
        if (isFirst) {
            *time = key->key.getTime();
            first = gui;
            isFirst = false;
        } else if (key->key.getTime() != *time || gui != first) {
            return false;
        }
    }
    return true;
}

void DopeSheetSelectionModel::onNodeAboutToBeRemoved(const DSNodePtr& row) {
    // A key goes with the rows of its node, also when its parameter has gone already (a user parameter that was
    // removed), and so can no longer name the node: it would stay selected with no row at all.
    const auto isRowOf = [&row](const DSKnobPtr& context) {
        for (const auto& [item, knobRow] : row->getItemKnobMap()) {
            if (knobRow == context) return true;
        }
        return false;
    };
    for (auto it = _keys.begin(); it != _keys.end();) {
        const DSKnobPtr context = (*it)->getContext();
        if (!context || isRowOf(context) || _model->findDSNode(context->getInternalKnob()) == row) {
            it = _keys.erase(it);
        } else {
            ++it;
        }
    }
    // The row may outlive its place in the dope sheet, held by an undo step that moved its clip: selected still, it
    // would be moved again, unseen, by the next drag of the keys that stay.
    _nodes.remove_if([&row](const DSNodeWPtr& weak) {
        const DSNodePtr node = weak.lock();
        return !node || node == row;
    });
}

void DopeSheetSelectionModel::emit_keyframeSelectionChanged(bool recurse) {
    Q_EMIT keyframeSelectionChangedFromModel(recurse);
}

}  // namespace Ombrix
