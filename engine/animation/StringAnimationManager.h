#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>

struct OfxRangeD;

namespace Ombrix {

class Curve;
class KeyFrame;

/// The texts of an animated string parameter, keyed by time. The keys of the parameter's curve hold indexes into
/// them, counted in time order. Any thread.
class StringAnimationManager {
public:
    struct TimedString {
        double time;
        std::string value;
    };
    /// Gives the text at `time`, which lies strictly between the two keys. Called with no lock held.
    using CustomInterpolation =
        std::function<std::string(double time, const TimedString& previous, const TimedString& next)>;

    bool hasCustomInterp() const;
    /// To be called before any other thread reads.
    void setCustomInterpolation(CustomInterpolation interpolation);
    /// The text of the key at `time`, of the nearest end key outside the keys, and the custom interpolation's
    /// between two keys. False without keys.
    bool customInterpolation(double time, std::string* out) const;

    /// Replaces a key at that time. This shifts the indexes of later keys: `renumber` the curve afterwards.
    void insertKeyFrame(double time, const std::string& value, double* index = nullptr);
    void removeKeyFrame(double time);
    /// Removes the texts at times where `curve` has no key.
    void removeKeyFramesNotOn(const Curve& curve);
    void clearKeyFrames();

    /// The text keyed at exactly `time`; false when there is none.
    bool stringKeyedAt(double time, std::string* out) const;
    /// The text at the nearest index, or the last one past the end. Writes nothing for a negative index or no keys.
    void stringFromInterpolatedIndex(double index, std::string* out) const;
    /// The text of a curve key: the one keyed at its time, else the one that its value designates.
    std::string stringOfKey(const KeyFrame& key) const;
    /// The text that `curve` shows at `time`; false when it has no keys. This is right even between an insertion
    /// and the renumbering that follows it, so it is the way to read a value.
    bool stringAt(const Curve& curve, double time, std::string* out) const;
    /// Makes each key of `curve` designate the text keyed at its own time. A text that was saved under a whole frame
    /// goes back to the key inside that frame.
    void renumber(Curve& curve);

    void clone(const StringAnimationManager& other);
    /// Takes the keys inside `range` (all when null), shifted by `offset`.
    void clone(const StringAnimationManager& other, int offset, const OfxRangeD* range);
    bool cloneAndCheckIfChanged(const StringAnimationManager& other);

    /// Adds keys; a time that already has one keeps its text.
    void load(const std::map<int, std::string>& keys);
    /// Adds the keys under their truncated times; of several within one frame the earliest is saved.
    void save(std::map<int, std::string>* keys) const;

private:
    using Keys = std::map<double, std::string>;

    Keys copyKeys() const;

    CustomInterpolation _customInterpolation;
    mutable std::mutex _mutex;
    Keys _keys;
};

}  // namespace Ombrix
