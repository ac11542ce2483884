/*
 * Keeps one mark per pixel and answers which part of a region is still to render. Queries clip the
 * region to the dirty zone, report what lies outside the bounds as whole bands, and search the
 * inside either by peeling finished lines off its edges or by collecting runs. Uniform content is
 * held as a single row, signalled by a row stride of 0, and is expanded just before an operation
 * writes cells one row at a time.
 */
#include "engine/image/Bitmap.h"

#include <algorithm>
#include <cstring>

#include "engine/image/Bands.h"
#include "engine/image/ops/MipMap.h"

namespace Ombrix {
namespace {

/// A row or a column of cells.
class Line {
public:
    // `step` is 1 along a row and the row stride along a column. With a stride of 0 a column reads
    // the same cell each time, which is right because all rows share it.
    Line(const char* first, int length, std::size_t step) : _first(first), _length(length), _step(step) {}

    bool holds(char value) const {
        if (_step == 1) return std::memchr(_first, value, _length) != nullptr;
        for (int i = 0; i < _length; ++i) {
            if (_first[i * _step] == value) return true;
        }
        return false;
    }

    /// The first cell that is not kNotRendered, or that value when there is none.
    char firstMark() const {
        // The loop below has no length check; this test guarantees that it meets a mark before the
        // line ends.
        if (!holds(Bitmap::kRendered) && !holds(Bitmap::kBeingRendered)) return Bitmap::kNotRendered;
        const char* cell = _first;
        while (*cell == Bitmap::kNotRendered) cell += _step;
        return *cell;
    }

private:
    const char* _first;
    int _length;
    std::size_t _step;
};

/// Finds what is left to render inside a bitmap's bounds. With a flag, cells being rendered count as done.
class RestFinder {
public:
    RestFinder(const Bitmap& bitmap, std::size_t rowStride, bool* isBeingRenderedElsewhere)
        : _bitmap(bitmap), _rowStride(rowStride), _elsewhere(isBeingRenderedElsewhere) {}

    RectI shrinkToNonMarked(const RectI& region) const {
        // `region` must lie inside the bounds, since its cells are read directly. A region peeled
        // to nothing keeps leftover coordinates, so a default rectangle replaces it.
        const RectI rest = peel(region, &RestFinder::isDone);
        return rest.isNull() ? RectI() : rest;
    }

    /// Whole bands first, so that each rectangle is worth a render call.
    void splitNonMarked(const RectI& region, std::list<RectI>& rects) const {
        // Done edges go first; then edge lines that are entirely to render are cut off until a
        // mixed core remains. In a 10x10 box whose only rendered cells are x 4 to 5, y 4 to 5, the
        // core is (4, 4, 6, 6), the pieces are (0, 0, 10, 4), (0, 6, 10, 10), (0, 4, 4, 6) and (6,
        // 4, 10, 6), and the core shrinks to nothing. If all is to render, the first piece is the
        // whole box.
        const RectI box = shrinkToNonMarked(region);
        const RectI core = peel(box, &RestFinder::isAllToRender);
        const RectI pieces[] = {{box.x1, box.y1, box.x2, core.y1},
                                {box.x1, core.y2, box.x2, box.y2},
                                {box.x1, core.y1, core.x1, core.y2},
                                {core.x2, core.y1, box.x2, core.y2},
                                shrinkToNonMarked(core)};
        for (const RectI& piece : pieces) {
            if (!piece.isNull()) rects.push_back(piece);
        }
    }

private:
    /// Takes lines that pass `test` off the bottom, the top, the left and the right.
    RectI peel(RectI r, bool (RestFinder::*test)(const Line&) const) const {
        const auto row = [&](int y) { return (this->*test)({_bitmap.getBitmapAt(r.x1, y), r.width(), 1}); };
        const auto column = [&](int x) {
            return (this->*test)({_bitmap.getBitmapAt(x, r.y1), r.height(), _rowStride});
        };
        // With shared storage one row speaks for all, so a single test empties the rectangle
        // instead of one test per row.
        if (_rowStride == 0 && !r.isNull() && row(r.y1)) r.y1 = r.y2;
        while (!r.isNull() && row(r.y1)) ++r.y1;
        while (!r.isNull() && row(r.y2 - 1)) --r.y2;
        while (!r.isNull() && column(r.x1)) ++r.x1;
        while (!r.isNull() && column(r.x2 - 1)) --r.x2;
        return r;
    }

    // A line of cells 1 2 1 is done when there is a flag, which it sets, but not when there is
    // none. A kNotRendered cell settles the answer before the flag is touched.
    bool isDone(const Line& line) const {
        if (line.holds(Bitmap::kNotRendered)) return false;
        if (!line.holds(Bitmap::kBeingRendered)) return true;
        if (_elsewhere) *_elsewhere = true;
        return _elsewhere != nullptr;
    }

    bool isAllToRender(const Line& line) const {
        if (!_elsewhere) return !line.holds(Bitmap::kRendered);
        const char mark = line.firstMark();
        if (mark == Bitmap::kBeingRendered) *_elsewhere = true;
        return mark == Bitmap::kNotRendered;
    }

    const Bitmap& _bitmap;
    const std::size_t _rowStride;
    bool* const _elsewhere;
};

}  // namespace

// One row is enough while the stride is 0. Null bounds leave _cells empty, so _cells.front() may
// be read only after checking that the area is not null.
Bitmap::Bitmap(const RectI& bounds, char value)
    : _bounds(bounds), _cells(bounds.isNull() ? 0 : bounds.width(), value) {}

// A stride of 0 cancels y. With bounds starting at (10, 20) and a width of 100, pixel (12, 23) is
// at 302 in separate rows and at 2 in a shared one.
std::size_t Bitmap::indexOf(int x, int y) const {
    return _rowStride * (y - _bounds.y1) + (x - _bounds.x1);
}

const char* Bitmap::getBitmapAt(int x, int y) const {
    return _bounds.contains(x, y) ? &_cells[indexOf(x, y)] : nullptr;
}

void Bitmap::separateRows() {
    if (_rowStride != 0) return;
    // All cells equal the first one here, so filling the new rows with its value changes no mark.
    _cells.resize(_bounds.area(), char{_cells.front()});
    _rowStride = _bounds.width();
}

void Bitmap::markFor(const RectI& roi, char value) {
    const RectI area = roi.intersected(_bounds);
    if (area.isNull() || (_rowStride == 0 && _cells.front() == value)) return;
    // Marking everything goes back to one shared row and drops the separate ones.
    if (area == _bounds) {
        _cells = std::vector<char>(_bounds.width(), value);
        _rowStride = 0;
        return;
    }
    separateRows();
    for (int y = area.y1; y < area.y2; ++y) std::memset(&_cells[indexOf(area.x1, y)], value, area.width());
}

bool Bitmap::holdsOnly(const RectI& roi, char value) const {
    const RectI area = roi.intersected(_bounds);
    if (area.isNull()) return true;
    if (_rowStride == 0) return _cells.front() == value;
    for (int y = area.y1; y < area.y2; ++y) {
        const char* row = getBitmapAt(area.x1, y);
        // Compares the row with itself shifted by one cell: if the first cell has the value and
        // each cell equals its neighbour, all have it.
        if (row[0] != value || std::memcmp(row, row + 1, area.width() - 1) != 0) return false;
    }
    return true;
}

RectI Bitmap::queriedRegion(const RectI& roi, bool* isBeingRenderedElsewhere) const {
    if (!_dirtyZone) return roi;
    const RectI region = roi.intersected(*_dirtyZone);
    // An empty region has no cell being rendered, so the flag is cleared; otherwise it keeps the
    // caller's value until a search raises it.
    if (region.isNull() && isBeingRenderedElsewhere) *isBeingRenderedElsewhere = false;
    return region;
}

RectI Bitmap::minimalNonMarkedBbox(const RectI& roi) const {
    return minimalNonMarkedBbox_trimap(roi, nullptr);
}

RectI Bitmap::minimalNonMarkedBbox_trimap(const RectI& roi, bool* isBeingRenderedElsewhere) const {
    const RectI region = queriedRegion(roi, isBeingRenderedElsewhere);
    RectI box = RestFinder(*this, _rowStride, isBeingRenderedElsewhere).shrinkToNonMarked(region.intersected(_bounds));
    forEachBandAround(region, _bounds, [&box](const RectI& band) { box.merge(band); });
    return box;
}

void Bitmap::minimalNonMarkedRects(const RectI& roi, std::list<RectI>& ret) const {
    minimalNonMarkedRects_trimap(roi, ret, nullptr);
}

void Bitmap::minimalNonMarkedRects_trimap(const RectI& roi, std::list<RectI>& ret,
                                          bool* isBeingRenderedElsewhere) const {
    const RectI region = queriedRegion(roi, isBeingRenderedElsewhere);
    forEachBandAround(region, _bounds, [&ret](const RectI& band) { ret.push_back(band); });
    RestFinder(*this, _rowStride, isBeingRenderedElsewhere).splitNonMarked(region.intersected(_bounds), ret);
}

void Bitmap::nonMarkedRuns(const RectI& roi, std::vector<RectI>& runs) const {
    const RectI region = queriedRegion(roi, nullptr);
    forEachBandAround(region, _bounds, [&runs](const RectI& band) { runs.push_back(band); });
    const RectI inside = region.intersected(_bounds);
    if (inside.isNull()) return;

    // The runs that reach the row above, so that the same run on this row grows one of them.
    std::vector<RectI> growing;
    std::vector<RectI> row;
    for (int y = inside.y1; y < inside.y2; ++y) {
        const char* cells = getBitmapAt(inside.x1, y) - inside.x1;
        row.clear();
        for (int x = inside.x1; x < inside.x2;) {
            if (cells[x] == kRendered) {
                ++x;
                continue;
            }
            const int first = x;
            while (x < inside.x2 && cells[x] != kRendered) ++x;
            RectI run(first, y, x, y + 1);
            // A run continues the one above only if both ends match. Rows 0 0 1 0 and 0 0 1 1, at
            // y 0 and 1, first give (0, 0, 2, 1) and (3, 0, 4, 1); the second row extends the
            // former to (0, 0, 2, 2), while the latter stays in `growing` and is appended as
            // finished.
            const auto above = std::find_if(growing.begin(), growing.end(), [&run](const RectI& rect) {
                return rect.x1 == run.x1 && rect.x2 == run.x2;
            });
            if (above != growing.end()) {
                run.y1 = above->y1;
                growing.erase(above);
            }
            row.push_back(run);
        }
        runs.insert(runs.end(), growing.begin(), growing.end());
        growing.swap(row);
    }
    runs.insert(runs.end(), growing.begin(), growing.end());
}

void Bitmap::copyBitmapPortion(const RectI& roi, const Bitmap& other) {
    const RectI area = roi.intersected(_bounds).intersected(other._bounds);
    if (area.isNull() || &other == this) return;
    if (other._rowStride == 0) {
        markFor(area, other._cells.front());
        return;
    }
    separateRows();
    for (int y = area.y1; y < area.y2; ++y) {
        std::memcpy(&_cells[indexOf(area.x1, y)], other.getBitmapAt(area.x1, y), area.width());
    }
}

void Bitmap::halveFrom(const RectI& roi, const Bitmap& finer) {
    const RectI area = roi.intersected(_bounds);
    const RectI covered = area.intersected(enclosingHalf(finer._bounds));
    forEachBandAround(area, covered, [this](const RectI& band) { markFor(band, kNotRendered); });
    if (covered.isNull()) return;
    // The test is clipped to the finer bounds, so blocks that stick out of them can still take
    // this shortcut, which may spare separating the rows.
    if (finer.holdsOnly({2 * covered.x1, 2 * covered.y1, 2 * covered.x2, 2 * covered.y2}, kRendered)) {
        markFor(covered, kRendered);
        return;
    }
    separateRows();
    // An absent cell does not hold its block back: if the finer columns end at x 5, exclusive,
    // coarse column 2 is decided by column 4 alone. A cell being rendered does, and makes the
    // result kNotRendered.
    const auto isRenderedOrAbsent = [&finer](int x, int y) {
        const char* cell = finer.getBitmapAt(x, y);
        return !cell || *cell == kRendered;
    };
    for (int y = covered.y1; y < covered.y2; ++y) {
        for (int x = covered.x1; x < covered.x2; ++x) {
            const bool rendered = isRenderedOrAbsent(2 * x, 2 * y) && isRenderedOrAbsent(2 * x + 1, 2 * y) &&
                                  isRenderedOrAbsent(2 * x, 2 * y + 1) && isRenderedOrAbsent(2 * x + 1, 2 * y + 1);
            _cells[indexOf(x, y)] = rendered ? kRendered : kNotRendered;
        }
    }
}

void Bitmap::swap(Bitmap& other) {
    // These three must move together, since bounds and stride decide how the cells are indexed.
    // The other bitmap keeps its own dirty zone.
    std::swap(_bounds, other._bounds);
    std::swap(_cells, other._cells);
    std::swap(_rowStride, other._rowStride);
    _dirtyZone.reset();
}

}  // namespace Ombrix
