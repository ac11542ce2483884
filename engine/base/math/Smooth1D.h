#pragma once

#include <vector>

/// In-place smoothing. Both filters leave fewer than three values as they are.
namespace Ombrix::Smooth1D {

/// A Gaussian blur with a sigma of 5 values per unit of `smoothingKernelSize` (at least 5), at a cost that
/// does not depend on it. The end values are taken to repeat for ever.
void iir_gaussianFilter1D(std::vector<float>& values, int smoothingKernelSize);

/// One left-to-right pass of the weights (1, 2, 1) / 4. The end values stay.
void laplacian_1D(std::vector<float>& values);

}  // namespace Ombrix::Smooth1D
