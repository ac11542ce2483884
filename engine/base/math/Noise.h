#pragma once

// Procedural noise for expressions. A point gives the same value in every run, on every thread.
// `in` has `inputs` coordinates and `out` receives `outputs` values. Only doubles are instantiated.

namespace Ombrix {

/// The fade curve, from 0 at 0 to 1 at 1, flat at both ends.
constexpr double s_curve(double t) {
    return t * t * t * ((6. * t - 15.) * t + 10.);
}

/// Smooth gradient noise, 0 at integer points. One output for 1 to 4 inputs, or three for 3 or 4.
template <int inputs, int outputs, typename T>
void Noise(const T* in, T* out);

/// Gradient noise that repeats with a period on each axis; periods below 1 count as 1. Three inputs, one output.
template <int inputs, int outputs, typename T>
void PNoise(const T* in, const int* period, T* out);

/// A value from 0 to 1 that is constant over each unit cube. Three inputs, one or three outputs.
template <int inputs, int outputs, typename T>
void CellNoise(const T* in, T* out);

/// A sum of at least one octave of `Noise`, or with `turbulence` of its magnitude. Three inputs, or four without
/// turbulence; one or three outputs.
template <int inputs, int outputs, bool turbulence, typename T>
void FBM(const T* in, T* out, int octaves, T lacunarity, T gain);

}  // namespace Ombrix
