#include "engine/viewer/display/DisplayKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "engine/base/color/Lut.h"
#include "engine/base/color/Quantize.h"
#include "engine/base/threading/ParallelFor.h"
#include "engine/image/PixelDepth.h"

// Every conversion walks the same rows through one fetch-and-decode step, `PixelReader`: the channel choice and
// the alpha rule are settled once per call into a `FetchPlan`, so that only the sample type is a template
// parameter. The 8-bit writer, the float writer and the range scan differ only in what they do with the decoded
// values.

namespace Ombrix {
namespace {

/// Which sample of a pixel feeds each colour, and where the alpha comes from.
struct FetchPlan {
    /// -1 reads as the sample 0.
    int colour[3] = {-1, -1, -1};
    /// The stride of a pixel, in samples.
    int stride = 0;
    /// Otherwise every pixel has `constantAlpha`.
    bool alphaFromSample = false;
    float constantAlpha = 0.f;
};

/// The channel index that a display shows in every colour, or -1 for the three colours.
int shownChannel(int channels, int alphaChannelIndex) {
    switch (channels) {
        case eDisplayChannelsRGB:
        case eDisplayChannelsY:
        case eDisplayChannelsMatte:
            return -1;
        case eDisplayChannelsR:
            return 0;
        case eDisplayChannelsG:
            return 1;
        case eDisplayChannelsB:
            return 2;
        case eDisplayChannelsA:
            return alphaChannelIndex >= 0 && alphaChannelIndex <= 2 ? alphaChannelIndex : 3;
        default:
            return 0;
    }
}

/// How the alpha of a pixel reads, for the two writers.
enum AlphaRuleEnum {
    /// One to three components show opaque, also where the pixels are missing.
    eAlphaRuleFloat,
    /// One to three components show opaque only where there are pixels.
    eAlphaRuleByte,
};

FetchPlan makePlan(const DisplaySource& source, const DisplaySettings& settings, AlphaRuleEnum rule) {
    FetchPlan plan;
    const int n = std::max(0, source.components);
    const bool present = source.pixels != nullptr;
    plan.stride = present ? n : 0;
    const int channel = shownChannel(settings.channels, settings.alphaChannelIndex);
    if (channel < 0) {
        if (n >= 3) {
            plan.colour[0] = 0, plan.colour[1] = 1, plan.colour[2] = 2;
        } else if (n == 2) {
            plan.colour[0] = 0, plan.colour[1] = 1;
        } else if (n == 1) {
            plan.colour[0] = plan.colour[1] = plan.colour[2] = 0;
        }
    } else if (channel < n) {
        plan.colour[0] = plan.colour[1] = channel;
        // One channel of a two-channel plane shows as (v, v, 0).
        if (n != 2) plan.colour[2] = channel;
    }
    if (!present) {
        for (int& index : plan.colour) index = -1;
    }

    const bool keepAlpha = source.premult != eImagePremultiplicationOpaque;
    if (n >= 4) {
        plan.alphaFromSample = keepAlpha && present;
        plan.constantAlpha = keepAlpha ? 0.f : 1.f;
    } else if (n >= 1) {
        plan.constantAlpha = present || rule == eAlphaRuleFloat ? 1.f : 0.f;
    }
    return plan;
}

template <typename S>
float sampleToUnit(S value) {
    if constexpr (std::is_floating_point_v<S>) {
        return value;
    } else {
        return static_cast<float>(value) * (1.f / kFullSample<S>);
    }
}

/// Reads the pixels of one call: colours decoded to linear light, the alpha scaled to [0, 1].
template <typename S>
class PixelReader {
public:
    PixelReader(const FetchPlan& plan, const Color::Lut* srcColorSpace) : _plan(plan), _lut(srcColorSpace) {}

    /// The first pixel of row `y` at column `x`; a missing source reads zeros everywhere.
    const S* rowStart(const DisplaySource& source, int x, int y) const {
        if (!source.pixels || _plan.stride == 0) return kZeros;
        const std::int64_t row = std::int64_t{y - source.bounds.y1} * source.bounds.width();
        return static_cast<const S*>(source.pixels) + (row + (x - source.bounds.x1)) * _plan.stride;
    }

    void colours(const S* pixel, double rgb[3]) const {
        const auto sample = [pixel](int index) { return index < 0 ? S(0) : pixel[index]; };
        rgb[0] = decode(sample(_plan.colour[0]));
        rgb[1] = decode(sample(_plan.colour[1]));
        rgb[2] = decode(sample(_plan.colour[2]));
    }

    float alpha(const S* pixel) const { return _plan.alphaFromSample ? sampleToUnit(pixel[3]) : _plan.constantAlpha; }
    bool alphaFromSample() const { return _plan.alphaFromSample; }
    int stride() const { return _plan.stride; }
    /// Whether the colours are the first three samples of a pixel, read as they stand.
    bool readsRgbAsStored() const {
        return !_lut && _plan.colour[0] == 0 && _plan.colour[1] == 1 && _plan.colour[2] == 2 && _plan.stride >= 3;
    }

private:
    double decode(S value) const {
        if constexpr (std::is_same_v<S, float>) {
            return _lut ? _lut->fromColorSpaceFloatToLinearFloat(value) : value;
        } else if constexpr (std::is_same_v<S, unsigned char>) {
            return _lut ? _lut->fromColorSpaceUint8ToLinearFloatFast(value) : sampleToUnit(value);
        } else {
            return _lut ? _lut->fromColorSpaceUint16ToLinearFloatFast(value) : sampleToUnit(value);
        }
    }

    static constexpr S kZeros[4] = {};
    const FetchPlan _plan;
    const Color::Lut* const _lut;
};

/// Luminance of linear colours.
double luminance(const double rgb[3]) {
    return (0.299 * rgb[0] + 0.587 * rgb[1]) + 0.114 * rgb[2];
}

/// The matte value of a pixel, from the displayed values or from a separate image of any depth.
class MatteReader {
public:
    MatteReader(const DisplayImages& images, int alphaChannelIndex)
        : _kind(images.matteKind), _source(images.matte), _index(alphaChannelIndex) {
        if (_kind == eDisplayMatteSeparate && (_index < 0 || _index >= _source.components)) _source.pixels = nullptr;
    }

    bool active() const { return _kind != eDisplayMatteNone && _index >= 0; }

    /// `rgb` are the values after luminance, `alpha` the pixel's alpha.
    float at(int x, int y, const double rgb[3], float alpha) const {
        if (_kind == eDisplayMatteSameImage) {
            return _index <= 2 ? static_cast<float>(rgb[_index]) : _index == 3 ? alpha : 0.f;
        }
        if (!_source.pixels || !_source.bounds.contains(x, y)) return 0.f;
        const std::int64_t offset =
            (std::int64_t{y - _source.bounds.y1} * _source.bounds.width() + (x - _source.bounds.x1)) *
                _source.components +
            _index;
        switch (_source.depth) {
            case eImageBitDepthByte:
                return sampleToUnit(static_cast<const unsigned char*>(_source.pixels)[offset]);
            case eImageBitDepthShort:
                return sampleToUnit(static_cast<const unsigned short*>(_source.pixels)[offset]);
            case eImageBitDepthFloat:
                return static_cast<const float*>(_source.pixels)[offset];
            default:
                return 0.f;
        }
    }

private:
    const DisplayMatteEnum _kind;
    DisplaySource _source;
    const int _index;
};

/// Where a call writes in a tile buffer of `perPixel` elements of type T per pixel.
template <typename T>
struct TileLayout {
    RectI area;
    /// The element of pixel (area.x1, area.y1).
    T* first = nullptr;
    std::int64_t rowElements = 0;
};

/// The area of a call: the part of `roi` that the tile shows (and the image holds). Clears the pixels of a tiled
/// buffer's shown rectangle that the area does not cover. False when the tile cannot be written.
template <typename T>
bool layoutTile(const RectI& roi, const DisplaySource& source, const DisplayTile& tile, int perPixel,
                TileLayout<T>* layout) {
    if (!tile.buffer) return false;
    if (tile.rect.isNull()) return true;
    RectI area = roi.intersected(tile.rect);
    if (source.pixels) area = area.intersected(source.bounds);
    T* const buffer = static_cast<T*>(tile.buffer);

    if (tile.renderOnlyRoI) {
        layout->rowElements = std::int64_t{tile.rect.width()} * perPixel;
        layout->area = area;
        if (!area.isNull()) {
            layout->first =
                buffer + (area.y1 - tile.rect.y1) * layout->rowElements + (area.x1 - tile.rect.x1) * perPixel;
        }
        return true;
    }

    const RectI& whole = tile.rectRounded;
    if (!whole.contains(tile.rect) || std::int64_t{tile.tileRowElements} < std::int64_t{whole.width()} * perPixel) {
        return false;
    }
    layout->rowElements = tile.tileRowElements;
    const auto at = [&](int x, int y) {
        return buffer + (y - whole.y1) * layout->rowElements + std::int64_t{x - whole.x1} * perPixel;
    };
    for (int y = tile.rect.y1; y < tile.rect.y2; ++y) {
        const bool rowCovered = !area.isNull() && y >= area.y1 && y < area.y2;
        const auto clear = [&](int x1, int x2) {
            if (x2 > x1) std::memset(at(x1, y), 0, sizeof(T) * perPixel * (x2 - x1));
        };
        if (rowCovered) {
            clear(tile.rect.x1, area.x1);
            clear(area.x2, tile.rect.x2);
        } else {
            clear(tile.rect.x1, tile.rect.x2);
        }
    }
    layout->area = area;
    if (!area.isNull()) layout->first = at(area.x1, area.y1);
    return true;
}

enum GammaModeEnum { eGammaModeIdentity, eGammaModeStep, eGammaModeTable };

/// Gain and offset, then gamma, of one 8-bit texture's values. Not-a-number gives 0.
class Grade {
public:
    explicit Grade(const DisplaySettings& settings) : _gain(settings.gain), _offset(settings.offset) {
        if (settings.gamma == 1.) {
            _mode = eGammaModeIdentity;
        } else if (!(settings.gamma > 0.)) {
            _mode = eGammaModeStep;
        } else {
            _mode = eGammaModeTable;
            if (settings.gammaLookup) {
                _table = settings.gammaLookup.get();
            } else {
                fillGammaLookup(settings.gamma, &_ownTable);
                _table = &_ownTable;
            }
        }
    }

    GammaModeEnum mode() const { return _mode; }

    template <GammaModeEnum mode>
    double apply(double value) const {
        value = value * _gain + _offset;
        if constexpr (mode == eGammaModeIdentity) {
            return value == value ? value : 0.;
        } else if constexpr (mode == eGammaModeStep) {
            return value < 1. ? 0. : value == 1. ? 1. : value > 1. ? INFINITY : 0.;
        } else {
            return interpolateGammaLut(*_table, static_cast<float>(value));
        }
    }

    static void fillGammaLookup(double gamma, GammaLookup* table) {
        constexpr double kStep = 1. / (kGammaLookupSize - 1);
        for (int i = 0; i < kGammaLookupSize; ++i) {
            if (gamma > 0.) {
                (*table)[i] = static_cast<float>(std::clamp(std::pow(i * kStep, 1. / gamma), 0., 1.));
            } else {
                (*table)[i] = i == kGammaLookupSize - 1 ? 1.f : 0.f;
            }
        }
    }

private:
    const double _gain, _offset;
    GammaModeEnum _mode;
    const GammaLookup* _table = nullptr;
    GammaLookup _ownTable;
};

/// The start column of a row's error diffusion, from this thread's own generator: no lock is shared.
int randomStartColumn(int width) {
    thread_local std::minstd_rand generator;
    return static_cast<int>(generator() % static_cast<unsigned>(width));
}

template <typename S>
std::uint32_t alphaByte(const S* pixel, const PixelReader<S>& reader) {
    if constexpr (std::is_same_v<S, unsigned char>) {
        if (reader.alphaFromSample()) return pixel[3];
    } else if constexpr (std::is_same_v<S, unsigned short>) {
        if (reader.alphaFromSample()) return (pixel[3] + 128u) / 257u;
    }
    return static_cast<std::uint32_t>(Color::floatToInt<256>(reader.alpha(pixel)));
}

/// The byte of a linear value: through the display colour space with the pass's error carried in `error`, or
/// rounded to nearest. Not-a-number gives 0.
template <bool toColorSpace>
[[gnu::always_inline]] inline std::uint32_t quantize(const Color::Lut* lut, double linear, unsigned* error) {
    const float value = linear == linear ? static_cast<float>(linear) : 0.f;
    if constexpr (toColorSpace) {
        const unsigned sum = lut->toColorSpaceUint8xxFromLinearFloatFast(value) + *error;
        *error = sum & 0xFF;
        return sum >> 8;
    } else {
        return static_cast<std::uint32_t>(Color::floatToInt<256>(value));
    }
}

/// Walks the rows of an 8-bit tile as error diffusion wants them: each row from a column of its own, to the right
/// and then to the left of it, each pass carrying its own errors, half a code at its start. `word(pixel, j, y,
/// errors)` gives the packed word of column j.
template <typename S, typename Word>
[[gnu::always_inline]] inline void diffuseRows(const TileLayout<std::uint32_t>& layout, const DisplayImages& images,
                                               const PixelReader<S>& reader, Word&& word) {
    const int width = layout.area.width();
    const int stride = reader.stride();
    std::uint32_t* out = layout.first;
    for (int y = layout.area.y1; y < layout.area.y2; ++y, out += layout.rowElements) {
        const S* const row = reader.rowStart(images.image, layout.area.x1, y);
        // The next row is fetched while this one is converted: a tile's rows are short and far apart, too short
        // for the processor to find the stream by itself.
        const S* const nextRow = y + 1 < layout.area.y2 ? reader.rowStart(images.image, layout.area.x1, y + 1) : row;
        const int start = randomStartColumn(width);
        for (const int step : {1, -1}) {
            unsigned errors[3] = {128, 128, 128};
            const int end = step > 0 ? width : -1;
            for (int j = step > 0 ? start : start - 1; j != end; j += step) {
                __builtin_prefetch(nextRow + std::int64_t{j} * stride, 0, 1);
                out[j] = word(row + std::int64_t{j} * stride, j, y, errors);
            }
        }
    }
}

/// The rows of an 8-bit tile, with the gamma and the display colour space settled at compile time.
template <typename S, GammaModeEnum gammaMode, bool toColorSpace>
void writeByteRows(const TileLayout<std::uint32_t>& layout, const DisplayImages& images,
                   const DisplaySettings& settings, const PixelReader<S>& reader, const Grade& grade) {
    const MatteReader matte(images, settings.alphaChannelIndex);
    const bool withMatte = matte.active();
    const bool isLuminance = settings.channels == eDisplayChannelsY;
    const Color::Lut* const lut = settings.dstColorSpace;
    // A constant alpha is packed once.
    const std::uint32_t constantAlpha =
        reader.alphaFromSample() ? 0 : static_cast<std::uint32_t>(Color::floatToInt<256>(reader.alpha(nullptr))) << 24;

    diffuseRows(layout, images, reader, [&](const S* pixel, int j, int y, unsigned* errors) {
        double rgb[3];
        reader.colours(pixel, rgb);
        rgb[0] = grade.apply<gammaMode>(rgb[0]);
        rgb[1] = grade.apply<gammaMode>(rgb[1]);
        rgb[2] = grade.apply<gammaMode>(rgb[2]);
        if (isLuminance) rgb[0] = rgb[1] = rgb[2] = luminance(rgb);

        std::uint32_t red = quantize<toColorSpace>(lut, rgb[0], &errors[0]);
        const std::uint32_t green = quantize<toColorSpace>(lut, rgb[1], &errors[1]);
        const std::uint32_t blue = quantize<toColorSpace>(lut, rgb[2], &errors[2]);
        if (withMatte) {
            const float m = matte.at(layout.area.x1 + j, y, rgb, reader.alpha(pixel));
            std::uint32_t h;
            if constexpr (toColorSpace) {
                h = lut->toColorSpaceUint8FromLinearFloatFast(m) >> 1;
            } else {
                h = static_cast<std::uint32_t>(Color::floatToInt<256>(m)) >> 1;
            }
            red = std::min<std::uint32_t>(red + h, 255);
        }
        const std::uint32_t alpha = reader.alphaFromSample() ? alphaByte(pixel, reader) << 24 : constantAlpha;
        return alpha | red << 16 | green << 8 | blue;
    });
}

/// The rows of an 8-bit tile in the viewer's usual case, kept apart because it is the one that playback waits for:
/// linear float colours shown as they stand (no gain, offset, gamma, luminance or matte) through the display colour
/// space. The bytes are those of `writeByteRows`.
void writePlainFloatRows(const TileLayout<std::uint32_t>& layout, const DisplayImages& images,
                         const PixelReader<float>& reader, const Color::Lut& lut) {
    const bool alphaFromSample = reader.alphaFromSample();
    const std::uint32_t constantAlpha =
        alphaFromSample ? 0 : static_cast<std::uint32_t>(Color::floatToInt<256>(reader.alpha(nullptr))) << 24;
    // Not-a-number shows as 0, and so does a negative zero, which the general rows' unit gain turns positive.
    const auto code = [&lut](float value, unsigned* error) {
        const unsigned sum = lut.toColorSpaceUint8xxFromLinearFloatFast(value == value ? value + 0.f : 0.f) + *error;
        *error = sum & 0xFF;
        return sum >> 8;
    };

    diffuseRows(layout, images, reader, [&](const float* pixel, int, int, unsigned* errors) {
        const std::uint32_t red = code(pixel[0], &errors[0]);
        const std::uint32_t green = code(pixel[1], &errors[1]);
        const std::uint32_t blue = code(pixel[2], &errors[2]);
        const std::uint32_t alpha =
            alphaFromSample ? static_cast<std::uint32_t>(Color::floatToInt<256>(pixel[3])) << 24 : constantAlpha;
        return alpha | red << 16 | green << 8 | blue;
    });
}

template <typename S, GammaModeEnum gammaMode>
void writeByteRowsIn(const TileLayout<std::uint32_t>& layout, const DisplayImages& images,
                     const DisplaySettings& settings, const PixelReader<S>& reader, const Grade& grade) {
    if (settings.dstColorSpace) {
        if constexpr (std::is_same_v<S, float> && gammaMode == eGammaModeIdentity) {
            if (settings.gain == 1. && settings.offset == 0. && settings.channels != eDisplayChannelsY &&
                !MatteReader(images, settings.alphaChannelIndex).active() && reader.readsRgbAsStored()) {
                return writePlainFloatRows(layout, images, reader, *settings.dstColorSpace);
            }
        }
        writeByteRows<S, gammaMode, true>(layout, images, settings, reader, grade);
    } else {
        writeByteRows<S, gammaMode, false>(layout, images, settings, reader, grade);
    }
}

template <typename S>
void writeBytes(const TileLayout<std::uint32_t>& layout, const DisplayImages& images, const DisplaySettings& settings) {
    if (layout.area.isNull()) return;
    const PixelReader<S> reader(makePlan(images.image, settings, eAlphaRuleByte), settings.srcColorSpace);
    const Grade grade(settings);
    switch (grade.mode()) {
        case eGammaModeIdentity:
            return writeByteRowsIn<S, eGammaModeIdentity>(layout, images, settings, reader, grade);
        case eGammaModeStep:
            return writeByteRowsIn<S, eGammaModeStep>(layout, images, settings, reader, grade);
        default:
            return writeByteRowsIn<S, eGammaModeTable>(layout, images, settings, reader, grade);
    }
}

template <typename S>
void writeFloats(const TileLayout<float>& layout, const DisplayImages& images, const DisplaySettings& settings) {
    if (layout.area.isNull()) return;
    const PixelReader<S> reader(makePlan(images.image, settings, eAlphaRuleFloat), settings.srcColorSpace);
    const MatteReader matte(images, settings.alphaChannelIndex);
    const bool withMatte = matte.active();
    const bool isLuminance = settings.channels == eDisplayChannelsY;
    const int stride = reader.stride();

    float* out = layout.first;
    for (int y = layout.area.y1; y < layout.area.y2; ++y, out += layout.rowElements) {
        const S* pixel = reader.rowStart(images.image, layout.area.x1, y);
        // As for the 8-bit texture: the next row is fetched while this one is converted.
        const S* nextPixel =
            y + 1 < layout.area.y2 ? reader.rowStart(images.image, layout.area.x1, y + 1) : pixel;
        float* texel = out;
        for (int x = layout.area.x1; x < layout.area.x2; ++x, pixel += stride, nextPixel += stride, texel += 4) {
            __builtin_prefetch(nextPixel, 0, 1);
            double rgb[3];
            reader.colours(pixel, rgb);
            if (isLuminance) rgb[0] = rgb[1] = rgb[2] = luminance(rgb);
            const float alpha = reader.alpha(pixel);
            if (withMatte) rgb[0] += 0.5 * matte.at(x, y, rgb, alpha);
            texel[0] = static_cast<float>(rgb[0]);
            texel[1] = static_cast<float>(rgb[1]);
            texel[2] = static_cast<float>(rgb[2]);
            texel[3] = alpha;
        }
    }
}

template <typename S>
MinMaxVal scanRange(const DisplaySource& source, const DisplaySettings& settings, const RectI& rect) {
    MinMaxVal range;
    RectI area = rect;
    if (source.pixels) area = area.intersected(source.bounds);
    if (area.isNull()) return range;
    const PixelReader<S> reader(makePlan(source, settings, eAlphaRuleFloat), settings.srcColorSpace);
    const bool isLuminance = settings.channels == eDisplayChannelsY;
    const int stride = reader.stride();
    for (int y = area.y1; y < area.y2; ++y) {
        const S* pixel = reader.rowStart(source, area.x1, y);
        for (int x = area.x1; x < area.x2; ++x, pixel += stride) {
            double rgb[3];
            reader.colours(pixel, rgb);
            if (isLuminance) rgb[0] = rgb[1] = rgb[2] = luminance(rgb);
            for (const double value : rgb) {
                if (!std::isfinite(value)) continue;
                range.min = std::min(range.min, value);
                range.max = std::max(range.max, value);
            }
        }
    }
    return range;
}

bool isShownDepth(ImageBitDepthEnum depth) {
    return depth == eImageBitDepthByte || depth == eImageBitDepthShort || depth == eImageBitDepthFloat;
}

template <typename Writer>
bool dispatchDepth(const DisplaySource& source, Writer&& writer) {
    switch (source.depth) {
        case eImageBitDepthByte:
            writer(static_cast<unsigned char*>(nullptr));
            return true;
        case eImageBitDepthShort:
            writer(static_cast<unsigned short*>(nullptr));
            return true;
        case eImageBitDepthFloat:
            writer(static_cast<float*>(nullptr));
            return true;
        default:
            return false;
    }
}

template <typename S>
using SampleOf = std::remove_pointer_t<S>;

}  // namespace

std::shared_ptr<const GammaLookup> makeGammaLookup(double gamma) {
    auto table = std::make_shared<GammaLookup>();
    Grade::fillGammaLookup(gamma, table.get());
    return table;
}

float interpolateGammaLut(const GammaLookup& table, float value) {
    if (!(value >= 0.f)) return 0.f;
    if (value > 1.f) return 1.f;
    const float scaled = value * (kGammaLookupSize - 1);
    const int index = static_cast<int>(scaled);
    const float fraction = std::clamp(scaled - static_cast<float>(index), 0.f, 1.f);
    const float next = index < kGammaLookupSize - 1 ? table[index + 1] : 0.f;
    return next * fraction + table[index] * (1.f - fraction);
}

bool convertTileToTexture8ForChannels(const RectI& roi, const DisplayImages& images, const DisplaySettings& settings,
                                      const DisplayTile& tile) {
    TileLayout<std::uint32_t> layout;
    if (!isShownDepth(images.image.depth) || !layoutTile(roi, images.image, tile, 1, &layout)) return false;
    return dispatchDepth(images.image,
                         [&](auto* sample) { writeBytes<SampleOf<decltype(sample)>>(layout, images, settings); });
}

bool convertTileToTexture32ForChannels(const RectI& roi, const DisplayImages& images, const DisplaySettings& settings,
                                       const DisplayTile& tile) {
    TileLayout<float> layout;
    if (!isShownDepth(images.image.depth) || !layoutTile(roi, images.image, tile, 4, &layout)) return false;
    return dispatchDepth(images.image,
                         [&](auto* sample) { writeFloats<SampleOf<decltype(sample)>>(layout, images, settings); });
}

bool convertTileToTexture(ImageBitDepthEnum textureDepth, const RectI& roi, const DisplayImages& images,
                          const DisplaySettings& settings, const DisplayTile& tile) {
    return textureDepth == eImageBitDepthFloat ? convertTileToTexture32ForChannels(roi, images, settings, tile)
                                               : convertTileToTexture8ForChannels(roi, images, settings, tile);
}

MinMaxVal scanMinMaxVal(const DisplaySource& image, const DisplaySettings& settings, const RectI& rect) {
    MinMaxVal range;
    dispatchDepth(image, [&](auto* sample) { range = scanRange<SampleOf<decltype(sample)>>(image, settings, rect); });
    return range;
}

MinMaxVal scanAutoContrastRect(const DisplaySource& image, const DisplaySettings& settings, const RectI& rect,
                               bool singleThreaded) {
    if (singleThreaded) return scanMinMaxVal(image, settings, rect);
    const std::vector<RectI> pieces = rect.splitIntoSmallerRects(parallelThreadCount());
    std::vector<MinMaxVal> ranges(pieces.size());
    parallelFor(static_cast<int>(pieces.size()),
                [&](int index) { ranges[index] = scanMinMaxVal(image, settings, pieces[index]); });
    MinMaxVal range;
    for (const MinMaxVal& piece : ranges) {
        range.min = std::min(range.min, piece.min);
        range.max = std::max(range.max, piece.max);
    }
    return range;
}

AutoContrastGrade autoContrastGrade(const MinMaxVal& range) {
    if (!(range.max > 0.)) return {};
    const double low = range.min == range.max ? range.max - 1. : range.min;
    const double gain = 1. / (range.max - low);
    return {gain, -low * gain};
}

}  // namespace Ombrix
