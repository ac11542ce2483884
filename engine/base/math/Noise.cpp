/*
 * Computes repeatable noise by hashing integer cell coordinates into a seed and using the tempered
 * seed to pick entries from constant tables. Noise and PNoise blend the gradients at the corners
 * of the cell around the point, FBM sums octaves of Noise, and CellNoise hashes the cell alone. No
 * state is kept between calls, so a result depends on the arguments and the tables only.
 */
#include "engine/base/math/Noise.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "engine/base/math/NoiseTables.h"
#include "engine/base/math/Saturate.h"

namespace Ombrix {
namespace {

using Seed = std::uint32_t;

// Folds one more axis into the seed, modulo 2^32. Multiplying the earlier seed makes the order of
// the axes matter, so cells (1, 0) and (0, 1) get different seeds. Negative coordinates wrap
// around in the conversion, which is well defined.
Seed addCoordinate(Seed seed, std::int64_t coordinate) {
    return static_cast<Seed>(coordinate) + 1013904223u + 1664525u * seed;
}

/// The tempering of the MT19937 generator.
Seed temper(Seed y) {
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    return y ^ (y >> 18);
}

template <int dimensions>
const double* gradientOf(Seed seed) {
    // The low eight bits choose one of 256 gradients.
    const Seed index = temper(seed) & 0xFF;
    if constexpr (dimensions == 1) return &NoiseTables::kGradients1[index];
    if constexpr (dimensions == 2) return NoiseTables::kGradients2[index];
    if constexpr (dimensions == 3) return NoiseTables::kGradients3[index];
    return NoiseTables::kGradients4[index];
}

std::int64_t wrap(std::int64_t coordinate, int period) {
    const std::int64_t length = std::max(1, period);
    // The remainder of a negative number is negative or zero, hence the second step: with period
    // 4, -1 gives -1, then 3. Coordinate 4 gives 0, so the last cell's upper corner shares the
    // gradient of the first cell's lower one.
    return (coordinate % length + length) % length;
}

/// `period` is null for noise that does not repeat.
template <int dimensions>
double gradientNoise(const double* point, const int* period) {
    std::int64_t cell[dimensions];
    double fraction[dimensions];
    for (int axis = 0; axis < dimensions; ++axis) {
        const double floor = std::floor(point[axis]);
        // Huge coordinates are limited, as converting them directly would be undefined. The 64-bit
        // cell leaves room for the + 1 of the upper corner even at the largest int.
        cell[axis] = saturateToInt(floor);
        fraction[axis] = point[axis] - floor;
    }

    // Bit k of a corner's index is its side on axis k.
    double values[1 << dimensions] = {};
    for (int corner = 0; corner < 1 << dimensions; ++corner) {
        Seed seed = 0;
        for (int axis = 0; axis < dimensions; ++axis) {
            const std::int64_t coordinate = cell[axis] + (corner >> axis & 1);
            seed = addCoordinate(seed, period ? wrap(coordinate, period[axis]) : coordinate);
        }
        const double* gradient = gradientOf<dimensions>(seed);
        for (int axis = 0; axis < dimensions; ++axis) {
            // Adds up the dot product of the corner's gradient and the offset from that corner to
            // the point. It is 0 at the corner itself, which makes the noise vanish at integer
            // points.
            values[corner] += gradient[axis] * (fraction[axis] - (corner >> axis & 1));
        }
    }

    // Each pass blends away one axis and halves the number of values, for example 8, 4, 2, 1 in
    // three dimensions. Neighbours differ in bit 0, which stands for the next axis after each
    // pass. Working in place is possible because slot `pair` has been read by the time it is
    // written.
    for (int axis = 0; axis < dimensions; ++axis) {
        const double weight = s_curve(fraction[axis]);
        for (int pair = 0; pair < 1 << (dimensions - 1 - axis); ++pair) {
            values[pair] = (1. - weight) * values[2 * pair] + weight * values[2 * pair + 1];
        }
    }
    return values[0];
}

double cellValue(Seed seed) {
    const Seed hash = temper(seed);
    Seed byte = 0;
    Seed bits = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // Each looked-up byte shifts the index of the next lookup, so later bytes depend on all
        // the earlier ones.
        byte = NoiseTables::kBytes[((hash >> shift) + byte) & 0xFF];
        bits = bits << 8 | byte;
    }
    // The factor is 1 / (2^32 - 1), so a value with all 32 bits set maps to 1.
    return bits * 2.3283064370807974e-10;
}

}  // namespace

template <int inputs, int outputs, typename T>
void Noise(const T* in, T* out) {
    std::array<T, inputs> point;
    std::copy_n(in, inputs, point.begin());
    // Further outputs are the same noise, far away in space.
    for (int output = 0; output < outputs; ++output) {
        out[output] = gradientNoise<inputs>(point.data(), nullptr);
        // Three outputs sample x, x + 1000 and x + 2000. A fourth coordinate is not moved.
        for (int axis = 0; axis < std::min(inputs, 3); ++axis) point[axis] += 1000.;
    }
}

template <int inputs, int outputs, typename T>
void PNoise(const T* in, const int* period, T* out) {
    *out = gradientNoise<inputs>(in, period);
}

template <int inputs, int outputs, typename T>
void CellNoise(const T* in, T* out) {
    Seed seed = 0;
    // Rounding down, not towards zero, keeps cells equally wide: -0.5 falls in cell -1 and 0.5 in
    // cell 0.
    for (int axis = 0; axis < inputs; ++axis) seed = addCoordinate(seed, saturateToInt(std::floor(in[axis])));
    for (int output = 0; output < outputs; ++output, seed += 392207064u) out[output] = cellValue(seed);
}

template <int inputs, int outputs, bool turbulence, typename T>
void FBM(const T* in, T* out, int octaves, T lacunarity, T gain) {
    std::array<T, inputs> point;
    std::copy_n(in, inputs, point.begin());
    std::fill_n(out, outputs, 0.);
    T amplitude = 1.;
    // With a gain of 0.5 the octaves weigh 1, 0.5, 0.25 and so on. The result is not normalised.
    for (int octave = 0; octave < std::max(1, octaves); ++octave, amplitude *= gain) {
        T noise[outputs];
        Noise<inputs, outputs>(point.data(), noise);
        for (int i = 0; i < outputs; ++i) out[i] += amplitude * (turbulence ? std::abs(noise[i]) : noise[i]);
        // The offset moves the origin between octaves. With lacunarity 2, the coordinate 0 goes on
        // to 1234 and 3702; without it, 0 would sample the same spot in every octave.
        for (T& coordinate : point) coordinate = coordinate * lacunarity + 1234.;
    }
}

// The template bodies are visible only here, so a caller that needs another combination must have
// it added to this list, or it will not link.
template void Noise<1, 1, double>(const double*, double*);
template void Noise<2, 1, double>(const double*, double*);
template void Noise<3, 1, double>(const double*, double*);
template void Noise<4, 1, double>(const double*, double*);
template void Noise<3, 3, double>(const double*, double*);
template void Noise<4, 3, double>(const double*, double*);
template void PNoise<3, 1, double>(const double*, const int*, double*);
template void CellNoise<3, 1, double>(const double*, double*);
template void CellNoise<3, 3, double>(const double*, double*);
template void FBM<3, 1, false, double>(const double*, double*, int, double, double);
template void FBM<3, 1, true, double>(const double*, double*, int, double, double);
template void FBM<3, 3, false, double>(const double*, double*, int, double, double);
template void FBM<3, 3, true, double>(const double*, double*, int, double, double);
template void FBM<4, 1, false, double>(const double*, double*, int, double, double);
template void FBM<4, 3, false, double>(const double*, double*, int, double, double);

}  // namespace Ombrix
