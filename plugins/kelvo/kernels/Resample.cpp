/*
 * Resamples an image through one or more matrices that take output positions to source positions.
 * resampleArea cuts an area into blocks and calls resampleRow for each row of a block. resampleRow
 * maps each pixel centre through a matrix and tries sampleInterior; where that does not apply,
 * makeTaps builds the weights of each axis and sample combines them. The results add up in the
 * scratch row, which storeRGBA writes out at the end. resampleRegionOfInterest relies on the same
 * footprint and filterRadius, so a change to a filter's width must suit both uses.
 */
#include "plugins/kelvo/kernels/Resample.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace Kelvo {
namespace {

// The widest case fits: radius 2 times footprint 12 is 24 pixels each side, at most 49 taps.
constexpr int kMaxTaps = 64;
/// Beyond this the filter stops widening: a transform that shrinks more aliases rather than stalls.
constexpr double kMaxFootprint = 12;

/// floor for values well inside the range of int; the library's is a call on the baseline instruction set.
inline int floorToInt(double v) {
    // The cast truncates towards zero, so negative fractions need a correction: -1.5 gives -1,
    // which is greater than v, and the true comparison subtracts 1 to give -2.
    const int i = static_cast<int>(v);
    return i - (v < i);
}

struct Cubic {
    double b, c;
};

/// The two-parameter cubics of the menu, by (B, C).
Cubic cubicOf(Filter filter) {
    switch (filter) {
        case Filter::Keys:
            return {0, 0.5};
        case Filter::Simon:
            return {0, 0.75};
        case Filter::Rifman:
            return {0, 1};
        case Filter::Mitchell:
            return {1. / 3, 1. / 3};
        case Filter::Parzen:
            return {1, 0};
        case Filter::Notch:
            return {1.5, -0.25};
        // Filter::Cubic lands here: with B and C both 0 the outer piece of cubicWeight vanishes
        // and the inner one is 2x^3 - 3x^2 + 1, which has no negative lobes.
        default:
            return {0, 0};
    }
}

// At unit spacing the weights sum to 1: with Keys, a point halfway between two pixels has taps at
// distances 1.5, 0.5, 0.5 and 1.5, weighing -0.0625, 0.5625, 0.5625 and -0.0625.
double cubicWeight(const Cubic& k, double x) {
    x = std::abs(x);
    if (x < 1) return ((12 - 9 * k.b - 6 * k.c) * x * x * x + (-18 + 12 * k.b + 6 * k.c) * x * x + (6 - 2 * k.b)) / 6;
    if (x < 2)
        return ((-k.b - 6 * k.c) * x * x * x + (6 * k.b + 30 * k.c) * x * x + (-12 * k.b - 48 * k.c) * x +
                (8 * k.b + 24 * k.c)) /
               6;
    return 0;
}

double filterRadius(Filter filter) {
    switch (filter) {
        case Filter::Impulse:
            return 0;
        case Filter::Box:
            return 0.5;
        case Filter::Bilinear:
            return 1;
        default:
            return 2;
    }
}

/// The taps of one axis: source pixels first .. first + count - 1 with their weights, summing to 1.
struct Taps {
    int first = 0, count = 0;
    double weight[kMaxTaps];
};

/// `position` is continuous (pixel i covers [i, i+1)); `footprint` >= 1 is how many source pixels one output pixel
/// spans along the axis.
void makeTaps(Filter filter, const Cubic& cubic, double position, double footprint, Taps& taps) {
    if (filter == Filter::Impulse) {
        taps.first = static_cast<int>(std::floor(position));
        taps.count = 1;
        taps.weight[0] = 1;
        return;
    }
    const double radius = filterRadius(filter) * footprint;
    // Pixel i has its centre at i + 0.5, so the shift puts centres on whole numbers. Bilinear at
    // position 10.25 and footprint 1 has centre 9.75 and taps 9 and 10, weighing 0.25 and 0.75.
    const double centre = position - 0.5;
    int first = static_cast<int>(std::ceil(centre - radius));
    int last = static_cast<int>(std::floor(centre + radius));
    // Box weighs by coverage, so it needs the pixels that the interval touches, not the centres
    // inside it. Position 10.25 with footprint 3 covers 8.75 to 11.75: pixels 8 to 11 get 0.25, 1,
    // 1 and 0.75, then are divided by 3.
    if (filter == Filter::Box)
        first = static_cast<int>(std::floor(position - radius)),
        last = static_cast<int>(std::ceil(position + radius)) - 1;
    // Keeps the count within the weight array: the window is cut to 64 taps, from 31 below the
    // middle to 32 above.
    if (last - first + 1 > kMaxTaps) {
        const int middle = static_cast<int>(std::floor(centre));
        first = middle - kMaxTaps / 2 + 1, last = first + kMaxTaps - 1;
    }
    double sum = 0;
    int count = 0;
    for (int i = first; i <= last; ++i, ++count) {
        double w;
        if (filter == Filter::Box) {
            w = std::max(0., std::min<double>(i + 1, position + radius) - std::max<double>(i, position - radius));
        } else if (filter == Filter::Bilinear) {
            w = std::max(0., 1 - std::abs((i - centre) / footprint));
        } else {
            w = cubicWeight(cubic, (i - centre) / footprint);
        }
        taps.weight[count] = w;
        sum += w;
    }
    taps.first = first;
    taps.count = count;
    if (sum == 0) {
        // The point falls between taps of a zero weight: fall back to the nearest pixel.
        taps.first = static_cast<int>(std::floor(position));
        taps.count = 1;
        taps.weight[0] = 1;
        return;
    }
    // A widened filter sums to about its footprint rather than 1; without the division a shrunk
    // image would come out brighter.
    for (int i = 0; i < count; ++i) taps.weight[i] /= sum;
}

/// One filtered RGBA sample of the source at the continuous position (u, v).
void sample(const ConstImage& source, const Taps& tu, const Taps& tv, const ResampleOptions& options, float* out) {
    double acc[4] = {0, 0, 0, 0};
    float low[4], high[4];
    for (int c = 0; c < 4; ++c) low[c] = std::numeric_limits<float>::max(), high[c] = -low[c];
    const Rect& b = source.bounds;
    const int components = source.components;
    bool any = false, skipped = false;
    for (int j = 0; j < tv.count; ++j) {
        int y = tv.first + j;
        if (y < b.y1 || y >= b.y2) {
            if (options.blackOutside) {
                // A skipped tap keeps its share of the weight as black instead of handing it to
                // the others, so edges fade: with a quarter of the weight outside, an opaque
                // source gives alpha 0.75.
                skipped = true;
                continue;
            }
            y = std::clamp(y, b.y1, b.y2 - 1);
        }
        const double wy = tv.weight[j];
        for (int i = 0; i < tu.count; ++i) {
            int x = tu.first + i;
            if (x < b.x1 || x >= b.x2) {
                if (options.blackOutside) {
                    skipped = true;
                    continue;
                }
                x = std::clamp(x, b.x1, b.x2 - 1);
            }
            const double w = wy * tu.weight[i];
            const float* p = source.at(x, y);
            float px[4];
            if (components == 4) {
                px[0] = p[0], px[1] = p[1], px[2] = p[2], px[3] = p[3];
            } else if (components == 3) {
                px[0] = p[0], px[1] = p[1], px[2] = p[2], px[3] = 1;
            } else {
                px[0] = px[1] = px[2] = 0, px[3] = p[0];
            }
            for (int c = 0; c < 4; ++c) {
                acc[c] += w * px[c];
                low[c] = std::min(low[c], px[c]);
                high[c] = std::max(high[c], px[c]);
            }
            any = true;
        }
    }
    for (int c = 0; c < 4; ++c) {
        float v = static_cast<float>(acc[c]);
        // When no tap was read, low still exceeds high, and std::clamp requires the opposite.
        if (options.clamp && any) {
            // Black taps count among the values that the result may reach.
            if (skipped) low[c] = std::min(low[c], 0.f), high[c] = std::max(high[c], 0.f);
            v = std::clamp(v, low[c], high[c]);
        }
        out[c] = v;
    }
}

/// How many source pixels one output pixel spans along each source axis, at least 1, at most kMaxFootprint.
struct Footprint {
    double u = 1, v = 1;
};

// Takes the lengths of the gradients of u and v over the output plane, using the quotient rule for
// the projective division. A map with u = 3x has a footprint of 3 along u. At or behind the
// horizon the default of 1 is returned.
Footprint footprint(const Matrix3& m, double px, double py) {
    const double Z = m(2, 0) * px + m(2, 1) * py + m(2, 2);
    if (!(Z > 0)) return {};
    const double u = (m(0, 0) * px + m(0, 1) * py + m(0, 2)) / Z;
    const double v = (m(1, 0) * px + m(1, 1) * py + m(1, 2)) / Z;
    const double dudx = (m(0, 0) - u * m(2, 0)) / Z, dudy = (m(0, 1) - u * m(2, 1)) / Z;
    const double dvdx = (m(1, 0) - v * m(2, 0)) / Z, dvdy = (m(1, 1) - v * m(2, 1)) / Z;
    // Rounding must not make a rotation count as a shrink.
    auto bound = [](double s) {
        // A slope that overflows or is not a number counts as the widest footprint.
        return !std::isfinite(s) ? kMaxFootprint : s < 1 + 1e-9 ? 1. : std::min(s, kMaxFootprint);
    };
    return {bound(std::sqrt(dudx * dudx + dudy * dudy)), bound(std::sqrt(dvdx * dvdx + dvdy * dvdy))};
}

/// The common case: no shrinking, all taps inside a four-channel source. False when it does not apply.
bool sampleInterior(const ConstImage& source, Filter filter, const Cubic& cubic, bool clamp, double u, double v,
                    float* out) {
    if (source.components != 4) return false;
    const Rect& b = source.bounds;
    if (filter == Filter::Impulse) {
        const int x = floorToInt(u), y = floorToInt(v);
        if (!b.contains(x, y)) return false;
        std::memcpy(out, source.at(x, y), sizeof(float) * 4);
        return true;
    }
    const double cu = u - 0.5, cv = v - 0.5;
    const int x0 = floorToInt(cu), y0 = floorToInt(cv);
    const double tu = cu - x0, tv = cv - y0;
    int first = 0, taps = 2;
    double wu[4], wv[4];
    if (filter == Filter::Bilinear) {
        wu[0] = 1 - tu, wu[1] = tu, wv[0] = 1 - tv, wv[1] = tv;
    } else if (filter != Filter::Box) {
        first = -1, taps = 4;
        // Tap k sits at x0 - 1 + k, so its signed distance is tu + 1 - k: for tu = 0.25 that is
        // 1.25, 0.25, -0.75 and -1.75. These weights already sum to 1, so no division follows.
        for (int k = 0; k < 4; ++k) wu[k] = cubicWeight(cubic, tu + 1 - k), wv[k] = cubicWeight(cubic, tv + 1 - k);
    } else {
        return false;
    }
    if (x0 + first < b.x1 || x0 + first + taps > b.x2 || y0 + first < b.y1 || y0 + first + taps > b.y2) return false;
    double acc[4] = {0, 0, 0, 0};
    float low[4] = {}, high[4] = {};
    // Pixel (x0, y0) is one of the taps, so it can seed the range without widening it.
    if (clamp) std::memcpy(low, source.at(x0, y0), sizeof low), std::memcpy(high, low, sizeof high);
    for (int j = 0; j < taps; ++j) {
        const float* p = source.at(x0 + first, y0 + first + j);
        double row[4] = {0, 0, 0, 0};
        for (int i = 0; i < taps; ++i, p += 4) {
            for (int c = 0; c < 4; ++c) row[c] += wu[i] * p[c];
            if (clamp)
                for (int c = 0; c < 4; ++c) low[c] = std::min(low[c], p[c]), high[c] = std::max(high[c], p[c]);
        }
        for (int c = 0; c < 4; ++c) acc[c] += wv[j] * row[c];
    }
    for (int c = 0; c < 4; ++c) {
        const float value = static_cast<float>(acc[c]);
        out[c] = clamp ? std::clamp(value, low[c], high[c]) : value;
    }
    return true;
}

}  // namespace

void resampleRow(const ConstImage& source, const Matrix3* outputToSource, int count, const ResampleOptions& options,
                 const Image& out, int y, int x1, int x2, float* scratch) {
    const int n = x2 - x1;
    if (n <= 0) return;
    std::memset(scratch, 0, sizeof(float) * 4 * n);
    if (!source || count <= 0) {
        storeRGBA(out, y, x1, n, scratch);
        return;
    }
    const Cubic cubic = cubicOf(options.filter);
    const Rect& b = source.bounds;
    // Taps beyond this distance from the source all read black, or all the same edge pixel.
    const double reach = filterRadius(options.filter) * kMaxFootprint + 2;
    Taps tu, tv;
    // Each matrix has an equal share even where it contributes nothing: if one of four maps misses
    // an opaque source and black lies outside, the other three give alpha 0.75.
    const float share = 1.f / count;
    for (int k = 0; k < count; ++k) {
        const Matrix3& m = outputToSource[k];
        // An affine map shrinks the same everywhere.
        const bool affine = m.isAffine();
        const Footprint constant = affine ? footprint(m, x1 + 0.5, y + 0.5) : Footprint{};
        for (int i = 0; i < n; ++i) {
            const double px = x1 + i + 0.5, py = y + 0.5;
            double u = m(0, 0) * px + m(0, 1) * py + m(0, 2), v = m(1, 0) * px + m(1, 1) * py + m(1, 2);
            if (!affine) {
                const double Z = m(2, 0) * px + m(2, 1) * py + m(2, 2);
                if (!(Z > 0)) continue;  // behind the horizon of a projective map
                u /= Z, v /= Z;
            }
            if (!std::isfinite(u) || !std::isfinite(v)) continue;
            const bool far = u < b.x1 - reach || u > b.x2 + reach || v < b.y1 - reach || v > b.y2 + reach;
            if (far && options.blackOutside) continue;
            const Footprint f = affine ? constant : footprint(m, px, py);
            float value[4];
            // A footprint above 1 needs the widened taps of makeTaps, so the fast path is tried
            // only when both are 1. It leaves `value` untouched when it returns false, and sample
            // then fills it.
            if (f.u > 1 || f.v > 1 || !sampleInterior(source, options.filter, cubic, options.clamp, u, v, value)) {
                // Positions past `reach` get here only when edges extend. Pulling them in to
                // `reach` still leaves all taps of that axis beyond the same edge, so the result
                // does not change.
                makeTaps(options.filter, cubic, std::clamp(u, b.x1 - reach, b.x2 + reach), f.u, tu);
                makeTaps(options.filter, cubic, std::clamp(v, b.y1 - reach, b.y2 + reach), f.v, tv);
                sample(source, tu, tv, options, value);
            }
            float* o = scratch + 4 * i;
            for (int c = 0; c < 4; ++c) o[c] += value[c] * share;
        }
    }
    storeRGBA(out, y, x1, n, scratch);
}

void resampleArea(const ConstImage& source, const Matrix3* outputToSource, int count, const ResampleOptions& options,
                  const Image& out, const Rect& area, float* scratch, const Abort& abort) {
    constexpr int kBlockWidth = 64, kBlockHeight = 64;
    for (int y1 = area.y1; y1 < area.y2; y1 += kBlockHeight) {
        // Polled once per band of 64 rows, not for each block across; after an abort the remaining
        // bands of `out` stay unwritten.
        if (abort()) return;
        const int y2 = std::min(area.y2, y1 + kBlockHeight);
        for (int x1 = area.x1; x1 < area.x2; x1 += kBlockWidth) {
            const int x2 = std::min(area.x2, x1 + kBlockWidth);
            for (int y = y1; y < y2; ++y) resampleRow(source, outputToSource, count, options, out, y, x1, x2, scratch);
        }
    }
}

Rect transformedBounds(const Rect& rect, const Matrix3& m) {
    constexpr int kLow = std::numeric_limits<int>::min(), kHigh = std::numeric_limits<int>::max();
    if (rect.empty()) return {};
    const double xs[] = {double(rect.x1), double(rect.x2)}, ys[] = {double(rect.y1), double(rect.y2)};
    double x1 = std::numeric_limits<double>::infinity(), y1 = x1, x2 = -x1, y2 = -x1;
    for (double x : xs)
        for (double y : ys) {
            const double z = m(2, 0) * x + m(2, 1) * y + m(2, 2);
            // With z above 0 at all four corners, the image is the convex quadrilateral of the
            // mapped corners, so their extremes bound it. One corner at or past the horizon makes
            // the result the whole range of int.
            if (!(z > 0)) return {kLow, kLow, kHigh, kHigh};
            const double px = (m(0, 0) * x + m(0, 1) * y + m(0, 2)) / z;
            const double py = (m(1, 0) * x + m(1, 1) * y + m(1, 2)) / z;
            x1 = std::min(x1, px), x2 = std::max(x2, px), y1 = std::min(y1, py), y2 = std::max(y2, py);
        }
    // The limit of 1e9 fits int, leaves room for padding, and stays apart from the int maximum
    // that marks an unbounded result.
    auto toInt = [](double v) { return static_cast<int>(std::clamp(v, -1e9, 1e9)); };
    return {toInt(std::floor(x1)), toInt(std::floor(y1)), toInt(std::ceil(x2)), toInt(std::ceil(y2))};
}

Rect resampleRegionOfInterest(const Rect& window, const Matrix3* outputToSource, int count, Filter filter) {
    constexpr int kHigh = std::numeric_limits<int>::max();
    Rect roi;
    double spread = 1;
    for (int k = 0; k < count; ++k) {
        const Matrix3& m = outputToSource[k];
        roi = unite(roi, transformedBounds(window, m));
        for (double x : {window.x1 + 0.5, window.x2 - 0.5})
            for (double y : {window.y1 + 0.5, window.y2 - 0.5}) {
                const Footprint f = footprint(m, x, y);
                spread = std::max({spread, f.u, f.v});
            }
    }
    // An unbounded region goes back as it is: adding the pad to the int maximum would overflow.
    if (roi.empty() || roi.x2 == kHigh) return roi;
    // The radius grows with the widest footprint found at the corner pixels, and half a pixel is
    // the least, so Impulse pads too. Bilinear with a spread of 3 pads by 3 + 1 = 4.
    const int pad = static_cast<int>(std::ceil(std::max(filterRadius(filter), 0.5) * spread)) + 1;
    return {roi.x1 - pad, roi.y1 - pad, roi.x2 + pad, roi.y2 + pad};
}

}  // namespace Kelvo
