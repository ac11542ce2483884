#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>

#include "engine/base/color/Quantize.h"
#include "engine/base/color/TransferFunctions.h"
#include "engine/base/geometry/RectI.h"

namespace Ombrix::Color {

enum PixelPackingEnum : unsigned {
    ePixelPackingRGBA,
    ePixelPackingBGRA,
    ePixelPackingRGB,
    /// Laid out like `ePixelPackingRGB`.
    ePixelPackingRGBAlias,
    ePixelPackingPlanar,
};

/// Converts between linear values and one colour space. Any thread may use it, without locking.
class Lut {
public:
    Lut(std::string name, TransferFunction fromFunc, TransferFunction toFunc);

    const std::string& getName() const { return _name; }

    float fromColorSpaceFloatToLinearFloat(float value) const { return _fromFunc(value); }
    float toColorSpaceFloatFromLinearFloat(float linear) const { return _toFunc(linear); }

    /// Must have returned before any of the fast functions is used. The buffer conversions call it themselves.
    void ensureTablesFilled() const;

    float fromColorSpaceUint8ToLinearFloatFast(std::uint8_t code) const { return _linearOfCode[code]; }

    /// The 8-bit code with 8 more bits of fraction, 0 to 65280, for error diffusion.
    std::uint16_t toColorSpaceUint8xxFromLinearFloatFast(float linear) const { return _codeOfBucket[bucketOf(linear)]; }

    /// Every code survives the trip to linear and back.
    std::uint8_t toColorSpaceUint8FromLinearFloatFast(float linear) const {
        return static_cast<std::uint8_t>((toColorSpaceUint8xxFromLinearFloatFast(linear) + 128) >> 8);
    }

    // 16-bit codes are interpolated between the 8-bit ones.
    std::uint16_t toColorSpaceUint16FromLinearFloatFast(float linear) const;
    float fromColorSpaceUint16ToLinearFloatFast(std::uint16_t code) const;

    // Planar buffers: the elements 0, inDelta, 2 inDelta... below `W` are converted. `alpha`, when given, is indexed
    // like `from`; the colour space holds premultiplied values.

    void to_float_planar(float* to, const float* from, int W, const float* alpha = nullptr, int inDelta = 1,
                         int outDelta = 1) const;
    void from_float_planar(float* to, const float* from, int W, const float* alpha = nullptr, int inDelta = 1,
                           int outDelta = 1) const;
    void from_byte_planar(float* to, const std::uint8_t* from, int W, const std::uint8_t* alpha = nullptr,
                          int inDelta = 1, int outDelta = 1) const;
    void from_short_planar(float* to, const std::uint16_t* from, int W, const std::uint16_t* alpha = nullptr,
                           int inDelta = 1, int outDelta = 1) const;

    // Packed buffers: each holds exactly the pixels of its bounds, and the part of `rect` that lies in both is
    // converted. An unusable packing throws `std::runtime_error`. The source is bottom row first, or top row first
    // with `invertY`; the readers write bottom row first and the writers top row first.

    /// Dithers. Unlike in the others, `invertY` says that the source is bottom row first.
    void to_byte_packed(std::uint8_t* to, const float* from, const RectI& rect, const RectI& srcBounds,
                        const RectI& dstBounds, PixelPackingEnum inputPacking, PixelPackingEnum outputPacking,
                        bool invertY, bool premult) const;
    void to_float_packed(float* to, const float* from, const RectI& rect, const RectI& srcBounds,
                         const RectI& dstBounds, PixelPackingEnum inputPacking, PixelPackingEnum outputPacking,
                         bool invertY, bool premult) const;
    void from_byte_packed(float* to, const std::uint8_t* from, const RectI& rect, const RectI& srcBounds,
                          const RectI& dstBounds, PixelPackingEnum inputPacking, PixelPackingEnum outputPacking,
                          bool invertY, bool premult) const;
    void from_float_packed(float* to, const float* from, const RectI& rect, const RectI& srcBounds,
                           const RectI& dstBounds, PixelPackingEnum inputPacking, PixelPackingEnum outputPacking,
                           bool invertY, bool premult) const;
    void from_short_packed(float* to, const std::uint16_t* from, const RectI& rect, const RectI& srcBounds,
                           const RectI& dstBounds, PixelPackingEnum inputPacking, PixelPackingEnum outputPacking,
                           bool invertY, bool premult) const;

private:
    /// Floats that share their high 16 bits share a table entry.
    static std::uint32_t bucketOf(float value) {
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return bits >> 16;
    }

    void fillTables() const;

    const std::string _name;
    const TransferFunction _fromFunc;
    const TransferFunction _toFunc;
    mutable std::once_flag _filled;
    mutable std::array<std::uint16_t, 0x10000> _codeOfBucket{};
    mutable std::array<float, 256> _linearOfCode{};
};

/// The process's tables, one for each name, which live until it ends. Any thread.
class LutManager {
public:
    /// A name that is already known keeps its first functions.
    static const Lut* getLut(const std::string& name, TransferFunction fromFunc, TransferFunction toFunc);

    static const Lut* sRGBLut();
    static const Lut* Rec709Lut();
    static const Lut* CineonLut();
    static const Lut* Gamma1_8Lut();
    static const Lut* Gamma2_2Lut();
    static const Lut* PanalogLut();
    static const Lut* REDLogLut();
    static const Lut* ViperLogLut();
    static const Lut* AlexaV3LogCLut();
    static const Lut* SLog1Lut();
    static const Lut* SLog2Lut();
    static const Lut* SLog3Lut();
    static const Lut* VLogLut();
};

}  // namespace Ombrix::Color
