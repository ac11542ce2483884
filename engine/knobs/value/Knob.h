#pragma once

#include <initializer_list>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/knobs/core/KnobHelper.h"

namespace Ombrix {

template <typename T>
struct KnobValueState;
template <typename T>
struct QueuedSetValue;

/// What a set did. A set that was relayed or deferred tells what it will do.
enum SetValueResultEnum {
    eSetValueResultNoKeyframe,       ///< The value was set and no keyframe was touched.
    eSetValueResultKeyframeChanged,  ///< The keyframe at that time was changed.
    eSetValueResultKeyframeCreated,  ///< A keyframe was added.
    eSetValueResultUnchanged,        ///< The value was already there, or the dimension does not exist.
};

/// For a scope, the reads of this thread take what the main thread shows while a render holds sets back: the stored
/// value that a set left for the render's end, and the keys of the widget's curve. Opened on the main thread, it has
/// the effects answer with the values that the user sees; without it, only a read at the current time takes them.
class ShownValuesScope {
public:
    ShownValuesScope();
    ~ShownValuesScope();
    ShownValuesScope(const ShownValuesScope&) = delete;
    ShownValuesScope& operator=(const ShownValuesScope&) = delete;

    static bool active();
};

/// A parameter with one value of type T (int, double, bool or std::string) per dimension.
///
/// A read takes the first of: the expression, the master, the curve, the stored value. Views select no storage; they
/// are only handed on. Any thread may read and set. Unless said otherwise, a dimension that does not exist reads as
/// T() and ignores changes.
template <typename T>
class Knob : public KnobHelper {
public:
    using DataType = T;

    Knob(KnobHolder* holder, const std::string& label, int dimension, bool declaredByPlugin);
    ~Knob() override;

    const std::string& typeName() const override;
    bool canAnimate() const override { return false; }
    bool isTypePOD() const final;
    bool isTypeCompatible(const KnobIPtr& other) const final;

    // Reading

    /// The value at the holder's current time. The main thread already sees its own deferred sets.
    T getValue(int dimension = 0, ViewSpec view = ViewSpec::current(), bool clamp = true) const;
    /// The value at `time`. A linked dimension is clamped by its master's range, whatever `clamp` says.
    T getValueAtTime(double time, int dimension = 0, ViewSpec view = ViewSpec::current(), bool clamp = true,
                     bool byPassMaster = false) const;
    /// The value of the keyframe of that rank; `ok` tells whether there is one.
    T getKeyFrameValueByIndex(ViewSpec view, int dimension, int index, bool* ok) const;

    /// The stored values, which know nothing of expressions, links, curves or ranges.
    T getRawValue(int dimension) const;
    std::list<T> getValueForEachDimension_mt_safe() const;
    std::vector<T> getValueForEachDimension_mt_safe_vector() const;

    double getRawCurveValueAt(double time, ViewSpec view, int dimension) const final;
    double getValueAtWithExpression(double time, ViewSpec view, int dimension) const final;

    /// Both throw std::invalid_argument for text and for a dimension that does not exist.
    double getDerivativeAtTime(double time, ViewSpec view, int dimension = 0) const final;
    double getIntegrateFromTimeToTime(double time1, double time2, ViewSpec view, int dimension = 0) const final;
    /// One step of Simpson's rule over [time1, time2], whatever drives the dimension; 0 for text.
    double getIntegrateFromTimeToTimeSimpson(double time1, double time2, ViewSpec view, int dimension = 0) const;

    void onTimeChanged(bool isPlayback, double time) final;

    // Setting
    //
    // A plug-in's edit inside an undo group or an overlay interaction is relayed to the widget, which sets it back.
    // While the holder refuses values, sets are deferred until dequeueValuesSet(). Values are stored unclamped.

    /// An internal edit. It keys an animated dimension at the current time unless `turnOffAutoKeying`.
    SetValueResultEnum setValue(const T& value, ViewSpec view = ViewSpec::all(), int dimension = 0,
                                bool turnOffAutoKeying = false);
    /// `newKey` receives the automatic keyframe; null turns automatic keying off. `hasChanged` reports a change even
    /// if the value is already there.
    SetValueResultEnum setValue(const T& value, ViewSpec view, int dimension, ValueChangedReasonEnum reason,
                                KeyFrame* newKey, bool hasChanged = false);
    SetValueResultEnum onValueChanged(const T& value, ViewSpec view, int dimension, ValueChangedReasonEnum reason,
                                      KeyFrame* newKey);
    SetValueResultEnum setValueFromPlugin(const T& value, ViewSpec view, int dimension);

    /// Sets a keyframe on the dimension's own curve, or just the value if animation is off. `newKey` may be null.
    SetValueResultEnum setValueAtTime(double time, const T& value, ViewSpec view, int dimension,
                                      ValueChangedReasonEnum reason, KeyFrame* newKey, bool hasChanged = false);
    void setValueAtTime(double time, const T& value, ViewSpec view = ViewSpec::all(), int dimension = 0);
    void setValueAtTimeFromPlugin(double time, const T& value, ViewSpec view, int dimension);

    /// Consecutive dimensions as one edit: the holder hears of it once and evaluates once.
    void setValues(const T& value0, const T& value1, ViewSpec view, ValueChangedReasonEnum reason,
                   int dimensionStartIndex = 0);
    void setValues(const T& value0, const T& value1, const T& value2, ViewSpec view, ValueChangedReasonEnum reason,
                   int dimensionStartIndex = 0);
    void setValues(const T& value0, const T& value1, const T& value2, const T& value3, ViewSpec view,
                   ValueChangedReasonEnum reason);
    void setValuesAtTime(double time, const T& value0, const T& value1, ViewSpec view, ValueChangedReasonEnum reason,
                         int dimensionStartIndex = 0);
    void setValuesAtTime(double time, const T& value0, const T& value1, const T& value2, ViewSpec view,
                         ValueChangedReasonEnum reason, int dimensionStartIndex = 0);
    void setValuesAtTime(double time, const T& value0, const T& value1, const T& value2, const T& value3, ViewSpec view,
                         ValueChangedReasonEnum reason);

    /// How many sets of this parameter are in progress, on all threads together.
    int get_SetValueRecursionLevel() const;

    bool dequeueValuesSet(bool disableEvaluation) final;

    // Keyframes

    bool setKeyFrame(const KeyFrame& key, ViewSpec view, int dimension, ValueChangedReasonEnum reason) final;
    bool onKeyFrameSet(double time, ViewSpec view, int dimension) final;
    bool onKeyFrameSet(double time, ViewSpec view, const KeyFrame& key, int dimension) final;

    // Defaults

    T getDefaultValue(int dimension) const;
    std::vector<T> getDefaultValues_mt_safe() const;
    bool isDefaultValueSet(int dimension) const;
    bool hasDefaultValueChanged(int dimension) const final;

    /// Also resets the dimension to the new default.
    void setDefaultValue(const T& value, int dimension = 0);
    void setDefaultValueWithoutApplying(const T& value, int dimension = 0);
    void setDefaultValuesWithoutApplying(const T& value0, const T& value1);
    void setDefaultValuesWithoutApplying(const T& value0, const T& value1, const T& value2);
    void setDefaultValuesWithoutApplying(const T& value0, const T& value1, const T& value2, const T& value3);

    void resetToDefaultValue(int dimension) final;
    void resetToDefaultValueWithoutSecretNessAndEnabledNess(int dimension) final;
    void computeHasModifications() final;

    // Ranges
    //
    // The range clamps reads of numbers, and the minimum wins when the two cross. The display range is the slider's.

    void setMinimum(const T& value, int dimension = 0);
    void setMaximum(const T& value, int dimension = 0);
    void setDisplayMinimum(const T& value, int dimension = 0);
    void setDisplayMaximum(const T& value, int dimension = 0);
    void setMinimumsAndMaximums(const std::vector<T>& minimums, const std::vector<T>& maximums);
    void setDisplayMinimumsAndMaximums(const std::vector<T>& minimums, const std::vector<T>& maximums);

    T getMinimum(int dimension = 0) const;
    T getMaximum(int dimension = 0) const;
    T getDisplayMinimum(int dimension = 0) const;
    T getDisplayMaximum(int dimension = 0) const;
    std::vector<T> getMinimums() const;
    std::vector<T> getMaximums() const;
    std::vector<T> getDisplayMinimums() const;
    std::vector<T> getDisplayMaximums() const;

    T clampToMinMax(const T& value, int dimension) const;

    CurveValueKind getCurveValueKind() const override;
    CurveRange getCurveRange(int dimension) const final;
    CurveRange getCurveDisplayRange(int dimension) const final;

    // Expressions

    /// Runs a whole script and converts what it leaves in `ret`. False, with `error` set, if either fails.
    static bool evaluateExpression(const std::string& script, T* ret, std::string* error);

    /// The cached results of a dimension's expression, by time and unclamped.
    std::map<double, T> getExpressionResults(int dimension) const;
    void clearExpressionsResults(int dimension) final;

    // Copying
    //
    // A `dimension` of -1 copies every dimension that both have; an `otherDimension` of -1 is the same as `dimension`.
    // Numbers and booleans convert into each other; text copies only from text.

    using KnobHelper::clone;
    void clone(KnobI* other, int dimension = -1, int otherDimension = -1) final;
    void clone(KnobI* other, double offset, const OfxRangeD* range, int dimension = -1, int otherDimension = -1) final;
    bool cloneAndCheckIfChanged(KnobI* other, int dimension = -1, int otherDimension = -1) final;
    void cloneAndUpdateGui(KnobI* other, int dimension = -1, int otherDimension = -1) final;
    void cloneDefaultValues(KnobI* other) final;

    /// The stored values alone, without telling anybody.
    void cloneValues(KnobI* other, int dimension = -1, int otherDimension = -1);
    bool cloneValuesAndCheckIfChanged(KnobI* other, int dimension = -1, int otherDimension = -1);

protected:
    /// The value that a reset stores for this default, and that a dimension must differ from to count as modified.
    virtual T valueForDefault(int /*dimension*/, const T& defaultValue) const { return defaultValue; }
    /// For subclasses that have more state than the value.
    virtual bool hasModificationsVirtual(int /*dimension*/) const { return false; }
    virtual void resetExtraToDefaultValue(int /*dimension*/) {}

private:
    void copyValuesFromCurve(int dimension) final;
    void cloneExpressionsResults(KnobI* other, int dimension, int otherDimension) final;

    std::optional<T> valueFromExpression(double time, int dimension, bool clamp) const;
    T valueWithoutExpression(double time, int dimension, ViewSpec view, bool clamp, bool byPassMaster) const;
    std::optional<T> valueFromCurve(double time, ViewSpec view, int dimension, bool clamp) const;
    T storedValue(int dimension, bool asShown, bool clamp) const;

    bool holderTakesValues() const;
    bool shouldAutoKey(int dimension, ValueChangedReasonEnum reason) const;
    bool relayToWidget(const T& value, std::optional<double> keyTime, ViewSpec view, int dimension,
                       ValueChangedReasonEnum reason);
    SetValueResultEnum reportSet(SetValueResultEnum result, bool hasChanged, const ModifiedDimensions& caughtUp,
                                 double time, ViewSpec view, int dimension, ValueChangedReasonEnum reason);
    SetValueResultEnum defer(QueuedSetValue<T> set);
    bool showDeferredKey(QueuedSetValue<T>& set, SetValueResultEnum* result);
    void showKeyOnMainThread(QueuedSetValue<T>& set);
    void showDeferredValue(const T& value, ViewSpec view, int dimension, ValueChangedReasonEnum reason);
    ModifiedDimensions applyDeferredSets();
    void setSeveral(std::optional<double> keyTime, std::initializer_list<T> values, ViewSpec view,
                    ValueChangedReasonEnum reason, int firstDimension);

    KeyFrame makeKeyFrame(double time, const T& value, int dimension) const;
    void storeKeyText(const T& value, KeyFrame* key);
    SetValueResultEnum writeKey(double time, const T& value, int dimension, KeyFrame* newKey);
    SetValueResultEnum writeKeyOn(Curve& curve, double time, const T& value, int dimension, KeyFrame* newKey);
    SetValueResultEnum writeAndShowKey(double time, const T& value, ViewSpec view, int dimension,
                                       ValueChangedReasonEnum reason, KeyFrame* newKey);

    void recordDefaults(std::initializer_list<T> values, int firstDimension);
    bool isModified(int dimension) const;

    bool canCopyFrom(const KnobI* other, int dimension, int otherDimension) const;
    bool cloneChanges(KnobI* other, bool updateGui, int dimension, int otherDimension);
    void announceCopy(int dimension, bool tellWidgets);

    const std::unique_ptr<KnobValueState<T>> _state;
};

extern template class Knob<int>;
extern template class Knob<double>;
extern template class Knob<bool>;
extern template class Knob<std::string>;

using KnobIntBase = Knob<int>;
using KnobDoubleBase = Knob<double>;
using KnobBoolBase = Knob<bool>;
using KnobStringBase = Knob<std::string>;

}  // namespace Ombrix
