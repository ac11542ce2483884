#pragma once

#include <cstdint>

namespace Ombrix {

namespace Color {
class Lut;
}

/// One row of float pixels with `components` channels as 8-bit ARGB words: colour through the sRGB table with
/// error diffusion along the row, alpha scaled and clamped to 0-255.
void floatRowToArgb(const float* pixels, int width, int components, const Color::Lut& lut, std::uint32_t* out);

}  // namespace Ombrix
