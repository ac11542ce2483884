/*
 * Loads a plug-in binary with the dynamic loader and plays the host's side of the OpenFX action
 * protocol against it. A bundle finds a plug-in by identifier, gives it the shared fake host and
 * wraps it; the wrapper then turns each request into a property set and sends it through one
 * dispatch function to the plug-in's main entry. Describing fills descriptors, and creating an
 * instance copies those descriptors into a fresh effect that the later actions work on. Those
 * actions dereference the instance, so it must be created first. The bundle has to outlive its
 * wrapped plug-ins, whose code and descriptor structure live in the opened library.
 */
#include "tests/plugins/bundles/FakeHost.h"

#include <dlfcn.h>

#include <stdexcept>

#include "tests/plugins/bundles/FakeHostSuites.h"

namespace Ombrix::Test {

// For folder "out" and name "Blur" this gives
// "out/Blur.ofx.bundle/Contents/Linux-x86-64/Blur.ofx". The name is used twice, so the bundle
// directory and the binary in it must share it.
std::string bundleBinary(const std::string& folder, const std::string& name) {
    return folder + "/" + name + ".ofx.bundle/Contents/Linux-x86-64/" + name + ".ofx";
}

FakeBundle::FakeBundle(const std::string& binaryPath) {
    // The host properties are one set shared by every bundle, and setting replaces the old value,
    // so opening several bundles repeats this without piling up values. It happens before a
    // plug-in receives the host.
    fakeHostProperties().set(kOfxPropName, std::vector<std::string>{"test.fakeHost"});
    fakeHostProperties().set(kOfxImageEffectHostPropIsBackground, std::vector<int>{1});
    // RTLD_NOW resolves undefined functions at once, so a missing symbol fails here with a message
    // rather than in the middle of an action. RTLD_LOCAL keeps the bundle's symbols from resolving
    // references in libraries loaded later, which matters as each bundle exports the same two
    // entry points.
    library_ = dlopen(binaryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library_) throw std::runtime_error(std::string("cannot open ") + binaryPath + ": " + dlerror());
    count_ = reinterpret_cast<int (*)()>(dlsym(library_, "OfxGetNumberOfPlugins"));
    get_ = reinterpret_cast<OfxPlugin* (*)(int)>(dlsym(library_, "OfxGetPlugin"));
    if (!count_ || !get_) throw std::runtime_error(binaryPath + " lacks the OpenFX entry points");
}

FakeBundle::~FakeBundle() {
    if (library_) dlclose(library_);
}

int FakeBundle::count() const {
    return count_();
}

OfxPlugin* FakeBundle::plugin(int index) const {
    return get_(index);
}

std::vector<std::string> FakeBundle::identifiers() const {
    std::vector<std::string> ids;
    for (int i = 0; i < count(); ++i) ids.push_back(plugin(i)->pluginIdentifier);
    return ids;
}

// Compares identifiers in index order, so the first match wins when two entries share one. The
// result holds a bare pointer to the library's own OfxPlugin; destroy it before this bundle, since
// its destructor may still call into the plug-in.
std::unique_ptr<FakePlugin> FakeBundle::plugin(const std::string& identifier) const {
    for (int i = 0; i < count(); ++i) {
        OfxPlugin* p = plugin(i);
        if (p && identifier == p->pluginIdentifier) {
            // The host must be set before the first action, because the plug-in reaches the suites
            // through it.
            p->setHost(fakeHost());
            return std::make_unique<FakePlugin>(p);
        }
    }
    return nullptr;
}

// A live instance gets its destroy action here, so a test may simply drop the object. Unload is
// not sent; a test that wants it calls unload itself.
FakePlugin::~FakePlugin() {
    if (instance_) destroyInstance();
}

// The single way into the plug-in. An absent property set goes over as a null handle, and the
// plug-in's status comes back unchanged, so kOfxStatReplyDefault reaches the caller as such.
OfxStatus FakePlugin::call(const char* action, const void* handle, FakePropertySet* in, FakePropertySet* out) {
    return plugin_->mainEntry(action, handle, in ? in->handle() : nullptr, out ? out->handle() : nullptr);
}

OfxStatus FakePlugin::load() {
    return call(kOfxActionLoad, nullptr);
}

OfxStatus FakePlugin::unload() {
    return call(kOfxActionUnload, nullptr);
}

OfxStatus FakePlugin::describe() {
    // Starts from an empty set so that a second describe does not inherit properties written by
    // the first.
    descriptor_.props = {};
    descriptor_.props.set(kOfxPropType, std::vector<std::string>{kOfxTypeImageEffect});
    return call(kOfxActionDescribe, descriptor_.handle());
}

// Builds on the result of describe, whose properties are copied as the starting point, so describe
// has to run first. Each map is cleared together with its order list: createInstance walks the
// list and looks every name up in the map with at(), which throws if the two disagree.
OfxStatus FakePlugin::describeInContext(const std::string& context) {
    contextDescriptor_.props = descriptor_.props;
    contextDescriptor_.clips.clear();
    contextDescriptor_.clipOrder.clear();
    contextDescriptor_.params.clear();
    contextDescriptor_.paramOrder.clear();
    FakePropertySet in;
    in.set(kOfxImageEffectPropContext, std::vector<std::string>{context});
    return call(kOfxImageEffectActionDescribeInContext, contextDescriptor_.handle(), &in);
}

// The three earlier actions must each return exactly kOfxStatOK. Any other status,
// kOfxStatReplyDefault included, is returned at once and no new instance is made.
OfxStatus FakePlugin::createInstance(const std::string& context) {
    if (OfxStatus s = load(); s != kOfxStatOK) return s;
    if (OfxStatus s = describe(); s != kOfxStatOK) return s;
    if (OfxStatus s = describeInContext(context); s != kOfxStatOK) return s;
    instance_ = std::make_unique<FakeEffect>();
    FakeEffect& fx = *instance_;
    fx.props = contextDescriptor_.props;
    fx.props.set(kOfxImageEffectPropContext, std::vector<std::string>{context});
    // Stores one null pointer rather than leaving the property out, so a plug-in that reads its
    // instance data early gets null with kOfxStatOK and not kOfxStatErrUnknown.
    fx.props.setPointer(kOfxPropInstanceData, nullptr);
    // The project is 64 by 48 with its origin at zero; the clip format set below uses the same
    // numbers, so change them together.
    fx.props.set(kOfxImageEffectPropProjectSize, std::vector<double>{64, 48});
    fx.props.set(kOfxImageEffectPropProjectOffset, std::vector<double>{0, 0});
    fx.props.set(kOfxImageEffectPropProjectExtent, std::vector<double>{64, 48});
    fx.props.set(kOfxImageEffectPropPixelAspectRatio, std::vector<double>{1});
    fx.props.set(kOfxImageEffectPropFrameRate, std::vector<double>{24});
    fx.props.set(kOfxPropIsInteractive, std::vector<int>{0});
    for (const auto& name : contextDescriptor_.clipOrder) {
        auto c = std::make_unique<FakeClip>();
        c->name = name;
        c->effect = &fx;
        c->props = contextDescriptor_.clips.at(name)->props;
        // The comparison yields 1 for the output clip and 0 for every input. A test that feeds an
        // input therefore has to mark it connected itself, besides giving it a source.
        c->props.set(kOfxImageClipPropConnected, std::vector<int>{name == kOfxImageEffectOutputClipName});
        c->props.set(kOfxImageEffectPropPixelDepth, std::vector<std::string>{kOfxBitDepthFloat});
        c->props.set(kOfxImageEffectPropComponents, std::vector<std::string>{kOfxImageComponentRGBA});
        c->props.set(kOfxImageEffectPropPreMultiplication, std::vector<std::string>{kOfxImageAlphaPremultiplied});
        c->props.set(kOfxImagePropPixelAspectRatio, std::vector<double>{1});
        c->props.set(kOfxImageEffectPropFrameRate, std::vector<double>{24});
        c->props.set(kOfxImageEffectPropFrameRange, std::vector<double>{1, 1});
        c->props.set(kOfxImageClipPropFormat, std::vector<int>{0, 0, 64, 48});
        fx.clips[name] = std::move(c);
        fx.clipOrder.push_back(name);
    }
    for (const auto& name : contextDescriptor_.paramOrder) {
        // A copy, so values set on the instance do not leak back into the descriptor.
        auto p = std::make_unique<FakeParam>(*contextDescriptor_.params.at(name));
        initialiseFromDefault(*p);
        fx.params[name] = std::move(p);
        fx.paramOrder.push_back(name);
    }
    return call(kOfxActionCreateInstance, fx.handle());
}

OfxStatus FakePlugin::destroyInstance() {
    const OfxStatus s = call(kOfxActionDestroyInstance, instance_->handle());
    // Reset only after the action has returned, because the plug-in still uses the effect's
    // handle, which is its address, while it cleans up.
    instance_.reset();
    return s;
}

// The window doubles as the bounds of the output and is taken in pixels as given, not multiplied
// by the scale. The image stays in the instance after the call for the test to inspect, until a
// later render replaces it.
OfxStatus FakePlugin::render(double time, const OfxRectI& window, double scale, bool sequential) {
    FakeEffect& fx = *instance_;
    fx.output = std::make_unique<FakeImage>();
    const int w = window.x2 - window.x1, h = window.y2 - window.y1;
    // Filling with -1 makes pixels that the plug-in never wrote stand out. A window of 0, 0, 64,
    // 48 gives 64 * 48 * 4 = 12288 floats, and rows of 64 * 16 = 1024 bytes, as a pixel is four
    // floats of four bytes.
    fx.output->floats.assign(size_t(w) * h * 4, -1.0f);
    describeImage(*fx.output, window, fx.output->floats.data(), w * 16, scale);
    FakePropertySet in;
    in.set(kOfxPropTime, std::vector<double>{time});
    in.set(kOfxImageEffectPropFieldToRender, std::vector<std::string>{kOfxFieldNone});
    in.set(kOfxImageEffectPropRenderWindow, std::vector<int>{window.x1, window.y1, window.x2, window.y2});
    in.set(kOfxImageEffectPropRenderScale, std::vector<double>{scale, scale});
    in.set(kOfxImageEffectPropSequentialRenderStatus, std::vector<int>{sequential});
    in.set(kOfxImageEffectPropInteractiveRenderStatus, std::vector<int>{0});
    in.set(kOfxImageEffectPropRenderQualityDraft, std::vector<int>{0});
    in.set(kFnOfxImageEffectPropView, std::vector<int>{0});
    return call(kOfxImageEffectActionRender, fx.handle(), &in);
}

// Prepares one output per requested plane before a single render action. The colour plane goes to
// the ordinary output, where a plain image fetch also finds it; other planes are kept by name for
// the plane suite.
OfxStatus FakePlugin::renderPlanes(double time, const OfxRectI& window, const std::vector<std::string>& planes) {
    FakeEffect& fx = *instance_;
    fx.planeOutputs.clear();
    const int w = window.x2 - window.x1, h = window.y2 - window.y1;
    for (const std::string& plane : planes) {
        int channels = 4;
        if (plane != kFnOfxImagePlaneColour) {
            channels = 0;
            // Counts the channels from the plane's name: "X_Channel_R_Channel_G" matches at
            // positions 1 and 11, giving 2 channels and 8 bytes per pixel. Searching again from at
            // + 1 moves past the match just found.
            for (size_t at = plane.find("_Channel_"); at != std::string::npos; at = plane.find("_Channel_", at + 1))
                ++channels;
        }
        auto image = std::make_unique<FakeImage>();
        image->floats.assign(size_t(w) * h * channels, -1.0f);
        describeImage(*image, window, image->floats.data(), w * channels * 4, 1);
        // describeImage labels every image RGBA, so a plane with its own channels has to overwrite
        // that afterwards.
        if (plane != kFnOfxImagePlaneColour)
            image->props.set(kOfxImageEffectPropComponents, std::vector<std::string>{plane});
        if (plane == kFnOfxImagePlaneColour) {
            fx.output = std::move(image);
        } else {
            fx.planeOutputs[plane] = std::move(image);
        }
    }
    FakePropertySet in;
    in.set(kOfxPropTime, std::vector<double>{time});
    in.set(kOfxImageEffectPropFieldToRender, std::vector<std::string>{kOfxFieldNone});
    in.set(kOfxImageEffectPropRenderWindow, std::vector<int>{window.x1, window.y1, window.x2, window.y2});
    in.set(kOfxImageEffectPropRenderScale, std::vector<double>{1, 1});
    in.set(kOfxImageEffectPropRenderPlanes, planes);
    in.set(kFnOfxImageEffectPropView, std::vector<int>{0});
    return call(kOfxImageEffectActionRender, fx.handle(), &in);
}

OfxStatus FakePlugin::clipComponents(double time, FakePropertySet& out) {
    FakePropertySet in;
    in.set(kOfxPropTime, std::vector<double>{time});
    in.set(kFnOfxImageEffectPropView, std::vector<int>{0});
    return call(kFnOfxImageEffectActionGetClipComponents, instance_->handle(), &in, &out);
}

OfxStatus FakePlugin::regionOfDefinition(double time, double scale, OfxRectD& rod) {
    FakePropertySet in, out;
    in.set(kOfxPropTime, std::vector<double>{time});
    in.set(kOfxImageEffectPropRenderScale, std::vector<double>{scale, scale});
    in.set(kFnOfxImageEffectPropView, std::vector<int>{0});
    // Seeded with four zeros so that the read below finds four values even if the plug-in answers
    // without writing any. The rectangle is then empty, and the returned status tells the two
    // cases apart.
    out.set(kOfxImageEffectPropRegionOfDefinition, std::vector<double>{0, 0, 0, 0});
    const OfxStatus s = call(kOfxImageEffectActionGetRegionOfDefinition, instance_->handle(), &in, &out);
    const auto v = out.getDoubles(kOfxImageEffectPropRegionOfDefinition);
    rod = {v[0], v[1], v[2], v[3]};
    return s;
}

OfxStatus FakePlugin::regionsOfInterest(double time, const OfxRectD& region, FakePropertySet& out) {
    FakePropertySet in;
    in.set(kOfxPropTime, std::vector<double>{time});
    in.set(kOfxImageEffectPropRenderScale, std::vector<double>{1, 1});
    in.set(kOfxImageEffectPropRegionOfInterest, std::vector<double>{region.x1, region.y1, region.x2, region.y2});
    in.set(kFnOfxImageEffectPropView, std::vector<int>{0});
    return call(kOfxImageEffectActionGetRegionsOfInterest, instance_->handle(), &in, &out);
}

OfxStatus FakePlugin::clipPreferences(FakePropertySet& out) {
    return call(kOfxImageEffectActionGetClipPreferences, instance_->handle(), nullptr, &out);
}

OfxStatus FakePlugin::timeDomain(OfxRangeD& range) {
    FakePropertySet out;
    // Both ends exist beforehand for the same reason as in regionOfDefinition: an untouched range
    // reads as 0 to 0.
    out.set(kOfxImageEffectPropFrameRange, std::vector<double>{0, 0});
    const OfxStatus s = call(kOfxImageEffectActionGetTimeDomain, instance_->handle(), nullptr, &out);
    range = {out.getDouble(kOfxImageEffectPropFrameRange, 0), out.getDouble(kOfxImageEffectPropFrameRange, 1)};
    return s;
}

// Shared by begin and end so that both actions carry identical arguments for the same range: frame
// step 1, full scale, not interactive, sequential.
static FakePropertySet sequenceArgs(double first, double last) {
    FakePropertySet in;
    in.set(kOfxImageEffectPropFrameRange, std::vector<double>{first, last});
    in.set(kOfxImageEffectPropFrameStep, std::vector<double>{1});
    in.set(kOfxPropIsInteractive, std::vector<int>{0});
    in.set(kOfxImageEffectPropRenderScale, std::vector<double>{1, 1});
    in.set(kOfxImageEffectPropSequentialRenderStatus, std::vector<int>{1});
    return in;
}

OfxStatus FakePlugin::beginSequence(double first, double last) {
    FakePropertySet in = sequenceArgs(first, last);
    return call(kOfxImageEffectActionBeginSequenceRender, instance_->handle(), &in);
}

OfxStatus FakePlugin::endSequence(double first, double last) {
    FakePropertySet in = sequenceArgs(first, last);
    return call(kOfxImageEffectActionEndSequenceRender, instance_->handle(), &in);
}

// Reports an edit made by the user, at frame 1 and full scale. It only sends the notice; the value
// itself must be stored beforehand, as setParam and setText do.
OfxStatus FakePlugin::changed(const std::string& type, const std::string& name) {
    FakePropertySet in;
    in.set(kOfxPropType, std::vector<std::string>{type});
    in.set(kOfxPropName, std::vector<std::string>{name});
    in.set(kOfxPropChangeReason, std::vector<std::string>{kOfxChangeUserEdited});
    in.set(kOfxPropTime, std::vector<double>{1});
    in.set(kOfxImageEffectPropRenderScale, std::vector<double>{1, 1});
    return call(kOfxActionInstanceChanged, instance_->handle(), &in);
}

// An unknown name returns kOfxStatErrUnknown without telling the plug-in. The count of values is
// not checked against the parameter's dimension; components left out read back as 0.
OfxStatus FakePlugin::setParam(const std::string& name, const std::vector<double>& values) {
    FakeParam* p = instance_->param(name);
    if (!p) return kOfxStatErrUnknown;
    p->values = values;
    return changed(kOfxTypeParameter, name);
}

OfxStatus FakePlugin::setText(const std::string& name, const std::string& text) {
    FakeParam* p = instance_->param(name);
    if (!p) return kOfxStatErrUnknown;
    p->text = text;
    return changed(kOfxTypeParameter, name);
}

}  // namespace Ombrix::Test
