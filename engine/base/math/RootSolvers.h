#pragma once

// The real roots of c0 + c1 x + c2 x^2 + ... = 0. `roots` and `orders` need room for as many entries as the degree;
// `orders` receives each root's multiplicity, and the result is the number of roots written. A leading coefficient
// that is NaN or within 1e-9 of zero lowers the degree.

namespace Ombrix {

int solveLinear(double c0, double c1, double* roots, int* orders);
int solveQuadric(double c0, double c1, double c2, double* roots, int* orders);
int solveCubic(double c0, double c1, double c2, double c3, double* roots, int* orders);
int solveQuartic(double c0, double c1, double c2, double c3, double c4, double* roots, int* orders);

}  // namespace Ombrix
