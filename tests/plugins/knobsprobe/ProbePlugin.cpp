// "test.knobs.Probe": the parameter "pad" draws itself. It fills its area in dark blue with an orange square at the
// last pen position, and writes what it hears into other parameters: "penPosition" the position of the last pen
// press or drag, "lastKey" the symbol of the last key down and "keyDowns", "keyRepeats" and "keyUps" their counts.
#include <GL/gl.h>

#include "ofx/Ofx.h"
#include "plugins/support/Error.h"
#include "plugins/support/ImageEffect.h"
#include "plugins/support/Suites.h"

namespace {

// Fetched from the host on each call, at version 1; null when no host is attached.
const OfxInteractSuiteV1* interactSuite() {
    OfxHost* host = fx::attachedHost();
    return host ? static_cast<const OfxInteractSuiteV1*>(host->fetchSuite(host->host, kOfxInteractSuite, 1))
                : nullptr;
}

// The interact belongs to "pad", but its properties name the effect instance, and from there the
// parameter set gives any parameter by name. Null if the properties or the parameter set can't be
// had.
OfxParamHandle paramOf(OfxInteractHandle interact, const char* name) {
    OfxPropertySetHandle props = nullptr;
    if (interactSuite()->interactGetPropertySet(interact, &props) != kOfxStatOK) return nullptr;
    auto* effect = static_cast<OfxImageEffectHandle>(fx::PropertySet(props).getPointer(kOfxPropEffectInstance));
    OfxParamSetHandle params = nullptr;
    if (fx::suites().effect->getParamSet(effect, &params) != kOfxStatOK) return nullptr;
    OfxParamHandle param = nullptr;
    fx::suites().parameter->paramGetHandle(params, name, &param, nullptr);
    return param;
}

// The count lives in the parameter itself, so whoever reads the parameters through the host sees
// it.
void addOne(OfxInteractHandle interact, const char* name) {
    OfxParamHandle param = paramOf(interact, name);
    int value = 0;
    fx::suites().parameter->paramGetValue(param, &value);
    fx::suites().parameter->paramSetValue(param, value + 1);
}

/// Motion counts only while the pen is down.
bool penIsDown = false;

// The host calls this for each action of the pad. Actions recorded here answer kOfxStatOK; the
// rest, among them a motion with the pen up, answer kOfxStatReplyDefault.
OfxStatus interactMain(const char* action, const void* handle, OfxPropertySetHandle inArgs, OfxPropertySetHandle) {
    auto* interact = static_cast<OfxInteractHandle>(const_cast<void*>(handle));
    // A std::string, so that == below compares the text and not the pointers.
    const std::string what = action;
    try {
        if (what == kOfxInteractActionDraw) {
            // Holds x, y, width and height, of which only the size is used. The drawing below
            // takes one unit as one pixel with the origin in the lower left corner, so it relies
            // on the host having set such a projection.
            GLint viewport[4] = {0, 0, 1, 1};
            glGetIntegerv(GL_VIEWPORT, viewport);
            const double w = viewport[2];
            const double h = viewport[3];
            double x = 0, y = 0;
            // Read back from the parameter rather than from memory, so the square follows whatever
            // value the parameter holds now. A Double2D takes two double pointers here.
            fx::suites().parameter->paramGetValue(paramOf(interact, "penPosition"), &x, &y);
            glClearColor(0.1f, 0.15f, 0.4f, 1.f);
            glClear(GL_COLOR_BUFFER_BIT);
            glColor3f(1.f, 0.5f, 0.f);
            glRectd(x - 4, y - 4, x + 4, y + 4);
            glColor3f(1.f, 1.f, 1.f);
            glBegin(GL_LINE_LOOP);
            glVertex2d(0, 0);
            // One less than the size, so that the right and top lines fall inside the viewport.
            glVertex2d(w - 1, 0);
            glVertex2d(w - 1, h - 1);
            glVertex2d(0, h - 1);
            glEnd();
            return kOfxStatOK;
        }
        // A pen up only clears the flag: no branch below matches it, so its position is not
        // recorded and the reply is the default.
        if (what == kOfxInteractActionPenUp) penIsDown = false;
        if (what == kOfxInteractActionPenDown) penIsDown = true;
        // A press records its position at once, without waiting for the first motion.
        if (what == kOfxInteractActionPenDown || (what == kOfxInteractActionPenMotion && penIsDown)) {
            const fx::PropertySet in(inArgs);
            const double x = in.getDouble(kOfxInteractPropPenPosition, 0);
            const double y = in.getDouble(kOfxInteractPropPenPosition, 1);
            // paramSetValue is variadic and converts nothing to the parameter's type: a Double2D
            // needs exactly two doubles.
            fx::suites().parameter->paramSetValue(paramOf(interact, "penPosition"), x, y);
            return kOfxStatOK;
        }
        if (what == kOfxInteractActionKeyDown) {
            // Written before the count, so once "keyDowns" has gone up, "lastKey" already holds
            // the key that raised it. Repeats and key ups leave "lastKey" alone.
            fx::suites().parameter->paramSetValue(paramOf(interact, "lastKey"),
                                                  fx::PropertySet(inArgs).getInt(kOfxPropKeySym));
            addOne(interact, "keyDowns");
            return kOfxStatOK;
        }
        if (what == kOfxInteractActionKeyRepeat) {
            addOne(interact, "keyRepeats");
            return kOfxStatOK;
        }
        if (what == kOfxInteractActionKeyUp) {
            addOne(interact, "keyUps");
            return kOfxStatOK;
        }
    } catch (...) {
        // The caller is the host, through a C function pointer, so no exception may get out.
        return kOfxStatFailed;
    }
    return kOfxStatReplyDefault;
}

// Renders nothing: the effect is there to carry the parameters.
class Probe : public fx::ImageEffect {
public:
    using ImageEffect::ImageEffect;
    void render(const fx::RenderArguments&) override {}
};

class ProbeFactory : public fx::PluginFactory {
public:
    ProbeFactory() : PluginFactory("test.knobs.Probe", 1, 0) {}

    void describe(fx::EffectDescriptor& desc) override {
        desc.setLabels("KnobsProbe");
        desc.setSupportedContexts({kOfxImageEffectContextFilter});
        desc.setSupportedPixelDepths({kOfxBitDepthFloat});
    }

    void describeInContext(fx::EffectDescriptor& desc, const std::string&) override {
        desc.defineClip(kOfxImageEffectSimpleSourceClipName).components({kOfxImageComponentRGBA});
        desc.defineClip(kOfxImageEffectOutputClipName).components({kOfxImageComponentRGBA});
        auto page = desc.definePage("Controls");
        auto pad = desc.defineParam(kOfxParamTypeDouble, "pad").label("Pad").animates(false);
        // The cast hides the type from the compiler, so interactMain must keep the signature of an
        // OFX entry point by hand. A mismatch would show only when the host calls it.
        pad.properties().setPointer(kOfxParamPropInteractV1, reinterpret_cast<void*>(&interactMain));
        // The minimum size is a pair of doubles but the preferred size a pair of ints, as OFX
        // defines these properties.
        pad.properties().setDoubles(kOfxParamPropInteractMinimumSize, {80., 40.});
        pad.properties().setInts(kOfxParamPropInteractPreferedSize, {200, 50});
        // interactMain finds this parameter and those below by their text, so a name changed here
        // has to change there too. None of them animates, so each holds a single value that
        // paramSetValue replaces.
        auto pen = desc.defineParam(kOfxParamTypeDouble2D, "penPosition").label("Pen").animates(false);
        auto key = desc.defineParam(kOfxParamTypeInteger, "lastKey").label("Key").animates(false);
        auto downs = desc.defineParam(kOfxParamTypeInteger, "keyDowns").animates(false);
        auto repeats = desc.defineParam(kOfxParamTypeInteger, "keyRepeats").animates(false);
        auto ups = desc.defineParam(kOfxParamTypeInteger, "keyUps").animates(false);
        for (const auto* p : {&pad, &pen, &key, &downs, &repeats, &ups}) desc.addToPage(page, p->name());
    }

    std::unique_ptr<fx::ImageEffect> createInstance(OfxImageEffectHandle handle, const std::string&) override {
        return std::make_unique<Probe>(handle);
    }
};

}  // namespace

std::vector<std::unique_ptr<fx::PluginFactory>> fx::makePluginFactories() {
    std::vector<std::unique_ptr<PluginFactory>> factories;
    factories.push_back(std::make_unique<ProbeFactory>());
    return factories;
}
