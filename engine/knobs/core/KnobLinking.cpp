// Links between parameters: masters, aliases and listeners.

#include <functional>
#include <set>

#include "engine/knobs/core/KnobHolder.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/knobs/core/KnobLinks.h"
#include "engine/knobs/expression/KnobExpressions.h"
#include "engine/knobs/types/KnobColor.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/knobs/types/KnobInt.h"

namespace Ombrix {
namespace {

// Int, double and color parameters count as one family, so a link may join two of them although
// their type names differ.
bool isNumeric(const KnobI& knob) {
    const std::string& type = knob.typeName();
    return type == KnobInt::typeNameStatic() || type == KnobDouble::typeNameStatic() ||
           type == KnobColor::typeNameStatic();
}

/// Whether the chain of masters that starts at `link` passes through `knob`, in `dimension` unless that is -1.
bool leadsTo(std::pair<int, KnobIPtr> link, const KnobI* knob, int dimension) {
    // The starting link is tested too, before its own master is looked up. The walk ends where
    // getMaster gives null, and it can end because slaveToInternal refuses each link that would
    // close a loop. If A's x follows B's y, a request to link B's y to A's x goes from (x, A) to
    // (y, B) and answers true.
    for (; link.second; link = link.second->getMaster(link.first)) {
        if (link.second.get() == knob && (dimension == -1 || link.first == dimension)) return true;
    }
    return false;
}

bool isLinkedTo(const KnobI& knob, const KnobIPtr& master) {
    for (int i = 0; i < knob.getDimension(); ++i) {
        if (knob.getMaster(i).second == master) return true;
    }
    return false;
}

/// Connects or disconnects the keyframe signals, as the links between the two now require.
void updateFollowing(const KnobI& slave, const KnobIPtr& master) {
    // Signals are connected once per pair of parameters, not per dimension. If x and y both follow
    // the same master and x is unlinked, isLinkedTo still finds y and the connection stays. The
    // stored links must therefore be changed before this is called.
    const KnobSignalSlotHandlerPtr handler = slave.getSignalSlotHandler();
    const KnobSignalSlotHandlerPtr masterHandler = master->getSignalSlotHandler();
    if (!handler || !masterHandler) return;
    if (isLinkedTo(slave, master)) {
        handler->follow(*masterHandler);
    } else {
        handler->stopFollowing(*masterHandler);
    }
}

}  // namespace

// A null on either side answers false. Outside the numeric family the type names must be equal.
bool KnobI::areTypesCompatibleForSlave(const KnobI* a, const KnobI* b) {
    return a && b && (a->typeName() == b->typeName() || (isNumeric(*a) && isNumeric(*b)));
}

// Answers false, with nothing changed, when the link is refused. The internal reason makes
// slaveToInternal emit knobSlaved.
bool KnobI::slaveTo(int dimension, const KnobIPtr& other, int otherDimension, bool ignoreMasterPersistence) {
    return slaveToInternal(dimension, other, otherDimension, eValueChangedReasonOmbrixInternalEdited,
                           ignoreMasterPersistence);
}

// With the user's reason no knobSlaved signal is emitted, and a refusal goes unreported.
void KnobI::onKnobSlavedTo(int dimension, const KnobIPtr& other, int otherDimension) {
    slaveToInternal(dimension, other, otherDimension, eValueChangedReasonUserEdited, false);
}

bool KnobI::slaveToInternal(int dimension, const KnobIPtr& other, int otherDimension, ValueChangedReasonEnum reason,
                            bool ignoreMasterPersistence) {
    if (!other || !isValidDimension(dimension) || !other->isValidDimension(otherDimension)) return false;
    // Must run before the link is stored, since a loop would leave leadsTo and other walks along
    // the masters without an end. The check is per dimension: x of a parameter may follow its own
    // y as long as y does not lead back to x.
    if (leadsTo({otherDimension, other}, this, dimension)) return false;
    // Fails while the dimension has a living master, so a caller that wants to replace a master
    // calls unSlave first. Everything below relies on the link being in place.
    if (!_links->setMaster(dimension, other, otherDimension, ignoreMasterPersistence)) return false;
    KnobHolder::onParameterReadsChanged();

    updateFollowing(*this, other);
    // A parameter copies nothing from itself, so a link between two of its dimensions always counts as a change.
    const bool changed = cloneAndCheckIfChanged(other.get(), dimension, otherDimension) || other.get() == this;
    // A button stays enabled when linked and is made persistent instead. For other types the
    // linked dimension is disabled until unSlaveInternal enables it again.
    if (isButton()) {
        setIsPersistent(true);
    } else {
        setEnabled(dimension, false);
    }
    if (reason == eValueChangedReasonOmbrixInternalEdited) notify(&KnobSignalSlotHandler::knobSlaved, dimension, true);
    // The reverse side of the link: the master records this parameter as a listener by link, not
    // by expression. addListener also tells this parameter's holder, which is why onKnobSlaved is
    // not called here as it is in unSlaveInternal.
    other->addListener(false, dimension, otherDimension, shared_from_this());
    if (KnobHolder* holder = getHolder()) holder->onSavedStateEdited(this);
    // When the copy altered nothing there is no new value to evaluate, but whether the parameter
    // counts as modified may still have to be worked out again.
    if (changed) {
        evaluateValueChange(dimension, getCurrentTime(), ViewSpec(0), reason);
    } else {
        computeHasModifications();
    }
    return true;
}

// With copyState the dimension takes over the master's state as it leaves; without it, the
// dimension falls back to what it holds itself.
void KnobI::unSlave(int dimension, bool copyState) {
    unSlaveInternal(dimension, eValueChangedReasonOmbrixInternalEdited, copyState);
}

void KnobI::unSlaveKeepingOwnValue(int dimension) {
    // Without this test a dimension that has no master would still be evaluated below, as unSlave
    // returns silently in that case.
    if (!isSlave(dimension)) return;
    unSlave(dimension, false);
    // The dimension showed and rendered the master's value; from now on it gives its own, which its widget and
    // its node have not seen yet.
    evaluateValueChange(dimension, getCurrentTime(), ViewSpec(0), eValueChangedReasonOmbrixInternalEdited);
}

// Mirrors onKnobSlavedTo: the user's reason suppresses knobSlaved. The master's state is copied.
void KnobI::onKnobUnSlaved(int dimension) {
    unSlaveInternal(dimension, eValueChangedReasonUserEdited, true);
}

void KnobI::unSlaveInternal(int dimension, ValueChangedReasonEnum reason, bool copyState) {
    // The pair is taken before the link is cleared: it keeps the master alive and remembers its
    // dimension for the listener removal and the copy below.
    const auto [masterDimension, master] = getMaster(dimension);
    if (!master) return;

    // Has to precede updateFollowing, which would otherwise still find this link and keep the
    // signals connected.
    _links->resetMaster(dimension);
    updateFollowing(*this, master);
    master->removeListener(this, dimension);
    setEnabled(dimension, true);
    // The copy is skipped altogether unless copyState asks for it. A link within one parameter
    // counts as a change either way, as it does when linking.
    const bool changed =
        (copyState && cloneAndCheckIfChanged(master.get(), dimension, masterDimension)) || master.get() == this;
    if (reason == eValueChangedReasonOmbrixInternalEdited) notify(&KnobSignalSlotHandler::knobSlaved, dimension, false);
    if (KnobHolder* holder = getHolder()) {
        holder->onKnobSlaved(shared_from_this(), master, dimension, false);
        holder->onSavedStateEdited(this);
    }
    if (changed) {
        evaluateValueChange(dimension, getCurrentTime(), ViewSpec(0), reason);
    } else {
        computeHasModifications();
        checkAnimationLevel(ViewSpec::all(), dimension);
    }
}

bool KnobI::isSlave(int dimension) const {
    return getMaster(dimension).second != nullptr;
}

std::pair<int, KnobIPtr> KnobI::getMaster(int dimension) const {
    // An invalid dimension and a parameter for which readsStoredValues() holds both look unlinked.
    // isSlave then answers false, unSlave does nothing, and leadsTo ends its walk there.
    if (!isValidDimension(dimension) || readsStoredValues()) return {-1, nullptr};
    return _links->master(dimension);
}

bool KnobI::isMastersPersistenceIgnored() const {
    return _links->isPersistenceIgnored();
}

bool KnobI::setKnobAsAliasOfThis(const KnobIPtr& master, bool doAlias) {
    // Stricter than areTypesCompatibleForSlave: an int and a double may be linked but not aliased,
    // and the dimension counts must match because dimension i is tied to dimension i.
    if (!master || master->getDimension() != getDimension() || master->typeName() != typeName()) return false;
    for (int i = 0; doAlias && i < getDimension(); ++i) {
        // The -1 refuses a chain that reaches this parameter in whichever dimension, so it cannot
        // be an alias of itself either. All dimensions are checked before the first link is
        // touched, so a refusal leaves the old links as they were.
        if (leadsTo({i, master}, this, -1)) return false;
    }

    if (doAlias) master->onKnobAboutToAlias(shared_from_this());
    {
        const ScopedChanges changes(getHolder());
        for (int i = 0; i < getDimension(); ++i) {
            // Runs in both directions: it undoes the alias when doAlias is false, and otherwise
            // frees the dimension, as slaveTo refuses one that still has a master. The old
            // master's state is not copied.
            unSlave(i, false);
            if (doAlias) slaveTo(i, master, i);
            // Names travel the other way from values: the master takes on this parameter's
            // dimension names.
            master->setDimensionName(i, getDimensionName(i));
        }
        handleSignalSlotsForAliasLink(master, doAlias);
    }
    _links->setAliasMaster(doAlias ? master : nullptr);
    return true;
}

KnobIPtr KnobI::getAliasMaster() const {
    return _links->aliasMaster();
}

// Called on the parameter that is read. slaveToInternal uses it for links; for an expression, the
// dependency is recorded on the listener's side as well.
void KnobI::addListener(bool isExpression, int listenerDimension, int listenedDimension, const KnobIPtr& listener) {
    if (!listener || !listener->isValidDimension(listenerDimension)) return;
    KnobHolder::onParameterReadsChanged();
    // A dimension out of range is stored as -1, which stands for all dimensions.
    if (!isValidDimension(listenedDimension)) listenedDimension = -1;
    const KnobIPtr self = shared_from_this();
    // The listener's expressions are asked first. If they turn the dependency down, this side
    // registers nothing and no holder is told.
    if (isExpression && !listener->_expressions->addDependency(listenerDimension, self, listenedDimension)) return;
    _links->addListener(listener, listenerDimension, isExpression, listenedDimension);
    if (KnobHolder* holder = listener->getHolder()) holder->onKnobSlaved(listener, self, listenerDimension, true);
}

void KnobI::removeListener(KnobI* listener, int listenerDimension) {
    if (listener && listener->isValidDimension(listenerDimension)) {
        // Drops just the reading by link; a reading by expression of the same dimension stays
        // registered.
        _links->removeListener(*listener, listenerDimension, false);
    }
}

void KnobI::getListeners(ListenerDimsMap& listeners) const {
    listeners.clear();
    for (const KnobLinks::Listener& listener : _links->listeners()) {
        std::vector<ListenerDim>& dimensions = listeners[listener.knob];
        for (const auto& [byLink, byExpression] : listener.dimensions) {
            // One entry per listener dimension, in order, so the index is the dimension. A link
            // takes precedence: with a link to 2 and an expression on 0 the entry is {false, true,
            // 2}. A dimension that reads nothing gives {false, false, -1}.
            dimensions.push_back(
                {byExpression && !byLink, byLink || byExpression, byLink.value_or(byExpression.value_or(-1))});
        }
    }
}

bool KnobI::readsOtherParameters() const {
    for (int i = 0; i < getDimension(); ++i) {
        if (hasExpression(i) || getMaster(i).second) return true;
    }
    return false;
}

// Walks links and expressions transitively, calling the visitor once per parameter until it
// answers true; that answer is the result. The starting parameter is not marked as visited, so the
// visitor sees it only if something it reads leads back to it.
bool KnobI::visitParametersRead(const std::function<bool(const KnobI& knob, const NodePtr& node)>& visitor) const {
    if (!readsOtherParameters()) return false;

    std::set<KnobIPtr> visited;
    // Plain pointers suffice here because `visited` holds a strong reference to each parameter
    // pushed later.
    std::vector<const KnobI*> pending{this};
    bool stopped = false;
    const auto visit = [&](const KnobIPtr& knob) {
        // Dependencies that have died come in as null. The test on `visited` also ends the walk
        // when expressions refer to each other in a circle.
        if (stopped || !knob || !visited.insert(knob).second) return;
        // A roto shape's parameter belongs to no node, but what its own links and expressions read is read too.
        const KnobHolder* holder = knob->getHolder();
        const NodePtr node = holder ? holder->getOwnerNode() : nullptr;
        stopped = visitor(*knob, node);
        pending.push_back(knob.get());
    };
    while (!pending.empty() && !stopped) {
        const KnobI& knob = *pending.back();
        pending.pop_back();
        for (int i = 0; i < knob.getDimension() && !stopped; ++i) {
            ExpressionDependencies dependencies;
            knob.getExpressionDependencies(i, dependencies);
            for (const auto& dependency : dependencies) visit(dependency.first.lock());
            visit(knob.getMaster(i).second);
        }
    }
    return stopped;
}

void KnobI::getAllExpressionDependenciesRecursive(std::set<NodePtr>& nodes) const {
    // Answering false each time makes the walk cover everything. Nodes are added to what the set
    // already holds.
    visitParametersRead([&](const KnobI&, const NodePtr& node) {
        if (node) nodes.insert(node);
        return false;
    });
}

bool KnobI::readsParametersHeldBack() const {
    // Stops at the first parameter read whose holder cannot take values now. Parameters without a
    // holder do not count.
    return visitParametersRead([](const KnobI& knob, const NodePtr&) {
        const KnobHolder* holder = knob.getHolder();
        return holder && !holder->isSetValueCurrentlyPossible();
    });
}

}  // namespace Ombrix
