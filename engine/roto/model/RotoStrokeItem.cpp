/*
 * Records pen samples as keyframes on three parallel curves per sub-stroke and turns those curves
 * into point lists, boxes and images. appendPoint() grows the last sub-stroke while the user
 * paints, and getMostRecentStrokeChangesSinceAge() gives out only the keys that were added since a
 * known one. evaluateStroke() and evaluateMask() handle the stroke as a whole. finishPainting()
 * undoes the painting state that appendPoint() sets up, and load() ends with it too. The curve
 * list is read and changed under itemMutex, while the dot patterns shared by successive live
 * renders have a mutex of their own.
 */
#include "engine/roto/model/RotoStrokeItem.h"

#include <cmath>
#include <stdexcept>

#include "engine/animation/Curve.h"
#include "engine/base/geometry/Transform.h"
#include "engine/effect/EffectInstance.h"
#include "engine/knobs/types/KnobBool.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/node/Node.h"
#include "engine/roto/model/RotoContext.h"
#include "engine/roto/render/DotPatternCache.h"
#include "engine/roto/render/MaskRender.h"
#include "engine/roto/render/SingleStrokeRender.h"
#include "engine/roto/render/StrokeSampling.h"
#include "engine/serialization/RotoSerialization.h"

namespace Ombrix {

using StrokeSampling::SubStrokeKeys;

namespace {

// One sub-stroke. Keyframe i of each curve describes the same pen sample, so appendPoint() adds to
// all three at one time value. A pointer can be null when addStroke() was given a null curve, so
// readers test before use.
struct StrokeCurves {
    std::shared_ptr<Curve> xCurve, yCurve, pressureCurve;
};

// The caller must hold the item's mutex: the three curves are read one after the other, and a
// sample appended in between would leave the key sets with different lengths. A null curve gives
// an empty set.
SubStrokeKeys keysOf(const StrokeCurves& stroke) {
    SubStrokeKeys keys;
    if (stroke.xCurve) keys.x = stroke.xCurve->getKeyFrames_mt_safe();
    if (stroke.yCurve) keys.y = stroke.yCurve->getKeyFrames_mt_safe();
    if (stroke.pressureCurve) keys.pressure = stroke.pressureCurve->getKeyFrames_mt_safe();
    return keys;
}

/// The keys from index `start` on.
KeyFrameSet tailOf(const KeyFrameSet& keys, int start) {
    // Keys arrive in time order, so the end of the set is the right insertion hint for each. With
    // 5 keys and a start of 2, the result holds keys 2, 3 and 4; a start past the last key gives
    // an empty set.
    KeyFrameSet tail;
    int i = 0;
    for (const KeyFrame& key : keys) {
        if (i++ >= start) tail.insert(tail.end(), key);
    }
    return tail;
}

}  // namespace

// Defined only in this file, so the constructor and destructor of the item must stay here too,
// where the unique_ptr can see the complete type.
struct RotoStrokeItem::Implementation {
    RotoStrokeType type;
    // Guarded by the item's mutex.
    std::vector<StrokeCurves> strokes;
    // Time stamp of the current sub-stroke's first sample. appendPoint() subtracts it, which makes
    // each sub-stroke's keyframes start at 0.
    double curveT0 = 0.;
    // Keyframe time given to the latest sample, counted from curveT0 and not a wall-clock value.
    // The next key has to lie at least 0.01 after it.
    double lastTimestamp = 0.;
    RectD wholeStrokeBboxWhilePainting;
    // Guarded by its own mutex, taken before the item's.
    mutable std::mutex patternCacheMutex;
    // Filled and read by renderSingleStroke(), which keeps the lock for the whole drawing;
    // finishPainting() empties it.
    DotPatternCache patternCache;

    explicit Implementation(RotoStrokeType t) : type(t) {}

    // Copies the shared pointers, not the keyframes. The curves stay alive if a sub-stroke is
    // removed meanwhile, but their keys can still grow, so reading them needs the mutex again.
    std::vector<StrokeCurves> snapshot(std::mutex& itemMutex) const {
        std::lock_guard<std::mutex> lock(itemMutex);
        return strokes;
    }
};

RotoStrokeItem::RotoStrokeItem(RotoStrokeType type, const RotoContextPtr& context, const std::string& name,
                               const RotoLayerPtr& parent)
    : RotoDrawableItem(context, name, parent, true), _imp(std::make_unique<Implementation>(type)) {}

RotoStrokeItem::~RotoStrokeItem() {
    deactivateNodes();
}

RotoStrokeType RotoStrokeItem::getBrushType() const {
    return _imp->type;
}

bool RotoStrokeItem::isEmpty() const {
    std::lock_guard<std::mutex> lock(itemMutex);
    return _imp->strokes.empty();
}

bool RotoStrokeItem::appendPoint(bool newStroke, const RotoPoint& p) {
    // Keeps the item alive until the sample is recorded.
    const RotoItemPtr self = shared_from_this();
    {
        std::lock_guard<std::mutex> lock(_imp->patternCacheMutex);
        _imp->patternCache.ensureSlots();
    }
    // A sample that continues a stroke still opens a sub-stroke when there is none, since back()
    // on an empty vector is undefined.
    bool startsSubStroke = newStroke;
    if (!startsSubStroke) {
        std::lock_guard<std::mutex> lock(itemMutex);
        startsSubStroke = _imp->strokes.empty();
    }
    // The nodes and the context are reached before the item's mutex is taken: renders take them the other way.
    if (startsSubStroke) setNodesThreadSafetyForRotopainting();

    std::lock_guard<std::mutex> lock(itemMutex);
    if (startsSubStroke) {
        _imp->strokes.push_back({std::make_shared<Curve>(), std::make_shared<Curve>(), std::make_shared<Curve>()});
    }
    StrokeCurves& stroke = _imp->strokes.back();
    // Sub-strokes that came in through addStroke() may lack a curve, and a sample cannot be
    // recorded on only some of them.
    if (!stroke.xCurve || !stroke.yCurve || !stroke.pressureCurve) throw std::logic_error("RotoStrokeItem::appendPoint: the sub-stroke has no curves");
    const int n = stroke.xCurve->getKeyFramesCount();
    // A NaN time stamp counts as no time stamp, because 0 is the value that selects the sample
    // count below.
    const double timestamp = std::isnan(p.timestamp) ? 0. : p.timestamp;
    double t = 0.;
    if (n == 0) {
        _imp->curveT0 = timestamp;
    } else {
        // Stamps 100.0 and 100.5 give key times 0 and 0.5. Without stamps the times are simply 0,
        // 1, 2 and so on.
        t = timestamp != 0. ? timestamp - _imp->curveT0 : static_cast<double>(n);
        // Keeps key times strictly increasing, even if the clock stalls or runs backwards: after
        // 0.5, a sample at 0.503 is moved to 0.51. The negated comparison is also true for a NaN
        // difference, which a plain less-than would let through.
        if (!(t - _imp->lastTimestamp >= 0.01)) t = _imp->lastTimestamp + 0.01;
    }
    _imp->lastTimestamp = t;
    const bool addedX = stroke.xCurve->addKeyFrame(KeyFrame(t, p.pos.x));
    const bool addedY = stroke.yCurve->addKeyFrame(KeyFrame(t, p.pos.y));
    // The curves must agree on whether a key was added or replaced; otherwise their keys no longer
    // pair up by index, which the index below and the evaluation rely on.
    if (addedY != addedX) throw std::logic_error("RotoStrokeItem::appendPoint");
    const bool addedP = stroke.pressureCurve->addKeyFrame(KeyFrame(t, p.pressure));
    if (addedP != addedX) throw std::logic_error("RotoStrokeItem::appendPoint");
    // A new key lands at the end, at index n, because its time is the largest so far. If no key
    // was added, the last existing one, n - 1, is the one to change.
    const int k = addedX ? n : n - 1;
    stroke.xCurve->setKeyFrameInterpolation(eKeyframeTypeCatmullRom, k);
    stroke.yCurve->setKeyFrameInterpolation(eKeyframeTypeCatmullRom, k);
    stroke.pressureCurve->setKeyFrameInterpolation(eKeyframeTypeCatmullRom, k);
    return true;
}

void RotoStrokeItem::finishPainting(bool resetCenter) {
    {
        // The scope ends the lock before the nodes and the context are reached, so this mutex is
        // not held during those calls.
        std::lock_guard<std::mutex> lock(_imp->patternCacheMutex);
        _imp->patternCache.clear();
    }
    if (resetCenter) resetTransformCenter();
    // Any of the four nodes may be null, so each is tested before use.
    for (const NodePtr& node : {getEffectNode(), getMergeNode(), getTimeOffsetNode(), getFrameHoldNode()}) {
        if (!node) continue;
        node->setWhileCreatingPaintStroke(false);
        node->incrementKnobsAge();
    }
    if (const RotoContextPtr context = getContext()) {
        context->setWhileCreatingPaintStrokeOnMergeNodes(false);
        // The viewers keep the pieces drawn while painting; the finished stroke is rendered whole.
        context->clearViewersLastRenderedStrokes();
    }
    // Counterpart of setNodesThreadSafetyForRotopainting(), which appendPoint() calls at the start
    // of each sub-stroke.
    resetNodesThreadSafety();
}

void RotoStrokeItem::setStrokeFinished() {
    finishPainting(true);
}

void RotoStrokeItem::addStroke(const std::shared_ptr<Curve>& x, const std::shared_ptr<Curve>& y,
                               const std::shared_ptr<Curve>& pressure) {
    {
        std::lock_guard<std::mutex> lock(itemMutex);
        // The curves are shared with the caller, not copied, so a later change to them through
        // either side shows in the stroke.
        _imp->strokes.push_back({x, y, pressure});
    }
    // Called once the item's mutex is released, keeping to the rule in appendPoint() that nodes
    // are not reached while it is held.
    incrementNodesAge();
}

bool RotoStrokeItem::removeLastStroke(std::shared_ptr<Curve>* x, std::shared_ptr<Curve>* y,
                                      std::shared_ptr<Curve>* pressure) {
    bool nowEmpty = false;
    {
        std::lock_guard<std::mutex> lock(itemMutex);
        // Nothing has changed here, so the nodes keep their age.
        if (_imp->strokes.empty()) return true;
        // The reference dies with pop_back(), so the curves are copied out first.
        const StrokeCurves& last = _imp->strokes.back();
        *x = last.xCurve;
        *y = last.yCurve;
        *pressure = last.pressureCurve;
        _imp->strokes.pop_back();
        nowEmpty = _imp->strokes.empty();
    }
    incrementNodesAge();
    return nowEmpty;
}

// Appends to the given list without clearing it. Knobs and transform are read before the mutex is
// taken, and the mutex is then held only for short copies, so a long evaluation does not block
// painting.
void RotoStrokeItem::evaluateStroke(unsigned int mipMapLevel, double time, std::list<StrokePoints>* strokes,
                                    RectD* bbox) const {
    const double brushSize = getBrushSizeKnob()->getValueAtTime(time);
    const bool pressureSize = getPressureSizeKnob()->getValueAtTime(time);
    Transform::Matrix3x3 transform;
    getTransformAtTime(time, &transform);
    const std::vector<StrokeCurves> subStrokes = _imp->snapshot(itemMutex);
    if (subStrokes.empty()) return;
    RectD total;
    for (const StrokeCurves& stroke : subStrokes) {
        SubStrokeKeys keys;
        {
            // Locked anew for each sub-stroke so that the x, y and pressure keys come from the
            // same moment; the sampling itself then works on the copy without a lock.
            std::lock_guard<std::mutex> lock(itemMutex);
            keys = keysOf(stroke);
        }
        StrokePoints points;
        RectD box;
        StrokeSampling::evaluateStrokeInternal(keys, transform, mipMapLevel, pressureSize, brushSize * 0.5, &points,
                                               &box);
        // A sub-stroke without samples has no box and leaves the others' alone.
        if (!points.empty()) StrokeSampling::uniteBoxes(&total, box);
        // Pushed even when empty, so the position in the list still matches the sub-stroke index.
        strokes->push_back(std::move(points));
    }
    if (bbox) *bbox = total;
}

void RotoStrokeItem::evaluateStroke(unsigned int mipMapLevel, double time, std::list<StrokePoints>* strokes) const {
    evaluateStroke(mipMapLevel, time, strokes, nullptr);
}

namespace {

// Works on copied keys and takes no lock, which lets getMostRecentStrokeChangesSinceAge() call it
// while it already holds the item's mutex.
RectD boundingBoxOf(const std::vector<SubStrokeKeys>& strokes, const Transform::Matrix3x3& transform, bool pressureSize,
                    double brushSize) {
    RectD result;
    for (const SubStrokeKeys& keys : strokes) {
        StrokeSampling::uniteBoxes(&result,
                                   StrokeSampling::subStrokeBoundingBox(keys, transform, pressureSize, brushSize));
    }
    return result;
}

}  // namespace

RectD RotoStrokeItem::computeBoundingBox(double time) const {
    Transform::Matrix3x3 transform;
    getTransformAtTime(time, &transform);
    const bool pressureSize = getPressureSizeKnob()->getValueAtTime(time);
    const double brushSize = getBrushSizeKnob()->getValueAtTime(time);
    std::vector<SubStrokeKeys> keys;
    {
        // All sub-strokes are copied under one lock, so the box describes a single state of the
        // stroke.
        std::lock_guard<std::mutex> lock(itemMutex);
        for (const StrokeCurves& stroke : _imp->strokes) keys.push_back(keysOf(stroke));
    }
    return boundingBoxOf(keys, transform, pressureSize, brushSize);
}

RectD RotoStrokeItem::getBoundingBox(double time) const {
    return isActivated(time) ? computeBoundingBox(time) : RectD();
}

RectD RotoStrokeItem::getWholeStrokeRoDWhilePainting() const {
    std::lock_guard<std::mutex> lock(itemMutex);
    return _imp->wholeStrokeBboxWhilePainting;
}

// An age is the index of the last key received. With 5 keys and a lastAge of 2, keys 2 to 4 are
// returned and newAge becomes 4. Called again with 4, the sub-stroke counts as used up and the
// search moves to the next one, or returns false if there is none. Outputs may already be partly
// written when the result is false.
bool RotoStrokeItem::getMostRecentStrokeChangesSinceAge(double time, int lastAge, int lastMultiStrokeIndex,
                                                        StrokePoints* points, RectD* pointsBbox, RectD* wholeStrokeBbox,
                                                        int* newAge, int* strokeIndex) {
    Transform::Matrix3x3 transform;
    getTransformAtTime(time, &transform);
    // Read before the item's mutex: the parameters do not take it, and the box below must not take it twice.
    const bool pressureSizeAtTime = getPressureSizeKnob()->getValueAtTime(time);
    const double brushSizeAtTime = getBrushSizeKnob()->getValueAtTime(time);
    const double brushSize = getBrushSizeKnob()->getValue();
    const bool pressureSize = getPressureSizeKnob()->getValue();
    // Nothing received yet means there is no accumulated box to build on, so it is computed from
    // all keys. Later calls reuse the stored box and only widen it by the new piece.
    if (lastAge == -1) {
        *wholeStrokeBbox = computeBoundingBox(time);
    } else {
        *wholeStrokeBbox = getWholeStrokeRoDWhilePainting();
    }

    // Held to the end, because `stroke` points into the vector and an appended sub-stroke could
    // reallocate it. std::mutex is not recursive, so no call below may lock it again.
    std::lock_guard<std::mutex> lock(itemMutex);
    const int count = static_cast<int>(_imp->strokes.size());
    if (lastMultiStrokeIndex < 0 || lastMultiStrokeIndex >= count) return false;
    const StrokeCurves* stroke = &_imp->strokes[lastMultiStrokeIndex];
    if (!stroke->xCurve || !stroke->yCurve || !stroke->pressureCurve) return false;
    int chosen = lastMultiStrokeIndex;
    // The caller already has all keys of this sub-stroke: 5 keys and a lastAge of 4. An empty
    // sub-stroke with a lastAge of -1 matches as well and is passed over.
    if (stroke->xCurve->getKeyFramesCount() == lastAge + 1) {
        if (chosen == count - 1) return false;
        ++chosen;
        stroke = &_imp->strokes[chosen];
    }
    *strokeIndex = chosen;
    if (!stroke->xCurve || !stroke->yCurve || !stroke->pressureCurve) return false;
    int age = lastAge;
    // The stored box was accumulated before this sub-stroke was reached, so the whole box is
    // computed afresh, and the age is reset so that the new sub-stroke is given out from its first
    // key.
    if (lastAge != -1 && chosen != lastMultiStrokeIndex) {
        std::vector<SubStrokeKeys> keys;
        for (const StrokeCurves& s : _imp->strokes) keys.push_back(keysOf(s));
        *wholeStrokeBbox = boundingBoxOf(keys, transform, pressureSizeAtTime, brushSizeAtTime);
        age = -1;
    }
    const SubStrokeKeys keys = keysOf(*stroke);
    const int n = static_cast<int>(keys.x.size());
    if (n == 0) return false;
    // An age of -1 and an age of 0 both start at key 0.
    const int start = std::max(age, 0);
    // Also covers an age beyond the keys the sub-stroke now has.
    if (start >= n) return false;
    *newAge = n - 1;
    if (start == n - 1) return false;
    // The tail begins with the key the caller already has, so the new piece joins the end of the
    // one drawn before without a gap.
    const SubStrokeKeys tail{tailOf(keys.x, start), tailOf(keys.y, start), tailOf(keys.pressure, start)};
    StrokeSampling::evaluateStrokeInternal(tail, transform, 0, pressureSize, brushSize * 0.5, points, pointsBbox);
    StrokeSampling::uniteBoxes(wholeStrokeBbox, *pointsBbox);
    // Stored for the next call, which reads it through getWholeStrokeRoDWhilePainting() when
    // lastAge is not -1.
    _imp->wholeStrokeBboxWhilePainting = *wholeStrokeBbox;
    return true;
}

// The lock protects the list only: the curves are the stroke's own, and an entry may be null.
// Entries pair up with those of getYControlPoints() only if no sub-stroke is added or removed
// between the two calls.
std::list<std::shared_ptr<Curve>> RotoStrokeItem::getXControlPoints() const {
    std::list<std::shared_ptr<Curve>> curves;
    std::lock_guard<std::mutex> lock(itemMutex);
    for (const StrokeCurves& stroke : _imp->strokes) curves.push_back(stroke.xCurve);
    return curves;
}

std::list<std::shared_ptr<Curve>> RotoStrokeItem::getYControlPoints() const {
    std::list<std::shared_ptr<Curve>> curves;
    std::lock_guard<std::mutex> lock(itemMutex);
    for (const StrokeCurves& stroke : _imp->strokes) curves.push_back(stroke.yCurve);
    return curves;
}

void RotoStrokeItem::getBrushSettings(double time, BrushSettings* brush) const {
    brush->size = getBrushSizeKnob()->getValueAtTime(time);
    brush->spacing = getBrushSpacingKnob()->getValueAtTime(time);
    brush->hardness = getBrushHardnessKnob()->getValueAtTime(time);
    brush->visibleStart = getBrushVisiblePortionKnob()->getValueAtTime(time, 0);
    brush->visibleEnd = getBrushVisiblePortionKnob()->getValueAtTime(time, 1);
    brush->pressureAffectsOpacity = getPressureOpacityKnob()->getValueAtTime(time);
    brush->pressureAffectsSize = getPressureSizeKnob()->getValueAtTime(time);
    brush->pressureAffectsHardness = getPressureHardnessKnob()->getValueAtTime(time);
    brush->buildUp = getBuildupKnob()->getValueAtTime(time);
}

std::size_t RotoStrokeItem::getPatternCount() const {
    std::lock_guard<std::mutex> lock(_imp->patternCacheMutex);
    return _imp->patternCache.patternCount();
}

double RotoStrokeItem::renderSingleStroke(const RectD& bbox, const StrokePoints& points, unsigned int mipMapLevel,
                                          double par, const ImagePlaneDesc& components, ImageBitDepthEnum depth,
                                          double distToNext, ImagePtr* image) {
    const RotoContextPtr context = getContext();
    // Without a context there is no timeline, so the settings are read at frame 0.
    const double time = context ? context->getTimelineCurrentTime() : 0.;
    LiveStrokeSettings settings;
    getBrushSettings(time, &settings.brush);
    settings.activated = isActivated(time);
    getColor(time, settings.color);
    settings.opacity = getOpacity(time);
    const NodePtr node = context ? context->getNode() : nullptr;
    // When no effect can be reached, premultiplication and fielding keep the defaults of
    // LiveStrokeSettings.
    if (const EffectInstancePtr effect = node ? node->getEffectInstance() : nullptr) {
        settings.premultiplication = effect->getPremult();
        settings.fielding = effect->getFieldingOrder();
    }
    // Taken after the settings are gathered and held while drawing, because the cache is passed by
    // reference and finishPainting() may want to clear it.
    std::lock_guard<std::mutex> lock(_imp->patternCacheMutex);
    // The namespace is spelled out because the member function of the same name would otherwise
    // hide the free one.
    return Ombrix::renderSingleStroke(bbox, points, mipMapLevel, par, components, depth, distToNext, settings,
                                      _imp->patternCache, image);
}

void RotoStrokeItem::evaluateMask(double time, unsigned int mipMapLevel, MaskItem* item) const {
    item->kind = MaskItem::Kind::PaintStroke;
    item->activated = isActivated(time);
    getColor(time, item->color);
    item->opacity = getOpacity(time);
    getBrushSettings(time, &item->brush);
    // An inactive stroke still reports its colour, opacity and brush, but no points are evaluated
    // and its box is empty.
    if (!item->activated) {
        item->bbox = RectD();
        return;
    }
    evaluateStroke(mipMapLevel, time, &item->strokes, &item->bbox);
}

RotoDrawableItemPtr RotoStrokeItem::makeCopy(const RotoLayerPtr& parent) const {
    auto copy = std::make_shared<RotoStrokeItem>(getBrushType(), getContext(), getScriptName(), parent);
    copy->clone(this);
    copy->setParentLayer(parent);
    // Set after clone(), so the suffix is what remains: a stroke named Brush1 yields Brush1copy.
    copy->setScriptName(getScriptName() + "copy");
    copy->createNodes(true);
    copy->keepCopiedBrushValues(*this);
    return copy;
}

void RotoStrokeItem::clone(const RotoItem* other) {
    const auto* source = dynamic_cast<const RotoStrokeItem*>(other);
    if (!source) throw std::logic_error("RotoStrokeItem::clone");
    // Copying onto itself would only replace the curves with equal ones and age the nodes for
    // nothing.
    if (source == this) return;
    RotoStrokeType type;
    std::vector<StrokeCurves> theirs;
    {
        // The source's mutex is released before this item's is taken. Holding both could deadlock
        // two items being cloned from each other at once.
        std::lock_guard<std::mutex> lock(source->itemMutex);
        theirs = source->_imp->strokes;
        type = source->_imp->type;
    }
    std::vector<StrokeCurves> copies;
    for (const StrokeCurves& stroke : theirs) {
        // Fresh curves are made even where the source has a null one, so the clone has all three,
        // as appendPoint() requires. The two items share no curve afterwards.
        StrokeCurves copy{std::make_shared<Curve>(), std::make_shared<Curve>(), std::make_shared<Curve>()};
        if (stroke.xCurve) copy.xCurve->clone(*stroke.xCurve);
        if (stroke.yCurve) copy.yCurve->clone(*stroke.yCurve);
        if (stroke.pressureCurve) copy.pressureCurve->clone(*stroke.pressureCurve);
        copies.push_back(std::move(copy));
    }
    {
        std::lock_guard<std::mutex> lock(itemMutex);
        _imp->strokes = std::move(copies);
        _imp->type = type;
    }
    RotoDrawableItem::clone(other);
    incrementNodesAge();
    resetNodesThreadSafety();
}

void RotoStrokeItem::save(RotoItemSerialization* record) const {
    RotoDrawableItem::save(record);
    auto* strokeRecord = dynamic_cast<RotoStrokeItemSerialization*>(record);
    if (!strokeRecord) throw std::logic_error("RotoStrokeItem::save");
    std::lock_guard<std::mutex> lock(itemMutex);
    strokeRecord->brushType = _imp->type;
    // Curves are copied into the record, so later painting does not alter it. A null curve is
    // saved as an empty one.
    for (const StrokeCurves& stroke : _imp->strokes) {
        RotoStrokeItemSerialization::SubStroke subStroke;
        if (stroke.xCurve) subStroke.x.clone(*stroke.xCurve);
        if (stroke.yCurve) subStroke.y.clone(*stroke.yCurve);
        if (stroke.pressureCurve) subStroke.pressure.clone(*stroke.pressureCurve);
        strokeRecord->subStrokes.push_back(std::move(subStroke));
    }
}

void RotoStrokeItem::load(const RotoItemSerialization& record) {
    // Checked before anything is loaded, so a record of the wrong kind leaves the item as it was.
    const auto* strokeRecord = dynamic_cast<const RotoStrokeItemSerialization*>(&record);
    if (!strokeRecord) throw std::logic_error("RotoStrokeItem::load");
    RotoDrawableItem::load(record);
    {
        std::lock_guard<std::mutex> lock(itemMutex);
        _imp->type = strokeRecord->brushType;
        for (const RotoStrokeItemSerialization::SubStroke& subStroke : strokeRecord->subStrokes) {
            StrokeCurves stroke{std::make_shared<Curve>(), std::make_shared<Curve>(), std::make_shared<Curve>()};
            stroke.xCurve->clone(subStroke.x);
            stroke.yCurve->clone(subStroke.y);
            stroke.pressureCurve->clone(subStroke.pressure);
            _imp->strokes.push_back(std::move(stroke));
        }
    }
    // The saved transform centre stays: a rotated or scaled stroke must not move when it is loaded.
    finishPainting(false);
}

}  // namespace Ombrix
