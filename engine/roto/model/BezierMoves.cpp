// Moving and setting the points and handles of a shape. Each edit decides which points follow (the feather link),
// whether it writes keys or static values (auto-keying), and whether it is carried to the other keys (ripple).

#include <stdexcept>

#include "engine/roto/model/Bezier.h"
#include "engine/roto/model/BezierPrivate.h"
#include "engine/roto/model/RotoContext.h"

namespace Ombrix {

using namespace BezierDetail;

namespace {

// Applies moves and absolute settings to a shape's points and handles. Public entry points pick
// the GUI or internal copy, and most pass through an internal routine that reads the context's
// flags, computes new values under the item lock and writes them as keys or static values. Moves
// take offsets in displayed coordinates and go through the item's transform and back, while the
// setters store their values as given. Once the lock is released, a changed shape gets a new age,
// a refreshed polygon orientation and, for a new key, a signal.
struct Flags {
    bool autoKeying = true;
    bool featherLink = true;
    bool rippleEdit = false;
};

// Read once at the start of an edit, so every step of it follows the same settings. Without a
// context the defaults above apply: auto-keying and feather link on, ripple off.
Flags flagsOf(const RotoContextPtr& context) {
    Flags f;
    if (context) {
        f.autoKeying = context->isAutoKeyingEnabled();
        f.featherLink = context->isFeatherLinkEnabled();
        f.rippleEdit = context->isRippleEditEnabled();
    }
    return f;
}

/// Displayed values plus an offset, carried back into the shape's coordinates. False when they are not finite.
bool shifted(const ItemTransform& t, const PointValues& in, Point offset, bool moveLeft, bool moveRight,
             bool movePosition, PointValues* out) {
    // The offset is added in displayed space. Under a scale of 2, a coordinate of 10 shows at 20;
    // an offset of 6 makes it 26, which goes back as 13. Parts not asked to move are copied as
    // they are and skip the round trip, so they pick up no rounding.
    const auto move = [&](const Point& p) {
        const Point d = apply(t.matrix, p);
        return apply(t.inverse, Point{d.x + offset.x, d.y + offset.y});
    };
    *out = in;
    if (movePosition) out->position = move(in.position);
    if (moveLeft) out->left = move(in.left);
    if (moveRight) out->right = move(in.right);
    // All three parts are checked, including the ones that were not moved.
    return isFinite(out->position) && isFinite(out->left) && isFinite(out->right);
}

/// The keys of the first control point, but `except`.
std::set<double> otherKeys(const BezierCPs& points, bool useGui, double except) {
    std::set<double> times;
    if (!points.empty()) points.front()->getKeyframeTimes(useGui, &times);
    // The edited time is left out because the caller has already dealt with it; an offset applied
    // there again would move the point twice.
    times.erase(except);
    return times;
}

// The first control point stands for the whole shape here, as it does in otherKeys, so the shape's
// points are expected to share their key times.
bool shapeHasKeys(const BezierCPs& points, bool useGui) {
    return !points.empty() && points.front()->getKeyframesCount(useGui) > 0;
}

}  // namespace

void Bezier::movePointByIndex(int index, double time, double dx, double dy) {
    const bool useGui = editsGuiCopy();
    // Flagged before the edit, so the GUI copy is already marked as holding pending changes when
    // its points start to differ.
    if (useGui) setGuiActionsPending(true);
    movePointByIndexInternal(useGui, index, time, dx, dy, false);
}

void Bezier::moveFeatherByIndex(int index, double time, double dx, double dy) {
    const bool useGui = editsGuiCopy();
    if (useGui) setGuiActionsPending(true);
    movePointByIndexInternal(useGui, index, time, dx, dy, true);
}

// Moves a point with both its handles by a displayed offset. With onlyFeather the control point
// stays put and the feather point moves regardless of the link setting.
void Bezier::movePointByIndexInternal(bool useGui, int index, double time, double dx, double dy, bool onlyFeather) {
    const Flags flags = flagsOf(getContext());
    const bool featherFollows = onlyFeather || flags.featherLink;
    const ItemTransform t = transformOf(*this, time);
    bool newKey = false;
    bool changed = false;
    {
        std::lock_guard<std::mutex> lock(itemMutex);
        const BezierCPPtr cp = pointAt(_imp->controlPoints, index);
        const BezierCPPtr fp = pointAt(_imp->featherPoints, index);
        // The index is checked before the transform, so a bad index throws even when the shape's
        // matrix can't be inverted.
        if (!cp || !fp) throw std::runtime_error("invalid index");
        if (!t.invertible) return;
        const Point offset{dx, dy};
        const PointValues cpValues = readPoint(*cp, useGui, time);
        const PointValues fpValues = readPoint(*fp, useGui, time);
        // A key on the feather point is enough to count the time as keyed. The control point's key
        // is ignored when just the feather moves.
        bool keyed = !onlyFeather && cpValues.leftKeyed;
        keyed = keyed || fpValues.leftKeyed;
        // A feather point equal to its control point follows even with the link off; otherwise
        // moving the control point would pull the two apart and open a feather.
        const bool moveFeather = featherFollows || cp->equalsAtTime(useGui, time, ViewIdx(0), *fp);
        PointValues cpMoved, fpMoved;
        // Both results are ready before anything is written, so a non-finite one leaves the pair
        // untouched.
        if (!shifted(t, cpValues, offset, true, true, true, &cpMoved) ||
            !shifted(t, fpValues, offset, true, true, true, &fpMoved)) {
            return;
        }
        const bool hasKeys = shapeHasKeys(_imp->controlPoints, useGui);
        // Three cases: an existing key or auto-keying writes a key, a shape without keys takes
        // static values, and an unkeyed time on an animated shape is left alone. In the last case
        // the ripple below can still change the other keys.
        if (keyed || flags.autoKeying) {
            if (!onlyFeather) keyPoint(*cp, useGui, time, cpMoved);
            if (moveFeather) keyPoint(*fp, useGui, time, fpMoved);
            newKey = !keyed;
            changed = true;
        } else if (!hasKeys) {
            // A shape without any key takes the move as static values.
            if (!onlyFeather) setStaticPoint(*cp, useGui, cpMoved);
            if (moveFeather) setStaticPoint(*fp, useGui, fpMoved);
            changed = true;
        }
        if (flags.rippleEdit) {
            // Ripple carries the offset, not the resulting position, so the animation keeps its
            // form: with an identity transform and an offset of 6, a key at 30 becomes 36 and one
            // at 50 becomes 56. Each key uses the transform of its own time, and a key whose
            // transform can't be inverted is skipped.
            for (const double k : otherKeys(_imp->controlPoints, useGui, time)) {
                const ItemTransform tk = transformOf(*this, k);
                if (!tk.invertible) continue;
                PointValues moved;
                if (!onlyFeather && shifted(tk, readPoint(*cp, useGui, k), offset, true, true, true, &moved)) {
                    keyPoint(*cp, useGui, k, moved);
                }
                if (moveFeather && shifted(tk, readPoint(*fp, useGui, k), offset, true, true, true, &moved)) {
                    keyPoint(*fp, useGui, k, moved);
                }
                changed = true;
            }
        }
    }
    // From here the item lock is released. Slots connected directly run inside the emit, and one
    // that locked this item would hang on the non-recursive mutex.
    if (!changed) return;
    incrementNodesAge();
    refreshPolygonOrientation(useGui, time);
    if (flags.autoKeying) setKeyframe(time);
    if (newKey && !onlyFeather) Q_EMIT keyframeSet(time);
}

void Bezier::setPointByIndex(int index, double time, double x, double y) {
    const bool useGui = editsGuiCopy();
    if (useGui) setGuiActionsPending(true);
    setPointByIndexInternal(useGui, index, time, x, y);
}

// Turns an absolute displayed target into an offset and reuses the move, so handles and a linked
// feather travel along. A point shown at x = 40 with a target of 55 moves by 15.
void Bezier::setPointByIndexInternal(bool useGui, int index, double time, double x, double y) {
    const ItemTransform t = transformOf(*this, time);
    Point displayed;
    {
        // The lock has its own scope because movePointByIndexInternal takes the same mutex again.
        std::lock_guard<std::mutex> lock(itemMutex);
        const BezierCPPtr cp = pointAt(_imp->controlPoints, index);
        if (!cp) throw std::out_of_range("RotoSpline::atIndex: non-existent control point");
        displayed = apply(t.matrix, readPoint(*cp, useGui, time).position);
    }
    if (!isFinite(displayed)) return;
    movePointByIndexInternal(useGui, index, time, x - displayed.x, y - displayed.y, false);
}

// Null points make the internal routine look them up by index. The same offset is given for the
// control and the feather handle, and the zeros belong to the right handle, which isn't moved.
void Bezier::moveLeftBezierPoint(int index, double time, double dx, double dy) {
    moveBezierPointInternal(nullptr, nullptr, index, time, dx, dy, 0., 0., dx, dy, 0., 0., true, false, false);
}

void Bezier::moveRightBezierPoint(int index, double time, double dx, double dy) {
    moveBezierPointInternal(nullptr, nullptr, index, time, 0., 0., dx, dy, 0., 0., dx, dy, false, false, false);
}

// Takes the points directly, so the index of -1 is never looked up. The control and feather
// handles each have their own offsets.
void Bezier::movePointLeftAndRightIndex(BezierCP& cp, BezierCP& fp, double time, double lx, double ly, double rx,
                                        double ry, double flx, double fly, double frx, double fry, bool onlyFeather) {
    moveBezierPointInternal(&cp, &fp, -1, time, lx, ly, rx, ry, flx, fly, frx, fry, false, true, onlyFeather);
}

// Shared routine for handle moves; positions stay where they are. Either isLeft selects one
// handle, or moveBoth takes both and overrides it. Offsets are displayed ones: l and r for the
// control point, fl and fr for the feather point.
void Bezier::moveBezierPointInternal(BezierCP* cpParam, BezierCP* fpParam, int index, double time, double lx, double ly,
                                     double rx, double ry, double flx, double fly, double frx, double fry, bool isLeft,
                                     bool moveBoth, bool onlyFeather) {
    const Flags flags = flagsOf(getContext());
    const ItemTransform t = transformOf(*this, time);
    // Asked before the lock, since handing over a finished render's edits locks the item itself.
    const bool useGui = editsGuiCopy();
    if (useGui) setGuiActionsPending(true);
    bool newKey = false;
    bool changed = false;
    {
        std::lock_guard<std::mutex> lock(itemMutex);
        // The holders keep looked-up points alive while raw pointers are used. Points passed in by
        // the caller are not held and must outlive the call.
        BezierCPPtr cpHolder, fpHolder;
        BezierCP* cp = cpParam;
        BezierCP* fp = fpParam;
        if (!cp) {
            cpHolder = pointAt(_imp->controlPoints, index);
            cp = cpHolder.get();
        }
        if (!fp) {
            fpHolder = pointAt(_imp->featherPoints, index);
            fp = fpHolder.get();
        }
        if (!cp) throw std::runtime_error("invalid index");
        if (!t.invertible) return;
        const bool moveLeft = isLeft || moveBoth;
        const bool moveRight = !isLeft || moveBoth;
        const PointValues cpValues = readPoint(*cp, useGui, time);
        // When both handles move, the right one's key decides for the pair.
        const bool keyed = moveRight ? cpValues.rightKeyed : cpValues.leftKeyed;
        bool featherFollows = (onlyFeather || flags.featherLink) && fp;
        PointValues fpValues;
        if (fp) {
            fpValues = readPoint(*fp, useGui, time);
            // Handles are compared where they are displayed. If one being moved coincides with its
            // feather counterpart, the feather follows although the link is off, so the two don't
            // separate.
            const auto same = [&](const Point& a, const Point& b) { return apply(t.matrix, a) == apply(t.matrix, b); };
            if ((moveLeft && same(fpValues.left, cpValues.left)) ||
                (moveRight && same(fpValues.right, cpValues.right))) {
                featherFollows = true;
            }
        }
        // Two passes, because shifted takes a single offset: the first moves the left handle, the
        // second starts from that result and moves the right one. With offsets of 5 and -5 the
        // handles go opposite ways.
        const auto moveHandles = [&](const ItemTransform& tk, const PointValues& in, Point left, Point right,
                                     bool doLeft, bool doRight, PointValues* out) {
            PointValues a;
            if (!shifted(tk, in, left, doLeft, false, false, &a)) return false;
            return shifted(tk, a, right, false, doRight, false, out);
        };
        const bool hasKeys = shapeHasKeys(_imp->controlPoints, useGui);
        // False just for an unkeyed time on an animated shape with auto-keying off; the ripple may
        // still apply.
        const bool write = keyed || flags.autoKeying || !hasKeys;
        if (write) {
            PointValues cpMoved, fpMoved;
            const bool cpOk =
                onlyFeather || moveHandles(t, cpValues, {lx, ly}, {rx, ry}, moveLeft, moveRight, &cpMoved);
            const bool fpOk =
                !featherFollows || moveHandles(t, fpValues, {flx, fly}, {frx, fry}, moveLeft, moveRight, &fpMoved);
            // Leaves before either point is stored, so a failed feather move doesn't leave the
            // control point moved alone.
            if (!cpOk || !fpOk) return;
            // Writes just the handles being moved, through the key setters or the static ones by
            // the same test for both points.
            const auto store = [&](BezierCP& point, const PointValues& moved) {
                if (keyed || flags.autoKeying) {
                    if (moveLeft) point.setLeftBezierPointAtTime(useGui, time, moved.left.x, moved.left.y);
                    if (moveRight) point.setRightBezierPointAtTime(useGui, time, moved.right.x, moved.right.y);
                } else {
                    if (moveLeft) point.setLeftBezierStaticPosition(useGui, moved.left.x, moved.left.y);
                    if (moveRight) point.setRightBezierStaticPosition(useGui, moved.right.x, moved.right.y);
                }
            };
            if (!onlyFeather) store(*cp, cpMoved);
            if (featherFollows) store(*fp, fpMoved);
            // A static write must not count as a new key, so this is true just when auto-keying
            // created one.
            newKey = (keyed || flags.autoKeying) && !keyed;
            changed = true;
        }
        if (flags.rippleEdit) {
            for (const double k : otherKeys(_imp->controlPoints, useGui, time)) {
                // As with whole points, the offsets are reapplied to the values each key already
                // holds, through that key's own transform.
                const ItemTransform tk = transformOf(*this, k);
                if (!tk.invertible) continue;
                PointValues moved;
                if (!onlyFeather &&
                    moveHandles(tk, readPoint(*cp, useGui, k), {lx, ly}, {rx, ry}, moveLeft, moveRight, &moved)) {
                    if (moveLeft) cp->setLeftBezierPointAtTime(useGui, k, moved.left.x, moved.left.y);
                    if (moveRight) cp->setRightBezierPointAtTime(useGui, k, moved.right.x, moved.right.y);
                }
                if (featherFollows &&
                    moveHandles(tk, readPoint(*fp, useGui, k), {flx, fly}, {frx, fry}, moveLeft, moveRight, &moved)) {
                    if (moveLeft) fp->setLeftBezierPointAtTime(useGui, k, moved.left.x, moved.left.y);
                    if (moveRight) fp->setRightBezierPointAtTime(useGui, k, moved.right.x, moved.right.y);
                }
                changed = true;
            }
        }
    }
    if (!changed) return;
    incrementNodesAge();
    refreshPolygonOrientation(useGui, time);
    if (flags.autoKeying) setKeyframe(time);
    if (newKey) Q_EMIT keyframeSet(time);
}

// Sets position and both handles of one point, the feather or the control one; the partner is not
// touched.
void Bezier::setPointAtIndex(bool feather, int index, double time, double x, double y, double lx, double ly, double rx,
                             double ry) {
    setPointAtIndexInternal(true, true, true, feather, false, index, time, x, y, lx, ly, rx, ry);
}

// Reaches the control point and its feather together. The zeros fill parameters whose set flags
// are off, so they are never written.
void Bezier::setLeftBezierPoint(int index, double time, double x, double y) {
    setPointAtIndexInternal(true, false, false, false, true, index, time, 0., 0., x, y, 0., 0.);
}

void Bezier::setRightBezierPoint(int index, double time, double x, double y) {
    setPointAtIndexInternal(false, true, false, false, true, index, time, 0., 0., 0., 0., x, y);
}

// Stores absolute values in the shape's own coordinates, with no transform applied, unlike the
// moves. The three set flags choose the parts, and the two feather flags choose the points.
void Bezier::setPointAtIndexInternal(bool setLeft, bool setRight, bool setPosition, bool feather,
                                     bool featherAndControl, int index, double time, double x, double y, double lx,
                                     double ly, double rx, double ry) {
    const Flags flags = flagsOf(getContext());
    const bool useGui = editsGuiCopy();
    bool newKey = false;
    bool changed = false;
    {
        std::lock_guard<std::mutex> lock(itemMutex);
        const BezierCPs& cps = _imp->controlPoints;
        // Whether the time is keyed is read from the first control point, not from the point being
        // set.
        const bool keyed = !cps.empty() && cps.front()->hasKeyFrameAtTime(useGui, time);
        const BezierCPPtr cp = pointAt(cps, index);
        const BezierCPPtr fp = pointAt(_imp->featherPoints, index);
        if (!cp || !fp) throw std::invalid_argument("Bezier::setPointAtIndex: Index out of range.");
        if (useGui) setGuiActionsPending(true);
        // featherAndControl gives the feather point followed by the control point; otherwise there
        // is one target, chosen by feather. The raw pointers rely on cp and fp staying in scope.
        std::list<BezierCP*> targets{(feather || featherAndControl) ? fp.get() : cp.get()};
        if (featherAndControl) targets.push_back(cp.get());
        const auto writeAt = [&](double k) {
            for (BezierCP* point : targets) {
                if (setPosition) point->setPositionAtTime(useGui, k, x, y);
                if (setLeft) point->setLeftBezierPointAtTime(useGui, k, lx, ly);
                if (setRight) point->setRightBezierPointAtTime(useGui, k, rx, ry);
            }
        };
        if (keyed || flags.autoKeying) {
            writeAt(time);
            newKey = !keyed;
            changed = true;
        } else if (!shapeHasKeys(cps, useGui)) {
            for (BezierCP* point : targets) {
                if (setPosition) point->setStaticPosition(useGui, x, y);
                if (setLeft) point->setLeftBezierStaticPosition(useGui, lx, ly);
                if (setRight) point->setRightBezierStaticPosition(useGui, rx, ry);
            }
            changed = true;
        }
        if (flags.rippleEdit) {
            std::set<double> times;
            if (!cps.empty()) cps.front()->getKeyframeTimes(useGui, &times);
            // Ripple here copies the same absolute values to every key instead of shifting them: a
            // left handle set to (5, 0) with keys at 1 and 10 ends at (5, 0) on both. The edited
            // time may be among them, and writing it again changes nothing.
            for (const double k : times) writeAt(k);
            changed = changed || !times.empty();
        }
    }
    if (!changed) return;
    incrementNodesAge();
    refreshPolygonOrientation(useGui, time);
    if (flags.autoKeying) setKeyframe(time);
    if (newKey) Q_EMIT keyframeSet(time);
}

// Applies the caller's matrix straight to the stored values, so it has to be expressed in the
// shape's coordinates. Just the given point changes; its feather partner needs a call of its own.
// A null point or matrix is ignored.
void Bezier::transformPoint(const BezierCPPtr& point, double time, const Transform::Matrix3x3* matrix) {
    if (!point || !matrix) return;
    const Flags flags = flagsOf(getContext());
    const bool useGui = editsGuiCopy();
    if (useGui) setGuiActionsPending(true);
    bool newKey = false;
    {
        std::lock_guard<std::mutex> lock(itemMutex);
        const PointValues values = readPoint(*point, useGui, time);
        PointValues moved = values;
        moved.position = apply(*matrix, values.position);
        moved.left = apply(*matrix, values.left);
        moved.right = apply(*matrix, values.right);
        if (!isFinite(moved.position) || !isFinite(moved.left) || !isFinite(moved.right)) return;
        const bool keyed = values.rightKeyed;
        if (keyed || flags.autoKeying) {
            keyPoint(*point, useGui, time, moved);
            newKey = !keyed;
        } else if (!shapeHasKeys(_imp->controlPoints, useGui)) {
            setStaticPoint(*point, useGui, moved);
        } else {
            // An unkeyed time on an animated shape with auto-keying off: nothing was written, so
            // the age and orientation updates are skipped.
            return;
        }
    }
    incrementNodesAge();
    refreshPolygonOrientation(useGui, time);
    if (newKey) Q_EMIT keyframeSet(time);
}

void Bezier::removeFeatherAtIndex(int index) {
    // Taken before the lock: handing over a finished render's edits locks the item itself.
    const bool useGui = editsGuiCopy();
    {
        std::lock_guard<std::mutex> lock(itemMutex);
        const BezierCPPtr cp = pointAt(_imp->controlPoints, index);
        const BezierCPPtr fp = pointAt(_imp->featherPoints, index);
        if (!cp || !fp) throw std::invalid_argument("Bezier::removeFeatherAtIndex: Index out of range.");
        if (useGui) setGuiActionsPending(true);
        // The feather point takes over the control point's data but stays in its list. Erasing it
        // would shift the later entries and break the pairing by index.
        fp->clone(*cp, useGui);
    }
    incrementNodesAge();
    refreshPolygonOrientation(false);
}

void Bezier::smoothPointAtIndex(int index, double time, const std::pair<double, double>& pixelScale) {
    smoothOrCuspPointAtIndex(true, index, time, pixelScale);
}

void Bezier::cuspPointAtIndex(int index, double time, const std::pair<double, double>& pixelScale) {
    smoothOrCuspPointAtIndex(false, index, time, pixelScale);
}

// Runs the same edit on the control point and then on its feather point. The control point's
// result alone decides whether a new key is announced.
void Bezier::smoothOrCuspPointAtIndex(bool smooth, int index, double time, const std::pair<double, double>& scale) {
    const Flags flags = flagsOf(getContext());
    const bool useGui = editsGuiCopy();
    bool newKey = false;
    {
        std::lock_guard<std::mutex> lock(itemMutex);
        const BezierCPPtr cp = pointAt(_imp->controlPoints, index);
        const BezierCPPtr fp = pointAt(_imp->featherPoints, index);
        if (!cp || !fp) throw std::invalid_argument("Bezier::smoothOrCuspPointAtIndex: Index out of range.");
        if (useGui) setGuiActionsPending(true);
        // Called with the item lock held, as smoothPoint requires because it walks the shape's
        // point lists to find neighbours.
        if (smooth) {
            newKey = cp->smoothPoint(useGui, time, ViewIdx(0), flags.autoKeying, flags.rippleEdit, scale);
            fp->smoothPoint(useGui, time, ViewIdx(0), flags.autoKeying, flags.rippleEdit, scale);
        } else {
            newKey = cp->cuspPoint(useGui, time, ViewIdx(0), flags.autoKeying, flags.rippleEdit, scale);
            fp->cuspPoint(useGui, time, ViewIdx(0), flags.autoKeying, flags.rippleEdit, scale);
        }
    }
    incrementNodesAge();
    refreshPolygonOrientation(useGui, time);
    if (flags.autoKeying) setKeyframe(time);
    if (newKey) Q_EMIT keyframeSet(time);
}

}  // namespace Ombrix
