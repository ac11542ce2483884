#pragma once

#include <cstdint>

#include "engine/base/color/Lut.h"

/// `Lut`'s buffer conversions without a colour space: only the depth and the order of the channels change.
/// Packed results are bottom row first.
namespace Ombrix::Color::Linear {

/// Here `W` is the number of elements to convert. `to` may start where `from` does.
void from_byte_planar(float* to, const std::uint8_t* from, int W, int inDelta = 1, int outDelta = 1);
void from_short_planar(float* to, const std::uint16_t* from, int W, int inDelta = 1, int outDelta = 1);
void from_float_planar(float* to, const float* from, int W, int inDelta = 1, int outDelta = 1);

void from_byte_packed(float* to, const std::uint8_t* from, const RectI& rect, const RectI& srcBounds,
                      const RectI& dstBounds, PixelPackingEnum inputPacking, PixelPackingEnum outputPacking,
                      bool invertY);
void from_short_packed(float* to, const std::uint16_t* from, const RectI& rect, const RectI& srcBounds,
                       const RectI& dstBounds, PixelPackingEnum inputPacking, PixelPackingEnum outputPacking,
                       bool invertY);
void from_float_packed(float* to, const float* from, const RectI& rect, const RectI& srcBounds, const RectI& dstBounds,
                       PixelPackingEnum inputPacking, PixelPackingEnum outputPacking, bool invertY);
void to_float_packed(float* to, const float* from, const RectI& rect, const RectI& srcBounds, const RectI& dstBounds,
                     PixelPackingEnum inputPacking, PixelPackingEnum outputPacking, bool invertY, bool premult);

}  // namespace Ombrix::Color::Linear
