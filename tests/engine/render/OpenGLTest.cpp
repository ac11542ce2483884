/*
 * Checks effects that draw on the GPU: images are uploaded, processed as textures by GpuGain,
 * masked and mixed, then read back and compared in memory. The fixture must load the OpenGL
 * functions and set both the application's and the project's choice before anything renders.
 * GpuGain counts its GPU renders apart from its renders in memory, so the tests can tell which
 * path ran and when a fallback took place. Sources are scaled down to fit the range that
 * fixed-function drawing keeps.
 */
#include "engine/app/Settings.h"
#include "engine/base/gl/OpenGL.h"
#include "engine/project/Project.h"
#include "engine/render/images/GLTransfer.h"
#include "tests/engine/render/Effects.h"

namespace Ombrix::Test {
namespace {

/// A gain of at most 1 that can run on the GPU.
class GpuGain : public GainEffect {
public:
    explicit GpuGain(const NodePtr& node) : GainEffect(node, "GpuGain", 2) { cachesOutput = false; }

    // Returned after the drawing is done, so a test can let a GPU render fail in a chosen way.
    StatusEnum gpuStatus = eStatusOK;
    bool concurrent = true;
    int gpuRenders = 0;
    int attaches = 0;
    int detaches = 0;

    PluginOpenGLRenderSupport supportsOpenGLRender() const override { return ePluginOpenGLRenderSupportYes; }
    bool supportsConcurrentOpenGLRenders() const override { return concurrent; }
    bool isInputMask(int inputNb) const override { return inputNb == 1; }
    std::string getInputLabel(int inputNb) const override { return inputNb == 1 ? "Mask" : "Source"; }
    bool isHostMaskingEnabled() const override { return true; }
    bool isHostMixingEnabled() const override { return true; }
    StatusEnum attachOpenGLContext(OpenGLContextEffectDataPtr*) override { return ++attaches, eStatusReplyDefault; }
    StatusEnum dettachOpenGLContext(const OpenGLContextEffectDataPtr&) override { return ++detaches, eStatusOK; }

    StatusEnum render(const RenderActionArgs& args) override {
        // The path in memory goes through the base class, where renderCount() is counted; GPU
        // renders do not add to it.
        if (!args.useOpenGL) return GainEffect::render(args);
        ++gpuRenders;
        GetImageArgs request;
        request.time = args.time;
        request.scale = args.requestedScale;
        request.returnStorage = eStorageModeTexture;
        const ImagePtr source = getImage(request);
        glBindTexture(GL_TEXTURE_2D, source->getGLTextureID());
        // Each pixel is copied without blending its neighbours. OpenGL's default minifying filter
        // also expects mipmaps, without which the texture would be incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        const float gain = amountAt(args.time);
        // GL_MODULATE multiplies each texel by this colour, which is kept within 0 to 1 and so
        // limits the gain to 1.
        glColor4f(gain, gain, gain, gain);
        Image::applyTextureMapping(source->getBounds(), args.roi);
        return gpuStatus;
    }
};

class OpenGLRender : public RenderTest {
protected:
    void SetUp() override {
        // The base class goes first, as the project used below comes from it.
        RenderTest::SetUp();
        appPTR->initializeOpenGLFunctionsOnce(true);
        appPTR->getCurrentSettings()->getKnobByNameAndType<KnobChoice>("enableOpenGLRendering")->setValue(0);
        project()->getKnobByNameAndType<KnobChoice>("gpuRendering")->setValue(0);
    }

    /// Within the range of 0 to 1 that fixed-function drawing keeps.
    GainEffect& addSource() { return addGain(add<RampEffect>(), kScale); }

    // The ramp's largest sample is 63.5, at its last column, which becomes 0.635.
    static constexpr float kScale = 0.01f;
};

TEST_F(OpenGLRender, ImagesGoToTheGpuAreMaskedThereAndComeBack) {
    auto& source = addSource();
    auto& first = add<GpuGain>({&source});
    auto& mask = add<RampEffect>();
    mask.amount()->setValue(0.8);
    auto& second = add<GpuGain>({&first, &mask});
    second.amount()->setValue(0.5);
    knobOf<KnobBool>(second, "enableMask_Mask").setValue(true);
    knobOf<KnobChoice>(second, "maskChannel_Mask")
        .setValueFromID(ImagePlaneDesc::getRGBAComponents().getChannelOption(2).id);
    knobOf<KnobDouble>(second, "hostMix").setValue(0.5);
    const RectI roi(5, 7, 40, 30);
    // The mask gives 0.8 and the mix 0.5, so the gain of 0.5 takes away 0.8 * 0.5 * 0.5 = 0.2 and
    // leaves a factor of 0.8.
    EXPECT_TRUE(hasPixels(renderFrame(second, roi).image(), roi, rampTimes(kScale * (1.f - 0.8f * 0.5f * 0.5f))));
    EXPECT_EQ(first.gpuRenders, 1);
    EXPECT_EQ(second.gpuRenders, 1);
    EXPECT_EQ(source.renderCount(), 1);
}

TEST_F(OpenGLRender, AnEightBitImageUploadsAsFloats) {
    auto& source = addSource();
    Frame frame;
    frame.args.bitDepth = eImageBitDepthByte;
    frame.args.returnStorage = eStorageModeTexture;
    auto& gpu = add<GpuGain>({&source});
    // The source is rendered directly below, so it needs frame arguments from this setter, which
    // covers the tree above the GPU effect. It has to stay alive until the texture is read back,
    // as that uses the source's arguments too.
    const ParallelRenderArgsSetter setter(1., ViewIdx(0), false, false, frame.abortInfo, gpu.getNode(), 0, nullptr,
                                          nullptr, false, false, nullptr);
    PlaneImagesMap planes;
    ASSERT_EQ(source.renderRoI(frame.args, &planes), eRenderRoIResultOk);
    const ImagePtr back =
        convertOpenGLTextureToCachedRAMImage(*planes.begin()->second, *source.getParallelRenderArgsTLS());
    // The sRGB codes of 0.635 and 0.475.
    EXPECT_NEAR(sampleAt(back, 63, 47, 0), 0.818f, 0.01f);
    EXPECT_NEAR(sampleAt(back, 63, 47, 1), 0.719f, 0.01f);
}

TEST_F(OpenGLRender, FallsBackToMemoryWhenTheGpuIsFullOrTheImageIsReadTwice) {
    auto& full = add<GpuGain>({&addSource()});
    full.gpuStatus = eStatusOutOfMemory;
    EXPECT_TRUE(hasPixels(renderFrame(full).image(), kWholeRamp, rampTimes(kScale)));
    // One attempt on the GPU, then one render in memory that gives the image.
    EXPECT_EQ(std::pair(full.gpuRenders, full.renderCount()), std::pair(1, 1));

    auto& shared = add<GpuGain>({&addSource()});
    EXPECT_TRUE(hasPixels(renderFrame(add<AverageEffect>({&shared, &shared})).image(), kWholeRamp, rampTimes(kScale)));
    // With two readers the effect is rendered in memory from the start, without trying the GPU.
    EXPECT_EQ(shared.gpuRenders, 0);
}

TEST_F(OpenGLRender, AContextStaysAttachedOnlyForEffectsThatRenderConcurrently) {
    for (const bool concurrent : {true, false}) {
        auto& gpu = add<GpuGain>({&addSource()});
        gpu.concurrent = concurrent;
        // The render throws, so the checks below also show that a context is detached after a
        // failure when it may not stay.
        gpu.gpuStatus = eStatusFailed;
        EXPECT_THROW(renderFrame(gpu), std::runtime_error);
        EXPECT_EQ(gpu.attaches - gpu.detaches, concurrent ? 1 : 0);
        gpu.dettachAllOpenGLContexts();
        // Detaching everything releases the context that stayed and does nothing for one already
        // released, so both cases end at one each.
        EXPECT_EQ(std::pair(gpu.attaches, gpu.detaches), std::pair(1, 1));
    }
}

}  // namespace
}  // namespace Ombrix::Test
