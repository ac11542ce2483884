/*
 * Text is drawn by looking up the current context's cache, then the font's entry in it, then one
 * glyph per code point, rasterising and uploading those not met before. All glyphs of a string are
 * gathered first, then drawn as textured quads whose positions follow from the glyph widths.
 * Packing state lives in the font entry: placeGlyph computes a spot from the stored offsets, and
 * the glyph lookup writes back where the next one starts. Texture names mean something only in the
 * context that made them, so they are deleted with that context current.
 */
#include "engine/base/gl/OpenGL.h"

#include "gui/viewer/TextRenderer.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QGLWidget>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QPainter>
#include <QPointer>
#include <list>
#include <map>
#include <vector>

namespace Ombrix {

namespace {

constexpr int kTextureSize = 256;

// Texture 0 marks a glyph that cannot be drawn; its width still counts, so the characters after it
// keep their place. The tex fields are fractions of the texture's side.
struct GlyphEntry {
    GLuint texture = 0;
    int width = 0;
    int height = 0;
    float texLeft = 0, texRight = 0, texBottom = 0, texTop = 0;
};

/// The glyphs of one font in one context.
struct FontEntry {
    explicit FontEntry(const QFont& f) : font(f), fontMetrics(f) {}
    QFont font;
    QFontMetrics fontMetrics;
    /// By code point: a character beyond the basic plane is one glyph, not two halves.
    QHash<uint, GlyphEntry> glyphs;
    // Only the last texture is still being filled, and the two offsets below refer to it.
    std::vector<GLuint> textures;
    int xOffset = 0;
    int yOffset = 0;
};

/// Makes `context` current for the scope (on its own surface, or on an offscreen one when it has none), then the
/// previous context again.
class ContextScope {
public:
    // Does nothing when the context is already current, so release can run inside the caller's own
    // drawing setup without disturbing it.
    explicit ContextScope(QOpenGLContext* context) : _context(context) {
        _previous = QOpenGLContext::currentContext();
        _previousSurface = _previous ? _previous->surface() : nullptr;
        if (_previous == context) {
            _ok = true;
            return;
        }
        QSurface* surface = context->surface();
        // A context that is not current reports no surface, so a temporary one is made in the
        // context's own format, which makeCurrent needs to be compatible.
        if (!surface) {
            _offscreen = std::make_unique<QOffscreenSurface>();
            _offscreen->setFormat(context->format());
            _offscreen->create();
            surface = _offscreen.get();
        }
        _ok = context->makeCurrent(surface);
        // Set even when makeCurrent failed, so the destructor still puts the previous context
        // back.
        _switched = true;
    }
    ~ContextScope() {
        if (!_switched) return;
        if (_previous && _previousSurface) {
            _previous->makeCurrent(_previousSurface);
        } else {
            _context->doneCurrent();
        }
    }
    bool ok() const { return _ok; }

private:
    QOpenGLContext* _context;
    QOpenGLContext* _previous = nullptr;
    QSurface* _previousSurface = nullptr;
    // Destroyed after the destructor's body has run, so the surface outlives the switch away from
    // it.
    std::unique_ptr<QOffscreenSurface> _offscreen;
    bool _ok = false;
    bool _switched = false;
};

struct FontLess {
    bool operator()(const QFont& a, const QFont& b) const { return a < b; }
};

}  // namespace

GlyphPlacement placeGlyph(int xOffset, int yOffset, int width, int height, int size) {
    GlyphPlacement p;
    // The limit is size - 1 because a wrapped glyph starts at column 1 or row 1: in 256 texels,
    // 255 is the largest that still ends inside.
    if (width > size - 1 || height > size - 1) {
        p.fits = false;
        return p;
    }
    p.x = xOffset;
    p.y = yOffset;
    // For a 10 by 16 glyph at (250, 20), 250 + 10 passes 256, so it goes to (1, 36). From (250,
    // 230) the new row would be 246, and 246 + 16 passes 256, so it goes to (1, 1) of a new
    // texture. Stepping down by this glyph's own height is enough because all glyphs of a font
    // entry share one height.
    if (p.x + width > size) {
        p.x = 1;
        p.y += height;
    }
    if (p.y + height > size) {
        p.newTexture = true;
        p.x = 1;
        p.y = 1;
    }
    return p;
}

/// The glyph caches of one context; they die with it.
struct ContextCache {
    QPointer<QOpenGLContext> context;
    QMetaObject::Connection goingConnection;
    std::map<QFont, std::unique_ptr<FontEntry>, FontLess> fonts;
};

struct TextRenderer::Implementation {
    // The key is a plain pointer, so an entry must be erased before its context's address can be
    // reused; the connection made in fontEntry sees to that.
    std::map<QOpenGLContext*, ContextCache> caches;
    /// The glyphs of the string being drawn, kept between strings so that drawing allocates nothing.
    std::vector<GlyphEntry> drawn;

    /// Deletes the textures of one context's caches with that context current. A context already gone took its
    /// textures with it; nothing is deleted in any other context.
    void release(QOpenGLContext* key) {
        auto it = caches.find(key);
        if (it == caches.end()) return;
        // The connected lambda holds this object's address, so it must not outlive the entry.
        QObject::disconnect(it->second.goingConnection);
        QOpenGLContext* context = it->second.context.data();
        if (context && context->isValid()) {
            ContextScope scope(context);
            if (scope.ok()) {
                for (auto& [font, entry] : it->second.fonts) {
                    for (GLuint name : entry->textures) glDeleteTextures(1, &name);
                }
            }
        }
        caches.erase(it);
    }

    // Finds the entry for the font in the current context. With create false it changes nothing,
    // which lets the counting methods ask without leaving empty caches behind; null then means
    // nothing has been drawn yet.
    FontEntry* fontEntry(const QFont& font, bool create) {
        QOpenGLContext* context = QOpenGLContext::currentContext();
        if (!context) return nullptr;
        auto it = caches.find(context);
        if (it == caches.end()) {
            if (!create) return nullptr;
            ContextCache& cache = caches[context];
            cache.context = context;
            // The connection is direct so that release runs while the context still exists and can
            // be made current to delete its textures.
            cache.goingConnection = QObject::connect(context, &QOpenGLContext::aboutToBeDestroyed, context,
                                                     [this, context] { release(context); }, Qt::DirectConnection);
            it = caches.find(context);
        }
        auto f = it->second.fonts.find(font);
        if (f == it->second.fonts.end()) {
            if (!create) return nullptr;
            f = it->second.fonts.emplace(font, std::make_unique<FontEntry>(font)).first;
        }
        return f->second.get();
    }

    static void newTexture(FontEntry* entry) {
        GLint saved = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &saved);
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        // The whole texture starts transparent, since linear filtering at a glyph's edge can also
        // read texels no glyph has written.
        QImage image(kTextureSize, kTextureSize, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        image = QGLWidget::convertToGLFormat(image);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTextureSize, kTextureSize, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     image.constBits());
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(saved));
        entry->textures.push_back(name);
    }

    /// The glyph of one code point; one larger than a whole texture has none (texture 0).
    static const GlyphEntry* glyph(FontEntry* entry, uint codePoint) {
        auto found = entry->glyphs.constFind(codePoint);
        if (found != entry->glyphs.constEnd()) return &found.value();
        const QString character = QString::fromUcs4(&codePoint, 1);
        GlyphEntry g;
        g.width = entry->fontMetrics.horizontalAdvance(character);
        g.height = entry->fontMetrics.height();
        const GlyphPlacement place = placeGlyph(entry->xOffset, entry->yOffset, g.width, g.height, kTextureSize);
        // The oversized glyph is cached too, so it is measured once, and the packing offsets stay
        // as they were.
        if (!place.fits) {
            g.texture = 0;
            return &entry->glyphs.insert(codePoint, g).value();
        }
        // The empty test is needed for the first glyph of a font: placed from (0, 0) it fits, so
        // placeGlyph asks for no new texture though none exists.
        if (entry->textures.empty() || place.newTexture) newTexture(entry);
        g.texture = entry->textures.back();
        // A character with no advance has no pixels to upload, but still gets an entry.
        if (g.width > 0 && g.height > 0) {
            QImage image(g.width, g.height, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            {
                QPainter painter(&image);
                painter.setRenderHint(QPainter::TextAntialiasing);
                painter.setFont(entry->font);
                // White texels take on the colour set in renderText, under the default modulating
                // texture environment, so one cached glyph serves all colours.
                painter.setPen(Qt::white);
                painter.drawText(0, entry->fontMetrics.ascent(), character);
            }
            // The conversion also flips the image, so its first row is the bottom of the glyph and
            // texBottom belongs to the lower edge of the quad.
            image = QGLWidget::convertToGLFormat(image);
            GLint saved = 0;
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &saved);
            glBindTexture(GL_TEXTURE_2D, g.texture);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            glTexSubImage2D(GL_TEXTURE_2D, 0, place.x, place.y, g.width, g.height, GL_RGBA, GL_UNSIGNED_BYTE,
                            image.constBits());
            glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(saved));
        }
        const float s = kTextureSize;
        // A glyph 10 wide at column 1 spans 1/256 to 11/256.
        g.texLeft = place.x / s;
        g.texRight = (place.x + g.width) / s;
        g.texBottom = place.y / s;
        g.texTop = (place.y + g.height) / s;
        entry->xOffset = place.x + g.width;
        entry->yOffset = place.y;
        return &entry->glyphs.insert(codePoint, g).value();
    }
};

TextRenderer::TextRenderer() : _imp(std::make_unique<Implementation>()) {}

// Clearing here also cuts the connections to the contexts, which would otherwise call into the
// freed implementation.
TextRenderer::~TextRenderer() { clear(); }

// The loop ends because release erases the entry even when its context can no longer be made
// current.
void TextRenderer::clear() {
    while (!_imp->caches.empty()) _imp->release(_imp->caches.begin()->first);
}

int TextRenderer::textureCount(const QFont& font) const {
    const FontEntry* entry = _imp->fontEntry(font, false);
    return entry ? static_cast<int>(entry->textures.size()) : 0;
}

int TextRenderer::glyphCount(const QFont& font) const {
    const FontEntry* entry = _imp->fontEntry(font, false);
    return entry ? entry->glyphs.size() : 0;
}

void TextRenderer::renderText(float x, float y, float scalex, float scaley, const QString& text, const QColor& color,
                              const QFont& font, int flags) const {
    FontEntry* entry = _imp->fontEntry(font, true);
    if (!entry) return;
    // Every glyph is found (and rasterised, which uploads into its texture) before any is drawn, since nothing may
    // be uploaded between glBegin and glEnd.
    std::vector<GlyphEntry>& glyphs = _imp->drawn;
    // Clearing keeps the vector's capacity for the next string.
    glyphs.clear();
    for (int i = 0; i < text.size(); ++i) {
        uint codePoint = text[i].unicode();
        // A surrogate without its partner falls through and is looked up as a code point of its
        // own.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        // The entry is copied, so later insertions into the hash cannot affect the gathered list.
        glyphs.push_back(*Implementation::glyph(entry, codePoint));
    }
    // Widths are in glyph pixels, hence the scale: a 40 pixel string at scalex 0.5 moves left by
    // 10 when centred and by 20 when right-aligned.
    if (flags & (Qt::AlignRight | Qt::AlignHCenter)) {
        int width = 0;
        for (const GlyphEntry& g : glyphs) width += g.width;
        if (flags & Qt::AlignHCenter) x -= 0.5f * scalex * width;
        if (flags & Qt::AlignRight) x -= width * scalex;
    }
    if (flags & (Qt::AlignBottom | Qt::AlignVCenter)) {
        const int height = entry->fontMetrics.height();
        if (flags & Qt::AlignVCenter) y += 0.5f * scaley * height;
        if (flags & Qt::AlignTop) y += height * scaley;
    }

    // The attribute groups pushed below do not include the texture binding, so it is saved by hand
    // and restored last.
    GLint savedTexture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &savedTexture);
    glPushAttrib(GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_TRANSFORM_BIT);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glTranslatef(x, y, 0);
    glColor4f(color.redF(), color.greenF(), color.blueF(), color.alphaF());
    // Each run of glyphs that share a texture is one batch of quads.
    float advance = 0;
    // With textures 1, 1, 0, 2 the first batch takes three glyphs, the third only moving the
    // advance, and the second batch takes the last. The inner loop accepts at least the glyph it
    // starts on, so the outer one always moves on.
    for (std::size_t i = 0; i < glyphs.size();) {
        const GLuint texture = glyphs[i].texture;
        if (texture == 0) {
            advance += glyphs[i++].width * scalex;
            continue;
        }
        glBindTexture(GL_TEXTURE_2D, texture);
        glBegin(GL_QUADS);
        for (; i < glyphs.size() && (glyphs[i].texture == texture || glyphs[i].texture == 0); ++i) {
            const GlyphEntry& g = glyphs[i];
            const float w = g.width * scalex;
            if (g.texture != 0) {
                const float h = g.height * scaley;
                glTexCoord2f(g.texLeft, g.texBottom);
                glVertex2f(advance, 0);
                glTexCoord2f(g.texRight, g.texBottom);
                glVertex2f(advance + w, 0);
                glTexCoord2f(g.texRight, g.texTop);
                glVertex2f(advance + w, h);
                glTexCoord2f(g.texLeft, g.texTop);
                glVertex2f(advance, h);
            }
            advance += w;
        }
        glEnd();
    }
    // The matrix is popped before the attributes, because glPopAttrib brings back the caller's
    // matrix mode and the pop would then act on that stack.
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(savedTexture));
}

}  // namespace Ombrix
