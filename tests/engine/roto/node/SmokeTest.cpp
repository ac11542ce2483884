/*
 * Draws a rectangle through the Python interface and renders the node, which takes a script call
 * all the way to pixels.
 */
#include "tests/engine/roto/node/RotoNodeTest.h"

namespace Ombrix::Test {
namespace {

using RotoSmoke = RotoNodeTest;

TEST_F(RotoSmoke, ScriptDrawsAShapeThatRenders) {
    const NodePtr roto = makeRoto();
    runPython("r = app.Roto1.getRotoContext()\nb = r.createRectangle(10, 30, 20, 1)\n");
    EXPECT_EQ(evalPython("app.Roto1.roto.getBaseLayer().getChildren()[0].getScriptName()"), "Rectangle1");
    Frame frame({0, 0, 64, 48});
    const Rendered rendered = renderFrame(*roto->getEffectInstance(), frame);
    ASSERT_EQ(rendered.result, eRenderRoIResultOk);
    const ImagePtr image = rendered.image();
    // Channel 3 must be full at a point inside the rectangle and zero at one outside it.
    EXPECT_NEAR(sampleAt(image, 20, 20, 3), 1.f, 1e-3f);
    EXPECT_NEAR(sampleAt(image, 40, 40, 3), 0.f, 1e-3f);
}

}  // namespace
}  // namespace Ombrix::Test
