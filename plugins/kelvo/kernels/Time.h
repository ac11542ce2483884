// Which source frames an output frame of the retime effect shows, and how it mixes two of them.
#pragma once

namespace Kelvo {

/// The source frames for a source time: one whole frame, or the two around it with the weight of the later one.
struct SourceFrames {
    double first = 0, last = 0;
    /// The share of `last` in the mix; 0 when one frame is shown.
    double weight = 0;

    bool single() const { return first == last; }
};

/// With `blend`, the two whole frames around `sourceTime` weighted by how near each is; without, the nearest one
/// (a half frame goes to the later). A time within a millionth of a frame of a whole one shows that frame alone.
SourceFrames sourceFrames(double sourceTime, bool blend);

/// out = a + weight * (b - a), for `n` RGBA pixels. `out` may be `a`.
void blendRows(const float* a, const float* b, double weight, float* out, int n);

}  // namespace Kelvo
