/*
 * Keeps an ordered list of child parameters through weak pointers, so a container does not keep
 * its children alive. Expired entries are dropped before an insertion or a move, so that positions
 * then count live children only, while getChildren() merely skips them.
 */
#include "engine/knobs/types/KnobContainer.h"

#include <algorithm>
#include <stdexcept>

namespace Ombrix {

KnobContainer::KnobContainer(KnobHolder* holder, const std::string& label, int dimension, bool declaredByPlugin,
                             const char* noun)
    : KnobBoolBase(holder, label, dimension, declaredByPlugin), _noun(noun) {}

void KnobContainer::addKnob(const KnobIPtr& knob) {
    // The size may count expired entries, but the child still lands last: with 5 entries of which
    // 2 are dead, index 5 is clamped to 3.
    insertKnob(static_cast<int>(_children.size()), knob);
}

void KnobContainer::insertKnob(int index, const KnobIPtr& knob) {
    // Null, a child already here, and a user parameter offered to a container that is not one are
    // ignored.
    if (!knob || (knob->isUserKnob() && !isUserKnob()) || find(knob.get()) != _children.end()) return;
    knob->resetParent();
    dropDeadChildren();
    _children.insert(_children.begin() + std::clamp(index, 0, static_cast<int>(_children.size())), knob);
    knob->setParentKnob(shared_from_this());
}

void KnobContainer::removeKnob(const KnobI* knob) {
    if (const auto child = find(knob); child != _children.end()) _children.erase(child);
}

bool KnobContainer::moveOneStepUp(const KnobI* knob) {
    return moveBy(knob, -1);
}

bool KnobContainer::moveOneStepDown(const KnobI* knob) {
    return moveBy(knob, 1);
}

KnobsVec KnobContainer::getChildren() const {
    KnobsVec children;
    for (const KnobIWPtr& entry : _children) {
        if (KnobIPtr child = entry.lock()) children.push_back(std::move(child));
    }
    return children;
}

KnobContainer::Children::iterator KnobContainer::find(const KnobI* knob) {
    return std::find_if(_children.begin(), _children.end(),
                        [knob](const KnobIWPtr& child) { return child.lock().get() == knob; });
}

void KnobContainer::dropDeadChildren() {
    _children.erase(std::remove_if(_children.begin(), _children.end(), [](const KnobIWPtr& c) { return c.expired(); }),
                    _children.end());
}

bool KnobContainer::moveBy(const KnobI* knob, int step) {
    dropDeadChildren();
    const auto child = find(knob);
    if (child == _children.end()) {
        throw std::invalid_argument(std::string("Given knob does not belong to this ") + _noun);
    }
    // From position 0, a step of -1 wraps to the largest size_t, so the one comparison below stops
    // moves past either end.
    const auto target = static_cast<size_t>(child - _children.begin() + step);
    if (target >= _children.size()) return false;
    std::swap(*child, _children[target]);
    return true;
}

}  // namespace Ombrix
