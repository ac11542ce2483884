/*
 * Computes ramps, a hash and procedural noise from the arguments alone, with no state kept here
 * between calls. In linearstep, smoothstep and gaussstep, a is the end where the result is 0 and b
 * the end where it is 1, in either order; remap builds a plateau with soft edges on them. The
 * noise functions unpack a tuple into an array, call the templates of Noise.h and pack the output
 * again. Functions such as cnoise and cfbm reuse the vector version and only rescale its result.
 */
#include "engine/scripting/ExprUtils.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "engine/base/math/Noise.h"

namespace Scripting {

using namespace Ombrix;

namespace {

// A permutation of 0 to 255 that scatters the bytes of a hash.
constexpr unsigned char kPermutation[256] = {
    148, 201, 203, 34,  85,  225, 163, 200, 174, 137, 51,  24,  19,  252, 107, 173,  //
    110, 251, 149, 69,  180, 152, 141, 132, 22,  20,  147, 219, 37,  46,  154, 114,  //
    59,  49,  155, 161, 239, 77,  47,  10,  70,  227, 53,  235, 30,  188, 143, 73,   //
    88,  193, 214, 194, 18,  120, 176, 36,  212, 84,  211, 142, 167, 57,  153, 71,   //
    159, 151, 126, 115, 229, 124, 172, 101, 79,  183, 32,  38,  68,  11,  67,  109,  //
    221, 3,   4,   61,  122, 94,  72,  117, 12,  240, 199, 76,  118, 5,   48,  197,  //
    128, 62,  119, 89,  14,  45,  226, 195, 80,  50,  40,  192, 60,  65,  166, 106,  //
    90,  215, 213, 232, 250, 207, 104, 52,  182, 29,  157, 103, 242, 97,  111, 17,   //
    8,   175, 254, 108, 208, 224, 191, 112, 105, 187, 43,  56,  185, 243, 196, 156,  //
    246, 249, 184, 7,   135, 6,   158, 82,  130, 234, 206, 255, 160, 236, 171, 230,  //
    42,  98,  54,  74,  209, 205, 33,  177, 15,  138, 178, 44,  116, 96,  140, 253,  //
    233, 125, 21,  133, 136, 86,  245, 58,  23,  1,   75,  165, 92,  217, 39,  0,    //
    218, 91,  179, 55,  238, 170, 134, 83,  25,  189, 216, 100, 129, 150, 241, 210,  //
    123, 99,  2,   164, 16,  220, 121, 139, 168, 64,  190, 9,   31,  228, 95,  247,  //
    244, 81,  102, 145, 204, 146, 26,  87,  113, 198, 181, 127, 237, 169, 28,  93,   //
    27,  41,  231, 248, 78,  162, 13,  186, 63,  66,  131, 202, 35,  144, 222, 223,  //
};

/// Truncates toward zero; values beyond the range of int give its nearest end, NaN gives `nanValue`.
int truncateToInt(double v, int nanValue) {
    if (std::isnan(v)) return nanValue;
    // Both ends are tested before the cast, because converting a double that int cannot hold is
    // undefined behaviour. So 3e9 returns INT_MAX, while -2.7 reaches the cast and gives -2.
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(v);
}

// Zero or a negative count still runs one octave, and 20 runs 8, which bounds the work a single
// call can ask for.
int clampOctaves(int octaves) {
    return std::clamp(octaves, 1, 8);
}

// Maps -1..1 onto 0..1, so -0.5 gives 0.25. Nothing is clamped: an input beyond -1..1 lands
// outside 0..1.
double unsignedOf(double v) {
    return 0.5 * v + 0.5;
}

Double3DTuple unsignedOf(const Double3DTuple& v) {
    return {unsignedOf(v.x), unsignedOf(v.y), unsignedOf(v.z)};
}

// The parameter is a reference to an array of exactly three, so an array of another size does not
// compile.
Double3DTuple toTuple(const double (&v)[3]) {
    return {v[0], v[1], v[2]};
}

template <int inputs, int outputs>
void gradientNoise(const double* in, double* out) {
    Noise<inputs, outputs, double>(in, out);
}

// Every fractal function below passes through here, so the octave limit holds for all of them;
// lacunarity and gain go on unchanged.
template <int inputs, int outputs, bool turbulence>
void fractalSum(const double* in, double* out, int octaves, double lacunarity, double gain) {
    FBM<inputs, outputs, turbulence, double>(in, out, clampOctaves(octaves), lacunarity, gain);
}

}  // namespace

double ExprUtils::boxstep(double x, double a) {
    return x < a ? 0. : 1.;
}

// With a above b the ramp falls as x grows: linearstep(2, 10, 0) is 1 - 2/10 = 0.8. Equal ends
// would divide by zero, so they become a hard step at a.
double ExprUtils::linearstep(double x, double a, double b) {
    if (a < b) return x < a ? 0. : (x > b ? 1. : (x - a) / (b - a));
    if (a > b) return x < b ? 1. : (x > a ? 0. : 1. - (x - b) / (a - b));
    return boxstep(x, a);
}

double ExprUtils::smoothstep(double x, double a, double b) {
    const auto s = [](double t) { return t * t * (3. - 2. * t); };
    if (a < b) return x < a ? 0. : (x >= b ? 1. : s((x - a) / (b - a)));
    if (a > b) return x <= b ? 1. : (x > a ? 0. : s((a - x) / (a - b)));
    return boxstep(x, a);
}

// Here t is the distance from b, the full end, as a share of the width. Halfway gives 2^-2 = 0.25.
// At x = a the curve is still 2^-8, about 0.004, so the result makes a small jump to 0 beyond it.
double ExprUtils::gaussstep(double x, double a, double b) {
    const auto g = [](double t) { return std::pow(2., -8. * t * t); };
    if (a < b) return x < a ? 0. : (x >= b ? 1. : g((b - x) / (b - a)));
    if (a > b) return x <= b ? 1. : (x > a ? 0. : g((x - b) / (a - b)));
    return boxstep(x, a);
}

// Alpha is not limited to 0..1 and extrapolates outside it: mix(10, 20, 1.5) is 25.
double ExprUtils::mix(double x, double y, double alpha) {
    return alpha * y + (1. - alpha) * x;
}

// Gives 1 within range of source and fades to 0 across falloff on either side; the signs of range
// and falloff do not matter. Without falloff the edge itself is outside, as the comparison is
// strict.
double ExprUtils::remap(double x, double source, double range, double falloff, double interp) {
    range = std::fabs(range);
    if (falloff == 0.) return std::fabs(x - source) < range ? 1. : 0.;
    falloff = std::fabs(falloff);
    // On the side of source where x lies, a is the plateau's edge and b the point where the fade
    // ends. For x = 7, source 5, range 1 and falloff 2 they are 6 and 8, and the linear mode gives
    // 0.5. The ramps below take b first because the result is 0 there.
    const double a = x > source ? source + range : source - range;
    const double b = x > source ? a + falloff : a - falloff;
    // NaN is none of the modes and takes the last.
    switch (truncateToInt(interp, -1)) {
        case 0:
            return linearstep(x, b, a);
        case 1:
            return smoothstep(x, b, a);
        default:
            return gaussstep(x, b, a);
    }
}

// Folds the values into one seed, in order, so swapping two arguments generally changes the
// result. An empty list leaves the seed at 0 and gives a fixed value.
double ExprUtils::hash(const std::vector<double>& args) {
    std::uint32_t seed = 0;
    for (const double v : args) {
        int exponent = 0;
        double mantissa = std::frexp(v * 8.539734222673566, &exponent);
        // Infinities and NaN have no mantissa; they count as zero.
        if (!std::isfinite(mantissa)) mantissa = 0., exponent = 0;
        // The mantissa may be negative, and converting a negative double straight to an unsigned
        // type is undefined; going through a 64-bit integer makes it wrap modulo 2^32.
        const auto k = static_cast<std::uint32_t>(static_cast<std::int64_t>(mantissa * 4294967295.0));
        // The exponent is mixed in because 1 and 2 have the same mantissa and would otherwise hash
        // alike.
        seed = seed * 1664525u + (k ^ static_cast<std::uint32_t>(exponent)) + 1013904223u;
    }
    // The tempering of the Mersenne twister.
    std::uint32_t y = seed ^ (seed >> 11);
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;

    const unsigned o0 = kPermutation[y & 255u];
    // Each lookup is offset by the previous result, so a later byte also depends on the earlier
    // ones, and the last on all four bytes of y. The mask keeps the index inside the table.
    const unsigned o1 = kPermutation[((y >> 8) + o0) & 255u];
    const unsigned o2 = kPermutation[((y >> 16) + o1) & 255u];
    const unsigned o3 = kPermutation[((y >> 24) + o2) & 255u];
    const std::uint32_t r = (o0 << 24) | (o1 << 16) | (o2 << 8) | o3;
    return r * (1. / 4294967295.0);
}

double ExprUtils::noise(double x) {
    double out = 0.;
    gradientNoise<1, 1>(&x, &out);
    return out;
}

double ExprUtils::noise(const Double2DTuple& p) {
    const double in[2] = {p.x, p.y};
    double out = 0.;
    gradientNoise<2, 1>(in, &out);
    return out;
}

double ExprUtils::noise(const Double3DTuple& p) {
    const double in[3] = {p.x, p.y, p.z};
    double out = 0.;
    gradientNoise<3, 1>(in, &out);
    return out;
}

// The four channels are used as plain coordinates, so alpha moves the sample point just as red
// does.
double ExprUtils::noise(const ColorTuple& p) {
    const double in[4] = {p.r, p.g, p.b, p.a};
    double out = 0.;
    gradientNoise<4, 1>(in, &out);
    return out;
}

double ExprUtils::snoise(const Double3DTuple& p) {
    return noise(p);
}

Double3DTuple ExprUtils::vnoise(const Double3DTuple& p) {
    const double in[3] = {p.x, p.y, p.z};
    double out[3] = {};
    gradientNoise<3, 3>(in, out);
    return toTuple(out);
}

Double3DTuple ExprUtils::cnoise(const Double3DTuple& p) {
    return unsignedOf(vnoise(p));
}

double ExprUtils::snoise4(const ColorTuple& p) {
    return noise(p);
}

Double3DTuple ExprUtils::vnoise4(const ColorTuple& p) {
    const double in[4] = {p.r, p.g, p.b, p.a};
    double out[3] = {};
    gradientNoise<4, 3>(in, out);
    return toTuple(out);
}

Double3DTuple ExprUtils::cnoise4(const ColorTuple& p) {
    return unsignedOf(vnoise4(p));
}

// The scalar fractal functions rescale their sum with unsignedOf, whereas the vector ones, such as
// vturbulence and vfbm, return it as it is.
double ExprUtils::turbulence(const Double3DTuple& p, int octaves, double lacunarity, double gain) {
    const double in[3] = {p.x, p.y, p.z};
    double out = 0.;
    fractalSum<3, 1, true>(in, &out, octaves, lacunarity, gain);
    return unsignedOf(out);
}

Double3DTuple ExprUtils::vturbulence(const Double3DTuple& p, int octaves, double lacunarity, double gain) {
    const double in[3] = {p.x, p.y, p.z};
    double out[3] = {};
    fractalSum<3, 3, true>(in, out, octaves, lacunarity, gain);
    return toTuple(out);
}

Double3DTuple ExprUtils::cturbulence(const Double3DTuple& p, int octaves, double lacunarity, double gain) {
    return unsignedOf(vturbulence(p, octaves, lacunarity, gain));
}

double ExprUtils::fbm(const Double3DTuple& p, int octaves, double lacunarity, double gain) {
    const double in[3] = {p.x, p.y, p.z};
    double out = 0.;
    fractalSum<3, 1, false>(in, &out, octaves, lacunarity, gain);
    return unsignedOf(out);
}

Double3DTuple ExprUtils::vfbm(const Double3DTuple& p, int octaves, double lacunarity, double gain) {
    const double in[3] = {p.x, p.y, p.z};
    double out[3] = {};
    fractalSum<3, 3, false>(in, out, octaves, lacunarity, gain);
    return toTuple(out);
}

Double3DTuple ExprUtils::cfbm(const Double3DTuple& p, int octaves, double lacunarity, double gain) {
    return unsignedOf(vfbm(p, octaves, lacunarity, gain));
}

double ExprUtils::fbm4(const ColorTuple& p, int octaves, double lacunarity, double gain) {
    const double in[4] = {p.r, p.g, p.b, p.a};
    double out = 0.;
    fractalSum<4, 1, false>(in, &out, octaves, lacunarity, gain);
    return unsignedOf(out);
}

Double3DTuple ExprUtils::vfbm4(const ColorTuple& p, int octaves, double lacunarity, double gain) {
    const double in[4] = {p.r, p.g, p.b, p.a};
    double out[3] = {};
    fractalSum<4, 3, false>(in, out, octaves, lacunarity, gain);
    return toTuple(out);
}

Double3DTuple ExprUtils::cfbm4(const ColorTuple& p, int octaves, double lacunarity, double gain) {
    return unsignedOf(vfbm4(p, octaves, lacunarity, gain));
}

double ExprUtils::cellnoise(const Double3DTuple& p) {
    const double in[3] = {p.x, p.y, p.z};
    double out = 0.;
    CellNoise<3, 1, double>(in, &out);
    return out;
}

Double3DTuple ExprUtils::ccellnoise(const Double3DTuple& p) {
    const double in[3] = {p.x, p.y, p.z};
    double out[3] = {};
    CellNoise<3, 3, double>(in, out);
    return toTuple(out);
}

double ExprUtils::pnoise(const Double3DTuple& p, const Double3DTuple& period) {
    // Periods become whole numbers of at least 1: 4.9 gives 4, while 0, -3 and NaN give 1.
    const auto periodOf = [](double v) { return std::max(1, truncateToInt(v, 1)); };
    const double in[3] = {p.x, p.y, p.z};
    const int periods[3] = {periodOf(period.x), periodOf(period.y), periodOf(period.z)};
    double out = 0.;
    PNoise<3, 1, double>(in, periods, &out);
    return out;
}

}  // namespace Scripting
