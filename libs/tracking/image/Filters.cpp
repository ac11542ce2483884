/*
 * Blurs and differentiates images with separable Gaussian passes. ComputeGaussianKernel turns
 * sigma into smoothing and derivative taps, and the two one-dimensional convolutions apply them,
 * one along each row, the other by adding up whole rows. The combined functions chain a vertical
 * and a horizontal pass through a single-channel temporary: a blur smooths along both axes, while
 * a gradient takes the derivative kernel along its own axis and smooths across it. Nothing is kept
 * between calls, so each combined call computes its kernels anew.
 */
#include "libs/tracking/image/Filters.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tracking {
namespace {

// convolveLine pairs kernel[0] with the right-hand neighbour, so with h = 1 the derivative taps
// give 0.5 * in[x + 1] - 0.5 * in[x - 1].
void noBlurKernel(Eigen::VectorXd* kernel, Eigen::VectorXd* derivative) {
    kernel->resize(3);
    *kernel << 0.0, 1.0, 0.0;
    derivative->resize(3);
    *derivative << 0.5, 0.0, -0.5;
}

// sums[x] = the sum over o of kernel[h - o] * in[x + o], for the taps inside the line of `count` values read
// with stride `step`. Every sum adds its taps in ascending o; inside the line the loop runs over x for each
// tap, so that neighbouring sums grow side by side.
void convolveLine(const float* in, int step, int count, const double* kernel, int h, double* sums) {
    // Positions from interiorBegin up to, not including, interiorEnd have all 2h + 1 taps inside
    // the line: count 10 and h 3 give 3 ... 6. With count 4 and h 3 both bounds are 3, so the
    // interior is empty and the border loops cover each x once.
    const int interiorBegin = std::min(h, count), interiorEnd = std::max(count - h, interiorBegin);
    const auto border = [&](int x) {
        double sum = 0;
        for (int o = std::max(-h, -x); o <= std::min(h, count - 1 - x); ++o) {
            sum += kernel[h - o] * double(in[std::ptrdiff_t(x + o) * step]);
        }
        sums[x] = sum;
    };
    for (int x = 0; x < interiorBegin; ++x) border(x);
    for (int x = interiorEnd; x < count; ++x) border(x);
    // Only the interior is cleared, because the border sums are already final.
    std::fill(sums + interiorBegin, sums + interiorEnd, 0.0);
    for (int o = -h; o <= h; ++o) {
        // The kernel is read mirrored, so the derivative kernel's positive first half meets the
        // samples ahead of x and a rising line gets a positive gradient.
        const double k = kernel[h - o];
        if (step == 1) {
            const float* p = in + o;
            for (int x = interiorBegin; x < interiorEnd; ++x) sums[x] += k * double(p[x]);
        } else {
            const float* p = in + std::ptrdiff_t(o) * step;
            for (int x = interiorBegin; x < interiorEnd; ++x) sums[x] += k * double(p[std::ptrdiff_t(x) * step]);
        }
    }
}

void prepareOutput(const Array3D<float>& in, Array3D<float>* out, int* plane) {
    if (*plane < 0) {
        out->Reshape(in.Height(), in.Width(), 1);
        *plane = 0;
    }
}

}  // namespace

void ComputeGaussianKernel(double sigma, Eigen::VectorXd* kernel, Eigen::VectorXd* derivative) {
    // The cut-off as a fraction of the Gaussian's peak; solving exp(-x^2 / (2 sigma^2)) = density
    // gives halfWidth. Sigma 1 gives about 0.01003 and 3.03, so width rounds to 6, becomes 7 to
    // have a centre tap, and h is 3.
    const double density = double(0.004f) * std::sqrt(2.0 * M_PI) * sigma;
    const float halfWidth = float(std::sqrt(-2.0 * sigma * sigma * std::log(density)));
    // The negated comparison also catches a sigma that is not a number. Once density exceeds 1 the
    // logarithm turns positive and the root is not a number.
    if (!(sigma > 0) || !std::isfinite(halfWidth)) return noBlurKernel(kernel, derivative);
    long width = std::lround(2.0f * halfWidth);
    if (width % 2 == 0) ++width;
    if (width < 3) return noBlurKernel(kernel, derivative);
    const int h = int((width - 1) / 2);

    kernel->setZero(width);
    derivative->setZero(width);
    const double scale = (1.0 / std::sqrt(2.0 * M_PI)) / std::fabs(sigma);
    for (int i = -h; i <= h; ++i) {
        const double value = scale * std::exp(-0.5 * i * i / (sigma * sigma));
        (*kernel)[i + h] = value;
        (*derivative)[i + h] = -(i / (sigma * sigma)) * value;
    }
    *kernel /= kernel->cwiseAbs().sum();
    // Convolving the ramp in[x] = x yields the sum of -i * derivative[i + h], so dividing by it
    // makes that gradient 1. Terms with i other than 0 are positive.
    double factor = 0;
    for (int i = -h; i <= h; ++i) factor -= i * (*derivative)[i + h];
    *derivative /= factor;
}

void ConvolveHorizontal(const Array3D<float>& in, const Eigen::VectorXd& kernel, Array3D<float>* out, int plane) {
    prepareOutput(in, out, &plane);
    const int width = in.Width(), half = int(kernel.size() / 2);
    std::vector<double> sums(std::max(width, 0));
    for (int y = 0; y < in.Height(); ++y) {
        convolveLine(&in(y, 0, 0), in.Stride(1), width, kernel.data(), half, sums.data());
        // The sum is rounded to float only here, after all taps are in.
        for (int x = 0; x < width; ++x) (*out)(y, x, plane) = float(sums[x]);
    }
}

void ConvolveVertical(const Array3D<float>& in, const Eigen::VectorXd& kernel, Array3D<float>* out, int plane) {
    prepareOutput(in, out, &plane);
    const int height = in.Height(), width = in.Width(), half = int(kernel.size() / 2);
    // The output stride is read after prepareOutput, which may have reshaped the array.
    const int inStep = in.Stride(1), outStep = out->Stride(1);
    // Row by row: every output row gathers its taps from whole input rows, in ascending offset.
    std::vector<double> sums(std::max(width, 0));
    for (int y = 0; y < height; ++y) {
        std::fill(sums.begin(), sums.end(), 0.0);
        // Keeps y + o within the rows: y = 1, half = 3 and height = 10 give offsets -1 ... 3.
        const int first = std::max(-half, -y), last = std::min(half, height - 1 - y);
        for (int o = first; o <= last; ++o) {
            const double k = kernel[half - o];
            const float* row = &in(y + o, 0, 0);
            if (inStep == 1) {
                for (int x = 0; x < width; ++x) sums[x] += k * double(row[x]);
            } else {
                for (int x = 0; x < width; ++x) sums[x] += k * double(row[x * inStep]);
            }
        }
        float* target = &(*out)(y, 0, plane);
        for (int x = 0; x < width; ++x) target[x * outStep] = float(sums[x]);
    }
}

void ConvolveGaussian(const Array3D<float>& in, double sigma, Array3D<float>* out) {
    Eigen::VectorXd kernel, derivative;
    ComputeGaussianKernel(sigma, &kernel, &derivative);
    Array3D<float> temporary;
    ConvolveVertical(in, kernel, &temporary);
    ConvolveHorizontal(temporary, kernel, out);
}

void ImageDerivatives(const Array3D<float>& in, double sigma, Array3D<float>* gradientX, Array3D<float>* gradientY) {
    Eigen::VectorXd kernel, derivative;
    ComputeGaussianKernel(sigma, &kernel, &derivative);
    Array3D<float> temporary;
    ConvolveVertical(in, kernel, &temporary);
    ConvolveHorizontal(temporary, derivative, gradientX);
    // The y gradient needs smoothing along rows, so the vertical pass above cannot serve it.
    // Temporary may be overwritten now that gradientX is done.
    ConvolveHorizontal(in, kernel, &temporary);
    ConvolveVertical(temporary, derivative, gradientY);
}

void BlurredImageAndDerivatives(const Array3D<float>& in, double sigma, Array3D<float>* blurred,
                                Array3D<float>* gradientX, Array3D<float>* gradientY) {
    Eigen::VectorXd kernel, derivative;
    ComputeGaussianKernel(sigma, &kernel, &derivative);
    Array3D<float> temporary;
    // This pass feeds both blurred and gradientX, so three images take five passes.
    ConvolveVertical(in, kernel, &temporary);
    ConvolveHorizontal(temporary, kernel, blurred);
    ConvolveHorizontal(temporary, derivative, gradientX);
    ConvolveHorizontal(in, kernel, &temporary);
    ConvolveVertical(temporary, derivative, gradientY);
}

void BlurredImageAndDerivativesChannels(const Array3D<float>& in, double sigma, Array3D<float>* out) {
    Eigen::VectorXd kernel, derivative;
    ComputeGaussianKernel(sigma, &kernel, &derivative);
    Array3D<float> temporary;
    ConvolveVertical(in, kernel, &temporary);
    // Passes with an explicit plane do not shape their output, so the three channels must exist
    // before the first one. SampleWithDerivative reads channels 1 and 2 as the x and y gradients.
    out->Reshape(in.Height(), in.Width(), 3);
    ConvolveHorizontal(temporary, kernel, out, 0);
    ConvolveHorizontal(temporary, derivative, out, 1);
    ConvolveHorizontal(in, kernel, &temporary);
    ConvolveVertical(temporary, derivative, out, 2);
}

}  // namespace tracking
