#pragma once

#include <map>
#include <string>

#include "engine/animation/StringAnimationManager.h"
#include "engine/knobs/value/Knob.h"

namespace Ombrix {

/// Text that changes at keyframes. The curve holds the keys, and one string animation for all dimensions their texts.
class AnimatingKnobStringHelper : public KnobStringBase {
public:
    using KnobStringBase::KnobStringBase;

    bool canAnimate() const override { return true; }
    StringAnimationManager* getStringAnimation() const final { return &_animation; }

    /// Gives the text between two keys; where it throws, the stored value is read. Set it before any thread reads.
    void setCustomInterpolation(StringAnimationManager::CustomInterpolation interpolation);

    /// Keys `text` at `time` and gives the value for the keyframe that the caller is about to set there.
    void stringToKeyFrameValue(double time, ViewSpec view, const std::string& text, double* value);
    /// The text that a value of the curve designates; nothing is written if there is none.
    void stringFromInterpolatedValue(double value, ViewSpec view, std::string* text) const;

    /// Adds texts, after the curve has been loaded. A time that has one keeps it.
    void loadAnimation(const std::map<int, std::string>& keys);
    void saveAnimation(std::map<int, std::string>* keys) const;

private:
    void cloneExtraData(KnobI* other, int dimension, int otherDimension) final;
    void cloneExtraData(KnobI* other, double offset, const OfxRangeD* range, int dimension, int otherDimension) final;
    bool cloneExtraDataAndCheckIfChanged(KnobI* other, int dimension, int otherDimension) final;

    mutable StringAnimationManager _animation;
};

}  // namespace Ombrix
