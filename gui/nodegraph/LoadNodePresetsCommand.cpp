#include "gui/nodegraph/LoadNodePresetsCommand.h"

#include <algorithm>
#include <optional>
#include <set>

#include "engine/app/AppInstance.h"
#include "engine/effect/EffectInstance.h"
#include "engine/group/NodeCollection.h"
#include "engine/group/NodeGroup.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/knobs/types/KnobContainer.h"
#include "engine/node/Node.h"
#include "engine/roto/model/RotoContext.h"
#include "engine/roto/model/RotoLayer.h"
#include "engine/serialization/NodeSerialization.h"
#include "engine/serialization/RotoSerialization.h"
#include "engine/tracker/model/TrackerContext.h"
#include "gui/app/NodeClipBoard.h"
#include "gui/knobs/KnobGuiRef.h"
#include "gui/nodegraph/NodeClipBoardArchive.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panel/DockablePanel.h"
#include "gui/panes/ProjectGuiSerialization.h"
#include "gui/roto/MultiInstancePanel.h"
#include "gui/roto/RotoPanelPrivate.h"

namespace Ombrix {

namespace {

/// Replaces the node's state by a record's: its values, then its links and expressions against the nodes around the
/// node. The node's own links and expressions go first, so that each state is given exactly.
void load(const NodePtr& node, const NodeSerialization& record) {
    // Copies of the node's list: a change can make the node rebuild its parameters (a writer's file name picks the
    // plug-in that writes it), which would leave a walk over the node's own list dangling.
    for (const KnobIPtr& knob : KnobsVec(node->getKnobs())) {
        for (int i = 0; i < knob->getDimension(); ++i) {
            if (knob->isSlave(i)) knob->unSlave(i, false);
            // Cleared as a script clears it, so that what reads the parameter reads its plain value again.
            if (!knob->getExpression(i).empty()) knob->setExpression(i, std::string(), false, false);
        }
    }
    // A record lists only the parameters that differ from their defaults: the others go back to them, so that
    // loading a state gives exactly that state, and undo gives back values the presets changed from their defaults.
    for (const KnobIPtr& knob : KnobsVec(node->getKnobs())) {
        if (knob->isContainer() || knob->isUserKnob() || !knob->getIsPersistent()) continue;
        for (int i = 0; i < knob->getDimension(); ++i) knob->resetToDefaultValueWithoutSecretNessAndEnabledNess(i);
    }
    node->loadKnobs(record);
    NodesList around;
    if (const NodeCollectionPtr group = node->getGroup()) group->getActiveNodes(&around);
    if (NodeGroup* inner = node->isEffectGroup()) inner->getActiveNodes(&around);
    node->restoreKnobsLinks(record, around, {});
    // An expression given back says so to what reads it, as a script setting it does: the value under it may be
    // the one that the parameter already had, which would tell them nothing.
    for (const KnobIPtr& knob : KnobsVec(node->getKnobs())) {
        for (int i = 0; i < knob->getDimension(); ++i) {
            if (!knob->hasExpression(i)) continue;
            knob->evaluateValueChange(i, knob->getCurrentTime(), ViewSpec(0), eValueChangedReasonOmbrixInternalEdited);
        }
    }
    if (const EffectInstancePtr effect = node->getEffectInstance()) effect->incrHashAndEvaluate(true, true);
    if (const AppInstancePtr app = node->getApp()) app->triggerAutoSave();
}

/// A record of a live node reads the node's parameters as they are when it is read, so the state that undo gives
/// back is kept as a copy of its own, made through the clipboard's archive; the live record when that fails.
NodeSerializationPtr detached(const NodeSerializationPtr& live) {
    if (!live) return live;
    try {
        NodeClipBoard written;
        written.nodes.push_back(live);
        written.nodesUI.push_back(std::make_shared<NodeGuiSerialization>());
        NodeClipBoard read;
        readNodeClipBoard(writeNodeClipBoard(written), read);
        if (read.nodes.size() == 1 && read.nodes.front()) return read.nodes.front();
    } catch (const std::exception&) {
    }
    return live;
}

/// The node's own state, detached from it.
NodeSerializationPtr stateOf(const NodeGui& item) {
    std::list<NodeSerializationPtr> live;
    item.serializeInternal(&live);
    return live.empty() ? nullptr : detached(live.front());
}

/// The text of the record of the parameter of that name; none when the record holds none (the parameter is at its
/// default). A linked dimension counts by its master: the value and keys that it shows are the master's, which may
/// change without it. Throws when it cannot be written.
std::optional<std::string> knobText(const NodeSerialization& record, const std::string& name) {
    for (const KnobSerializationPtr& knob : record.knobs) {
        if (!knob || knob->getName() != name) continue;
        std::string links;
        std::vector<int> linked;
        for (const ValueSerialization& value : knob->values) {
            const MasterSerialization& master = value.master;
            if (master.masterDimension < 0) continue;
            linked.push_back(value.dimension);
            links += "\n" + std::to_string(value.dimension) + " " + master.masterNodeName + " " +
                     master.masterTrackName + " " + master.masterKnobName + " " +
                     std::to_string(master.masterDimension);
        }
        // A copy of a state holds its parameters apart from any node: what its linked dimensions show is set aside
        // while it is written, and put back.
        const KnobIPtr& held = knob->knob;
        KnobIPtr shown;
        if (held && !held->getHolder() && !linked.empty()) {
            shown = KnobSerialization::createKnob(knob->typeName, held->getDimension());
            if (shown) {
                shown->clone(held.get());
                for (const int dimension : linked) held->resetToDefaultValueWithoutSecretNessAndEnabledNess(dimension);
            }
        }
        const auto putBack = [&] {
            if (shown) held->clone(shown.get());
        };
        auto shell = std::make_shared<NodeSerialization>();
        shell->knobs.push_back(knob);
        NodeClipBoard written;
        written.nodes.push_back(shell);
        written.nodesUI.push_back(std::make_shared<NodeGuiSerialization>());
        std::string text;
        try {
            text = writeNodeClipBoard(written);
        } catch (...) {
            putBack();
            throw;
        }
        putBack();
        return text + links;
    }
    return std::nullopt;
}

/// `target`, but for the parameters that are not the step's to set: those the step leaves as they were (`before`
/// and `given`, the states before and after the load, agree on them), and those that a script set since the step
/// last ran (`now` no longer agrees with `left`, the state that the step left). These keep what they hold now.
NodeSerialization withParametersSetSince(const NodeSerialization& target, const NodeSerialization& now,
                                         const NodeSerialization& before, const NodeSerialization& given,
                                         const NodeSerialization& left) {
    std::set<std::string> names;
    for (const NodeSerialization* record : {&target, &now, &before, &given}) {
        for (const KnobSerializationPtr& knob : record->knobs) {
            if (knob) names.insert(knob->getName());
        }
    }
    NodeSerialization merged = target;
    for (const std::string& name : names) {
        const bool stepsOwn =
            knobText(before, name) != knobText(given, name) && knobText(now, name) == knobText(left, name);
        if (stepsOwn) continue;
        merged.knobs.remove_if([&](const KnobSerializationPtr& knob) { return knob && knob->getName() == name; });
        for (const KnobSerializationPtr& knob : now.knobs) {
            if (knob && knob->getName() == name) merged.knobs.push_back(knob);
        }
    }
    return merged;
}

/// The record without its tracker's tracks and its roto shapes, which the command keeps as live items instead.
NodeSerialization withoutItems(const NodeSerialization& record) {
    NodeSerialization copy = record;
    copy.trackerContext.reset();
    if (record.rotoContext) {
        copy.rotoContext = std::make_shared<RotoContextSerialization>(*record.rotoContext);
        copy.rotoContext->baseLayer.children.clear();
        copy.rotoContext->selectedItems.clear();
    }
    return copy;
}

/// Makes `tracks` the tracker's list, in that order, through the tracker's own insert and remove, which tell its
/// panel, its overlay and scripts.
void setTracks(const TrackerContextPtr& tracker, const std::vector<TrackMarkerPtr>& tracks) {
    std::vector<TrackMarkerPtr> current;
    tracker->getAllMarkers(&current);
    for (const TrackMarkerPtr& track : current) tracker->removeMarker(track);
    for (const TrackMarkerPtr& track : tracks) tracker->appendMarker(track);
}

RotoLayerPtr baseLayerOf(const RotoContextPtr& roto) {
    const std::list<RotoLayerPtr>& layers = roto ? roto->getLayers() : std::list<RotoLayerPtr>();
    return layers.empty() ? RotoLayerPtr() : layers.front();
}

/// Makes `items` the contents of the base layer, in that order, through the roto's own insert and remove, which tell
/// its panel and its overlay. What follows the parameters of an item that leaves lets go of it, keeping its value:
/// the project could not keep the link. `followers` holds those links, and each is tied again once its item is back.
void setShapes(const RotoContextPtr& roto, const std::vector<RotoItemPtr>& items,
               RotoContext::FollowerLinks* followers) {
    const RotoLayerPtr base = baseLayerOf(roto);
    if (!base) return;
    const RotoItems current = base->getItems();
    std::list<RotoItemPtr> leaving;
    for (const RotoItemPtr& item : current) {
        if (std::find(items.begin(), items.end(), item) == items.end()) leaving.push_back(item);
    }
    const RotoContext::FollowerLinks left = RotoContext::unlinkFollowersOf(leaving);
    for (const RotoItemPtr& item : current) roto->removeItem(item, RotoItem::eSelectionReasonOther);
    int index = 0;
    for (const RotoItemPtr& item : items)
        addItemWithNestedLayers(roto, base, index++, item, RotoItem::eSelectionReasonOther);
    RotoContext::FollowerLinks back;
    RotoContext::FollowerLinks waiting;
    for (const RotoContext::FollowerLink& link : *followers) {
        const KnobIPtr master = link.master.lock();
        if (!master) continue;
        (roto->getItemOwningKnob(*master) ? back : waiting).push_back(link);
    }
    RotoContext::relinkFollowers(back);
    waiting.insert(waiting.end(), left.begin(), left.end());
    *followers = std::move(waiting);
    roto->evaluateChange();
}

std::vector<RotoItemPtr> shapesOf(const RotoContextPtr& roto) {
    const RotoLayerPtr base = baseLayerOf(roto);
    if (!base) return {};
    const RotoItems items = base->getItems();
    return std::vector<RotoItemPtr>(items.begin(), items.end());
}

std::vector<std::string> userKnobNames(const NodePtr& node) {
    std::vector<std::string> names;
    for (const KnobIPtr& knob : KnobsVec(node->getKnobs())) {
        if (knob->isUserKnob()) names.push_back(knob->getName());
    }
    return names;
}

/// `target`, then what `current` holds beyond `target` and `left`: the items that a script added since the step last
/// ran, which stay through its undo and redo.
template <typename Item>
std::vector<Item> withItemsAddedSince(std::vector<Item> target, const std::vector<Item>& current,
                                      const std::vector<Item>& left) {
    for (const Item& item : current) {
        if (std::find(target.begin(), target.end(), item) == target.end() &&
            std::find(left.begin(), left.end(), item) == left.end()) {
            target.push_back(item);
        }
    }
    return target;
}

/// `items` without those in `gone`.
template <typename Item>
std::vector<Item> without(std::vector<Item> items, const std::vector<Item>& gone) {
    const auto isGone = [&](const Item& item) { return std::find(gone.begin(), gone.end(), item) != gone.end(); };
    items.erase(std::remove_if(items.begin(), items.end(), isGone), items.end());
    return items;
}

/// What `left` holds and `current` no longer does: the items that a script took away since the step last ran.
template <typename Item>
std::vector<Item> takenAwaySince(const std::vector<Item>& left, const std::vector<Item>& current) {
    std::vector<Item> gone;
    for (const Item& item : left) {
        if (std::find(current.begin(), current.end(), item) == current.end()) gone.push_back(item);
    }
    return gone;
}

std::vector<TrackMarkerPtr> tracksOf(const TrackerContextPtr& tracker) {
    std::vector<TrackMarkerPtr> tracks;
    tracker->getAllMarkers(&tracks);
    return tracks;
}

/// The nodes still alive, in order.
std::list<NodePtr> getListAsShared(const std::list<NodeWPtr>& nodes) {
    std::list<NodePtr> shared;
    for (const NodeWPtr& weak : nodes) {
        if (const NodePtr node = weak.lock()) shared.push_back(node);
    }
    return shared;
}

}  // namespace

NodeSerialization LoadNodePresetsCommand::sinceLastStep(const NodeGui& item, const NodeSerialization& target,
                                                        const NodeSerialization& left) const {
    const NodeSerializationPtr now = stateOf(item);
    const NodeSerializationPtr& before = _oldSerialization.front();
    if (!now || !before || !_given) return target;
    try {
        return withParametersSetSince(target, *now, *before, *_given, left);
    } catch (const std::exception&) {
        // A parameter whose record cannot be compared: the step sets them all.
        return target;
    }
}

LoadNodePresetsCommand::LoadNodePresetsCommand(const NodeGuiPtr& node,
                                               const std::list<NodeSerializationPtr>& serializations,
                                               QUndoCommand* parent)
    : QUndoCommand(parent), _node(node), _newSerializations(serializations) {
    setText(tr("Load presets"));
}

LoadNodePresetsCommand::~LoadNodePresetsCommand() {
    // The instances that this step holds out of the node go with it: the former ones after a redo, its own after
    // an undo.
    for (const NodePtr& child : getListAsShared(_isRedone ? _oldChildren : _newChildren)) {
        if (!child->isActivated()) child->destroyNode(false, false);
    }
}

void LoadNodePresetsCommand::redo() {
    const NodeGuiPtr item = _node.lock();
    const NodePtr node = item ? item->getNode() : nullptr;
    setText(tr("Load presets"));
    if (!node || _newSerializations.empty() || !_newSerializations.front()) return;
    const std::shared_ptr<MultiInstancePanel> panel = item->getMultiInstancePanel();
    const TrackerContextPtr tracker = node->getTrackerContext();
    const RotoContextPtr roto = baseLayerOf(node->getRotoContext()) ? node->getRotoContext() : RotoContextPtr();
    const bool keepsItems = tracker || roto;
    // A parameter of one of the names that the presets bring may have been added since the last undo: the load reaches
    // it, but did not make it.
    const std::vector<std::string> userKnobsNow = userKnobNames(node);
    const std::vector<TrackMarkerPtr> tracksNow = tracker ? tracksOf(tracker) : std::vector<TrackMarkerPtr>();
    const std::vector<RotoItemPtr> shapesNow = shapesOf(roto);
    if (!_firstRedoCalled) {
        std::list<NodeSerializationPtr> live;
        item->serializeInternal(&live);
        for (const NodeSerializationPtr& record : live) {
            NodeSerializationPtr old = detached(record);
            if (old && keepsItems) old = std::make_shared<NodeSerialization>(withoutItems(*old));
            _oldSerialization.push_back(old);
        }
        // Reading a tracker's or a roto's record appends the tracks or shapes that it reads, unannounced, as into a
        // new node: the node's own leave first, and the ones read are announced below.
        if (tracker) {
            tracker->getAllMarkers(&_tracksBefore);
            setTracks(tracker, {});
        }
        _userKnobsBefore = userKnobNames(node);
        if (roto) {
            _shapesBefore = shapesOf(roto);
            setShapes(roto, {}, &_shapeFollowers);
        }
    }
    // A record that cannot be read whole (a track whose plug-in makes no node, an instance that refuses its values)
    // leaves the node as it was: its own values, tracks, shapes and instances. The caller reports the failure and
    // keeps no step.
    const auto giveBack = [&](bool loaded) {
        if (loaded && !_oldSerialization.empty() && _oldSerialization.front()) load(node, *_oldSerialization.front());
        if (tracker) setTracks(tracker, _tracksBefore);
        if (roto) setShapes(roto, _shapesBefore, &_shapeFollowers);
        if (panel) panel->removeInstances(getListAsShared(_newChildren));
    };
    if (panel && !_firstRedoCalled) {
        for (const auto& instance : panel->getInstances()) _oldChildren.push_back(instance.first);
        // An instance's keyframes go on the time line while it is selected in the open panel, as the panel puts any
        // instance's: one marked here would stay marked unselected, and after undo took it away.
        try {
            for (auto it = std::next(_newSerializations.begin()); it != _newSerializations.end(); ++it) {
                if (!*it) continue;
                const NodePtr child = panel->createNewInstance(false);
                if (!child) continue;
                // A closed panel lists no instance made meanwhile on its own: this one joins the table at once.
                panel->addRow(child);
                // Listed before it is read, so that one that fails leaves with the others.
                _newChildren.push_back(child);
                child->loadKnobs(**it);
            }
        } catch (...) {
            giveBack(false);
            throw;
        }
    }
    if (_firstRedoCalled) {
        const NodeSerialization presets =
            keepsItems ? withoutItems(*_newSerializations.front()) : *_newSerializations.front();
        load(node, sinceLastStep(*item, presets, *_oldSerialization.front()));
    } else {
        try {
            load(node, *_newSerializations.front());
        } catch (...) {
            giveBack(true);
            throw;
        }
        _given = stateOf(*item);
    }
    if (tracker) {
        if (!_firstRedoCalled) tracker->getAllMarkers(&_tracksLoaded);
        setTracks(tracker, withItemsAddedSince(without(_tracksLoaded, _tracksGone), tracksNow, _tracksBefore));
        _tracksGone = _firstRedoCalled ? takenAwaySince(_tracksBefore, tracksNow) : std::vector<TrackMarkerPtr>();
    }
    if (roto) {
        if (!_firstRedoCalled) _shapesLoaded = shapesOf(roto);
        setShapes(roto, withItemsAddedSince(without(_shapesLoaded, _shapesGone), shapesNow, _shapesBefore),
                  &_shapeFollowers);
        _shapesGone = _firstRedoCalled ? takenAwaySince(_shapesBefore, shapesNow) : std::vector<RotoItemPtr>();
    }
    if (!_firstRedoCalled) {
        for (const std::string& name : userKnobNames(node)) {
            if (std::find(_userKnobsBefore.begin(), _userKnobsBefore.end(), name) == _userKnobsBefore.end())
                _userKnobsAdded.push_back(name);
        }
    }
    // The steps made on the parameters that the undo took away reach those made now in their place.
    std::vector<KnobIWPtr> made;
    for (std::size_t i = 0; i < _userKnobsAdded.size(); ++i) {
        const std::string& name = _userKnobsAdded[i];
        const bool there = std::find(userKnobsNow.begin(), userKnobsNow.end(), name) != userKnobsNow.end();
        const KnobIPtr knob = there ? KnobIPtr() : node->getKnobByName(name);
        made.push_back(knob);
        if (i < _userKnobsMade.size()) KnobGuiRef::noteMadeAgain(_userKnobsMade[i], knob);
    }
    _userKnobsMade = std::move(made);
    // The user parameters that the presets brought get their rows in the panel, as those made in its dialog do.
    if (!_userKnobsAdded.empty()) {
        if (DockablePanel* settings = item->getSettingsPanel()) settings->recreateUserKnobs(true);
    }
    if (panel) {
        panel->removeInstances(getListAsShared(_oldChildren));
        if (_firstRedoCalled) panel->addInstances(getListAsShared(_newChildren));
    }
    _firstRedoCalled = true;
    _isRedone = true;
}

void LoadNodePresetsCommand::undo() {
    const NodeGuiPtr item = _node.lock();
    const NodePtr node = item ? item->getNode() : nullptr;
    setText(tr("Load presets"));
    if (!node || _oldSerialization.empty() || !_oldSerialization.front()) return;
    // The captured state's links and expressions come back with its values.
    load(node, sinceLastStep(*item, *_oldSerialization.front(), *_given));
    if (const TrackerContextPtr tracker = node->getTrackerContext()) {
        const std::vector<TrackMarkerPtr> now = tracksOf(tracker);
        setTracks(tracker, withItemsAddedSince(without(_tracksBefore, _tracksGone), now, _tracksLoaded));
        _tracksGone = takenAwaySince(_tracksLoaded, now);
    }
    if (const RotoContextPtr roto = node->getRotoContext(); baseLayerOf(roto)) {
        const std::vector<RotoItemPtr> now = shapesOf(roto);
        setShapes(roto, withItemsAddedSince(without(_shapesBefore, _shapesGone), now, _shapesLoaded), &_shapeFollowers);
        _shapesGone = takenAwaySince(_shapesLoaded, now);
    }
    // The user parameters that the presets brought go, the ones made last first, so that a page goes after what it
    // holds.
    bool removed = false;
    const EffectInstancePtr effect = node->getEffectInstance();
    // Only the very parameters that the redo made: one that the user removed and another made since under its name
    // is not the presets'.
    for (std::size_t i = _userKnobsAdded.size(); effect && i-- > 0;) {
        const KnobIPtr knob = node->getKnobByName(_userKnobsAdded[i]);
        if (!knob || !knob->isUserKnob()) continue;
        if (i < _userKnobsMade.size() && _userKnobsMade[i].lock() != knob) continue;
        // A page or group that holds a parameter that the load did not make stays, with it.
        if (const auto* container = dynamic_cast<const KnobContainer*>(knob.get())) {
            const KnobsVec children = container->getChildren();
            const bool holdsOther = std::any_of(children.begin(), children.end(), [&](const KnobIPtr& child) {
                return std::none_of(_userKnobsMade.begin(), _userKnobsMade.end(),
                                    [&](const KnobIWPtr& made) { return made.lock() == child; });
            });
            if (holdsOther) continue;
        }
        effect->deleteKnob(knob.get(), true);
        removed = true;
    }
    if (removed) {
        if (DockablePanel* settings = item->getSettingsPanel()) settings->recreateUserKnobs(true);
    }
    if (const std::shared_ptr<MultiInstancePanel> panel = item->getMultiInstancePanel()) {
        panel->removeInstances(getListAsShared(_newChildren));
        panel->addInstances(getListAsShared(_oldChildren));
    }
    _isRedone = false;
}

}  // namespace Ombrix
