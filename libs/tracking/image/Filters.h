#pragma once

#include <Eigen/Core>

#include "libs/tracking/image/Array3D.h"

namespace tracking {

// Filters of single-precision images. Convolutions read channel 0 of their input only; the box filters
// process every channel. Sums run in double precision. Taps that fall outside the image are left out
// without rescaling the others, so a blurred constant image darkens within the kernel's half-width of a
// border. Input and output must be different arrays. Any thread; no shared state.

/// A sampled Gaussian of standard deviation `sigma` (summing to 1) and its derivative kernel (scaled so
/// that a ramp rising by 1 per pixel has gradient 1), both of odd length, truncated where the density
/// falls to 0.004. A sigma that gives a single tap or no width (about 0.214 and below, not a number, or
/// about 99.7 and above) gives the kernel (0, 1, 0) and the central difference (0.5, 0, -0.5).
void ComputeGaussianKernel(double sigma, Eigen::VectorXd* kernel, Eigen::VectorXd* derivative);

/// Convolves along rows (horizontal) or columns (vertical) into channel `plane` of `out`. With plane -1
/// `out` takes the shape of `in` and receives channel 0; otherwise `out` must already have the height and
/// width of `in` and more than `plane` channels, whose others stay as they are.
void ConvolveHorizontal(const Array3D<float>& in, const Eigen::VectorXd& kernel, Array3D<float>* out, int plane = -1);
void ConvolveVertical(const Array3D<float>& in, const Eigen::VectorXd& kernel, Array3D<float>* out, int plane = -1);

void ConvolveGaussian(const Array3D<float>& in, double sigma, Array3D<float>* out);
void ImageDerivatives(const Array3D<float>& in, double sigma, Array3D<float>* gradientX, Array3D<float>* gradientY);
void BlurredImageAndDerivatives(const Array3D<float>& in, double sigma, Array3D<float>* blurred,
                                Array3D<float>* gradientX, Array3D<float>* gradientY);
/// One array of depth 3: blurred intensity, gradient along x (columns), gradient along y (rows).
void BlurredImageAndDerivativesChannels(const Array3D<float>& in, double sigma, Array3D<float>* out);

/// Sums over a window of `windowSize` (an even size acts as the next smaller odd one) clipped to the image;
/// not the mean. A window wider than the image along the filtered direction sums the whole line.
void BoxFilterHorizontal(const Array3D<float>& in, int windowSize, Array3D<float>* out);
void BoxFilterVertical(const Array3D<float>& in, int windowSize, Array3D<float>* out);
void BoxFilter(const Array3D<float>& in, int windowSize, Array3D<float>* out);

/// Sharpens an 8-bit single-channel image of width x height bytes (rows without gaps) with the
/// eight-neighbour Laplacian: strength 0 copies, 256 writes the Laplacian offset by 128. The outermost
/// rows and columns of `dst` are not written; images under 3 x 3 are left alone.
void LaplaceFilter(const unsigned char* src, unsigned char* dst, int width, int height, int strength);

}  // namespace tracking
