/*
 * Ties a node to the roto item it renders and tracks a stroke while it is still being drawn. The
 * item is held weakly, and the helpers that need one throw when it is missing. Bounds and points
 * come from two sources: the app instance during painting, the attached item otherwise. A flag on
 * the node and a thread-local one on the effect choose between them.
 */
#include <stdexcept>

#include "engine/app/AppInstance.h"
#include "engine/base/geometry/RectD.h"
#include "engine/effect/EffectInstance.h"
#include "engine/node/NodeImplementation.h"

namespace Ombrix {

namespace {

std::shared_ptr<PaintItemI> requireItem(const Node& node) {
    std::shared_ptr<PaintItemI> item = node.getAttachedPaintItemI();
    if (!item) throw std::logic_error("The node renders no roto item.");
    return item;
}

// The returned pointer addresses the stroke but shares ownership of the item, so the stroke stays
// alive as long as the caller holds it.
std::shared_ptr<PaintStrokeI> requireStroke(const Node& node) {
    const std::shared_ptr<PaintItemI> item = requireItem(node);
    if (!item->asPaintStroke()) throw std::logic_error("The node renders no paint stroke.");
    return {item, item->asPaintStroke()};
}

}  // namespace

std::shared_ptr<RotoContextI> Node::getRotoContextI() const {
    return _imp->rotoContext;
}

std::shared_ptr<TrackerContextI> Node::getTrackerContextI() const {
    return _imp->trackerContext;
}

// Null before an item is attached and again once its last owner drops it. The caller's pointer
// keeps the item alive while in use.
std::shared_ptr<PaintItemI> Node::getAttachedPaintItemI() const {
    return _imp->stroke.item.lock();
}

RotoContextPtr Node::getRotoContext() const {
    return _imp->rotoContext ? _imp->rotoContext->asRotoContext() : nullptr;
}

TrackerContextPtr Node::getTrackerContext() const {
    return _imp->trackerContext ? _imp->trackerContext->asTrackerContext() : nullptr;
}

RotoDrawableItemPtr Node::getAttachedRotoItem() const {
    const std::shared_ptr<PaintItemI> item = getAttachedPaintItemI();
    return item ? item->asDrawableItem() : nullptr;
}

void Node::attachRotoItem(const std::shared_ptr<PaintItemI>& item) {
    _imp->stroke.item = item;
    setUseAlpha0ToConvertFromRGBToRGBA(true);
    setProcessChannelsValues(true, true, true, true);
    computeHash();
}

// A node without a roto context takes the age from the node that owns its item, which may pass the
// question on in turn. The result is 0 where that chain ends without a context.
std::uint64_t Node::getRotoAge() const {
    if (_imp->rotoContext) return _imp->rotoContext->getAge();
    const std::shared_ptr<PaintItemI> item = getAttachedPaintItemI();
    const NodePtr owner = item ? item->getOwnerNode() : nullptr;
    return owner ? owner->getRotoAge() : 0;
}

void Node::setWhileCreatingPaintStroke(bool creating) {
    _imp->stroke.creating = creating;
}

bool Node::isDuringPaintStrokeCreation() const {
    return _imp->stroke.creating;
}

void Node::prepareForNextPaintStrokeRender() {
    _imp->stroke.bitmapCleared = false;
    if (const EffectInstancePtr effect = getEffectInstance()) effect->clearActionsCache();
}

void Node::setLastPaintStrokeDataNoRotopaint() {
    _imp->stroke.bitmapCleared = false;
    setWhileCreatingPaintStroke(true);
    // Both flags are needed: getPaintStrokeRoD() reads this thread-local one,
    // getLastPaintStrokePoints() the one on the node.
    if (const EffectInstancePtr effect = getEffectInstance()) effect->setDuringPaintStrokeCreationThreadLocal(true);
}

void Node::invalidateLastPaintStrokeDataNoRotopaint() {
    setWhileCreatingPaintStroke(false);
}

bool Node::isLastPaintStrokeBitmapCleared() const {
    return _imp->stroke.bitmapCleared;
}

// Only raises a flag, which holds until a setup for the next stroke render lowers it.
void Node::clearLastPaintStrokeRoD() {
    _imp->stroke.bitmapCleared = true;
}

RectD Node::getPaintStrokeRoD_duringPainting() const {
    const AppInstancePtr app = getApp();
    return app ? app->getPaintStrokeWholeBbox() : RectD();
}

void Node::getPaintStrokeRoD(double time, RectD* bbox) const {
    const EffectInstancePtr effect = getEffectInstance();
    const bool isPainting = effect && effect->isDuringPaintStrokeCreationThreadLocal();
    if (isPainting) {
        *bbox = getPaintStrokeRoD_duringPainting();
        return;
    }
    // An item that is off at `time` draws nothing there, so that a merge leaves it out whatever its operator.
    const std::shared_ptr<PaintItemI> item = requireItem(*this);
    *bbox = item->isActivated(time) ? item->getBoundingBox(time) : RectD();
}

// A finished stroke is evaluated by the item itself, which is given the mip map level. Points of a
// stroke in progress come from the app without that level, so they are scaled here: at a scale of
// 0.5, (100, 40) becomes (50, 20). Pressure stays as it is.
void Node::getLastPaintStrokePoints(double time, unsigned int mipMapLevel, std::list<StrokePoints>* strokes,
                                    int* strokeIndex) const {
    if (!isDuringPaintStrokeCreation()) {
        requireStroke(*this)->evaluateStroke(mipMapLevel, time, strokes);
        *strokeIndex = 0;
        return;
    }
    if (const AppInstancePtr app = getApp()) app->getLastPaintStrokePoints(strokes, strokeIndex);
    const RenderScale scale = RenderScale::fromMipMapLevel(mipMapLevel);
    for (StrokePoints& stroke : *strokes) {
        for (auto& [position, pressure] : stroke) position = {position.x * scale.x, position.y * scale.y};
    }
}

ImagePtr Node::getOrRenderLastStrokeImage(unsigned int mipMapLevel, double par, const ImagePlaneDesc& components,
                                          ImageBitDepthEnum depth) const {
    const std::shared_ptr<PaintStrokeI> stroke = requireStroke(*this);
    const AppInstancePtr app = getApp();
    if (!app) return nullptr;

    // Held from reading the stroke data to storing the result. Each pass starts from the distance
    // and image the previous one left, so two overlapping passes would continue from the same
    // state and one result would be lost.
    std::lock_guard lock(_imp->stroke.drawingMutex);
    RectD movementBounds;
    StrokePoints points;
    double distToNext = 0.;
    ImagePtr image;
    app->getRenderStrokeData(&movementBounds, &points, &distToNext, &image);
    distToNext =
        stroke->renderSingleStroke(movementBounds, points, mipMapLevel, par, components, depth, distToNext, &image);
    app->updateStrokeImage(image, distToNext, true);
    return image;
}

}  // namespace Ombrix
