/*
 * Runs the same image operations on images in memory and on textures, and requires equal samples
 * from both. The result in memory is the reference; inputs and destinations are uploaded into
 * float textures, and the outcome is read back into memory before it is compared. The fixture
 * holds one GL context, current for the whole test, which is handed to each operation that touches
 * a texture.
 */
#include <gmock/gmock.h>

#include <cstring>

#include "engine/base/gl/OSGLContext.h"
#include "engine/base/gl/OpenGL.h"
#include "engine/image/ops/Convert.h"
#include "tests/engine/image/TestImages.h"

namespace Ombrix::Test {
namespace {

// The rectangles overlap only in part, so one run meets several cases at once: column -5 is
// outside the region of interest, column -4 is inside it but outside the original, and column 5 is
// inside both but outside the mask.
constexpr RectI kBounds(-5, -3, 8, 6), kOriginalBounds(-2, -9, 20, 4), kMaskBounds(-9, -1, 5, 9), kRoI(-4, -20, 30, 5);

class TextureImage : public testing::Test {
protected:
    using Operation = std::function<void(Image& dst, const ImagePtr& original, const ImagePtr& mask)>;

    ImagePtr uploaded(const ImagePtr& image) const {
        // The texture is float whatever the depth of the source, so integer and half samples are
        // converted on the way up and again on the way back.
        const ImagePtr texture =
            blankImage(image->getBounds(), image->getComponentsCount(), kFloat, 0, eStorageModeTexture);
        texture->pasteFrom(*image, kEverywhere, false, _context);
        return texture;
    }

    Samples readBack(const ImagePtr& image, ImageBitDepthEnum depth = kFloat) const {
        const ImagePtr copy = blankImage(image->getBounds(), image->getComponentsCount(), depth);
        copy->pasteFrom(*image, kEverywhere, false, _context);
        return samplesOf(copy);
    }

    /// For every pair of layouts, with the destination, the inputs or both on the GPU.
    void expectTheResultOfTheCpu(const Operation& operation) const {
        for (int layouts = 0; layouts < 16; ++layouts) {
            // The number encodes both channel counts: 6 gives 2 channels in the destination and 3
            // in the inputs.
            const int channels = layouts / 4 + 1, inputChannels = layouts % 4 + 1;
            const ImagePtr original = noiseImage(kOriginalBounds, inputChannels, kFloat, 2);
            // Quarters multiplied by whole numbers up to 251 are exact in floats, which lets the
            // results be compared without a tolerance.
            const ImagePtr mask = imageOf(kMaskBounds, inputChannels, kFloat, {0, .25, 1, .5, .75});
            const ImagePtr expected = noiseImage(kBounds, channels, kFloat, 1);
            operation(*expected, original, mask);

            // The pair with nothing on the GPU is left out because it is how the expected image
            // was made.
            for (const auto& [dstOnGpu, inputsOnGpu] : {std::pair{true, true}, {true, false}, {false, true}}) {
                // The operation writes into its destination, so each run starts again from the
                // same noise.
                ImagePtr dst = noiseImage(kBounds, channels, kFloat, 1);
                if (dstOnGpu) dst = uploaded(dst);
                operation(*dst, inputsOnGpu ? uploaded(original) : original, inputsOnGpu ? uploaded(mask) : mask);
                ASSERT_EQ(readBack(dst), samplesOf(expected))
                    << inputChannels << " into " << channels << ", on the GPU: " << dstOnGpu << inputsOnGpu;
            }
        }
        // GL holds an error until it is read, so one check at the end covers the loop as long as
        // nothing in between reads it.
        EXPECT_EQ(glGetError(), GLenum{GL_NO_ERROR});
    }

    // Declared before _current, which is built from it and must be destroyed first.
    const OSGLContextPtr _context = std::make_shared<OSGLContext>();
    const ScopedGLContext _current{*_context};
};

TEST_F(TextureImage, IntegerPixelsSurviveTheRoundTrip) {
    for (const ImageBitDepthEnum depth : {kByte, kShort}) {
        const ImagePtr image = noiseImage(kBounds, 3, depth, 1), texture = uploaded(image);
        EXPECT_EQ(readBack(texture, depth), samplesOf(image));
        // The pixel lies within the bounds, yet a texture has no address in memory to give. This
        // is why samples are compared through readBack.
        EXPECT_EQ(texture->pixelAt(0, 0), nullptr);
        // The bounds are 13 by 9 pixels, which makes 1989 bytes. The 16 is more than the 12 bytes
        // that three floats would take.
        EXPECT_EQ(texture->getSize(), 13u * 9 * (16 + 1));
    }
}

TEST_F(TextureImage, HalfFloatPixelsSurviveTheRoundTrip) {
    for (const int channels : {1, 3, 4}) {
        // Whole numbers up to 251 are exact in half floats.
        const ImagePtr floats = noiseImage(kBounds, channels, kFloat, 1);
        const ImagePtr halfs = blankImage(kBounds, channels, eImageBitDepthHalf);
        const auto* from = reinterpret_cast<const float*>(floats->data());
        auto* to = reinterpret_cast<std::uint16_t*>(halfs->data());
        const std::size_t samples = static_cast<std::size_t>(kBounds.area()) * channels;
        for (std::size_t i = 0; i < samples; ++i) to[i] = floatToHalf(from[i]);

        const ImagePtr texture = uploaded(halfs);
        EXPECT_EQ(readBack(texture), samplesOf(floats)) << channels;
        const ImagePtr back = blankImage(kBounds, channels, eImageBitDepthHalf);
        back->pasteFrom(*texture, kEverywhere, false, _context);
        // Compares the stored bits, where samplesOf would compare values already converted to
        // float.
        EXPECT_EQ(std::memcmp(back->data(), halfs->data(), samples * sizeof(std::uint16_t)), 0) << channels;
    }
}

TEST_F(TextureImage, FillAndPaste) {
    expectTheResultOfTheCpu([this](Image& dst, const ImagePtr& original, const ImagePtr&) {
        // Both filled rectangles reach past the bounds, and 2 and -1 would show any clamping to
        // the range 0 to 1. The paste ends below row 4, so the zeroed corner and the upper rows of
        // the fill remain to be compared.
        dst.fill({-9, 3, 2, 30}, 2, -1, .25, .5, _context);
        dst.fillZero({6, 4, 30, 30}, _context);
        dst.pasteFrom(*original, kRoI, false, _context);
    });
}

TEST_F(TextureImage, MaskAndMix) {
    for (const auto& flags : {std::pair{false, false}, {true, false}, {true, true}}) {
        expectTheResultOfTheCpu([&](Image& dst, const ImagePtr& original, const ImagePtr& mask) {
            dst.applyMaskMix(kRoI, mask.get(), original.get(), flags.first, flags.second, .5, _context);
        });
    }
    expectTheResultOfTheCpu([&](Image& dst, const ImagePtr& original, const ImagePtr&) {
        // The first flag is set although there is no mask, a case that both paths must treat
        // alike.
        dst.applyMaskMix(kRoI, nullptr, original.get(), true, false, .5, _context);
    });
}

TEST_F(TextureImage, ChannelCopy) {
    expectTheResultOfTheCpu([this](Image& dst, const ImagePtr& original, const ImagePtr&) {
        dst.copyUnProcessedChannels(kRoI, kPremult, kPremult, 0b0110, original, true, _context);
        // The bits are the complement of those above, and this time there is no original. The area
        // is only 2 by 2 pixels, so the result of the first call stays visible around it.
        dst.copyUnProcessedChannels({0, 0, 2, 2}, kPremult, kPremult, 0b1001, nullptr, true, _context);
    });
}

TEST_F(TextureImage, APlugInsDrawingStateIsNeitherObeyedNorLost) {
    const ImagePtr texture = uploaded(imageOf(kBounds, 4, kFloat, {3}));
    glBindFramebuffer(GL_FRAMEBUFFER, _context->getFBOId());
    glEnable(GL_SCISSOR_TEST);
    // If the fill obeyed this one-pixel scissor, the other pixels would keep their 3.
    glScissor(0, 0, 1, 1);
    texture->fill(kEverywhere, 1, 1, 1, 1, _context);
    EXPECT_THAT(readBack(texture), testing::Each(1));

    GLint framebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    EXPECT_EQ(static_cast<unsigned>(framebuffer), _context->getFBOId());
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
}

TEST_F(TextureImage, WhatCannotBeDoneThrows) {
    EXPECT_THROW(uploaded(imageOf(kBounds, 4, kFloat, {3}))->fillZero(kBounds), std::runtime_error);
    // The row needs only 16 MiB of float samples, but 1048576 pixels is wider than the textures GL
    // implementations commonly accept.
    EXPECT_THROW(blankImage({0, 0, 1 << 20, 1}, 4, kFloat, 0, eStorageModeTexture), std::bad_alloc);
}

}  // namespace
}  // namespace Ombrix::Test
