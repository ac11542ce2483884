/*
 * Moves pixel rectangles, converts them to canonical coordinates and cuts them into tiles.
 * Splitting first chooses a grid from the area and the wanted count, then derives each tile's
 * sides from shared grid lines.
 */
#include "engine/base/geometry/RectI.h"

#include <cmath>
#include <ostream>

#include "engine/base/geometry/RectD.h"

namespace Ombrix {
namespace {

using Count = std::int64_t;

constexpr Count kMinTileArea = 128 * 128;

struct TileCounts {
    Count alongLongSide;
    Count alongShortSide;
};

// Integer division can give 0, which is unusable as a count or as a later divisor.
Count quotientAtLeastOne(Count dividend, Count divisor) {
    return std::max<Count>(1, dividend / divisor);
}

/// A grid of at most `wanted` nearly square tiles, none smaller than the minimum area.
TileCounts chooseTileCounts(Count longSide, Count shortSide, Count wanted) {
    // For 1024 x 512 and 32 tiles the ideal side is 128, which leads to a grid of 8 by 4.
    const double idealSide = std::sqrt(static_cast<double>(longSide * shortSide) / static_cast<double>(wanted));
    const auto idealCount = static_cast<Count>(std::ceil(static_cast<double>(longSide) / idealSide));

    const Count minShort = quotientAtLeastOne(kMinTileArea, quotientAtLeastOne(longSide, idealCount));
    // In a long thin rectangle `idealCount` can exceed `wanted`; the quotient is then 0 and a
    // single row remains.
    const Count alongShort = std::max<Count>(1, std::min(wanted / idealCount, shortSide / minShort));

    // Rounds up, so that a tile this long reaches the minimum area.
    const Count minLong = (kMinTileArea - 1) / (shortSide / alongShort) + 1;
    return {std::max<Count>(1, std::min(wanted / alongShort, longSide / minLong)), alongShort};
}

// Neighbours compute the same line, so they leave no gap or overlap. Cutting 0 to 10 in three
// gives 0, 3, 6 and 10.
int gridLine(int from, int to, Count index, Count count) {
    return static_cast<int>(from + (Count{to} - from) * index / count);
}

}  // namespace

// Each side saturates on its own, so a rectangle pushed against the limit narrows.
void RectI::translate(int dx, int dy) {
    set(saturateToInt(Count{x1} + dx), saturateToInt(Count{y1} + dy), saturateToInt(Count{x2} + dx),
        saturateToInt(Count{y2} + dy));
}

void RectI::toCanonical(unsigned mipMapLevel, double par, const RectD& rod, RectD* out) const {
    // `out` is written last, so it may be the same object as `rod`.
    RectD canonical;
    toCanonical_noClipping(mipMapLevel, par, &canonical);
    canonical.intersect(rod, &canonical);
    *out = canonical;
}

// At level 1 with aspect ratio 2, x = 10 becomes 40 and y = 10 becomes 20.
void RectI::toCanonical_noClipping(unsigned mipMapLevel, double par, RectD* out) const {
    const double factor = std::exp2(mipMapLevel);
    out->set(x1 * factor * par, y1 * factor, x2 * factor * par, y2 * factor);
}

std::vector<RectI> RectI::splitIntoSmallerRects(int splitsCount) const {
    if (isNull()) return {};
    // A small rectangle stays whole, whatever `splitsCount` says.
    if (area() <= kMinTileArea) return {*this};

    const Count wanted = splitsCount == 0 ? area() / kMinTileArea : std::max(1, splitsCount);
    const TileCounts counts = chooseTileCounts(std::max(width(), height()), std::min(width(), height()), wanted);
    const bool isWide = width() > height();
    const Count rows = isWide ? counts.alongShortSide : counts.alongLongSide;
    const Count columns = isWide ? counts.alongLongSide : counts.alongShortSide;

    std::vector<RectI> tiles;
    tiles.reserve(static_cast<std::size_t>(rows * columns));
    // y points up, so counting down yields the top row first; `row` is the tile's upper line.
    for (Count row = rows; row > 0; --row) {
        for (Count column = 0; column < columns; ++column) {
            tiles.emplace_back(gridLine(x1, x2, column, columns), gridLine(y1, y2, row - 1, rows),
                               gridLine(x1, x2, column + 1, columns), gridLine(y1, y2, row, rows));
        }
    }
    return tiles;
}

std::ostream& operator<<(std::ostream& stream, const RectI& rect) {
    return stream << '(' << rect.x1 << ", " << rect.y1 << ", " << rect.x2 << ", " << rect.y2 << ')';
}

}  // namespace Ombrix
