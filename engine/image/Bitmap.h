#pragma once

#include <cstddef>
#include <list>
#include <optional>
#include <vector>

#include "engine/base/geometry/RectI.h"

namespace Ombrix {

/// For each pixel of an image, whether it is rendered. It has no lock: the image's guards it.
/// Every rectangle is clipped to the bounds, and what lies outside them counts as still to render.
class Bitmap {
public:
    static constexpr char kNotRendered = 0;
    static constexpr char kRendered = 1;
    static constexpr char kBeingRendered = 2;

    Bitmap() = default;
    explicit Bitmap(const RectI& bounds, char value = kNotRendered);

    const RectI& getBounds() const { return _bounds; }

    /// The cell of a pixel, followed by the rest of its row; null outside the bounds. Valid until the next change.
    const char* getBitmapAt(int x, int y) const;

    void markFor(const RectI& roi, char value);
    void markForRendering(const RectI& roi) { markFor(roi, kBeingRendered); }

    /// Whether every cell of `roi` inside the bounds is kNotRendered.
    bool isNonMarked(const RectI& roi) const { return holdsOnly(roi, kNotRendered); }
    bool isFullyRendered() const { return holdsOnly(_bounds, kRendered); }

    /// Restricts the five queries below to `zone`.
    void setDirtyZone(const RectI& zone) { _dirtyZone = zone; }

    /// The box around the cells of `roi` that are not rendered; null when there is none.
    RectI minimalNonMarkedBbox(const RectI& roi) const;

    /// Appends a few disjoint rectangles that cover the cells of `roi` that are not rendered, and maybe others.
    void minimalNonMarkedRects(const RectI& roi, std::list<RectI>& ret) const;

    /// The same, but cells being rendered count as done. The flag, which the caller starts at false, is set when
    /// the result leaves out such a cell.
    RectI minimalNonMarkedBbox_trimap(const RectI& roi, bool* isBeingRenderedElsewhere) const;
    void minimalNonMarkedRects_trimap(const RectI& roi, std::list<RectI>& ret, bool* isBeingRenderedElsewhere) const;

    /// Appends disjoint rectangles that cover exactly the cells of `roi` that are not rendered: runs along rows, each
    /// grown down over the rows below that have the same run. Slower than the queries above, and for writing only
    /// what is missing rather than for rendering.
    void nonMarkedRuns(const RectI& roi, std::vector<RectI>& runs) const;

    /// Copies the cells of `roi` that both bitmaps have.
    void copyBitmapPortion(const RectI& roi, const Bitmap& other);
    void copyRowPortion(int x1, int x2, int y, const Bitmap& other) {
        copyBitmapPortion(RectI(x1, y, x2, y + 1), other);
    }

    /// Marks each cell of `roi` rendered when `finer` has cells in its 2x2 block and all of them are rendered.
    void halveFrom(const RectI& roi, const Bitmap& finer);

    /// Exchanges cells and bounds, and drops this bitmap's dirty zone.
    void swap(Bitmap& other);

private:
    bool holdsOnly(const RectI& roi, char value) const;
    RectI queriedRegion(const RectI& roi, bool* isBeingRenderedElsewhere) const;
    std::size_t indexOf(int x, int y) const;
    void separateRows();

    RectI _bounds;
    /// While all cells are alike, as they are for most frames, every row shares one row of storage.
    std::vector<char> _cells;
    std::size_t _rowStride = 0;
    std::optional<RectI> _dirtyZone;
};

}  // namespace Ombrix
