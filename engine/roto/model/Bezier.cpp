/*
 * Holds the editing side of a Bezier shape: its control points, the feather points that run beside
 * them, their keys, and the winding direction of the feather polygon. Point curves and orientation
 * caches exist in two copies, an internal one and a GUI one, while the lists of points exist once.
 * An edit first calls editsGuiCopy: during a render it changes the GUI copy and sets a pending
 * flag, otherwise it hands over what was waiting and changes the internal copy. Edits work under
 * itemMutex, then release it before they refresh the orientation and emit signals, because that
 * mutex is not recursive and the refresh takes it again.
 */
#include "engine/roto/model/Bezier.h"

#include <climits>
#include <cmath>
#include <stdexcept>

#include "engine/base/math/Saturate.h"
#include "engine/node/Node.h"
#include "engine/roto/model/BezierPrivate.h"
#include "engine/roto/model/RotoContext.h"
#include "engine/roto/model/RotoLayer.h"
#include "engine/roto/render/BezierMath.h"

namespace Ombrix {

using namespace BezierDetail;

namespace BezierDetail {

// Reads the position and both tangents at one time, always for view 0. What the three getters
// return is kept beside the coordinates.
PointValues readPoint(const BezierCP& point, bool useGuiCurves, double time) {
    PointValues v;
    v.positionKeyed = point.getPositionAtTime(useGuiCurves, time, ViewIdx(0), &v.position.x, &v.position.y);
    v.leftKeyed = point.getLeftBezierPointAtTime(useGuiCurves, time, ViewIdx(0), &v.left.x, &v.left.y);
    v.rightKeyed = point.getRightBezierPointAtTime(useGuiCurves, time, ViewIdx(0), &v.right.x, &v.right.y);
    return v;
}

// Keys the position and both tangents together, so that the three curves of a point have their
// keys at the same times.
void keyPoint(BezierCP& point, bool useGuiCurves, double time, const PointValues& values) {
    point.setPositionAtTime(useGuiCurves, time, values.position.x, values.position.y);
    point.setLeftBezierPointAtTime(useGuiCurves, time, values.left.x, values.left.y);
    point.setRightBezierPointAtTime(useGuiCurves, time, values.right.x, values.right.y);
}

// The counterpart of keyPoint for a point without animation: the same three values, with no key
// made.
void setStaticPoint(BezierCP& point, bool useGuiCurves, const PointValues& values) {
    point.setStaticPosition(useGuiCurves, values.position.x, values.position.y);
    point.setLeftBezierStaticPosition(useGuiCurves, values.left.x, values.left.y);
    point.setRightBezierStaticPosition(useGuiCurves, values.right.x, values.right.y);
}

Point apply(const Transform::Matrix3x3& m, const Point& p) {
    return RotoMath::applyTransform(m, p);
}

// False as soon as one coordinate is infinite or not a number.
bool isFinite(const Point& p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// Callers must test `invertible` before they use `inverse`, which is computed only for a finite,
// non-zero determinant.
ItemTransform transformOf(const RotoDrawableItem& item, double time) {
    ItemTransform t;
    item.getTransformAtTime(time, &t.matrix);
    const double determinant = Transform::matDeterminant(t.matrix);
    t.invertible = std::isfinite(determinant) && determinant != 0.;
    if (t.invertible) {
        t.inverse = Transform::matInverse(t.matrix, determinant);
        // A determinant can be non-zero and yet so small that dividing by it overflows: 1 / 1e-320
        // is infinite in double precision. The elements of the inverse are therefore checked too.
        for (const double v : t.inverse.m) t.invertible = t.invertible && std::isfinite(v);
    }
    return t;
}

// Null for an index outside the list, so a stale index from a caller does not run past the end.
BezierCPPtr pointAt(const BezierCPs& points, int index) {
    if (index < 0 || index >= static_cast<int>(points.size())) return nullptr;
    return *std::next(points.begin(), index);
}

}  // namespace BezierDetail

namespace {

/// The area of the fan from the first point; positive for counter-clockwise order with y up.
bool polygonIsClockwise(const BezierCPs& polygon, bool useGuiCurves, double time) {
    // Two points enclose no area, so the answer is fixed rather than left to rounding. Callers
    // pass at least two points.
    if (polygon.size() == 2) return true;
    std::vector<Point> p;
    p.reserve(polygon.size());
    for (const BezierCPPtr& point : polygon) {
        Point q;
        point->getPositionAtTime(useGuiCurves, time, ViewIdx(0), &q.x, &q.y);
        p.push_back(q);
    }
    double area = 0.;
    for (std::size_t i = 1; i + 1 < p.size(); ++i) {
        // Each step adds the signed area of the triangle made by the first point and two
        // neighbours. For (0,0), (4,0), (4,3) that is 0.5 * (4*3 - 4*0) = 6, which is not
        // clockwise; the reverse order gives -6. Concave parts cancel out through the sign.
        area += 0.5 * ((p[i].x - p[0].x) * (p[i + 1].y - p[0].y) - (p[i + 1].x - p[0].x) * (p[i].y - p[0].y));
    }
    // Zero area counts as counter-clockwise. Written as a negation, the test gives true when a
    // coordinate is not a number, since any comparison with NaN is false.
    return !(area >= 0.);
}

}  // namespace

Bezier::Bezier(const RotoContextPtr& context, const std::string& name, const RotoLayerPtr& parent, bool isOpenBezier)
    : RotoDrawableItem(context, name, parent, false), _imp(std::make_unique<Implementation>(isOpenBezier)) {}

Bezier::~Bezier() = default;

// The copy is built with the source's parent, filled, and only then moved under `parent`. It must
// be owned by a shared_ptr before clone runs, because clone calls shared_from_this.
BezierPtr Bezier::makeCopy(const Bezier& other, const RotoLayerPtr& parent) {
    auto copy = std::make_shared<Bezier>(other.getContext(), other.getScriptName(), other.getParentLayer(),
                                         other.isOpenBezier());
    copy->clone(&other);
    copy->setParentLayer(parent);
    return copy;
}

// Goes further than the static overload: once the shape is filled it also creates the copy's
// nodes, and then takes over the brush values of the source.
RotoDrawableItemPtr Bezier::makeCopy(const RotoLayerPtr& parent) const {
    const BezierPtr copy = makeCopy(*this, parent);
    copy->createNodes(true);
    copy->keepCopiedBrushValues(*this);
    return copy;
}

bool Bezier::isOpenBezier() const {
    return _imp->openBezier;
}

bool Bezier::isCurveFinished() const {
    std::lock_guard<std::mutex> lock(itemMutex);
    return _imp->curveFinished;
}

// An open shape ignores the flag and stays unfinished, but the steps after it still run.
void Bezier::setCurveFinished(bool finished) {
    // The orientation is worked out from the points as the user left them: during a render, those waiting in the
    // GUI copy.
    const bool useGui = editsGuiCopy();
    {
        std::lock_guard<std::mutex> lock(itemMutex);
        if (!_imp->openBezier) _imp->curveFinished = finished;
    }
    resetTransformCenter();
    incrementNodesAge();
    if (useGui) setGuiActionsPending(true);
    refreshPolygonOrientation(useGui);
}

int Bezier::getControlPointsCount() const {
    std::lock_guard<std::mutex> lock(itemMutex);
    return static_cast<int>(_imp->controlPoints.size());
}

// True when the internal curves may be changed: the item has no context, the context has no node,
// or the node is not rendering.
bool Bezier::canSetInternalPoints() const {
    const RotoContextPtr context = getContext();
    const NodePtr node = context ? context->getNode() : nullptr;
    return !node || !node->isNodeRendering();
}

// Every edit asks this first, and a false answer has a side effect: edits that wait in the GUI
// copy are moved to the internal one. Without that step the edit would start from old internal
// values, and copyInternalToGui would then overwrite the waiting ones. Must be called without
// itemMutex, which dequeueGuiActions takes.
bool Bezier::editsGuiCopy() {
    if (!canSetInternalPoints()) return true;
    dequeueGuiActions();
    return false;
}

// Also true after a render has ended, for as long as its waiting edits have not been handed over:
// until then the GUI copy is the newer one.
bool Bezier::readsGuiCopy() const {
    if (!canSetInternalPoints()) return true;
    std::lock_guard<std::mutex> lock(_imp->guiActionsMutex);
    return _imp->guiActionsPending;
}

// Some edits call this while they hold itemMutex, so guiActionsMutex is the inner lock and nothing
// else may be locked under it.
void Bezier::setGuiActionsPending(bool pending) {
    std::lock_guard<std::mutex> lock(_imp->guiActionsMutex);
    _imp->guiActionsPending = pending;
}

// Caller holds the item mutex.
static void copyInternalToGui(Bezier::Implementation& imp) {
    // Feather points are walked beside the control points with a check of their own end, because a
    // shape cloned from one without feather has none. The orientation caches go along, so that
    // both copies agree in full.
    auto fp = imp.featherPoints.begin();
    for (const BezierCPPtr& cp : imp.controlPoints) {
        cp->cloneInternalCurvesToGuiCurves();
        if (fp != imp.featherPoints.end()) (*fp++)->cloneInternalCurvesToGuiCurves();
    }
    imp.guiClockwiseByTime = imp.clockwiseByTime;
    imp.guiClockwiseStatic = imp.clockwiseStatic;
}

// The reverse of copyInternalToGui, done only if something is pending. Returns whether anything
// was handed over.
bool Bezier::dequeueGuiActions() {
    bool pending = false;
    {
        // The flag is read and cleared in a scope of its own. Holding this lock while taking
        // itemMutex would reverse the order the edits use and could deadlock. Clearing before
        // copying also means that a flag set in the meantime is kept for the next call.
        std::lock_guard<std::mutex> lock(_imp->guiActionsMutex);
        pending = _imp->guiActionsPending;
        _imp->guiActionsPending = false;
    }
    if (!pending) return false;
    {
        std::lock_guard<std::mutex> lock(itemMutex);
        auto fp = _imp->featherPoints.begin();
        for (const BezierCPPtr& cp : _imp->controlPoints) {
            cp->cloneGuiCurvesToInternalCurves();
            if (fp != _imp->featherPoints.end()) (*fp++)->cloneGuiCurvesToInternalCurves();
        }
        _imp->clockwiseByTime = _imp->guiClockwiseByTime;
        _imp->clockwiseStatic = _imp->guiClockwiseStatic;
    }
    // The internal curves have changed, so the nodes' age must move on for renders to see the new
    // shape.
    incrementNodesAge();
    return true;
}

// Appends a point to a shape still being drawn; null once the shape is finished. The new point can
// be further shaped by the caller through the returned pointer.
BezierCPPtr Bezier::addControlPoint(double x, double y, double time) {
    if (isCurveFinished()) return nullptr;
    const bool useGui = editsGuiCopy();
    if (useGui) setGuiActionsPending(true);
    const RotoContextPtr context = getContext();
    const bool autoKeying = !context || context->isAutoKeyingEnabled();
    const auto self = std::static_pointer_cast<Bezier>(shared_from_this());
    // Read before the lock: the item's mutex is never held while the context is asked.
    const double currentFrame = context ? context->getTimelineCurrentTime() : 0.;
    BezierCPPtr cp;
    {
        std::lock_guard<std::mutex> lock(itemMutex);
        double keyTime = time;
        if (!_imp->controlPoints.empty()) {
            // Only the first point of a shape is keyed at `time`. Later ones take the first key of
            // the first point: if that is at frame 10, a point added with time 25 is keyed at 10
            // and brings no new key time into the shape.
            keyTime = _imp->controlPoints.front()->getKeyframeTime(useGui, 0);
            if (keyTime == 2147483647.) keyTime = currentFrame;
        }
        PointValues values;
        // Both tangents start on the point itself, so the segments leave it without a handle until
        // the user pulls one out.
        values.position = values.left = values.right = Point{x, y};
        cp = std::make_shared<BezierCP>(self);
        const BezierCPPtr fp = std::make_shared<FeatherPoint>(self);
        // The feather point starts with the same values as its control point, so there is no
        // feather distance at first.
        for (const BezierCPPtr& point : {cp, fp}) {
            if (autoKeying) {
                keyPoint(*point, useGui, keyTime, values);
            } else {
                setStaticPoint(*point, useGui, values);
            }
        }
        _imp->controlPoints.push_back(cp);
        _imp->featherPoints.push_back(fp);
        // With no render running, both copies must end up equal, or the next GUI edit would start
        // from old values.
        if (!useGui) copyInternalToGui(*_imp);
    }
    incrementNodesAge();
    refreshPolygonOrientation(useGui);
    return cp;
}

// Splits the segment after `index` at `t` (0 to 1) by de Casteljau's construction, at every key,
// so that the outline keeps its form at those times. The neighbours' facing tangents get shorter
// and the new point takes the inner ones.
BezierCPPtr Bezier::addControlPointAfterIndex(int index, double t) {
    const auto self = std::static_pointer_cast<Bezier>(shared_from_this());
    const auto cp = std::make_shared<BezierCP>(self);
    const auto fp = std::make_shared<FeatherPoint>(self);
    const bool useGui = editsGuiCopy();
    const RotoContextPtr context = getContext();
    const bool autoKeying = !context || context->isAutoKeyingEnabled();
    const double currentTime = context ? context->getTimelineCurrentTime() : 0.;
    bool keyCurrentFrame = false;
    {
        std::lock_guard<std::mutex> lock(itemMutex);
        BezierCPs& cps = _imp->controlPoints;
        BezierCPs& fps = _imp->featherPoints;
        const int count = static_cast<int>(cps.size());
        // An index of -1 splits the segment from the last point to the first. The last index means
        // that same segment and is taken only for a finished shape. An empty shape has nothing to
        // split, so every index throws.
        if (index < -1 || index >= count || count == 0 || (index == count - 1 && !_imp->curveFinished)) {
            throw std::invalid_argument("Spline control point index out of range.");
        }
        // Set only after the index is accepted, so that a refused call leaves nothing pending.
        if (useGui) setGuiActionsPending(true);
        std::set<double> times;
        // The key times of the first control point stand for those of the whole shape.
        cps.front()->getKeyframeTimes(useGui, &times);
        auto prevIt = index == -1 ? std::prev(cps.end()) : std::next(cps.begin(), index);
        auto nextIt = index == -1 ? cps.begin() : std::next(prevIt);
        // After the last point the segment closes on the first one.
        if (nextIt == cps.end()) nextIt = cps.begin();
        // Feather points are found by position, so this method needs one feather point for each
        // control point.
        const auto fprevIt = std::next(fps.begin(), std::distance(cps.begin(), prevIt));
        const auto fnextIt = std::next(fps.begin(), std::distance(cps.begin(), nextIt));
        BezierCP& prev = **prevIt;
        BezierCP& next = **nextIt;
        BezierCP& fprev = **fprevIt;
        BezierCP& fnext = **fnextIt;

        const auto split = [t](const PointValues& a, const PointValues& b) {
            // With positions (0,0) and (4,0), tangents (0,4) and (4,4) and t = 0.5, the first
            // midpoints are (0,2), (2,4) and (4,2), the second (1,3) and (3,3), and the new point
            // is (2,3). The outer midpoints become the neighbours' tangents, the second ones the
            // new point's own.
            return RotoMath::bezierFullPoint(a.position, a.right, b.left, b.position, t);
        };
        // The feather segment is split from its own values, keyed or not, so that its outline stays.
        const auto splitAt = [&](double time, bool keyed) {
            const PointValues a = readPoint(prev, useGui, time), b = readPoint(next, useGui, time);
            const PointValues fa = readPoint(fprev, useGui, time), fb = readPoint(fnext, useGui, time);
            const RotoMath::SplitPoints s = split(a, b);
            const RotoMath::SplitPoints fs = split(fa, fb);
            // The order is position, left tangent, right tangent.
            PointValues na{s.point, s.p0p1_p1p2, s.p1p2_p2p3};
            PointValues nf{fs.point, fs.p0p1_p1p2, fs.p1p2_p2p3};
            if (keyed) {
                // Only the tangents that face the split are rewritten; the other side of each
                // neighbour belongs to another segment.
                prev.setRightBezierPointAtTime(useGui, time, s.p0p1.x, s.p0p1.y);
                next.setLeftBezierPointAtTime(useGui, time, s.p2p3.x, s.p2p3.y);
                fprev.setRightBezierPointAtTime(useGui, time, fs.p0p1.x, fs.p0p1.y);
                fnext.setLeftBezierPointAtTime(useGui, time, fs.p2p3.x, fs.p2p3.y);
                keyPoint(*cp, useGui, time, na);
                keyPoint(*fp, useGui, time, nf);
            } else {
                prev.setRightBezierStaticPosition(useGui, s.p0p1.x, s.p0p1.y);
                next.setLeftBezierStaticPosition(useGui, s.p2p3.x, s.p2p3.y);
                fprev.setRightBezierStaticPosition(useGui, fs.p0p1.x, fs.p0p1.y);
                fnext.setLeftBezierStaticPosition(useGui, fs.p2p3.x, fs.p2p3.y);
                setStaticPoint(*cp, useGui, na);
                setStaticPoint(*fp, useGui, nf);
            }
        };
        if (times.empty()) {
            // Without keys the values do not depend on time, so 0 serves as well as any other.
            splitAt(0., false);
        } else {
            for (const double time : times) splitAt(time, true);
        }
        // For -1 the new point goes to the front and so takes index 0. For any other index it
        // lands at index + 1.
        if (index == -1) {
            cps.push_front(cp);
            fps.push_front(fp);
        } else {
            cps.insert(std::next(prevIt), cp);
            fps.insert(std::next(fprevIt), fp);
        }
        // Decided under the lock and carried out after it, because setKeyframe locks for itself.
        // With keys at 1 and 20, auto-keying on and the timeline at 10, the whole shape is keyed
        // at 10 as well.
        keyCurrentFrame = autoKeying && !times.empty() && !cps.front()->hasKeyFrameAtTime(useGui, currentTime);
    }
    if (keyCurrentFrame) setKeyframe(currentTime);
    // Comes after setKeyframe so that the GUI copy also receives a key made there.
    if (!useGui) {
        std::lock_guard<std::mutex> lock(itemMutex);
        copyInternalToGui(*_imp);
    }
    incrementNodesAge();
    refreshPolygonOrientation(useGui);
    return cp;
}

// Takes the control point and its feather point out together, which keeps the two lists in step.
// Here -1 has no special meaning and throws like any other index out of range.
void Bezier::removeControlPointByIndex(int index) {
    const bool useGui = editsGuiCopy();
    {
        std::lock_guard<std::mutex> lock(itemMutex);
        if (index < 0 || index >= static_cast<int>(_imp->controlPoints.size())) {
            throw std::out_of_range("RotoSpline::atIndex: non-existent control point");
        }
        if (useGui) setGuiActionsPending(true);
        _imp->controlPoints.erase(std::next(_imp->controlPoints.begin(), index));
        _imp->featherPoints.erase(std::next(_imp->featherPoints.begin(), index));
    }
    incrementNodesAge();
    refreshPolygonOrientation(useGui);
    // Emitted with no lock held, so a directly connected slot may call back into this item.
    Q_EMIT controlPointRemoved();
}

// removeAnimation runs first, while there are still points to work on, and outside the lock
// because it takes it. The cleared finished flag lets addControlPoint start a new outline.
void Bezier::clearAllPoints() {
    removeAnimation();
    {
        std::lock_guard<std::mutex> lock(itemMutex);
        _imp->controlPoints.clear();
        _imp->featherPoints.clear();
        _imp->clockwiseByTime.clear();
        _imp->guiClockwiseByTime.clear();
        _imp->curveFinished = false;
    }
    incrementNodesAge();
}

// Makes this shape a deep copy of `other`. The points are new objects that name this item as their
// holder, so later edits do not reach the source.
void Bezier::clone(const RotoItem* other) {
    const auto self = std::static_pointer_cast<Bezier>(shared_from_this());
    const auto* source = dynamic_cast<const Bezier*>(other);
    // Anything but another Bezier leaves the shape alone and emits no signal. Copying from itself
    // has to stop here, because the lists are cleared before they are refilled.
    if (!source || source == this) return;
    Q_EMIT aboutToClone();
    const bool withFeather = source->hasFeatherPoints();
    // Everything needed from the source is fetched before this item's mutex is taken. Holding both
    // mutexes could deadlock when two shapes are cloned into each other at the same time.
    const BezierCPs theirPoints = source->getControlPoints_mt_safe();
    const BezierCPs theirFeathers = source->getFeatherPoints_mt_safe();
    const bool theirOpen = source->isOpenBezier();
    const bool theirFinished = source->isCurveFinished();
    // A copy (an undo snapshot) takes the edits that wait for a render to end, or for its end to hand them over.
    const bool theirGui = source->readsGuiCopy();
    const bool useGui = editsGuiCopy();
    {
        std::lock_guard<std::mutex> lock(itemMutex);
        if (useGui) setGuiActionsPending(true);
        _imp->controlPoints.clear();
        _imp->featherPoints.clear();
        auto theirFeather = theirFeathers.begin();
        for (const BezierCPPtr& point : theirPoints) {
            auto cp = std::make_shared<BezierCP>(self);
            cp->clone(*point, theirGui);
            _imp->controlPoints.push_back(cp);
            // A source without feather leaves the feather list empty, which is why other methods
            // check its end as they walk it.
            if (withFeather && theirFeather != theirFeathers.end()) {
                auto fp = std::make_shared<FeatherPoint>(self);
                fp->clone(**theirFeather++, theirGui);
                _imp->featherPoints.push_back(fp);
            }
        }
        _imp->openBezier = theirOpen;
        // Keeps the rule that an open shape is never finished.
        _imp->curveFinished = theirFinished && !theirOpen;
        _imp->clockwiseByTime.clear();
        _imp->guiClockwiseByTime.clear();
    }
    incrementNodesAge();
    // Passing false makes the refresh read the internal curves and store the result for both
    // copies.
    refreshPolygonOrientation(false);
    RotoDrawableItem::clone(other);
    Q_EMIT cloned();
}

// Orientation.

void Bezier::refreshPolygonOrientation(bool useGuiCurves) {
    // Rebuilds the cached winding direction at each key, or the single static value of a shape
    // without keys. Takes itemMutex, so callers must have released it.
    std::set<double> times;
    {
        std::lock_guard<std::mutex> lock(itemMutex);
        // With automatic computation off, the caches keep whatever they hold.
        if (!_imp->autoOrientation) return;
        // Entries cached for in-between times are stale after an edit, in both copies.
        _imp->clockwiseByTime.clear();
        _imp->guiClockwiseByTime.clear();
        // From here on the caches are empty. A shape with fewer than two feather points gets no
        // new value, and its static flag stays as it was.
        if (_imp->controlPoints.empty()) return;
        _imp->controlPoints.front()->getKeyframeTimes(useGuiCurves, &times);
        const BezierCPs& polygon = _imp->featherPoints;
        if (polygon.size() < 2) return;
        if (times.empty()) {
            const bool clockwise = polygonIsClockwise(polygon, useGuiCurves, 0.);
            (useGuiCurves ? _imp->guiClockwiseStatic : _imp->clockwiseStatic) = clockwise;
            // A result from the internal curves serves both copies. One from the GUI curves goes
            // to the GUI cache alone and reaches the internal one through dequeueGuiActions,
            // together with the points it was computed from.
            if (!useGuiCurves) _imp->guiClockwiseStatic = clockwise;
        }
        for (const double time : times) {
            const bool clockwise = polygonIsClockwise(polygon, useGuiCurves, time);
            (useGuiCurves ? _imp->guiClockwiseByTime : _imp->clockwiseByTime)[time] = clockwise;
            if (!useGuiCurves) _imp->guiClockwiseByTime[time] = clockwise;
        }
    }
}

// The time is not used, as all keys are recomputed. The flag is set first, so that the new GUI
// values will be handed over.
void Bezier::refreshPolygonOrientation(bool useGuiCurves, double) {
    if (useGuiCurves) setGuiActionsPending(true);
    refreshPolygonOrientation(useGuiCurves);
}

bool Bezier::isFeatherPolygonClockwiseOriented(bool useGuiCurves, double time) const {
    Transform::Matrix3x3 m;
    getTransformAtTime(time, &m);
    bool clockwise = false;
    {
        std::lock_guard<std::mutex> lock(itemMutex);
        // The cache is filled on demand even though the method is const, so it may be touched only
        // under the lock. Its keys are matched as exact doubles.
        std::map<double, bool>& cache = useGuiCurves ? _imp->guiClockwiseByTime : _imp->clockwiseByTime;
        const auto it = cache.find(time);
        if (it != cache.end()) {
            clockwise = it->second;
        } else if (_imp->featherPoints.size() >= 2 && _imp->curveFinished &&
                   _imp->controlPoints.front()->getKeyframesCount(useGuiCurves) > 0) {
            clockwise = polygonIsClockwise(_imp->featherPoints, useGuiCurves, time);
            // Kept for later calls at this time; the next refresh throws it away. In the branch
            // below, for an unfinished shape, the result is computed afresh on each call.
            cache[time] = clockwise;
        } else if (_imp->featherPoints.size() >= 2 &&
                   _imp->controlPoints.front()->getKeyframesCount(useGuiCurves) > 0) {
            clockwise = polygonIsClockwise(_imp->featherPoints, useGuiCurves, time);
        } else {
            // Reached when the shape has no keys or has fewer than two feather points.
            clockwise = useGuiCurves ? _imp->guiClockwiseStatic : _imp->clockwiseStatic;
        }
    }
    // The orientation is that of the untransformed points; a mirroring transform turns it over where it is drawn.
    Point around;
    return RotoMath::transformMirrors(m, around) ? !clockwise : clockwise;
}

// Only sets the switch. Turning it on again computes nothing by itself, so a refresh has to follow
// before the cached values can match the points.
void Bezier::setAutoOrientationComputation(bool autoCompute) {
    std::lock_guard<std::mutex> lock(itemMutex);
    _imp->autoOrientation = autoCompute;
}

void Bezier::onTransformSet(double time) {
    refreshPolygonOrientation(true, time);
}

// Keys.

void Bezier::setKeyframe(double time) {
    // Works on control points and feather points one by one, so a shape in which only some points
    // have the key is completed.
    const bool useGui = editsGuiCopy();
    bool keyed = false;
    {
        std::lock_guard<std::mutex> lock(itemMutex);
        if (useGui) setGuiActionsPending(true);
        // Every point that lacks the key gets it, so that none drifts at the new key.
        for (const BezierCPs* list : {&_imp->controlPoints, &_imp->featherPoints}) {
            for (const BezierCPPtr& point : *list) {
                if (point->hasKeyFrameAtTime(useGui, time)) continue;
                // The values are read before the key is written, so the key records the shape as
                // it already was at that time. With linear keys x = 0 at frame 1 and x = 10 at
                // frame 11, a key at 6 holds x = 5.
                keyPoint(*point, useGui, time, readPoint(*point, useGui, time));
                keyed = true;
            }
        }
    }
    // If every point had the key already, or there are no points, no signal is sent.
    if (!keyed) return;
    refreshPolygonOrientation(useGui);
    Q_EMIT keyframeSet(time);
}

void Bezier::removeKeyframe(double time) {
    const bool useGui = editsGuiCopy();
    {
        std::lock_guard<std::mutex> lock(itemMutex);
        // The first control point answers for the shape: if it has no key here, nothing is changed
        // and no signal is sent.
        if (_imp->controlPoints.empty() || !_imp->controlPoints.front()->hasKeyFrameAtTime(useGui, time)) return;
        if (useGui) setGuiActionsPending(true);
        auto fp = _imp->featherPoints.begin();
        for (const BezierCPPtr& cp : _imp->controlPoints) {
            cp->removeKeyframe(useGui, time);
            if (fp != _imp->featherPoints.end()) (*fp++)->removeKeyframe(useGui, time);
        }
        if (!useGui) copyInternalToGui(*_imp);
    }
    incrementNodesAge();
    refreshPolygonOrientation(useGui);
    // Done after the lock is released, as the context is not to be called with the item's mutex
    // held.
    if (const RotoContextPtr context = getContext()) context->evaluateChange();
    Q_EMIT keyframeRemoved(time);
}

// Moves the key on every point by reading its values, removing it and keying the same values at
// the new time. Listeners hear of a removal followed by a new key.
void Bezier::moveKeyframe(double oldTime, double newTime) {
    if (oldTime == newTime) return;
    const bool useGui = editsGuiCopy();
    {
        std::lock_guard<std::mutex> lock(itemMutex);
        if (useGui) setGuiActionsPending(true);
        for (const BezierCPs* list : {&_imp->controlPoints, &_imp->featherPoints}) {
            for (const BezierCPPtr& point : *list) {
                const int index = point->getKeyFrameIndex(useGui, oldTime);
                KeyframeTypeEnum interpolation = eKeyframeTypeLinear;
                // A negative index means that this point has no key at the old time; it is then
                // treated as linear, and the value it has there is still keyed at the new time.
                if (index >= 0) {
                    std::list<std::pair<double, KeyframeTypeEnum>> keys;
                    point->getKeyFrames(useGui, &keys);
                    interpolation = std::next(keys.begin(), index)->second;
                }
                // Must come before the removal, after which the curve would give a value made from
                // the remaining keys.
                const PointValues values = readPoint(*point, useGui, oldTime);
                point->removeKeyframe(useGui, oldTime);
                keyPoint(*point, useGui, newTime, values);
                // The moved key keeps its interpolation.
                const int newIndex = point->getKeyFrameIndex(useGui, newTime);
                // The index is asked for again because a move can change the key's place: with
                // keys at 1, 10 and 20, moving the first to 15 puts it between the other two.
                if (newIndex >= 0 && interpolation != eKeyframeTypeLinear) {
                    point->setKeyFrameInterpolation(useGui, interpolation, newIndex);
                    if (!useGui) point->setKeyFrameInterpolation(true, interpolation, newIndex);
                }
            }
        }
        if (!useGui) copyInternalToGui(*_imp);
    }
    incrementNodesAge();
    refreshPolygonOrientation(useGui);
    Q_EMIT keyframeRemoved(oldTime);
    Q_EMIT keyframeSet(newTime);
}

// Each point is given the timeline's current time along with the request, or 0 without a context.
// The context is asked before the lock is taken.
void Bezier::removeAnimation() {
    const RotoContextPtr context = getContext();
    const double time = context ? context->getTimelineCurrentTime() : 0.;
    const bool useGui = editsGuiCopy();
    {
        std::lock_guard<std::mutex> lock(itemMutex);
        if (useGui) setGuiActionsPending(true);
        auto fp = _imp->featherPoints.begin();
        for (const BezierCPPtr& cp : _imp->controlPoints) {
            cp->removeAnimation(useGui, time);
            if (fp != _imp->featherPoints.end()) (*fp++)->removeAnimation(useGui, time);
        }
        if (!useGui) copyInternalToGui(*_imp);
    }
    incrementNodesAge();
    refreshPolygonOrientation(useGui);
    Q_EMIT animationRemoved();
}

// The same index is used for every point, so it means the same key throughout only if all points
// are keyed at the same times.
void Bezier::setKeyFrameInterpolation(KeyframeTypeEnum interp, int index) {
    const bool useGui = editsGuiCopy();
    {
        std::lock_guard<std::mutex> lock(itemMutex);
        if (useGui) setGuiActionsPending(true);
        auto fp = _imp->featherPoints.begin();
        for (const BezierCPPtr& cp : _imp->controlPoints) {
            cp->setKeyFrameInterpolation(useGui, interp, index);
            if (fp != _imp->featherPoints.end()) (*fp++)->setKeyFrameInterpolation(useGui, interp, index);
        }
        if (!useGui) copyInternalToGui(*_imp);
    }
    // The outline between keys changes, so cached renders must go.
    incrementNodesAge();
    refreshPolygonOrientation(useGui);
}

// This and the other key queries read the GUI copy, so the user sees edits made during a render
// before the render has taken them. The first control point answers for the shape.
int Bezier::getKeyframesCount() const {
    std::lock_guard<std::mutex> lock(itemMutex);
    return _imp->controlPoints.empty() ? 0 : _imp->controlPoints.front()->getKeyframesCount(true);
}

// A shape without points leaves `times` as it was given.
void Bezier::getKeyframeTimes(std::set<double>* times) const {
    std::lock_guard<std::mutex> lock(itemMutex);
    if (!_imp->controlPoints.empty()) _imp->controlPoints.front()->getKeyframeTimes(true, times);
}

void Bezier::getKeyframeTimesAndInterpolation(std::list<std::pair<double, KeyframeTypeEnum>>* keys) const {
    std::lock_guard<std::mutex> lock(itemMutex);
    if (!_imp->controlPoints.empty()) _imp->controlPoints.front()->getKeyFrames(true, keys);
}

// The nearest key strictly before `time`, or INT_MIN if there is none. With keys at 1, 10 and 20,
// time 10 gives 1 and time 1 gives INT_MIN.
int Bezier::getPreviousKeyframeTime(double time) const {
    std::set<double> times;
    getKeyframeTimes(&times);
    const auto it = times.lower_bound(time);
    if (it == times.begin()) return INT_MIN;
    // A key past the frame numbers, as a script may set, lies at the first or last of them.
    return saturateToInt(*std::prev(it));
}

// The nearest key strictly after `time`, or INT_MAX if there is none. With keys at 1, 10 and 20,
// time 10 gives 20 and time 20 gives INT_MAX.
int Bezier::getNextKeyframeTime(double time) const {
    std::set<double> times;
    getKeyframeTimes(&times);
    const auto it = times.upper_bound(time);
    if (it == times.end()) return INT_MAX;
    return saturateToInt(*it);
}

// A shape without points gives -1.
int Bezier::getKeyFrameIndex(double time) const {
    std::lock_guard<std::mutex> lock(itemMutex);
    return _imp->controlPoints.empty() ? -1 : _imp->controlPoints.front()->getKeyFrameIndex(true, time);
}

}  // namespace Ombrix
