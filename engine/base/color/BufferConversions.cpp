// The whole-buffer conversions of Lut and of the namespace Linear.

#include <algorithm>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <type_traits>

#include "engine/base/color/Linear.h"
#include "engine/base/color/Lut.h"

namespace Ombrix::Color {
namespace {

using Byte = std::uint8_t;

// A pixel in a fixed channel order, whatever the packing of the buffers. Row translates between
// the two.
template <typename T>
struct Pixel {
    T r, g, b, a;
};

// The alpha given to pixels from a buffer that has none: 255 for bytes, 65535 for shorts and 1 for
// floats.
template <typename T>
constexpr T kOpaque = std::is_integral_v<T> ? std::numeric_limits<T>::max() : T(1);

// Where a packing keeps its samples. Row takes green from sample 1 and alpha, if there are four
// channels, from sample 3, so only red and blue need a place here.
struct Layout {
    int channels;
    int red;
    int blue;
};

Layout layoutOf(PixelPackingEnum packing) {
    if (packing > ePixelPackingPlanar) throw std::runtime_error("Unsupported pixel packing format");
    return packing == ePixelPackingBGRA ? Layout{4, 2, 0} : Layout{packing == ePixelPackingRGBA ? 4 : 3, 0, 2};
}

bool hasAlpha(PixelPackingEnum packing) {
    return packing == ePixelPackingRGBA || packing == ePixelPackingBGRA;
}

// Callers run this before they convert anything, so a refused call leaves the target untouched.
void refusePlanar(PixelPackingEnum input, PixelPackingEnum output, const char* message = "Invalid pixel format.") {
    if (input == ePixelPackingPlanar || output == ePixelPackingPlanar) throw std::runtime_error(message);
}

// One row of a buffer, addressed by image column. T is const for a source, which is why read
// strips the const from its pixel type.
template <typename T>
struct Row {
    T* samples;
    int x1;
    Layout layout;

    // Columns count from the left edge of the bounds: with x1 at 10 and four channels, column 12
    // starts at sample 8.
    T* at(int x) const { return samples + std::ptrdiff_t{x - x1} * layout.channels; }

    Pixel<std::remove_const_t<T>> read(int x) const {
        const T* p = at(x);
        return {p[layout.red], p[1], p[layout.blue], layout.channels == 4 ? p[3] : kOpaque<std::remove_const_t<T>>};
    }

    void write(int x, const Pixel<T>& pixel) const {
        T* p = at(x);
        p[layout.red] = pixel.r;
        p[1] = pixel.g;
        p[layout.blue] = pixel.b;
        // A target with three channels loses the alpha.
        if (layout.channels == 4) p[3] = pixel.a;
    }
};

// A packed buffer that covers exactly `bounds`, with no padding between rows. `isTopDown` tells
// whether the row with the highest y comes first in memory.
template <typename T>
struct Buffer {
    T* samples;
    RectI bounds;
    PixelPackingEnum packing;
    bool isTopDown;

    Row<T> row(int y) const {
        const Layout layout = layoutOf(packing);
        // With y1 at 0 and y2 at 10, index 0 is row 9 when top-down and row 0 otherwise.
        const std::ptrdiff_t index = isTopDown ? bounds.y2 - 1 - y : y - bounds.y1;
        return {samples + index * bounds.width() * layout.channels, bounds.x1, layout};
    }
};

// Lets `Buffer{...}` deduce T from the pointer, const included.
template <typename T>
Buffer(T*, RectI, PixelPackingEnum, bool) -> Buffer<T>;

// Converts the pixels of `rect` that lie in both buffers, so neither is accessed outside its
// bounds. Both are addressed by the same image coordinates; where their `isTopDown` differs, the
// rows therefore change order in memory.
template <typename From, typename To, typename Convert>
void convertPixels(const Buffer<From>& source, const Buffer<To>& target, const RectI& rect, Convert convert) {
    const RectI area = rect.intersected(source.bounds).intersected(target.bounds);
    for (int y = area.y1; y < area.y2; ++y) {
        const Row<From> from = source.row(y);
        const Row<To> to = target.row(y);
        for (int x = area.x1; x < area.x2; ++x) to.write(x, convert(from.read(x)));
    }
}

// Converts the colours only. The caller supplies the alpha, which goes into the result as it is.
template <typename T, typename Convert>
Pixel<float> mapColor(const Pixel<T>& pixel, float alpha, Convert convert) {
    return {convert(pixel.r), convert(pixel.g), convert(pixel.b), alpha};
}

// With `premult`, 0.5 at alpha 0.5 becomes 0.25 and the alpha is kept. Without it the colours stay
// as they are and the alpha becomes 1, whatever the source held.
Pixel<float> premultipliedOrOpaque(const Pixel<float>& pixel, bool premult) {
    const float alpha = premult ? pixel.a : 1.f;
    return mapColor(pixel, alpha, [alpha](float value) { return value * alpha; });
}

/// Carries each channel's rounding error to the next pixel.
class Ditherer {
public:
    explicit Ditherer(const Lut& lut) : _lut(lut) {}

    // Must be called in the order of neighbouring pixels, since the colour sums carry over from
    // call to call. Alpha is converted directly, without a carried error.
    Pixel<Byte> quantize(const Pixel<float>& pixel) {
        return {next(pixel.r, _sums.r), next(pixel.g, _sums.g), next(pixel.b, _sums.b),
                static_cast<Byte>(floatToInt<256>(pixel.a))};
    }

private:
    Byte next(float linear, unsigned& sum) const {
        // The table value has 8 fractional bits. The high byte of the sum is the result and the
        // low byte is carried on: for a steady 4224, which is 16.5 steps, the sums are 4352, 4224
        // and 4352 again, giving 17, 16, 17. With a carry of up to 255, the value may be at most
        // 65280 for the result to fit a byte.
        sum = (sum & 0xFF) + _lut.toColorSpaceUint8xxFromLinearFloatFast(linear);
        return static_cast<Byte>(sum >> 8);
    }

    const Lut& _lut;
    // 128 is half an output step, so the first pixel is rounded to the nearest one.
    Pixel<unsigned> _sums{128, 128, 128, 0};
};

// `end` bounds the input index and does not count results: with `end` 8 and `inDelta` 4, inputs 0
// and 4 are converted and land at 0 and `outDelta`. `inDelta` must be positive for the loop to
// end. `convertAt` receives the input index, so it can read other planes at the same place.
template <typename Convert>
void convertPlane(float* to, int end, int inDelta, int outDelta, Convert convertAt) {
    for (std::ptrdiff_t in = 0, out = 0; in < end; in += inDelta, out += outDelta) to[out] = convertAt(in);
}

}  // namespace

// The colour is multiplied by alpha before the curve is applied. Alpha is read at the input index,
// so it must have the same stride as `from`.
void Lut::to_float_planar(float* to, const float* from, int W, const float* alpha, int inDelta, int outDelta) const {
    convertPlane(to, W, inDelta, outDelta, [&](auto i) { return _toFunc(alpha ? from[i] * alpha[i] : from[i]); });
}

// The curve holds for colours that are not multiplied by alpha, so alpha is divided out before it
// and multiplied back after it. An alpha of zero or less gives 0 and avoids the division.
void Lut::from_float_planar(float* to, const float* from, int W, const float* alpha, int inDelta, int outDelta) const {
    convertPlane(to, W, inDelta, outDelta, [&](auto i) {
        if (!alpha) return _fromFunc(from[i]);
        return alpha[i] <= 0.f ? 0.f : _fromFunc(from[i] / alpha[i]) * alpha[i];
    });
}

void Lut::from_byte_planar(float* to, const Byte* from, int W, const Byte* alpha, int inDelta, int outDelta) const {
    // The lookup table must be filled before the loop reads it. The float and short versions call
    // the function itself and need no table.
    ensureTablesFilled();
    convertPlane(to, W, inDelta, outDelta, [&](auto i) {
        if (!alpha) return _linearOfCode[from[i]];
        if (alpha[i] == 0) return 0.f;
        // Divides alpha out in whole codes: 64 at alpha 128 gives 16448 / 128, so code 128. The
        // limit keeps a colour greater than its alpha from indexing past the table's 256 codes.
        const int code = std::min(255, (from[i] * 255 + 128) / alpha[i]);
        return intToFloat<256>(static_cast<int>(alpha[i] * _linearOfCode[code]));
    });
}

// Same steps as from_float_planar, once colour and alpha have been scaled to floats.
void Lut::from_short_planar(float* to, const std::uint16_t* from, int W, const std::uint16_t* alpha, int inDelta,
                            int outDelta) const {
    convertPlane(to, W, inDelta, outDelta, [&](auto i) {
        const float value = intToFloat<65536>(from[i]);
        if (!alpha) return _fromFunc(value);
        const float a = intToFloat<65536>(alpha[i]);
        return a <= 0.f ? 0.f : _fromFunc(value / a) * a;
    });
}

void Lut::to_byte_packed(Byte* to, const float* from, const RectI& rect, const RectI& srcBounds, const RectI& dstBounds,
                         PixelPackingEnum inputPacking, PixelPackingEnum outputPacking, bool invertY,
                         bool premult) const {
    ensureTablesFilled();
    // Target rows run from the top. So do the source's unless `invertY` is set, which then
    // reverses their order.
    const Buffer source{from, srcBounds, inputPacking, !invertY};
    const Buffer target{to, dstBounds, outputPacking, true};
    const RectI area = rect.intersected(srcBounds).intersected(dstBounds);
    for (int y = area.y1; y < area.y2; ++y) {
        const auto dither = [&, in = source.row(y), out = target.row(y)](int first, int end, int step) {
            // Each run starts with fresh sums, so no error passes between rows or between the two
            // directions.
            Ditherer ditherer(*this);
            for (int x = first; x != end; x += step) {
                out.write(x, ditherer.quantize(premultipliedOrOpaque(in.read(x), premult)));
            }
        };
        // The row is dithered outwards from a start column: with columns 0 to 7 and start 3, first
        // 3 to 7, then 2 down to 0. The loops stop on equality, so the start must lie between x1
        // and x2.
        const int start = ditherStartColumn(area.x1, area.x2, y);
        dither(start, area.x2, 1);
        dither(start - 1, area.x1 - 1, -1);
    }
}

void Lut::to_float_packed(float* to, const float* from, const RectI& rect, const RectI& srcBounds,
                          const RectI& dstBounds, PixelPackingEnum inputPacking, PixelPackingEnum outputPacking,
                          bool invertY, bool premult) const {
    convertPixels(Buffer{from, srcBounds, inputPacking, invertY}, Buffer{to, dstBounds, outputPacking, true}, rect,
                  [&](const Pixel<float>& pixel) {
                      // Multiplication by alpha comes before the curve, as in to_float_planar. The
                      // curve is not applied to the alpha.
                      const Pixel<float> linear = premultipliedOrOpaque(pixel, premult);
                      return mapColor(linear, linear.a, _toFunc);
                  });
}

void Lut::from_byte_packed(float* to, const Byte* from, const RectI& rect, const RectI& srcBounds,
                           const RectI& dstBounds, PixelPackingEnum inputPacking, PixelPackingEnum outputPacking,
                           bool invertY, bool premult) const {
    refusePlanar(inputPacking, outputPacking);
    ensureTablesFilled();
    // A source without alpha reads as opaque, so there is nothing to divide out and the plain
    // table lookup is enough.
    const bool isPremultiplied = premult && hasAlpha(inputPacking);
    // The target is written bottom row first. `invertY` reads the source top row first, which
    // turns the image over.
    convertPixels(Buffer{from, srcBounds, inputPacking, invertY}, Buffer{to, dstBounds, outputPacking, false}, rect,
                  [&](const Pixel<Byte>& pixel) {
                      const float alpha = intToFloat<256>(pixel.a);
                      return mapColor(pixel, alpha, [&](Byte code) {
                          if (!isPremultiplied) return _linearOfCode[code];
                          if (alpha <= 0.f) return 0.f;
                          // The colour without its alpha is turned back into a code to index the
                          // table, and the linear result is multiplied by alpha again.
                          return _linearOfCode[floatToInt<256>(intToFloat<256>(code) / alpha)] * alpha;
                      });
                  });
}

void Lut::from_float_packed(float* to, const float* from, const RectI& rect, const RectI& srcBounds,
                            const RectI& dstBounds, PixelPackingEnum inputPacking, PixelPackingEnum outputPacking,
                            bool invertY, bool premult) const {
    refusePlanar(inputPacking, outputPacking);
    convertPixels(Buffer{from, srcBounds, inputPacking, invertY}, Buffer{to, dstBounds, outputPacking, false}, rect,
                  [&](const Pixel<float>& pixel) {
                      // Without `premult` the source's alpha is replaced by 1, unlike in
                      // from_byte_packed, which passes it on. A source without alpha already reads
                      // as 1, so it needs no check of the packing.
                      const float alpha = premult ? pixel.a : 1.f;
                      return mapColor(pixel, alpha, [&](float value) {
                          return alpha > 0.f ? _fromFunc(value / alpha) * alpha : 0.f;
                      });
                  });
}

// Follows from_byte_packed, but calls the function for each sample instead of looking up a table.
// Alpha is passed on even when `premult` is off.
void Lut::from_short_packed(float* to, const std::uint16_t* from, const RectI& rect, const RectI& srcBounds,
                            const RectI& dstBounds, PixelPackingEnum inputPacking, PixelPackingEnum outputPacking,
                            bool invertY, bool premult) const {
    refusePlanar(inputPacking, outputPacking);
    const bool isPremultiplied = premult && hasAlpha(inputPacking);
    convertPixels(Buffer{from, srcBounds, inputPacking, invertY}, Buffer{to, dstBounds, outputPacking, false}, rect,
                  [&](const Pixel<std::uint16_t>& pixel) {
                      const float alpha = intToFloat<65536>(pixel.a);
                      return mapColor(pixel, alpha, [&](std::uint16_t code) {
                          const float value = intToFloat<65536>(code);
                          if (!isPremultiplied) return _fromFunc(value);
                          return alpha > 0.f ? _fromFunc(value / alpha) * alpha : 0.f;
                      });
                  });
}

namespace Linear {

// In place, element k is read at byte k * inDelta and written from byte 4 * k * outDelta. Going
// backwards therefore works as long as `inDelta` is at most four times `outDelta`. With both at 1,
// element 3 fills bytes 12 to 15 while bytes 0 to 2 are still to be read.
void from_byte_planar(float* to, const Byte* from, int W, int inDelta, int outDelta) {
    // Backwards, so that no float overwrites a byte that is still to be read.
    for (std::ptrdiff_t k = W - 1; k >= 0; --k) to[k * outDelta] = intToFloat<256>(from[k * inDelta]);
}

void from_short_planar(float* to, const std::uint16_t* from, int W, int inDelta, int outDelta) {
    convertPlane(to, W, inDelta, outDelta, [from](auto i) { return intToFloat<65536>(from[i]); });
}

void from_float_planar(float* to, const float* from, int W, int inDelta, int outDelta) {
    convertPlane(to, W, inDelta, outDelta, [from](auto i) { return from[i]; });
}

void from_byte_packed(float* to, const Byte* from, const RectI& rect, const RectI& srcBounds, const RectI& dstBounds,
                      PixelPackingEnum inputPacking, PixelPackingEnum outputPacking, bool invertY) {
    refusePlanar(inputPacking, outputPacking);
    // Alpha is scaled like the colours, and no multiplication by it is done or undone.
    convertPixels(Buffer{from, srcBounds, inputPacking, invertY}, Buffer{to, dstBounds, outputPacking, false}, rect,
                  [](const Pixel<Byte>& pixel) { return mapColor(pixel, intToFloat<256>(pixel.a), intToFloat<256>); });
}

void from_short_packed(float* to, const std::uint16_t* from, const RectI& rect, const RectI& srcBounds,
                       const RectI& dstBounds, PixelPackingEnum inputPacking, PixelPackingEnum outputPacking,
                       bool invertY) {
    refusePlanar(inputPacking, outputPacking);
    convertPixels(Buffer{from, srcBounds, inputPacking, invertY}, Buffer{to, dstBounds, outputPacking, false}, rect,
                  [](const Pixel<std::uint16_t>& pixel) {
                      return mapColor(pixel, intToFloat<65536>(pixel.a), intToFloat<65536>);
                  });
}

void from_float_packed(float* to, const float* from, const RectI& rect, const RectI& srcBounds, const RectI& dstBounds,
                       PixelPackingEnum inputPacking, PixelPackingEnum outputPacking, bool invertY) {
    refusePlanar(inputPacking, outputPacking, "This function is not meant for planar buffers.");
    // The pixel itself is unchanged; Row does the reordering as it reads and writes. A source with
    // three channels gains an alpha of 1.
    convertPixels(Buffer{from, srcBounds, inputPacking, invertY}, Buffer{to, dstBounds, outputPacking, false}, rect,
                  [](const Pixel<float>& pixel) { return pixel; });
}

void to_float_packed(float* to, const float* from, const RectI& rect, const RectI& srcBounds, const RectI& dstBounds,
                     PixelPackingEnum inputPacking, PixelPackingEnum outputPacking, bool invertY, bool premult) {
    refusePlanar(inputPacking, outputPacking);
    // A plain copy must bypass premultipliedOrOpaque, which would set the alpha to 1 when
    // `premult` is off.
    const bool isPlainCopy = inputPacking == outputPacking && !premult;
    convertPixels(
        Buffer{from, srcBounds, inputPacking, invertY}, Buffer{to, dstBounds, outputPacking, false}, rect,
        [&](const Pixel<float>& pixel) { return isPlainCopy ? pixel : premultipliedOrOpaque(pixel, premult); });
}

}  // namespace Linear
}  // namespace Ombrix::Color
