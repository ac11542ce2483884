#include "engine/ofx/params/KnobSlice.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/animation/Curve.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/knobs/core/KnobI.h"
#include "ofx/Core.h"

namespace Ombrix {
namespace {

bool isSameKeyTime(double a, double b) {
    return std::abs(a - b) < 1e-6;
}

}  // namespace

std::vector<double> collectKeyFrameTimes(const KnobI& knob, KnobSlice slice) {
    std::vector<double> times;
    if (!knob.canAnimate()) return times;

    for (int dimension = slice.first; dimension < slice.end(); ++dimension) {
        if (knob.hasExpression(dimension)) {
            times.insert(times.end(), {0., 1.});
        } else if (const CurvePtr curve = knob.getCurve(ViewIdx(0), dimension)) {
            for (const KeyFrame& key : curve->getKeyFrames_mt_safe()) times.push_back(key.getTime());
        }
    }
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end(), isSameKeyTime), times.end());
    return times;
}

std::optional<int> keyIndexForTime(const std::vector<double>& times, double time, int direction) {
    auto found = times.end();
    if (direction == 0) {
        found = std::find_if(times.begin(), times.end(), [time](double key) { return isSameKeyTime(key, time); });
    } else if (direction > 0) {
        found = std::upper_bound(times.begin(), times.end(), time);
    } else if (const auto notBefore = std::lower_bound(times.begin(), times.end(), time); notBefore != times.begin()) {
        found = notBefore - 1;
    }
    if (found == times.end()) return std::nullopt;
    return static_cast<int>(found - times.begin());
}

void copySlice(KnobI& source, KnobSlice from, KnobI& destination, KnobSlice to, double offset, const OfxRangeD* range) {
    if (source.typeName() != destination.typeName()) return;

    // A plug-in's copy without a range moves every key by the offset; a parameter's own copy moves only the keys of
    // a range, so the range is made to hold every time.
    const OfxRangeD allTimes{std::numeric_limits<double>::lowest(), std::numeric_limits<double>::max()};
    if (!range) range = &allTimes;
    const int count = std::min(from.count, to.count);
    const ScopedChanges changes(destination.getHolder());
    for (int i = 0; i < count; ++i) destination.clone(&source, offset, range, to.first + i, from.first + i);
    for (int i = 0; i < count; ++i) {
        destination.evaluateValueChange(to.first + i, source.getCurrentTime(), ViewIdx(0),
                                        eValueChangedReasonPluginEdited);
    }
}

}  // namespace Ombrix
