#pragma once

#include "engine/base/gl/TextureRect.h"

namespace Ombrix {

/// A two-dimensional texture. Construction, destruction and uploads need its context current.
class Texture {
public:
    enum DataTypeEnum {
        eDataTypeByte = 1,
        eDataTypeFloat = 2,
    };

    /// A filter or wrap mode of 0 keeps OpenGL's default.
    Texture(unsigned target, int minFilter, int magFilter, int wrapMode, DataTypeEnum dataType, int pixelFormat,
            int internalFormat, int pixelType);
    virtual ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    static void getRecommendedTexParametersForRGBAByteTexture(int* pixelFormat, int* internalFormat, int* pixelType);
    static void getRecommendedTexParametersForRGBAFloatTexture(int* pixelFormat, int* internalFormat, int* pixelType);

    /// Makes new storage unless the rectangle is already `rect`, and says whether it did. `pixels` fill the new
    /// storage; they may be null, or an offset into the bound pixel-unpack buffer.
    bool ensureTextureHasSize(const TextureRect& rect, const unsigned char* pixels);

    /// Makes the rectangle `rect` and uploads `pixels`, which cover all of it or, with `updateOnlyRoi`, only `roi`.
    void fillOrAllocateTexture(const TextureRect& rect, const RectI& roi, bool updateOnlyRoi,
                               const unsigned char* pixels);

    /// Lets go of the OpenGL texture without deleting it, for when its context is gone: the destructor then makes no
    /// OpenGL call. Needs no context.
    void forgetGLObject() { _textureId = 0; }

    unsigned getTexID() const { return _textureId; }
    unsigned getTexTarget() const { return _target; }
    const TextureRect& getTextureRect() const { return _rect; }
    DataTypeEnum getDataType() const { return _dataType; }
    int getPixelFormat() const { return _pixelFormat; }
    int getInternalFormat() const { return _internalFormat; }
    int getPixelType() const { return _pixelType; }
    int getMinFilter() const { return _minFilter; }
    int getMagFilter() const { return _magFilter; }
    int getWrapMode() const { return _wrapMode; }

private:
    void allocateWithoutData(const TextureRect& rect);

    unsigned _textureId = 0;
    const unsigned _target;
    const int _minFilter;
    const int _magFilter;
    const int _wrapMode;
    const DataTypeEnum _dataType;
    const int _pixelFormat;
    const int _internalFormat;
    const int _pixelType;
    TextureRect _rect;
};

}  // namespace Ombrix
