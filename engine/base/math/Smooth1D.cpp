/*
 * Smooths a curve in place, either with a wide recursive Gaussian or with a light three-point
 * average. The Gaussian runs one recursion forwards into a buffer of doubles and the same
 * recursion backwards over that buffer, so the lag of one pass cancels that of the other. A
 * History carries the recursion's state through each pass, and turnAround converts it between the
 * two.
 */
#include "engine/base/math/Smooth1D.h"

#include <algorithm>
#include <array>

namespace Ombrix::Smooth1D {
namespace {

/// The last three outputs of a recursion, newest first.
using History = std::array<double, 3>;

/// The third-order recursive Gaussian of Young, van Vliet and van Ginkel.
struct RecursiveGaussian {
    double a1;
    double a2;
    double a3;
    double gain;

    explicit RecursiveGaussian(double sigma) {
        const double q = 0.9804 * (sigma - 3.556) + 2.5091;
        const double b0 = (q + 1.1668) * (q * q + 2.21566 * q + 3.2037296485000004);
        a1 = q * (3. * q * q + 6.76492 * q + 5.788961736500001) / b0;
        a2 = -q * q * (3. * q + 3.38246) / b0;
        a3 = q * q * q / b0;
        // A constant input c settles at c / gain. Two passes therefore need a final factor of gain
        // squared.
        gain = 1. - a1 - a2 - a3;
    }

    double step(double input, History& history) const {
        // The right side is built completely from the old history before the assignment replaces
        // it.
        history = {input + a1 * history[0] + a2 * history[1] + a3 * history[2], history[0], history[1]};
        return history[0];
    }

    /// Triggs and Sdika's start of the backward pass, from the end of the forward one.
    History turnAround(const History& forward, double lastInput) const {
        const double matrix[3][3] = {
            {-a3 * a1 + 1. - a3 * a3 - a2, (a3 + a1) * (a2 + a3 * a1), a3 * (a1 + a3 * a2)},
            {a1 + a3 * a2, -(a2 - 1.) * (a2 + a3 * a1), -(a3 * a1 + a3 * a3 + a2 - 1.) * a3},
            {a3 * a1 + a2 + a1 * a1 - a2 * a2, a1 * a2 + a3 * a2 * a2 - a1 * a3 * a3 - a3 * a3 * a3 - a3 * a2 + a3,
             a3 * (a1 + a3 * a2)}};
        const double divisor = (1. + a1 - a2 + a3) * gain * (1. + a2 + (a1 - a3) * a3);
        // The level at which the forward pass would settle if the last input went on forever. When
        // it has settled there already, the correction sums are 0 and the backward pass starts at
        // lastInput / gain^2.
        const double forwardRest = lastInput / gain;

        History backward;
        for (std::size_t row = 0; row < 3; ++row) {
            double sum = 0.;
            for (std::size_t k = 0; k < 3; ++k) sum += matrix[row][k] * (forward[k] - forwardRest);
            backward[row] = forwardRest / gain + sum / divisor;
        }
        return backward;
    }
};

}  // namespace

void iir_gaussianFilter1D(std::vector<float>& values, int smoothingKernelSize) {
    if (values.size() < 3) return;
    const RecursiveGaussian filter(5. * std::max(1, smoothingKernelSize));

    std::vector<double> forward;
    forward.reserve(values.size());
    History history;
    // Starts as if the first value had gone on forever before the curve, which avoids a dip at the
    // left end.
    history.fill(values.front() / filter.gain);
    for (const float value : values) forward.push_back(filter.step(value, history));

    const double gainOfBothPasses = filter.gain * filter.gain;
    history = filter.turnAround(history, values.back());
    values.back() = static_cast<float>(gainOfBothPasses * history[0]);
    // The turn-around has already produced the last output, so the loop starts one before it: with
    // three values it visits 1, then 0.
    for (std::size_t i = values.size() - 1; i-- > 0;) {
        values[i] = static_cast<float>(gainOfBothPasses * filter.step(forward[i], history));
    }
}

// Both end values stay as they are, and fewer than three values are left alone. Going left to
// right in place, each step uses the already smoothed left neighbour: 0, 4, 0, 0 becomes 0, 2,
// 0.5, 0.
void laplacian_1D(std::vector<float>& values) {
    for (std::size_t i = 1; i + 1 < values.size(); ++i) {
        values[i] = (2.f * values[i] + values[i - 1] + values[i + 1]) * 0.25f;
    }
}

}  // namespace Ombrix::Smooth1D
