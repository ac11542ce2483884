/*
 * Implements the parameters common to roto shapes and strokes: reading and writing them, combining
 * them into a transform, and copying, saving and loading them. The values live in knobs held by
 * the private implementation, whose ordered list drives cloning and saving, while loading finds
 * knobs by name. Most setters write a knob and then report to the context, which refreshes the
 * overlays and evaluates the node. The overlay colour is kept apart from the knobs, under the
 * item's mutex. A small script owner, shared with the knobs, leads scripts back to the item until
 * it is destroyed.
 */
#include "engine/roto/model/RotoDrawableItem.h"

#include <cmath>
#include <mutex>
#include <stdexcept>

#include "engine/app/AppInstance.h"
#include "engine/base/geometry/Transform.h"
#include "engine/base/time/TimeLine.h"
#include "engine/effect/EffectInstance.h"
#include "engine/knobs/core/KnobScriptOwner.h"
#include "engine/knobs/core/KnobSignalSlotHandler.h"
#include "engine/knobs/types/KnobBool.h"
#include "engine/knobs/types/KnobChoice.h"
#include "engine/knobs/types/KnobColor.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/knobs/types/KnobInt.h"
#include "engine/node/Node.h"
#include "engine/roto/model/RotoContext.h"
#include "engine/roto/model/RotoDrawableItemPrivate.h"
#include "engine/roto/render/MergeOperators.h"
#include "engine/serialization/KnobSerialization.h"
#include "engine/serialization/RotoSerialization.h"

namespace Ombrix {

/// Scripts reach an item's parameters through the node's roto context: getRotoContext().getItemByName(name), then
/// getParam. The parameters may outlive the item in scripts, so this forgets it when it goes.
class RotoItemScripts final : public KnobScriptOwnerI {
public:
    // Holds a raw pointer because the item is still being constructed here, when no shared pointer
    // to it can be obtained yet.
    explicit RotoItemScripts(const RotoItem* item) : _item(item) {}

    // Waits for a running lockItem to finish, so the item's memory is not freed while its weak
    // pointer is being read.
    void forget() {
        const std::lock_guard<std::mutex> lock(_mutex);
        _item = nullptr;
    }

    // Follows item, context and node to the effect, and gives null as soon as one of them is
    // missing.
    std::shared_ptr<const KnobHolder> getScriptHolder() const override {
        const std::shared_ptr<const RotoItem> item = lockItem();
        const RotoContextPtr context = item ? item->getContext() : nullptr;
        const NodePtr node = context ? context->getNode() : nullptr;
        return node ? node->getEffectInstance() : nullptr;
    }

    // The name is read on each call, so a renamed item is reached under its current name. The
    // route is empty once the item has gone.
    std::vector<ScriptCall> getScriptRoute() const override {
        const std::shared_ptr<const RotoItem> item = lockItem();
        if (!item) return {};
        return {{"getRotoContext", {}}, {"getItemByName", {item->getScriptName()}}};
    }

private:
    /// Null once the item is gone or going.
    std::shared_ptr<const RotoItem> lockItem() const {
        const std::lock_guard<std::mutex> lock(_mutex);
        // Between the last shared reference going and forget() being called, the pointer is still
        // set, but lock() already gives null. The shared pointer returned keeps the item alive
        // while the caller uses it.
        return _item ? _item->weak_from_this().lock() : nullptr;
    }

    mutable std::mutex _mutex;
    const RotoItem* _item;
};

RotoDrawableItem::RotoDrawableItem(const RotoContextPtr& context, const std::string& name, const RotoLayerPtr& parent,
                                   bool isStroke)
    : RotoItem(context, name, parent), _imp(std::make_unique<Implementation>(isStroke)) {
    // An item may be built without a context; its overlay signal is then not connected.
    if (context) {
        connect(this, &RotoDrawableItem::overlayColorChanged, context.get(), &RotoContext::refreshViewerOverlays);
    }
    connect(_imp->params.color->getSignalSlotHandler().get(), &KnobSignalSlotHandler::valueChanged, this,
            &RotoDrawableItem::shapeColorChanged);
    connect(_imp->params.compositingOperator->getSignalSlotHandler().get(), &KnobSignalSlotHandler::valueChanged, this,
            &RotoDrawableItem::compositingOperatorChanged);
    std::vector<ChoiceOption> operators;
    getMergeOperatorChoices(&operators);
    // The options are filled in before the default is chosen, because the default is given by its
    // ID among them.
    _imp->params.compositingOperator->populateChoices(operators);
    _imp->params.compositingOperator->setDefaultValueFromID(getMergeOperatorName(eMergeCopy));
    _imp->scripts = std::make_shared<RotoItemScripts>(this);
    // Covers the knobs that exist at this point; addKnob does the same for those added later.
    for (const KnobIPtr& knob : _imp->params.knobs) knob->setScriptOwner(_imp->scripts);
}

// The knobs may be held elsewhere and outlive the item, together with the script owner they share,
// so its raw pointer is cleared before the item's memory goes.
RotoDrawableItem::~RotoDrawableItem() {
    _imp->scripts->forget();
}

bool RotoDrawableItem::isPaintStroke() const {
    return _imp->isStroke;
}

double RotoDrawableItem::getOpacity(double time) const {
    return _imp->params.opacity->getValueAtTime(time);
}

// Writes the value at the given time for all views, then reports to the context once. An item
// whose context has gone still keeps the value.
void RotoDrawableItem::setOpacity(double value, double time) {
    _imp->params.opacity->setValueAtTime(time, value, ViewSpec::all(), 0);
    if (const RotoContextPtr context = getContext()) context->onItemKnobChanged();
}

double RotoDrawableItem::getFeatherDistance(double time) const {
    return _imp->params.feather->getValueAtTime(time);
}

void RotoDrawableItem::setFeatherDistance(double value, double time) {
    _imp->params.feather->setValueAtTime(time, value, ViewSpec::all(), 0);
    if (const RotoContextPtr context = getContext()) context->onItemKnobChanged();
}

int RotoDrawableItem::getNumKeyframesFeatherDistance() const {
    return _imp->params.feather->getKeyFramesCount(ViewSpec(0), 0);
}

double RotoDrawableItem::getFeatherFallOff(double time) const {
    return _imp->params.featherFallOff->getValueAtTime(time);
}

void RotoDrawableItem::setFeatherFallOff(double value, double time) {
    _imp->params.featherFallOff->setValueAtTime(time, value, ViewSpec::all(), 0);
    if (const RotoContextPtr context = getContext()) context->onItemKnobChanged();
}

// Fills three values, so the caller's array needs room for red, green and blue; there is no alpha.
void RotoDrawableItem::getColor(double time, double* color) const {
    for (int i = 0; i < 3; ++i) color[i] = _imp->params.color->getValueAtTime(time, i);
}

void RotoDrawableItem::setColor(double time, double r, double g, double b) {
    _imp->params.color->setValueAtTime(time, r, ViewSpec::all(), 0);
    _imp->params.color->setValueAtTime(time, g, ViewSpec::all(), 1);
    _imp->params.color->setValueAtTime(time, b, ViewSpec::all(), 2);
    // Reported once, after all three components are written, rather than once per component.
    if (const RotoContextPtr context = getContext()) context->onItemKnobChanged();
}

// A layer or item that is globally off wins over the lifetime. With a lifetime frame of 10, mode 1
// is active at 10 only, mode 2 up to and including 10, and mode 3 from 10 onwards. Mode 1 compares
// exactly, so 10.5 does not match.
bool RotoDrawableItem::isActivated(double time) const {
    if (!isGloballyActivated()) return false;
    try {
        const double frame = _imp->params.lifeTimeFrame->getValue();
        switch (_imp->params.lifeTime->getValue()) {
            case 0:
                return true;
            case 1:
                return time == frame;
            case 2:
                return time <= frame;
            case 3:
                return time >= frame;
            case 4:
                // Only this mode reads the activated knob, so setActivated has no effect on the
                // result in the others.
                return _imp->params.activated->getValueAtTime(time);
            default:
                return false;
        }
    } catch (const std::runtime_error&) {
        return false;
    }
}

void RotoDrawableItem::setActivated(bool value, double time) {
    _imp->params.activated->setValueAtTime(time, value, ViewSpec::all(), 0);
    if (const RotoContextPtr context = getContext()) context->onItemKnobChanged();
}

int RotoDrawableItem::getCompositingOperator() const {
    return _imp->params.compositingOperator->getValue();
}

// Sets a plain value, not one at a given time. The constructor ties the knob's valueChanged signal
// to compositingOperatorChanged.
void RotoDrawableItem::setCompositingOperator(int op) {
    _imp->params.compositingOperator->setValue(op, ViewSpec::all(), 0);
}

std::string RotoDrawableItem::getCompositingOperatorToolTip() const {
    return _imp->params.compositingOperator->getHintToolTipFull();
}

// Expects room for four values, which are copied under the lock so that they all come from the
// same write.
void RotoDrawableItem::getOverlayColor(double* color) const {
    std::lock_guard<std::mutex> lock(itemMutex);
    for (int i = 0; i < 4; ++i) color[i] = _imp->overlayColor[i];
}

void RotoDrawableItem::setOverlayColor(const double* color) {
    {
        std::lock_guard<std::mutex> lock(itemMutex);
        for (int i = 0; i < 4; ++i) _imp->overlayColor[i] = color[i];
    }
    // Emitted after the lock is released, since a directly connected listener may call
    // getOverlayColor, which takes the same mutex.
    Q_EMIT overlayColorChanged();
}

// Like the getters that follow, this hands out the item's own knob. Writing to it changes the item
// but bypasses the explicit report to the context that setOpacity makes.
KnobDoublePtr RotoDrawableItem::getOpacityKnob() const {
    return _imp->params.opacity;
}
KnobDoublePtr RotoDrawableItem::getFeatherKnob() const {
    return _imp->params.feather;
}
KnobDoublePtr RotoDrawableItem::getFeatherFallOffKnob() const {
    return _imp->params.featherFallOff;
}
KnobChoicePtr RotoDrawableItem::getLifeTimeKnob() const {
    return _imp->params.lifeTime;
}
KnobIntPtr RotoDrawableItem::getLifeTimeFrameKnob() const {
    return _imp->params.lifeTimeFrame;
}
KnobBoolPtr RotoDrawableItem::getActivatedKnob() const {
    return _imp->params.activated;
}
KnobColorPtr RotoDrawableItem::getColorKnob() const {
    return _imp->params.color;
}
KnobChoicePtr RotoDrawableItem::getOperatorKnob() const {
    return _imp->params.compositingOperator;
}
KnobDoublePtr RotoDrawableItem::getTranslateKnob() const {
    return _imp->params.translate;
}
KnobDoublePtr RotoDrawableItem::getRotateKnob() const {
    return _imp->params.rotate;
}
KnobDoublePtr RotoDrawableItem::getScaleKnob() const {
    return _imp->params.scale;
}
KnobBoolPtr RotoDrawableItem::getScaleUniformKnob() const {
    return _imp->params.scaleUniform;
}
KnobDoublePtr RotoDrawableItem::getSkewXKnob() const {
    return _imp->params.skewX;
}
KnobDoublePtr RotoDrawableItem::getSkewYKnob() const {
    return _imp->params.skewY;
}
KnobChoicePtr RotoDrawableItem::getSkewOrderKnob() const {
    return _imp->params.skewOrder;
}
KnobDoublePtr RotoDrawableItem::getCenterKnob() const {
    return _imp->params.center;
}
KnobDoublePtr RotoDrawableItem::getExtraMatrixKnob() const {
    return _imp->params.extraMatrix;
}
KnobDoublePtr RotoDrawableItem::getBrushSizeKnob() const {
    return _imp->params.brushSize;
}
KnobDoublePtr RotoDrawableItem::getBrushSpacingKnob() const {
    return _imp->params.brushSpacing;
}
KnobDoublePtr RotoDrawableItem::getBrushHardnessKnob() const {
    return _imp->params.brushHardness;
}
KnobDoublePtr RotoDrawableItem::getBrushEffectKnob() const {
    return _imp->params.brushEffect;
}
KnobBoolPtr RotoDrawableItem::getPressureOpacityKnob() const {
    return _imp->params.pressureOpacity;
}
KnobBoolPtr RotoDrawableItem::getPressureSizeKnob() const {
    return _imp->params.pressureSize;
}
KnobBoolPtr RotoDrawableItem::getPressureHardnessKnob() const {
    return _imp->params.pressureHardness;
}
KnobBoolPtr RotoDrawableItem::getBuildupKnob() const {
    return _imp->params.buildUp;
}
KnobDoublePtr RotoDrawableItem::getBrushVisiblePortionKnob() const {
    return _imp->params.visiblePortion;
}
KnobDoublePtr RotoDrawableItem::getBrushCloneTranslateKnob() const {
    return _imp->params.cloneTranslate;
}
KnobChoicePtr RotoDrawableItem::getBrushSourceTypeKnob() const {
    return _imp->params.sourceType;
}
KnobIntPtr RotoDrawableItem::getTimeOffsetKnob() const {
    return _imp->params.timeOffset;
}
KnobChoicePtr RotoDrawableItem::getTimeOffsetModeKnob() const {
    return _imp->params.timeOffsetMode;
}

// Returns a reference to the item's own list, valid only while the item lives. Its order matters:
// clone pairs the knobs of two items by position.
const std::list<KnobIPtr>& RotoDrawableItem::getKnobs() const {
    return _imp->params.knobs;
}

// Searches in list order and returns the first match, or null. Loading depends on it, so renaming
// a knob would make its saved values go unread.
KnobIPtr RotoDrawableItem::getKnobByName(const std::string& name) const {
    for (const KnobIPtr& knob : _imp->params.knobs) {
        if (knob->getName() == name) return knob;
    }
    return nullptr;
}

// The knob becomes part of cloning, saving and loading by joining the list. Items that are to be
// cloned from one another must add their knobs in the same order.
void RotoDrawableItem::addKnob(const KnobIPtr& knob) {
    knob->setScriptOwner(_imp->scripts);
    _imp->params.knobs.push_back(knob);
}

// Builds a matrix from the transform knobs at the given time and multiplies it on the right by the
// extra matrix.
void RotoDrawableItem::getTransformAtTime(double time, Transform::Matrix3x3* matrix) const {
    const RotoDrawableItemParams& p = _imp->params;
    const double tx = p.translate->getValueAtTime(time, 0);
    const double ty = p.translate->getValueAtTime(time, 1);
    const double sx = p.scale->getValueAtTime(time, 0);
    // With uniform scaling on, the second scale dimension is ignored: a stored scale of (2, 3)
    // acts as (2, 2).
    const double sy = p.scaleUniform->getValueAtTime(time) ? sx : p.scale->getValueAtTime(time, 1);
    const double kx = p.skewX->getValueAtTime(time);
    const double ky = p.skewY->getValueAtTime(time);
    const double theta = Transform::toRadians(p.rotate->getValueAtTime(time));
    const double cx = p.center->getValueAtTime(time, 0);
    const double cy = p.center->getValueAtTime(time, 1);
    const bool skewOrderYX = p.skewOrder->getValue() == 1;
    const Transform::Matrix3x3 m = Transform::matTransformCanonical(tx, ty, sx, sy, kx, ky, skewOrderYX, theta, cx, cy);
    Transform::Matrix3x3 extra;
    for (int i = 0; i < 9; ++i) extra.m[i] = p.extraMatrix->getValueAtTime(time, i);
    *matrix = Transform::matMul(m, extra);
}

// Writes the nine values in one of two ways: as values at the given time when the context has
// auto-keying on, otherwise as plain values. Without a context they are plain. The extra matrix
// and the uniform-scale switch are not touched.
void RotoDrawableItem::setTransform(double time, double translateX, double translateY, double scaleX, double scaleY,
                                    double centerX, double centerY, double rotate, double skewX, double skewY) {
    const RotoContextPtr context = getContext();
    const bool autoKeying = context && context->isAutoKeyingEnabled();
    const RotoDrawableItemParams& p = _imp->params;
    const auto write = [&](const KnobDoublePtr& knob, int dimension, double value) {
        if (autoKeying) {
            knob->setValueAtTime(time, value, ViewSpec::all(), dimension);
        } else {
            knob->setValue(value, ViewSpec::all(), dimension);
        }
    };
    write(p.translate, 0, translateX);
    write(p.translate, 1, translateY);
    write(p.scale, 0, scaleX);
    write(p.scale, 1, scaleY);
    write(p.center, 0, centerX);
    write(p.center, 1, centerY);
    write(p.rotate, 0, rotate);
    write(p.skewX, 0, skewX);
    write(p.skewY, 0, skewY);
    // Called once, after all the values are in place, so that it sees the complete new transform.
    onTransformSet(time);
}

// The nine writes are bracketed as one change. Index i of the matrix goes to dimension i of the
// knob, the same order in which getTransformAtTime reads it back.
void RotoDrawableItem::setExtraMatrix(bool setKeyframe, double time, const Transform::Matrix3x3& matrix) {
    const KnobDoublePtr& knob = _imp->params.extraMatrix;
    knob->beginChanges();
    for (int i = 0; i < 9; ++i) {
        if (setKeyframe) {
            knob->setValueAtTime(time, matrix.m[i], ViewSpec::all(), i);
        } else {
            knob->setValue(matrix.m[i], ViewSpec::all(), i);
        }
    }
    knob->endChanges();
}

void RotoDrawableItem::resetTransformCenter() {
    const RotoDrawableItemParams& p = _imp->params;
    // Once the transform is in use, or the centre animated, moving the centre would move the item.
    if (p.center->isAnimated(0) || p.center->isAnimated(1)) return;
    const RotoContextPtr context = getContext();
    const double time = context ? context->getTimelineCurrentTime() : 0.;
    Transform::Matrix3x3 m;
    getTransformAtTime(time, &m);
    // The test covers the extra matrix too, because getTransformAtTime includes it.
    if (!m.isIdentity()) return;
    const RectD box = getBoundingBox(time);
    // A box with infinite or undefined bounds has no usable middle, so the centre stays where it
    // is.
    if (!std::isfinite(box.x1) || !std::isfinite(box.x2) || !std::isfinite(box.y1) || !std::isfinite(box.y2)) return;
    const KnobDoublePtr& center = p.center;
    center->beginChanges();
    // The master must be read before unSlave, as it is needed again to restore the link after the
    // write.
    const std::pair<int, KnobIPtr> master = center->getMaster(0);
    if (master.second) {
        for (int i = 0; i < center->getDimension(); ++i) center->unSlave(i, false);
    }
    // The new centre is the middle of the box: x from 10 to 30 and y from 0 to 40 give (20, 20).
    center->setValues((box.x1 + box.x2) * 0.5, (box.y1 + box.y2) * 0.5, ViewSpec::all(),
                      eValueChangedReasonOmbrixInternalEdited);
    if (master.second) {
        for (int i = 0; i < center->getDimension(); ++i) center->slaveTo(i, master.second, i, false);
    }
    center->endChanges();
}

// Turns each knob's current value into a key at the given time. The centre, the uniform-scale
// switch and the extra matrix are not keyed.
void RotoDrawableItem::setKeyframeOnAllTransformParameters(double time) {
    const RotoDrawableItemParams& p = _imp->params;
    const auto key = [time](const KnobDoublePtr& knob, int dimension) {
        knob->setValueAtTime(time, knob->getValue(dimension), ViewSpec::all(), dimension);
    };
    key(p.translate, 0);
    key(p.translate, 1);
    key(p.scale, 0);
    key(p.scale, 1);
    key(p.rotate, 0);
    key(p.skewX, 0);
    key(p.skewY, 0);
}

// Gives out the mutex itself; locking it, shared or exclusive, is up to the caller.
std::shared_mutex& RotoDrawableItem::getMaskCacheLock() const {
    return _imp->maskCacheLock;
}

// Copies the other item's values by pairing the two knob lists position by position. Nothing at
// all is copied, not even the base class part, if the other is not a drawable, is this item, or
// has a different number of knobs.
void RotoDrawableItem::clone(const RotoItem* other) {
    const auto* source = dynamic_cast<const RotoDrawableItem*>(other);
    if (!source || source == this) return;
    const std::list<KnobIPtr>& theirs = source->getKnobs();
    if (theirs.size() != _imp->params.knobs.size()) return;
    auto it = theirs.begin();
    for (const KnobIPtr& knob : _imp->params.knobs) knob->clone(it++->get());
    // The colour passes through a local array so that the two items' mutexes are never held
    // together; two items cloning each other at once could otherwise block forever.
    double overlay[4];
    source->getOverlayColor(overlay);
    {
        std::lock_guard<std::mutex> lock(itemMutex);
        for (int i = 0; i < 4; ++i) _imp->overlayColor[i] = overlay[i];
    }
    RotoItem::clone(other);
}

// Each item saves its own values: selecting an item never makes it a copy of the node's parameters.
void RotoDrawableItem::save(RotoItemSerialization* record) const {
    auto* drawableRecord = dynamic_cast<RotoDrawableItemSerialization*>(record);
    // A record of the wrong type is rejected before anything is written to it.
    if (!drawableRecord) throw std::logic_error("RotoDrawableItem::save()");
    for (const KnobIPtr& knob : _imp->params.knobs) {
        auto knobRecord = std::make_shared<KnobSerialization>(knob);
        drawableRecord->knobs.push_back(knobRecord);
    }
    {
        std::lock_guard<std::mutex> lock(itemMutex);
        for (int i = 0; i < 4; ++i) drawableRecord->overlayColor[i] = _imp->overlayColor[i];
    }
    RotoItem::save(record);
}

void RotoDrawableItem::load(const RotoItemSerialization& record) {
    // The base part is loaded before the cast below, which throws std::bad_cast for a record of
    // another type.
    RotoItem::load(record);
    const auto& drawableRecord = dynamic_cast<const RotoDrawableItemSerialization&>(record);
    for (const KnobSerializationPtr& knobRecord : drawableRecord.knobs) {
        const KnobIPtr saved = knobRecord ? knobRecord->getKnob() : nullptr;
        if (!saved) continue;
        // Matching by name tolerates records with other sets of parameters: unknown names are
        // skipped, and knobs absent from the record keep their present values.
        const KnobIPtr knob = getKnobByName(saved->getName());
        if (!knob) continue;
        const KnobSignalSlotHandlerPtr handler = knob->getSignalSlotHandler();
        // Signals are held back while the saved value is copied in. The previous state is kept and
        // restored, so a handler that was already blocked stays blocked.
        const bool wasBlocked = handler && handler->blockSignals(true);
        knob->clone(saved.get());
        if (handler) handler->blockSignals(wasBlocked);
    }
    {
        std::lock_guard<std::mutex> lock(itemMutex);
        for (int i = 0; i < 4; ++i) _imp->overlayColor[i] = drawableRecord.overlayColor[i];
    }
    // Done last, when every value is in place, so that the internal nodes receive the whole loaded
    // state at once.
    pushValuesToNodes();
}

// The merge node's ID keeps items apart; without that node the result is just ".RotoDrawableItem".
std::string RotoDrawableItem::getCacheID() const {
    const NodePtr merge = getMergeNode();
    return (merge ? merge->getCacheID() : std::string()) + ".RotoDrawableItem";
}

// Needs the item to be owned by a shared pointer already, so it cannot be called from the
// constructor.
RotoDrawableItemPtr RotoDrawableItem::asDrawableItem() {
    return std::static_pointer_cast<RotoDrawableItem>(shared_from_this());
}

// Gives the node that holds the whole context, not one of the item's internal nodes, and null once
// the context has gone.
NodePtr RotoDrawableItem::getOwnerNode() const {
    const RotoContextPtr context = getContext();
    return context ? context->getNode() : nullptr;
}

}  // namespace Ombrix
