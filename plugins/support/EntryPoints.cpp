// The two functions the host looks up in a bundle, and the dispatch of actions to factories and instances.
#include <array>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "ofx/Actions.h"
#include "ofx/Properties.h"
#include "ofx/Values.h"
#include "plugins/support/Error.h"
#include "plugins/support/ImageEffect.h"
#include "plugins/support/Suites.h"

namespace fx {

namespace {

// The number of entry functions instantiated below, and so the most plugins this bundle can offer.
constexpr int kMaxPlugins = 16;

// records[i] describes factories[i], and its entry point carries the same i. The host receives
// addresses of elements of `records`, so that vector must not grow or be reordered once it is
// built.
struct Registry {
    std::vector<std::unique_ptr<PluginFactory>> factories;
    std::vector<OfxPlugin> records;
};

OfxStatus dispatch(int index, const char* action, const void* handle, OfxPropertySetHandle inArgs,
                   OfxPropertySetHandle outArgs);

// The host's call does not say which plugin it is for. Each plugin therefore gets a function of
// its own, with its index fixed as the template argument.
template <int N>
OfxStatus entry(const char* action, const void* handle, OfxPropertySetHandle inArgs, OfxPropertySetHandle outArgs) {
    return dispatch(N, action, handle, inArgs, outArgs);
}

// Turns the sequence 0, 1, 2 into {&entry<0>, &entry<1>, &entry<2>}, so that position and plugin
// index agree.
template <int... N>
constexpr std::array<OfxPluginEntryPoint*, sizeof...(N)> entries(std::integer_sequence<int, N...>) {
    return {&entry<N>...};
}

constexpr auto kEntries = entries(std::make_integer_sequence<int, kMaxPlugins>());

void setHost(OfxHost* host) {
    attachHost(host);
}

// Built on first use, whether by an exported function or by an action, and only once even with
// several threads. If building throws, the next call tries again.
Registry& registry() {
    static Registry r = [] {
        Registry made;
        made.factories = makePluginFactories();
        // Factories past the limit are dropped, since kEntries[i] would otherwise be read past its
        // end.
        if (made.factories.size() > size_t(kMaxPlugins)) made.factories.resize(kMaxPlugins);
        for (size_t i = 0; i < made.factories.size(); ++i) {
            const PluginFactory& f = *made.factories[i];
            made.records.push_back({kOfxImageEffectPluginApi, kOfxImageEffectPluginApiVersion, f.identifier().c_str(),
                                    f.majorVersion(), f.minorVersion(), &setHost, kEntries[i]});
        }
        return made;
    }();
    return r;
}

// Finds the object that the create action stored in the effect's properties. The pointer is null
// once the instance is destroyed, which ends in a bad handle status.
ImageEffect* instanceOf(OfxImageEffectHandle handle) {
    OfxPropertySetHandle h = nullptr;
    check(suites().effect->getPropertySet(handle, &h), "Reading an effect's properties");
    auto* effect = static_cast<ImageEffect*>(PropertySet(h).getPointer(kOfxPropInstanceData));
    if (!effect) throw Failure("The effect has no instance", kOfxStatErrBadHandle);
    return effect;
}

// Each axis falls back to 1 on its own, so a missing property means full scale.
OfxPointD scaleOf(const PropertySet& in) {
    return {in.getDoubleOr(kOfxImageEffectPropRenderScale, 1, 0), in.getDoubleOr(kOfxImageEffectPropRenderScale, 1, 1)};
}

TimeAndScale timeAndScaleOf(const PropertySet& in) {
    TimeAndScale t;
    t.time = in.getDoubleOr(kOfxPropTime, 0);
    t.renderScale = scaleOf(in);
    t.view = in.getIntOr(kFnOfxImageEffectPropView, 0);
    return t;
}

SequenceArguments sequenceOf(const PropertySet& in) {
    SequenceArguments s;
    s.frameRange = {in.getDoubleOr(kOfxImageEffectPropFrameRange, 0, 0),
                    in.getDoubleOr(kOfxImageEffectPropFrameRange, 0, 1)};
    s.frameStep = in.getDoubleOr(kOfxImageEffectPropFrameStep, 1);
    s.renderScale = scaleOf(in);
    s.interactive = in.getIntOr(kOfxPropIsInteractive, 0) != 0;
    s.sequential = in.getIntOr(kOfxImageEffectPropSequentialRenderStatus, 0) != 0;
    s.view = in.getIntOr(kFnOfxImageEffectPropView, 0);
    return s;
}

// The instance is looked up before the action is compared, so even an action not handled here
// needs one. Where an effect's method returns bool, false becomes kOfxStatReplyDefault, which
// leaves the host to its default behaviour.
OfxStatus instanceAction(const char* action, OfxImageEffectHandle handle, const PropertySet& in,
                         const PropertySet& out) {
    ImageEffect& effect = *instanceOf(handle);
    const auto is = [action](const char* name) { return std::strcmp(action, name) == 0; };
    if (is(kOfxImageEffectActionRender)) {
        RenderArguments args;
        // Time and render window are read without a fallback, unlike the optional properties after
        // them.
        args.time = in.getDouble(kOfxPropTime);
        args.renderScale = scaleOf(in);
        args.renderWindow = in.getRectI(kOfxImageEffectPropRenderWindow);
        args.field = in.getStringOr(kOfxImageEffectPropFieldToRender, kOfxFieldNone);
        // Two properties can name the view. The first wins, the second is its fallback, and
        // without either the view is 0.
        args.view = in.getIntOr(kOfxImageEffectPropRenderView, in.getIntOr(kFnOfxImageEffectPropView, 0));
        // FileWriter::writesFile() decides on this flag and the next: sequential 0 with
        // interactive 1 only shows the input, while both at 0, also the result when the host sets
        // neither, writes the file.
        args.sequential = in.getIntOr(kOfxImageEffectPropSequentialRenderStatus, 0) != 0;
        args.interactive = in.getIntOr(kOfxImageEffectPropInteractiveRenderStatus, 0) != 0;
        args.draft = in.getIntOr(kOfxImageEffectPropRenderQualityDraft, 0) != 0;
        if (in.dimension(kOfxImageEffectPropRenderPlanes) > 0)
            args.planes = in.getStrings(kOfxImageEffectPropRenderPlanes);
        effect.render(args);
        return kOfxStatOK;
    }
    if (is(kOfxImageEffectActionGetRegionOfDefinition)) {
        OfxRectD rod{0, 0, 0, 0};
        // `out` is written only when the effect gives an answer, so a rectangle it left half
        // filled never reaches the host.
        if (!effect.getRegionOfDefinition(timeAndScaleOf(in), rod)) return kOfxStatReplyDefault;
        out.setRectD(kOfxImageEffectPropRegionOfDefinition, rod);
        return kOfxStatOK;
    }
    if (is(kOfxImageEffectActionGetRegionsOfInterest)) {
        // The effect answers through this wrapper around `out`. Its method returns nothing, so the
        // status is OK even when it sets no region.
        RegionsOfInterest rois(out);
        effect.getRegionsOfInterest(timeAndScaleOf(in), in.getRectD(kOfxImageEffectPropRegionOfInterest), rois);
        return kOfxStatOK;
    }
    if (is(kOfxImageEffectActionGetClipPreferences)) {
        ClipPreferences prefs(out);
        return effect.getClipPreferences(prefs) ? kOfxStatOK : kOfxStatReplyDefault;
    }
    if (is(kOfxImageEffectActionIsIdentity)) {
        IsIdentityArguments args;
        // Assigns only the base part, time, scale and view; the window and the field are filled
        // separately.
        static_cast<TimeAndScale&>(args) = timeAndScaleOf(in);
        args.renderWindow = in.getRectI(kOfxImageEffectPropRenderWindow);
        args.field = in.getStringOr(kOfxImageEffectPropFieldToRender, kOfxFieldNone);
        std::string clip;
        // Starts at the requested time, so an effect that names only a clip passes on the same
        // frame.
        double time = args.time;
        if (!effect.isIdentity(args, clip, time)) return kOfxStatReplyDefault;
        out.setString(kOfxPropName, clip);
        out.setDouble(kOfxPropTime, time);
        return kOfxStatOK;
    }
    if (is(kOfxImageEffectActionGetFramesNeeded)) {
        FramesNeeded frames(out);
        return effect.getFramesNeeded(in.getDoubleOr(kOfxPropTime, 0), frames) ? kOfxStatOK : kOfxStatReplyDefault;
    }
    if (is(kOfxImageEffectActionGetTimeDomain)) {
        OfxRangeD range{0, 0};
        if (!effect.getTimeDomain(range)) return kOfxStatReplyDefault;
        out.setDoubles(kOfxImageEffectPropFrameRange, {range.min, range.max});
        return kOfxStatOK;
    }
    if (is(kFnOfxImageEffectActionGetTransform)) {
        std::string clip;
        // Starts as the identity, by rows, so an effect that sets only a clip name asks for no
        // movement.
        double m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        if (!effect.getTransform(timeAndScaleOf(in), clip, m)) return kOfxStatReplyDefault;
        out.setString(kOfxPropName, clip);
        out.setDoubles(kFnOfxPropMatrix2D, std::vector<double>(m, m + 9));
        return kOfxStatOK;
    }
    if (is(kFnOfxImageEffectActionGetClipComponents)) {
        ClipComponents components(out);
        return effect.getClipComponents(timeAndScaleOf(in), components) ? kOfxStatOK : kOfxStatReplyDefault;
    }
    if (is(kOfxImageEffectActionBeginSequenceRender)) {
        effect.beginSequenceRender(sequenceOf(in));
        return kOfxStatOK;
    }
    if (is(kOfxImageEffectActionEndSequenceRender)) {
        effect.endSequenceRender(sequenceOf(in));
        return kOfxStatOK;
    }
    if (is(kOfxActionInstanceChanged)) {
        ChangeArguments args;
        static_cast<TimeAndScale&>(args) = timeAndScaleOf(in);
        args.reason = in.getStringOr(kOfxPropChangeReason, kOfxChangeUserEdited);
        const std::string type = in.getString(kOfxPropType), name = in.getString(kOfxPropName);
        // Whatever is not a clip change is passed on as a parameter change.
        if (type == kOfxTypeClip)
            effect.changedClip(args, name);
        else
            effect.changedParam(args, name);
        return kOfxStatOK;
    }
    if (is(kOfxActionBeginInstanceChanged) || is(kOfxActionEndInstanceChanged)) {
        // Tolerates a missing argument set, which gives an empty reason; a set without the
        // property counts as a user's edit.
        const std::string reason = in ? in.getStringOr(kOfxPropChangeReason, kOfxChangeUserEdited) : "";
        if (is(kOfxActionBeginInstanceChanged))
            effect.beginChanged(reason);
        else
            effect.endChanged(reason);
        return kOfxStatOK;
    }
    if (is(kOfxActionPurgeCaches)) {
        effect.purgeCaches();
        return kOfxStatOK;
    }
    if (is(kOfxActionSyncPrivateData)) {
        effect.syncPrivateData();
        return kOfxStatOK;
    }
    return kOfxStatReplyDefault;
}

// The order of the tests matters. Load and unload come before the handle check because they
// concern the plugin and not an effect. The describe actions get a descriptor's handle, and
// creation has no instance yet, so these must be settled before instanceAction() looks for one.
OfxStatus run(PluginFactory& factory, const char* action, const void* handle, OfxPropertySetHandle inArgs,
              OfxPropertySetHandle outArgs) {
    const auto is = [action](const char* name) { return std::strcmp(action, name) == 0; };
    if (is(kOfxActionLoad)) {
        // Attaches the stored host again, before the factory's own load() runs.
        attachHost(attachedHost());
        factory.load();
        return kOfxStatOK;
    }
    if (is(kOfxActionUnload)) {
        factory.unload();
        return kOfxStatOK;
    }
    auto* effectHandle = static_cast<OfxImageEffectHandle>(const_cast<void*>(handle));
    if (!effectHandle) return kOfxStatErrBadHandle;
    if (is(kOfxActionDescribe)) {
        EffectDescriptor desc(effectHandle);
        factory.describe(desc);
        return kOfxStatOK;
    }
    if (is(kOfxImageEffectActionDescribeInContext)) {
        EffectDescriptor desc(effectHandle);
        factory.describeInContext(desc, PropertySet(inArgs).getString(kOfxImageEffectPropContext));
        return kOfxStatOK;
    }
    if (is(kOfxActionCreateInstance)) {
        OfxPropertySetHandle props = nullptr;
        check(suites().effect->getPropertySet(effectHandle, &props), "Reading an effect's properties");
        const std::string context = PropertySet(props).getStringOr(kOfxImageEffectPropContext, "");
        std::unique_ptr<ImageEffect> effect = factory.createInstance(effectHandle, context);
        // Stored as an ImageEffect pointer, the type that instanceOf() and the destroy action cast
        // back to. Storing a derived pointer could give a wrong address after the cast.
        PropertySet(props).setPointer(kOfxPropInstanceData, effect.get());
        // Released only after the property is set: if setting it throws, the unique_ptr still
        // deletes the effect. From here on the property is the sole owner, until the destroy
        // action.
        effect.release();
        return kOfxStatOK;
    }
    if (is(kOfxActionDestroyInstance)) {
        OfxPropertySetHandle props = nullptr;
        check(suites().effect->getPropertySet(effectHandle, &props), "Reading an effect's properties");
        delete static_cast<ImageEffect*>(PropertySet(props).getPointer(kOfxPropInstanceData));
        // Cleared so that a later action on this handle fails in instanceOf() and does not reach a
        // deleted object.
        PropertySet(props).setPointer(kOfxPropInstanceData, nullptr);
        return kOfxStatOK;
    }
    return instanceAction(action, effectHandle, PropertySet(inArgs), PropertySet(outArgs));
}

// Posts the failure's text on the effect, when the action has one that is an instance.
void report(const char* action, const void* handle, const std::string& text) {
    // A failure without text shows only through its status.
    if (text.empty()) return;
    // Falls back from the second message suite to the first, then to stderr. The text is passed as
    // an argument to "%s", so a percent sign in it is printed and not read as a format.
    const Suites& s = suites();
    // strcmp gives nonzero for different strings, so this is true when the action is none of the
    // four. Those four have no instance, and their message is posted with a null handle.
    const bool instanceAction = std::strcmp(action, kOfxActionLoad) && std::strcmp(action, kOfxActionUnload) &&
                                std::strcmp(action, kOfxActionDescribe) &&
                                std::strcmp(action, kOfxImageEffectActionDescribeInContext);
    void* effect = instanceAction ? const_cast<void*>(handle) : nullptr;
    // A failed render leaves its reason on the effect, so that the host reports it rather than a failure of its own.
    if (s.message2 && !std::strcmp(action, kOfxImageEffectActionRender))
        s.message2->setPersistentMessage(effect, kOfxMessageError, nullptr, "%s", text.c_str());
    else if (s.message2)
        s.message2->message(effect, kOfxMessageError, nullptr, "%s", text.c_str());
    else if (s.message1)
        s.message1->message(effect, kOfxMessageError, nullptr, "%s", text.c_str());
    else
        std::fprintf(stderr, "%s\n", text.c_str());
}

// The host calls through a C interface, so no exception may leave this function: each kind becomes
// a status. Building the registry is inside the try for the same reason.
OfxStatus dispatch(int index, const char* action, const void* handle, OfxPropertySetHandle inArgs,
                   OfxPropertySetHandle outArgs) {
    try {
        Registry& r = registry();
        if (!action || index >= int(r.factories.size())) return kOfxStatErrUnknown;
        return run(*r.factories[index], action, handle, inArgs, outArgs);
    } catch (const Aborted&) {
        // An abort posts no message, only the status.
        return kOfxStatFailed;
    } catch (const Failure& e) {
        // Posting the message can itself throw. That second exception is swallowed, so that the
        // host still gets the status of the first.
        try {
            report(action, handle, e.what());
        } catch (...) {
        }
        return e.status();
    } catch (const std::bad_alloc&) {
        // Caught ahead of std::exception, its base class, to keep the memory status; no text is
        // built when memory has run out.
        return kOfxStatErrMemory;
    } catch (const std::exception& e) {
        try {
            report(action, handle, e.what());
        } catch (...) {
        }
        return kOfxStatFailed;
    } catch (...) {
        return kOfxStatErrUnknown;
    }
}

}  // namespace
}  // namespace fx

extern "C" {

// May be the first call to build the registry. If that fails, the bundle reports no plugins.
int OfxGetNumberOfPlugins(void) {
    try {
        return int(fx::registry().records.size());
    } catch (...) {
        return 0;
    }
}

OfxPlugin* OfxGetPlugin(int nth) {
    try {
        auto& records = fx::registry().records;
        // The index is checked as a signed number before the cast, so -1 gives null and not a huge
        // index. The record belongs to the registry, and the host must not free it.
        return nth >= 0 && nth < int(records.size()) ? &records[size_t(nth)] : nullptr;
    } catch (...) {
        return nullptr;
    }
}
}
