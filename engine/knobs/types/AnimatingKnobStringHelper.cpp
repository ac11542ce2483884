/*
 * Forwards keyframe texts to one StringAnimationManager, which gives back the text that a value of
 * the curve designates. Loading and both ways of cloning call renumberStringKeys() last, once the
 * new texts are in place. The view and dimension arguments go unused, because the texts are not
 * kept apart by either.
 */
#include "engine/knobs/types/AnimatingKnobStringHelper.h"

#include <utility>

#include "engine/base/math/Saturate.h"

namespace Ombrix {

void AnimatingKnobStringHelper::setCustomInterpolation(StringAnimationManager::CustomInterpolation interpolation) {
    _animation.setCustomInterpolation(std::move(interpolation));
}

void AnimatingKnobStringHelper::stringToKeyFrameValue(double time, ViewSpec /*view*/, const std::string& text,
                                                      double* value) {
    _animation.insertKeyFrame(time, text, value);
}

void AnimatingKnobStringHelper::stringFromInterpolatedValue(double value, ViewSpec /*view*/, std::string* text) const {
    _animation.stringFromInterpolatedIndex(value, text);
}

void AnimatingKnobStringHelper::loadAnimation(const std::map<int, std::string>& keys) {
    _animation.load(keys);
    renumberStringKeys();
}

void AnimatingKnobStringHelper::saveAnimation(std::map<int, std::string>* keys) const {
    _animation.save(keys);
}

void AnimatingKnobStringHelper::cloneExtraData(KnobI* other, int dimension, int otherDimension) {
    cloneExtraData(other, 0., nullptr, dimension, otherDimension);
}

void AnimatingKnobStringHelper::cloneExtraData(KnobI* other, double offset, const OfxRangeD* range, int /*dimension*/,
                                               int /*otherDimension*/) {
    const StringAnimationManager* source = other->getStringAnimation();
    // A source without string animation leaves the present texts as they are, with no renumbering.
    if (!source) return;
    // Texts are keyed by int times, so the double offset has to become an int first.
    _animation.clone(*source, saturateToInt(offset), range);
    renumberStringKeys();
}

bool AnimatingKnobStringHelper::cloneExtraDataAndCheckIfChanged(KnobI* other, int /*dimension*/,
                                                                int /*otherDimension*/) {
    const StringAnimationManager* source = other->getStringAnimation();
    // False also stands for a source that has no texts to give.
    if (!source || !_animation.cloneAndCheckIfChanged(*source)) return false;
    renumberStringKeys();
    return true;
}

}  // namespace Ombrix
