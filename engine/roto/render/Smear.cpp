/*
 * Smears an image along a stroke: each dot takes a patch of pixels from near the previous dot and
 * blends it in at the new place, weighted by the brush's coverage. The visible part of the stroke
 * is picked first, then the walk spaces dots along it and stamps them one by one. Their order
 * matters, because a dot reads what earlier dots wrote into the same image. The caller's SmearWalk
 * carries the position between calls, so a stroke can be continued. The stamp's scratch buffers
 * belong to the Smearer, so one object must not stamp from two threads at once.
 */
#include "engine/roto/render/Smear.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/image/Image.h"

namespace Ombrix {

// The lower bound keeps the step above zero for any positive brush size, which the walk needs as
// it divides by it: size 40 with spacing 0 gives 2.
double smearStep(double brushSize, double spacing) {
    return brushSize * std::max(spacing, 0.05);
}

// The range counts points, not length, and is rounded outwards: of 10 points, 0.25 to 0.5 keeps
// indices 2, 3 and 4. An empty or reversed range gives no points.
std::vector<Point> visibleSmearPoints(const StrokePoints& stroke, double visibleStart, double visibleEnd,
                                      double pixelAspectRatio) {
    std::vector<Point> points;
    const double start = std::clamp(visibleStart, 0., 1.);
    const double end = std::clamp(visibleEnd, 0., 1.);
    if (end - start <= 0.) return points;
    const auto n = static_cast<double>(stroke.size());
    const auto first = static_cast<std::size_t>(std::floor(n * start));
    const auto last = std::min(static_cast<std::size_t>(std::ceil(n * end)), stroke.size());
    std::size_t i = 0;
    for (const auto& [p, pressure] : stroke) {
        if (i >= first && i < last) points.push_back({p.x / pixelAspectRatio, p.y});
        ++i;
    }
    return points;
}

void Smearer::stamp(Image* image, int channels, const Point& from, const Point& at) {
    const SmearDotPattern& dot = _brush.dot;
    const int nComps = image->getComponentsCount();
    channels = std::min(channels, nComps);
    if (channels <= 0 || !dot.data) return;
    const double half = _brush.dotSize / 2.;
    const RectI source(static_cast<int>(std::floor(from.x - half)), static_cast<int>(std::floor(from.y - half)),
                       static_cast<int>(std::ceil(from.x + half)), static_cast<int>(std::ceil(from.y + half)));
    // Rounded down like the source rectangle, so that the two stay aligned at negative coordinates too.
    const int sx0 = static_cast<int>(std::floor(at.x - dot.width / 2));
    const int sy0 = static_cast<int>(std::floor(at.y - dot.height / 2));
    const int sx1 = static_cast<int>(std::floor(at.x + dot.width / 2));
    const int sy1 = static_cast<int>(std::floor(at.y + dot.height / 2));

    Image::WriteAccess access(image);
    const RectI bounds = image->getBounds();
    // The source pixels first, so that the stamp reads them as they were before it wrote any.
    const int sw = std::max(source.width(), 0);
    const int sh = std::max(source.height(), 0);
    // Old contents are not cleared here; the flags below tell which pixels this stamp has really
    // read.
    _source.resize(static_cast<std::size_t>(sw) * sh * nComps);
    _sourceValid.assign(static_cast<std::size_t>(sw) * sh, 0);
    for (int y = std::max(source.y1, bounds.y1); y < std::min(source.y2, bounds.y2); ++y) {
        for (int x = std::max(source.x1, bounds.x1); x < std::min(source.x2, bounds.x2); ++x) {
            const auto* pixel = reinterpret_cast<const float*>(access.pixelAt(x, y));
            const std::size_t index = static_cast<std::size_t>(y - source.y1) * sw + (x - source.x1);
            std::copy(pixel, pixel + nComps, &_source[index * nComps]);
            _sourceValid[index] = 1;
        }
    }
    // `i` and `j` also advance over clipped rows and columns, so that pattern and source stay
    // aligned with the destination at the image's border.
    for (int y = sy0, i = 0; y < sy1; ++y, ++i) {
        if (y < bounds.y1 || y >= bounds.y2 || i >= dot.height || i >= sh) continue;
        const unsigned char* coverage = dot.data + static_cast<std::ptrdiff_t>(i) * dot.stride;
        for (int x = sx0, j = 0; x < sx1; ++x, ++j) {
            if (x < bounds.x1 || x >= bounds.x2 || j >= dot.width || j >= sw) continue;
            const std::size_t index = static_cast<std::size_t>(i) * sw + j;
            // The source lay outside the image here, so the destination keeps its value.
            if (!_sourceValid[index]) continue;
            const float a = Image::convertPixelDepth<unsigned char, float>(coverage[j]);
            auto* pixel = reinterpret_cast<float*>(access.pixelAt(x, y));
            const float* src = &_source[index * nComps];
            for (int c = 0; c < channels; ++c) pixel[c] = pixel[c] * (1.f - a) + src[c] * a;
        }
    }
}

// Returns the number of dots stamped, or -1 when aborted; dots stamped before an abort stay in the
// image.
int Smearer::walk(Image* image, int channels, const std::vector<Point>& visible, bool startFromFirstPoint,
                  SmearWalk* walk, const std::function<bool()>& aborted) {
    const double step = _brush.step;
    const double k = 2. / step;
    int dots = 0;
    auto it = visible.begin();
    if (startFromFirstPoint) {
        // The first point serves just as a source and the second takes the first dot, so a single
        // point draws nothing and leaves the walk untouched.
        if (visible.size() < 2) return 0;
        stamp(image, channels, visible[0], visible[1]);
        ++dots;
        walk->lastDot = visible[1];
        walk->distanceSinceDot = 0.;
        it = visible.begin() + 2;
        walk->position = visible.size() > 2 ? visible[2] : visible[1];
    }
    // References, so that progress lands in the caller's record for the next call.
    Point& last = walk->lastDot;
    Point& position = walk->position;
    double& walked = walk->distanceSinceDot;
    // After a dot the target point stays the same, and the rest of the segment is measured again
    // from the dot. With step 10, a segment of 25 gets dots at 10 and 20, and the remaining 5 goes
    // into `walked`.
    while (it != visible.end()) {
        if (aborted && aborted()) return -1;
        const double d = std::hypot(it->x - position.x, it->y - position.y);
        // Testing for zero length first also keeps the divisions below from meeting d = 0.
        if (d == 0. || d + walked < step) {
            walked += d;
            position = *it;
            ++it;
            continue;
        }
        const double t = step < d ? step / d : (step - d) / (walked != 0. ? walked : d);
        Point dotAt{position.x + t * (it->x - position.x), position.y + t * (it->y - position.y)};
        // A segment exactly one step long would put the dot where the walk stands, forever: it goes to the end.
        const bool atEnd = !(t > 0.);
        if (atEnd) dotAt = *it;
        const double dx = dotAt.x - last.x;
        const double dy = dotAt.y - last.y;
        // The source centre lies ahead of the last dot by a share of the move, per axis and at
        // most 0.7. With step 10, a move of 10 reads 7 ahead, a move of 1 only 0.2.
        const double fx = std::min(std::fabs(dx * k), 0.7);
        const double fy = std::min(std::fabs(dy * k), 0.7);
        stamp(image, channels, {last.x + fx * dx, last.y + fy * dy}, dotAt);
        ++dots;
        last = dotAt;
        position = dotAt;
        walked = 0.;
        if (atEnd) ++it;
    }
    return dots;
}

}  // namespace Ombrix
