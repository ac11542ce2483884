#include "gui/widgets/ScaleTicks.h"

#include <algorithm>
#include <cmath>

namespace Ombrix {

void ticks_size(double xmin, double xmax, double rangePixels, double tickMaxPixels, double* tickSize, bool* halfTick) {
    const double t = (xmax - xmin) * tickMaxPixels / rangePixels;
    *tickSize = std::pow(10., static_cast<int>(std::ceil(std::log10(t))));
    const bool half = *tickSize / 2 >= t;
    if (half) *tickSize /= 2;
    if (halfTick) *halfTick = half;
}

void ticks_bounds(double xmin, double xmax, double tickSize, bool halfTick, int tickMax, double* offset, int* m1,
                  int* m2) {
    *offset = 0;
    if (tickMax > 0 && (xmin > 0 || xmax < 0)) {
        const int t = static_cast<int>(tickMax * (halfTick ? 2 : 1) * tickSize);
        if (t != 0) *offset = xmin > 0 ? t * std::floor(xmin / t) : t * std::ceil(xmax / t);
    }
    *m1 = static_cast<int>(std::ceil((xmin - *offset) / tickSize));
    *m2 = static_cast<int>(std::floor((xmax - *offset) / tickSize));
}

void ticks_fill(bool halfTick, int tickMax, int m1, int m2, std::vector<int>* ticks) {
    ticks->assign(std::max(0, m2 - m1 + 1), 0);
    bool timesTwo = halfTick;
    for (int k = 1; k <= tickMax; k *= timesTwo ? 2 : 5, timesTwo = !timesTwo) {
        const int first = static_cast<int>(std::ceil(m1 / double(k))) * k;
        for (int i = first; i <= m2; i += k) (*ticks)[i - m1] = k;
    }
    if (m1 <= 0 && m2 >= 0) (*ticks)[-m1] = tickMax * 10;
}

double ticks_alpha(double min, double max, double value) {
    const double alpha = std::sqrt((value - min) / (max - min));
    if (std::isnan(alpha)) return 1.;
    return std::clamp(alpha, 0., 1.);
}

}  // namespace Ombrix
