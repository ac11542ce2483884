// "velkafx.openfx.ReadOIIO": still images and image sequences through OpenImageIO.
#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "ofx/Ofx.h"
#include "plugins/pelkan/Buffers.h"
#include "plugins/pelkan/Halves.h"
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
int flipY(const ImageSpec& spec, int fileY) {
    return 2 * spec.full_y + spec.full_height - 1 - fileY;
}

// The layers other than colour, in the part `subimage` of a file: channels "layer.X" grouped by layer, R, G, B and A
// first. In the first part, other channels without a layer each stand on their own; in the others they belong to the
// part's own layer, named after the part. A host plane holds at most four channels; a layer already listed by an
// earlier part is left out.
void addPlanes(const ImageSpec& spec, int subimage, std::vector<FilePlane>& planes) {
    const std::string part = subimage == 0 ? std::string() : std::string(spec.get_string_attribute("oiio:subimagename"));
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, int>>>> layers;
    for (int i = 0; i < spec.nchannels; ++i) {
        const std::string& name = spec.channelnames[size_t(i)];
        const size_t dot = name.find_last_of('.');
        const bool bare = dot == std::string::npos;
        std::string layer = !bare ? name.substr(0, dot) : subimage == 0 ? name : part;
        const std::string channel = bare ? name : name.substr(dot + 1);
        if (subimage == 0 && bare && name.size() == 1 && std::strchr("RGBArgba", name[0])) continue;
        if (layer.empty()) continue;
        auto it = std::find_if(layers.begin(), layers.end(), [&](const auto& l) { return l.first == layer; });
        if (it == layers.end()) it = layers.insert(layers.end(), {layer, {}});
        it->second.push_back({channel, i});
    }
    for (auto& [layer, channels] : layers) {
        const auto rank = [](const std::string& c) {
            static const std::string order = "RGBA";
            const size_t at =
                c.size() == 1 ? order.find(char(std::toupper(static_cast<unsigned char>(c[0])))) : std::string::npos;
            return at == std::string::npos ? 4 : int(at);
        };
        std::stable_sort(channels.begin(), channels.end(),
                         [&](const auto& a, const auto& b) { return rank(a.first) < rank(b.first); });
        if (channels.size() > 4) channels.resize(4);
        const std::string prefix = std::string(kOmbrixOfxImageComponentsPlaneNamePrefix) + layer + "_Channel_";
        if (std::any_of(planes.begin(), planes.end(),
                        [&](const FilePlane& p) { return p.components.compare(0, prefix.size(), prefix) == 0; }))
            continue;
        FilePlane plane;
        plane.components = std::string(kOmbrixOfxImageComponentsPlaneNamePrefix) + layer;
        plane.subimage = subimage;
        for (const auto& [channel, index] : channels) {
            plane.components += "_Channel_" + channel;
            plane.channels.push_back(index);
        }
        planes.push_back(plane);
    }
}

std::vector<FilePlane> planesOf(ImageInput& in) {
    std::vector<FilePlane> planes;
    addPlanes(in.spec(), 0, planes);
    const int parts = in.spec().get_int_attribute("oiio:subimages", 1);
    for (int subimage = 1; subimage < parts; ++subimage) addPlanes(in.spec(subimage, 0), subimage, planes);
    return planes;
}

// Reads the first four channels of the first part as floats, the first file row at `top` and each next one
// `rowBytes` further (negative: upwards). Scanline half files are read as they are stored, straight into a kept
// buffer, and widened here: the library would read them through a fresh frame-sized buffer of its own, and widen
// them several times slower.
void readRGBA(ImageInput& in, const std::string& file, float* top, OIIO::stride_t rowBytes,
              const fx::ImageEffect* effect) {
    const ImageSpec& spec = in.spec();
    const size_t samples = size_t(spec.width) * 4;
    if (spec.format != TypeDesc::HALF || !spec.channelformats.empty() || spec.nchannels != 4 || spec.tile_width) {
        if (!in.read_image(0, 0, 0, 4, TypeDesc::FLOAT, top, 4 * sizeof(float), rowBytes))
            throw std::runtime_error("Cannot read " + file + ": " + in.geterror());
        return;
    }
    struct Kept {
        std::vector<float> buffer;
        ~Kept() { giveBack(std::move(buffer)); }
    } kept{takeBuffer((samples * size_t(spec.height) + 1) / 2)};
    if (!in.read_native_scanlines(0, 0, spec.y, spec.y + spec.height, 0, kept.buffer.data()))
        throw std::runtime_error("Cannot read " + file + ": " + in.geterror());
    const auto* halves = reinterpret_cast<const uint16_t*>(kept.buffer.data());
    fx::forEachRowBand(effect, 0, spec.height, [&](int r1, int r2) {
        for (int r = r1; r < r2; ++r)
            halvesToFloats(halves + size_t(r) * samples,
                           reinterpret_cast<float*>(reinterpret_cast<char*>(top) + r * rowBytes), samples);
    });
}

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
        info.planes = planesOf(*in);
        return info;
    }

    DecodedFrame decodePlane(const std::string& file, const FilePlane& plane) override;

    bool decodeInto(const std::string& file, const OfxRectI& window, float* bottomRow, long rowBytes,
                    bool& unassociatedAlpha, bool& codes8) override {
        auto in = openImage(file);
        const ImageSpec spec = in->spec();
        const ChannelMap map = mapChannels(spec);
        const OfxRectI w{spec.x, flipY(spec, spec.y + spec.height - 1), spec.x + spec.width, flipY(spec, spec.y) + 1};
        const bool inOrder =
            map.highest == 3 && map.rgba[0] == 0 && map.rgba[1] == 1 && map.rgba[2] == 2 && map.rgba[3] == 3;
        if (!inOrder || w.x1 != window.x1 || w.x2 != window.x2 || w.y1 != window.y1 || w.y2 != window.y2)
            return false;
        unassociatedAlpha = spec.get_int_attribute("oiio:UnassociatedAlpha", 0) != 0;
        codes8 = spec.format == TypeDesc::UINT8;
        // The first file row is the top one.
        float* top = reinterpret_cast<float*>(reinterpret_cast<char*>(bottomRow) + (spec.height - 1) * rowBytes);
        readRGBA(*in, file, top, -OIIO::stride_t(rowBytes), this);
        return true;
    }

    DecodedFrame decode(const std::string& file, int, const FileInfo&) override {
        auto in = openImage(file);
        const ImageSpec spec = in->spec();
        const ChannelMap map = mapChannels(spec);
        const int channels = map.highest + 1;
        const size_t width = size_t(spec.width), height = size_t(spec.height);
        DecodedFrame frame;
        frame.window = {spec.x, flipY(spec, spec.y + spec.height - 1), spec.x + spec.width, flipY(spec, spec.y) + 1};
        frame.unassociatedAlpha = map.rgba[3] >= 0 && spec.get_int_attribute("oiio:UnassociatedAlpha", 0) != 0;
        frame.codes8 = spec.format == TypeDesc::UINT8;
        frame.rgba = takeBuffer(width * height * 4);
        const bool inOrder = channels == 4 && map.rgba[0] == 0 && map.rgba[1] == 1 && map.rgba[2] == 2 && map.rgba[3] == 3;
        if (inOrder && height > 0) {
            // Straight into place, the last file row first.
            const OIIO::stride_t row = OIIO::stride_t(width * 4 * sizeof(float));
            float* last = frame.rgba.data() + (height - 1) * width * 4;
            readRGBA(*in, file, last, -row, this);
            return frame;
        }
        std::vector<float> samples(width * height * size_t(channels));
        if (!in->read_image(0, 0, 0, channels, TypeDesc::FLOAT, samples.data()))
            throw std::runtime_error("Cannot read " + file + ": " + in->geterror());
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

DecodedFrame ImageReader::decodePlane(const std::string& file, const FilePlane& plane) {
    auto in = openImage(file);
    if (!in->seek_subimage(plane.subimage, 0))
        throw std::runtime_error("Cannot read " + file + ": it has no part " + std::to_string(plane.subimage));
    const ImageSpec spec = in->spec();
    const int channels = *std::max_element(plane.channels.begin(), plane.channels.end()) + 1;
    const size_t width = size_t(spec.width), height = size_t(spec.height);
    std::vector<float> samples(width * height * size_t(channels));
    if (!in->read_image(plane.subimage, 0, 0, channels, TypeDesc::FLOAT, samples.data()))
        throw std::runtime_error("Cannot read " + file + ": " + in->geterror());
    DecodedFrame frame;
    frame.window = {spec.x, flipY(spec, spec.y + spec.height - 1), spec.x + spec.width, flipY(spec, spec.y) + 1};
    frame.channels = int(plane.channels.size());
    frame.rgba.resize(width * height * size_t(frame.channels));
    const int n = frame.channels;
    fx::forEachRowBand(this, 0, int(height), [&](int r1, int r2) {
        for (int r = r1; r < r2; ++r) {
            const float* src = samples.data() + size_t(r) * width * channels;
            float* dst = frame.rgba.data() + (height - 1 - size_t(r)) * width * n;
            for (size_t x = 0; x < width; ++x, src += channels, dst += n)
                for (int c = 0; c < n; ++c) dst[c] = src[plane.channels[size_t(c)]];
        }
    });
    return frame;
}

class ImageReaderFactory : public fx::PluginFactory {
public:
    ImageReaderFactory() : PluginFactory("velkafx.openfx.ReadOIIO", 2, 0) {}
    void describe(fx::EffectDescriptor& desc) override {
        FileReader::describePlugin(desc, "ReadOIIO", imageExtensions(), 50);
        // The other layers of a file are offered as planes.
        desc.setMultiPlanar(true);
        desc.setPassThroughComponents(0);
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

std::unique_ptr<fx::PluginFactory> makeImageReaderFactory() {
    return std::make_unique<ImageReaderFactory>();
}

}  // namespace pelkan
