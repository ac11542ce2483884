/*
 * Renders one filter with OpenGL and compares its pixels with the expected ones. The scripted
 * plug-in declares OpenGL support when it is described; in its render action it loads its input
 * and output as textures and draws the input darkened by `kGain`. Two atomics take evidence from
 * that action back to the test: how many renders reached their end, and which texture the input
 * had.
 */
#include <atomic>

#include "engine/app/Settings.h"
#include "engine/base/gl/OpenGL.h"
#include "engine/knobs/types/KnobChoice.h"
#include "engine/ofx/effect/OfxEffectInstance.h"
#include "engine/ofx/host/OfxHost.h"
#include "engine/project/Project.h"
#include "tests/engine/ofx/OfxFixture.h"

namespace Ombrix::Test {
namespace {

using OfxOpenGL = OfxTest;

constexpr float kGain = 0.5f;
constexpr float kRampScale = 0.01f;

TEST_F(OfxOpenGL, APlugInRendersWithTexturesOfItsInputAndOutput) {
    std::atomic<int> gpuRenders{0};
    std::atomic<int> textureName{-1};
    const ProbeScript script([&](const Probe::Call& call) {
        if (call.action == kOfxActionDescribe) {
            call.describeFilter("Scripted");
            call.setStrings(call.effectProps(), kOfxImageEffectPropOpenGLRenderSupported, {"true"});
            return kOfxStatOK;
        }
        if (call.action != kOfxImageEffectActionRender) return kOfxStatReplyDefault;
        // A render without OpenGL fails here, so the test can't pass by way of the CPU.
        if (!call.getInt(call.inArgs, kOfxImageEffectPropOpenGLEnabled)) return kOfxStatFailed;
        const auto& gl = call.suite<OfxImageEffectOpenGLRenderSuiteV1>(kOfxOpenGLRenderSuite);
        const double time = call.getDouble(call.inArgs, kOfxPropTime);
        OfxPropertySetHandle source = nullptr;
        OfxPropertySetHandle output = nullptr;
        gl.clipLoadTexture(call.clip(kOfxImageEffectSimpleSourceClipName), time, nullptr, nullptr, &source);
        gl.clipLoadTexture(call.clip(kOfxImageEffectOutputClipName), time, nullptr, nullptr, &output);
        if (!source || !output) return kOfxStatFailed;
        OfxRectI bounds{};
        OfxRectI window{};
        // Fills the four ints of the rectangle in one call, which relies on x1, y1, x2 and y2
        // following each other in memory.
        call.props().propGetIntN(source, kOfxImagePropBounds, 4, &bounds.x1);
        call.props().propGetIntN(call.inArgs, kOfxImageEffectPropRenderWindow, 4, &window.x1);
        textureName = call.getInt(source, kOfxImageEffectPropOpenGLTextureIndex);
        glBindTexture(GL_TEXTURE_2D, textureName);
        // Nearest sampling takes the pixels unblended and needs no mipmaps, unlike OpenGL's
        // default minifying filter.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        // Modulation multiplies each texel by the current colour, which is how the gain is
        // applied.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glColor4f(kGain, kGain, kGain, kGain);
        Image::applyTextureMapping(RectI(bounds.x1, bounds.y1, bounds.x2, bounds.y2),
                                   RectI(window.x1, window.y1, window.x2, window.y2));
        gl.clipFreeTexture(source);
        gl.clipFreeTexture(output);
        ++gpuRenders;
        return kOfxStatOK;
    });
    // The plug-in says that it renders with OpenGL only once it is described anew.
    OfxHost::clearPluginsLoadedCache();
    // The script is installed by now, so it answers when the restart describes the plug-in.
    ASSERT_TRUE(restart({"--no-settings"}));
    appPTR->initializeOpenGLFunctionsOnce(true);
    appPTR->getCurrentSettings()->getKnobByNameAndType<KnobChoice>("enableOpenGLRendering")->setValue(0);
    project()->getKnobByNameAndType<KnobChoice>("gpuRendering")->setValue(0);

    auto& source = addGain(add<RampEffect>(), kRampScale);
    const auto effect =
        std::dynamic_pointer_cast<OfxEffectInstance>(addOfx(kProbeScriptedId, {&source})->getEffectInstance());
    ASSERT_EQ(effect->supportsOpenGLRender(), ePluginOpenGLRenderSupportYes);
    const RectI roi(4, 4, 40, 30);
    EXPECT_TRUE(hasPixels(renderFrame(*effect, Frame(roi)).image(), roi, rampTimes(kRampScale * kGain)));
    // Exactly one: the whole region was rendered in a single action.
    EXPECT_EQ(gpuRenders, 1);
    // Zero is no texture in OpenGL, and -1 would mean that the action never got that far.
    EXPECT_GT(textureName, 0);
}

}  // namespace
}  // namespace Ombrix::Test
