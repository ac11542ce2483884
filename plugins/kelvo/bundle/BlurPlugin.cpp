// "kelvo.cimg.CImgBlur": a Gaussian blur of standard deviation size / 4 on each axis. The host masks and mixes it.
#include <cmath>

#include "plugins/kelvo/bundle/EffectDescription.h"
#include "plugins/kelvo/bundle/HostImages.h"
#include "plugins/kelvo/bundle/Factories.h"
#include "plugins/kelvo/kernels/Blur.h"
#include "plugins/support/Threads.h"

namespace Kelvo {
namespace {

// Rendering, the identity test and both region methods take their widths from sigmas, so they
// agree on how far a pixel spreads. A change of the scaling there reaches all four.
class Blur : public fx::ImageEffect {
public:
    // The names must be those that describeInContext defines.
    explicit Blur(OfxImageEffectHandle handle)
        : ImageEffect(handle),
          source_(fetchClip(kOfxImageEffectSimpleSourceClipName)),
          output_(fetchClip(kOfxImageEffectOutputClipName)),
          size_(fetchParam("size")) {}

    void render(const fx::RenderArguments& args) override {
        auto out = output_.fetchImage(args.time);
        const Image dst = outputView(out.get(), "Blur");
        // The host's window is cut to the image, so the passes write no pixel outside it.
        const Rect window = intersect(toRect(args.renderWindow), dst.bounds);
        // Stays null when nothing is connected, and the blur then works on the view made from
        // null.
        auto source = source_.connected() ? source_.fetchImage(args.time) : nullptr;
        const OfxPointD sigma = sigmas(args.time, args.renderScale);
        GaussianBlur blur(constView(source.get()), window, sigma.x, sigma.y);
        const Abort abort = abortOf(*this);
        // The rows must all be finished before the column pass starts, since each column reads
        // across the rows of every band. That is why there are two loops and not one.
        fx::forEachRowBand(this, 0, blur.rows(), [&](int a, int b) { blur.horizontal(a, b, abort); });
        // The column pass goes over bands of columns, which are the rows of the helper's counting.
        fx::forEachRowBand(this, 0, blur.columns(), [&](int a, int b) { blur.vertical(dst, a, b, abort); });
        // After an abort the output is only partly written, so render must not return as if it
        // were complete.
        throwIfAborted();
    }

    bool isIdentity(const fx::IsIdentityArguments& args, std::string& clip, double& time) override {
        // Tested at the render scale, so one size can be an identity in a small preview and not at
        // full size: size 3 gives a sigma of 0.75 at scale 1 and 0.1875 at scale 0.25.
        const OfxPointD sigma = sigmas(args.time, args.renderScale);
        if (!GaussianAxis(sigma.x).identity() || !GaussianAxis(sigma.y).identity()) return false;
        clip = kOfxImageEffectSimpleSourceClipName;
        time = args.time;
        return true;
    }

    bool getRegionOfDefinition(const fx::TimeAndScale& args, OfxRectD& rod) override {
        // An unconnected or empty source returns this empty region before the margins are added,
        // which would otherwise make it grow into a real area.
        rod = {0, 0, 0, 0};
        if (!source_.connected()) return true;
        const OfxRectD source = source_.regionOfDefinition(args.time);
        if (isEmpty(source)) return true;
        const double par = source_.pixelAspectRatio();
        // Scale 1 because the region is canonical. The radius on x is in pixels, so it is
        // multiplied by the aspect ratio to get back to canonical units.
        const OfxPointD sigma = sigmas(args.time, {1, 1});
        const double rx = GaussianAxis(sigma.x).radius * par, ry = GaussianAxis(sigma.y).radius;
        rod = {source.x1 - rx, source.y1 - ry, source.x2 + rx, source.y2 + ry};
        return true;
    }

    void getRegionsOfInterest(const fx::TimeAndScale& args, const OfxRectD& region,
                              fx::RegionsOfInterest& rois) override {
        const double par = source_.pixelAspectRatio();
        const OfxPointD sigma = sigmas(args.time, args.renderScale);
        // The region goes to pixels, is widened there by the reach of the blur, and returns to
        // canonical units for the host.
        const Rect roi = GaussianBlur::regionOfInterest(toPixels(region, args.renderScale, par), sigma.x, sigma.y);
        rois.set(kOfxImageEffectSimpleSourceClipName, toCanonical(roi, args.renderScale, par));
    }

private:
    /// In pixels of the images at `scale`: size is in canonical units, so x shrinks by the pixel aspect ratio.
    OfxPointD sigmas(double time, OfxPointD scale) const {
        // Size (8, 8) at scale 0.5 with an aspect ratio of 2 gives x = 8 / 4 * 0.5 / 2 = 0.5 and y
        // = 8 / 4 * 0.5 = 1. A negative size counts as 0, and a ratio of 0 or less as 1, which
        // avoids a division by zero.
        const OfxPointD size = size_.getDouble2D(time);
        const double par = source_.pixelAspectRatio();
        return {std::max(0., size.x) / 4 * scale.x / (par > 0 ? par : 1), std::max(0., size.y) / 4 * scale.y};
    }

    fx::Clip source_, output_;
    fx::Param size_;
};

class BlurFactory : public fx::PluginFactory {
public:
    // Hosts save this identifier in projects and find the plugin by it, so it must not change.
    BlurFactory() : PluginFactory("kelvo.cimg.CImgBlur", 1, 0) {}

    void describe(fx::EffectDescriptor& desc) override {
        describeEffect(desc, "Blur", "Filter", "A Gaussian blur; its cost does not grow with its size.",
                       {kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral});
        desc.properties().setInt(kOmbrixOfxImageEffectPropHostMasking, 1);
        desc.properties().setInt(kOmbrixOfxImageEffectPropHostMixing, 1);
    }

    void describeInContext(fx::EffectDescriptor& desc, const std::string&) override {
        defineInput(desc, kOfxImageEffectSimpleSourceClipName, true);
        defineOutput(desc);
        auto page = desc.definePage("Controls");
        auto size = desc.defineParam(kOfxParamTypeDouble2D, "size");
        size.label("Size")
            .hint("Width of the blur on each axis, in canonical pixels: four standard deviations of the Gaussian.")
            .defaultDoubles({3, 3})
            .range(0, 10000)
            .displayRange(0, 100);
        desc.addToPage(page, size.name());
    }

    std::unique_ptr<fx::ImageEffect> createInstance(OfxImageEffectHandle handle, const std::string&) override {
        return std::make_unique<Blur>(handle);
    }
};

}  // namespace

// Stands outside the unnamed namespace so that the list of factories can link to it.
std::unique_ptr<fx::PluginFactory> makeBlurFactory() {
    return std::make_unique<BlurFactory>();
}

}  // namespace Kelvo
