#pragma once

#include <functional>
#include <optional>

#include "engine/effect/EffectInstance.h"
#include "tests/engine/ofx/OfxFixture.h"

namespace Ombrix::Test {

/// A node of the scripted probe with the parameters that the test declares, and the plug-in's own view of them: the
/// test calls the parameter and property suites as the plug-in would, with the instance's handles.
class OfxParamTest : public OfxTest {
protected:
    using Declare = std::function<void(const Probe::Call& call)>;

    void TearDown() override {
        _node.reset();
        OfxTest::TearDown();
        _script.reset();
    }

    /// `declare` defines parameters while the plug-in describes its context; the clips are there already.
    EffectInstance& declare(Declare declare) {
        _script.emplace([this, declare = std::move(declare)](const Probe::Call& call) {
            if (call.action == kOfxImageEffectActionDescribeInContext) {
                call.defineClip(kOfxImageEffectSimpleSourceClipName);
                call.defineClip(kOfxImageEffectOutputClipName);
                declare(call);
                return kOfxStatOK;
            }
            if (call.action == kOfxActionCreateInstance) {
                _plugin.emplace(call);
                _paramSet = call.paramSet();
            }
            return kOfxStatReplyDefault;
        });
        _node = addOfx(kProbeScriptedId);
        return *_node->getEffectInstance();
    }

    const OfxParameterSuiteV1& params() const { return _plugin->params(); }
    const OfxPropertySuiteV1& props() const { return _plugin->props(); }
    const Probe::Api& plugin() const { return *_plugin; }

    OfxParamHandle param(const char* name) const {
        OfxParamHandle handle = nullptr;
        params().paramGetHandle(_paramSet, name, &handle, nullptr);
        if (!handle) throw std::invalid_argument(std::string("the plug-in has no parameter ") + name);
        return handle;
    }
    OfxPropertySetHandle propsOf(const char* name) const {
        OfxPropertySetHandle set = nullptr;
        params().paramGetPropertySet(param(name), &set);
        return set;
    }

    EffectInstance& effect() const { return *_node->getEffectInstance(); }

private:
    std::optional<ProbeScript> _script;
    std::optional<Probe::Api> _plugin;
    OfxParamSetHandle _paramSet = nullptr;
    NodePtr _node;
};

}  // namespace Ombrix::Test
