// "kelvo.openfx.RotoPlugin": the mask that the host renders for a roto item, on its "Roto" clip, over the source.
#include "plugins/kelvo/bundle/EffectDescription.h"
#include "plugins/kelvo/bundle/HostImages.h"
#include "plugins/kelvo/bundle/Factories.h"
#include "plugins/kelvo/kernels/Merge.h"
#include "plugins/support/Threads.h"

namespace Kelvo {
namespace {

// The constructor, the clip definition and the clip preferences share this name and must agree on
// it.
constexpr const char* kRotoClip = "Roto";

// The mask is the one layer merged over the source, row by row. Neither clip has to be connected:
// render fetches only those that are, and the region of definition covers only those.
class Roto : public fx::ImageEffect {
public:
    explicit Roto(OfxImageEffectHandle handle)
        : ImageEffect(handle),
          source_(fetchClip(kOfxImageEffectSimpleSourceClipName)),
          roto_(fetchClip(kRotoClip)),
          output_(fetchClip(kOfxImageEffectOutputClipName)) {}

    void render(const fx::RenderArguments& args) override {
        auto out = output_.fetchImage(args.time);
        const Image dst = outputView(out.get(), "Roto");
        const Rect window = intersect(toRect(args.renderWindow), dst.bounds);
        auto source = source_.connected() ? source_.fetchImage(args.time) : nullptr;
        auto mask = roto_.connected() ? roto_.fetchImage(args.time) : nullptr;
        // The layer holds a view of the mask's pixels, so the fetched mask must outlive the row
        // loop.
        const MergeLayer layer{constView(mask.get())};
        const ConstImage below = constView(source.get());
        fx::forEachRowBand(this, window.y1, window.y2, [&](int y1, int y2) {
            // Each band has its own work space for mergeImageRow, 8 floats per pixel of the
            // window's width, so that bands on different threads do not write over each other.
            std::vector<float> scratch(8 * std::size_t(window.width()));
            for (int y = y1; y < y2; ++y)
                mergeImageRow(MergeOperator::Over, below, &layer, 1, nullptr, 1, dst, y, window.x1, window.x2,
                              scratch.data());
        });
    }

    // The union keeps strokes that reach beyond the source. A source from 0 to 100 and a mask from
    // 50 to 150 in x give 0 to 150; with neither connected the region is empty.
    bool getRegionOfDefinition(const fx::TimeAndScale& args, OfxRectD& rod) override {
        rod = {0, 0, 0, 0};
        for (const fx::Clip* clip : {&source_, &roto_})
            if (clip->connected()) rod = unite(rod, clip->regionOfDefinition(args.time));
        return true;
    }

    bool getClipPreferences(fx::ClipPreferences& prefs) override {
        // The output is declared premultiplied RGBA, and the mask is requested as RGBA, in line
        // with the components that describeInContext allows for its clip.
        prefs.setOutputPremultiplication(kOfxImageAlphaPremultiplied);
        prefs.setComponents(kOfxImageEffectOutputClipName, kOfxImageComponentRGBA);
        prefs.setComponents(kRotoClip, kOfxImageComponentRGBA);
        return true;
    }

private:
    fx::Clip source_, roto_, output_;
};

class RotoFactory : public fx::PluginFactory {
public:
    RotoFactory() : PluginFactory("kelvo.openfx.RotoPlugin", 1, 0) {}

    void describe(fx::EffectDescriptor& desc) override {
        describeEffect(desc, "Roto", "Draw", "A roto item's mask, as the host renders it, over the source.",
                       {kOfxImageEffectContextGeneral});
    }

    void describeInContext(fx::EffectDescriptor& desc, const std::string&) override {
        defineInput(desc, kOfxImageEffectSimpleSourceClipName, true);
        // Optional, so the effect still renders before a mask is attached; this is why render
        // tests the connection.
        desc.defineClip(kRotoClip).components({kOfxImageComponentRGBA}).optional(true).supportsTiles(true);
        defineOutput(desc);
    }

    std::unique_ptr<fx::ImageEffect> createInstance(OfxImageEffectHandle handle, const std::string&) override {
        return std::make_unique<Roto>(handle);
    }
};

}  // namespace

std::unique_ptr<fx::PluginFactory> makeRotoFactory() {
    return std::make_unique<RotoFactory>();
}

}  // namespace Kelvo
