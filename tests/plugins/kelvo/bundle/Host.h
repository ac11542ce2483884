// Loading the bundle into the test host, and moving pixels between its images and owned ones.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/plugins/bundles/FakeHost.h"
#include "tests/plugins/kelvo/Pixels.h"

namespace Kelvo::Test {

using Ombrix::Test::FakeBundle;
using Ombrix::Test::FakePlugin;
using Ombrix::Test::FakePropertySet;
using Ombrix::Test::FakeSource;

inline FakeBundle& kelvoBundle() {
    static FakeBundle bundle(Ombrix::Test::bundleBinary(OMBRIX_BUNDLE_DIR, "Kelvo"));
    return bundle;
}

/// An instance of a plug-in of the bundle; fails the test when it cannot be made.
inline std::unique_ptr<FakePlugin> instantiate(const std::string& id,
                                               const std::string& context = kOfxImageEffectContextGeneral) {
    auto plugin = kelvoBundle().plugin(id);
    EXPECT_TRUE(plugin) << id;
    if (plugin) { EXPECT_EQ(plugin->createInstance(context), kOfxStatOK) << id; }
    return plugin;
}

/// Feeds `pixels` (RGBA) to a clip; the region of definition is the pixels' bounds.
inline std::shared_ptr<FakeSource> connect(FakePlugin& plugin, const std::string& clip, const Pixels& pixels) {
    auto source = std::make_shared<FakeSource>();
    const Rect& b = pixels.bounds;
    source->bounds = {b.x1, b.y1, b.x2, b.y2};
    source->rod = {double(b.x1), double(b.y1), double(b.x2), double(b.y2)};
    source->rgba = pixels.values;
    auto* c = plugin.instance().clip(clip);
    EXPECT_TRUE(c) << clip;
    if (!c) return source;
    c->source = source;
    c->props.set(kOfxImageClipPropConnected, std::vector<int>{1});
    return source;
}

/// Renders `window` and returns the output; empty on failure.
inline Pixels render(FakePlugin& plugin, const Rect& window, double time = 1, double scale = 1) {
    const OfxStatus status = plugin.render(time, {window.x1, window.y1, window.x2, window.y2}, scale);
    EXPECT_EQ(status, kOfxStatOK) << (plugin.instance().messages.empty() ? "" : plugin.instance().messages[0].text);
    if (status != kOfxStatOK) return {};
    Pixels out(window, 4);
    out.values = plugin.instance().output->floats;
    return out;
}

inline void setParam(FakePlugin& plugin, const std::string& name, const std::vector<double>& values) {
    ASSERT_EQ(plugin.setParam(name, values), kOfxStatOK) << name;
}

/// The action's answer: kOfxStatOK with the clip and time, or another status.
struct Identity {
    OfxStatus status;
    std::string clip;
    double time;
};

inline Identity isIdentity(FakePlugin& plugin, double time, double scale = 1) {
    FakePropertySet in, out;
    in.set(kOfxPropTime, std::vector<double>{time});
    in.set(kOfxImageEffectPropFieldToRender, std::vector<std::string>{kOfxFieldNone});
    in.set(kOfxImageEffectPropRenderWindow, std::vector<int>{0, 0, 16, 16});
    in.set(kOfxImageEffectPropRenderScale, std::vector<double>{scale, scale});
    out.set(kOfxPropName, std::vector<std::string>{""});
    out.set(kOfxPropTime, std::vector<double>{time});
    const OfxStatus s = plugin.call(kOfxImageEffectActionIsIdentity, plugin.instance().handle(), &in, &out);
    return {s, out.getString(kOfxPropName), out.getDouble(kOfxPropTime)};
}

/// The get-transform action's matrix, empty when the plug-in declines.
inline std::vector<double> transformOf(FakePlugin& plugin, double time, double scale, std::string* clip = nullptr) {
    FakePropertySet in, out;
    in.set(kOfxPropTime, std::vector<double>{time});
    in.set(kOfxImageEffectPropFieldToRender, std::vector<std::string>{kOfxFieldNone});
    in.set(kOfxImageEffectPropRenderScale, std::vector<double>{scale, scale});
    in.set(kOfxImageEffectPropRenderQualityDraft, std::vector<int>{0});
    in.set(kFnOfxImageEffectPropView, std::vector<int>{0});
    out.set(kOfxPropName, std::vector<std::string>{""});
    out.set(kFnOfxPropMatrix2D, std::vector<double>(9, 0.0));
    if (plugin.call(kFnOfxImageEffectActionGetTransform, plugin.instance().handle(), &in, &out) != kOfxStatOK)
        return {};
    if (clip) *clip = out.getString(kOfxPropName);
    return out.getDoubles(kFnOfxPropMatrix2D);
}

inline OfxRectD regionOfDefinition(FakePlugin& plugin, double scale = 1, double time = 1) {
    OfxRectD rod{};
    EXPECT_EQ(plugin.regionOfDefinition(time, scale, rod), kOfxStatOK);
    return rod;
}

}  // namespace Kelvo::Test
