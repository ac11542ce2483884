// "velkafx.openfx.ReadOIIO": still images and image sequences through OpenImageIO.
#include <OpenImageIO/imageio.h>

#include <cctype>
#include <stdexcept>

#include "ofx/Ofx.h"
#include "plugins/pelkan/Plugins.h"
#include "plugins/pelkan/Reader.h"
#include "plugins/support/Threads.h"

namespace pelkan {

namespace {

using OIIO::ImageInput;
using OIIO::ImageSpec;
using OIIO::TypeDesc;

std::unique_ptr<ImageInput> openImage(const std::string& file) {
    ImageSpec config;
    // Colour must be decoded before it is multiplied by alpha, so take it as the file stores it.
    config.attribute("oiio:UnassociatedAlpha", 1);
    auto in = ImageInput::open(file, &config);
    if (!in) throw std::runtime_error("Cannot read " + file + ": " + OIIO::geterror());
    return in;
}

bool isFloat(TypeDesc type) {
    return type.basetype == TypeDesc::FLOAT || type.basetype == TypeDesc::HALF || type.basetype == TypeDesc::DOUBLE;
}

// Which file channels become R, G, B and A; -1 for none. Channels of other layers ("diffuse.R") are skipped.
struct ChannelMap {
    int rgba[4] = {-1, -1, -1, -1};
    int highest = 0;
};

ChannelMap mapChannels(const ImageSpec& spec) {
    ChannelMap map;
    const char* names = "RGBA";
    for (int i = 0; i < spec.nchannels; ++i) {
        const std::string& n = spec.channelnames[size_t(i)];
        if (n.size() != 1) continue;
        const char* at = std::strchr(names, std::toupper(static_cast<unsigned char>(n[0])));
        if (at && *at && map.rgba[at - names] < 0) map.rgba[at - names] = i;
    }
    if (map.rgba[0] < 0 || map.rgba[1] < 0 || map.rgba[2] < 0) {
        // Unnamed or grey channels: the first one or three carry colour, as many files have it.
        const int alpha = spec.alpha_channel;
        const int colourCount = spec.nchannels - (alpha >= 0 ? 1 : 0);
        if (colourCount >= 3) {
            for (int c = 0, i = 0; c < 3; ++i)
                if (i != alpha) map.rgba[c++] = i;
        } else {
            int grey = alpha == 0 && spec.nchannels > 1 ? 1 : 0;
            map.rgba[0] = map.rgba[1] = map.rgba[2] = grey;
        }
        if (map.rgba[3] < 0) map.rgba[3] = alpha;
    }
    if (map.rgba[3] < 0 && spec.alpha_channel >= 0) map.rgba[3] = spec.alpha_channel;
    for (int c : map.rgba) map.highest = std::max(map.highest, c);
    return map;
}

// File rows go down from the top of the display window; ours go up from its bottom.
int flipY(const ImageSpec& spec, int fileY) { return 2 * spec.full_y + spec.full_height - 1 - fileY; }

class ImageReader : public FileReader {
public:
    explicit ImageReader(OfxImageEffectHandle handle) : FileReader(handle, false) {}

protected:
    FileInfo probe(const std::string& file) override {
        auto in = openImage(file);
        const ImageSpec& spec = in->spec();
        FileInfo info;
        info.format = {spec.full_x, spec.full_y, spec.full_x + spec.full_width, spec.full_y + spec.full_height};
        info.dataWindow = {spec.x, flipY(spec, spec.y + spec.height - 1), spec.x + spec.width, flipY(spec, spec.y) + 1};
        info.pixelAspectRatio = spec.get_float_attribute("PixelAspectRatio", 1.0f);
        if (!(info.pixelAspectRatio > 0)) info.pixelAspectRatio = 1;
        info.floatSamples = isFloat(spec.format);
        info.hasAlpha = mapChannels(spec).rgba[3] >= 0;
        info.metadata = spec.serialize(ImageSpec::SerialText, ImageSpec::SerialDetailedHuman);
        return info;
    }

    DecodedFrame decode(const std::string& file, int, const FileInfo&) override {
        auto in = openImage(file);
        const ImageSpec spec = in->spec();
        const ChannelMap map = mapChannels(spec);
        const int channels = map.highest + 1;
        const size_t width = size_t(spec.width), height = size_t(spec.height);
        std::vector<float> samples(width * height * size_t(channels));
        if (!in->read_image(0, 0, 0, channels, TypeDesc::FLOAT, samples.data()))
            throw std::runtime_error("Cannot read " + file + ": " + in->geterror());
        DecodedFrame frame;
        frame.window = {spec.x, flipY(spec, spec.y + spec.height - 1), spec.x + spec.width, flipY(spec, spec.y) + 1};
        frame.unassociatedAlpha = map.rgba[3] >= 0 && spec.get_int_attribute("oiio:UnassociatedAlpha", 0) != 0;
        frame.rgba.resize(width * height * 4);
        fx::forEachRowBand(this, 0, int(height), [&](int r1, int r2) {
            for (int r = r1; r < r2; ++r) {
                const float* src = samples.data() + size_t(r) * width * channels;
                // File row r is the (height - 1 - r)-th row from the bottom of the data window.
                float* dst = frame.rgba.data() + (height - 1 - size_t(r)) * width * 4;
                for (size_t x = 0; x < width; ++x, src += channels, dst += 4)
                    for (int c = 0; c < 4; ++c) dst[c] = map.rgba[c] >= 0 ? src[map.rgba[c]] : 1.0f;
            }
        });
        return frame;
    }
};

class ImageReaderFactory : public fx::PluginFactory {
public:
    ImageReaderFactory() : PluginFactory("velkafx.openfx.ReadOIIO", 2, 0) {}
    void describe(fx::EffectDescriptor& desc) override {
        FileReader::describePlugin(desc, "ReadOIIO", imageExtensions(), 50);
        desc.setDescription("Reads images and image sequences: EXR, PNG, JPEG, TIFF, DPX, PFM and more.");
    }
    void describeInContext(fx::EffectDescriptor& desc, const std::string&) override {
        FileReader::describeParameters(desc);
    }
    std::unique_ptr<fx::ImageEffect> createInstance(OfxImageEffectHandle handle, const std::string&) override {
        return std::make_unique<ImageReader>(handle);
    }
};

}  // namespace

std::unique_ptr<fx::PluginFactory> makeImageReaderFactory() { return std::make_unique<ImageReaderFactory>(); }

}  // namespace pelkan
