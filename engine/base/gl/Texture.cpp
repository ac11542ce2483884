/*
 * Owns one OpenGL texture name, gives it storage when its rectangle changes and uploads pixels
 * into it. `_rect` records what the storage was last made for, and the choice between new storage
 * and an update in place rests on it. Whole uploads can go in along with new storage; partial ones
 * need the storage made first.
 */
#include "engine/base/gl/Texture.h"

#include <utility>

#include "engine/base/gl/OpenGL.h"

namespace Ombrix {
namespace {

/// Binds a texture for an upload of tightly packed rows.
class UploadScope {
public:
    explicit UploadScope(const Texture& texture) : _target(texture.getTexTarget()) {
        glBindTexture(_target, texture.getTexID());
        // OpenGL's default alignment of 4 would expect padding after rows whose byte count is not
        // a multiple of 4.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }
    ~UploadScope() { glBindTexture(_target, 0); }
    UploadScope(const UploadScope&) = delete;
    UploadScope& operator=(const UploadScope&) = delete;

private:
    const GLenum _target;
};

}  // namespace

Texture::Texture(unsigned target, int minFilter, int magFilter, int wrapMode, DataTypeEnum dataType, int pixelFormat,
                 int internalFormat, int pixelType)
    : _target(target),
      _minFilter(minFilter),
      _magFilter(magFilter),
      _wrapMode(wrapMode),
      _dataType(dataType),
      _pixelFormat(pixelFormat),
      _internalFormat(internalFormat),
      _pixelType(pixelType) {
    // This reserves a name only. Storage comes with the first rectangle that differs from a
    // default TextureRect.
    glGenTextures(1, &_textureId);
}

Texture::~Texture() {
    // The name is 0 after forgetGLObject, when there may be no context left to call into.
    if (_textureId != 0) glDeleteTextures(1, &_textureId);
}

void Texture::getRecommendedTexParametersForRGBAByteTexture(int* pixelFormat, int* internalFormat, int* pixelType) {
    *pixelFormat = GL_BGRA;
    *internalFormat = GL_RGBA8;
    *pixelType = GL_UNSIGNED_INT_8_8_8_8_REV;
}

void Texture::getRecommendedTexParametersForRGBAFloatTexture(int* pixelFormat, int* internalFormat, int* pixelType) {
    *pixelFormat = GL_RGBA;
    *internalFormat = GL_RGBA32F;
    *pixelType = GL_FLOAT;
}

bool Texture::ensureTextureHasSize(const TextureRect& rect, const unsigned char* pixels) {
    // The comparison includes the pixel aspect ratio and the scale, so a change in either makes
    // new storage even at the same size.
    if (rect == _rect) return false;
    _rect = rect;

    const UploadScope scope(*this);
    const std::pair<GLenum, int> parameters[] = {{GL_TEXTURE_MIN_FILTER, _minFilter},
                                                 {GL_TEXTURE_MAG_FILTER, _magFilter},
                                                 {GL_TEXTURE_WRAP_S, _wrapMode},
                                                 {GL_TEXTURE_WRAP_T, _wrapMode}};
    for (const auto& [name, value] : parameters) {
        if (value != 0) glTexParameteri(_target, name, value);
    }
    glTexImage2D(_target, 0, _internalFormat, rect.width(), rect.height(), 0, _pixelFormat, _pixelType, pixels);
    return true;
}

// The caller's buffer is bound again afterwards, because the upload that follows may read from it
// through an offset.
void Texture::allocateWithoutData(const TextureRect& rect) {
    // While an unpack buffer is bound, null means its first byte.
    GLint unpackBuffer = 0;
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpackBuffer);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    ensureTextureHasSize(rect, nullptr);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(unpackBuffer));
}

void Texture::fillOrAllocateTexture(const TextureRect& rect, const RectI& roi, bool updateOnlyRoi,
                                    const unsigned char* pixels) {
    // New storage has already taken the pixels. If the rectangle was unchanged, nothing was
    // uploaded yet and the code goes on to the update below.
    if (!updateOnlyRoi && ensureTextureHasSize(rect, pixels)) return;
    // This happens only with `updateOnlyRoi`. The pixels then cover just `roi`, so they cannot
    // fill the whole storage, and texels outside `roi` stay undefined until a later upload.
    if (rect != _rect) allocateWithoutData(rect);

    const RectI& part = updateOnlyRoi ? roi : rect;
    const UploadScope scope(*this);
    // Offsets count from the texture's own corner: with rect.x1 = 100 and roi.x1 = 130, the upload
    // starts at column 30.
    glTexSubImage2D(_target, 0, part.x1 - rect.x1, part.y1 - rect.y1, part.width(), part.height(), _pixelFormat,
                    _pixelType, pixels);
}

}  // namespace Ombrix
