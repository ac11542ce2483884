/*
 * Moves curves and their keyframes to and from an archive, using one template for both directions.
 */
#include <cmath>

#include "engine/serialization/archive/Records.h"

namespace Ombrix {

template <typename Archive>
void serialize(Archive& archive, KeyFrame& key, unsigned int /*version*/) {
    const double time = transfer(archive, "Time", key.getTime());
    const double value = transfer(archive, "Value", key.getValue());
    const auto type = transferEnum(archive, "InterpolationMethod", key.getInterpolation(), eKeyframeTypeNone);
    const double left = transfer(archive, "LeftDerivative", key.getLeftDerivative());
    const double right = transfer(archive, "RightDerivative", key.getRightDerivative());
    if constexpr (kIsReading<Archive>) {
        // NaN has no order relative to other numbers, so such a key could not be placed in time.
        if (std::isnan(time)) throwDamagedArchive("Time");
        // The key is rebuilt whole from the values read; when writing, they are only passed
        // through.
        key = KeyFrame(time, value, left, right, type);
    }
}

template <typename Archive>
void serialize(Archive& archive, Curve& curve, unsigned int /*version*/) {
    // The keys go through a local set, so the curve changes only after all of them have been read.
    KeyFrameSet keys = curve.getKeyFrames_mt_safe();
    collection(archive, "KeyFrameSet", keys);
    if constexpr (kIsReading<Archive>) curve.setKeyframes(keys, false);
}

OMBRIX_INSTANTIATE_RECORD(KeyFrame);
OMBRIX_INSTANTIATE_RECORD(Curve);

}  // namespace Ombrix
