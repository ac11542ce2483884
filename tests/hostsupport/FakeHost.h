/*
 * Plays the host application for plugin tests: the host creates effects, and an effect creates its
 * clips and parameters. Values sit in public fields, so a test can prepare an answer or read back
 * a plugin's write without a suite. FakeHost joins its effect cache to the process-wide registry
 * when built and clears that registry when destroyed, so one object spans one application start.
 * Two hosts alive together share that registry.
 */
#pragma once

#include <cstdio>

#include "hostsupport/effect/Image.h"
#include "hostsupport/effect/Instance.h"
#include "hostsupport/effect/PluginCache.h"
#include "hostsupport/loading/PluginCache.h"
#include "hostsupport/param/Parametric.h"
#include "hostsupport/param/ValueInstances.h"
#include "tests/probe/Probe.h"

namespace Ombrix::Test {

namespace Effect = OFX::Host::ImageEffect;
namespace Param = OFX::Host::Param;
namespace Property = OFX::Host::Property;

using Strings = std::vector<std::string>;

// The buffer limits the text: of a 600-character message the first 511 are kept. The call uses up
// `args`, which the caller must not read again afterwards.
inline OfxStatus logMessage(Strings& log, const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    log.push_back(text);
    return kOfxStatOK;
}

/// Its value at a time is the stored one plus `slope` times the time.
template <class Base>
struct FakeNumbers : Base {
    using Base::Base;
    using typename Base::Values;

    OfxStatus get(Values& out) override { return get(0, out); }
    // A stored 3 with a slope of 2 reads as 3 + 2 * 5 = 13 at time 5. The untimed read uses time
    // 0, where the slope adds nothing.
    OfxStatus get(OfxTime time, Values& out) override {
        for (size_t i = 0; i < out.size(); ++i) out[i] = values[i] + slope * time;
        return kOfxStatOK;
    }
    OfxStatus set(const Values& in) override {
        values = in;
        return kOfxStatOK;
    }
    // Refuses and leaves the stored values as they were. ParamTest needs such a failure to show
    // that an unsuccessful write sends the plugin no change action.
    OfxStatus set(OfxTime, const Values&) override { return kOfxStatFailed; }
    // Throws where its neighbours return a status, so a test can check that the suite function
    // turns the exception into a status code.
    OfxStatus deleteAllKeys() override { throw std::runtime_error("no keys"); }
    void setRange() override { ++rangeChanges; }

    Values values{};
    double slope = 0;
    int rangeChanges = 0;
};

// `Given` differs from `Stored` for strings, which arrive as const char* and are kept as
// std::string, so the text outlives the caller's buffer. The timed overloads drop the time: a
// write at time 1 also changes what is read at time 0.
template <class Base, class Stored, class Given = Stored>
struct FakeValue : Base {
    using Base::Base;

    OfxStatus get(Stored& out) override {
        out = value;
        return kOfxStatOK;
    }
    OfxStatus get(OfxTime, Stored& out) override { return get(out); }
    OfxStatus set(Given in) override {
        value = in;
        return kOfxStatOK;
    }
    OfxStatus set(OfxTime, Given in) override { return set(in); }

    Stored value{};
};

// Keeps no curve shape. A value is computed from the request, so it tells which curve and position
// arrived: curve 2 at 0.25 gives 2.25. Added points are recorded in call order, unsorted, and do
// not change that answer.
struct FakeCurves : OFX::Host::ParametricParam::ParametricInstance {
    using ParametricInstance::ParametricInstance;

    OfxStatus getValue(int curve, OfxTime, double position, double* value) override {
        *value = curve + position;
        return kOfxStatOK;
    }
    OfxStatus addControlPoint(int curve, double, double key, double value, bool) override {
        points.push_back({static_cast<double>(curve), key, value});
        return kOfxStatOK;
    }

    std::vector<std::array<double, 3>> points;
};

/// A connected 2x2 float RGBA stream, whose region moves right by one for each frame.
struct FakeClip : Effect::ClipInstance {
    using ClipInstance::ClipInstance;

    // Counts itself on the clip that made it, so `liveImages` above zero means an image has yet to
    // be destroyed. It refers to the clip and its pixel array without a copy, so the clip must
    // outlive it.
    struct CountedImage : Effect::Image {
        // Two RGBA float pixels take 2 * 4 * 4 = 32 bytes, and two such rows fill the 16 floats of
        // `pixels`. A new size means changing the rectangles, the 32 and the array together.
        explicit CountedImage(FakeClip& owner)
            : Image(owner, 1, 1, owner.pixels.data(), {0, 0, 2, 2}, {0, 0, 2, 2}, 32, kOfxFieldNone, "id"),
              clip(owner) {
            ++clip.liveImages;
        }
        ~CountedImage() override { --clip.liveImages; }
        FakeClip& clip;
    };

    const std::string& getUnmappedBitDepth() const override { return depth; }
    const std::string& getUnmappedComponents() const override { return components; }
    double getUnmappedFrameRate() const override { return frameRate; }
    void getUnmappedFrameRange(double& start, double& end) const override { getFrameRange(start, end); }
    const std::string& getPremult() const override { return premult; }
    OfxRectI getFormat() const override { return {0, 0, 640, 480}; }
    double getAspectRatio() const override { return 1; }
    double getFrameRate() const override { return frameRate; }
    void getFrameRange(double& start, double& end) const override { start = 3, end = 9; }
    const std::string& getFieldOrder() const override { return field; }
    bool getConnected() const override { return connected; }
    bool getContinuousSamples() const override { return false; }
    // The result is a bare `new`, which the receiver has to release. Time and bounds are ignored,
    // so the picture stays at the origin even where getRegionOfDefinition has moved on.
    Effect::Image* getImage(OfxTime, const OfxRectD*) override { return connected ? new CountedImage(*this) : nullptr; }
    Effect::Image* getImagePlane(OfxTime time, int view, const std::string&, const OfxRectD* bounds) override {
        return getStereoscopicImage(time, view, bounds);
    }
    // Records the view first, so `lastView` changes even when the clip is unconnected and the
    // result is null.
    Effect::Image* getStereoscopicImage(OfxTime time, int view, const OfxRectD* bounds) override {
        lastView = view;
        return getImage(time, bounds);
    }
    Effect::Texture* loadTexture(OfxTime, const char*, const OfxRectD*) override { return new Effect::Texture(*this); }
    // At time 3 the default region {0, 0, 2, 2} becomes {3, 0, 5, 2}.
    OfxRectD getRegionOfDefinition(OfxTime time) const override {
        return {rod.x1 + time, rod.y1, rod.x2 + time, rod.y2};
    }
    OfxRectD getRegionOfDefinition(OfxTime time, int) const override { return getRegionOfDefinition(time); }
    void setActionView(int view) override { lastView = view; }
    void setLabel() override { ++labelChanges; }

    std::string depth = kOfxBitDepthFloat, components = kOfxImageComponentRGBA;
    std::string premult = kOfxImageAlphaUnPremultiplied, field = kOfxFieldNone;
    double frameRate = 25;
    bool connected = true;
    OfxRectD rod{0, 0, 2, 2};
    std::array<float, 16> pixels{};
    int liveImages = 0, lastView = 0, labelChanges = 0;
};

/// In a project of 3840x1080 canonical units, with a pixel aspect ratio of 2 and one view.
struct FakeEffect : Effect::Instance {
    using Instance::Instance;

    // The cast holds because newClipInstance makes nothing but FakeClip. The name must belong to a
    // clip of this effect, since the result is dereferenced at once.
    FakeClip& clip(const char* name) const { return static_cast<FakeClip&>(*getClip(name)); }

    std::unique_ptr<Effect::ClipInstance> newClipInstance(Instance* effect, Effect::ClipDescriptor* descriptor,
                                                          int) override {
        return std::make_unique<FakeClip>(effect, *descriptor);
    }
    // Tests cast parameters back on the strength of this mapping: an integer one is a
    // FakeNumbers<Param::IntegerInstance>, a parametric one a FakeCurves. A type not listed gives
    // null, so a test that needs another kind needs a line here.
    std::unique_ptr<Param::Instance> newParam(const std::string&, Param::Descriptor& descriptor) override {
        const std::string& type = descriptor.getType();
        if (type == kOfxParamTypeDouble) return make<FakeNumbers<Param::DoubleInstance>>(descriptor);
        if (type == kOfxParamTypeRGBA) return make<FakeNumbers<Param::RGBAInstance>>(descriptor);
        if (type == kOfxParamTypeInteger) return make<FakeNumbers<Param::IntegerInstance>>(descriptor);
        if (type == kOfxParamTypeBoolean) return make<FakeValue<Param::BooleanInstance, bool>>(descriptor);
        if (type == kOfxParamTypeString)
            return make<FakeValue<Param::StringInstance, std::string, const char*>>(descriptor);
        if (type == kOfxParamTypeParametric) return make<FakeCurves>(descriptor);
        if (type == kOfxParamTypePage) return make<Param::PageInstance>(descriptor);
        return type == kOfxParamTypeGroup ? make<Param::GroupInstance>(descriptor) : nullptr;
    }
    template <class Kind>
    std::unique_ptr<Param::Instance> make(Param::Descriptor& descriptor) {
        return std::make_unique<Kind>(descriptor, this);
    }

    std::unique_ptr<OFX::Host::Memory::Instance> newMemoryInstance(size_t) override {
        return outOfMemory ? std::make_unique<OFX::Host::Memory::Instance>() : nullptr;
    }
    OfxStatus vmessage(const char*, const char*, const char* format, va_list args) override {
        return logMessage(messages, format, args);
    }
    OfxStatus setPersistentMessage(const char*, const char*, const char*, va_list) override {
        throw std::runtime_error("no node");
    }
    OfxStatus clearPersistentMessage() override { return kOfxStatOK; }
    void getProjectSize(double& x, double& y) const override { getProjectExtent(x, y); }
    void getProjectOffset(double& x, double& y) const override { x = y = 0; }
    void getProjectExtent(double& x, double& y) const override { x = 3840, y = 1080; }
    double getProjectPixelAspectRatio() const override { return 2; }
    double getEffectDuration() const override { return 100; }
    double getFrameRate() const override { return 24; }
    const std::string& getDefaultOutputFielding() const override { return fielding; }
    OfxStatus getViewCount(int* count) const override { return *count = 1, kOfxStatOK; }
    // For an index other than 0, `*name` is left untouched.
    OfxStatus getViewName(int index, const char** name) const override {
        if (index != 0) return kOfxStatErrBadIndex;
        *name = "Main";
        return kOfxStatOK;
    }
    const std::vector<std::string>& getUserCreatedPlanes() const override { return planes; }
    // Reads the same field as the timeline functions, so timeLineGotoTime(12) makes this 12 as
    // well.
    double getFrameRecursive() const override { return frame; }
    void getRenderScaleRecursive(double& x, double& y) const override { x = y = 0.5; }
    OfxStatus editBegin(const std::string&) override { return kOfxStatOK; }
    OfxStatus editEnd() override { return kOfxStatOK; }
    void progressStart(const std::string& message, const std::string& id) override { messages.push_back(message + id); }
    void progressEnd() override {}
    bool progressUpdate(double fraction) override { return fraction < 0.5; }
    double timeLineGetTime() override { return frame; }
    void timeLineGotoTime(double time) override { frame = time; }
    void timeLineGetBounds(double& first, double& last) override { first = 1, last = 100; }

    std::string fielding = kOfxFieldNone;
    Strings messages, planes;
    double frame = 7;
    bool outOfMemory = false;
};

/// One start of an application: owns the process's registry, which searches `folders` only.
struct FakeHost : Effect::Host {
    // The members are complete before this body runs, so `effects` can be registered here. The
    // static flag is set ahead of the body's first registry() call, so a registry created by that
    // call already finds it.
    explicit FakeHost(const Strings& folders = {}) {
        OFX::Host::PluginCache::_useStdOFXPluginsLocation = false;
        registry().setCacheVersion("v1");
        effects.registerInCache(registry());
        for (const std::string& folder : folders) registry().addFileToPath(folder);
    }
    // This body runs before the members are destroyed, so the registry is cleared while `effects`,
    // which was registered with it, still exists.
    ~FakeHost() override { OFX::Host::PluginCache::clearPluginCache(); }

    static OFX::Host::PluginCache& registry() { return *OFX::Host::PluginCache::getPluginCache(); }

    OfxStatus vmessage(const char*, const char*, const char* format, va_list args) override {
        return logMessage(messages, format, args);
    }
    OfxStatus setPersistentMessage(const char*, const char*, const char*, va_list) override { return kOfxStatOK; }
    OfxStatus clearPersistentMessage() override { return kOfxStatOK; }
    std::unique_ptr<Effect::Instance> newInstance(void*, Effect::ImageEffectPlugin* plugin,
                                                  Effect::Descriptor& descriptor, const std::string& context) override {
        return std::make_unique<FakeEffect>(plugin, descriptor, context, false);
    }
    std::unique_ptr<Effect::Descriptor> makeDescriptor(Effect::ImageEffectPlugin* plugin) override {
        return std::make_unique<Effect::Descriptor>(plugin);
    }
    std::unique_ptr<Effect::Descriptor> makeDescriptor(const Effect::Descriptor& root,
                                                       Effect::ImageEffectPlugin* plugin) override {
        return std::make_unique<Effect::Descriptor>(root, plugin);
    }
    std::unique_ptr<Effect::Descriptor> makeDescriptor(const std::string& path,
                                                       Effect::ImageEffectPlugin* plugin) override {
        return std::make_unique<Effect::Descriptor>(path, plugin);
    }
    // Ignores calls with `loading` false, so the end of a load adds no second entry. LoadingTest
    // takes an empty list as proof that the cache file was enough.
    void loadingStatus(bool loading, const std::string& id, int, int) override {
        if (loading) described.push_back(id);
    }
    // Runs the indices in turn on the calling thread: a count of 3 calls (0, 3), (1, 3), (2, 3),
    // and a count of 0 calls nothing yet succeeds. A function that waits for a higher index would
    // not return.
    OfxStatus multiThread(OfxThreadFunctionV1* function, unsigned int count, void* data) override {
        for (unsigned int i = 0; i < count; ++i) function(i, count, data);
        return kOfxStatOK;
    }

    // Each answers a number of its own, which shows where a suite's entry leads.
    OfxStatus multiThreadNumCPUS(unsigned int*) const override { return 101; }
    OfxStatus multiThreadIndex(unsigned int*) const override { return 102; }
    int multiThreadIsSpawnedThread() const override { return 103; }
    // The handle stays unwritten and no mutex is made, so a caller can use nothing but the
    // returned number.
    OfxStatus mutexCreate(OfxMutexHandle*, int) override { return 104; }
    OfxStatus mutexDestroy(OfxMutexHandle) override { return 105; }
    OfxStatus mutexLock(OfxMutexHandle) override { return 106; }
    OfxStatus mutexUnLock(OfxMutexHandle) override { return 107; }
    OfxStatus mutexTryLock(OfxMutexHandle) override { return 108; }
    OfxStatus requestDialog(OfxImageEffectHandle, OfxPropertySetHandle, void*) override { return 109; }
    OfxStatus notifyRedrawPending(OfxImageEffectHandle, OfxPropertySetHandle) override { return 110; }
    OfxStatus flushOpenGLResources() const override { return 111; }

    Strings messages, described;
    // The Host base is finished before members are initialised, so `this` and getHandle() can be
    // used here.
    Effect::PluginCache effects{this};
    Probe::Api api{getHandle()};
};

}  // namespace Ombrix::Test
