#include "libs/tracking/image/Filters.h"

#include <cmath>
#include <vector>

namespace tracking {
namespace {

void noBlurKernel(Eigen::VectorXd* kernel, Eigen::VectorXd* derivative) {
    kernel->resize(3);
    *kernel << 0.0, 1.0, 0.0;
    derivative->resize(3);
    *derivative << 0.5, 0.0, -0.5;
}

// out[x] = sum over k of kernel[h - k] * in[x + k], for the taps inside the row. `in` is read with stride
// `inStep`; the sums of each tap are added in ascending k, also in the fixed-width loops.
template <int FixedHalf>
void convolveLine(const float* in, int inStep, int count, const double* kernel, int half, double* sums) {
    const int h = FixedHalf > 0 ? FixedHalf : half;
    double taps[2 * 15 + 1];
    std::vector<double> wide;
    const double* k = kernel;
    if (FixedHalf > 0) {
        for (int i = 0; i <= 2 * h; ++i) taps[i] = kernel[i];
        k = taps;
    }
    for (int x = 0; x < count; ++x) {
        const int first = x - h < 0 ? -x : -h;
        const int last = x + h >= count ? count - 1 - x : h;
        double sum = 0;
        if (first == -h && last == h) {
            const float* p = in + std::ptrdiff_t(x - h) * inStep;
            for (int o = -h; o <= h; ++o, p += inStep) sum += k[h - o] * double(*p);
        } else {
            for (int o = first; o <= last; ++o) sum += k[h - o] * double(in[std::ptrdiff_t(x + o) * inStep]);
        }
        sums[x] = sum;
    }
}

using LineFunction = void (*)(const float*, int, int, const double*, int, double*);

LineFunction lineFunctionFor(int half) {
    static const LineFunction fixed[] = {convolveLine<0>, convolveLine<1>, convolveLine<2>, convolveLine<3>,
                                         convolveLine<4>, convolveLine<5>, convolveLine<6>, convolveLine<7>};
    return half >= 1 && half <= 7 ? fixed[half] : convolveLine<0>;
}

void prepareOutput(const Array3D<float>& in, Array3D<float>* out, int* plane) {
    if (*plane < 0) {
        out->Reshape(in.Height(), in.Width(), 1);
        *plane = 0;
    }
}

}  // namespace

void ComputeGaussianKernel(double sigma, Eigen::VectorXd* kernel, Eigen::VectorXd* derivative) {
    const double density = double(0.004f) * std::sqrt(2.0 * M_PI) * sigma;
    const float halfWidth = float(std::sqrt(-2.0 * sigma * sigma * std::log(density)));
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
    double factor = 0;
    for (int i = -h; i <= h; ++i) factor -= i * (*derivative)[i + h];
    *derivative /= factor;
}

void ConvolveHorizontal(const Array3D<float>& in, const Eigen::VectorXd& kernel, Array3D<float>* out, int plane) {
    prepareOutput(in, out, &plane);
    const int width = in.Width(), half = int(kernel.size() / 2);
    const LineFunction line = lineFunctionFor(half);
    std::vector<double> sums(std::max(width, 0));
    for (int y = 0; y < in.Height(); ++y) {
        line(&in(y, 0, 0), in.Stride(1), width, kernel.data(), half, sums.data());
        for (int x = 0; x < width; ++x) (*out)(y, x, plane) = float(sums[x]);
    }
}

void ConvolveVertical(const Array3D<float>& in, const Eigen::VectorXd& kernel, Array3D<float>* out, int plane) {
    prepareOutput(in, out, &plane);
    const int height = in.Height(), half = int(kernel.size() / 2);
    const LineFunction line = lineFunctionFor(half);
    std::vector<double> sums(std::max(height, 0));
    for (int x = 0; x < in.Width(); ++x) {
        line(&in(0, x, 0), in.Stride(0), height, kernel.data(), half, sums.data());
        for (int y = 0; y < height; ++y) (*out)(y, x, plane) = float(sums[y]);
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
    ConvolveHorizontal(in, kernel, &temporary);
    ConvolveVertical(temporary, derivative, gradientY);
}

void BlurredImageAndDerivatives(const Array3D<float>& in, double sigma, Array3D<float>* blurred,
                                Array3D<float>* gradientX, Array3D<float>* gradientY) {
    Eigen::VectorXd kernel, derivative;
    ComputeGaussianKernel(sigma, &kernel, &derivative);
    Array3D<float> temporary;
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
    out->Reshape(in.Height(), in.Width(), 3);
    ConvolveHorizontal(temporary, kernel, out, 0);
    ConvolveHorizontal(temporary, derivative, out, 1);
    ConvolveHorizontal(in, kernel, &temporary);
    ConvolveVertical(temporary, derivative, out, 2);
}

}  // namespace tracking
