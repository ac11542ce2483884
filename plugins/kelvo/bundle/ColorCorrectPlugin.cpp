// "kelvo.openfx.ColorCorrectPlugin": saturation, contrast, gamma, gain and offset for the shadows, the midtones and
// the highlights, each weighted by the source's luminance, then for the whole image; alpha is kept.
#include "plugins/kelvo/bundle/EffectDescription.h"
#include "plugins/kelvo/bundle/Factories.h"
#include "plugins/kelvo/bundle/HostImages.h"
#include "plugins/kelvo/kernels/Color.h"
#include "plugins/support/Threads.h"

namespace Kelvo {
namespace {

/// The sets of corrections, each a group of the panel, with the member of ColorCorrectParams that each fills.
struct Range {
    // Names the group and also begins the names of its parameters: "master" and "Gain" make
    // "masterGain".
    const char* name;
    const char* label;
    // A pointer to member lets one loop fill all the sets without a branch for each.
    ColorCorrection ColorCorrectParams::*set;
};

// The constructor and paramsAt both walk this table and, inside it, kCorrections, so a parameter's
// place in corrections_ is 5 * set + correction: midtonesGamma is 5 * 2 + 2 = 12. Reordering the
// rows is harmless to that pairing, but changes the order on the panel.
const Range kRanges[] = {
    {"master", "Master", &ColorCorrectParams::master},
    {"shadows", "Shadows", &ColorCorrectParams::shadows},
    {"midtones", "Midtones", &ColorCorrectParams::midtones},
    {"highlights", "Highlights", &ColorCorrectParams::highlights},
};

/// The corrections of one set; a parameter's name is the set's name followed by the correction's.
struct Correction {
    const char* name;
    const char* label;
    // The default for all three channels: 1 for the corrections that scale or raise to a power, 0
    // for the one that adds, so a new instance changes nothing.
    double value;
    const char* hint;
    // One number each for red, green and blue.
    std::array<double, 3> ColorCorrection::*field;
};

const Correction kCorrections[] = {
    {"Saturation", "Saturation", 1, "0 gives the luminance, 1 keeps the colours, above 1 strengthens them.",
     &ColorCorrection::saturation},
    {"Contrast", "Contrast", 1, "Spreads the values away from 0.18 (above 1) or draws them towards it (below 1).",
     &ColorCorrection::contrast},
    {"Gamma", "Gamma", 1, "Raises positive values to the power 1 / gamma: above 1 brightens, below darkens.",
     &ColorCorrection::gamma},
    {"Gain", "Gain", 1, "Multiplies the values.", &ColorCorrection::gain},
    {"Offset", "Offset", 0, "Added to the values.", &ColorCorrection::offset},
};

// Both the definition and the fetch build names here, so they cannot drift apart. Hosts save
// parameters under these names, so changing a part of one loses the values in saved projects.
std::string paramName(const Range& range, const Correction& correction) {
    return std::string(range.name) + correction.name;
}

class ColorCorrectEffect : public fx::ImageEffect {
public:
    explicit ColorCorrectEffect(OfxImageEffectHandle handle)
        : ImageEffect(handle),
          source_(fetchClip(kOfxImageEffectSimpleSourceClipName)),
          output_(fetchClip(kOfxImageEffectOutputClipName)),
          shadowsEnd_(fetchParam("shadowsEnd")),
          highlightsStart_(fetchParam("highlightsStart")),
          mix_(fetchParam("mix")) {
        // Fetches 4 * 5 = 20 handles once, so that later calls only read values.
        for (const Range& range : kRanges)
            for (const Correction& correction : kCorrections)
                corrections_.push_back(fetchParam(paramName(range, correction)));
    }

    ColorCorrectParams paramsAt(double time) const {
        ColorCorrectParams params;
        std::size_t i = 0;
        // The loops must nest as in the constructor, because i is the only link between a handle
        // and its field. In the assignment, .* works from left to right: it picks the set in
        // params, then the array in that set.
        for (const Range& range : kRanges)
            for (const Correction& correction : kCorrections)
                params.*range.set.*correction.field = corrections_[i++].getRGB(time);
        params.shadowsEnd = shadowsEnd_.getDouble(time);
        params.highlightsStart = highlightsStart_.getDouble(time);
        return params;
    }

    void render(const fx::RenderArguments& args) override {
        // All parameters are read before the bands start, so the threads share constant copies and
        // none of them calls the host for a value.
        const ColorCorrectParams params = paramsAt(args.time);
        const double mix = mix_.getDouble(args.time);
        auto out = output_.fetchImage(args.time);
        const Image dst = outputView(out.get(), "ColorCorrect");
        // Cutting the window to the output keeps the rows written below inside the image.
        const Rect window = intersect(toRect(args.renderWindow), dst.bounds);
        auto source = source_.connected() ? source_.fetchImage(args.time) : nullptr;
        const ConstImage src = constView(source.get());
        // A band covers y1 up to but not including y2, so neighbouring bands share no row and need
        // no lock.
        fx::forEachRowBand(this, window.y1, window.y2, [&](int y1, int y2) {
            // Each band has its own buffer, reused for its rows. It holds four floats a pixel: a
            // window 100 wide takes 400.
            std::vector<float> row(4 * std::size_t(window.width()));
            for (int y = y1; y < y2; ++y) {
                loadRGBA(src, y, window.x1, window.x2, row.data());
                // The row is both input and output, so the correction has to work in place; mix is
                // applied in the same step.
                colorCorrectRow(params, mix, row.data(), row.data(), window.width());
                storeRGBA(dst, y, window.x1, window.width(), row.data());
            }
        });
    }

    bool isIdentity(const fx::IsIdentityArguments& args, std::string& clip, double& time) override {
        // Either condition is enough: a mix of 0, whatever the corrections, or neutral
        // corrections, whatever the mix. Testing mix first saves reading the other parameters when
        // it is 0.
        if (mix_.getDouble(args.time) != 0 && !paramsAt(args.time).identity()) return false;
        clip = kOfxImageEffectSimpleSourceClipName;
        time = args.time;
        return true;
    }

    /// The source's: a correction does not reach beyond the pixels it is given.
    bool getRegionOfDefinition(const fx::TimeAndScale& args, OfxRectD& rod) override {
        // Without a source the region is empty. Returning true makes the host use this value
        // instead of its own default.
        rod = source_.connected() ? source_.regionOfDefinition(args.time) : OfxRectD{0, 0, 0, 0};
        return true;
    }

private:
    fx::Clip source_, output_;
    // Filled in the order of kRanges, then kCorrections, and read back by position alone.
    std::vector<fx::Param> corrections_;
    fx::Param shadowsEnd_, highlightsStart_, mix_;
};

class ColorCorrectFactory : public fx::PluginFactory {
public:
    // Saved in projects as the plugin's identity, so it has to stay as it is.
    ColorCorrectFactory() : PluginFactory("kelvo.openfx.ColorCorrectPlugin", 1, 0) {}

    void describe(fx::EffectDescriptor& desc) override {
        describeEffect(desc, "ColorCorrect", "Color",
                       "Saturation, contrast, gamma, gain and offset for the shadows, midtones and highlights, and "
                       "for the whole image.",
                       {kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral});
    }

    void describeInContext(fx::EffectDescriptor& desc, const std::string&) override {
        defineInput(desc, kOfxImageEffectSimpleSourceClipName, false);
        defineOutput(desc);
        auto page = desc.definePage("Controls");
        for (const Range& range : kRanges) {
            // Defined before its parameters, which refer to it by name as their parent.
            auto group = desc.defineParam(kOfxParamTypeGroup, range.name);
            group.label(range.label);
            desc.addToPage(page, group.name());
            for (const Correction& correction : kCorrections) {
                auto param = desc.defineParam(kOfxParamTypeRGB, paramName(range, correction));
                // The label repeats from group to group, as in the four called "Gain"; only the
                // name tells them apart.
                param.label(correction.label)
                    .hint(correction.hint)
                    .parent(range.name)
                    .defaultDoubles({correction.value, correction.value, correction.value});
                desc.addToPage(page, param.name());
            }
        }
        auto ranges = desc.defineParam(kOfxParamTypeGroup, "ranges");
        ranges.label("Ranges");
        desc.addToPage(page, ranges.name());
        // With the defaults 0.09 and 0.5, a luminance of 0.3 lies past the end of the shadows and
        // before the start of the highlights, so neither of those sets acts on it. The display
        // range shapes the slider and does not limit the value.
        auto shadowsEnd = desc.defineParam(kOfxParamTypeDouble, "shadowsEnd");
        shadowsEnd.label("Shadows End")
            .hint("The luminance at which the shadows have faded out; they are whole at 0.")
            .parent("ranges")
            .defaultDoubles({0.09})
            .displayRange(0, 1);
        auto highlightsStart = desc.defineParam(kOfxParamTypeDouble, "highlightsStart");
        highlightsStart.label("Highlights Start")
            .hint("The luminance from which the highlights fade in; they are whole at 1.")
            .parent("ranges")
            .defaultDoubles({0.5})
            .displayRange(0, 1);
        // Has no parent, so it stands outside the groups. Here range sets real limits, unlike
        // displayRange.
        auto mix = desc.defineParam(kOfxParamTypeDouble, "mix");
        mix.label("Mix")
            .hint("0 keeps the source, 1 the full correction.")
            .defaultDoubles({1})
            .range(0, 1)
            .displayRange(0, 1);
        // Added last and in this order, which is the order on the page.
        for (const auto* p : {&shadowsEnd, &highlightsStart, &mix}) desc.addToPage(page, p->name());
    }

    std::unique_ptr<fx::ImageEffect> createInstance(OfxImageEffectHandle handle, const std::string&) override {
        return std::make_unique<ColorCorrectEffect>(handle);
    }
};

}  // namespace

// Visible outside the unnamed namespace, unlike the factory class, which callers know only as a
// PluginFactory.
std::unique_ptr<fx::PluginFactory> makeColorCorrectFactory() {
    return std::make_unique<ColorCorrectFactory>();
}

}  // namespace Kelvo
