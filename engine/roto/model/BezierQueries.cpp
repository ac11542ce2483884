// What a shape answers: its box, its points, picks under the pointer, and its saved form.

#include <limits>
#include <typeinfo>

#include "engine/knobs/types/KnobDouble.h"
#include "engine/roto/model/Bezier.h"
#include "engine/roto/model/BezierPrivate.h"
#include "engine/roto/model/RotoContext.h"
#include "engine/roto/render/BezierMath.h"
#include "engine/serialization/RotoSerialization.h"

namespace Ombrix {

using namespace BezierDetail;

namespace {

// Flattens the points into the plain value list that the RotoMath functions take, one entry per
// point and in the same order. It takes no lock, so the caller must hold `itemMutex`, as
// getBoundingBox does.
RotoMath::ControlPointList valuesOf(const BezierCPs& points, bool useGui, double time) {
    RotoMath::ControlPointList list;
    list.reserve(points.size());
    for (const BezierCPPtr& point : points) {
        const PointValues v = readPoint(*point, useGui, time);
        list.push_back({v.position, v.left, v.right});
    }
    return list;
}

// Compares addresses, not positions, so two points lying on the same spot stay distinct. Answers
// -1 for a point that is not in the list. The caller holds `itemMutex`.
int indexOf(const BezierCPs& points, const BezierCP* point) {
    int i = 0;
    for (const BezierCPPtr& p : points) {
        if (p.get() == point) return i;
        ++i;
    }
    return -1;
}

// Tests a square, edges included, not a circle: around (10, 10) with an acceptance of 5, the
// corner (15, 15) is a hit although it is about 7.07 away.
bool within(const Point& p, double x, double y, double acceptance) {
    return p.x >= x - acceptance && p.x <= x + acceptance && p.y >= y - acceptance && p.y <= y + acceptance;
}

}  // namespace

RectD Bezier::getBoundingBox(double time) const {
    constexpr double inf = std::numeric_limits<double>::infinity();
    // The box starts inside out so that the first minimum and maximum taken with it give the point
    // itself: min(inf, 3) and max(-inf, 3) are both 3. A box starting at zero would drag the
    // origin into each result.
    RectD box(inf, inf, -inf, -inf);
    Transform::Matrix3x3 m;
    // The transform, the feather distance and the brush size are all read before `itemMutex` is
    // taken. That mutex is not recursive, so a call that locks it must stay out of the locked
    // part.
    getTransformAtTime(time, &m);
    const double feather = getFeatherDistance(time);
    const double brushSize = getBrushSizeKnob()->getValueAtTime(time);
    std::lock_guard<std::mutex> lock(itemMutex);
    RotoMath::bezierSegmentListBboxUpdate(valuesOf(_imp->controlPoints, false, time), _imp->curveFinished,
                                          _imp->openBezier, 0, m, &box);
    if (_imp->openBezier) {
        // An open curve is drawn with a width, so the box grows by half the brush and one unit
        // more: a brush of 10 adds 6 on each side, and 0..100 becomes -6..106. The margin is added
        // after `m` was applied, so `m` does not scale it.
        const double half = brushSize * 0.5 + 1.;
        box.x1 -= half;
        box.y1 -= half;
        box.x2 += half;
        box.y2 += half;
    } else if (hasFeatherPoints()) {
        // Merges the feather outline into the same box before the feather distance is added, so
        // that the margin lies around both outlines. A closed shape without feather points gets no
        // margin at all.
        RotoMath::bezierSegmentListBboxUpdate(valuesOf(_imp->featherPoints, false, time), _imp->curveFinished, false, 0,
                                              m, &box);
        box.x1 -= feather;
        box.y1 -= feather;
        box.x2 += feather;
        box.y2 += feather;
    }
    return box;
}

// Hands out the live list without locking: later insertions and removals show through the
// reference. Where another thread may change the shape, use the `_mt_safe` form.
const BezierCPs& Bezier::getControlPoints() const {
    return _imp->controlPoints;
}

const BezierCPs& Bezier::getFeatherPoints() const {
    return _imp->featherPoints;
}

// The list is copied under the lock, but its entries are shared pointers: the caller can iterate
// freely, yet still reaches the shape's own points, not copies of them.
BezierCPs Bezier::getControlPoints_mt_safe() const {
    std::lock_guard<std::mutex> lock(itemMutex);
    return _imp->controlPoints;
}

BezierCPs Bezier::getFeatherPoints_mt_safe() const {
    std::lock_guard<std::mutex> lock(itemMutex);
    return _imp->featherPoints;
}

// Must not lock here, since the overload it calls takes the same non-recursive mutex.
int Bezier::getControlPointIndex(const BezierCPPtr& cp) const {
    return getControlPointIndex(cp.get());
}

int Bezier::getControlPointIndex(const BezierCP* cp) const {
    std::lock_guard<std::mutex> lock(itemMutex);
    return indexOf(_imp->controlPoints, cp);
}

int Bezier::getFeatherPointIndex(const BezierCPPtr& fp) const {
    std::lock_guard<std::mutex> lock(itemMutex);
    return indexOf(_imp->featherPoints, fp.get());
}

BezierCPPtr Bezier::getControlPointAtIndex(int index) const {
    std::lock_guard<std::mutex> lock(itemMutex);
    return pointAt(_imp->controlPoints, index);
}

BezierCPPtr Bezier::getFeatherPointAtIndex(int index) const {
    std::lock_guard<std::mutex> lock(itemMutex);
    return pointAt(_imp->featherPoints, index);
}

// Control and feather points are paired only by their place in the two lists. The search and the
// lookup share one lock, so no insertion can shift the lists between them.
BezierCPPtr Bezier::getFeatherPointForControlPoint(const BezierCPPtr& cp) const {
    std::lock_guard<std::mutex> lock(itemMutex);
    return pointAt(_imp->featherPoints, indexOf(_imp->controlPoints, cp.get()));
}

BezierCPPtr Bezier::getControlPointForFeatherPoint(const BezierCPPtr& fp) const {
    std::lock_guard<std::mutex> lock(itemMutex);
    return pointAt(_imp->controlPoints, indexOf(_imp->featherPoints, fp.get()));
}

// The first point of the pair is the one that was hit, from either list, and the second is its
// partner. `index` counts in the list that was hit. With no hit, both pointers are null and
// `index` is -1.
std::pair<BezierCPPtr, BezierCPPtr> Bezier::isNearbyControlPoint(double x, double y, double acceptance,
                                                                 ControlPointSelectionPrefEnum pref, int* index) const {
    const RotoContextPtr context = getContext();
    const double time = context ? context->getTimelineCurrentTime() : 0.;
    Transform::Matrix3x3 m;
    getTransformAtTime(time, &m);
    *index = -1;
    std::lock_guard<std::mutex> lock(itemMutex);
    const auto scan = [&](const BezierCPs& points,
                          const BezierCPs& counterparts) -> std::pair<BezierCPPtr, BezierCPPtr> {
        int i = 0;
        // Both lists advance together; when `counterparts` is the shorter one, the remaining
        // points get a null partner. The first point in list order within reach wins, even if a
        // later one is closer.
        for (auto it = points.begin(), other = counterparts.begin(); it != points.end(); ++it, ++i) {
            Point p;
            (*it)->getPositionAtTime(true, time, ViewIdx(0), &p.x, &p.y);
            const BezierCPPtr counterpart = other != counterparts.end() ? *other : nullptr;
            if (other != counterparts.end()) ++other;
            if (within(apply(m, p), x, y, acceptance)) {
                *index = i;
                return {*it, counterpart};
            }
        }
        return {};
    };
    const BezierCPs& cps = _imp->controlPoints;
    const BezierCPs& fps = _imp->featherPoints;
    const bool featherFirst = pref == eControlPointSelectionPrefFeatherFirst;
    // The preference only sets the order: the second list is scanned when the first gave nothing.
    // Where a control point and its feather point coincide, the feather point is returned for
    // eControlPointSelectionPrefFeatherFirst and the control point otherwise.
    std::pair<BezierCPPtr, BezierCPPtr> hit = featherFirst ? scan(fps, cps) : scan(cps, fps);
    if (!hit.first) hit = featherFirst ? scan(cps, fps) : scan(fps, cps);
    return hit;
}

// The rectangle is drawn in the viewer, so points are tested where they are displayed.
std::list<std::pair<BezierCPPtr, BezierCPPtr>> Bezier::controlPointsWithinRect(double l, double r, double b, double t,
                                                                               double acceptance, int mode) const {
    std::list<std::pair<BezierCPPtr, BezierCPPtr>> hits;
    // Mode 0 tests both lists, 1 only the control points and 2 only the feather points; other
    // values find nothing.
    if (mode < 0 || mode > 2) return hits;
    const RotoContextPtr context = getContext();
    const double time = context ? context->getTimelineCurrentTime() : 0.;
    Transform::Matrix3x3 m;
    getTransformAtTime(time, &m);
    std::lock_guard<std::mutex> lock(itemMutex);
    const auto inside = [&](const BezierCPPtr& point) {
        Point p;
        point->getPositionAtTime(true, time, ViewIdx(0), &p.x, &p.y);
        const Point d = apply(m, p);
        // Expects `l` <= `r` and `b` <= `t`; the acceptance widens the rectangle on all four
        // sides.
        return d.x >= l - acceptance && d.x <= r + acceptance && d.y >= b - acceptance && d.y <= t + acceptance;
    };
    const BezierCPs& cps = _imp->controlPoints;
    const BezierCPs& fps = _imp->featherPoints;
    if (mode == 0 || mode == 1) {
        auto fp = fps.begin();
        for (const BezierCPPtr& cp : cps) {
            // Advances for each control point, before the test, so that points outside the
            // rectangle do not put the pairs out of step.
            const BezierCPPtr feather = fp != fps.end() ? *fp++ : nullptr;
            if (inside(cp)) hits.emplace_back(cp, feather);
        }
    }
    if (mode == 0 || mode == 2) {
        auto cp = cps.begin();
        for (const BezierCPPtr& fp : fps) {
            const BezierCPPtr control = cp != cps.end() ? *cp++ : nullptr;
            if (!inside(fp)) continue;
            // In mode 0 a pair with both points inside was already added by its control point, and
            // is not listed twice. A pair with only its feather point inside is added with the
            // feather point first.
            const bool listed =
                std::any_of(hits.begin(), hits.end(), [&](const auto& hit) { return hit.first == control; });
            if (!listed) hits.emplace_back(fp, control);
        }
    }
    return hits;
}

void Bezier::save(RotoItemSerialization* record) const {
    if (auto* shapeRecord = dynamic_cast<BezierSerialization*>(record)) {
        // A project saved during a render, or before its end handed its edits over, keeps them.
        const bool useGui = readsGuiCopy();
        std::lock_guard<std::mutex> lock(itemMutex);
        shapeRecord->closed = _imp->curveFinished;
        shapeRecord->isOpenBezier = _imp->openBezier;
        // When feather points run out, the control point is written in their place: four control
        // points without feathers give four vertices whose two halves are equal. load() then
        // always rebuilds two lists of the same length.
        auto fp = _imp->featherPoints.begin();
        for (const BezierCPPtr& cp : _imp->controlPoints) {
            BezierSerialization::Vertex vertex;
            cp->toSerialization(&vertex.controlPoint, useGui);
            // The file pairs one feather point with each control point.
            (fp != _imp->featherPoints.end() ? **fp++ : *cp).toSerialization(&vertex.featherPoint, useGui);
            // Vertices are appended, so the record must arrive with none.
            shapeRecord->vertices.push_back(std::move(vertex));
        }
    }
    RotoDrawableItem::save(record);
}

// Appends to the point lists without clearing them, so it is meant for a shape that has no points
// yet.
void Bezier::load(const RotoItemSerialization& record) {
    const auto self = std::static_pointer_cast<Bezier>(shared_from_this());
    // A cast to a reference throws std::bad_cast for another kind of record, before the shape is
    // touched; save() instead skips its own part for such a record.
    const auto& shapeRecord = dynamic_cast<const BezierSerialization&>(record);
    {
        std::lock_guard<std::mutex> lock(itemMutex);
        _imp->openBezier = shapeRecord.isOpenBezier;
        // An open curve never counts as finished: a record with both flags set loads as open and
        // unfinished.
        _imp->curveFinished = shapeRecord.closed && !shapeRecord.isOpenBezier;
        for (const BezierSerialization::Vertex& vertex : shapeRecord.vertices) {
            auto cp = std::make_shared<BezierCP>(self);
            cp->fromSerialization(vertex.controlPoint);
            _imp->controlPoints.push_back(cp);
            auto fp = std::make_shared<FeatherPoint>(self);
            fp->fromSerialization(vertex.featherPoint);
            _imp->featherPoints.push_back(fp);
        }
    }
    // Comes after the inner block, once the points are in place and `itemMutex` is released.
    refreshPolygonOrientation(false);
    RotoDrawableItem::load(record);
}

}  // namespace Ombrix
