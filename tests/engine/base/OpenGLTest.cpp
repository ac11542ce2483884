#include "engine/base/gl/OpenGL.h"

#include <gmock/gmock.h>

#include <future>

#include "engine/base/gl/GPUContextPool.h"
#include "engine/base/gl/OSGLContext.h"
#include "engine/base/gl/PlatformChoices.h"
#include "engine/base/gl/Texture.h"
#include "engine/base/threading/AbortableRenderInfo.h"

namespace Ombrix {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using Rgba = std::array<float, 4>;

const TextureRect kOnePixel(0, 0, 1, 1, 1, 1.);

std::unique_ptr<Texture> makeTexture(const TextureRect& rect, const Rgba* pixels) {
    int format, internalFormat, type;
    Texture::getRecommendedTexParametersForRGBAFloatTexture(&format, &internalFormat, &type);
    auto texture = std::make_unique<Texture>(GL_TEXTURE_2D, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE,
                                             Texture::eDataTypeFloat, format, internalFormat, type);
    texture->ensureTextureHasSize(rect, reinterpret_cast<const unsigned char*>(pixels));
    return texture;
}

/// The pixel that the bound `shader` draws from one-pixel textures.
Rgba draw(OSGLContext& context, GLShader& shader, const std::vector<std::pair<const char*, Rgba>>& inputs) {
    const auto target = makeTexture(kOnePixel, nullptr);
    std::vector<std::unique_ptr<Texture>> textures;
    for (const auto& [sampler, colour] : inputs) {
        const int unit = static_cast<int>(textures.size());
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, textures.emplace_back(makeTexture(kOnePixel, &colour))->getTexID());
        EXPECT_TRUE(shader.setUniform(sampler, unit));
    }
    glBindFramebuffer(GL_FRAMEBUFFER, context.getFBOId());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target->getTexID(), 0);
    glViewport(0, 0, 1, 1);
    glRectf(-1, -1, 1, 1);
    Rgba pixel{};
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_FLOAT, pixel.data());
    return pixel;
}

TEST(OpenGL, TheBuiltInShadersDrawOffScreen) {
    OSGLContext context;
    const ScopedGLContext bound(context);
    OSGLContext::checkOpenGLVersion();
    const std::pair<const char*, Rgba> original = {"originalImageTex", {0, 4, 8, 1}};
    const std::pair<const char*, Rgba> output = {"outputImageTex", {4, 0, -8, 5}};

    const GLShaderPtr fill = context.getOrCreateFillShader();
    fill->bind();
    EXPECT_TRUE(fill->setUniform("fillColor", Rgba{.25f, 2, -1, 1}));
    EXPECT_FALSE(fill->setUniform("missing", 1));
    EXPECT_THAT(draw(context, *fill, {}), ElementsAre(.25f, 2, -1, 1));

    const GLShaderPtr mix = context.getOrCreateMaskMixShader(true);
    mix->bind();
    mix->setUniform("mixValue", .5f);
    EXPECT_THAT(draw(context, *mix, {original, output, {"maskImageTex", {1, 1, 1, .5f}}}), ElementsAre(1, 3, 4, 2));

    context.getOrCreateCopyUnprocessedChannelsShader(false, true, true, false);
    const GLShaderPtr copy = context.getOrCreateCopyUnprocessedChannelsShader(true, false, true, false);
    copy->bind();
    EXPECT_THAT(draw(context, *copy, {original, output}), ElementsAre(4, 4, -8, 1));

    EXPECT_THAT([] { buildFragmentProgram("void main() { nonsense = 1; }"); },
                testing::ThrowsMessage<std::runtime_error>(testing::HasSubstr("nonsense")));
}

TEST(OpenGL, APartialUploadIntoNewStorageLandsOnItsRegion) {
    OSGLContext context;
    const ScopedGLContext bound(context);
    const auto texture = makeTexture(kOnePixel, nullptr);
    const Rgba part = {1, 2, 3, 4};
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, context.getPBOId());
    glBufferData(GL_PIXEL_UNPACK_BUFFER, sizeof part, part.data(), GL_STREAM_DRAW);
    texture->fillOrAllocateTexture({10, 20, 12, 22, 1, 1.}, {11, 21, 12, 22}, true, nullptr);

    Rgba pixels[4] = {};
    glBindTexture(GL_TEXTURE_2D, texture->getTexID());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, pixels);
    EXPECT_EQ(pixels[3], part);
    EXPECT_EQ(glGetError(), GLenum{GL_NO_ERROR});
}

TEST(OpenGL, OtherThreadsWaitUntilTheLastBindingEnds) {
    OSGLContext context;
    const auto render = std::make_shared<AbortableRenderInfo>();
    context.setContextCurrent(render);
    context.setContextCurrent(render);
    auto other = std::async(std::launch::async, [&] {
        const ScopedGLContext bound(context, render);
        return OSGLContext::getMaxTextureSize();
    });
    context.unsetCurrentContext(render);
    context.unsetCurrentContext(std::make_shared<AbortableRenderInfo>());
    EXPECT_EQ(other.wait_for(50ms), std::future_status::timeout);
    context.unsetCurrentContext(render);
    EXPECT_GT(other.get(), 0);
}

TEST(OpenGL, ListingRenderersLeavesTheCallersContextCurrent) {
    OSGLContext context;
    const ScopedGLContext bound(context);
    const auto texture = makeTexture(kOnePixel, nullptr);
    std::list<OpenGLRendererInfo> renderers;
    OSGLContext::getGPUInfos(renderers);
    ASSERT_FALSE(renderers.empty());
    EXPECT_NE(renderers.front().rendererString, "unknown");
    EXPECT_TRUE(glIsTexture(texture->getTexID()));
    EXPECT_THROW(OSGLContext({}, nullptr, 2, 0, GLRendererID{999}), std::runtime_error);
}

TEST(OpenGLDeathTest, AMachineWithoutADriverHasNoRenderers) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto countRenderers = [] {
        setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/missing.json", 1);
        std::list<OpenGLRendererInfo> renderers;
        OSGLContext::getGPUInfos(renderers);
        return static_cast<int>(renderers.size());
    };
    EXPECT_EXIT(std::exit(countRenderers()), testing::ExitedWithCode(0), "");
}

TEST(GPUContextPool, HandsOutItsContextsInTurn) {
    GPUContextPool::Preferences preferences{false, {}, 2};
    GPUContextPool pool([&] { return preferences; });
    EXPECT_EQ(pool.attachGLContextToRender(true), nullptr);

    preferences.isRenderingEnabled = true;
    const auto first = pool.attachGLContextToRender(true);
    const auto second = pool.attachGLContextToRender(true);
    EXPECT_NE(first, second);
    EXPECT_EQ(pool.attachGLContextToRender(true), first);
    EXPECT_EQ(pool.attachGLContextToRender(true), second);

    preferences.maxContexts = 0;
    EXPECT_EQ(pool.attachGLContextToRender(true), first);
    EXPECT_EQ(pool.attachGLContextToRender(true), first);
    pool.clear();
    EXPECT_GT(pool.getCurrentOpenGLRendererMaxTextureSize(), 0);
    EXPECT_NE(pool.attachGLContextToRender(true), first);
}

TEST(PlatformChoices, AMissingBufferOutweighsColourDepth) {
    std::vector<FramebufferConfig> configs(4);
    configs[0].doublebuffer = true;
    configs[1].stencilBits = 0;
    configs[2].redBits = configs[3].redBits = 16;
    EXPECT_EQ(chooseFBConfig({}, configs, 4), &configs[2]);
    EXPECT_THROW(chooseFBConfig({}, configs, 1), std::logic_error);
    EXPECT_THROW(chooseFBConfig({}, configs, 5), std::logic_error);

    EXPECT_FALSE(stringInExtensionString("GL_a", "GL_ab xGL_a"));
    EXPECT_TRUE(stringInExtensionString("GL_a", "GL_ab GL_a"));
}

}  // namespace
}  // namespace Ombrix
