#pragma once

#include <cmath>
#include <functional>
#include <random>

#include "libs/tracking/image/Array3D.h"

namespace Ombrix::Test {

/// A smooth texture defined everywhere: a sum of plane waves of wavelengths between 7 and 23 pixels.
inline double Texture(double x, double y) {
    static const double waves[][4] = {{0.27, 0.11, 0.3, 0.9},  {-0.13, 0.31, 1.7, 0.7},  {0.41, -0.23, 2.9, 0.5},
                                      {0.07, 0.47, 4.1, 0.6},  {-0.37, -0.29, 5.3, 0.4}, {0.53, 0.19, 0.8, 0.3},
                                      {-0.21, 0.62, 3.3, 0.35}};
    double value = 0.5;
    for (const auto& w : waves) value += 0.08 * w[3] * std::sin(w[0] * x + w[1] * y + w[2]);
    return value;
}

/// An image whose pixel (x, y) holds value(x, y).
inline tracking::Array3D<float> MakeImage(int width, int height, const std::function<double(double, double)>& value) {
    tracking::Array3D<float> image(height, width, 1);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) image(y, x, 0) = float(value(x, y));
    }
    return image;
}

/// Adds uniform noise of the given amplitude relative to the image's values, from a fixed seed.
inline void AddNoise(tracking::Array3D<float>* image, double relativeAmplitude, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> noise(-relativeAmplitude, relativeAmplitude);
    for (int y = 0; y < image->Height(); ++y) {
        for (int x = 0; x < image->Width(); ++x) (*image)(y, x, 0) *= float(1.0 + noise(random));
    }
}

}  // namespace Ombrix::Test
