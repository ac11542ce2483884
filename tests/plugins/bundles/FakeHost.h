// A small OpenFX host for loading the bundled plug-ins in a test: typed property sets, parameters with plain
// values, clips fed by the test, host-allocated output images, real threads for the thread suite, and a log of
// the messages that plug-ins post.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ofx/Ofx.h"

namespace Ombrix::Test {

struct FakeProperty {
    char type = 's';  // 's', 'i', 'd' or 'p'
    std::vector<std::string> strings;
    std::vector<int> ints;
    std::vector<double> doubles;
    std::vector<void*> pointers;
    int dimension() const;
};

struct FakePropertySet {
    std::map<std::string, FakeProperty> props;
    OfxPropertySetHandle handle() { return reinterpret_cast<OfxPropertySetHandle>(this); }

    bool has(const std::string& name) const { return props.count(name) != 0; }
    std::string getString(const std::string& name, int index = 0) const;
    std::vector<std::string> getStrings(const std::string& name) const;
    int getInt(const std::string& name, int index = 0) const;
    double getDouble(const std::string& name, int index = 0) const;
    std::vector<double> getDoubles(const std::string& name) const;
    void set(const std::string& name, const std::vector<std::string>& values);
    void set(const std::string& name, const std::vector<int>& values);
    void set(const std::string& name, const std::vector<double>& values);
    void setPointer(const std::string& name, void* value);
};

struct FakeParam {
    std::string type, name;
    FakePropertySet props;
    std::vector<double> values;  // numbers, one per dimension
    std::string text;            // strings
    /// When set, a read of the string gives this of the text and the frame (1 without a time), as a host that
    /// resolves the frames of file names does.
    std::function<std::string(const std::string&, int)> resolveFrame;
    int dimension() const;
    OfxParamHandle handle() { return reinterpret_cast<OfxParamHandle>(this); }
};

struct FakeImage {
    FakePropertySet props;
    std::vector<float> floats;
    std::vector<unsigned char> bytes;
};

struct FakeEffect;

/// What the test supplies for an input: a float RGBA image over `bounds` (pixels, y up), and a region of definition.
struct FakeSource {
    OfxRectI bounds{0, 0, 0, 0};
    std::vector<float> rgba;
    OfxRectD rod{0, 0, 0, 0};
    OfxRectI format{0, 0, 0, 0};
    double frameRate = 24;
    OfxRangeD frameRange{1, 1};
    /// Nine values, by rows: attached to every image fetched as the transform the host concatenated.
    std::vector<double> matrix;
    /// The times at which images were fetched, in order.
    std::vector<double> fetchTimes;
};

struct FakeClip {
    std::string name;
    FakePropertySet props;
    FakeEffect* effect = nullptr;
    std::shared_ptr<FakeSource> source;
    OfxImageClipHandle handle() { return reinterpret_cast<OfxImageClipHandle>(this); }
};

struct FakeMessage {
    std::string type, text;
    /// Set through setPersistentMessage, which stays on the effect.
    bool persistent = false;
};

struct FakeEffect {
    FakePropertySet props;
    std::map<std::string, std::unique_ptr<FakeClip>> clips;
    std::vector<std::string> clipOrder;
    std::map<std::string, std::unique_ptr<FakeParam>> params;
    std::vector<std::string> paramOrder;
    FakePropertySet paramSetProps;
    std::atomic<bool> abortRequested{false};
    std::atomic<int> abortPolls{0};
    /// The output image of the render in progress.
    std::unique_ptr<FakeImage> output;
    /// With planes asked for, one output image for each of them, by plane name.
    std::map<std::string, std::unique_ptr<FakeImage>> planeOutputs;
    std::mutex mutex;
    std::vector<FakeMessage> messages;
    /// Images fetched and not yet released.
    std::atomic<int> liveImageCount{0};
    OfxImageEffectHandle handle() { return reinterpret_cast<OfxImageEffectHandle>(this); }
    FakeParam* param(const std::string& name);
    FakeClip* clip(const std::string& name);
};

/// One plug-in of a loaded bundle, with its descriptors and at most one live instance.
class FakePlugin {
public:
    explicit FakePlugin(OfxPlugin* plugin) : plugin_(plugin) {}
    ~FakePlugin();
    OfxStatus call(const char* action, const void* handle, FakePropertySet* in = nullptr,
                   FakePropertySet* out = nullptr);

    OfxStatus load();
    OfxStatus describe();
    OfxStatus describeInContext(const std::string& context);
    OfxStatus unload();
    /// Loads, describes in `context`, and creates the instance.
    OfxStatus createInstance(const std::string& context);
    OfxStatus destroyInstance();

    FakeEffect& descriptor() { return descriptor_; }
    FakeEffect& contextDescriptor() { return contextDescriptor_; }
    FakeEffect& instance() { return *instance_; }

    /// Renders `window` (pixels) into a host-allocated float RGBA output over the same window.
    OfxStatus render(double time, const OfxRectI& window, double scale = 1, bool sequential = false);
    /// Renders the planes named (kFnOfxImagePlaneColour or a host plane with its channels) into float outputs.
    OfxStatus renderPlanes(double time, const OfxRectI& window, const std::vector<std::string>& planes);
    OfxStatus clipComponents(double time, FakePropertySet& out);
    OfxStatus regionOfDefinition(double time, double scale, OfxRectD& rod);
    OfxStatus clipPreferences(FakePropertySet& out);
    OfxStatus regionsOfInterest(double time, const OfxRectD& region, FakePropertySet& out);
    OfxStatus timeDomain(OfxRangeD& range);
    OfxStatus beginSequence(double first, double last);
    OfxStatus endSequence(double first, double last);
    /// Sets the parameter's value, then sends the change to the instance as a user edit.
    OfxStatus setParam(const std::string& name, const std::vector<double>& values);
    OfxStatus setText(const std::string& name, const std::string& text);
    OfxStatus changed(const std::string& type, const std::string& name);

private:
    OfxPlugin* plugin_;
    FakeEffect descriptor_;
    FakeEffect contextDescriptor_;
    std::unique_ptr<FakeEffect> instance_;
};

/// A bundle opened with the dynamic loader, and the host it is given.
class FakeBundle {
public:
    /// Throws when the binary cannot be opened.
    explicit FakeBundle(const std::string& binaryPath);
    ~FakeBundle();
    int count() const;
    OfxPlugin* plugin(int index) const;
    /// Null when the bundle has no such plug-in.
    std::unique_ptr<FakePlugin> plugin(const std::string& identifier) const;
    std::vector<std::string> identifiers() const;

private:
    void* library_ = nullptr;
    int (*count_)() = nullptr;
    OfxPlugin* (*get_)(int) = nullptr;
};

/// The path of a bundle's binary in the build tree.
std::string bundleBinary(const std::string& folder, const std::string& name);

/// How many CPUs the fake thread suite reports. A host that is attached after this is set to 1 gets no thread
/// suite at all.
void setFakeThreadCount(unsigned int count);

}  // namespace Ombrix::Test
