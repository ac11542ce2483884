// "kelvo.openfx.ConstantPlugin": one colour over the project's format.
#include "plugins/kelvo/bundle/EffectDescription.h"
#include "plugins/kelvo/bundle/HostImages.h"
#include "plugins/kelvo/bundle/Factories.h"
#include "plugins/support/Threads.h"

namespace Kelvo {
namespace {

// A generator without input clips: render fills the window with one colour, getRegionOfDefinition
// ties its extent to the project, and getClipPreferences declares the result premultiplied.
class Constant : public fx::ImageEffect {
public:
    explicit Constant(OfxImageEffectHandle handle)
        : ImageEffect(handle), output_(fetchClip(kOfxImageEffectOutputClipName)), color_(fetchParam("color")) {}

    void render(const fx::RenderArguments& args) override {
        const OfxRGBAColourD c = color_.getRGBA(args.time);
        // Narrowed once, before the bands start. The values are not clamped, so a component above
        // 1 or below 0 reaches the output as it is.
        const float rgba[4] = {float(c.r), float(c.g), float(c.b), float(c.a)};
        auto out = output_.fetchImage(args.time);
        const Image dst = outputView(out.get(), "Constant");
        // Cutting the window to the image's bounds keeps storeRGBA from being asked for pixels
        // that the image does not hold.
        const Rect window = intersect(toRect(args.renderWindow), dst.bounds);
        fx::forEachRowBand(this, window.y1, window.y2, [&](int y1, int y2) {
            // Filled once for each band and stored for each of its rows, since all rows are alike.
            // A width of 3 gives 12 floats, and i % 4 repeats red, green, blue, alpha. The buffer
            // is local, so bands that run at the same time share nothing they write.
            std::vector<float> row(4 * std::size_t(window.width()));
            for (std::size_t i = 0; i < row.size(); ++i) row[i] = rgba[i % 4];
            for (int y = y1; y < y2; ++y) storeRGBA(dst, y, window.x1, window.width(), row.data());
        });
    }

    bool getRegionOfDefinition(const fx::TimeAndScale&, OfxRectD& rod) override {
        const OfxPointD offset = projectOffset(), size = projectSize();
        // The second corner is offset plus size: an offset of (0, 10) and a size of (1920, 1080)
        // give (0, 10, 1920, 1090).
        rod = {offset.x, offset.y, offset.x + size.x, offset.y + size.y};
        return true;
    }

    bool getClipPreferences(fx::ClipPreferences& prefs) override {
        prefs.setOutputPremultiplication(kOfxImageAlphaPremultiplied);
        // The effect itself draws nothing that depends on the frame: render uses the time only to
        // read the colour and to fetch the output image.
        prefs.setOutputFrameVarying(false);
        return true;
    }

private:
    fx::Clip output_;
    fx::Param color_;
};

class ConstantFactory : public fx::PluginFactory {
public:
    ConstantFactory() : PluginFactory("kelvo.openfx.ConstantPlugin", 1, 0) {}

    void describe(fx::EffectDescriptor& desc) override {
        describeEffect(desc, "Constant", "Image", "A single colour over the project's format.",
                       {kOfxImageEffectContextGenerator, kOfxImageEffectContextGeneral});
    }

    void describeInContext(fx::EffectDescriptor& desc, const std::string&) override {
        defineOutput(desc);
        auto page = desc.definePage("Controls");
        // The name has to match the one that Constant's constructor fetches.
        auto color = desc.defineParam(kOfxParamTypeRGBA, "color");
        color.label("Color").hint("The colour of every pixel, premultiplied.").defaultDoubles({0, 0, 0, 0});
        desc.addToPage(page, color.name());
    }

    std::unique_ptr<fx::ImageEffect> createInstance(OfxImageEffectHandle handle, const std::string&) override {
        return std::make_unique<Constant>(handle);
    }
};

}  // namespace

std::unique_ptr<fx::PluginFactory> makeConstantFactory() {
    return std::make_unique<ConstantFactory>();
}

}  // namespace Kelvo
