#pragma once

#include <vector>

#include "engine/scripting/Tuples.h"

namespace Scripting {

/// Numeric helpers for expressions: steps and ramps, a remap with falloff, a hash onto [0, 1] and noise. Pure
/// functions of their arguments; any thread. Fractal sums clamp their octaves to 1 to 8.
class ExprUtils {
public:
    ExprUtils() = default;

    /// 0 below `a`, 1 from it.
    static double boxstep(double x, double a);
    /// A ramp from 0 at `a` to 1 at `b`; falling when b < a.
    static double linearstep(double x, double a, double b);
    static double smoothstep(double x, double a, double b);
    /// A Gaussian ramp; it jumps to 2^-8 at `a`.
    static double gaussstep(double x, double a, double b);
    /// alpha·y + (1 − alpha)·x.
    static double mix(double x, double y, double alpha);
    /// 1 within `range` of `source`, falling to 0 over `falloff`: linear for interp 0, smooth for 1, else Gaussian.
    static double remap(double x, double source, double range, double falloff, double interp);
    /// The same list always gives the same value in [0, 1].
    static double hash(const std::vector<double>& args);

    /// Signed gradient noise.
    static double noise(double x);
    static double noise(const Double2DTuple& p);
    static double noise(const Double3DTuple& p);
    static double noise(const ColorTuple& p);
    /// The same as `noise` of a 3D point.
    double snoise(const Double3DTuple& p);
    static Double3DTuple vnoise(const Double3DTuple& p);
    /// `vnoise` mapped onto [0, 1].
    static Double3DTuple cnoise(const Double3DTuple& p);
    static double snoise4(const ColorTuple& p);
    static Double3DTuple vnoise4(const ColorTuple& p);
    static Double3DTuple cnoise4(const ColorTuple& p);
    /// Mapped onto [0, 1].
    static double turbulence(const Double3DTuple& p, int octaves = 6, double lacunarity = 2.0, double gain = 0.5);
    static Double3DTuple vturbulence(const Double3DTuple& p, int octaves = 6, double lacunarity = 2.0,
                                     double gain = 0.5);
    static Double3DTuple cturbulence(const Double3DTuple& p, int octaves = 6, double lacunarity = 2.0,
                                     double gain = 0.5);
    /// Mapped onto [0, 1].
    static double fbm(const Double3DTuple& p, int octaves = 6, double lacunarity = 2.0, double gain = 0.5);
    static Double3DTuple vfbm(const Double3DTuple& p, int octaves = 6, double lacunarity = 2.0, double gain = 0.5);
    static Double3DTuple cfbm(const Double3DTuple& p, int octaves = 6, double lacunarity = 2.0, double gain = 0.5);
    static double fbm4(const ColorTuple& p, int octaves = 6, double lacunarity = 2.0, double gain = 0.5);
    static Double3DTuple vfbm4(const ColorTuple& p, int octaves = 6, double lacunarity = 2.0, double gain = 0.5);
    static Double3DTuple cfbm4(const ColorTuple& p, int octaves = 6, double lacunarity = 2.0, double gain = 0.5);
    static double cellnoise(const Double3DTuple& p);
    static Double3DTuple ccellnoise(const Double3DTuple& p);
    /// Periodic noise; each period is truncated to an integer of at least 1.
    static double pnoise(const Double3DTuple& p, const Double3DTuple& period);
};

}  // namespace Scripting
