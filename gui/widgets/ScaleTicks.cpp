#include "gui/widgets/ScaleTicks.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace Ombrix {

namespace {

/// A tick index, limited to the range of int (a not-a-number index is 0).
int clampedIndex(double value) {
    if (std::isnan(value)) return 0;
    return static_cast<int>(std::clamp(value, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

/// The part of `range` that `pixels` of `rangePixels` show. Divided first only where the product would pass the
/// largest number (a range near it), so that every other result stays as it was.
double rangeOverPixels(double range, double pixels, double rangePixels) {
    const double part = range * pixels / rangePixels;
    return std::isinf(part) && std::isfinite(range) ? range / rangePixels * pixels : part;
}

/// The part of the scale from xmin to xmax that `pixels` of `rangePixels` show, also for a scale wider than the
/// largest number (a curve keyed near it at both ends), whose half is not.
double spanOverPixels(double xmin, double xmax, double pixels, double rangePixels) {
    const double range = xmax - xmin;
    if (std::isinf(range) && std::isfinite(xmin) && std::isfinite(xmax)) {
        return rangeOverPixels(xmax / 2 - xmin / 2, pixels, rangePixels) * 2;
    }
    return rangeOverPixels(range, pixels, rangePixels);
}

}  // namespace

double ticks_size_10(double xmin, double xmax, double rangePixels, double tickMaxPixels) {
    const double t = spanOverPixels(xmin, xmax, tickMaxPixels, rangePixels);
    return std::pow(10., static_cast<int>(std::ceil(std::log10(t))));
}

void ticks_size(double xmin, double xmax, double rangePixels, double tickMaxPixels, double* tickSize, bool* halfTick) {
    const double t = spanOverPixels(xmin, xmax, tickMaxPixels, rangePixels);
    if (!(t > 0) || !std::isfinite(t)) {
        // An empty, reversed or unbounded range has no sensible step: one unit, which callers may raise.
        *tickSize = 1;
        if (halfTick) *halfTick = false;
        return;
    }
    *tickSize = std::pow(10., std::ceil(std::log10(t)));
    const bool half = *tickSize / 2 >= t;
    if (half) *tickSize /= 2;
    if (halfTick) *halfTick = half;
}

void ticks_bounds(double xmin, double xmax, double tickSize, bool halfTick, int tickMax, double* offset, int* m1,
                  int* m2) {
    *offset = 0;
    if (tickMax > 0 && (xmin > 0 || !(xmax >= 0))) {
        // The period of the coarsest grid, a whole number; kept in double so that large steps do not overflow.
        const double t = std::trunc(tickMax * ((halfTick ? 2 : 1) * tickSize));
        if (t != 0 && std::isfinite(t)) *offset = xmin > 0 ? t * std::floor(xmin / t) : t * std::ceil(xmax / t);
    }
    *m1 = clampedIndex(std::ceil((xmin - *offset) * (1. / tickSize)));
    *m2 = clampedIndex(std::floor((xmax - *offset) * (1. / tickSize)));
}

void ticks_fill(bool halfTick, int tickMax, int m1, int m2, std::vector<int>* ticks) {
    const long long count = static_cast<long long>(m2) - m1 + 1;
    ticks->assign(static_cast<size_t>(std::max(0LL, count)), 0);
    if (count <= 0) return;
    bool timesTwo = halfTick;
    for (long long k = 1; k <= tickMax; k *= timesTwo ? 2 : 5, timesTwo = !timesTwo) {
        const long long first = static_cast<long long>(std::ceil(m1 / double(k))) * k;
        for (long long i = first; i <= m2; i += k) (*ticks)[static_cast<size_t>(i - m1)] = static_cast<int>(k);
    }
    if (m1 <= 0 && m2 >= 0) (*ticks)[static_cast<size_t>(-static_cast<long long>(m1))] = tickMax * 10;
}

std::vector<Graduation> scaleGraduations(double xmin, double xmax, double rangePixels, double minStepPixels,
                                         double opaqueStepPixels, double minStep) {
    constexpr int kTickMax = 1000;
    // A scale without finite ends has no place for a graduation: a step of one would count billions of them.
    if (!std::isfinite(xmin) || !std::isfinite(xmax)) return {};
    double step = 1;
    bool halfTick = false;
    ticks_size(xmin, xmax, rangePixels, minStepPixels, &step, &halfTick);
    if (step < minStep) {
        step = minStep;
        halfTick = false;
    }
    double offset = 0;
    int m1 = 0, m2 = 0;
    ticks_bounds(xmin, xmax, step, halfTick, kTickMax, &offset, &m1, &m2);
    std::vector<int> ticks;
    ticks_fill(halfTick, kTickMax, m1, m2, &ticks);
    const double transparent = spanOverPixels(xmin, xmax, minStepPixels, rangePixels);
    const double opaque = spanOverPixels(xmin, xmax, opaqueStepPixels, rangePixels);
    std::vector<Graduation> graduations;
    graduations.reserve(ticks.size());
    for (size_t k = 0; k < ticks.size(); ++k) {
        const double size = ticks[k] * step;
        graduations.push_back({double(m1 + static_cast<long long>(k)) * step + offset, size,
                               ticks_alpha(transparent, opaque, size)});
    }
    return graduations;
}

double graduationLabelAlpha(double size, double xmin, double xmax, double rangePixels, double labelPixels,
                            double roomPixels) {
    const double range = xmax - xmin;
    if (size <= rangeOverPixels(range, roomPixels, rangePixels)) return 0;
    // Pixels between two graduations of the size, divided first where the product would pass the largest number
    // (values near it), and held to the range of int.
    double apart = size * rangePixels / range;
    if (std::isinf(apart) && std::isfinite(size)) apart = size / range * rangePixels;
    const int spacing = clampedIndex(apart);
    if (labelPixels >= spacing) return 0;
    return spacing >= labelPixels + roomPixels ? 1. : (spacing - labelPixels) / roomPixels;
}

double ticks_alpha(double min, double max, double value) {
    const double fraction = (value - min) / (max - min);
    if (std::isnan(fraction)) return 1.;
    // Below the start of the fading the tick is transparent: its root would be no number.
    return std::sqrt(std::clamp(fraction, 0., 1.));
}

namespace {

int wholeDigits(double value) {
    int digits = 1;
    for (double whole = std::abs(std::trunc(value)); std::isfinite(whole) && whole >= 10; whole /= 10) ++digits;
    return digits;
}

}  // namespace

QString timeLabel(double time) {
    return QString::number(time, 'g', std::max(6, wholeDigits(time)));
}

QString graduationLabel(double value, double size) {
    const int decimals = size > 0 && size < 1 ? static_cast<int>(std::ceil(-std::log10(size) - 1e-9)) : 0;
    return QString::number(value, 'g', std::max(6, wholeDigits(value) + decimals));
}

}  // namespace Ombrix
