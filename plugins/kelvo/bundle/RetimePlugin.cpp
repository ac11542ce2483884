// "kelvo.openfx.Retime": the source played at a speed, which may be animated. The first frame of the source stays in
// place (frame 0 for a source without one); output frame t shows the source at first + the integral of the speed from
// first to t, the nearest frame or the two around it blended.
#include <algorithm>
#include <cmath>
#include <optional>

#include "plugins/kelvo/bundle/EffectDescription.h"
#include "plugins/kelvo/bundle/Factories.h"
#include "plugins/kelvo/bundle/HostImages.h"
#include "plugins/kelvo/kernels/Time.h"
#include "plugins/support/Threads.h"

namespace Kelvo {
namespace {

enum Interpolation { kNearest, kBlend };

/// Steps per frame of the sums that stand for the integral of an animated speed when the host computes none.
constexpr int kStepsPerFrame = 16;
constexpr int kMaxSteps = 1 << 16;

class RetimeEffect : public fx::ImageEffect {
public:
    explicit RetimeEffect(OfxImageEffectHandle handle)
        : ImageEffect(handle),
          source_(fetchClip(kOfxImageEffectSimpleSourceClipName)),
          output_(fetchClip(kOfxImageEffectOutputClipName)),
          speed_(fetchParam("speed")),
          interpolation_(fetchParam("interpolation")) {}

    /// The source's frames, when it has a first and a last one.
    std::optional<OfxRangeD> finiteRange() const {
        if (!source_.connected()) return std::nullopt;
        const OfxRangeD r = source_.frameRange();
        if (!(r.min > kOfxFlagInfiniteMin && r.max < kOfxFlagInfiniteMax && r.min <= r.max)) return std::nullopt;
        return r;
    }

    /// The frame of the source that stays in place: its first, or 0 for a source without one (a generator).
    double anchor() const {
        const auto r = finiteRange();
        return r ? r->min : 0.;
    }

    /// The source time that output time `time` shows. The host's integral comes first: a speed set by an expression
    /// changes with time though the host does not call it animated.
    double sourceTime(double time) const {
        const double first = anchor();
        double integral = 0;
        if (speed_.getIntegral(first, time, integral)) return first + integral;
        if (!speed_.animating()) return first + speed_.getDouble(time) * (time - first);
        // The trapezoid rule, which is exact for speeds that change linearly between the steps.
        const int steps = std::clamp(int(std::ceil(std::abs(time - first) * kStepsPerFrame)), 1, kMaxSteps);
        const double h = (time - first) / steps;
        double sum = 0.5 * (speed_.getDouble(first) + speed_.getDouble(time));
        for (int i = 1; i < steps; ++i) sum += speed_.getDouble(first + i * h);
        return first + sum * h;
    }

    SourceFrames framesAt(double time) const {
        return sourceFrames(sourceTime(time), interpolation_.getInt(time) == kBlend);
    }

    void render(const fx::RenderArguments& args) override {
        const SourceFrames frames = framesAt(args.time);
        auto out = output_.fetchImage(args.time);
        const Image dst = outputView(out.get(), "Retime");
        const Rect window = intersect(toRect(args.renderWindow), dst.bounds);
        auto first = source_.connected() ? source_.fetchImage(frames.first) : nullptr;
        auto last = source_.connected() && !frames.single() ? source_.fetchImage(frames.last) : nullptr;
        const ConstImage a = constView(first.get()), b = constView(last.get());
        fx::forEachRowBand(this, window.y1, window.y2, [&](int y1, int y2) {
            std::vector<float> row(4 * std::size_t(window.width())), other(row.size());
            for (int y = y1; y < y2; ++y) {
                loadRGBA(a, y, window.x1, window.x2, row.data());
                if (!frames.single()) {
                    loadRGBA(b, y, window.x1, window.x2, other.data());
                    blendRows(row.data(), other.data(), frames.weight, row.data(), window.width());
                }
                storeRGBA(dst, y, window.x1, window.width(), row.data());
            }
        });
    }

    /// One whole source frame is shown as it is.
    bool isIdentity(const fx::IsIdentityArguments& args, std::string& clip, double& time) override {
        const SourceFrames frames = framesAt(args.time);
        if (!frames.single()) return false;
        clip = kOfxImageEffectSimpleSourceClipName;
        time = frames.first;
        return true;
    }

    bool getRegionOfDefinition(const fx::TimeAndScale& args, OfxRectD& rod) override {
        rod = {0, 0, 0, 0};
        if (!source_.connected()) return true;
        const SourceFrames frames = framesAt(args.time);
        rod = source_.regionOfDefinition(frames.first);
        if (!frames.single()) rod = unite(rod, source_.regionOfDefinition(frames.last));
        return true;
    }

    bool getFramesNeeded(double time, fx::FramesNeeded& needed) override {
        const SourceFrames frames = framesAt(time);
        needed.set(kOfxImageEffectSimpleSourceClipName, {{frames.first, frames.last}});
        return true;
    }

    /// At a steady speed, the output frames that show the source's; otherwise the host's answer.
    bool getTimeDomain(OfxRangeD& range) override {
        const auto r = finiteRange();
        if (!r || speed_.animating()) return false;
        const double speed = speed_.getDouble(0);
        if (speed <= 0) return false;
        range = {r->min, r->min + (r->max - r->min) / speed};
        return true;
    }

    bool getClipPreferences(fx::ClipPreferences& prefs) override {
        prefs.setOutputFrameVarying(true);
        return true;
    }

private:
    fx::Clip source_, output_;
    fx::Param speed_, interpolation_;
};

class RetimeFactory : public fx::PluginFactory {
public:
    RetimeFactory() : PluginFactory("kelvo.openfx.Retime", 1, 0) {}

    void describe(fx::EffectDescriptor& desc) override {
        describeEffect(desc, "Retime", "Time", "Plays the source faster or slower, from its first frame on.",
                       {kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral});
        desc.setTemporalClipAccess(true);
    }

    void describeInContext(fx::EffectDescriptor& desc, const std::string&) override {
        defineInput(desc, kOfxImageEffectSimpleSourceClipName, false).temporalAccess(true);
        defineOutput(desc);
        auto page = desc.definePage("Controls");
        auto speed = desc.defineParam(kOfxParamTypeDouble, "speed");
        speed.label("Speed")
            .hint(
                "Source frames played for each output frame: 2 plays twice as fast, 0.5 at half speed. Animated, "
                "the source time is the first frame plus the speed summed over the frames from it.")
            .defaultDoubles({1})
            .displayRange(0, 4)
            .animates(true);
        auto interpolation = desc.defineParam(kOfxParamTypeChoice, "interpolation");
        interpolation.label("Interpolation")
            .hint("What an output frame that falls between two source frames shows.")
            .options({"nearest", "blend"},
                     {"The nearest source frame.", "The two source frames around it, each by how near it is."})
            .defaultInts({kBlend})
            .animates(false);
        for (const auto* p : {&speed, &interpolation}) desc.addToPage(page, p->name());
    }

    std::unique_ptr<fx::ImageEffect> createInstance(OfxImageEffectHandle handle, const std::string&) override {
        return std::make_unique<RetimeEffect>(handle);
    }
};

}  // namespace

std::unique_ptr<fx::PluginFactory> makeRetimeFactory() {
    return std::make_unique<RetimeFactory>();
}

}  // namespace Kelvo
