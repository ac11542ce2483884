#pragma once

#include <cstdlib>

#include "engine/ofx/host/OfxHost.h"
#include "tests/probe/Probe.h"
#include "tests/support/RenderTest.h"

namespace Ombrix::Test {

/// An application that finds the probe bundles on its plug-in path.
class OfxTest : public RenderTest {
protected:
    void SetUp() override {
        setenv("OFX_PLUGIN_PATH", (probeFolder() + ":" + faultyFolder()).c_str(), 1);
        RenderTest::SetUp();
    }
    void TearDown() override {
        // Some tests describe the probes their own way: the next one starts from the bundles again.
        if (appPTR) OfxHost::clearPluginsLoadedCache();
        RenderTest::TearDown();
        unsetenv("OFX_PLUGIN_PATH");
    }

    /// A node of an OpenFX plug-in, with these inputs.
    NodePtr addOfx(const std::string& pluginID, const std::vector<const EffectInstance*>& inputs = {}) {
        const NodePtr node = createNode(pluginID);
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            if (inputs[i] && !node->connectInput(inputs[i]->getNode(), static_cast<int>(i))) {
                throw std::runtime_error("the input could not be connected");
            }
        }
        return node;
    }
};

}  // namespace Ombrix::Test
