/*
 * Finds real roots in closed form. Each solver passes a polynomial whose leading coefficient
 * vanishes to the solver one degree below. Otherwise it divides by that coefficient; the cubic and
 * quartic then substitute x = y - a/n to drop the second-highest term, solve for y and shift the
 * roots back. The quartic in turn relies on the cubic for its resolvent and on the quadratic for
 * its two factors.
 */
#include "engine/base/math/RootSolvers.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace Ombrix {
namespace {

struct Root {
    double value;
    int order;
};

bool isZero(double value) {
    // The negated comparison makes NaN count as zero, which `< 1e-9` would not.
    return !(std::abs(value) >= 1e-9);
}

// Writes from the start of the given arrays, so a caller that appends must pass both pointers
// advanced by its count so far.
int store(std::initializer_list<Root> found, double* roots, int* orders) {
    for (const Root& root : found) {
        *roots++ = root.value;
        *orders++ = root.order;
    }
    return static_cast<int>(found.size());
}

int shift(double* roots, int count, double offset) {
    for (int i = 0; i < count; ++i) roots[i] += offset;
    return count;
}

/// y^3 + 3 p y + 2 q = 0
int solveDepressedCubic(double p, double q, double* roots, int* orders) {
    const double discriminant = q * q + p * p * p;
    if (isZero(discriminant)) {
        if (isZero(q)) return store({{0., 3}}, roots, orders);
        const double u = std::cbrt(-q);
        // A simple and a double root: y^3 - 3y + 2 has p = -1 and q = 1, so u = -1 and the roots
        // are -2 once and 1 twice.
        return store({{2. * u, 1}, {-u, 2}}, roots, orders);
    }
    if (discriminant < 0.) {
        constexpr double third = M_PI / 3.;
        // A negative discriminant implies p < 0, so both square roots are real. The clamp is
        // needed because rounding can push the quotient just past 1, where acos gives NaN.
        const double phi = std::acos(std::clamp(-q / std::sqrt(-p * p * p), -1., 1.)) / 3.;
        const double t = 2. * std::sqrt(-p);
        return store({{t * std::cos(phi), 1}, {-t * std::cos(phi + third), 1}, {-t * std::cos(phi - third), 1}}, roots,
                     orders);
    }
    // Adding the magnitudes avoids cancellation and keeps u above 0 for the division; the sign of
    // q is put back below. For y^3 - 8, p = 0 and q = -4 give u = 2 and the root 2.
    const double u = std::cbrt(std::sqrt(discriminant) + std::abs(q));
    return store({{q > 0. ? p / u - u : u - p / u, 1}}, roots, orders);
}

/// y^4 + p y^2 + q y + r = 0
int solveDepressedQuartic(double p, double q, double r, double* roots, int* orders) {
    if (isZero(r)) {
        // Without r, y factors out and leaves y^3 + p y + q, whose roots come before the 0.
        const int count = solveCubic(q, p, 0., 1., roots, orders);
        return count + store({{0., 1}}, roots + count, orders + count);
    }

    // A root of the resolvent cubic splits the quartic into two quadratics.
    solveCubic(r * p / 2. - q * q / 8., -r, -p / 2., 1., roots, orders);
    const double z = roots[0];
    // Differences that rounding leaves slightly below zero become 0, so that they do not count as
    // having no real roots.
    const double uSquared = isZero(z * z - r) ? 0. : z * z - r;
    const double vSquared = isZero(2. * z - p) ? 0. : 2. * z - p;
    if (uSquared < 0. || vSquared < 0.) return 0;

    const double u = std::sqrt(uSquared);
    // The factors are y^2 + w y + z - u and y^2 - w y + z + u. Their product has 2uw as its y
    // coefficient, so w takes the sign of q. For y^4 - 5y^2 + 4, z = 2, u = 0 and w = 3 give -1,
    // -2, 2 and 1.
    const double w = q < 0. ? -std::sqrt(vSquared) : std::sqrt(vSquared);
    const int count = solveQuadric(z - u, w, 1., roots, orders);
    return count + solveQuadric(z + u, -w, 1., roots + count, orders + count);
}

}  // namespace

int solveLinear(double c0, double c1, double* roots, int* orders) {
    return isZero(c1) ? 0 : store({{-c0 / c1, 1}}, roots, orders);
}

int solveQuadric(double c0, double c1, double c2, double* roots, int* orders) {
    if (isZero(c2)) return solveLinear(c0, c1, roots, orders);
    const double p = c1 / (2. * c2);
    const double discriminant = p * p - c0 / c2;
    if (isZero(discriminant)) return store({{-p, 2}}, roots, orders);
    if (discriminant < 0.) return 0;
    const double root = std::sqrt(discriminant);
    return store({{root - p, 1}, {-root - p, 1}}, roots, orders);
}

int solveCubic(double c0, double c1, double c2, double c3, double* roots, int* orders) {
    if (isZero(c3)) return solveQuadric(c0, c1, c2, roots, orders);
    const double a = c2 / c3;
    const double b = c1 / c3;
    const double c = c0 / c3;
    // For x^3 - 6x^2 + 11x - 6, p = -1/3 and q = 0 give y = 1, 0, -1, and the shift by 2 gives 3,
    // 2, 1.
    const double p = (b - a * a / 3.) / 3.;
    const double q = (2. / 27. * a * a * a - a * b / 3. + c) / 2.;
    return shift(roots, solveDepressedCubic(p, q, roots, orders), -a / 3.);
}

int solveQuartic(double c0, double c1, double c2, double c3, double c4, double* roots, int* orders) {
    if (isZero(c4)) return solveCubic(c0, c1, c2, c3, roots, orders);
    const double a = c3 / c4;
    const double b = c2 / c4;
    const double c = c1 / c4;
    const double d = c0 / c4;
    const double p = -3. * a * a / 8. + b;
    const double q = a * a * a / 8. - a * b / 2. + c;
    const double r = -3. * a * a * a * a / 256. + a * a * b / 16. - a * c / 4. + d;
    return shift(roots, solveDepressedQuartic(p, q, r, roots, orders), -a / 4.);
}

}  // namespace Ombrix
