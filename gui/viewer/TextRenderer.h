#pragma once

#include <QString>
#include <memory>

class QColor;
class QFont;

namespace Ombrix {

/// Draws strings into the current OpenGL context with the fixed-function pipeline. Each character is rasterised once
/// per font and context and packed into 256 × 256 glyph textures; a string is then one textured quad per character
/// (a character beyond the basic plane is one glyph), drawn in one batch per run of glyphs that share a texture.
/// Glyph caches are kept per OpenGL context, so one renderer may draw into several widgets' contexts.
///
/// Each OpenGL widget that writes text owns one renderer. Its textures are released with the context that holds
/// them current: on `clear`, on destruction, or when that context goes. Main thread.
class TextRenderer {
public:
    TextRenderer();
    ~TextRenderer();
    TextRenderer(const TextRenderer&) = delete;
    TextRenderer& operator=(const TextRenderer&) = delete;

    /// Draws `text` with the lower left corner of its first character cell at (x, y) of the current projection,
    /// after alignment (`flags`: Qt::AlignRight, AlignHCenter, AlignVCenter, and AlignTop with AlignBottom or
    /// AlignVCenter). `scalex` and `scaley` are the projection's size of one glyph pixel. Needs a current context;
    /// without one it draws nothing.
    void renderText(float x, float y, float scalex, float scaley, const QString& text, const QColor& color,
                    const QFont& font, int flags = 0) const;

    /// Releases every glyph texture, making each owning context current for it, then the caller's again.
    void clear();

    /// Glyph textures made so far for `font` in the current context (0 when none). For tests.
    int textureCount(const QFont& font) const;
    /// Glyphs rasterised so far for `font` in the current context. For tests.
    int glyphCount(const QFont& font) const;

    struct Implementation;

private:
    std::unique_ptr<Implementation> _imp;
};

/// Where the next glyph of `width` × `height` texels goes in a `size` × `size` texture packed in rows: from
/// (xOffset, yOffset), wrapping to a new row (which starts at column 1) or to a new texture (whose first row is
/// row 1) when the glyph does not fit. `newTexture` tells whether a new texture is needed before placing it;
/// `fits` is false for a glyph larger than a whole texture, which is not placed.
struct GlyphPlacement {
    int x = 0;
    int y = 0;
    bool newTexture = false;
    bool fits = true;
};
GlyphPlacement placeGlyph(int xOffset, int yOffset, int width, int height, int size = 256);

}  // namespace Ombrix
