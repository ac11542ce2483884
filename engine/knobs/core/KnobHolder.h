#pragma once

#include <QObject>
#include <QSizeF>
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/EngineFwd.h"
#include "engine/base/Enums.h"
#include "engine/base/geometry/ViewIdx.h"

namespace Ombrix {

class ChangeBatch;
class DockablePanelI;

/// Where scripts find a node.
struct ScriptLocation {
    std::string appName;    ///< "app", "app1", ...
    std::string groupPath;  ///< the fully qualified name of the enclosing group; empty at top level
    std::string nodeName;

    /// The node's fully qualified name.
    std::string nodePath() const { return groupPath.empty() ? nodeName : groupPath + '.' + nodeName; }
};

/// An owner of parameters: an effect, the project, the preferences, a track, a scripted panel.
///
/// Changes are reported inside brackets. Closing any bracket runs the change handler for what is pending; closing the
/// outermost one evaluates, once. The holder lives on the main thread, where evaluations always run.
class KnobHolder : public QObject {
    Q_OBJECT

public:
    /// How a plug-in's edits are grouped into undo commands.
    enum MultipleParamsEditEnum {
        eMultipleParamsEditNone,
        eMultipleParamsEditNewCommand,  ///< the next edit opens a command
        eMultipleParamsEditAppend,      ///< edits join the open command
    };

    explicit KnobHolder(const AppInstancePtr& app);
    /// The copy shares the parameters, which keep `other` as their holder.
    KnobHolder(const KnobHolder& other);
    ~KnobHolder() override;

    // The parameter list

    /// Runs initializeKnobs. The changes that it makes are not reported.
    void initializeKnobsPublic();
    void setIsInitializingKnobs(bool initializing) { _initializingKnobs = initializing; }
    bool isInitializingKnobs() const { return _initializingKnobs; }
    /// These two ignore a parameter that is in the list already.
    void addKnob(const KnobIPtr& knob);
    void insertKnob(int index, const KnobIPtr& knob);
    void removeKnobFromList(const KnobI* knob);
    /// Detaches the parameter and its children from everything, and removes them.
    void deleteKnob(KnobI* knob, bool alsoDeleteGui);
    /// Main thread only.
    const KnobsVec& getKnobs() const { return _knobs; }
    KnobsVec getKnobs_mt_safe() const;
    KnobIPtr getKnobByName(const std::string& name) const;
    template <typename K>
    std::shared_ptr<K> getKnobByNameAndType(const std::string& name) const {
        return std::dynamic_pointer_cast<K>(getKnobByName(name));
    }
    KnobIPtr getOtherKnobByName(const std::string& name, const KnobI* caller) const;
    /// The position among the pages, or -1.
    int getPageIndex(const KnobPage* page) const;
    /// Only user parameters and pages move.
    bool moveKnobOneStepUp(KnobI* knob);
    bool moveKnobOneStepDown(KnobI* knob);

    void addKnobToViewerUI(const KnobIPtr& knob);
    bool isInViewerUIKnob(const KnobIPtr& knob) const;
    KnobsVec getViewerUIKnobs() const;

    // User parameters. When the name is taken, creation answers that parameter, or nothing if its type differs.

    KnobBoolPtr createBoolKnob(const std::string& name, const std::string& label, bool userKnob = true);
    KnobIntPtr createIntKnob(const std::string& name, const std::string& label, int dimension, bool userKnob = true);
    KnobDoublePtr createDoubleKnob(const std::string& name, const std::string& label, int dimension,
                                   bool userKnob = true);
    KnobColorPtr createColorKnob(const std::string& name, const std::string& label, int dimension,
                                 bool userKnob = true);
    KnobChoicePtr createChoiceKnob(const std::string& name, const std::string& label, bool userKnob = true);
    KnobStringPtr createStringKnob(const std::string& name, const std::string& label, bool userKnob = true);
    KnobFilePtr createFileKnob(const std::string& name, const std::string& label, bool userKnob = true);
    KnobOutputFilePtr createOuptutFileKnob(const std::string& name, const std::string& label, bool userKnob = true);
    KnobPathPtr createPathKnob(const std::string& name, const std::string& label, bool userKnob = true);
    KnobGroupPtr createGroupKnob(const std::string& name, const std::string& label, bool userKnob = true);
    KnobPagePtr createPageKnob(const std::string& name, const std::string& label, bool userKnob = true);
    KnobButtonPtr createButtonKnob(const std::string& name, const std::string& label, bool userKnob = true);
    KnobSeparatorPtr createSeparatorKnob(const std::string& name, const std::string& label, bool userKnob = true);
    KnobParametricPtr createParametricKnob(const std::string& name, const std::string& label, int curveCount,
                                           bool userKnob = true);
    /// The first user page, if any.
    KnobPagePtr getUserPageKnob() const;
    KnobPagePtr getOrCreateUserPageKnob();
    void getUserPages(std::list<KnobPage*>& pages) const;

    // The settings panel. Without one, nothing is recreated.

    void setPanelPointer(DockablePanelI* panel) { _panel = panel; }
    void discardPanelPointer() { _panel = nullptr; }
    DockablePanelI* getPanelPointer() const { return _panel; }
    void recreateKnobs(bool keepCurPageIndex);
    void recreateUserKnobs(bool keepCurPageIndex);

    // Change brackets; prefer ScopedChanges

    void beginChanges();
    /// True when a handler dealt with a change, or the work was passed to the main thread.
    bool endChanges(bool discardEvaluation = false);
    void appendValueChange(const KnobIPtr& knob, int dimension, bool refreshGui, double time, ViewSpec view,
                           ValueChangedReasonEnum originalReason, ValueChangedReasonEnum reason);
    /// Whether a bracket is open.
    bool isEvaluationBlocked() const;
    /// While changes are being delivered, holds `owner` (a shared pointer to this holder, say) until every delivery
    /// under way is over, then lets it go on the main thread once the caller is done. A render that serves events
    /// while a handler waits for it cannot let it go earlier. False, holding nothing, when no delivery is under way.
    bool keepAliveUntilChangesEnd(std::shared_ptr<void> owner);
    /// canSetValue(), as it was when the outermost open bracket began.
    bool isSetValueCurrentlyPossible() const;
    MultipleParamsEditEnum getMultipleParamsEditLevel() const;
    /// NewCommand opens a bracket and None closes it; they nest. Ignored in background mode.
    void setMultipleParamsEditLevel(MultipleParamsEditEnum level);
    /// Delivers what is pending, unless one of the holder's actions is running.
    void checkIfRenderNeeded();
    void incrHashAndEvaluate(bool isSignificant, bool refreshMetadata);
    /// Run the handlers one recursion level deeper. Value changes are ignored until the parameters are initialised.
    virtual bool onKnobValueChanged_public(KnobI* knob, ValueChangedReasonEnum reason, double time, ViewSpec view,
                                           bool originatedFromMainThread);
    void beginKnobsValuesChanged_public(ValueChangedReasonEnum reason);
    void endKnobsValuesChanged_public(ValueChangedReasonEnum reason);

    // All parameters at once

    /// Applies the sets that were deferred, in one bracket. True when one changed something.
    bool dequeueValuesSet();
    bool isDequeueingValuesSet() const { return _dequeueingValuesSet; }
    void setKnobsFrozen(bool frozen);
    bool areKnobsFrozen() const { return _frozen; }
    void refreshAfterTimeChange(bool isPlayback, double time);
    void refreshAfterTimeChangeOnlyKnobsWithTimeEvaluation(double time);
    void refreshInstanceSpecificKnobsOnly(bool isPlayback, double time);
    /// Links each parameter to its namesake. With `restore` the links exist already and only the state is recorded.
    void slaveAllKnobs(KnobHolder* other, bool restore);
    void unslaveAllKnobs();
    bool isSlave() const { return _allKnobsSlaved; }
    void restoreDefaultValues();
    bool getHasAnimation() const { return _hasAnimation; }
    void setHasAnimation(bool hasAnimation) { _hasAnimation = hasAnimation; }
    void updateHasAnimation();
    /// Whether a parameter without a holder whose expressions see this one (a roto item's) has ever been given an
    /// expression: the holder's hash changes must then clear that parameter's results too.
    bool getHasOwnedExpressions() const { return _hasOwnedExpressions; }
    void noteOwnedExpression() const { _hasOwnedExpressions = true; }
    /// Adds the nodes that the expressions and links of these parameters read, however indirectly. Any thread.
    void getAllExpressionDependenciesRecursive(std::set<NodePtr>& nodes) const;
    /// To be called whenever a parameter may start to read another one, or joins a holder: holders then look at
    /// their parameters again instead of trusting that none of them reads another.
    static void onParameterReadsChanged();

    void incrementRedrawNeededCounter() { _overlayRedrawNeeded = true; }
    /// Whether a redraw was asked for since the last call.
    bool checkIfOverlayRedrawNeeded() { return _overlayRedrawNeeded.exchange(false); }

    // What a subclass decides

    virtual bool representsProject() const { return false; }
    virtual bool allowsKnobAnimation() const { return true; }
    /// When false, changes made on other threads are delivered later, on the main thread.
    virtual bool canEndChangesOffMainThread() const { return false; }
    virtual bool isDoingInteractAction() const { return false; }
    /// When false, sets are deferred until dequeueValuesSet.
    virtual bool canSetValue() const { return true; }
    virtual void abortAnyEvaluation(bool /*keepOldestRender*/ = true) {}
    virtual void assertActionIsNotRecursive() const {}
    virtual void incrementRecursionLevel() {}
    virtual void decrementRecursionLevel() {}
    virtual int getRecursionLevel() const { return 0; }
    /// By default the timeline's frame.
    virtual double getCurrentTime() const;
    virtual ViewIdx getCurrentView() const { return ViewIdx(0); }
    /// Called when what the project saves of `knob` changed without a change that affects the image: a value of a
    /// parameter that asks for no render, an expression removed, a link undone.
    virtual void onSavedStateEdited(KnobI* /*knob*/) {}
    /// A dimension of `slave`, one of this holder's, starts or stops depending on `master`, by link or expression.
    virtual void onKnobSlaved(const KnobIPtr& /*slave*/, const KnobIPtr& /*master*/, int /*dimension*/,
                              bool /*isSlave*/) {}

    // The node. Effects answer these; the parameters know nothing else of it.

    virtual NodePtr getOwnerNode() const { return {}; }
    /// Only a holder with a location can have expressions. Any thread.
    virtual std::optional<ScriptLocation> getScriptLocation() const { return {}; }
    /// The script names of the group's active nodes, without the children of multi-instance nodes.
    virtual std::vector<std::string> getSiblingScriptNames() const { return {}; }
    /// The node's hash. Any thread.
    virtual std::uint64_t getRandomSeedHash() const { return 0; }
    virtual bool isDuringInputChangedAction() const { return false; }
    /// Makes new parameters attributes of the node's script object.
    virtual void declareKnobsToScripts() {}
    /// Removes the parameter's script attribute, and its overlay handle if it has one.
    virtual void onKnobDeleted(KnobI* /*knob*/) {}
    /// The holder of the parameters of one of the node's tracks, or null.
    virtual KnobHolder* findTrackByName(const std::string& /*scriptName*/) const { return nullptr; }

    // The application. These ask getApp(), and are neutral without one; a holder that stands alone may override them.

    /// Empty for the preferences, and once the instance is gone.
    AppInstancePtr getApp() const { return _app.lock(); }
    virtual bool hasApplication() const { return !_app.expired(); }
    virtual int getTimelineFrame() const;
    virtual bool isApplicationLoadingProject() const;
    virtual bool isApplicationCreatingPythonGroup() const;
    virtual bool isApplicationGuiFrozen() const;
    virtual bool isApplicationInBackground() const;
    virtual std::vector<std::string> getApplicationViewNames() const;
    /// What normalised coordinates are fractions of: the project's format in canonical units. Only nodes have it.
    virtual std::optional<QSizeF> getNormalizationSize() const;
    /// Keeps the application's list of parameters with an invalid expression.
    virtual void setKnobHasInvalidExpression(const KnobIPtr& knob, bool invalid);
    virtual void recheckApplicationExpressions();
    virtual void removeTimelineKeyframes(const std::list<int>& frames);
    virtual void logKnobError(const std::string& knobName, const QString& message);

Q_SIGNALS:
    void doEndChangesOnMainThread();
    void doEvaluateOnMainThread(bool significant, bool refreshMetadata);

public Q_SLOTS:
    void onDoEndChangesOnMainThreadTriggered();
    void onDoEvaluateOnMainThread(bool significant, bool refreshMetadata);

protected:
    virtual void initializeKnobs() = 0;
    /// True when the change was dealt with.
    virtual bool onKnobValueChanged(KnobI* /*knob*/, ValueChangedReasonEnum /*reason*/, double /*time*/,
                                    ViewSpec /*view*/, bool /*originatedFromMainThread*/) {
        return false;
    }
    virtual void beginKnobsValuesChanged(ValueChangedReasonEnum /*reason*/) {}
    virtual void endKnobsValuesChanged(ValueChangedReasonEnum /*reason*/) {}
    /// Called before the handlers of a change that affects the image. `knob` may be null.
    virtual void onSignificantEvaluateAboutToBeCalled(KnobI* /*knob*/) {}
    virtual void evaluate(bool /*isSignificant*/, bool /*refreshMetadata*/) {}
    virtual void refreshExtraStateAfterTimeChanged(bool /*isPlayback*/, double /*time*/) {}
    virtual void aboutToRestoreDefaultValues() {}
    /// `master` is null when unlinking.
    virtual void onAllKnobsSlaved(bool /*isSlave*/, KnobHolder* /*master*/) {}

private:
    friend class ChangeBatch;

    void connectToMainThread();
    KnobIPtr takeKnob(const KnobI* knob);
    bool moveKnobOneStep(KnobI* knob, bool up);

    AppInstanceWPtr _app;
    mutable std::mutex _knobListMutex;
    KnobsVec _knobs;
    /// The count of onParameterReadsChanged() at which none of the parameters read another; 0 when unknown.
    mutable std::atomic<std::uint64_t> _noReaderAsOf{0};
    std::vector<KnobIWPtr> _viewerUIKnobs;
    DockablePanelI* _panel = nullptr;
    const std::unique_ptr<ChangeBatch> _changes;
    std::atomic<bool> _initialized{false};
    std::atomic<bool> _initializingKnobs{false};
    std::atomic<bool> _allKnobsSlaved{false};
    std::atomic<bool> _dequeueingValuesSet{false};
    std::atomic<bool> _overlayRedrawNeeded{false};
    std::atomic<bool> _frozen{false};
    std::atomic<bool> _hasAnimation{false};
    mutable std::atomic<bool> _hasOwnedExpressions{false};
};

/// A holder that scripts know by name.
class NamedKnobHolder : public KnobHolder {
public:
    using KnobHolder::KnobHolder;

    virtual std::string getScriptName_mt_safe() const = 0;
    /// A track answers the script name of its tracker node, under which links to its parameters are saved.
    virtual std::string getTrackerScriptName() const { return {}; }
    /// Whether a project load finds this holder again by its script name, and so keeps the links of its parameters.
    virtual bool isFoundByScriptNameAtLoad() const { return true; }
};

/// A change bracket for the length of a scope. The holder may be null.
class ScopedChanges {
public:
    explicit ScopedChanges(KnobHolder* holder, bool discardEvaluation = false);
    /// Passes on what a change handler throws, unless another exception is on its way already.
    ~ScopedChanges() noexcept(false);
    ScopedChanges(const ScopedChanges&) = delete;
    ScopedChanges& operator=(const ScopedChanges&) = delete;

private:
    KnobHolder* const _holder;
    const bool _discardEvaluation;
    const int _exceptionsAtStart;
};

}  // namespace Ombrix
