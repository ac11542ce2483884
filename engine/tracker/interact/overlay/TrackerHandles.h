#pragma once

#include <array>
#include <optional>

#include "engine/EngineFwd.h"
#include "engine/base/geometry/Point.h"

namespace Ombrix {

class OverlaySupport;
class TrackMarker;

/// The handles that the viewer shows on a track. The values of the centre and of the pattern and search handles are
/// those of the interaction's hover state (`TrackerHoverStateEnum`); a handle's drag state (`TrackerMouseStateEnum`)
/// is one more, except for the centre and the offset point (see `pointerStateOfHandle`).
enum class TrackHandle : int {
    Center = 1,
    PatternTopLeft = 2,
    PatternTopRight = 3,
    PatternBottomLeft = 4,
    PatternBottomRight = 5,
    PatternTopEdge = 6,
    PatternRightEdge = 7,
    PatternBottomEdge = 8,
    PatternLeftEdge = 9,
    SearchTopLeft = 10,
    SearchTopRight = 11,
    SearchBottomLeft = 12,
    SearchBottomRight = 13,
    SearchTopEdge = 14,
    SearchRightEdge = 15,
    SearchBottomEdge = 16,
    SearchLeftEdge = 17,
    /// The centre plus the offset; it hovers as the centre.
    OffsetPoint = 32,
};

/// The hover-state value that the handle sets: the centre's for the offset point.
int hoverValueOfHandle(TrackHandle handle);
/// The pointer-state value of a drag that starts on the handle: a centre dragged with Control held, and the offset
/// point, move the offset (2); the centre otherwise moves the centre (1); the others are their hover value plus one.
int pointerStateOfHandle(TrackHandle handle, bool controlHeld);
/// The handle that a hover value or a pointer-state value names; none for values that name no handle.
std::optional<TrackHandle> handleOfHoverValue(int hover);
std::optional<TrackHandle> handleOfPointerState(int pointerState);

/// Widget pixels within which a pointer hits a handle, on each axis, edges included.
constexpr double kTrackHandleHitTolerance = 6.;
/// Widget pixels from a side's mid-point to the end of the tick drawn across it.
constexpr double kTrackTickLength = 6.;

/// The end of the short tick across the side from `prev` to `next` at its mid-point `point`: `point` moved along the
/// side's normal, a quarter turn clockwise from the side's direction, by `size` (canonical units per axis). When the
/// two ends coincide, `prev - 2 point` stands for the direction; when that is zero too, the result is (0, 0).
Point midPointTickEnd(const Point& prev, const Point& next, const Point& point, const Point& size);

/// Where a track's parts are shown at one time, in canonical coordinates. Pattern and search corners are absolute:
/// the stored, relative values plus the centre plus the offset.
struct TrackGeometry {
    Point center;
    /// Relative to the centre.
    Point offset;
    /// centre + offset: the tracked point as the user sees it.
    Point offsetPoint;
    /// Top-left, top-right, bottom-right, bottom-left.
    std::array<Point, 4> pattern;
    /// Search window edges.
    double left = 0., bottom = 0., right = 0., top = 0.;

    /// The values of a track: centre, offset, pattern corners relative to centre + offset (top-left, top-right,
    /// bottom-right, bottom-left), search window corners relative to centre + offset.
    static TrackGeometry fromRelative(const Point& center, const Point& offset, const std::array<Point, 4>& pattern,
                                      const Point& searchBottomLeft, const Point& searchTopRight);
    /// The track's parameters at `time`, current view; a missing parameter reads as 0.
    static TrackGeometry ofTrack(const TrackMarker& track, double time);

    bool isOffsetShown() const { return offset.x != 0. || offset.y != 0.; }
    Point searchBottomLeft() const { return {left, bottom}; }
    Point searchTopRight() const { return {right, top}; }

    /// The position of a handle.
    Point position(TrackHandle handle) const;
    /// The end of the tick at the mid-point handle `edge`, for a tick of `size` canonical units per axis (the tick
    /// length times the pixel scale). The centre for a handle that is not a mid-point.
    Point tickEnd(TrackHandle edge, const Point& size) const;
};

/// The mid-point handles in the order their ticks are drawn: pattern left, top, right, bottom, then the search
/// window's.
extern const std::array<TrackHandle, 8> kTrackTickOrder;
/// The sixteen pattern and search handles in the order their lit points are drawn.
extern const std::array<TrackHandle, 16> kTrackLitHandleOrder;

/// The first handle of the track under the pointer at `pos` (canonical), in the order the pointer tries them: the
/// centre; the offset point when the offset is not zero; for a selected track the pattern corners (top-left,
/// top-right, bottom-right, bottom-left) and mid-points (top, right, left, bottom), then the search window's in the
/// same order but mid-points top, bottom, left, right. A handle is hit when it lies within `tolerance` widget pixels
/// of the pointer on both axes, edges included; `pixelScale` is the canonical size of a widget pixel per axis, so a
/// viewer that shows non-square pixels gets a tolerance of its own on each axis.
std::optional<TrackHandle> hitTestTrackHandles(const TrackGeometry& track, bool selected, const Point& pos,
                                               const Point& pixelScale, double tolerance = kTrackHandleHitTolerance);
/// The same, with the pixel scale of `viewport`.
std::optional<TrackHandle> hitTestTrackHandles(const TrackGeometry& track, bool selected, const Point& pos,
                                               const OverlaySupport& viewport,
                                               double tolerance = kTrackHandleHitTolerance);
/// Whether `handlePos` lies within `tolerance` widget pixels of `pos` on both axes, edges included.
bool isNearbyHandle(const Point& handlePos, const Point& pos, const Point& pixelScale,
                    double tolerance = kTrackHandleHitTolerance);

/// The canonical size of a widget pixel of `viewport`, per axis.
Point pixelScaleOf(const OverlaySupport& viewport);

}  // namespace Ombrix
