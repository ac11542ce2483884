// "kelvo.openfx.timeOffset" and "kelvo.openfx.FrameHold": the source at another time. Both answer as identities,
// so the host fetches the source frame itself; render copies it for hosts that render anyway.
#include <cmath>

#include "plugins/kelvo/bundle/EffectDescription.h"
#include "plugins/kelvo/bundle/HostImages.h"
#include "plugins/kelvo/bundle/Factories.h"
#include "plugins/support/Error.h"
#include "plugins/support/Threads.h"

namespace Kelvo {
namespace {

// One value selects the behaviour of both the factory and the instance: which parameter exists and
// how sourceTime reads it.
enum class Retime { Offset, Hold };

// All the answers about time go through sourceTime, so the identity, the frames needed, the region
// and the rendered picture name the same source frame. A change to the mapping belongs there,
// though getTimeDomain works out its range by itself.
class TimeEffect : public fx::ImageEffect {
public:
    TimeEffect(OfxImageEffectHandle handle, Retime kind)
        : ImageEffect(handle),
          kind_(kind),
          source_(fetchClip(kOfxImageEffectSimpleSourceClipName)),
          output_(fetchClip(kOfxImageEffectOutputClipName)),
          frame_(fetchParam(kind == Retime::Offset ? "timeOffset" : "firstFrame")) {}

    /// The source time that the output shows at `time`.
    double sourceTime(double time) const {
        // With an offset of 5, time 12 shows source frame 7, so a positive offset delays the
        // source. With a hold at 30, every time shows frame 30. The value is read at the output
        // time, so it can be animated.
        const int value = frame_.getInt(time);
        return kind_ == Retime::Offset ? time - value : value;
    }

    void render(const fx::RenderArguments& args) override {
        auto out = output_.fetchImage(args.time);
        const Image dst = outputView(out.get(), kind_ == Retime::Offset ? "Time offset" : "Frame hold");
        const Rect window = intersect(toRect(args.renderWindow), dst.bounds);
        auto source = source_.connected() ? source_.fetchImage(sourceTime(args.time)) : nullptr;
        const ConstImage src = constView(source.get());
        fx::forEachRowBand(this, window.y1, window.y2, [&](int y1, int y2) {
            // The buffer belongs to the band, as bands may run at the same time.
            std::vector<float> row(4 * std::size_t(window.width()));
            for (int y = y1; y < y2; ++y) {
                loadRGBA(src, y, window.x1, window.x2, row.data());
                storeRGBA(dst, y, window.x1, window.width(), row.data());
            }
        });
    }

    bool isIdentity(const fx::IsIdentityArguments& args, std::string& clip, double& time) override {
        clip = kOfxImageEffectSimpleSourceClipName;
        // The host is sent to another time of the same clip, which is the whole effect.
        time = sourceTime(args.time);
        return true;
    }

    bool getRegionOfDefinition(const fx::TimeAndScale& args, OfxRectD& rod) override {
        // The region is that of the frame shown, not of the current one, since a source's size may
        // change over time.
        rod = source_.connected() ? source_.regionOfDefinition(sourceTime(args.time)) : OfxRectD{0, 0, 0, 0};
        return true;
    }

    // By default a host supplies only the current frame. This names the one frame that render
    // fetches, as a range that starts and ends on it.
    bool getFramesNeeded(double time, fx::FramesNeeded& frames) override {
        const double t = sourceTime(time);
        frames.set(kOfxImageEffectSimpleSourceClipName, {{t, t}});
        return true;
    }

    bool getTimeDomain(OfxRangeD& range) override {
        // Without a source there is no range to give, and false leaves the answer to the host.
        if (!source_.connected()) return false;
        const OfxRangeD r = source_.frameRange();
        // A hold keeps the length of its source although it repeats one frame.
        if (kind_ == Retime::Hold) {
            range = r;
        } else {
            const int offset = frame_.getInt(0);
            // The range moves the opposite way to the lookup in sourceTime: a source of 1 to 100
            // with an offset of 5 fills output frames 6 to 105, and frame 6 shows 6 - 5 = 1.
            range = {r.min + offset, r.max + offset};
        }
        return true;
    }

    bool getClipPreferences(fx::ClipPreferences& prefs) override {
        // With a fixed parameter, a hold gives the same picture at every time, while an offset
        // follows the source.
        prefs.setOutputFrameVarying(kind_ == Retime::Offset);
        return true;
    }

private:
    Retime kind_;
    fx::Clip source_, output_;
    fx::Param frame_;
};

// One factory class serves both plugins; the kind chosen at registration is handed to each
// instance it creates.
class TimeFactory : public fx::PluginFactory {
public:
    TimeFactory(const char* identifier, Retime kind) : PluginFactory(identifier, 1, 0), kind_(kind) {}

    void describe(fx::EffectDescriptor& desc) override {
        if (kind_ == Retime::Offset)
            describeEffect(desc, "TimeOffset", "Time", "Shows the source a number of frames earlier or later.",
                           {kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral});
        else
            describeEffect(desc, "FrameHold", "Time", "Shows one frame of the source at every time.",
                           {kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral});
        // Both the effect and its clip, below, must declare that they use frames other than the
        // current one.
        desc.setTemporalClipAccess(true);
    }

    void describeInContext(fx::EffectDescriptor& desc, const std::string&) override {
        defineInput(desc, kOfxImageEffectSimpleSourceClipName, false).temporalAccess(true);
        defineOutput(desc);
        auto page = desc.definePage("Controls");
        auto frame = desc.defineParam(kOfxParamTypeInteger, kind_ == Retime::Offset ? "timeOffset" : "firstFrame");
        if (kind_ == Retime::Offset)
            frame.label("Time Offset").hint("The output at time t is the source at t minus this many frames.");
        else
            frame.label("First Frame").hint("The frame of the source shown at every time.");
        // A default of 0 leaves a time offset without effect and holds frame 0.
        frame.defaultInts({0}).animates(true);
        desc.addToPage(page, frame.name());
    }

    std::unique_ptr<fx::ImageEffect> createInstance(OfxImageEffectHandle handle, const std::string&) override {
        return std::make_unique<TimeEffect>(handle, kind_);
    }

private:
    Retime kind_;
};

}  // namespace

std::unique_ptr<fx::PluginFactory> makeTimeOffsetFactory() {
    return std::make_unique<TimeFactory>("kelvo.openfx.timeOffset", Retime::Offset);
}

std::unique_ptr<fx::PluginFactory> makeFrameHoldFactory() {
    return std::make_unique<TimeFactory>("kelvo.openfx.FrameHold", Retime::Hold);
}

}  // namespace Kelvo
