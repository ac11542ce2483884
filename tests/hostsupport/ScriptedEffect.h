#pragma once

#include <gmock/gmock.h>

#include "tests/hostsupport/FakeHost.h"

namespace Ombrix::Test {

using Probe::Call;
using testing::ElementsAre;

inline std::array<double, 4> sides(const OfxRectD& r) {
    return {r.x1, r.y1, r.x2, r.y2};
}

/// A host with the probe bundle, whose scripted plug-in answers each action as `on` says.
class ScriptedEffect : public testing::Test {
protected:
    ScriptedEffect() { host.registry().scanPluginFiles(); }

    /// An instance of the scripted plug-in. A clip's name that ends in '?' makes it optional.
    FakeEffect& make(const char* context = kOfxImageEffectContextFilter, const Strings& clips = {"Source", "Output"},
                     const std::function<void(const Call&)>& describe = {}) {
        on[kOfxImageEffectActionDescribeInContext] = [&](const Call& call) {
            for (const std::string& clip : clips) {
                const auto props = call.defineClip(clip.substr(0, clip.find('?')).c_str());
                call.props().propSetInt(props, kOfxImageClipPropOptional, 0, clip.back() == '?');
            }
            if (describe) describe(call);
            return kOfxStatOK;
        };
        auto& plugin = *host.effects.getPluginById(kProbeScriptedId);
        plugin.addContext(context);
        instances.push_back(plugin.createInstance(context, nullptr));
        actions.clear();
        return static_cast<FakeEffect&>(*instances.back());
    }

    /// What the plug-in holds during an action of that instance or descriptor.
    Call inside(const Effect::Base& effect) const { return {host.api, "", effect.getHandle(), nullptr, nullptr}; }

    std::map<std::string, ProbeScript::Script> on;
    Strings actions;
    ProbeScript script{[this](const Call& call) {
        const auto answer = on.find(actions.emplace_back(call.action));
        return answer == on.end() ? kOfxStatReplyDefault : answer->second(call);
    }};
    FakeHost host{{probeFolder()}};
    std::vector<std::unique_ptr<Effect::Instance>> instances;
};

}  // namespace Ombrix::Test
