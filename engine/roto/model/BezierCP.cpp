/*
 * Keeps one shape vertex as two parallel sets of six curves and six static values, and directs
 * reads, edits, copies and saves to the chosen set. The public getters and setters are thin: they
 * name a coordinate pair by pointer to member and hand it to read(), key() or setStatic(). An edit
 * made only in the GUI set stays there until cloneGuiCurvesToInternalCurves() carries it over. One
 * mutex guards the static values of both sets, while the curves lock themselves; code that needs
 * both takes the mutex first. Key removal evaluates the curves into the static values before the
 * keys go.
 */
#include "engine/roto/model/BezierCP.h"

#include <cmath>
#include <mutex>
#include <stdexcept>

#include "engine/animation/Curve.h"
#include "engine/roto/model/Bezier.h"
#include "engine/serialization/RotoSerialization.h"

namespace Ombrix {

namespace {

// A whole number that a double holds exactly, so callers can compare the result of
// getKeyframeTime() with it by equality.
constexpr double kNoKeyTime = 2147483647.;

/// One coordinate pair (a position or a handle) of one copy.
struct Pair {
    // Clones write into these curve objects instead of replacing them, so a pointer handed out by
    // getXCurve() and its siblings keeps following the point after a clone or a load.
    std::shared_ptr<Curve> x = std::make_shared<Curve>();
    std::shared_ptr<Curve> y = std::make_shared<Curve>();
    double staticX = 0.;
    double staticY = 0.;
};

/// Position, left and right handle of one copy.
struct Copy {
    Pair position, left, right;

    // The order position, left, right is relied on by the serialization loops. The pointers refer
    // to this object's own members, so a Copy must not be copied or assigned as a whole: the new
    // one would point into the old. copyCurves() and copyStatics() transfer the contents instead.
    Pair* pairs[3] = {&position, &left, &right};
};

KeyFrame linearKey(double time, double value) {
    return KeyFrame(time, value, 0., 0., eKeyframeTypeLinear);
}

// The comparison is exact, without a tolerance. NaN needs its own test because it compares unequal
// even to itself.
bool sameValue(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

}  // namespace

struct BezierCP::Implementation {
    // Weak because the shape holds its points by shared pointer; a strong reference back would
    // keep both alive forever.
    std::weak_ptr<Bezier> bezier;
    Copy internal, gui;
    /// Guards the static values of both copies; taken after the curves' users, before a curve's own lock.
    mutable std::mutex staticPositionMutex;

    Copy& copy(bool useGuiCurves) { return useGuiCurves ? gui : internal; }
    const Copy& copy(bool useGuiCurves) const { return useGuiCurves ? gui : internal; }

    // False means "not keyed here", not "no value": off a key, both coordinates are still filled
    // in. With linear keys of 0 at time 0 and 10 at time 10, a read at time 5 gives 5 and answers
    // false.
    bool read(bool useGuiCurves, const Pair Copy::*which, double time, double* x, double* y) const {
        const Pair& pair = copy(useGuiCurves).*which;
        KeyFrame key;
        if (pair.x->getKeyFrameWithTime(time, &key)) {
            *x = key.getValue();
            if (pair.y->getKeyFrameWithTime(time, &key)) {
                *y = key.getValue();
                return true;
            }
            return false;
        }
        // The x curve decides for the whole pair, so x and y have to be keyed together, as key()
        // does. Static values are reached only when x has no key at all.
        if (pair.x->isAnimated()) {
            *x = pair.x->getValueAt(time, true);
            *y = pair.y->getValueAt(time, true);
            return false;
        }
        std::lock_guard<std::mutex> lock(staticPositionMutex);
        *x = pair.staticX;
        *y = pair.staticY;
        return false;
    }

    void key(bool useGuiCurves, Pair Copy::*which, double time, double x, double y) {
        if (!useGuiCurves) {
            (internal.*which).x->addKeyFrame(linearKey(time, x));
            (internal.*which).y->addKeyFrame(linearKey(time, y));
        }
        (gui.*which).x->addKeyFrame(linearKey(time, x));
        (gui.*which).y->addKeyFrame(linearKey(time, y));
    }

    // Leaves the curves alone, so on a pair that still has keys the new values stay hidden from
    // read() until the animation is removed.
    void setStatic(bool useGuiCurves, Pair Copy::*which, double x, double y) {
        std::lock_guard<std::mutex> lock(staticPositionMutex);
        if (!useGuiCurves) {
            (internal.*which).staticX = x;
            (internal.*which).staticY = y;
        }
        (gui.*which).staticX = x;
        (gui.*which).staticY = y;
    }

    /// The static values of a copy take its curves' values at `time`; caller holds the static mutex.
    static void freezeStatics(Copy& c, double time) {
        // Each curve is tested by itself, so a coordinate without keys keeps the static value it
        // already had.
        for (Pair* pair : c.pairs) {
            if (pair->x->isAnimated()) pair->staticX = pair->x->getValueAt(time, true);
            if (pair->y->isAnimated()) pair->staticY = pair->y->getValueAt(time, true);
        }
    }

    // Works curve by curve under the curves' own locks and does not need the static mutex.
    static void copyCurves(const Copy& from, Copy& to) {
        for (int i = 0; i < 3; ++i) {
            to.pairs[i]->x->clone(*from.pairs[i]->x);
            to.pairs[i]->y->clone(*from.pairs[i]->y);
        }
    }

    static void copyStatics(const Copy& from, Copy& to) {
        for (int i = 0; i < 3; ++i) {
            to.pairs[i]->staticX = from.pairs[i]->staticX;
            to.pairs[i]->staticY = from.pairs[i]->staticY;
        }
    }
};

BezierCP::BezierCP() : _imp(std::make_unique<Implementation>()) {}

BezierCP::BezierCP(const std::shared_ptr<Bezier>& owner) : BezierCP() {
    _imp->bezier = owner;
}

// Delegating to the default constructor first gives this point its own curves, which clone() then
// fills. Since clone() reads the internal copy by default, edits waiting in the other's GUI copy
// are not taken along.
BezierCP::BezierCP(const BezierCP& other) : BezierCP() {
    _imp->bezier = other._imp->bezier;
    clone(other);
}

// Defined here, where Implementation is complete, because unique_ptr needs the full type to delete
// it.
BezierCP::~BezierCP() = default;

// The returned pointer keeps the shape alive for as long as the caller holds it.
std::shared_ptr<Bezier> BezierCP::getBezier() const {
    return _imp->bezier.lock();
}

void BezierCP::clone(const BezierCP& other, bool fromGuiCurves) {
    // Cloning a point from itself does nothing, even with fromGuiCurves set;
    // cloneGuiCurvesToInternalCurves() is what brings its own two copies together.
    if (&other == this) return;
    const Copy& source = other._imp->copy(fromGuiCurves);
    Implementation::copyCurves(source, _imp->internal);
    Implementation::copyCurves(source, _imp->gui);
    // The static values travel through a local so that the two points' mutexes are never held
    // together. Holding both could deadlock if one thread cloned A from B while another cloned B
    // from A.
    Copy statics;
    {
        std::lock_guard<std::mutex> lock(other._imp->staticPositionMutex);
        Implementation::copyStatics(source, statics);
    }
    std::lock_guard<std::mutex> lock(_imp->staticPositionMutex);
    Implementation::copyStatics(statics, _imp->internal);
    Implementation::copyStatics(statics, _imp->gui);
}

void BezierCP::cloneIntoGuiCurves(const BezierCP& other) {
    if (&other == this) return;
    Implementation::copyCurves(other._imp->gui, _imp->gui);
    Copy statics;
    {
        std::lock_guard<std::mutex> lock(other._imp->staticPositionMutex);
        Implementation::copyStatics(other._imp->gui, statics);
    }
    std::lock_guard<std::mutex> lock(_imp->staticPositionMutex);
    Implementation::copyStatics(statics, _imp->gui);
}

// Overwrites the GUI copy, so edits that exist only there are lost unless they were committed
// before.
void BezierCP::cloneInternalCurvesToGuiCurves() {
    Implementation::copyCurves(_imp->internal, _imp->gui);
    // One mutex covers the static values of both copies, so no intermediate is needed here.
    std::lock_guard<std::mutex> lock(_imp->staticPositionMutex);
    Implementation::copyStatics(_imp->internal, _imp->gui);
}

void BezierCP::cloneGuiCurvesToInternalCurves() {
    Implementation::copyCurves(_imp->gui, _imp->internal);
    std::lock_guard<std::mutex> lock(_imp->staticPositionMutex);
    Implementation::copyStatics(_imp->gui, _imp->internal);
}

// The view is ignored here and in the two handle reads: the point has the same values in every
// view.
bool BezierCP::getPositionAtTime(bool useGuiCurves, double time, ViewIdx, double* x, double* y) const {
    return _imp->read(useGuiCurves, &Copy::position, time, x, y);
}

bool BezierCP::getLeftBezierPointAtTime(bool useGuiCurves, double time, ViewIdx, double* x, double* y) const {
    return _imp->read(useGuiCurves, &Copy::left, time, x, y);
}

bool BezierCP::getRightBezierPointAtTime(bool useGuiCurves, double time, ViewIdx, double* x, double* y) const {
    return _imp->read(useGuiCurves, &Copy::right, time, x, y);
}

void BezierCP::setPositionAtTime(bool useGuiCurves, double time, double x, double y) {
    _imp->key(useGuiCurves, &Copy::position, time, x, y);
}

// An internal edit reaches both copies for the handles too, so that a later commit of the GUI copy keeps it.
void BezierCP::setLeftBezierPointAtTime(bool useGuiCurves, double time, double x, double y) {
    _imp->key(useGuiCurves, &Copy::left, time, x, y);
}

void BezierCP::setRightBezierPointAtTime(bool useGuiCurves, double time, double x, double y) {
    _imp->key(useGuiCurves, &Copy::right, time, x, y);
}

void BezierCP::setStaticPosition(bool useGuiCurves, double x, double y) {
    _imp->setStatic(useGuiCurves, &Copy::position, x, y);
}

void BezierCP::setLeftBezierStaticPosition(bool useGuiCurves, double x, double y) {
    _imp->setStatic(useGuiCurves, &Copy::left, x, y);
}

void BezierCP::setRightBezierStaticPosition(bool useGuiCurves, double x, double y) {
    _imp->setStatic(useGuiCurves, &Copy::right, x, y);
}

void BezierCP::removeAnimation(bool useGuiCurves, double time) {
    {
        // The values must be taken while the curves still have keys; once cleared, there is
        // nothing left to evaluate.
        std::lock_guard<std::mutex> lock(_imp->staticPositionMutex);
        if (!useGuiCurves) Implementation::freezeStatics(_imp->internal, time);
        Implementation::freezeStatics(_imp->gui, time);
    }
    for (Pair* pair : _imp->copy(useGuiCurves).pairs) {
        pair->x->clearKeyFrames();
        pair->y->clearKeyFrames();
    }
}

void BezierCP::removeKeyframe(bool useGuiCurves, double time) {
    if (_imp->internal.position.x->getKeyFramesCount() == 1) {
        std::lock_guard<std::mutex> lock(_imp->staticPositionMutex);
        // Evaluated before the key goes: a position whose only key, at time 12, holds (40, 7) is
        // left with the static value (40, 7) when that key is removed.
        if (!useGuiCurves) Implementation::freezeStatics(_imp->internal, time);
        Implementation::freezeStatics(_imp->gui, time);
    }
    // Each curve loses the key where it has one, so that a pair never keeps half of a key.
    const auto removeFrom = [time](Copy& c) {
        for (Pair* pair : c.pairs) {
            // Filled only as a by-product; the lookups serve to test whether the curve has a key
            // at this time.
            KeyFrame key;
            if (pair->x->getKeyFrameWithTime(time, &key)) pair->x->removeKeyFrameWithTime(time);
            if (pair->y->getKeyFrameWithTime(time, &key)) pair->y->removeKeyFrameWithTime(time);
        }
    };
    if (!useGuiCurves) removeFrom(_imp->internal);
    removeFrom(_imp->gui);
}

bool BezierCP::hasKeyFrameAtTime(bool useGuiCurves, double time) const {
    KeyFrame key;
    return _imp->copy(useGuiCurves).position.x->getKeyFrameWithTime(time, &key);
}

// Adds to the set without clearing it, so a caller can gather the times of several points, with
// shared times appearing once.
void BezierCP::getKeyframeTimes(bool useGuiCurves, std::set<double>* times) const {
    for (const KeyFrame& key : _imp->copy(useGuiCurves).position.x->getKeyFrames_mt_safe())
        times->insert(key.getTime());
}

// Appends to the list, so keys already in it stay and repeated calls add repeated entries.
void BezierCP::getKeyFrames(bool useGuiCurves, std::list<std::pair<double, KeyframeTypeEnum>>* keys) const {
    for (const KeyFrame& key : _imp->copy(useGuiCurves).position.x->getKeyFrames_mt_safe()) {
        keys->emplace_back(key.getTime(), key.getInterpolation());
    }
}

int BezierCP::getKeyFrameIndex(bool useGuiCurves, double time) const {
    return _imp->copy(useGuiCurves).position.x->keyFrameIndex(time);
}

double BezierCP::getKeyframeTime(bool useGuiCurves, int index) const {
    KeyFrame key;
    return _imp->copy(useGuiCurves).position.x->getKeyFrameWithIndex(index, &key) ? key.getTime() : kNoKeyTime;
}

int BezierCP::getKeyframesCount(bool useGuiCurves) const {
    return _imp->copy(useGuiCurves).position.x->getKeyFramesCount();
}

// Keys are matched by index, not by time, so the same index means the same key only while the six
// curves are keyed alike. Unlike key(), this changes just the chosen copy; an internal change does
// not reach the GUI copy by itself.
void BezierCP::setKeyFrameInterpolation(bool useGuiCurves, KeyframeTypeEnum interp, int index) {
    Copy& c = _imp->copy(useGuiCurves);
    for (Pair* pair : c.pairs) {
        // A pair without that key is skipped rather than ending the loop: with two position keys
        // and one handle key, index 1 changes the position only.
        if (index < 0 || index >= pair->x->getKeyFramesCount()) continue;
        pair->x->setKeyFrameInterpolation(interp, index);
        if (index < pair->y->getKeyFramesCount()) pair->y->setKeyFrameInterpolation(interp, index);
    }
}

// Compares values, not keys: a static point at (3, 4) equals an animated one that passes through
// (3, 4) at this time with the same handles. Both points are read from the same kind of copy.
bool BezierCP::equalsAtTime(bool useGuiCurves, double time, ViewIdx view, const BezierCP& other) const {
    double a[6], b[6];
    getPositionAtTime(useGuiCurves, time, view, &a[0], &a[1]);
    getLeftBezierPointAtTime(useGuiCurves, time, view, &a[2], &a[3]);
    getRightBezierPointAtTime(useGuiCurves, time, view, &a[4], &a[5]);
    other.getPositionAtTime(useGuiCurves, time, view, &b[0], &b[1]);
    other.getLeftBezierPointAtTime(useGuiCurves, time, view, &b[2], &b[3]);
    other.getRightBezierPointAtTime(useGuiCurves, time, view, &b[4], &b[5]);
    for (int i = 0; i < 6; ++i) {
        if (!sameValue(a[i], b[i])) return false;
    }
    return true;
}

// This and the five getters below hand out the live curve, not a snapshot. A change made through
// it bypasses the GUI copy, and the next cloneGuiCurvesToInternalCurves() overwrites it.
std::shared_ptr<Curve> BezierCP::getXCurve() const {
    return _imp->internal.position.x;
}
std::shared_ptr<Curve> BezierCP::getYCurve() const {
    return _imp->internal.position.y;
}
std::shared_ptr<Curve> BezierCP::getLeftXCurve() const {
    return _imp->internal.left.x;
}
std::shared_ptr<Curve> BezierCP::getLeftYCurve() const {
    return _imp->internal.left.y;
}
std::shared_ptr<Curve> BezierCP::getRightXCurve() const {
    return _imp->internal.right.x;
}
std::shared_ptr<Curve> BezierCP::getRightYCurve() const {
    return _imp->internal.right.y;
}

int BezierCP::getControlPointsCount() const {
    const std::shared_ptr<Bezier> shape = getBezier();
    // Reached for a point built without an owner as well as for one whose shape has been
    // destroyed.
    if (!shape) throw std::logic_error("The point belongs to no shape.");
    return shape->getControlPointsCount();
}

void BezierCP::toSerialization(BezierCPSerialization* record, bool useGuiCurves) const {
    const Copy& c = _imp->copy(useGuiCurves);
    BezierCPSerialization::Coordinate* coordinates[6] = {&record->x,     &record->y,      &record->leftX,
                                                         &record->leftY, &record->rightX, &record->rightY};
    // Held across the curve clones too, which keeps the order of static mutex first, curve lock
    // second.
    std::lock_guard<std::mutex> lock(_imp->staticPositionMutex);
    for (int i = 0; i < 3; ++i) {
        // Pair i fills entries 2i and 2i + 1: the left handle, i = 1, goes to entries 2 and 3,
        // leftX and leftY. The array above must stay in the order of Copy::pairs, here and in
        // fromSerialization().
        coordinates[2 * i]->value = c.pairs[i]->staticX;
        coordinates[2 * i]->animation.clone(*c.pairs[i]->x);
        coordinates[2 * i + 1]->value = c.pairs[i]->staticY;
        coordinates[2 * i + 1]->animation.clone(*c.pairs[i]->y);
    }
}

void BezierCP::fromSerialization(const BezierCPSerialization& record) {
    const BezierCPSerialization::Coordinate* coordinates[6] = {&record.x,     &record.y,      &record.leftX,
                                                               &record.leftY, &record.rightX, &record.rightY};
    Copy& c = _imp->internal;
    for (int i = 0; i < 3; ++i) {
        c.pairs[i]->x->clone(coordinates[2 * i]->animation);
        c.pairs[i]->y->clone(coordinates[2 * i + 1]->animation);
    }
    {
        std::lock_guard<std::mutex> lock(_imp->staticPositionMutex);
        for (int i = 0; i < 3; ++i) {
            c.pairs[i]->staticX = coordinates[2 * i]->value;
            c.pairs[i]->staticY = coordinates[2 * i + 1]->value;
        }
    }
    // Makes the GUI copy match what was just loaded. It has to stay outside the block above,
    // because it locks the same non-recursive mutex and would deadlock inside it.
    cloneInternalCurvesToGuiCurves();
}

}  // namespace Ombrix
