// The edits of one point that the roto tools make: picking a handle, cusping and smoothing.

#include <cmath>
#include <stdexcept>

#include "engine/roto/model/Bezier.h"
#include "engine/roto/model/BezierCP.h"
#include "engine/roto/model/BezierPrivate.h"
#include "engine/roto/render/BezierMath.h"

namespace Ombrix {

using namespace BezierDetail;

namespace {

// Picks, shortens and lengthens the two handles of a single point. Hit testing and smoothing work
// in displayed coordinates, so they fetch the owning shape for its transform; cusping works
// directly on the stored values. Both edits read the point once, compute the two new handles, then
// hand them to one shared writer that chooses between keys and static values. An edit reports true
// just when that writer created a key, which lets the calling shape announce it.
std::shared_ptr<Bezier> requireShape(const BezierCP& point) {
    std::shared_ptr<Bezier> shape = point.getBezier();
    if (!shape) throw std::logic_error("The point belongs to no shape.");
    return shape;
}

/// Writes the handles at `time` (and with ripple editing at every key) when the point is keyed there or auto-keying
/// is on; a shape without any key takes them as static values. True when a key was created.
bool writeHandles(BezierCP& point, bool useGui, double time, bool autoKeying, bool rippleEdit, bool keyed,
                  const Point& left, const Point& right) {
    bool created = false;
    // With keys at 1 and 10, an edit at 5 and auto-keying off, neither branch writes: a static
    // value is taken only by a point that has no key at all.
    if (autoKeying || keyed) {
        point.setLeftBezierPointAtTime(useGui, time, left.x, left.y);
        point.setRightBezierPointAtTime(useGui, time, right.x, right.y);
        created = !keyed;
    } else if (point.getKeyframesCount(useGui) == 0) {
        point.setLeftBezierStaticPosition(useGui, left.x, left.y);
        point.setRightBezierStaticPosition(useGui, right.x, right.y);
    }
    // The times are read after the write above, so a key just created is among them. Each key
    // receives the same absolute handles, not an offset, and the loop walks its own set of times
    // while the keys are rewritten.
    if (rippleEdit) {
        std::set<double> times;
        point.getKeyframeTimes(useGui, &times);
        for (const double k : times) {
            point.setLeftBezierPointAtTime(useGui, k, left.x, left.y);
            point.setRightBezierPointAtTime(useGui, k, right.x, right.y);
        }
    }
    return created;
}

RotoMath::ControlPointValues valuesAt(const BezierCP& point, bool useGui, double time) {
    const PointValues v = readPoint(point, useGui, time);
    return {v.position, v.left, v.right};
}

}  // namespace

// Returns 0 for the left handle, 1 for the right and -1 for neither; the left one wins when both
// are in reach. The test is a box with its edges included: x = 10 with an acceptance of 5 takes
// handles from 5 to 15.
int BezierCP::isNearbyTangent(bool useGuiCurves, double time, ViewIdx, double x, double y, double acceptance) const {
    const std::shared_ptr<Bezier> shape = requireShape(*this);
    Transform::Matrix3x3 m;
    shape->getTransformAtTime(time, &m);
    const PointValues v = readPoint(*this, useGuiCurves, time);
    const Point p = apply(m, v.position), l = apply(m, v.left), r = apply(m, v.right);
    const auto near = [&](const Point& h) {
        // A handle lying exactly on its point is refused, so a click on the point isn't mistaken
        // for a click on a collapsed handle.
        return h != p && h.x >= x - acceptance && h.x <= x + acceptance && h.y >= y - acceptance &&
               h.y <= y + acceptance;
    };
    if (near(l)) return 0;
    if (near(r)) return 1;
    return -1;
}

bool BezierCP::cuspPoint(bool useGuiCurves, double time, ViewIdx, bool autoKeying, bool rippleEdit,
                         const std::pair<double, double>& pixelScale) {
    const PointValues v = readPoint(*this, useGuiCurves, time);
    // The product is compared with a squared length, which spares a square root. At a pixel scale
    // of (1, 1) it is 625: a handle 30 away (900) is drawn in to 27, while one 20 away (400)
    // collapses onto the point.
    const double threshold = pixelScale.first * 625. * pixelScale.second;
    const auto drawIn = [&](const Point& t) {
        const double dx = t.x - v.position.x, dy = t.y - v.position.y;
        if (dx * dx + dy * dy > threshold) return Point{v.position.x + 0.9 * dx, v.position.y + 0.9 * dy};
        return v.position;
    };
    return writeHandles(*this, useGuiCurves, time, autoKeying, rippleEdit, v.rightKeyed, drawIn(v.left),
                        drawIn(v.right));
}

// Lengthens both handles by a tenth in displayed space and carries them back, so a singular
// transform ends the edit with nothing written. Both results are computed and checked for
// finiteness before the write, so the point never gets one new handle without the other.
bool BezierCP::smoothPoint(bool useGuiCurves, double time, ViewIdx, bool autoKeying, bool rippleEdit,
                           const std::pair<double, double>& pixelScale) {
    const std::shared_ptr<Bezier> shape = requireShape(*this);
    const ItemTransform t = transformOf(*shape, time);
    if (!t.invertible) return false;
    const PointValues v = readPoint(*this, useGuiCurves, time);
    const Point p = apply(t.matrix, v.position);

    // A collapsed handle is laid along the curve, between the neighbours; the caller holds the shape's lock.
    const auto along = [&](bool isLeft) {
        // Neighbours come from the list this point belongs to, so a feather point is smoothed
        // against feather points. A lone point, or one not found in the list, keeps its handle as
        // it was.
        const BezierCPs& points = isFeatherPoint() ? shape->getFeatherPoints() : shape->getControlPoints();
        if (points.size() <= 1) return isLeft ? v.left : v.right;
        auto it = std::find_if(points.begin(), points.end(), [this](const BezierCPPtr& q) { return q.get() == this; });
        if (it == points.end()) return isLeft ? v.left : v.right;
        // The list is treated as a ring: the first point's predecessor is the last point, and the
        // last point's successor is the first.
        const BezierCPPtr prev = it == points.begin() ? points.back() : *std::prev(it);
        const BezierCPPtr next = std::next(it) == points.end() ? points.front() : *std::next(it);
        const RotoMath::ControlPointValues self = valuesAt(*this, useGuiCurves, time);
        const Point l = RotoMath::leftDerivativeAtPoint(self, valuesAt(*prev, useGuiCurves, time), t.matrix);
        const Point r = RotoMath::rightDerivativeAtPoint(self, valuesAt(*next, useGuiCurves, time), t.matrix);
        Point w{r.x - l.x, r.y - l.y};
        double norm = std::hypot(w.x, w.y);
        Point u{0., 0.};
        if (norm != 0.) {
            u = {w.x / norm, w.y / norm};
        } else {
            const Point d{l.x - p.x, l.y - p.y};
            norm = std::hypot(d.x, d.y);
            if (norm != 0.) u = {d.x / norm, d.y / norm};
        }
        // The unit direction is scaled per axis by the pixel scale, and the two handles go to
        // opposite sides of the point, which keeps them in line. If no direction was found, u
        // stays zero and the handle remains collapsed.
        const Point e{25. * pixelScale.first * u.x, 25. * pixelScale.second * u.y};
        const Point displayed = isLeft ? Point{p.x - e.x, p.y - e.y} : Point{p.x + e.x, p.y + e.y};
        return apply(t.inverse, displayed);
    };
    const auto lengthen = [&](const Point& handle, bool isLeft) {
        const Point h = apply(t.matrix, handle);
        // Scaling a zero-length handle would leave it at zero, hence the separate path. Otherwise
        // a point displayed at 100 with a handle at 110 gets it at 111.
        if (h == p) return along(isLeft);
        return apply(t.inverse, Point{p.x + 1.1 * (h.x - p.x), p.y + 1.1 * (h.y - p.y)});
    };
    const Point left = lengthen(v.left, true);
    const Point right = lengthen(v.right, false);
    if (!isFinite(left) || !isFinite(right)) return false;
    return writeHandles(*this, useGuiCurves, time, autoKeying, rippleEdit, v.rightKeyed, left, right);
}

}  // namespace Ombrix
