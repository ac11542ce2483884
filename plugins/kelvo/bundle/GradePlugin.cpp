// "kelvo.openfx.GradePlugin": each channel's black and white points taken to a lift and a gain, multiplied, offset,
// curved by a gamma and clamped, and mixed with the source.
#include "plugins/kelvo/bundle/EffectDescription.h"
#include "plugins/kelvo/bundle/Factories.h"
#include "plugins/kelvo/bundle/HostImages.h"
#include "plugins/kelvo/kernels/Color.h"
#include "plugins/support/Threads.h"

namespace Kelvo {
namespace {

/// The per-channel parameters, in panel order, with the member of GradeParams that each fills.
struct ChannelParam {
    const char* name;
    const char* label;
    // The default, given to all four channels alike.
    double value;
    const char* hint;
    // A pointer to member, which lets paramsAt fill the right field in a loop rather than with one
    // statement for each parameter.
    Channels GradeParams::*field;
};

// This table drives both the description of the parameters and their reading. A row added here is
// defined, put on the page, fetched and stored in its field with no other change to this class,
// though the kernel has to make use of the field. The order of the rows is the order on the page
// and also the index into channels_.
const ChannelParam kChannelParams[] = {
    {"blackPoint", "Black Point", 0, "The value taken to the lift: the black of the source.", &GradeParams::blackPoint},
    {"whitePoint", "White Point", 1, "The value taken to the gain: the white of the source.", &GradeParams::whitePoint},
    {"lift", "Lift", 0, "What the black point becomes.", &GradeParams::lift},
    {"gain", "Gain", 1, "What the white point becomes.", &GradeParams::gain},
    {"multiply", "Multiply", 1, "Multiplies the result.", &GradeParams::multiply},
    {"offset", "Offset", 0, "Added to the result.", &GradeParams::offset},
    {"gamma", "Gamma", 1, "Raises positive results to the power 1 / gamma: above 1 brightens, below darkens.",
     &GradeParams::gamma},
};

// Render and isIdentity both build their Grade from paramsAt, so the test for a grade without
// effect looks at the same values that the pixels would get.
class GradeEffect : public fx::ImageEffect {
public:
    explicit GradeEffect(OfxImageEffectHandle handle)
        : ImageEffect(handle),
          source_(fetchClip(kOfxImageEffectSimpleSourceClipName)),
          output_(fetchClip(kOfxImageEffectOutputClipName)),
          clampBlack_(fetchParam("clampBlack")),
          clampWhite_(fetchParam("clampWhite")),
          mix_(fetchParam("mix")) {
        // Fetched in table order, because paramsAt uses one index for both channels_ and
        // kChannelParams.
        for (const ChannelParam& p : kChannelParams) channels_.push_back(fetchParam(p.name));
    }

    GradeParams paramsAt(double time) const {
        GradeParams params;
        for (std::size_t i = 0; i < channels_.size(); ++i) {
            const OfxRGBAColourD c = channels_[i].getRGBA(time);
            // At i = 2, for example, the colour read from "lift" goes to params.lift, its four
            // components in the order red, green, blue, alpha.
            params.*kChannelParams[i].field = {c.r, c.g, c.b, c.a};
        }
        params.clampBlack = clampBlack_.getBool(time);
        params.clampWhite = clampWhite_.getBool(time);
        return params;
    }

    void render(const fx::RenderArguments& args) override {
        // Built once for the frame, ahead of the bands, which share it and only read it. The
        // parameters are therefore read once and not for each row.
        const Grade grade(paramsAt(args.time));
        const double mix = mix_.getDouble(args.time);
        auto out = output_.fetchImage(args.time);
        const Image dst = outputView(out.get(), "Grade");
        const Rect window = intersect(toRect(args.renderWindow), dst.bounds);
        // With no source connected this is null, src is a null view, and the rows are still
        // loaded, graded and stored.
        auto source = source_.connected() ? source_.fetchImage(args.time) : nullptr;
        // Holds no pixels of its own: it refers to the image owned by source, which must outlive
        // the bands.
        const ConstImage src = constView(source.get());
        fx::forEachRowBand(this, window.y1, window.y2, [&](int y1, int y2) {
            // One RGBA row for each band, used again for each y. Sharing it between bands would
            // let them overwrite each other's pixels.
            std::vector<float> row(4 * std::size_t(window.width()));
            for (int y = y1; y < y2; ++y) {
                loadRGBA(src, y, window.x1, window.x2, row.data());
                // Input and output are the same buffer, so gradeRow has to work in place: it must
                // not read a pixel's source values after writing its result.
                gradeRow(grade, mix, row.data(), row.data(), window.width());
                storeRGBA(dst, y, window.x1, window.width(), row.data());
            }
        });
    }

    bool isIdentity(const fx::IsIdentityArguments& args, std::string& clip, double& time) override {
        // Either condition is enough: a mix of 0 keeps the source whatever the grade, and an
        // identity grade changes nothing whatever the mix. The mix is tested first, so at 0 no
        // Grade is built.
        if (mix_.getDouble(args.time) != 0 && !Grade(paramsAt(args.time)).identity()) return false;
        clip = kOfxImageEffectSimpleSourceClipName;
        time = args.time;
        return true;
    }

    /// The source's: a grade does not reach beyond the pixels it is given.
    bool getRegionOfDefinition(const fx::TimeAndScale& args, OfxRectD& rod) override {
        // Without a source the region is empty, and the host is told so rather than left to its
        // default.
        rod = source_.connected() ? source_.regionOfDefinition(args.time) : OfxRectD{0, 0, 0, 0};
        return true;
    }

private:
    fx::Clip source_, output_;
    // Parallel to kChannelParams: entry i is the parameter named in row i.
    std::vector<fx::Param> channels_;
    fx::Param clampBlack_, clampWhite_, mix_;
};

class GradeFactory : public fx::PluginFactory {
public:
    GradeFactory() : PluginFactory("kelvo.openfx.GradePlugin", 1, 0) {}

    void describe(fx::EffectDescriptor& desc) override {
        describeEffect(desc, "Grade", "Color",
                       "Takes the black and white points of each channel to a lift and a gain, then multiplies, "
                       "offsets, applies a gamma and clamps.",
                       {kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral});
    }

    void describeInContext(fx::EffectDescriptor& desc, const std::string&) override {
        defineInput(desc, kOfxImageEffectSimpleSourceClipName, false);
        defineOutput(desc);
        auto page = desc.definePage("Controls");
        // The constructor fetches by these same names, so each row has to be defined here before
        // an instance can be made.
        for (const ChannelParam& p : kChannelParams) {
            auto param = desc.defineParam(kOfxParamTypeRGBA, p.name);
            param.label(p.label).hint(p.hint).defaultDoubles({p.value, p.value, p.value, p.value});
            desc.addToPage(page, param.name());
        }
        // On by default, while the white clamp is off: out of the box a result of -0.2 becomes 0
        // and one of 1.5 stays 1.5.
        auto clampBlack = desc.defineParam(kOfxParamTypeBoolean, "clampBlack");
        clampBlack.label("Clamp Black").hint("Raises results below 0 to 0.").defaultInts({1}).animates(false);
        auto clampWhite = desc.defineParam(kOfxParamTypeBoolean, "clampWhite");
        clampWhite.label("Clamp White").hint("Lowers results above 1 to 1.").defaultInts({0}).animates(false);
        // Unlike the two clamps it may animate, which is why render and isIdentity read it at the
        // time they are given.
        auto mix = desc.defineParam(kOfxParamTypeDouble, "mix");
        mix.label("Mix")
            .hint("0 keeps the source, 1 the full grade.")
            .defaultDoubles({1})
            .range(0, 1)
            .displayRange(0, 1);
        // Goes through pointers so that the three descriptors are not copied into the list. They
        // follow the channel parameters on the page.
        for (const auto* p : {&clampBlack, &clampWhite, &mix}) desc.addToPage(page, p->name());
    }

    std::unique_ptr<fx::ImageEffect> createInstance(OfxImageEffectHandle handle, const std::string&) override {
        return std::make_unique<GradeEffect>(handle);
    }
};

}  // namespace

std::unique_ptr<fx::PluginFactory> makeGradeFactory() {
    return std::make_unique<GradeFactory>();
}

}  // namespace Kelvo
