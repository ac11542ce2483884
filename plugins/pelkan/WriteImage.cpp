// "velkafx.openfx.WriteOIIO": still images and image sequences through OpenImageIO.
#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "ofx/Ofx.h"
#include "plugins/pelkan/Buffers.h"
#include "plugins/pelkan/FileNames.h"
#include "plugins/pelkan/Halves.h"
#include "plugins/pelkan/Plugins.h"
#include "plugins/pelkan/Writer.h"
#include "plugins/support/Error.h"
#include "plugins/support/Threads.h"

namespace pelkan {

namespace {

using OIIO::ImageOutput;
using OIIO::ImageSpec;
using OIIO::TypeDesc;

enum BitDepth { kAuto, k8u, k16u, k16f, k32f };

struct Encoding {
    TypeDesc type = TypeDesc::UINT8;
    int bitsPerSample = 0;  // 0: all the bits of the type
    std::string compression;
};

Encoding encodingFor(const std::string& ext, int depth) {
    Encoding e;
    switch (depth) {
        case k8u:
            e.type = TypeDesc::UINT8;
            break;
        case k16u:
            e.type = TypeDesc::UINT16;
            break;
        case k16f:
            e.type = TypeDesc::HALF;
            break;
        case k32f:
            e.type = TypeDesc::FLOAT;
            break;
        default:
            if (ext == "exr") {
                e.type = TypeDesc::HALF;
            } else if (ext == "pfm") {
                e.type = TypeDesc::FLOAT;
            } else if (ext == "dpx") {
                e.type = TypeDesc::UINT16;
                e.bitsPerSample = 10;
            } else {
                e.type = TypeDesc::UINT8;
            }
    }
    if (ext == "exr") e.compression = "zip";
    // EXR holds no 8 or 16-bit integers; the nearest it holds is half, which keeps the file linear.
    if (ext == "exr" && (e.type == TypeDesc::UINT8 || e.type == TypeDesc::UINT16)) e.type = TypeDesc::HALF;
    // These hold no floats; the nearest they hold is 16 bits.
    if ((ext == "png" || ext == "dpx") && (e.type == TypeDesc::HALF || e.type == TypeDesc::FLOAT))
        e.type = TypeDesc::UINT16;
    if (ext == "jpg" || ext == "jpeg") e.type = TypeDesc::UINT8;
    if (ext == "pfm") e.type = TypeDesc::FLOAT;
    return e;
}

// A portable float map: a text header, then little-endian float RGB rows from the bottom up.
void writeFloatMap(const std::string& path, const std::string& target, const FramePixels& frame) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("Cannot write " + target + ": " + std::strerror(errno));
    std::fprintf(f, "PF\n%d %d\n-1.0\n", frame.width, frame.height);
    std::vector<float> row(size_t(frame.width) * 3);
    bool ok = true;
    for (int y = frame.height - 1; y >= 0 && ok; --y) {
        const float* src = frame.rgba.data() + size_t(y) * frame.width * 4;
        for (int x = 0; x < frame.width; ++x)
            for (int c = 0; c < 3; ++c) row[size_t(x) * 3 + c] = src[size_t(x) * 4 + c];
        ok = std::fwrite(row.data(), sizeof(float), row.size(), f) == row.size();
    }
    ok = std::fclose(f) == 0 && ok;
    if (!ok) throw std::runtime_error("Cannot write " + target + ": " + std::strerror(errno));
}

// Rows handed to the library at once. Whole frames would have it convert into a fresh frame-sized buffer of its own;
// a band is converted here, into a buffer that is reused for the next band. A multiple of 16 rows: zip compresses 16
// rows at a time.
constexpr int kBandRows = 128;

// Writes the frame to an open EXR file in bands of rows in its own sample type, so that the library only compresses
// them. Half samples are rounded as the library would round them itself.
bool writeInBands(ImageOutput& out, const FrameSource& source, ColourSpace space, const fx::ImageEffect* effect) {
    const int width = source.width(), height = source.height();
    const int channels = out.spec().nchannels;
    const bool half = out.spec().format == TypeDesc::HALF;
    const size_t bandRows = size_t(std::min(kBandRows, height));
    std::vector<float> floats;
    std::vector<uint16_t> halves;
    if (half) {
        halves.resize(bandRows * width * channels);
    } else {
        floats = takeBuffer(bandRows * width * 4);
    }
    for (int y = 0; y < height; y += kBandRows) {
        const int end = std::min(height, y + kBandRows);
        fx::forEachRowBand(effect, y, end, [&](int r1, int r2) {
            if (!half) {
                source.encodeRows(r1, r2, floats.data() + size_t(r1 - y) * width * 4, space, false);
                return;
            }
            std::vector<float> row(size_t(width) * 4);
            for (int r = r1; r < r2; ++r) {
                const float* rgba = source.rowAsIs(r, space, false);
                if (!rgba) {
                    source.encodeRows(r, r + 1, row.data(), space, false);
                    rgba = row.data();
                }
                if (channels == 3) {
                    // In place too: no sample is overwritten before it is read.
                    for (size_t x = 0; x < size_t(width); ++x)
                        for (int c = 0; c < 3; ++c) row[x * 3 + c] = rgba[x * 4 + c];
                    rgba = row.data();
                }
                const size_t samples = size_t(width) * channels;
                floatsToHalves(rgba, halves.data() + size_t(r - y) * samples, samples);
            }
        });
        const bool written = half ? out.write_scanlines(y, end, 0, TypeDesc::HALF, halves.data())
                                  : out.write_scanlines(y, end, 0, TypeDesc::FLOAT, floats.data(), 4 * sizeof(float));
        if (!written) return false;
    }
    if (!half) giveBack(std::move(floats));
    return true;
}

bool holdsAlpha(const std::string& ext) {
    return ext != "jpg" && ext != "jpeg" && ext != "pfm";
}

// A file without alpha holds the picture as it shows over black: the premultiplied colour itself, encoded. Colour
// taken apart from alpha would darken every pixel that is not opaque.
void encodeOverBlack(FramePixels& frame, ColourSpace space, const fx::ImageEffect* effect) {
    if (space == ColourSpace::Linear) return;
    const size_t width = size_t(frame.width);
    fx::forEachRowBand(effect, 0, frame.height, [&](int r1, int r2) {
        float* p = frame.rgba.data() + size_t(r1) * width * 4;
        for (size_t i = 0; i < size_t(r2 - r1) * width; ++i, p += 4)
            for (int c = 0; c < 3; ++c) p[c] = fromLinear(space, p[c]);
    });
}

class ImageWriter : public FileWriter {
public:
    explicit ImageWriter(OfxImageEffectHandle handle) : FileWriter(handle), bitDepth_(fetchParam("bitDepth")) {}

    void render(const fx::RenderArguments& args) override {
        if (!writesFile(args)) {
            fetchSource(args);
            return;
        }
        const std::string file = fileNameAt(args.time);
        if (file.empty()) throw fx::Failure("No file name");
        const std::string ext = extensionOf(file);
        const Encoding encoding = encodingFor(ext, bitDepth_.getInt(args.time));
        const bool floatFile = encoding.type == TypeDesc::HALF || encoding.type == TypeDesc::FLOAT;
        // PNG stores colour apart from alpha; the others multiply the stored colour by alpha.
        const bool unassociated = ext == "png";
        // EXR files are written from the input band by band; the others take the whole frame.
        const bool inBands = ext == "exr";
        std::optional<FrameSource> source;
        FramePixels frame;
        if (inBands) {
            source.emplace(fetchSource(args));
            frame.width = source->width();
            frame.height = source->height();
            frame.opaque = source->opaque();
            frame.pixelAspectRatio = source->pixelAspectRatio();
        } else if (!holdsAlpha(ext)) {
            frame = fetchFrame(args, ColourSpace::Linear, false);
            encodeOverBlack(frame, colourSpace(floatFile), this);
        } else {
            frame = fetchFrame(args, colourSpace(floatFile), unassociated);
        }
        throwIfAborted();

        const int channels = frame.opaque || !holdsAlpha(ext) ? 3 : 4;
        ImageSpec spec(frame.width, frame.height, channels, encoding.type);
        if (channels == 4) spec.alpha_channel = 3;
        if (unassociated) spec.attribute("oiio:UnassociatedAlpha", 1);
        if (encoding.bitsPerSample) spec.attribute("oiio:BitsPerSample", encoding.bitsPerSample);
        if (!encoding.compression.empty()) spec.attribute("compression", encoding.compression);
        spec.attribute("Software", "Ombrix");
        if (frame.pixelAspectRatio != 1) spec.attribute("PixelAspectRatio", float(frame.pixelAspectRatio));

        try {
            FileReplacement replacement(file);
            if (ext == "pfm") {
                writeFloatMap(replacement.temporaryPath(), file, frame);
                replacement.commit();
                return;
            }
            auto out = ImageOutput::create(file);
            if (!out) throw std::runtime_error("Cannot write " + file + ": " + OIIO::geterror());
            if (!out->open(replacement.temporaryPath(), spec))
                throw std::runtime_error("Cannot write " + file + ": " + out->geterror());
            const OIIO::stride_t pixelBytes = 4 * sizeof(float);
            const bool written = inBands ? writeInBands(*out, *source, colourSpace(floatFile), this)
                                         : out->write_image(TypeDesc::FLOAT, frame.rgba.data(), pixelBytes);
            const bool closed = out->close();
            if (!inBands) giveBack(std::move(frame.rgba));
            if (!written || !closed) throw std::runtime_error("Cannot write " + file + ": " + out->geterror());
            replacement.commit();
        } catch (const std::runtime_error& e) {
            throw fx::Failure(e.what());
        }
    }

    void changedParam(const fx::ChangeArguments& args, const std::string& name) override {
        FileWriter::changedParam(args, name);
        if (args.reason == kOfxChangeTime || (name != "filename" && name != "bitDepth")) return;
        const std::string ext = extensionOf(fileName());
        if (ext.empty()) return;
        const Encoding e = encodingFor(ext, bitDepth_.getInt(0));
        const bool floatFile = e.type == TypeDesc::HALF || e.type == TypeDesc::FLOAT;
        colourSpace_.setString(colourSpaceName(defaultColourSpace(floatFile)));
    }

private:
    fx::Param bitDepth_;
};

class ImageWriterFactory : public fx::PluginFactory {
public:
    ImageWriterFactory() : PluginFactory("velkafx.openfx.WriteOIIO", 2, 0) {}
    void describe(fx::EffectDescriptor& desc) override {
        FileWriter::describePlugin(desc, "WriteOIIO", imageExtensions(), 50);
        desc.setDescription("Writes images and image sequences: EXR, PNG, JPEG, TIFF, DPX, PFM and more.");
    }
    void describeInContext(fx::EffectDescriptor& desc, const std::string&) override {
        auto bitDepth = desc.defineParam(kOfxParamTypeChoice, "bitDepth")
                            .label("Bit Depth")
                            .hint(
                                "The samples of the file. Auto: half with zip compression for EXR, 10 bits for "
                                "DPX, float for PFM, 8 bits for the others.")
                            .options({"auto", "8u", "16u", "16f", "32f"})
                            .defaultInts({kAuto})
                            .animates(false);
        FileWriter::describeParameters(desc, {bitDepth});
    }
    std::unique_ptr<fx::ImageEffect> createInstance(OfxImageEffectHandle handle, const std::string&) override {
        return std::make_unique<ImageWriter>(handle);
    }
};

}  // namespace

std::unique_ptr<fx::PluginFactory> makeImageWriterFactory() {
    return std::make_unique<ImageWriterFactory>();
}

}  // namespace pelkan
