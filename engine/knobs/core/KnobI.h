#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/EngineFwd.h"
#include "engine/animation/CurveOwner.h"
#include "engine/animation/KeyFrame.h"
#include "engine/base/Enums.h"
#include "engine/base/geometry/ViewIdx.h"
#include "engine/knobs/core/KnobAttributes.h"
#include "engine/knobs/core/KnobGuiI.h"

struct OfxRangeD;

namespace Ombrix {

namespace Transform {
struct Matrix3x3;
}

class KnobCurves;
struct ExpressionRecord;
class KnobExpressions;
class KnobLinks;
class KnobScriptOwnerI;
class StringAnimationManager;

/// Who asked for a keyframe edit.
enum CurveChangeReason {
    eCurveChangeReasonFromCurveEditor,
    eCurveChangeReasonFromDopeSheet,
    eCurveChangeReasonFromEngine,
};

/// A parameter of any type. Each dimension has one value, and may have a curve, an expression and a link to a master.
/// Views select nothing: they are only passed on.
///
/// A parameter always lives in a shared pointer. It is edited on one thread at a time, normally the main one, while
/// any thread reads. Unless an operation says otherwise, a dimension out of range changes nothing and reads as empty.
/// What depends on the value type is virtual; the rest is implemented here.
class KnobI : public OverlaySupport,
              public KnobAttributes,
              public CurveOwner,
              public std::enable_shared_from_this<KnobI> {
public:
    /// How one dimension of a listener depends on this parameter.
    struct ListenerDim {
        bool isExpression = false;
        bool isListening = false;
        int masterDimension = -1;  ///< -1 for all
    };
    using ListenerDimsMap = std::map<KnobIWPtr, std::vector<ListenerDim>, std::owner_less<KnobIWPtr>>;
    /// The parameters that an expression reads, each with the dimension read (-1 for all).
    using ExpressionDependencies = std::list<std::pair<KnobIWPtr, int>>;

    ~KnobI() override;
    KnobI(const KnobI&) = delete;
    KnobI& operator=(const KnobI&) = delete;

    // Type

    virtual const std::string& typeName() const = 0;
    virtual bool canAnimate() const = 0;
    virtual bool isTypePOD() const = 0;
    virtual bool isTypeCompatible(const KnobIPtr& other) const = 0;
    /// True for pages and groups, whose changes never ask for a render.
    virtual bool isContainer() const { return false; }
    /// True for buttons, which stay enabled while linked.
    virtual bool isButton() const { return false; }
    virtual bool supportsInViewerContext() const { return false; }
    /// True when the value depends on the frame even without animation.
    virtual bool evaluatesOnTimeChange() const { return false; }
    virtual bool getHasHostOverlayHandle() const { return false; }

    // Life

    /// Creates the signal handler and the curves, and names the dimensions x, y, z, w. The factory calls it once.
    /// Overrides call this first; colours then rename their dimensions and separators turn persistence off.
    virtual void populate();
    /// Detaches the parameter from listeners, masters, parent and scripts. Call KnobHolder::deleteKnob instead.
    void deleteKnob();
    KnobHolder* getHolder() const { return _holder; }
    void setHolder(KnobHolder* holder) { _holder = holder; }
    /// Where the expressions of a parameter that no holder owns find their node; null for the others. Set once,
    /// before the parameter is shared.
    const std::shared_ptr<const KnobScriptOwnerI>& getScriptOwner() const { return _scriptOwner; }
    void setScriptOwner(std::shared_ptr<const KnobScriptOwnerI> owner) { _scriptOwner = std::move(owner); }
    /// The holder's time (inside an expression, the time it is evaluated for) and view; 0 without application.
    double getCurrentTime() const;
    ViewIdx getCurrentView() const;
    /// Creates a copy on `otherHolder` that drives this parameter, through an alias or an expression. It goes into
    /// `group`, else `page`, else a node's user page; index -1 appends. Empty when the holder has no application or
    /// the name belongs to a parameter of another type.
    KnobIPtr createDuplicateOnHolder(KnobHolder* otherHolder, const KnobPagePtr& page, const KnobGroupPtr& group,
                                     int indexInParent, bool makeAlias, const std::string& newScriptName,
                                     const std::string& newLabel, const std::string& newToolTip, bool refreshParams,
                                     bool isUserKnob);

    // Name and hierarchy

    /// The script name becomes the script-friendly form of `name`, with a counter if the holder has it already.
    /// When the node has another attribute of that name, this throws std::runtime_error or writes to the error log.
    void setName(const std::string& name, bool throwExceptions = false);
    const std::string& getName() const { return _scriptName; }
    /// The name as it was given to setName.
    const std::string& getOriginalName() const { return _originalName; }
    void setParentKnob(const KnobIPtr& parent) { _parentKnob = parent; }
    KnobIPtr getParentKnob() const { return _parentKnob.lock(); }
    /// Leaves the parent page or group.
    void resetParent();
    /// The number of ancestors.
    int determineHierarchySize() const;
    KnobPagePtr getTopLevelPage() const;

    // Widget

    /// A widget replaced or let go leaves the edits that wait on its curves for a render to end, as a widget that goes
    /// does (`keepWaitingGuiCurves`): the next widget takes them (`takeWaitingGuiCurve`), and the parameter's curves
    /// follow them when the render ends.
    void setKnobGuiPointer(const KnobGuiIPtr& gui);
    KnobGuiIPtr getKnobGuiPointer() const;
    /// Called by a widget that is destroyed, with its curves: they are kept if it is still the parameter's widget.
    void keepWaitingGuiCurves(const std::weak_ptr<const void>& gui, const std::vector<CurvePtr>& curves);
    /// The curve that a widget left with edits waiting for the render to end, given over to a new widget; else empty.
    CurvePtr takeWaitingGuiCurve(int dimension);
    bool getAllDimensionVisible() const;
    bool shouldDrawOverlayInteract() const;
    void copyAnimationToClipboard() const;
    void setSecret(bool secret);
    void setSecretByDefault(bool secret);
    bool getIsSecret() const { return _secret; }
    bool getDefaultIsSecret() const { return _defaultSecret; }
    bool getIsSecretRecursive() const;

    // Defaults and modifications

    virtual void resetToDefaultValue(int dimension) = 0;
    virtual void resetToDefaultValueWithoutSecretNessAndEnabledNess(int dimension) = 0;
    virtual bool hasDefaultValueChanged(int dimension) const = 0;
    virtual void computeHasModifications() = 0;
    bool hasModifications() const;
    /// Throws std::invalid_argument for a dimension out of range.
    bool hasModifications(int dimension) const;
    /// Whether the project file needs the parameter. Recomputes the modification flags first.
    bool hasModificationsForSerialization();

    // Change notification. Dimension -1 means all.

    /// Reports a change to the holder, the widgets and the listeners. True when a change handler dealt with it.
    bool evaluateValueChange(int dimension, double time, ViewSpec view, ValueChangedReasonEnum reason);
    /// `originalReason` is that of the change that started a chain of refreshes.
    bool evaluateValueChangeInternal(int dimension, double time, ViewSpec view, ValueChangedReasonEnum reason,
                                     ValueChangedReasonEnum originalReason);
    /// Brings every parameter that depends on the dimension up to date, however indirectly, once each.
    void refreshListenersAfterValueChange(ViewSpec view, ValueChangedReasonEnum reason, int dimension);
    /// The holder's change bracket; prefer ScopedChanges.
    void beginChanges();
    void endChanges();
    /// While blocked, changes reach neither the holder's handler nor the listeners. Listeners catch up with the
    /// next change that is not blocked.
    void blockValueChanges() { ++_valueChangesBlockedCount; }
    void unblockValueChanges() { --_valueChangesBlockedCount; }
    bool isValueChangesBlocked() const { return _valueChangesBlockedCount > 0; }
    void blockListenersNotification() { ++_listenersNotificationBlockedCount; }
    void unblockListenersNotification() { --_listenersNotificationBlockedCount; }
    bool isListenersNotificationBlocked() const { return _listenersNotificationBlockedCount > 0; }
    /// Whether a change affects the image.
    void setEvaluateOnChange(bool evaluate);
    bool getEvaluateOnChange() const { return _evaluateOnChange; }
    virtual void onTimeChanged(bool isPlayback, double time) = 0;
    /// Applies the sets that were deferred during a render. True when one changed something.
    virtual bool dequeueValuesSet(bool disableEvaluation) = 0;

    // Copies. Dimension -1 means all common dimensions; `otherDimension` -1 means the same as `dimension`.

    virtual void clone(KnobI* other, int dimension = -1, int otherDimension = -1) = 0;
    virtual void clone(KnobI* other, double offset, const OfxRangeD* range, int dimension = -1,
                       int otherDimension = -1) = 0;
    void clone(const KnobIPtr& other, int dimension = -1, int otherDimension = -1) {
        clone(other.get(), dimension, otherDimension);
    }
    void clone(const KnobIPtr& other, double offset, const OfxRangeD* range, int dimension = -1,
               int otherDimension = -1) {
        clone(other.get(), offset, range, dimension, otherDimension);
    }
    virtual bool cloneAndCheckIfChanged(KnobI* other, int dimension = -1, int otherDimension = -1) = 0;
    virtual void cloneAndUpdateGui(KnobI* other, int dimension = -1, int otherDimension = -1) = 0;
    virtual void cloneDefaultValues(KnobI* other) = 0;

    // Values as numbers

    virtual double getRawCurveValueAt(double time, ViewSpec view, int dimension) const = 0;
    virtual double getValueAtWithExpression(double time, ViewSpec view, int dimension) const = 0;
    virtual double getDerivativeAtTime(double time, ViewSpec view, int dimension = 0) const = 0;
    virtual double getIntegrateFromTimeToTime(double time1, double time2, ViewSpec view, int dimension = 0) const = 0;

    // Animation. A linked dimension answers from its master.

    /// The curve that renders read; empty when the type cannot animate.
    CurvePtr getCurve(ViewSpec view, int dimension, bool byPassMaster = false) const;
    /// The widget's copy of it, which takes the edits made during a render; without a widget, the copy that one left
    /// with edits still waiting, else empty.
    CurvePtr getGuiCurve(ViewSpec view, int dimension, bool byPassMaster = false) const;
    const std::vector<CurvePtr>& getCurves() const;
    /// The texts of the keys, for the types that animate text. The keyframe edits below keep them in step.
    virtual StringAnimationManager* getStringAnimation() const { return nullptr; }
    bool isAnimated(int dimension, ViewSpec view = ViewSpec(0)) const;
    /// Whether some dimension has a key or an expression.
    bool hasAnimation() const;
    /// True when no dimension has an expression, a master or a key, so that every read gives the stored value. Reads
    /// ask this first, without touching the expressions, links and curves: the answer is kept while no curve anywhere
    /// gains its first key or loses its last and no link or expression comes or goes. False within a scope of shown
    /// values, whose reads take the widgets' curves. Any thread.
    bool readsStoredValues() const;
    void setAnimationEnabled(bool enabled);
    bool isAnimationEnabled() const;
    /// Throws std::invalid_argument for a dimension out of range.
    AnimationLevelEnum getAnimationLevel(int dimension) const;
    /// Recomputes the level at the timeline's frame; -1 for all dimensions.
    void checkAnimationLevel(ViewSpec view, int dimension);
    int getKeyFramesCount(ViewSpec view, int dimension) const;
    int getKeyFrameIndex(ViewSpec view, int dimension, double time) const;
    bool getKeyFrameTime(ViewSpec view, int index, int dimension, double* time) const;
    bool getFirstKeyFrameTime(ViewSpec view, int dimension, double* time) const;
    bool getLastKeyFrameTime(ViewSpec view, int dimension, double* time) const;
    bool getNearestKeyFrameTime(ViewSpec view, int dimension, double time, double* nearestTime) const;

    // Keyframe edits. They change the dimension's own curve, never a master's. While the holder takes no values they
    // change the widget's curve alone, if there is one. Those that answer false have changed nothing. Removing keys
    // and moving tangents throw std::invalid_argument for a dimension out of range.

    virtual bool onKeyFrameSet(double time, ViewSpec view, int dimension) = 0;
    virtual bool onKeyFrameSet(double time, ViewSpec view, const KeyFrame& key, int dimension) = 0;
    virtual bool setKeyFrame(const KeyFrame& key, ViewSpec view, int dimension, ValueChangedReasonEnum reason) = 0;
    /// Times without a key are skipped. `copyCurveValueFirst` stores the current value as the static one beforehand.
    void deleteValuesAtTime(CurveChangeReason reason, const std::list<double>& times, ViewSpec view, int dimension,
                            bool copyCurveValueFirst);
    void deleteValueAtTime(CurveChangeReason reason, double time, ViewSpec view, int dimension,
                           bool copyCurveValueFirst);
    void onKeyFrameRemoved(double time, ViewSpec view, int dimension, bool copyCurveValueFirst);
    /// Moves the keys at the times of `keys` as one set, and replaces each element by the moved key.
    bool moveValuesAtTime(CurveChangeReason reason, ViewSpec view, int dimension, double dt, double dv,
                          std::vector<KeyFrame>* keys);
    bool moveValueAtTime(CurveChangeReason reason, double time, ViewSpec view, int dimension, double dt, double dv,
                         KeyFrame* newKey);
    /// The same with a matrix that maps (time, value, 1), except that a key never lands on one that stays: the
    /// whole set is refused then, and false answered.
    bool transformValuesAtTime(CurveChangeReason reason, ViewSpec view, int dimension,
                               const Transform::Matrix3x3& matrix, std::vector<KeyFrame>* keys);
    bool transformValueAtTime(CurveChangeReason reason, double time, ViewSpec view, int dimension,
                              const Transform::Matrix3x3& matrix, KeyFrame* newKey);
    bool setInterpolationAtTime(CurveChangeReason reason, ViewSpec view, int dimension, double time,
                                KeyframeTypeEnum interpolation, KeyFrame* newKey);
    /// Makes the key free.
    bool moveDerivativesAtTime(CurveChangeReason reason, ViewSpec view, int dimension, double time, double left,
                               double right);
    /// Makes the key broken.
    bool moveDerivativeAtTime(CurveChangeReason reason, ViewSpec view, int dimension, double time, double derivative,
                              bool isLeft);
    /// Replaces the dimension's animation. Each key keeps the text that its value designates.
    void cloneCurve(ViewSpec view, int dimension, const Curve& curve);
    /// The value at the current time stays as the static value.
    void removeAnimationWithReason(ViewSpec view, int dimension, ValueChangedReasonEnum reason);
    void removeAnimation(ViewSpec view, int dimension);
    void onAnimationRemoved(ViewSpec view, int dimension);
    void deleteAnimationBeforeTime(double time, ViewSpec view, int dimension, ValueChangedReasonEnum reason);
    void deleteAnimationAfterTime(double time, ViewSpec view, int dimension, ValueChangedReasonEnum reason);

    // Links

    static bool areTypesCompatibleForSlave(const KnobI* a, const KnobI* b);
    /// False when the dimension is linked already, a dimension is out of range, or the link would close a loop.
    bool slaveTo(int dimension, const KnobIPtr& other, int otherDimension, bool ignoreMasterPersistence = false);
    void onKnobSlavedTo(int dimension, const KnobIPtr& other, int otherDimension);
    bool slaveToInternal(int dimension, const KnobIPtr& other, int otherDimension, ValueChangedReasonEnum reason,
                         bool ignoreMasterPersistence);
    /// With `copyState` the dimension keeps the master's value, animation and expression.
    void unSlave(int dimension, bool copyState);
    /// Unlinks a linked dimension back to its own stored state, and tells its widget and its node of the value
    /// it now gives.
    void unSlaveKeepingOwnValue(int dimension);
    void onKnobUnSlaved(int dimension);
    void unSlaveInternal(int dimension, ValueChangedReasonEnum reason, bool copyState);
    /// These two take no lock when the dimension is not linked, in which case the master is (-1, empty).
    bool isSlave(int dimension) const;
    std::pair<int, KnobIPtr> getMaster(int dimension) const;
    bool isMastersPersistenceIgnored() const;
    /// Links every dimension of this parameter to `master`, or undoes that. False, with nothing changed, when types
    /// or dimension counts differ or a link would close a loop.
    bool setKnobAsAliasOfThis(const KnobIPtr& master, bool doAlias);
    KnobIPtr getAliasMaster() const;
    /// Records that `listener` depends on this parameter, through an expression or a link.
    void addListener(bool isExpression, int listenerDimension, int listenedDimension, const KnobIPtr& listener);
    /// Forgets the link of that one dimension of the listener.
    void removeListener(KnobI* listener, int listenerDimension);
    void getListeners(ListenerDimsMap& listeners) const;

    // Expressions

    /// An edit by a script or the user: sets the expression (an empty one clears it) and reports the change, also
    /// when it throws.
    void setExpression(int dimension, const std::string& expression, bool hasRetVariable, bool failIfInvalid);
    /// Reports no value change. An invalid expression is stored and marked, or with `failIfInvalid` throws
    /// std::runtime_error and leaves none. With `hasRetVariable` the text is a script that assigns `ret`.
    void setExpressionInternal(int dimension, const std::string& expression, bool hasRetVariable, bool clearResults,
                               bool failIfInvalid);
    void clearExpression(int dimension, bool clearResults);
    /// Runs the expression once without setting it, and gives the result as text. Throws with the reason if it fails.
    void validateExpression(const std::string& expression, int dimension, bool hasRetVariable,
                            std::string* resultAsString);
    /// Takes no lock.
    bool hasExpression(int dimension) const;
    /// Dimension -1 reads dimension 0.
    std::string getExpression(int dimension) const;
    bool isExpressionUsingRetVariable(int dimension = 0) const;
    /// False when the dimension has no expression.
    bool getExpressionDependencies(int dimension, ExpressionDependencies& dependencies) const;
    /// Adds the nodes whose parameters this one reads through expressions and links, however indirectly.
    void getAllExpressionDependenciesRecursive(std::set<NodePtr>& nodes) const;
    /// Whether one of those parameters belongs to a holder that holds its sets back while its node renders.
    bool readsParametersHeldBack() const;
    /// Whether an expression or a link of some dimension reads another parameter.
    bool readsOtherParameters() const;
    bool isExpressionValid(int dimension, std::string* error = nullptr) const;
    void setExpressionInvalid(int dimension, bool valid, const std::string& error) const;
    /// Tries the invalid expressions again. True when none is left.
    bool checkInvalidExpressions();
    /// Follows the rename of a node of the group `groupPath` (its fully qualified name, empty at top level): only
    /// the references that reach that node from where this parameter's node stands are rewritten, so that a node of
    /// the same name in another group keeps its readers.
    void replaceNodeNameInExpression(int dimension, const std::string& groupPath, const std::string& oldName,
                                     const std::string& newName);
    /// Above 0 while the calling thread runs an expression of this parameter; reads must then skip its expressions.
    int getExpressionRecursionLevel() const;

    // Random numbers in [min, max). Each run of an expression has its own sequence, which depends only on the time,
    // the dimension and the node's hash.

    void randomSeed(double time, unsigned int seed) const;
    double random(double min = 0., double max = 1.) const;
    double random(double min, double max, double time, unsigned int seed) const;
    int randomInt(int min, int max) const;
    int randomInt(int min, int max, double time, unsigned int seed) const;

protected:
    KnobI(KnobHolder* holder, const std::string& label, int dimension, bool declaredByPlugin);

    /// True when the flag changed.
    bool setHasModifications(int dimension, bool modified);
    /// Copies the dimension's curve into the widget's, and asks for a redraw unless the user made the edit.
    void guiCurveCloneInternalCurve(CurveChangeReason curveReason, ViewSpec view, int dimension,
                                    ValueChangedReasonEnum reason);

    /// Stores the value at the current time as the static value.
    virtual void copyValuesFromCurve(int /*dimension*/) {}
    /// Called first whenever a change is reported.
    virtual void onInternalValueChanged(int /*dimension*/, double /*time*/, ViewSpec /*view*/) {}
    /// Called on the master before `slave` becomes its alias.
    virtual void onKnobAboutToAlias(const KnobIPtr& /*slave*/) {}
    /// Called on the alias once it is linked to `master`, or unlinked from it.
    virtual void handleSignalSlotsForAliasLink(const KnobIPtr& /*master*/, bool /*connect*/) {}

private:
    friend class ChangeBatch;
    friend class KeyframeEdit;
    friend class KnobHelper;
    friend class ListenerRefresh;

    void expressionChanged(int dimension);
    /// Unlinks what a replaced or cleared expression read, and drops what was derived from it.
    void retireExpression(int dimension, const ExpressionRecord& old, bool clearResults);
    /// Steps of deleteKnob: unlinks a listener, and marks the expressions that read this parameter.
    void releaseListener(KnobI& listener);
    void invalidateReaders();
    /// Keeps each of `curves` whose edits wait for a render to end.
    void holdWaitingGuiCurves(const std::vector<CurvePtr>& curves);
    /// Visits each parameter that this one reads through expressions and links, however indirectly, once, with its
    /// node (null for one that belongs to none), until `visitor` answers true; answers whether it did.
    bool visitParametersRead(const std::function<bool(const KnobI& knob, const NodePtr& node)>& visitor) const;

    std::atomic<KnobHolder*> _holder;
    std::shared_ptr<const KnobScriptOwnerI> _scriptOwner;
    std::string _scriptName;
    std::string _originalName;
    KnobIWPtr _parentKnob;
    std::atomic<bool> _secret{false};
    std::atomic<bool> _defaultSecret{false};
    std::atomic<bool> _evaluateOnChange{true};
    std::atomic<int> _valueChangesBlockedCount{0};
    std::atomic<int> _listenersNotificationBlockedCount{0};
    std::vector<std::atomic<bool>> _hasModifications;
    const std::unique_ptr<KnobCurves> _curves;
    const std::unique_ptr<KnobLinks> _links;
    const std::unique_ptr<KnobExpressions> _expressions;
    /// The answer of readsStoredValues, with the curves' keyed generation it was worked out at, shifted left by one;
    /// 0 before the first answer. Last, beside the values that a read goes on to.
    mutable std::atomic<std::uint64_t> _readsStoredValues{0};
};

}  // namespace Ombrix
