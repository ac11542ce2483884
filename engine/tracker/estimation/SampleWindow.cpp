/*
 * Takes the jumps of whole turns out of a sequence of angles by walking away from a fixed element
 * in both directions.
 */
#include "engine/tracker/estimation/SampleWindow.h"

#include <cmath>

namespace Ombrix::Estimation {
namespace {

/// `angle` moved by whole turns to within half a turn of `neighbour`.
double nearestTurn(double angle, double neighbour) {
    // An angle of 350 beside 10 gives round(340 / 360) = 1, hence -10.
    return angle - 360. * std::round((angle - neighbour) / 360.);
}

}  // namespace

void unwrapDegrees(std::vector<double>* angles, std::size_t reference) {
    std::vector<double>& a = *angles;
    if (reference >= a.size()) return;
    double previous = a[reference];
    for (std::size_t i = reference + 1; i < a.size(); ++i) {
        if (!std::isfinite(a[i])) continue;
        // When the reference itself is not finite, the first finite value met becomes the anchor
        // and stays unchanged.
        if (std::isfinite(previous)) a[i] = nearestTurn(a[i], previous);
        previous = a[i];
    }
    previous = a[reference];
    // Decrementing inside the test lets the unsigned index reach 0 and stop.
    for (std::size_t i = reference; i-- > 0;) {
        if (!std::isfinite(a[i])) continue;
        if (std::isfinite(previous)) a[i] = nearestTurn(a[i], previous);
        previous = a[i];
    }
}

}  // namespace Ombrix::Estimation
