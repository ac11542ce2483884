// "kelvo.openfx.FrameRange": the source within a range of frames, and nothing (transparent black) outside it.
#include <algorithm>

#include "plugins/kelvo/bundle/EffectDescription.h"
#include "plugins/kelvo/bundle/Factories.h"
#include "plugins/kelvo/bundle/HostImages.h"
#include "plugins/support/Threads.h"

namespace Kelvo {
namespace {

// Every decision about time goes through inside(), so the identity, the region, the frames needed
// and the pixels agree. Within the range isIdentity hands the host the source itself; outside it
// the region is empty and render has only black to write.
class FrameRangeEffect : public fx::ImageEffect {
public:
    explicit FrameRangeEffect(OfxImageEffectHandle handle)
        : ImageEffect(handle),
          source_(fetchClip(kOfxImageEffectSimpleSourceClipName)),
          output_(fetchClip(kOfxImageEffectOutputClipName)),
          range_(fetchParam("frameRange")) {}

    /// The range as (first, last), whichever way round it was entered.
    OfxRangeD range(double time) const {
        // The ends are sorted here so that callers can rely on min <= max: an entry of (250, 1)
        // gives {1, 250}.
        const OfxPointI r = range_.getInt2D(time);
        return {double(std::min(r.x, r.y)), double(std::max(r.x, r.y))};
    }

    bool inside(double time) const {
        const OfxRangeD r = range(time);
        // Both ends belong to the range. With 1 to 250, time 250 is inside and time 250.5 is not.
        return time >= r.min && time <= r.max;
    }

    /// Black: the host renders only outside the range, where nothing is shown.
    void render(const fx::RenderArguments& args) override {
        auto out = output_.fetchImage(args.time);
        const Image dst = outputView(out.get(), "FrameRange");
        const Rect window = intersect(toRect(args.renderWindow), dst.bounds);
        // If the host renders within the range in spite of isIdentity, the source is still copied.
        // Outside the range, or with no source connected, the pointer stays null and src becomes a
        // null view.
        auto source = inside(args.time) && source_.connected() ? source_.fetchImage(args.time) : nullptr;
        // The view points into the image that source owns, so source has to live until
        // forEachRowBand has returned.
        const ConstImage src = constView(source.get());
        fx::forEachRowBand(this, window.y1, window.y2, [&](int y1, int y2) {
            // Four floats a pixel whatever the components of the images, as loadRGBA and storeRGBA
            // exchange rows of RGBA. Each band has its own row.
            std::vector<float> row(4 * std::size_t(window.width()));
            for (int y = y1; y < y2; ++y) {
                loadRGBA(src, y, window.x1, window.x2, row.data());
                storeRGBA(dst, y, window.x1, window.width(), row.data());
            }
        });
    }

    bool isIdentity(const fx::IsIdentityArguments& args, std::string& clip, double& time) override {
        // Outside the range the host is told to render, because the source must not show through
        // there.
        if (!inside(args.time)) return false;
        clip = kOfxImageEffectSimpleSourceClipName;
        time = args.time;
        return true;
    }

    bool getRegionOfDefinition(const fx::TimeAndScale& args, OfxRectD& rod) override {
        // Returning true with an empty rectangle tells the host that the frame holds nothing,
        // instead of leaving it to its default region.
        rod = inside(args.time) && source_.connected() ? source_.regionOfDefinition(args.time) : OfxRectD{0, 0, 0, 0};
        return true;
    }

    bool getFramesNeeded(double time, fx::FramesNeeded& needed) override {
        // An empty list is still set, so that the host learns that no source frame is wanted. With
        // 1 to 250, time 10 asks for {10, 10} and time 300 for nothing.
        std::vector<OfxRangeD> frames;
        if (inside(time)) frames.push_back({time, time});
        needed.set(kOfxImageEffectSimpleSourceClipName, frames);
        return true;
    }

    bool getTimeDomain(OfxRangeD& domain) override {
        // Any time would do here, as frameRange is described as not animating. If it could
        // animate, this would report the range of frame 0 alone.
        domain = range(0);
        return true;
    }

private:
    fx::Clip source_, output_;
    fx::Param range_;
};

class FrameRangeFactory : public fx::PluginFactory {
public:
    FrameRangeFactory() : PluginFactory("kelvo.openfx.FrameRange", 1, 0) {}

    void describe(fx::EffectDescriptor& desc) override {
        describeEffect(desc, "FrameRange", "Time", "Shows the source within a range of frames and nothing outside it.",
                       {kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral});
    }

    void describeInContext(fx::EffectDescriptor& desc, const std::string&) override {
        defineInput(desc, kOfxImageEffectSimpleSourceClipName, false);
        defineOutput(desc);
        auto page = desc.definePage("Controls");
        auto range = desc.defineParam(kOfxParamTypeInteger2D, "frameRange");
        range.label("Frame Range")
            .hint("The first and the last frame shown; the frames outside are transparent black.")
            .defaultInts({1, 250})
            .animates(false);
        desc.addToPage(page, range.name());
    }

    std::unique_ptr<fx::ImageEffect> createInstance(OfxImageEffectHandle handle, const std::string&) override {
        return std::make_unique<FrameRangeEffect>(handle);
    }
};

}  // namespace

std::unique_ptr<fx::PluginFactory> makeFrameRangeFactory() {
    return std::make_unique<FrameRangeFactory>();
}

}  // namespace Kelvo
