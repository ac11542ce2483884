#pragma once

#include <cstdint>
#include <list>
#include <mutex>
#include <vector>

#include "engine/animation/CurveOwner.h"
#include "engine/animation/KeyFrame.h"

struct OfxRangeD;

namespace Ombrix {

/// How a curve lays its keys out along the time axis.
struct CurveDomain {
    CurveRange xRange = kUnboundedCurveRange;
    bool periodic = false;
    bool nonIntegerTimes = false;

    double period() const { return xRange.second - xRange.first; }
    /// A periodic curve repeats only once it has a finite period.
    bool repeats() const;
};

/// The animation of one dimension of a parameter. Any thread may read while another edits.
///
/// An edit recomputes the automatic tangents of the touched key and of its direct neighbours, then tells the owner.
/// Operations that take an index throw std::out_of_range when no key has it. A key whose time is not a number, and
/// type None on an inner key, are refused with an exception. An edit that throws has changed nothing.
class Curve {
public:
    /// Where the key at `time` goes.
    struct KeyMove {
        double time;
        double newTime;
        double newValue;
    };
    /// What a moved key does to a key that stays at the time where it lands.
    enum class Landing { replaces, isRefused };

    Curve() = default;
    /// The owner must outlive the use of the curve and of its copies.
    Curve(CurveOwner* owner, int dimension);
    /// Copies everything, the owner included.
    Curve(const Curve& other);
    Curve& operator=(const Curve& other);

    /// A count that goes up whenever any curve gains its first key or loses its last, and whenever a parameter's
    /// curves are read from elsewhere (a link made or undone, an expression set on a dimension that had none or
    /// cleared, a parameter added, taken out or destroyed): an answer about which parameters have keys, or read more
    /// than their stored values, holds while the count stays. Any thread.
    static std::uint64_t keyedGeneration();
    static void onKeyedChanged();

    // Keys. The queries that answer false leave `key` untouched.

    KeyFrameSet getKeyFrames_mt_safe() const;
    /// The keys in time order, copied under the lock at once.
    std::vector<KeyFrame> getKeyFramesInOrder() const;
    std::list<double> getKeyFrameTimes() const;
    int getKeyFramesCount() const;
    bool isAnimated() const;
    bool getKeyFrameWithIndex(int index, KeyFrame* key) const;
    /// The time must match exactly.
    bool getKeyFrameWithTime(double time, KeyFrame* key) const;
    /// The position of the first key within 1e-6 of `time`, or -1.
    int keyFrameIndex(double time) const;
    /// The earlier key wins a tie.
    bool getNearestKeyFrameWithTime(double time, KeyFrame* key) const;
    /// The last key strictly before `time`.
    bool getPreviousKeyframeTime(double time, KeyFrame* key) const;
    /// The first key strictly after `time`.
    bool getNextKeyframeTime(double time, KeyFrame* key) const;
    /// The last key at or before `time`; before the first key, that one.
    bool getKeyFrameInForce(double time, KeyFrame* key) const;
    /// The number of keys in [first, last).
    int getNKeyFramesInRange(double first, double last) const;
    /// The times of the first and of the last key; 0 without keys.
    double getMinimumTimeCovered() const;
    double getMaximumTimeCovered() const;
    static KeyFrameSet::const_iterator findWithTime(const KeyFrameSet& keys, double time);

    // Kind and ranges

    bool areKeyFramesTimeClampedToIntegers() const;
    bool areKeyFramesValuesClampedToIntegers() const;
    bool areKeyFramesValuesClampedToBooleans() const;
    bool isYComponentMovable() const;
    bool isCurvePeriodic() const;
    /// Also removes every key.
    void setPeriodic(bool periodic);
    /// The window over which a periodic curve repeats.
    CurveRange getXRange() const;
    void setXRange(double min, double max);
    /// The value range of a curve without owner.
    void setYRange(double min, double max);
    CurveRange getCurveYRange() const;
    CurveRange getCurveDisplayYRange() const;
    bool mustClamp() const;
    double clampValueToCurveYRange(double value) const;

    // Evaluation

    /// 0 without keys. Integer, boolean and string curves round the result. Allocates nothing.
    double getValueAt(double time, bool clamp = true) const;
    /// These two work on the clamped curve, and throw std::runtime_error when it has no keys.
    double getDerivativeAt(double time) const;
    double getIntegrateFromTo(double from, double to) const;

    // Edits. `position`, when given, receives the index that the returned key now has.

    /// False when the key replaced one at its time. Only real curves keep the key's type; others make it constant.
    bool addKeyFrame(KeyFrame key);
    /// With `refresh` the automatic tangents are recomputed, otherwise the keys are taken as they are.
    void setKeyframes(const KeyFrameSet& keys, bool refresh);
    /// Does not tell the owner.
    void clearKeyFrames();
    /// Does nothing for index -1.
    void removeKeyFrameWithIndex(int index);
    /// Throws std::out_of_range when no key has exactly that time.
    void removeKeyFrameWithTime(double time);
    /// These keep a key at `time`, and append the truncated times of the removed keys to `removed`.
    void removeKeyFramesBeforeTime(double time, std::list<int>* removed);
    void removeKeyFramesAfterTime(double time, std::list<int>* removed);

    /// A key that lands on another replaces it.
    KeyFrame setKeyFrameValueAndTime(double time, double value, int index, int* position = nullptr);
    /// False when no key has exactly that time. A move by (0, 0) does not write `movedKey`.
    bool moveKeyFrameValueAndTime(double time, double dt, double dv, KeyFrame* movedKey = nullptr);
    /// Moves keys as one set, so that only keys that stay can be replaced, and rounds the values of integer and
    /// boolean curves. `movedKeys` receives one key per move. False, with nothing changed, when a key is missing,
    /// a destination is not finite, two keys would land on one time, or a key would land on one that stays and
    /// `landing` refuses that.
    bool moveKeyFrames(const std::vector<KeyMove>& moves, std::vector<KeyFrame>* movedKeys = nullptr,
                       Landing landing = Landing::replaces);

    KeyFrame setKeyFrameLeftDerivative(double derivative, int index, int* position = nullptr);
    KeyFrame setKeyFrameRightDerivative(double derivative, int index, int* position = nullptr);
    KeyFrame setKeyFrameDerivatives(double left, double right, int index, int* position = nullptr);
    /// Choice, boolean and string curves ignore every type but constant.
    KeyFrame setKeyFrameInterpolation(KeyframeTypeEnum type, int index, int* position = nullptr);
    void setCurveInterpolation(KeyframeTypeEnum type);
    /// Smooths the values of the keys in `range`, or of all keys when it is null.
    void smooth(const OfxRangeD* range);

    // Copies of the keys alone. Tangents are never recomputed.

    void clone(const Curve& other);
    /// Takes the keys inside `range` (all when null), shifted by `offset`.
    void clone(const Curve& other, int offset, const OfxRangeD* range);
    bool cloneAndCheckIfChanged(const Curve& other);

    /// Tells the owner, if any, to drop its cached expression results.
    void onCurveChanged();

private:
    struct State {
        std::vector<KeyFrame> keys;  ///< in time order
        CurveOwner* owner = nullptr;
        int dimension = -1;
        CurveValueKind kind = eCurveValueKindReal;
        CurveDomain domain;
        CurveRange yRange = kUnboundedCurveRange;
    };

    /// Runs `change` on the keys under the lock, then tells the owner if it answered true.
    template <typename Change>
    bool edit(Change change);
    /// The same for the key at `index`: `change` answers the key's new position, or nothing when it did nothing.
    template <typename Change>
    KeyFrame editKey(int index, int* position, Change change);
    State snapshot() const;
    CurveRange valueRange(CurveRange (CurveOwner::*ownerRange)(int) const) const;

    mutable std::mutex _mutex;
    State _state;
};

}  // namespace Ombrix
