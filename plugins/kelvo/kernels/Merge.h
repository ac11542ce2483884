// The compositing operators of the merge effect, on premultiplied RGBA.
#pragma once

#include "plugins/kelvo/kernels/Image.h"

namespace Kelvo {

/// In the order of the merge effect's "operation" menu, which files and the roto items store by index.
enum class MergeOperator {
    ATop,
    Average,
    Color,
    ColorBurn,
    ColorDodge,
    ConjointOver,
    Copy,
    Difference,
    DisjointOver,
    Divide,
    Exclusion,
    Freeze,
    From,
    Geometric,
    GrainExtract,
    GrainMerge,
    HardLight,
    Hue,
    Hypot,
    In,
    Luminosity,
    Mask,
    Matte,
    Max,
    Min,
    Minus,
    Multiply,
    Out,
    Over,
    Overlay,
    PinLight,
    Plus,
    Reflect,
    Saturation,
    Screen,
    SoftLight,
    Stencil,
    Under,
    XOR,
};
constexpr int kMergeOperatorCount = 39;

/// The menu's option (lower case, hyphenated) and its tooltip, the operator's formula. "unknown" out of range.
const char* mergeOperatorName(int op);
const char* mergeOperatorFormula(int op);

/// out = op(A, B) for `n` RGBA pixels. `out` may be `b`.
void mergeRow(MergeOperator op, const float* a, const float* b, float* out, int n);

/// One A input over the result so far.
struct MergeLayer {
    ConstImage a;
};

/// What the merge effect does to one row: B, then each A layer merged onto the result in turn, each step kept only
/// in proportion to `mix` times the mask's alpha (no mask: everywhere). A layer is transparent black outside its
/// pixels, and everywhere when it has none. `scratch` holds 8 * (x2 - x1) floats.
/// The row is written to `out` over [x1, x2), which must lie inside it.
void mergeImageRow(MergeOperator op, const ConstImage& b, const MergeLayer* layers, int layerCount,
                   const ConstImage* mask, double mix, const Image& out, int y, int x1, int x2, float* scratch);

}  // namespace Kelvo
