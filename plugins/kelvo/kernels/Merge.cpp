/*
 * Merges rows of RGBA floats with a chosen operator. The row function picks a per-pixel formula by
 * enum value and runs it through one of a few loop templates, which differ in how they treat
 * alpha. The image function above it brings B and the layers into scratch rows, runs the operator
 * once per layer on the accumulated result, and fades each step by mix and mask before storing.
 * The loops accept an output row that is also one of the inputs, and the image function depends on
 * this.
 */
#include "plugins/kelvo/kernels/Merge.h"

#include <cmath>
#include <cstring>

namespace Kelvo {
namespace {

struct OperatorText {
    const char* name;
    const char* formula;
};

// Indexed by the MergeOperator value, so the rows must keep the order of the enum. A missing row
// would leave null strings at the end.
constexpr OperatorText kOperators[kMergeOperatorCount] = {
    {"atop", "Ab + B(1 - a)"},
    {"average", "(A + B) / 2"},
    {"color", "SetLum(A, Lum(B))"},
    {"color-burn", "darken B towards A"},
    {"color-dodge", "brighten B towards A"},
    {"conjoint-over", "A + B(1-a)/b, A if a > b"},
    {"copy", "A"},
    {"difference", "abs(A-B)"},
    {"disjoint-over", "A+B(1-a)/b, A+B if a+b < 1"},
    {"divide", "A/B, 0 if A < 0 and B < 0"},
    {"exclusion", "A+B-2AB"},
    {"freeze", "1-sqrt(1-A)/B"},
    {"from", "B-A"},
    {"geometric", "2AB/(A+B)"},
    {"grain-extract", "B - A + 0.5"},
    {"grain-merge", "B + A - 0.5"},
    {"hard-light", "multiply if A < 0.5, screen if A > 0.5"},
    {"hue", "SetLum(SetSat(A, Sat(B)), Lum(B))"},
    {"hypot", "sqrt(A*A+B*B)"},
    {"in", "Ab"},
    {"luminosity", "SetLum(B, Lum(A))"},
    {"mask", "Ba"},
    {"matte", "Aa + B(1-a) (unpremultiplied over)"},
    {"max", "max(A, B)"},
    {"min", "min(A, B)"},
    {"minus", "A-B"},
    {"multiply", "AB, 0 if A < 0 and B < 0"},
    {"out", "A(1-b)"},
    {"over", "A+B(1-a)"},
    {"overlay", "multiply if B<0.5, screen if B>0.5"},
    {"pinlight", "if B >= 0.5 then max(A, 2*B - 1), min(A, B * 2.0 ) else"},
    {"plus", "A+B"},
    {"reflect", "A*A / (1 - B)"},
    {"saturation", "SetLum(SetSat(B, Sat(A)), Lum(B))"},
    {"screen", "A+B-AB"},
    {"soft-light", "burn-in if A < 0.5, lighten if A > 0.5"},
    {"stencil", "B(1-a)"},
    {"under", "A(1-b)+B"},
    {"xor", "A(1-b)+B(1-a)"},
};

// Three families. Arithmetic operators treat alpha as a fourth channel. Blend modes change the colour only and
// unite the alphas (a + b - ab). Porter-Duff operators weigh each input by the other's coverage, alpha included.

template <class F>
void channels(const float* a, const float* b, float* out, int n, F f) {
    // Each float depends only on the two at the same index, so `out` may be either input.
    for (int i = 0; i < 4 * n; ++i) out[i] = f(a[i], b[i]);
}

template <class F>
void blend(const float* a, const float* b, float* out, int n, F f) {
    for (int i = 0; i < n; ++i, a += 4, b += 4, out += 4) {
        // Two alphas of 0.5 unite to 0.75, whatever the operator does to the colour.
        const float alpha = a[3] + b[3] - a[3] * b[3];
        for (int c = 0; c < 3; ++c) out[c] = f(a[c], b[c]);
        out[3] = alpha;
    }
}

/// f(A, B, a, b) for every channel, with a and b the two alphas.
template <class F>
void coverage(const float* a, const float* b, float* out, int n, F f) {
    for (int i = 0; i < n; ++i, a += 4, b += 4, out += 4) {
        const float aa = a[3], ba = b[3];
        // Alpha goes through the same formula as the fourth channel and is written last. With
        // alphas of 0.5 and 0.5, over gives 0.75 and in gives 0.25.
        for (int c = 0; c < 4; ++c) out[c] = f(a[c], b[c], aa, ba);
    }
}

// The weights sum to 1, so adding d to all three channels raises the result by d. setLum relies on
// this.
float lum(const float* c) {
    return 0.3f * c[0] + 0.59f * c[1] + 0.11f * c[2];
}

// Brings a colour back into 0 to 1 by pulling its channels towards their luminance, which stays
// the same. For (1.29, 0.29, 0.29) the luminance is 0.59 and the factor 0.41 / 0.7, giving about
// (1, 0.41, 0.41). The tests for a zero difference avoid dividing by zero on a grey, where
// minimum, maximum and luminance coincide.
void clipColor(float* c) {
    const float l = lum(c);
    const float n = std::min({c[0], c[1], c[2]}), x = std::max({c[0], c[1], c[2]});
    if (n < 0 && l - n != 0)
        for (int i = 0; i < 3; ++i) c[i] = l + (c[i] - l) * l / (l - n);
    if (x > 1 && x - l != 0)
        for (int i = 0; i < 3; ++i) c[i] = l + (c[i] - l) * (1 - l) / (x - l);
}

// Shifts the channels equally to reach luminance `l`, then clips, which can lower the saturation
// but not move the luminance.
void setLum(const float* c, float l, float* out) {
    const float d = l - lum(c);
    for (int i = 0; i < 3; ++i) out[i] = c[i] + d;
    clipColor(out);
}

float sat(const float* c) {
    return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]});
}

void setSat(const float* c, float s, float* out) {
    // Three compare-and-swap steps sort the channel indices by value, so the results can go back
    // to the channels they came from.
    int lo = 0, mid = 1, hi = 2;
    if (c[lo] > c[mid]) std::swap(lo, mid);
    if (c[mid] > c[hi]) std::swap(mid, hi);
    if (c[lo] > c[mid]) std::swap(lo, mid);
    float r[3];
    if (c[hi] > c[lo]) {
        // The smallest channel becomes 0, the largest `s`, and the middle keeps its relative
        // place: (0.8, 0.2, 0.5) with s = 0.3 gives (0.3, 0, 0.15). The luminance is lost, so
        // setLum has to follow.
        r[mid] = (c[mid] - c[lo]) * s / (c[hi] - c[lo]);
        r[hi] = s;
    } else {
        // A grey has no spread to stretch and would divide by zero; it becomes black whatever `s`
        // is.
        r[mid] = r[hi] = 0;
    }
    r[lo] = 0;
    std::memcpy(out, r, sizeof r);
}

/// Colour from an operator on whole colours, alphas united.
template <class F>
void nonSeparable(const float* a, const float* b, float* out, int n, F f) {
    for (int i = 0; i < n; ++i, a += 4, b += 4, out += 4) {
        const float alpha = a[3] + b[3] - a[3] * b[3];
        // The operator needs all three channels of both inputs, so it fills a separate array and
        // `out` may be one of those inputs.
        float colour[3];
        f(a, b, colour);
        out[0] = colour[0], out[1] = colour[1], out[2] = colour[2], out[3] = alpha;
    }
}

float softLight(float A, float B) {
    if (A <= 0.5f) return B - (1 - 2 * A) * B * (1 - B);
    // Both curves give 0.5 at B = 0.25, so there is no jump between them, and the square root is
    // never taken of a negative B. A = 0.5 leaves B as it is; A = 1 gives d.
    const float d = B <= 0.25f ? ((16 * B - 12) * B + 4) * B : std::sqrt(B);
    return B + (2 * A - 1) * (d - B);
}

}  // namespace

// Takes a plain int so that an index from outside the enum can be tested before it reaches the
// table.
const char* mergeOperatorName(int op) {
    return op >= 0 && op < kMergeOperatorCount ? kOperators[op].name : "unknown";
}

const char* mergeOperatorFormula(int op) {
    return op >= 0 && op < kMergeOperatorCount ? kOperators[op].formula : "unknown";
}

void mergeRow(MergeOperator op, const float* a, const float* b, float* out, int n) {
    using M = MergeOperator;
    // In the coverage formulas x is A's alpha and y is B's. A value outside the enum matches no
    // case and leaves `out` untouched.
    switch (op) {
        case M::ATop:
            return coverage(a, b, out, n, [](float A, float B, float x, float y) { return A * y + B * (1 - x); });
        case M::Average:
            return channels(a, b, out, n, [](float A, float B) { return (A + B) / 2; });
        case M::Color:
            return nonSeparable(a, b, out, n, [](const float* A, const float* B, float* o) { setLum(A, lum(B), o); });
        case M::ColorBurn:
            return blend(a, b, out, n, [](float A, float B) {
                // The order of the tests decides the corner A = 0, B = 1, which gives 1. The
                // second test also keeps A = 0 out of the division. A = 0.5 with B = 0.75 gives
                // 0.5.
                if (B >= 1) return 1.f;
                if (A <= 0) return 0.f;
                return 1 - std::min(1.f, (1 - B) / A);
            });
        case M::ColorDodge:
            return blend(a, b, out, n, [](float A, float B) {
                // Black B stays black even where A is 1, because it is tested first; the next test
                // then keeps 1 - A from being zero.
                if (B <= 0) return 0.f;
                if (A >= 1) return 1.f;
                return std::min(1.f, B / (1 - A));
            });
        case M::ConjointOver:
            return coverage(a, b, out, n, [](float A, float B, float x, float y) {
                // The resulting alpha is the larger of the two: 0.25 over 0.5 gives 0.25 + 0.5 *
                // (1 - 0.5) = 0.5.
                return x >= y || y <= 0 ? A : A + B * (1 - x / y);
            });
        case M::Copy:
            // The masked path of mergeImageRow passes the same row as `a` and `out`, which memcpy
            // does not allow.
            std::memmove(out, a, sizeof(float) * 4 * n);
            return;
        case M::Difference:
            return channels(a, b, out, n, [](float A, float B) { return std::abs(A - B); });
        case M::DisjointOver:
            return coverage(a, b, out, n, [](float A, float B, float x, float y) {
                // Alphas that fit side by side simply add. Beyond a sum of 1, B is cut down so
                // that the alpha comes to 1: 0.75 and 0.5 give 0.75 + 0.5 * 0.25 / 0.5.
                if (x + y <= 1) return A + B;
                return y <= 0 ? A : A + B * (1 - x) / y;
            });
        case M::Divide:
            // Alpha is divided too, so a pixel where B is fully transparent comes out with alpha
            // 0.
            return channels(a, b, out, n, [](float A, float B) { return (A < 0 && B < 0) || B == 0 ? 0.f : A / B; });
        case M::Exclusion:
            return blend(a, b, out, n, [](float A, float B) { return A + B - 2 * A * B; });
        case M::Freeze:
            return blend(a, b, out, n, [](float A, float B) {
                // The inner maximum keeps the square root defined for A above 1. A = 0.75 with B =
                // 1 gives 0.5.
                return B <= 0 ? 0.f : std::max(0.f, 1 - std::sqrt(std::max(0.f, 1 - A)) / B);
            });
        case M::From:
            return channels(a, b, out, n, [](float A, float B) { return B - A; });
        case M::Geometric:
            return channels(a, b, out, n, [](float A, float B) { return A + B == 0 ? 0.f : 2 * A * B / (A + B); });
        case M::GrainExtract:
            return blend(a, b, out, n, [](float A, float B) { return B - A + 0.5f; });
        case M::GrainMerge:
            return blend(a, b, out, n, [](float A, float B) { return B + A - 0.5f; });
        case M::HardLight:
            // The branches meet at A = 0.5, where both give B. Overlay is the same formula with
            // the choice made on B.
            return blend(a, b, out, n,
                         [](float A, float B) { return A < 0.5f ? 2 * A * B : 1 - 2 * (1 - A) * (1 - B); });
        case M::Hue:
            return nonSeparable(a, b, out, n, [](const float* A, const float* B, float* o) {
                float s[3];
                // Saturation has to be set before luminance, since setSat discards the luminance
                // of its input.
                setSat(A, sat(B), s);
                setLum(s, lum(B), o);
            });
        case M::Hypot:
            return channels(a, b, out, n, [](float A, float B) { return std::sqrt(A * A + B * B); });
        case M::In:
            return coverage(a, b, out, n, [](float A, float, float, float y) { return A * y; });
        case M::Luminosity:
            return nonSeparable(a, b, out, n, [](const float* A, const float* B, float* o) { setLum(B, lum(A), o); });
        case M::Mask:
            return coverage(a, b, out, n, [](float, float B, float x, float) { return B * x; });
        case M::Matte:
            // A taken as unpremultiplied colour, so its alpha counts as 1.
            for (int i = 0; i < n; ++i, a += 4, b += 4, out += 4) {
                const float x = a[3];
                // The colour of A is multiplied by its own alpha here: (1, 0, 0, 0.5) on opaque
                // black gives (0.5, 0, 0, 1).
                for (int c = 0; c < 3; ++c) out[c] = a[c] * x + b[c] * (1 - x);
                out[3] = x + b[3] * (1 - x);
            }
            return;
        case M::Max:
            return channels(a, b, out, n, [](float A, float B) { return std::max(A, B); });
        case M::Min:
            return channels(a, b, out, n, [](float A, float B) { return std::min(A, B); });
        case M::Minus:
            return channels(a, b, out, n, [](float A, float B) { return A - B; });
        case M::Multiply:
            // Without the test two negative values would multiply to a positive one, -0.5 * -0.5 =
            // 0.25.
            return channels(a, b, out, n, [](float A, float B) { return A < 0 && B < 0 ? 0.f : A * B; });
        case M::Out:
            return coverage(a, b, out, n, [](float A, float, float, float y) { return A * (1 - y); });
        case M::Over:
            return coverage(a, b, out, n, [](float A, float B, float x, float) { return A + B * (1 - x); });
        case M::Overlay:
            return blend(a, b, out, n,
                         [](float A, float B) { return B < 0.5f ? 2 * A * B : 1 - 2 * (1 - A) * (1 - B); });
        case M::PinLight:
            return blend(a, b, out, n,
                         [](float A, float B) { return B >= 0.5f ? std::max(A, 2 * B - 1) : std::min(A, 2 * B); });
        case M::Plus:
            return channels(a, b, out, n, [](float A, float B) { return A + B; });
        case M::Reflect:
            return blend(a, b, out, n, [](float A, float B) { return B >= 1 ? 1.f : std::min(1.f, A * A / (1 - B)); });
        case M::Saturation:
            return nonSeparable(a, b, out, n, [](const float* A, const float* B, float* o) {
                float s[3];
                setSat(B, sat(A), s);
                setLum(s, lum(B), o);
            });
        case M::Screen:
            // Run on all four channels, this gives alpha the same a + b - ab as the blend modes.
            return channels(a, b, out, n, [](float A, float B) { return A + B - A * B; });
        case M::SoftLight:
            return blend(a, b, out, n, softLight);
        case M::Stencil:
            return coverage(a, b, out, n, [](float, float B, float x, float) { return B * (1 - x); });
        case M::Under:
            return coverage(a, b, out, n, [](float A, float B, float, float y) { return A * (1 - y) + B; });
        case M::XOR:
            return coverage(a, b, out, n, [](float A, float B, float x, float y) { return A * (1 - y) + B * (1 - x); });
    }
}

namespace {
// True when the whole span can be read through at() as packed RGBA, with nothing to fill in or
// convert.
bool coversRGBA(const ConstImage& image, int y, int x1, int x2) {
    return image && image.components == 4 && y >= image.bounds.y1 && y < image.bounds.y2 && x1 >= image.bounds.x1 &&
           x2 <= image.bounds.x2;
}
}  // namespace

void mergeImageRow(MergeOperator op, const ConstImage& b, const MergeLayer* layers, int layerCount,
                   const ConstImage* mask, double mix, const Image& out, int y, int x1, int x2, float* scratch) {
    const int n = x2 - x1;
    if (n <= 0) return;
    // A mix below 1 or a mask needs the unmerged result to fade from, and several layers need a
    // place to accumulate, so those cases take the scratch rows. `out` has to contain the span
    // already, as only the inputs are tested.
    if (layerCount == 1 && !mask && mix >= 1 && out.components == 4 && coversRGBA(b, y, x1, x2) &&
        coversRGBA(layers[0].a, y, x1, x2)) {
        // The common case, one whole A onto B where both hold RGBA pixels: from the inputs straight to the output.
        mergeRow(op, layers[0].a.at(x1, y), b.at(x1, y), out.at(x1, y), n);
        return;
    }
    // The first 4 * n floats of scratch accumulate the result, the second 4 * n hold the current
    // layer.
    float* result = scratch;
    float* layer = scratch + 4 * n;
    loadRGBA(b, y, x1, x2, result);
    for (int l = 0; l < layerCount; ++l) {
        loadRGBA(layers[l].a, y, x1, x2, layer);
        if (!mask && mix >= 1) {
            // Merging in place makes this result the B of the next layer, so the order of the
            // layers matters. With no layers B is stored as loaded.
            mergeRow(op, layer, result, result, n);
            continue;
        }
        // The merged row replaces the layer, not the result, because the fade below still needs
        // the result from before this step.
        mergeRow(op, layer, result, layer, n);
        for (int i = 0; i < n; ++i) {
            float m = static_cast<float>(mix);
            if (mask) {
                const int x = x1 + i;
                // A mask that is given but has no pixels at x counts as 0 and leaves the result
                // unchanged there, unlike a null `mask` pointer, which lets the merge through
                // everywhere.
                float coverage = 0;
                if (*mask && mask->bounds.contains(x, y)) {
                    const float* p = mask->at(x, y);
                    // The last channel is the alpha both in an RGBA mask and in an alpha-only one.
                    coverage = p[mask->components - 1];
                }
                m *= coverage;
            }
            float* r = result + 4 * i;
            const float* v = layer + 4 * i;
            // Alpha fades along with the colour. From 0.2 towards 0.8 with m = 0.5 gives 0.5.
            for (int c = 0; c < 4; ++c) r[c] += (v[c] - r[c]) * m;
        }
    }
    // On this path `out` is written only after B, the layers and the mask have been read for the
    // row.
    storeRGBA(out, y, x1, n, result);
}

}  // namespace Kelvo
