#include "plugins/kelvo/kernels/Blur.h"

#include <cmath>
#include <cstring>

namespace Kelvo {
namespace {

/// Below this a sampled kernel is both cheaper and more exact than the recursive filter.
constexpr double kDirectSigma = 2.5;

/// Pixels [first, last) of one row or column.
struct Span {
    int first, last;
};

}  // namespace

GaussianAxis::GaussianAxis(double s) : sigma(s) {
    if (!(s >= 0.1) || !std::isfinite(s)) {
        sigma = 0;
        return;
    }
    if (s < kDirectSigma) {
        radius = static_cast<int>(std::ceil(3.5 * s));
        kernel.resize(radius + 1);
        double sum = 0;
        for (int k = 0; k <= radius; ++k) {
            kernel[k] = std::exp(-0.5 * k * k / (s * s));
            sum += k == 0 ? kernel[k] : 2 * kernel[k];
        }
        for (double& w : kernel) w /= sum;
        return;
    }
    // A fourth-order fit of the Gaussian by two damped cosines, run forwards and backwards.
    recursive = true;
    radius = static_cast<int>(std::ceil(5 * s)) + 1;
    const double a0 = 1.680, a1 = 3.735, b0 = 1.783, b1 = 1.723, c0 = -0.6803, c1 = -0.2598, w0 = 0.6318, w1 = 1.997;
    const double cw0 = std::cos(w0 / s), sw0 = std::sin(w0 / s), cw1 = std::cos(w1 / s), sw1 = std::sin(w1 / s);
    const double e0 = std::exp(-b0 / s), e1 = std::exp(-b1 / s);
    n[0] = a0 + c0;
    n[1] = e1 * (c1 * sw1 - (c0 + 2 * a0) * cw1) + e0 * (a1 * sw0 - (2 * c0 + a0) * cw0);
    n[2] = 2 * e0 * e1 * ((a0 + c0) * cw1 * cw0 - a1 * cw1 * sw0 - c1 * cw0 * sw1) + c0 * e0 * e0 + a0 * e1 * e1;
    n[3] = e1 * e0 * e0 * (c1 * sw1 - c0 * cw1) + e0 * e1 * e1 * (a1 * sw0 - a0 * cw0);
    d[0] = 1;
    d[1] = -2 * e1 * cw1 - 2 * e0 * cw0;
    d[2] = 4 * cw1 * cw0 * e0 * e1 + e1 * e1 + e0 * e0;
    d[3] = -2 * cw0 * e0 * e1 * e1 - 2 * cw1 * e1 * e0 * e0;
    d[4] = e0 * e0 * e1 * e1;
    m[0] = 0;
    for (int k = 1; k <= 3; ++k) m[k] = n[k] - d[k] * n[0];
    m[4] = -d[4] * n[0];
    const double gain = (n[0] + n[1] + n[2] + n[3] + m[1] + m[2] + m[3] + m[4]) / (1 + d[1] + d[2] + d[3] + d[4]);
    for (double& v : n) v /= gain;
    for (double& v : m) v /= gain;
}

namespace {

constexpr int kMaxChannels = 4 * 16;

/// Filters a line of `count` samples of `ch` floats each (ch <= kMaxChannels), and writes the samples
/// [outFirst, outLast) of the result to `out`. `state` holds 2 * ch * count doubles. A `Fixed` other than 0 is
/// the channel count known at compile time, which lets the compiler unroll and vectorise the channel loops.
template <int Fixed>
void filterLineOf(const GaussianAxis& g, int channels, const float* in, int count, int outFirst, int outLast,
                  float* out, double* state) {
    const int ch = Fixed > 0 ? Fixed : channels;
    if (g.identity()) {
        std::memcpy(out, in + ch * outFirst, sizeof(float) * ch * (outLast - outFirst));
        return;
    }
    if (!g.recursive) {
        const int r = g.radius;
        double acc[kMaxChannels];
        for (int i = outFirst; i < outLast; ++i) {
            std::fill(acc, acc + ch, 0.);
            for (int j = std::max(0, i - r); j <= std::min(count - 1, i + r); ++j) {
                const double w = g.kernel[j < i ? i - j : j - i];
                const float* p = in + ch * j;
                for (int c = 0; c < ch; ++c) acc[c] += w * p[c];
            }
            float* o = out + ch * (i - outFirst);
            for (int c = 0; c < ch; ++c) o[c] = static_cast<float>(acc[c]);
        }
        return;
    }
    // Forwards, keeping y+ in `state`. The first four samples see zeros before the line.
    for (int i = 0; i < count; ++i) {
        double* y = state + ch * i;
        const float* x = in + ch * i;
        if (i >= 4) {
            for (int c = 0; c < ch; ++c)
                y[c] = g.n[0] * x[c] + g.n[1] * x[c - ch] + g.n[2] * x[c - 2 * ch] + g.n[3] * x[c - 3 * ch] -
                       g.d[1] * y[c - ch] - g.d[2] * y[c - 2 * ch] - g.d[3] * y[c - 3 * ch] - g.d[4] * y[c - 4 * ch];
            continue;
        }
        for (int c = 0; c < ch; ++c) {
            double v = 0;
            for (int k = 0; k <= 3; ++k)
                if (i - k >= 0) v += g.n[k] * x[c - k * ch];
            for (int k = 1; k <= 4; ++k)
                if (i - k >= 0) v -= g.d[k] * y[c - k * ch];
            y[c] = v;
        }
    }
    // Backwards into the second half of `state`, then the sum of both halves for the samples that are kept. The
    // last four samples see zeros after the line.
    double* back = state + std::size_t(ch) * count;
    for (int i = count - 1; i >= outFirst; --i) {
        double* y = back + ch * i;
        const float* x = in + ch * i;
        if (i + 4 < count) {
            for (int c = 0; c < ch; ++c)
                y[c] = g.m[1] * x[c + ch] + g.m[2] * x[c + 2 * ch] + g.m[3] * x[c + 3 * ch] + g.m[4] * x[c + 4 * ch] -
                       g.d[1] * y[c + ch] - g.d[2] * y[c + 2 * ch] - g.d[3] * y[c + 3 * ch] - g.d[4] * y[c + 4 * ch];
        } else {
            for (int c = 0; c < ch; ++c) {
                double v = 0;
                for (int k = 1; k <= 4; ++k)
                    if (i + k < count) v += g.m[k] * x[c + k * ch] - g.d[k] * y[c + k * ch];
                y[c] = v;
            }
        }
        if (i < outLast) {
            float* o = out + ch * (i - outFirst);
            const double* forward = state + ch * i;
            for (int c = 0; c < ch; ++c) o[c] = static_cast<float>(forward[c] + y[c]);
        }
    }
}

void filterLine(const GaussianAxis& g, int ch, const float* in, int count, int outFirst, int outLast, float* out,
                double* state) {
    if (ch == 4) return filterLineOf<4>(g, ch, in, count, outFirst, outLast, out, state);
    if (ch == kMaxChannels) return filterLineOf<kMaxChannels>(g, ch, in, count, outFirst, outLast, out, state);
    filterLineOf<0>(g, ch, in, count, outFirst, outLast, out, state);
}

/// The part of [window.lo - radius, window.hi + radius) that holds data or output: input outside the source is
/// zero, so the filter may start at the first source sample, or at the window when that comes first.
Span lineSpan(int windowFirst, int windowLast, int dataFirst, int dataLast, int radius) {
    const int first = std::max(windowFirst - radius, std::min(dataFirst, windowFirst));
    const int last = std::min(windowLast + radius, std::max(dataLast, windowLast));
    return {first, std::max(first, last)};
}

}  // namespace

GaussianBlur::GaussianBlur(const ConstImage& source, const Rect& window, double sigmaX, double sigmaY)
    : _source(source), _window(window), _x(sigmaX), _y(sigmaY) {
    if (source && !window.empty()) {
        _rows = intersect(Rect{window.x1, window.y1 - _y.radius, window.x2, window.y2 + _y.radius},
                          Rect{window.x1, source.bounds.y1, window.x2, source.bounds.y2});
    }
    _buffer.resize(std::size_t(rows()) * columns() * 4);
}

Rect GaussianBlur::regionOfInterest(const Rect& window, double sigmaX, double sigmaY) {
    const int rx = GaussianAxis(sigmaX).radius, ry = GaussianAxis(sigmaY).radius;
    return {window.x1 - rx, window.y1 - ry, window.x2 + rx, window.y2 + ry};
}

void GaussianBlur::horizontal(int first, int last, const Abort& abort) {
    if (rows() == 0) return;
    const Span span = lineSpan(_window.x1, _window.x2, _source.bounds.x1, _source.bounds.x2, _x.radius);
    const int count = span.last - span.first;
    std::vector<float> line(std::size_t(count) * 4);
    std::vector<double> state(_x.recursive ? std::size_t(count) * 8 : 0);
    for (int r = first; r < last; ++r) {
        if (abort()) return;
        loadRGBA(_source, _rows.y1 + r, span.first, span.last, line.data());
        filterLine(_x, 4, line.data(), count, _window.x1 - span.first, _window.x2 - span.first,
                   _buffer.data() + std::size_t(r) * columns() * 4, state.data());
    }
}

void GaussianBlur::vertical(const Image& out, int first, int last, const Abort& abort) const {
    constexpr int kGroup = kMaxChannels / 4;
    if (last <= first) return;
    const Span span =
        rows() ? lineSpan(_window.y1, _window.y2, _rows.y1, _rows.y2, _y.radius) : Span{_window.y1, _window.y2};
    const int count = span.last - span.first;
    const int height = _window.height();
    // Columns go through the filter side by side, a group at a time, so that each row of the buffer is read in
    // runs rather than one pixel per cache line.
    std::vector<float> lines(std::size_t(count) * kMaxChannels), result(std::size_t(height) * kMaxChannels);
    std::vector<double> state(_y.recursive ? std::size_t(count) * 2 * kMaxChannels : 0);
    for (int c = first; c < last; c += kGroup) {
        if (abort()) return;
        const int group = std::min(kGroup, last - c);
        const int ch = 4 * group;
        for (int i = 0; i < count; ++i) {
            const int y = span.first + i;
            float* p = lines.data() + std::size_t(ch) * i;
            if (y < _rows.y1 || y >= _rows.y2) {
                std::fill(p, p + ch, 0.f);
            } else {
                std::memcpy(p, _buffer.data() + (std::size_t(y - _rows.y1) * columns() + c) * 4, sizeof(float) * ch);
            }
        }
        filterLine(_y, ch, lines.data(), count, _window.y1 - span.first, _window.y2 - span.first, result.data(),
                   state.data());
        for (int j = 0; j < height; ++j)
            storeRGBA(out, _window.y1 + j, _window.x1 + c, group, result.data() + std::size_t(ch) * j);
    }
}

}  // namespace Kelvo
