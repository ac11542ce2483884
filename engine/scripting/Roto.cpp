/*
 * Gives scripts handles on the layers and shapes of a roto node, and carries their calls through
 * to the engine objects behind them. A Roto looks up or creates items in its context and returns
 * them as handles that share ownership of the item. Layer and BezierCurve keep the item a second
 * time, cast to their own type, and their constructors refuse an item of another kind. Changes to
 * the tree are first checked for cycles and foreign items, then go through the context if there is
 * one, and end with a request to render again.
 */
#include "engine/scripting/Roto.h"

#include <set>
#include <stdexcept>

#include "engine/knobs/types/KnobBool.h"
#include "engine/knobs/types/KnobChoice.h"
#include "engine/knobs/types/KnobColor.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/node/Node.h"
#include "engine/roto/model/Bezier.h"
#include "engine/roto/model/BezierCP.h"
#include "engine/roto/model/RotoContext.h"
#include "engine/roto/model/RotoDrawableItem.h"
#include "engine/roto/model/RotoLayer.h"
#include "engine/scripting/Effect.h"
#include "engine/scripting/params/BooleanParam.h"
#include "engine/scripting/params/ChoiceParam.h"
#include "engine/scripting/params/ColorParam.h"
#include "engine/scripting/params/DoubleParams.h"

namespace Scripting {

using namespace Ombrix;

namespace {

std::string utf8(const QString& text) {
    return text.toUtf8().toStdString();
}
// The length is passed along, so a zero character inside the text does not cut it short.
QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), int(text.size()));
}

/// The handle that matches the item's kind: a Layer, a BezierCurve, or a plain ItemBase.
ItemBase* wrap(const RotoItemPtr& item) {
    if (!item) return nullptr;
    if (std::dynamic_pointer_cast<RotoLayer>(item)) return new Layer(item);
    if (std::dynamic_pointer_cast<Bezier>(item)) return new BezierCurve(item);
    // Must stay after the Bezier test: a shape is a drawable item too, and would otherwise come
    // back as a plain ItemBase without its curve methods. What gets this far is a drawable of
    // another kind, such as a stroke.
    if (std::dynamic_pointer_cast<RotoDrawableItem>(item)) return new ItemBase(item);
    return nullptr;
}

/// Whether `layer` may take `item`. None, the layer itself and a layer above it are ignored (the tree would become
/// a cycle); an item of another roto node is an error, since it cannot move there.
bool acceptable(const RotoLayer& layer, const RotoItemPtr& item) {
    if (!item) return false;
    // Two items without a context compare equal, so a layer outside any context can still take an
    // item that has none either.
    if (item->getContext() != layer.getContext())
        throw std::invalid_argument("The item " + item->getScriptName() + " belongs to another roto node.");
    // Climbs from the layer itself to the top. With base > A > B, putting A into B visits B, then
    // A, and is refused; putting B into base visits only base and is accepted.
    for (const RotoItem* above = &layer; above; above = above->getParentLayer().get()) {
        if (above == item.get()) return false;
    }
    return true;
}

/// A change of the item tree changes what the node draws: its hash, and those below it, must change too.
void renderAnew(const RotoItem& item) {
    // An item without a context has no node to render, so nothing happens.
    if (const RotoContextPtr context = item.getContext()) context->evaluateChange();
}

// A null handle gives a null item, which insertItem and removeItem then ignore, so neither has to
// test the handle itself.
RotoItemPtr itemOf(const ItemBase* handle) {
    return handle ? handle->getInternalItem() : nullptr;
}

void readPoint(const BezierCPPtr& point, double time, double* x, double* y, double* lx, double* ly, double* rx,
               double* ry) {
    // Thrown before any output is written, so the caller's variables keep their values.
    if (!point) throw std::out_of_range("RotoSpline::atIndex: non-existent control point");
    // The three reads use the same time and view, so the handles belong to the position returned
    // with them.
    point->getPositionAtTime(true, time, ViewIdx(0), x, y);
    point->getLeftBezierPointAtTime(true, time, ViewIdx(0), lx, ly);
    point->getRightBezierPointAtTime(true, time, ViewIdx(0), rx, ry);
}

}  // namespace

// Items

ItemBase::ItemBase(const RotoItemPtr& item) : _item(item) {}
ItemBase::~ItemBase() = default;

RotoItemPtr ItemBase::getInternalItem() const {
    return _item;
}

void ItemBase::setLabel(const QString& name) {
    _item->setLabel(utf8(name));
}
QString ItemBase::getLabel() const {
    return fromUtf8(_item->getLabel());
}

bool ItemBase::setScriptName(const QString& name) {
    return _item->setScriptName(utf8(name));
}
QString ItemBase::getScriptName() const {
    return fromUtf8(_item->getScriptName());
}

void ItemBase::setLocked(bool locked) {
    _item->setLocked(locked, true, RotoItem::eSelectionReasonOther);
}
bool ItemBase::getLocked() const {
    return _item->getLocked();
}
bool ItemBase::getLockedRecursive() const {
    return _item->isLockedRecursive();
}

void ItemBase::setVisible(bool activated) {
    _item->setGloballyActivated(activated, true);
    // The viewer draws the overlays of visible items only, and the roto panel shows which ones are.
    if (const RotoContextPtr context = _item->getContext()) context->emitRefreshViewerOverlays();
}
bool ItemBase::getVisible() const {
    return _item->isGloballyActivated();
}

Layer* ItemBase::getParentLayer() const {
    const RotoLayerPtr parent = _item->getParentLayer();
    return parent ? new Layer(parent) : nullptr;
}

Param* ItemBase::getParam(const QString& name) const {
    // A layer is not a drawable item, so the cast gives null and the name is not looked up at all.
    const auto drawable = std::dynamic_pointer_cast<RotoDrawableItem>(_item);
    const KnobIPtr knob = drawable ? drawable->getKnobByName(utf8(name)) : nullptr;
    return knob ? Effect::createParamWrapperForKnob(knob) : nullptr;
}

// Layers

Layer::Layer(const RotoItemPtr& item) : ItemBase(item), _layer(std::dynamic_pointer_cast<RotoLayer>(item)) {
    // The cast gives null for a null item as well as for one of another kind. Once construction
    // succeeds _layer is set for good, which is why the methods below use it without a test.
    if (!_layer) throw std::invalid_argument("The item is not a layer.");
}
Layer::~Layer() = default;

namespace {

// Walks down the tree and adds each layer found below `layer`, a parent before its children;
// `layer` itself is not added. For L > M > N it adds M, then N. The recursion ends because
// acceptable() lets no layer be placed inside itself.
void registerNestedLayers(RotoContext& context, const RotoLayerPtr& layer) {
    for (const RotoItemPtr& child : layer->getItems_mt_safe()) {
        if (const auto sub = std::dynamic_pointer_cast<RotoLayer>(child)) {
            context.addLayer(sub);
            registerNestedLayers(context, sub);
        }
    }
}

}  // namespace

// Moves and removals go through the context, which tells the roto panel, the curve editor and the viewer.

void Layer::addItem(ItemBase* item) {
    // The index -1 stands for the end of the layer.
    insertItem(-1, item);
}

void Layer::insertItem(int index, ItemBase* item) {
    const RotoItemPtr child = itemOf(item);
    // Comes before any change, so an item that is ignored or refused with an exception stays in
    // its former layer.
    if (!acceptable(*_layer, child)) return;
    const RotoContextPtr context = _layer->getContext();
    // The check above has compared the contexts, so here the child has none either. There is
    // nobody to notify, and the layer takes the child directly.
    if (!context) {
        if (_layer->insertItem(child, index)) renderAnew(*_layer);
        return;
    }
    // A layer that was removed with what it held brings its own layers back too.
    if (const auto asLayer = std::dynamic_pointer_cast<RotoLayer>(child)) registerNestedLayers(*context, asLayer);
    // The nested layers are registered before this call, so the context already knows them when it
    // announces the child.
    context->addItem(_layer, index, child, RotoItem::eSelectionReasonOther);
    // Comes last, so that the evaluation sees the child in its new place.
    renderAnew(*_layer);
}

void Layer::removeItem(ItemBase* item) {
    const RotoItemPtr child = itemOf(item);
    // Only direct children count. With base > A > B, asking base to remove B does nothing; A has
    // to be asked.
    if (!child || child->getParentLayer() != _layer) return;
    if (const RotoContextPtr context = _layer->getContext()) {
        // What follows the item's parameters could not keep the link once it is out of the tree.
        RotoContext::unlinkFollowersOf({child});
        context->removeItem(child, RotoItem::eSelectionReasonOther);
    } else {
        _layer->removeItem(child);
    }
    // Goes through the layer, not the child: the child has just left the tree, and it is the
    // layer's drawing that changed.
    renderAnew(*_layer);
}

std::list<ItemBase*> Layer::getChildren() const {
    std::list<ItemBase*> children;
    // The handles are plain ones even for layers and shapes. A script that needs the methods of
    // the specific kind can pass the child's script name to Roto::getItemByName.
    for (const RotoItemPtr& child : _layer->getItems_mt_safe()) children.push_back(new ItemBase(child));
    return children;
}

// Shapes

BezierCurve::BezierCurve(const RotoItemPtr& item) : ItemBase(item), _shape(std::dynamic_pointer_cast<Bezier>(item)) {
    // As in Layer, this guarantees that _shape is set, and the methods below rely on it.
    if (!_shape) throw std::invalid_argument("The item is not a Bezier curve.");
}
BezierCurve::~BezierCurve() = default;

void BezierCurve::setCurveFinished(bool finished) {
    _shape->setCurveFinished(finished);
    if (const RotoContextPtr context = _shape->getContext()) {
        // The finished state affects both the outline in the viewer and the rendered image, so
        // both are refreshed. A shape without a context just keeps the new state.
        context->emitRefreshViewerOverlays();
        context->evaluateChange();
    }
}

bool BezierCurve::isCurveFinished() const {
    return _shape->isCurveFinished();
}

void BezierCurve::addControlPoint(double x, double y) {
    // The first point's first key; without one, the current frame.
    const BezierCPs points = _shape->getControlPoints_mt_safe();
    // If the first point has its first key at frame 12, a point added while the timeline is at 40
    // is still placed at 12. The timeline is used when there is no point or the first has no key,
    // and 0 remains when there is no context either.
    double time = 0;
    if (!points.empty() && points.front()->getKeyframesCount(false) > 0) {
        time = points.front()->getKeyframeTime(false, 0);
    } else if (const RotoContextPtr context = _shape->getContext()) {
        time = context->getTimelineCurrentTime();
    }
    _shape->addControlPoint(x, y, time);
}

void BezierCurve::addControlPointOnSegment(int index, double t) {
    // A failed insertion is only reported by the result, so it is turned into an exception that
    // the script cannot overlook.
    if (!_shape->addControlPointAfterIndex(index, t)) throw std::out_of_range("invalid index");
}

void BezierCurve::removeControlPointByIndex(int index) {
    _shape->removeControlPointByIndex(index);
}

void BezierCurve::movePointByIndex(int index, double time, double dx, double dy) {
    _shape->movePointByIndex(index, time, dx, dy);
}

void BezierCurve::moveFeatherByIndex(int index, double time, double dx, double dy) {
    _shape->moveFeatherByIndex(index, time, dx, dy);
}

void BezierCurve::moveLeftBezierPoint(int index, double time, double dx, double dy) {
    _shape->moveLeftBezierPoint(index, time, dx, dy);
}

void BezierCurve::moveRightBezierPoint(int index, double time, double dx, double dy) {
    _shape->moveRightBezierPoint(index, time, dx, dy);
}

void BezierCurve::setPointAtIndex(int index, double time, double x, double y, double lx, double ly, double rx,
                                  double ry) {
    // The first argument chooses the point: false for the control point, true, as in
    // setFeatherPointAtIndex, for the feather point of the same index.
    _shape->setPointAtIndex(false, index, time, x, y, lx, ly, rx, ry);
}

void BezierCurve::setFeatherPointAtIndex(int index, double time, double x, double y, double lx, double ly, double rx,
                                         double ry) {
    _shape->setPointAtIndex(true, index, time, x, y, lx, ly, rx, ry);
}

int BezierCurve::getNumControlPoints() const {
    return _shape->getControlPointsCount();
}

void BezierCurve::getKeyframes(std::list<double>* times) const {
    // The set sorts the times and drops duplicates. If the list holds 20 and the shape has keys at
    // 10 and 3, the result is 20, 3, 10: only the appended part is in order.
    std::set<double> own;
    _shape->getKeyframeTimes(&own);
    times->insert(times->end(), own.begin(), own.end());
}

void BezierCurve::getControlPointPosition(int index, double time, double* x, double* y, double* lx, double* ly,
                                          double* rx, double* ry) const {
    readPoint(_shape->getControlPointAtIndex(index), time, x, y, lx, ly, rx, ry);
}

void BezierCurve::getFeatherPointPosition(int index, double time, double* x, double* y, double* lx, double* ly,
                                          double* rx, double* ry) const {
    readPoint(_shape->getFeatherPointAtIndex(index), time, x, y, lx, ly, rx, ry);
}

void BezierCurve::setActivated(double time, bool activated) {
    // The shape takes these arguments in the opposite order. Since bool and double convert to each
    // other, a mix-up here would still compile.
    _shape->setActivated(activated, time);
}
bool BezierCurve::getIsActivated(double time) const {
    return _shape->isActivated(time);
}
// The value comes before the time here, unlike in setActivated and setColor. Both are doubles, so
// the compiler does not notice a swap.
void BezierCurve::setOpacity(double opacity, double time) {
    _shape->setOpacity(opacity, time);
}
double BezierCurve::getOpacity(double time) const {
    return _shape->getOpacity(time);
}
void BezierCurve::setFeatherDistance(double distance, double time) {
    _shape->setFeatherDistance(distance, time);
}
double BezierCurve::getFeatherDistance(double time) const {
    return _shape->getFeatherDistance(time);
}
void BezierCurve::setFeatherFallOff(double falloff, double time) {
    _shape->setFeatherFallOff(falloff, time);
}
double BezierCurve::getFeatherFallOff(double time) const {
    return _shape->getFeatherFallOff(time);
}
void BezierCurve::setColor(double time, double r, double g, double b) {
    _shape->setColor(time, r, g, b);
}

ColorTuple BezierCurve::getColor(double time) const {
    double color[3] = {0, 0, 0};
    _shape->getColor(time, color);
    // The shape fills three components only, so the alpha of the tuple is supplied here.
    return {color[0], color[1], color[2], 1.};
}

void BezierCurve::setOverlayColor(double r, double g, double b) {
    const double color[4] = {r, g, b, 1.};
    _shape->setOverlayColor(color);
}

ColorTuple BezierCurve::getOverlayColor() const {
    double color[4] = {0, 0, 0, 0};
    _shape->getOverlayColor(color);
    // Four components are read, but the fourth is replaced by 1, in line with setOverlayColor,
    // which writes 1 as well.
    return {color[0], color[1], color[2], 1.};
}

void BezierCurve::setCompositingOperator(MergingFunctionEnum op) {
    // The operator travels as a plain integer and getCompositingOperator casts it back, so both
    // rely on the shape using the numbering of the enum.
    _shape->setCompositingOperator(int(op));
}

MergingFunctionEnum BezierCurve::getCompositingOperator() const {
    return MergingFunctionEnum(_shape->getCompositingOperator());
}

// This getter and the five after it build a new handle on each call, and give null if the shape
// has no such knob.
BooleanParam* BezierCurve::getActivatedParam() const {
    const KnobBoolPtr knob = _shape->getActivatedKnob();
    return knob ? new BooleanParam(knob) : nullptr;
}

DoubleParam* BezierCurve::getOpacityParam() const {
    const KnobDoublePtr knob = _shape->getOpacityKnob();
    return knob ? new DoubleParam(knob) : nullptr;
}

DoubleParam* BezierCurve::getFeatherDistanceParam() const {
    const KnobDoublePtr knob = _shape->getFeatherKnob();
    return knob ? new DoubleParam(knob) : nullptr;
}

DoubleParam* BezierCurve::getFeatherFallOffParam() const {
    const KnobDoublePtr knob = _shape->getFeatherFallOffKnob();
    return knob ? new DoubleParam(knob) : nullptr;
}

ColorParam* BezierCurve::getColorParam() const {
    const KnobColorPtr knob = _shape->getColorKnob();
    return knob ? new ColorParam(knob) : nullptr;
}

ChoiceParam* BezierCurve::getCompositingOperatorParam() const {
    const KnobChoicePtr knob = _shape->getOperatorKnob();
    return knob ? new ChoiceParam(knob) : nullptr;
}

// The context

Roto::Roto(const RotoContextPtr& context) : _context(context) {}
Roto::~Roto() = default;

Layer* Roto::getBaseLayer() const {
    const std::list<RotoLayerPtr>& layers = _context->getLayers();
    // The base layer is taken to be the first in the context's list, so this depends on the order
    // in which the context keeps its layers.
    return layers.empty() ? nullptr : new Layer(layers.front());
}

ItemBase* Roto::getItemByName(const QString& name) const {
    // An unknown name needs no test here, as wrap() turns a null item into a null handle.
    return wrap(_context->getItemByName(utf8(name)));
}

Layer* Roto::createLayer() {
    const RotoLayerPtr layer = nodeExists() ? _context->addLayer() : nullptr;
    return layer ? new Layer(layer) : nullptr;
}

BezierCurve* Roto::createBezier(double x, double y, double time) {
    const BezierPtr shape = nodeExists() ? _context->makeBezier(x, y, "Bezier", time, false) : nullptr;
    return shape ? new BezierCurve(shape) : nullptr;
}

BezierCurve* Roto::createEllipse(double x, double y, double diameter, bool fromCenter, double time) {
    const BezierPtr shape = nodeExists() ? _context->makeEllipse(x, y, diameter, fromCenter, time) : nullptr;
    return shape ? new BezierCurve(shape) : nullptr;
}

BezierCurve* Roto::createRectangle(double x, double y, double size, double time) {
    const BezierPtr shape = nodeExists() ? _context->makeSquare(x, y, size, time) : nullptr;
    return shape ? new BezierCurve(shape) : nullptr;
}

// This handle can keep the context alive after its node is gone, so a valid _context does not
// prove that there is a node. The creators ask here before they add anything.
bool Roto::nodeExists() const {
    return _context->getNode() != nullptr;
}

// The effect's handle on it

Roto* Effect::getRotoContext() const {
    const NodePtr node = getInternalNode();
    // Null covers both an effect without a node and a node without a roto context, so a script can
    // use the result to tell whether there are shapes to edit.
    const RotoContextPtr context = node ? node->getRotoContext() : nullptr;
    return context ? new Roto(context) : nullptr;
}

}  // namespace Scripting
