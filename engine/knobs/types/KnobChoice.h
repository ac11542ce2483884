#pragma once

#include <QObject>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/knobs/types/ChoiceOption.h"
#include "engine/knobs/value/Knob.h"

namespace Ombrix {

/// A menu. The value is the index of the selected option, and follows that option silently when the list changes.
/// If the option vanishes it stays the active entry and the value keeps the index that was chosen, before the list
/// moved it. Options are changed on the main thread and may be read on any.
class KnobChoice : public QObject, public KnobIntBase {
    Q_OBJECT

public:
    KnobChoice(KnobHolder* holder, const std::string& label, int dimension, bool declaredByPlugin);

    static const std::string& typeNameStatic();
    const std::string& typeName() const override { return typeNameStatic(); }
    bool canAnimate() const override { return true; }
    CurveValueKind getCurveValueKind() const override { return eCurveValueKindChoice; }
    bool supportsInViewerContext() const override { return true; }

    /// Replaces the options. Always true.
    bool populateChoices(std::vector<ChoiceOption> entries);
    void resetChoices();
    void appendChoice(const ChoiceOption& option);

    std::vector<ChoiceOption> getEntries_mt_safe() const;
    int getNumEntries() const;
    /// Throws std::runtime_error for an index that names no option.
    ChoiceOption getEntry(int index) const;

    /// The selected option, the master's if the parameter is linked; empty if nothing was ever selected.
    ChoiceOption getActiveEntry() const;
    /// The id of that option, without a copy of the rest of it.
    std::string getActiveEntryID() const;
    /// Leaves the value alone.
    void setActiveEntry(const ChoiceOption& option);
    bool isActiveEntryPresentInEntries() const;
    /// The default is this option wherever the menu puts it, and the index given to the default value only when the
    /// menu lacks it. It becomes the active entry.
    void setDefaultEntry(const ChoiceOption& option);

    /// These find the option with choiceMatch(). Without a match the first changes nothing, and the other two throw
    /// std::runtime_error.
    SetValueResultEnum setValueFromID(const std::string& id, int dimension = 0, bool turnOffAutoKeying = false);
    void setDefaultValueFromID(const std::string& id, int dimension = 0);
    void setDefaultValueFromIDWithoutApplying(const std::string& id, int dimension = 0);

    /// Where the option that `saved` had selected under `optionID` is now, or -1.
    int choiceRestorationId(KnobChoice* saved, const std::string& optionID);
    /// Copies `saved` and selects the option at `index`. If there is none, `optionID` stays the active entry, and is
    /// selected when it appears.
    void choiceRestoration(KnobChoice* saved, const std::string& optionID, int index);

    /// The hint followed by the help of the options.
    std::string getHintToolTipFull() const;

    /// The menu offers to add an option.
    void setHostCanAddOptions(bool canAdd) { _hostCanAddOptions = canAdd; }
    bool getHostCanAddOptions() const { return _hostCanAddOptions; }

    /// The options are shown as sub-menus.
    void setCascading(bool cascading) { _cascading = cascading; }
    bool isCascading() const { return _cascading; }

Q_SIGNALS:
    void populated();
    void entriesReset();
    void entryAppended();

private:
    void onKnobAboutToAlias(const KnobIPtr& slave) override;
    void handleSignalSlotsForAliasLink(const KnobIPtr& master, bool doAlias) override;
    void onInternalValueChanged(int dimension, double time, ViewSpec view) override;
    void cloneExtraData(KnobI* other, int dimension, int otherDimension) override;
    void cloneExtraData(KnobI* other, double offset, const OfxRangeD* range, int dimension,
                        int otherDimension) override;
    bool cloneExtraDataAndCheckIfChanged(KnobI* other, int dimension, int otherDimension) override;
    int valueForDefault(int dimension, const int& defaultValue) const override;
    bool hasModificationsVirtual(int dimension) const override;
    void resetExtraToDefaultValue(int dimension) override;

    void onEntriesChanged();
    void findAndSetOldChoice();
    /// Makes the option that matches `id` the active entry and gives its index, or -1.
    int activateMatch(const std::string& id);
    /// Makes the option at `index` the active entry, if there is one.
    bool activateIndex(int index) const;
    /// What `read` gives of the active entry, found as getActiveEntry() finds it.
    template <typename Result>
    Result readActiveEntry(Result (*read)(const ChoiceOption&)) const;
    int indexOfDefault(const std::string& id) const;

    mutable std::mutex _entriesMutex;  // Guards the next three. Never held across a call out.
    std::vector<ChoiceOption> _entries;
    mutable ChoiceOption _activeEntry;
    ChoiceOption _defaultEntry;
    /// The value that the options moved away from, and where they put it. Main thread only.
    struct FollowedFrom {
        int chosen;
        int placed;
    };
    std::optional<FollowedFrom> _followedFrom;
    /// The index that a refill gave back to an option that has gone, until the value lands there: the option stays
    /// the active entry. Guarded by `_entriesMutex`.
    std::optional<int> _keptGoneAt;
    std::vector<QMetaObject::Connection> _aliasConnections;
    bool _hostCanAddOptions = false;
    bool _cascading = false;
};

}  // namespace Ombrix
