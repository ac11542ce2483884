#pragma once

#include <gmock/gmock.h>

#include <cstdlib>

#include "engine/app/PluginIds.h"
#include "engine/node/Node.h"
#include "engine/roto/model/Bezier.h"
#include "engine/roto/model/RotoContext.h"
#include "engine/roto/model/RotoLayer.h"
#include "engine/roto/node/RotoPaint.h"
#include "engine/roto/params/RotoContextParams.h"
#include "tests/support/RenderTest.h"

namespace Ombrix::Test {

/// "test.Flat": an opaque grey of 0.25 over 64 x 48 pixels.
class FlatEffect : public TestEffect {
public:
    explicit FlatEffect(const NodePtr& node) : TestEffect(node, "Flat", 0) {}

    bool isGenerator() const override { return true; }
    StatusEnum getRegionOfDefinition(std::uint64_t, double, const RenderScale&, ViewIdx, RectD* rod) override {
        *rod = RectD(0, 0, 64, 48);
        return eStatusOK;
    }

protected:
    Shader makeShader(const RenderActionArgs&, const ImagePlaneDesc&) override {
        return [](int, int, int channel) { return channel == 3 ? 1.f : 0.25f; };
    }
};

/// A running engine with the bundled plug-ins, in which the paint tree can be made.
class RotoNodeTest : public RenderTest {
protected:
    void SetUp() override {
        setenv("OFX_PLUGIN_PATH", OMBRIX_BUNDLE_DIR, 1);
        RenderTest::SetUp();
    }
    void TearDown() override {
        RenderTest::TearDown();
        unsetenv("OFX_PLUGIN_PATH");
    }

    /// A new node and its context, which has its base layer.
    NodePtr makeRoto(bool paint = false) {
        const NodePtr node = createNode(paint ? kPluginIdRotoPaint : kPluginIdRoto);
        if (!node->getRotoContext()) throw std::runtime_error("the node has no roto context");
        return node;
    }
    static RotoContextPtr contextOf(const NodePtr& node) { return node->getRotoContext(); }
    static RotoLayerPtr baseOf(const NodePtr& node) { return node->getRotoContext()->getLayers().front(); }
    static KnobIPtr nodeParam(const NodePtr& node, const std::string& name) {
        return node->getRotoContext()->getParameters()->get(name);
    }

    /// A closed square of side `size` from (x, y), with auto-keying off so that it has no keyframe.
    static BezierPtr square(const RotoContextPtr& context, double x, double y, double size) {
        context->setAutoKeyingEnabled(false);
        const BezierPtr shape = context->makeBezier(x, y, "Bezier", 0, false);
        shape->addControlPoint(x + size, y, 0);
        shape->addControlPoint(x + size, y + size, 0);
        shape->addControlPoint(x, y + size, 0);
        shape->setCurveFinished(true);
        return shape;
    }
};

}  // namespace Ombrix::Test
