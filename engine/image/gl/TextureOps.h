#pragma once

// The pixel operations on textures. Each gives the result of its counterpart in engine/image/ops, needs the
// textures' context to be current, and leaves the OpenGL state as it found it.

#include <bitset>
#include <optional>

#include "engine/image/ops/Fill.h"
#include "engine/image/ops/MaskMix.h"
#include "engine/image/ops/PixelBuffer.h"

namespace Ombrix {

class OSGLContext;

/// An RGBA float texture that stands for `channels` channels: the leading ones, or alpha when there is only one.
struct TextureView {
    unsigned id;
    unsigned target;
    RectI bounds;
    int channels;
};

/// The pixels of an image, wherever they are.
struct ImageSource {
    ConstPixelView pixels;
    std::optional<TextureView> texture;
};

/// A source in memory: itself, or `roi` of its texture read back.
class SourcePixels {
public:
    SourcePixels(const ImageSource& source, const RectI& roi);
    const ConstPixelView& view() const { return _view; }

private:
    const PixelBuffer _readBack;
    const ConstPixelView _view;
};

void fillTexture(OSGLContext& context, const TextureView& dst, const RectI& roi, const RGBAColor& color);

void pasteIntoTexture(const ImageSource& src, const TextureView& dst, const RectI& roi);

void maskMixTexture(OSGLContext& context, const ImageSource& original, const ImageSource& mask, const TextureView& dst,
                    const RectI& roi, const MixWeight& weight);

void copyUnprocessedChannelsToTexture(OSGLContext& context, const ImageSource& original, const TextureView& dst,
                                      const RectI& roi, std::bitset<4> processed);

/// Draws `area` into the bound framebuffer, which covers `targetBounds`, with texture coordinates that run from 0
/// to 1 over `textureBounds`. Sets the viewport and the matrices.
void drawQuad(const RectI& area, const RectI& targetBounds, const RectI& textureBounds);

}  // namespace Ombrix
