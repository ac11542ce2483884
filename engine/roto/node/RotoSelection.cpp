// The selection of a roto context, and how it ties the items to the node-level parameters. Selecting shows an
// item's values in the panel and never changes them; an edit of a node-level parameter goes to every selected item
// that has a parameter of that script name; a change of a selected item's own parameter shows in the panel.
#include <algorithm>

#include "engine/effect/EffectInstance.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/knobs/core/KnobSignalSlotHandler.h"
#include "engine/knobs/types/KnobBool.h"
#include "engine/knobs/types/KnobChoice.h"
#include "engine/knobs/types/KnobColor.h"
#include "engine/knobs/types/KnobInt.h"
#include "engine/node/Node.h"
#include "engine/roto/model/Bezier.h"
#include "engine/roto/model/RotoDrawableItem.h"
#include "engine/roto/model/RotoLayer.h"
#include "engine/roto/node/RotoContextNodeSide.h"

namespace Ombrix {

RotoContext::NodeSide* RotoContext::makeNodeSide() { return new NodeSide; }

void RotoContext::NodeSideDeleter::operator()(NodeSide* side) const { delete side; }

namespace {

/// Gives `to` what `from` holds in `dimension` (every dimension when -1), and so its lack of an expression too: a copy
/// brings expressions over but takes none away, and would leave one that another item gave the panel's parameter.
void copyShown(KnobI& to, KnobI& from, int dimension, bool tellWidgets) {
    if (tellWidgets) {
        to.cloneAndUpdateGui(&from, dimension, dimension);
    } else {
        to.clone(&from, dimension, dimension);
    }
    for (int d = 0; d < to.getDimension() && d < from.getDimension(); ++d) {
        if ((dimension < 0 || d == dimension) && to.hasExpression(d) && !from.hasExpression(d))
            to.clearExpression(d, true);
    }
}

/// What the selection holds, as the enabled states of the node-level parameters see it.
struct SelectionMeasure {
    int closedShapes = 0;  ///< unlocked closed shapes
    int strokeLike = 0;    ///< unlocked open shapes and strokes in any lock state
    bool anyStrength = false;  ///< a blur or sharpen stroke: its effect strength applies
    bool anyClone = false;     ///< a clone or reveal stroke: the clone settings apply
};

SelectionMeasure measure(const std::list<RotoItemPtr>& items) {
    SelectionMeasure m;
    for (const RotoItemPtr& item : items) {
        const auto drawable = std::dynamic_pointer_cast<RotoDrawableItem>(item);
        if (!drawable) continue;
        if (const auto shape = std::dynamic_pointer_cast<Bezier>(item)) {
            if (shape->isLockedRecursive()) continue;
            ++(shape->isOpenBezier() ? m.strokeLike : m.closedShapes);
        } else if (drawable->isPaintStroke()) {
            ++m.strokeLike;
            const RotoStrokeType brush = drawable->getBrushType();
            m.anyStrength |= brush == eRotoStrokeTypeBlur || brush == eRotoStrokeTypeSharpen;
            m.anyClone |= brush == eRotoStrokeTypeClone || brush == eRotoStrokeTypeReveal;
        }
    }
    return m;
}

void appendDrawablesOnce(const RotoItemPtr& item, std::list<RotoDrawableItemPtr>* out);

/// Enables, disables and marks the node-level parameters for what is selected now.
void refreshStates(const RotoContextParams& params, const std::list<RotoItemPtr>& selection) {
    const SelectionMeasure m = measure(selection);
    const bool any = m.closedShapes > 0 || m.strokeLike > 0;
    const bool several = m.closedShapes > 1 || m.strokeLike > 1;
    const KnobIPtr brushEffect = params.get("brushEffect");
    for (const KnobIPtr& knob : params.all()) {
        bool enabled = any;
        if (any && knob == brushEffect) {
            enabled = m.anyStrength;
        } else if (any) {
            enabled = !((!m.anyClone && params.isOnClonePage(knob.get())) ||
                        (m.closedShapes > 0 && params.isOnStrokePage(knob.get())) ||
                        (m.strokeLike > 0 && params.isOnShapePage(knob.get())));
        }
        knob->setAllDimensionsEnabled(enabled);
        knob->setDirty(any && several);
    }
    if (!any) return;
    // A dimension that a selected item's own parameter takes from another parameter is read-only, as a linked one
    // is: a value typed there would go under the link, and the item would never show it.
    std::list<RotoDrawableItemPtr> drawables;
    for (const RotoItemPtr& item : selection) appendDrawablesOnce(item, &drawables);
    for (const RotoDrawableItemPtr& drawable : drawables) {
        for (const KnobIPtr& own : drawable->getKnobs()) {
            const KnobIPtr shown = params.get(own->getName());
            if (!shown || !KnobI::areTypesCompatibleForSlave(own.get(), shown.get())) continue;
            for (int d = 0; d < own->getDimension() && d < shown->getDimension(); ++d) {
                if (own->isSlave(d)) shown->setEnabled(d, false);
            }
        }
    }
    const auto lifeTime = params.get<KnobChoice>("lifeTime");
    const int mode = lifeTime ? lifeTime->getValue() : 0;
    if (const KnobIPtr activated = params.get("activated")) activated->setSecret(mode != 4);
    if (const KnobIPtr frame = params.get("lifeTimeFrame")) frame->setSecret(mode == 0 || mode == 4);
}

}  // namespace

// Parameters

void RotoContext::createParameters() {
    if (_nodeSide->params) return;
    const NodePtr node = getNode();
    const EffectInstancePtr effect = node ? node->getEffectInstance() : nullptr;
    _nodeSide->params = std::make_unique<RotoContextParams>(effect.get(), node, isRotoPaint());

    // An edit of a node-level parameter goes to the selected items; the life time also shows or hides its fields.
    for (const KnobIPtr& knob : _nodeSide->params->all()) {
        const KnobSignalSlotHandlerPtr handler = knob->getSignalSlotHandler();
        if (!handler) continue;
        const KnobIWPtr weak = knob;
        auto apply = [this, weak](int dimension) {
            const KnobIPtr master = weak.lock();
            if (!master || _nodeSide->syncing || isLoading()) return;
            const RotoMarkGuard guard(_nodeSide->syncing);
            for (const RotoDrawableItemPtr& item : getSelectedCurves()) {
                const KnobIPtr own = item->getKnobByName(master->getName());
                if (!own || !KnobI::areTypesCompatibleForSlave(own.get(), master.get())) continue;
                copyShown(*own, *master, dimension >= own->getDimension() ? -1 : dimension, false);
            }
        };
        // A move of the time only shows the parameter's value at the new frame: it is no edit, and copying the
        // parameter then would give every selected item the keys of the one that the panel shows.
        connect(handler.get(), &KnobSignalSlotHandler::valueChanged, this, [apply](ViewSpec, int dimension, int reason) {
            if (reason != eValueChangedReasonTimeChanged) apply(dimension);
        });
        connect(handler.get(), &KnobSignalSlotHandler::keyFrameRemoved, this,
                [apply](double, ViewSpec, int dimension, int) { apply(dimension); });
        connect(handler.get(), &KnobSignalSlotHandler::keyFrameMoved, this,
                [apply](ViewSpec, int dimension, double, double) { apply(dimension); });
        connect(handler.get(), &KnobSignalSlotHandler::animationRemoved, this,
                [apply](ViewSpec, int dimension) { apply(dimension); });
        connect(handler.get(), &KnobSignalSlotHandler::keyFrameInterpolationChanged, this,
                [apply](double, ViewSpec, int dimension) { apply(dimension); });
    }
    if (const KnobIPtr lifeTime = _nodeSide->params->get("lifeTime"))
        if (const KnobSignalSlotHandlerPtr handler = lifeTime->getSignalSlotHandler())
            connect(handler.get(), &KnobSignalSlotHandler::valueChanged, this,
                    &RotoContext::onLifeTimeKnobValueChanged);
}

const RotoContextParams* RotoContext::getParameters() const { return _nodeSide->params.get(); }

KnobColorPtr RotoContext::getColorKnob() const {
    return _nodeSide->params ? _nodeSide->params->get<KnobColor>("color") : nullptr;
}

// Reading the selection

std::list<RotoItemPtr> RotoContext::getSelectedItems() const {
    const std::lock_guard<std::mutex> lock(_imp->rotoContextMutex);
    return _imp->selection.selectedItems;
}

bool RotoContext::isSelected(const RotoItemPtr& item) const {
    const std::lock_guard<std::mutex> lock(_imp->rotoContextMutex);
    const auto& items = _imp->selection.selectedItems;
    return std::find(items.begin(), items.end(), item) != items.end();
}

RotoItemPtr RotoContext::getLastItemLocked() const {
    const std::lock_guard<std::mutex> lock(_imp->rotoContextMutex);
    return _imp->selection.lastLockedItem;
}

namespace {
void appendDrawablesOnce(const RotoItemPtr& item, std::list<RotoDrawableItemPtr>* out) {
    if (const auto drawable = std::dynamic_pointer_cast<RotoDrawableItem>(item)) {
        if (std::find(out->begin(), out->end(), drawable) == out->end()) out->push_back(drawable);
    } else if (const auto layer = std::dynamic_pointer_cast<RotoLayer>(item)) {
        for (const RotoItemPtr& child : layer->getItems_mt_safe()) appendDrawablesOnce(child, out);
    }
}
}  // namespace

std::list<RotoDrawableItemPtr> RotoContext::getSelectedCurves() const {
    std::list<RotoDrawableItemPtr> result;
    for (const RotoItemPtr& item : getSelectedItems()) appendDrawablesOnce(item, &result);
    return result;
}

// Changing the selection

void RotoContext::selectInternal(const RotoItemPtr& item) {
    if (!item || isSelected(item)) return;
    if (const auto layer = std::dynamic_pointer_cast<RotoLayer>(item)) {
        for (const RotoItemPtr& child : layer->getItems_mt_safe()) selectInternal(child);
    }
    std::list<RotoItemPtr> selection;
    {
        const std::lock_guard<std::mutex> lock(_imp->rotoContextMutex);
        _imp->selection.selectedItems.push_back(item);
        selection = _imp->selection.selectedItems;
    }
    const auto drawable = std::dynamic_pointer_cast<RotoDrawableItem>(item);
    if (drawable && _nodeSide->params) {
        // The panel shows the item's values, and follows its later changes.
        NodeSide::Link link{drawable, {}};
        const RotoMarkGuard guard(_nodeSide->syncing);
        for (const KnobIPtr& own : drawable->getKnobs()) {
            const KnobIPtr master = _nodeSide->params->get(own->getName());
            if (!master || !KnobI::areTypesCompatibleForSlave(own.get(), master.get())) continue;
            copyShown(*master, *own, -1, true);
            const KnobSignalSlotHandlerPtr handler = own->getSignalSlotHandler();
            if (!handler) continue;
            const KnobIWPtr weakOwn = own, weakMaster = master;
            auto show = [this, weakOwn, weakMaster]() {
                const KnobIPtr from = weakOwn.lock(), to = weakMaster.lock();
                if (!from || !to || _nodeSide->syncing) return;
                const RotoMarkGuard inner(_nodeSide->syncing);
                copyShown(*to, *from, -1, true);
            };
            auto& c = link.connections;
            c.push_back(connect(handler.get(), &KnobSignalSlotHandler::valueChanged, this,
                                [show](ViewSpec, int, int) { show(); }));
            c.push_back(connect(handler.get(), &KnobSignalSlotHandler::keyFrameSet, this,
                                [show](double, ViewSpec, int, int, bool) { show(); }));
            c.push_back(connect(handler.get(), &KnobSignalSlotHandler::keyFrameRemoved, this,
                                [show](double, ViewSpec, int, int) { show(); }));
            c.push_back(connect(handler.get(), &KnobSignalSlotHandler::keyFrameMoved, this,
                                [show](ViewSpec, int, double, double) { show(); }));
            c.push_back(connect(handler.get(), &KnobSignalSlotHandler::animationRemoved, this,
                                [show](ViewSpec, int) { show(); }));
            c.push_back(connect(handler.get(), &KnobSignalSlotHandler::derivativeMoved, this,
                                [show](double, ViewSpec, int) { show(); }));
            c.push_back(connect(handler.get(), &KnobSignalSlotHandler::keyFrameInterpolationChanged, this,
                                [show](double, ViewSpec, int) { show(); }));
            // A link made or cut on the item's parameter makes the node-level one read-only or editable again.
            c.push_back(connect(handler.get(), &KnobSignalSlotHandler::knobSlaved, this, [this](int, bool) {
                if (_nodeSide->params) refreshStates(*_nodeSide->params, getSelectedItems());
            }));
        }
        _nodeSide->links.push_back(std::move(link));
    }
    if (_nodeSide->params) refreshStates(*_nodeSide->params, selection);
}

void RotoContext::deselectInternal(const RotoItemPtr& item) {
    if (!item) return;
    std::list<RotoItemPtr> selection;
    {
        const std::lock_guard<std::mutex> lock(_imp->rotoContextMutex);
        auto& items = _imp->selection.selectedItems;
        const auto found = std::find(items.begin(), items.end(), item);
        if (found == items.end()) return;
        items.erase(found);
        selection = items;
    }
    auto& links = _nodeSide->links;
    for (auto link = links.begin(); link != links.end();) {
        const auto linked = link->item.lock();
        if (linked && linked != item) {
            ++link;
            continue;
        }
        for (const auto& connection : link->connections) disconnect(connection);
        link = links.erase(link);
    }
    if (const auto layer = std::dynamic_pointer_cast<RotoLayer>(item)) {
        for (const RotoItemPtr& child : layer->getItems_mt_safe()) deselectInternal(child);
        selection = getSelectedItems();
    }
    if (!_nodeSide->params) return;
    // The panel shows the last drawable that stays selected.
    std::list<RotoDrawableItemPtr> remaining;
    for (const RotoItemPtr& selected : selection) appendDrawablesOnce(selected, &remaining);
    if (!remaining.empty()) {
        const RotoMarkGuard guard(_nodeSide->syncing);
        for (const KnobIPtr& own : remaining.back()->getKnobs())
            if (const KnobIPtr master = _nodeSide->params->get(own->getName()))
                if (KnobI::areTypesCompatibleForSlave(own.get(), master.get())) copyShown(*master, *own, -1, true);
    }
    refreshStates(*_nodeSide->params, selection);
}

void RotoContext::select(const RotoItemPtr& item, RotoItem::SelectionReasonEnum reason) {
    selectInternal(item);
    Q_EMIT selectionChanged(reason);
}

void RotoContext::select(const std::list<RotoItemPtr>& items, RotoItem::SelectionReasonEnum reason) {
    for (const RotoItemPtr& item : items) selectInternal(item);
    Q_EMIT selectionChanged(reason);
}

void RotoContext::deselect(const RotoItemPtr& item, RotoItem::SelectionReasonEnum reason) {
    deselectInternal(item);
    Q_EMIT selectionChanged(reason);
}

void RotoContext::deselect(const std::list<RotoItemPtr>& items, RotoItem::SelectionReasonEnum reason) {
    for (const RotoItemPtr& item : items) deselectInternal(item);
    Q_EMIT selectionChanged(reason);
}

void RotoContext::clearSelection(RotoItem::SelectionReasonEnum reason) {
    // Deselected one by one from the first, the items would each walk all those left, and leave the panel showing
    // the values and states of the drawables of the last one, the last that stays selected: the same end at once.
    // A layer's children are selected before it, so the last one goes last.
    const std::list<RotoItemPtr> items = getSelectedItems();
    std::list<RotoDrawableItemPtr> lastDrawables;
    if (items.size() > 1) appendDrawablesOnce(items.back(), &lastDrawables);
    if (!lastDrawables.empty()) {
        {
            const std::lock_guard<std::mutex> lock(_imp->rotoContextMutex);
            _imp->selection.selectedItems.clear();
        }
        for (const NodeSide::Link& link : _nodeSide->links) {
            for (const auto& connection : link.connections) disconnect(connection);
        }
        _nodeSide->links.clear();
        if (_nodeSide->params) {
            {
                const RotoMarkGuard guard(_nodeSide->syncing);
                for (const KnobIPtr& own : lastDrawables.back()->getKnobs())
                    if (const KnobIPtr master = _nodeSide->params->get(own->getName()))
                        if (KnobI::areTypesCompatibleForSlave(own.get(), master.get()))
                            copyShown(*master, *own, -1, true);
            }
            refreshStates(*_nodeSide->params, {items.back()});
            refreshStates(*_nodeSide->params, {});
        }
    }
    for (;;) {
        RotoItemPtr first;
        {
            const std::lock_guard<std::mutex> lock(_imp->rotoContextMutex);
            if (_imp->selection.selectedItems.empty()) break;
            first = _imp->selection.selectedItems.front();
        }
        deselectInternal(first);
    }
    Q_EMIT selectionChanged(reason);
}

void RotoContext::clearAndSelectPreviousItem(const RotoItemPtr& item, RotoItem::SelectionReasonEnum reason) {
    clearSelection(reason);
    if (!item) return;
    if (const RotoItemPtr next = item->getPreviousItemInLayer()) {
        selectInternal(next);
        Q_EMIT selectionChanged(reason);
    }
}

void RotoContext::onItemLockedChanged(const RotoItemPtr& item, RotoItem::SelectionReasonEnum reason) {
    std::list<RotoItemPtr> selection;
    {
        const std::lock_guard<std::mutex> lock(_imp->rotoContextMutex);
        _imp->selection.lastLockedItem = item;
        selection = _imp->selection.selectedItems;
    }
    if (_nodeSide->params) refreshStates(*_nodeSide->params, selection);
    Q_EMIT itemLockedChanged(reason);
}

void RotoContext::onSelectedKnobCurveChanged() {
    const auto* handler = qobject_cast<KnobSignalSlotHandler*>(sender());
    const KnobIPtr own = handler ? handler->getKnob() : nullptr;
    if (!own || !_nodeSide->params || _nodeSide->syncing) return;
    if (const KnobIPtr master = _nodeSide->params->get(own->getName())) {
        const RotoMarkGuard guard(_nodeSide->syncing);
        master->cloneAndUpdateGui(own.get());
    }
}

void RotoContext::onLifeTimeKnobValueChanged(ViewSpec view, int /*dimension*/, int reason) {
    if (reason != eValueChangedReasonUserEdited || !_nodeSide->params) return;
    const auto lifeTime = _nodeSide->params->get<KnobChoice>("lifeTime");
    if (!lifeTime) return;
    const int mode = lifeTime->getValue();
    if (const KnobIPtr activated = _nodeSide->params->get("activated")) activated->setSecret(mode != 4);
    const auto frame = _nodeSide->params->get<KnobInt>("lifeTimeFrame");
    if (!frame) return;
    frame->setSecret(mode == 0 || mode == 4);
    if (mode != 4) frame->setValue(getTimelineCurrentTime(), view, 0);
}

}  // namespace Ombrix
