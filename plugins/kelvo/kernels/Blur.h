// A Gaussian blur whose cost per pixel does not depend on its size.
#pragma once

#include <vector>

#include "plugins/kelvo/kernels/Image.h"

namespace Kelvo {

/// One axis of the blur: a recursive filter for wide Gaussians, a sampled kernel for narrow ones, nothing below a
/// tenth of a pixel.
struct GaussianAxis {
    double sigma = 0;
    /// Pixels beyond which the filter's response is negligible.
    int radius = 0;
    bool recursive = false;
    // Recursive form: y+[n] = Σ n[k]·x[n-k] - Σ d[k]·y+[n-k], y-[n] = Σ m[k]·x[n+k] - Σ d[k]·y-[n+k].
    double n[4] = {}, m[5] = {}, d[5] = {};
    // Direct form: weights 0 .. radius, the kernel being symmetric.
    std::vector<double> kernel;

    explicit GaussianAxis(double sigma = 0);
    bool identity() const { return radius == 0; }
};

/// Blurring `source` into `window` of an output: the horizontal pass writes rows into a buffer, the vertical pass
/// reads it. Each pass may be split over threads by rows or columns; the second must wait for the first to end.
class GaussianBlur {
public:
    /// Sigmas in pixels of the images passed.
    GaussianBlur(const ConstImage& source, const Rect& window, double sigmaX, double sigmaY);

    /// The source pixels that a window needs.
    static Rect regionOfInterest(const Rect& window, double sigmaX, double sigmaY);

    /// Rows of the buffer, counted from 0, that `horizontal` fills.
    int rows() const { return _rows.height(); }
    int columns() const { return _window.width(); }

    /// Rows [first, last) of the buffer. Stops early when `abort` says so.
    void horizontal(int first, int last, const Abort& abort);
    /// Columns [first, last) of the window, counted from 0, written to `out`.
    void vertical(const Image& out, int first, int last, const Abort& abort) const;

private:
    ConstImage _source;
    Rect _window;
    /// The source rows that can reach the window.
    Rect _rows;
    GaussianAxis _x, _y;
    /// RGBA, rows() x columns().
    std::vector<float> _buffer;
};

}  // namespace Kelvo
