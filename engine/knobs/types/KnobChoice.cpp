#include "engine/knobs/types/KnobChoice.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>

#include "engine/base/threading/MainThread.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/knobs/value/ValueChangesBlocker.h"

namespace Ombrix {

namespace {

void labelByIdIfUnlabelled(ChoiceOption& option) {
    if (option.label.empty()) option.label = option.id;
}

bool isIndexOf(const std::vector<ChoiceOption>& entries, int index) {
    return index >= 0 && index < static_cast<int>(entries.size());
}

}  // namespace

KnobChoice::KnobChoice(KnobHolder* holder, const std::string& label, int dimension, bool declaredByPlugin)
    : KnobIntBase(holder, label, dimension, declaredByPlugin) {}

const std::string& KnobChoice::typeNameStatic() {
    static const std::string name = "Choice";
    return name;
}

bool KnobChoice::populateChoices(std::vector<ChoiceOption> entries) {
    std::for_each(entries.begin(), entries.end(), labelByIdIfUnlabelled);
    {
        const std::lock_guard lock(_entriesMutex);
        _entries = std::move(entries);
    }
    onEntriesChanged();
    Q_EMIT populated();
    return true;
}

void KnobChoice::resetChoices() {
    {
        const std::lock_guard lock(_entriesMutex);
        _entries.clear();
    }
    onEntriesChanged();
    Q_EMIT entriesReset();
}

void KnobChoice::appendChoice(const ChoiceOption& option) {
    {
        const std::lock_guard lock(_entriesMutex);
        labelByIdIfUnlabelled(_entries.emplace_back(option));
    }
    onEntriesChanged();
    Q_EMIT entryAppended();
}

void KnobChoice::onEntriesChanged() {
    findAndSetOldChoice();
    notify(&KnobSignalSlotHandler::helpChanged);
}

void KnobChoice::findAndSetOldChoice() {
    std::string id;
    {
        const std::lock_guard lock(_entriesMutex);
        id = _activeEntry.id;
    }
    if (id.empty()) return;
    const int index = activateMatch(id);

    // The value follows its option; where the option is not offered it goes back to the index that it left for the
    // first of these moves, so that a menu filled back, as at the undo of a new connection, gives back its value.
    // A value set since, by anyone, is a new choice. On the main thread, the value is the one shown, also one that a
    // refill during a render left waiting for its end.
    std::optional<ShownValuesScope> shown;
    if (isMainThread()) shown.emplace();
    const int current = getRawValue(0);
    shown.reset();
    if (_followedFrom && _followedFrom->placed != current) _followedFrom.reset();
    const int chosen = _followedFrom ? _followedFrom->chosen : current;
    const int target = index >= 0 ? index : chosen;
    if (target == current) return;
    if (target == chosen) {
        _followedFrom.reset();
    } else {
        _followedFrom = FollowedFrom{chosen, target};
    }

    {
        const std::lock_guard lock(_entriesMutex);
        _keptGoneAt = index >= 0 ? std::nullopt : std::optional(target);
    }
    const ScopedChanges changes(getHolder());
    const ValueChangesBlocker silence(*this);
    setValue(target, ViewSpec::all(), 0, /*turnOffAutoKeying=*/true);
}

int KnobChoice::activateMatch(const std::string& id) {
    const std::lock_guard lock(_entriesMutex);
    return choiceMatch(id, _entries, &_activeEntry);
}

bool KnobChoice::activateIndex(int index) const {
    const std::lock_guard lock(_entriesMutex);
    if (!isIndexOf(_entries, index)) return false;
    _activeEntry = _entries[index];
    return true;
}

std::vector<ChoiceOption> KnobChoice::getEntries_mt_safe() const {
    const std::lock_guard lock(_entriesMutex);
    return _entries;
}

int KnobChoice::getNumEntries() const {
    const std::lock_guard lock(_entriesMutex);
    return static_cast<int>(_entries.size());
}

ChoiceOption KnobChoice::getEntry(int index) const {
    const std::lock_guard lock(_entriesMutex);
    if (!isIndexOf(_entries, index)) throw std::runtime_error("KnobChoice::getEntry: index out of range");
    return _entries[index];
}

template <typename Result>
Result KnobChoice::readActiveEntry(Result (*read)(const ChoiceOption&)) const {
    if (const auto master = std::dynamic_pointer_cast<KnobChoice>(getMaster(0).second)) {
        return master->readActiveEntry(read);
    }
    std::unique_lock lock(_entriesMutex);
    if (_activeEntry.id.empty()) {
        lock.unlock();
        if (!activateIndex(getValue())) return read(ChoiceOption());
        lock.lock();
    }
    return read(_activeEntry);
}

ChoiceOption KnobChoice::getActiveEntry() const {
    return readActiveEntry<ChoiceOption>([](const ChoiceOption& entry) { return entry; });
}

std::string KnobChoice::getActiveEntryID() const {
    return readActiveEntry<std::string>([](const ChoiceOption& entry) { return entry.id; });
}

void KnobChoice::setActiveEntry(const ChoiceOption& option) {
    const std::lock_guard lock(_entriesMutex);
    _activeEntry = option;
}

void KnobChoice::setDefaultEntry(const ChoiceOption& option) {
    const std::lock_guard lock(_entriesMutex);
    _defaultEntry = option;
    _activeEntry = option;
}

int KnobChoice::valueForDefault(int /*dimension*/, const int& defaultValue) const {
    const std::lock_guard lock(_entriesMutex);
    if (_defaultEntry.id.empty()) return defaultValue;
    const auto found = std::find_if(_entries.begin(), _entries.end(),
                                    [&](const ChoiceOption& o) { return o.id == _defaultEntry.id; });
    return found == _entries.end() ? defaultValue : static_cast<int>(found - _entries.begin());
}

// An option that the menu no longer offers, or another than a default option that it lacks, is a choice of its own
// whatever index the value keeps: a reset, or a file that left the menu out, would trade it for another option.
bool KnobChoice::hasModificationsVirtual(int /*dimension*/) const {
    const std::lock_guard lock(_entriesMutex);
    if (_activeEntry.id.empty() || _activeEntry.id == _defaultEntry.id) return false;
    return !_defaultEntry.id.empty() ||
           std::none_of(_entries.begin(), _entries.end(), [&](const auto& o) { return o.id == _activeEntry.id; });
}

// A menu that lacks the default option now selects it once it offers it. Without one, a reset stands on the option at
// the default index, also when the value was kept there for an option that has gone and so does not change.
void KnobChoice::resetExtraToDefaultValue(int dimension) {
    const int index = getDefaultValue(dimension);
    // A reset is a new choice, also onto the index where a refill left the menu: no earlier place is given back.
    _followedFrom.reset();
    const std::lock_guard lock(_entriesMutex);
    _keptGoneAt.reset();
    // Named at once, so that a refill before any read follows it.
    _activeEntry = !_defaultEntry.id.empty() || !isIndexOf(_entries, index) ? _defaultEntry : _entries[index];
}

bool KnobChoice::isActiveEntryPresentInEntries() const {
    const std::lock_guard lock(_entriesMutex);
    return _activeEntry.id.empty() ||
           std::any_of(_entries.begin(), _entries.end(), [&](const auto& o) { return o.id == _activeEntry.id; });
}

SetValueResultEnum KnobChoice::setValueFromID(const std::string& id, int dimension, bool turnOffAutoKeying) {
    const int index = isValidDimension(dimension) ? activateMatch(id) : -1;
    return index < 0 ? eSetValueResultUnchanged : setValue(index, ViewIdx(0), dimension, turnOffAutoKeying);
}

void KnobChoice::setDefaultValueFromID(const std::string& id, int dimension) {
    setDefaultValue(indexOfDefault(id), dimension);
}

void KnobChoice::setDefaultValueFromIDWithoutApplying(const std::string& id, int dimension) {
    setDefaultValueWithoutApplying(indexOfDefault(id), dimension);
}

int KnobChoice::indexOfDefault(const std::string& id) const {
    const int index = choiceMatch(id, getEntries_mt_safe());
    if (index < 0) throw std::runtime_error("KnobChoice::setDefaultValueFromLabel: unknown label " + id);
    return index;
}

int KnobChoice::choiceRestorationId(KnobChoice* saved, const std::string& optionID) {
    const int savedIndex = saved->getValue();
    const std::lock_guard lock(_entriesMutex);
    if (isIndexOf(_entries, savedIndex) && _entries[savedIndex].id == optionID) return savedIndex;
    return choiceMatch(optionID, _entries, &_activeEntry);
}

void KnobChoice::choiceRestoration(KnobChoice* saved, const std::string& optionID, int index) {
    if (index >= getNumEntries()) return;

    clone(saved);
    setSecret(saved->getIsSecret());
    if (saved->getDimension() == getDimension()) {
        for (int i = 0; i < getDimension(); ++i) setEnabled(i, saved->isEnabled(i));
    }

    if (activateIndex(index)) {
        setValue(index, ViewSpec::all(), 0, /*turnOffAutoKeying=*/true);
    } else {
        const std::lock_guard lock(_entriesMutex);
        _activeEntry.id = optionID;
    }
}

std::string KnobChoice::getHintToolTipFull() const {
    return choiceToolTip(getHintToolTip(), getEntries_mt_safe(), isHintInMarkdown());
}

void KnobChoice::onKnobAboutToAlias(const KnobIPtr& slave) {
    if (const auto choice = std::dynamic_pointer_cast<KnobChoice>(slave)) populateChoices(choice->getEntries_mt_safe());
}

// The options flow against the value: the parameter that became an alias is the one whose owner fills the menu.
void KnobChoice::handleSignalSlotsForAliasLink(const KnobIPtr& master, bool doAlias) {
    for (const QMetaObject::Connection& connection : std::exchange(_aliasConnections, {})) disconnect(connection);

    KnobChoice* const mirror = dynamic_cast<KnobChoice*>(master.get());
    if (!doAlias || !mirror) return;
    const auto copyEntries = [mirror, source = weak_from_this()] {
        if (const KnobIPtr knob = source.lock()) mirror->onKnobAboutToAlias(knob);
    };
    _aliasConnections = {connect(this, &KnobChoice::populated, mirror, copyEntries),
                         connect(this, &KnobChoice::entryAppended, mirror, copyEntries),
                         connect(this, &KnobChoice::entriesReset, mirror, &KnobChoice::resetChoices)};
}

void KnobChoice::onInternalValueChanged(int dimension, double time, ViewSpec /*view*/) {
    const int value = getValueAtTime(time, std::max(dimension, 0), ViewSpec::current(), true, /*byPassMaster=*/true);
    {
        const std::lock_guard lock(_entriesMutex);
        const bool keepsGone = _keptGoneAt == value;
        _keptGoneAt.reset();
        if (keepsGone) return;
    }
    activateIndex(value);
}

void KnobChoice::cloneExtraData(KnobI* other, int /*dimension*/, int /*otherDimension*/) {
    if (const auto* choice = dynamic_cast<KnobChoice*>(other)) setActiveEntry(choice->getActiveEntry());
}

void KnobChoice::cloneExtraData(KnobI* other, double /*offset*/, const OfxRangeD* /*range*/, int dimension,
                                int otherDimension) {
    cloneExtraData(other, dimension, otherDimension);
}

bool KnobChoice::cloneExtraDataAndCheckIfChanged(KnobI* other, int /*dimension*/, int /*otherDimension*/) {
    const auto* choice = dynamic_cast<KnobChoice*>(other);
    if (!choice) return false;
    ChoiceOption entry = choice->getActiveEntry();
    const std::lock_guard lock(_entriesMutex);
    if (entry.id == _activeEntry.id) return false;
    _activeEntry = std::move(entry);
    return true;
}

}  // namespace Ombrix
