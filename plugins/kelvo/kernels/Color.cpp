/*
 * Applies two per-pixel colour operations to rows of four-float pixels. A grade is folded once per
 * channel into a straight line or a step plus an exponent, so that the row loop repeats none of
 * the setup. Colour correction instead works on three channels together: shadow, midtone and
 * highlight results are blended by the luminance of the source pixel, and the master correction
 * then runs on that blend. Both row functions finish by mixing the result with the input.
 */
#include "plugins/kelvo/kernels/Color.h"

#include <algorithm>
#include <cmath>

namespace Kelvo {

namespace {

/// v^exponent for positive values; negative values and zero are kept.
double power(double value, double exponent) {
    // Returning early keeps std::pow away from negative bases, which give NaN for fractional
    // exponents.
    if (value <= 0 || exponent == 1) return value;
    return exponent == 0 ? 1. : std::pow(value, exponent);
}

double exponentOf(double gamma) {
    // Gamma 0 maps to exponent 0, which `power` turns into 1 for every positive value, so nothing
    // divides by zero.
    return gamma == 0 ? 0. : 1. / gamma;
}

}  // namespace

Grade::Grade(const GradeParams& p) : clampBlack(p.clampBlack), clampWhite(p.clampWhite) {
    for (int c = 0; c < 4; ++c) {
        GradeChannel& g = channels[std::size_t(c)];
        const double range = p.whitePoint[c] - p.blackPoint[c];
        g.exponent = exponentOf(p.gamma[c]);
        // Equal black and white points leave no slope to divide by, so the channel becomes a
        // threshold; a value equal to `stepAt` takes `above`.
        if (range == 0) {
            g.step = true;
            g.stepAt = p.blackPoint[c];
            g.below = p.multiply[c] * p.lift[c] + p.offset[c];
            g.above = p.multiply[c] * p.gain[c] + p.offset[c];
            continue;
        }
        g.slope = p.multiply[c] * (p.gain[c] - p.lift[c]) / range;
        // With black 0.5, white 1, lift 0, gain 1, multiply 1 and offset 0, slope is 2 and
        // intercept -1, so 0.75 becomes 0.5.
        g.intercept = p.multiply[c] * p.lift[c] + p.offset[c] - g.slope * p.blackPoint[c];
    }
}

bool Grade::identity() const {
    if (clampBlack || clampWhite) return false;
    return std::all_of(channels.begin(), channels.end(), [](const GradeChannel& g) {
        return !g.step && g.slope == 1 && g.intercept == 0 && g.exponent == 1;
    });
}

double Grade::apply(int channel, double value) const {
    const GradeChannel& g = channels[std::size_t(channel)];
    double v = g.step ? (value < g.stepAt ? g.below : g.above) : g.slope * value + g.intercept;
    v = power(v, g.exponent);
    if (clampBlack) v = std::max(v, 0.);
    if (clampWhite) v = std::min(v, 1.);
    return v;
}

void gradeRow(const Grade& grade, double mix, const float* in, float* out, int n) {
    for (int i = 0; i < 4 * n; ++i) {
        const double v = in[i];
        out[i] = float(v + mix * (grade.apply(i % 4, v) - v));
    }
}

bool ColorCorrection::identity() const {
    const auto all = [](const std::array<double, 3>& a, double v) {
        return std::all_of(a.begin(), a.end(), [v](double x) { return x == v; });
    };
    return all(saturation, 1) && all(contrast, 1) && all(gamma, 1) && all(gain, 1) && all(offset, 0);
}

std::array<double, 3> ColorCorrection::apply(std::array<double, 3> rgb) const {
    // Taken before the loop, which overwrites `rgb` channel by channel.
    const double luma = luminance(rgb);
    for (std::size_t c = 0; c < 3; ++c) {
        double v = luma + saturation[c] * (rgb[c] - luma);
        v = (v - kContrastPivot) * contrast[c] + kContrastPivot;
        v = power(v, exponentOf(gamma[c]));
        rgb[c] = v * gain[c] + offset[c];
    }
    return rgb;
}

double luminance(const std::array<double, 3>& rgb) {
    return 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
}

bool ColorCorrectParams::identity() const {
    return master.identity() && shadows.identity() && midtones.identity() && highlights.identity();
}

std::array<double, 3> tonalWeights(double l, double shadowsEnd, double highlightsStart) {
    double shadows = shadowsEnd > 0 ? std::clamp(1 - l / shadowsEnd, 0., 1.) : (l <= 0 ? 1. : 0.);
    double highlights =
        highlightsStart < 1 ? std::clamp((l - highlightsStart) / (1 - highlightsStart), 0., 1.) : (l >= 1 ? 1. : 0.);
    // Ranges set to overlap share the luminances where both are whole.
    if (const double sum = shadows + highlights; sum > 1) shadows /= sum, highlights /= sum;
    return {shadows, 1 - shadows - highlights, highlights};
}

void colorCorrectRow(const ColorCorrectParams& params, double mix, const float* in, float* out, int n) {
    const bool tonal = !(params.shadows.identity() && params.midtones.identity() && params.highlights.identity());
    const bool master = !params.master.identity();
    for (int i = 0; i < n; ++i, in += 4, out += 4) {
        const std::array<double, 3> source{in[0], in[1], in[2]};
        std::array<double, 3> rgb = source;
        if (tonal) {
            const auto w = tonalWeights(luminance(source), params.shadowsEnd, params.highlightsStart);
            // Each range starts from the untouched source, so their order is irrelevant.
            const auto s = params.shadows.apply(source), m = params.midtones.apply(source),
                       h = params.highlights.apply(source);
            for (std::size_t c = 0; c < 3; ++c) rgb[c] = w[0] * s[c] + w[1] * m[c] + w[2] * h[c];
        }
        if (master) rgb = params.master.apply(rgb);
        for (std::size_t c = 0; c < 3; ++c) out[c] = float(source[c] + mix * (rgb[c] - source[c]));
        // The fourth channel bypasses correction and mix, unlike in `gradeRow`.
        out[3] = in[3];
    }
}

}  // namespace Kelvo
