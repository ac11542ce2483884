/*
 * Fills, pastes and mixes pixels in textures, either on the graphics card or in memory. The
 * operations on a target first clip the area to its bounds. A ShaderPass binds the shader, copies
 * the inputs into textures of exactly that area and then draws one quad into the target. Layouts
 * that the shaders do not handle are read back, changed by the in-memory counterpart and uploaded
 * again. Image coordinates become texel offsets by subtracting the lower corner of the bounds.
 */
#include "engine/image/gl/TextureOps.h"

#include "engine/base/gl/OSGLContext.h"
#include "engine/base/gl/OpenGL.h"
#include "engine/cache/FloatTexture.h"
#include "engine/image/gl/GLScopes.h"
#include "engine/image/ops/ChannelCopy.h"
#include "engine/image/ops/Convert.h"

namespace Ombrix {
namespace {

constexpr int kRGBA = 4;

/// Float pixels with the texture's channel count.
PixelBuffer readBack(const TextureView& src, const RectI& roi) {
    const RectI area = roi.intersected(src.bounds);
    PixelBuffer texels(area, kRGBA, eImageBitDepthFloat);
    if (!area.isNull()) {
        const NeutralGLState state;
        const TextureFramebuffer framebuffer(src.id, src.target);
        // Texels count from (0, 0), so an area from x = 12 in a texture with bounds from 10 is
        // read at 2. Rows of 16-byte texels fit every pack alignment, so glReadPixels adds no
        // padding.
        glReadPixels(area.x1 - src.bounds.x1, area.y1 - src.bounds.y1, area.width(), area.height(), GL_RGBA, GL_FLOAT,
                     texels.view().data);
    }
    if (src.channels == kRGBA) return texels;
    PixelBuffer pixels(area, src.channels, eImageBitDepthFloat);
    convertPixels(texels.view(), pixels.view(), area);
    return pixels;
}

void uploadTexels(const ConstPixelView& texels, const TextureView& dst, const RectI& roi) {
    const RectI area = roi.intersected(texels.bounds).intersected(dst.bounds);
    if (area.isNull()) return;
    const NeutralGLState state;
    glBindTexture(dst.target, dst.id);
    // Rows of `texels` may be wider than the area: at a width of 100, an area 20 wide takes 20
    // texels and steps over the other 80. The state scope restores the setting.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, texels.bounds.width());
    glTexSubImage2D(dst.target, 0, area.x1 - dst.bounds.x1, area.y1 - dst.bounds.y1, area.width(), area.height(),
                    GL_RGBA, GL_FLOAT, texels.at(area.x1, area.y1));
}

void upload(ConstPixelView src, const TextureView& dst, const RectI& area) {
    // First to the channels that the texture stands for, then to its texels.
    PixelBuffer converted;
    for (const int channels : {dst.channels, kRGBA}) {
        if (src.channels == channels && src.depth == eImageBitDepthFloat) continue;
        // A 3-channel byte source for a 1-channel texture becomes 1-channel float, then RGBA
        // float; an RGBA float source for a 4-channel texture is uploaded as it is. `src` may
        // point into `converted`, which is replaced only once the new copy is complete.
        converted = convertedCopy(src, area, channels, eImageBitDepthFloat);
        src = converted.view();
    }
    uploadTexels(src, dst, area);
}

void copyTexels(const TextureView& src, const TextureView& dst, const RectI& roi) {
    const RectI area = roi.intersected(src.bounds).intersected(dst.bounds);
    if (area.isNull()) return;
    const NeutralGLState state;
    const TextureFramebuffer framebuffer(src.id, src.target);
    glBindTexture(dst.target, dst.id);
    glCopyTexSubImage2D(dst.target, 0, area.x1 - dst.bounds.x1, area.y1 - dst.bounds.y1, area.x1 - src.bounds.x1,
                        area.y1 - src.bounds.y1, area.width(), area.height());
}

int channelsOf(const ImageSource& source) {
    return source.texture ? source.texture->channels : source.pixels.channels;
}

/// For the layouts that the shaders do not know.
template <typename Kernel>
void runInMemory(const TextureView& dst, const RectI& area, Kernel kernel) {
    const PixelBuffer pixels = readBack(dst, area);
    kernel(pixels.view());
    upload(pixels.view(), dst, area);
}

/// One draw of a shader over an area of a texture. The shader samples copies that cover exactly that area, so all
/// share one set of coordinates, and none is the texture being drawn into.
class ShaderPass {
public:
    ShaderPass(GLShaderPtr shader, const TextureView& dst, const RectI& area)
        : _shader(std::move(shader)), _dst(dst), _area(area) {
        _shader->bind();
    }

    GLShader& shader() const { return *_shader; }

    /// The copy is 0 where `source` has no pixel. It is left bound to the active texture unit.
    void addInput(const char* samplerName, const ImageSource& source) {
        const int unit = static_cast<int>(_inputs.size());
        glActiveTexture(GL_TEXTURE0 + unit);
        const Texture& input = *_inputs.emplace_back(makeFloatTexture(_area, GL_TEXTURE_2D));
        // With the source's own channel count, a texture source takes the direct texel copy in
        // pasteIntoTexture, without a trip through memory.
        const TextureView copy{input.getTexID(), GL_TEXTURE_2D, _area, channelsOf(source)};
        {
            const TextureFramebuffer framebuffer(copy.id, copy.target);
            glClearColor(0.f, 0.f, 0.f, 0.f);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        pasteIntoTexture(source, copy, _area);

        // The paste restores the bindings it found, so the copy is bound here, after it. Copy and
        // quad match texel for texel, so GL_NEAREST reads exact values.
        glBindTexture(GL_TEXTURE_2D, copy.id);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        _shader->setUniform(samplerName, unit);
    }

    void draw() const {
        const TextureFramebuffer framebuffer(_dst.id, _dst.target);
        drawQuad(_area, _dst.bounds, _area);
    }

private:
    // Declared first, so it records the caller's program before the shader is bound, and restores
    // the state after the input textures are gone.
    const NeutralGLState _state;
    const GLShaderPtr _shader;
    const TextureView _dst;
    const RectI _area;
    std::vector<std::unique_ptr<Texture>> _inputs;
};

}  // namespace

// `_readBack` is declared before `_view` and so is ready when the view is taken from it. Pixels
// already in memory are not copied and must outlive this object.
SourcePixels::SourcePixels(const ImageSource& source, const RectI& roi)
    : _readBack(source.texture ? readBack(*source.texture, roi) : PixelBuffer()),
      _view(source.texture ? _readBack.view() : source.pixels) {}

void fillTexture(OSGLContext& context, const TextureView& dst, const RectI& roi, const RGBAColor& color) {
    const RectI area = roi.intersected(dst.bounds);
    if (area.isNull()) return;
    const ShaderPass pass(context.getOrCreateFillShader(), dst, area);
    pass.shader().setUniform("fillColor", color);
    pass.draw();
}

void pasteIntoTexture(const ImageSource& src, const TextureView& dst, const RectI& roi) {
    const RectI area = roi.intersected(dst.bounds);
    if (src.texture && src.texture->channels == dst.channels) {
        copyTexels(*src.texture, dst, area);
    } else {
        // The temporary SourcePixels lives until upload returns, which keeps its view valid.
        upload(SourcePixels(src, area).view(), dst, area);
    }
}

void maskMixTexture(OSGLContext& context, const ImageSource& original, const ImageSource& mask, const TextureView& dst,
                    const RectI& roi, const MixWeight& weight) {
    const RectI area = roi.intersected(dst.bounds);
    if (area.isNull()) return;
    // A mask in use that is inverted, or differing channel counts such as an RGB original for an
    // RGBA target, go through memory.
    if (channelsOf(original) != dst.channels || (weight.masked && weight.maskInverted)) {
        runInMemory(dst, area, [&](const PixelView& pixels) {
            maskMixPixels(SourcePixels(original, area).view(), SourcePixels(mask, area).view(), pixels, area, weight);
        });
        return;
    }

    ShaderPass pass(context.getOrCreateMaskMixShader(weight.masked), dst, area);
    pass.addInput("outputImageTex", {{}, dst});
    pass.addInput("originalImageTex", original);
    if (weight.masked) {
        // Added last, so that the mask's copy is still bound for the swizzle below, which thus
        // leaves the caller's texture alone. A 1-channel mask already has its value in alpha.
        pass.addInput("maskImageTex", mask);
        // The shader reads alpha, and a mask's value is its first channel.
        if (channelsOf(mask) > 1) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_RED);
    }
    pass.shader().setUniform("mixValue", weight.mix);
    pass.draw();
}

void copyUnprocessedChannelsToTexture(OSGLContext& context, const ImageSource& original, const TextureView& dst,
                                      const RectI& roi, std::bitset<4> processed) {
    const RectI area = roi.intersected(dst.bounds);
    if (area.isNull()) return;
    if (channelsOf(original) != dst.channels) {
        runInMemory(dst, area, [&](const PixelView& pixels) {
            copyUnprocessedChannels(SourcePixels(original, area).view(), pixels, area, processed);
        });
        return;
    }

    ShaderPass pass(
        context.getOrCreateCopyUnprocessedChannelsShader(processed[0], processed[1], processed[2], processed[3]), dst,
        area);
    pass.addInput("outputImageTex", {{}, dst});
    pass.addInput("originalImageTex", original);
    pass.draw();
}

void drawQuad(const RectI& area, const RectI& targetBounds, const RectI& textureBounds) {
    if (area.isNull() || textureBounds.isNull()) return;
    // An area of x 10 to 20 in a target that starts at 8 gets a viewport from 2, 10 wide. The
    // projection maps the same 10 units onto it, so one unit covers one texel.
    glViewport(area.x1 - targetBounds.x1, area.y1 - targetBounds.y1, area.width(), area.height());
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(area.x1, area.x2, area.y1, area.y2, -10. * area.height(), 10. * area.height());
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    // Held as doubles, so the divisions below keep fractions: x = 10 in texture bounds 0 to 40
    // gives 0.25, where integers would give 0.
    const std::pair<double, double> corners[] = {
        {area.x1, area.y1}, {area.x2, area.y1}, {area.x2, area.y2}, {area.x1, area.y2}};
    glBegin(GL_POLYGON);
    for (const auto& [x, y] : corners) {
        glTexCoord2d((x - textureBounds.x1) / textureBounds.width(), (y - textureBounds.y1) / textureBounds.height());
        glVertex2d(x, y);
    }
    glEnd();
}

}  // namespace Ombrix
