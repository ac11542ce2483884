#pragma once

#include <cstddef>
#include <memory>
#include <utility>

namespace tracking {

/// A height x width x depth block of values with interleaved channels: element (y, x, c) lies at
/// y * Stride(0) + x * Stride(1) + c. Rows follow each other without gaps. The array either owns its
/// block or views a block of the caller's, which it never frees or reallocates. Not copyable; movable.
template <typename T>
class Array3D {
public:
    Array3D() = default;
    Array3D(int height, int width, int depth = 1) { Reshape(height, width, depth); }
    /// Views `data`, which must hold height * width * depth values and outlive the array.
    Array3D(T* data, int height, int width, int depth = 1) : data_(data), ownsData_(false) {
        setShape(height, width, depth);
    }
    Array3D(const Array3D&) = delete;
    Array3D& operator=(const Array3D&) = delete;
    /// Moving hands the block (owned or viewed) over; the source is left empty and owning.
    Array3D(Array3D&& other) noexcept { *this = std::move(other); }
    Array3D& operator=(Array3D&& other) noexcept {
        if (this == &other) return *this;
        for (int i = 0; i < 3; ++i) shape_[i] = other.shape_[i], strides_[i] = other.strides_[i];
        block_ = std::move(other.block_);
        data_ = other.data_;
        ownsData_ = other.ownsData_;
        other.setShape(0, 0, 0);
        other.data_ = nullptr;
        other.ownsData_ = true;
        return *this;
    }

    /// Gives the array this shape. An owning array reallocates when the shape changes (new elements are
    /// not initialised) and keeps its elements when it already has a block of this shape.
    void Reshape(int height, int width, int depth) {
        if (data_ && height == shape_[0] && width == shape_[1] && depth == shape_[2]) return;
        setShape(height, width, depth);
        if (!ownsData_) return;
        block_.reset();
        data_ = nullptr;
        const std::ptrdiff_t count = std::ptrdiff_t(height) * width * depth;
        if (height > 0 && width > 0 && depth > 0) {
            block_.reset(new T[count]);
            data_ = block_.get();
        }
    }
    template <typename U>
    void ReshapeLike(const Array3D<U>& other) {
        Reshape(other.Height(), other.Width(), other.Depth());
    }

    int Height() const { return shape_[0]; }
    int Width() const { return shape_[1]; }
    int Depth() const { return shape_[2]; }
    int Shape(int i) const { return shape_[i]; }
    int Stride(int i) const { return strides_[i]; }
    std::ptrdiff_t Size() const { return std::ptrdiff_t(shape_[0]) * shape_[1] * shape_[2]; }
    bool IsEmpty() const { return Size() <= 0 || !data_; }

    T* Data() { return data_; }
    const T* Data() const { return data_; }
    /// No bounds check.
    T& operator()(int y, int x, int c = 0) { return data_[std::ptrdiff_t(y) * strides_[0] + x * strides_[1] + c]; }
    const T& operator()(int y, int x, int c = 0) const {
        return data_[std::ptrdiff_t(y) * strides_[0] + x * strides_[1] + c];
    }
    void Fill(T value) {
        for (std::ptrdiff_t i = 0, n = data_ ? Size() : 0; i < n; ++i) data_[i] = value;
    }

private:
    void setShape(int height, int width, int depth) {
        shape_[0] = height, shape_[1] = width, shape_[2] = depth;
        strides_[0] = width * depth, strides_[1] = depth, strides_[2] = 1;
    }

    int shape_[3] = {0, 0, 0};
    int strides_[3] = {0, 0, 1};
    std::unique_ptr<T[]> block_;
    T* data_ = nullptr;
    bool ownsData_ = true;
};

using FloatImage = Array3D<float>;

}  // namespace tracking
