// The paint tree of a roto context: the order in which its items are drawn, the merge nodes of the context that
// composite them side by side when they share one operator, and the regions they cover.
#include <algorithm>
#include <map>

#include "engine/app/AppInstance.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/app/PluginIds.h"
#include "engine/base/geometry/RectD.h"
#include "engine/effect/EffectInstance.h"
#include "engine/knobs/types/KnobChoice.h"
#include "engine/node/Node.h"
#include "engine/roto/model/Bezier.h"
#include "engine/roto/model/BezierCP.h"
#include "engine/roto/render/BezierMath.h"
#include "engine/roto/model/RotoDrawableItem.h"
#include "engine/roto/model/RotoItemsBatch.h"
#include "engine/roto/model/RotoLayer.h"
#include "engine/roto/node/RotoContextNodeSide.h"

namespace Ombrix {
namespace {

/// Inserts the drawables below `layer` at the front of `out`, so that the first listed ends last. Layers that are
/// off are skipped with everything below them.
void collectLayerDrawables(std::list<RotoDrawableItemPtr>* out, const RotoLayer& layer, bool onlyActivated,
                           double time) {
    for (const RotoItemPtr& child : layer.getItems_mt_safe()) {
        if (const auto drawable = std::dynamic_pointer_cast<RotoDrawableItem>(child)) {
            if (!onlyActivated || drawable->isActivated(time)) out->push_front(drawable);
        } else if (const auto sub = std::dynamic_pointer_cast<RotoLayer>(child)) {
            if (sub->isGloballyActivated()) collectLayerDrawables(out, *sub, onlyActivated, time);
        }
    }
}

/// The inputs of a merge node that take items: 1, then 3 upward; 0 takes what lies below, 2 is the mask.
std::vector<int> itemInputs(int inputCount) {
    std::vector<int> inputs;
    if (inputCount > 1) inputs.push_back(1);
    for (int i = 3; i < inputCount; ++i) inputs.push_back(i);
    return inputs;
}

/// Makes `node`'s input `index` hold `input` (null: empty), touching it only when it differs.
void wire(const NodePtr& node, int index, const NodePtr& input) {
    if (index < 0 || index >= node->getNInputs()) return;
    if (node->getInput(index) == input) return;
    if (!input) {
        node->disconnectInput(index);
    } else if (!node->replaceInput(input, index)) {
        node->disconnectInput(index);
        node->connectInput(input, index);
    }
}

void setOperator(const NodePtr& merge, int op) {
    const auto choice = std::dynamic_pointer_cast<KnobChoice>(merge->getKnobByName("operation"));
    if (choice && choice->getValue() != op) choice->setValue(op, ViewSpec::all(), 0);
}

RectD nullBox() { return RectD(0, 0, 0, 0); }

std::vector<NodePtr> inputsOf(const Node& node) {
    std::vector<NodePtr> inputs;
    for (const NodeWPtr& input : node.getInputs()) inputs.push_back(input.lock());
    return inputs;
}

}  // namespace

std::list<RotoDrawableItemPtr> RotoContext::getCurvesByRenderOrder() const { return getCurvesByRenderOrder(false); }

std::list<RotoDrawableItemPtr> RotoContext::getCurvesByRenderOrder(bool onlyActivated) const {
    std::list<RotoDrawableItemPtr> result;
    const NodePtr node = getNode();
    const EffectInstancePtr effect = node ? node->getEffectInstance() : nullptr;
    if (!effect) return result;
    const double time = effect->getCurrentTime();
    // Sub-layers are reached through the base layer.
    RotoLayerPtr base;
    {
        const std::lock_guard<std::mutex> lock(_imp->rotoContextMutex);
        if (!_imp->tree.layers.empty()) base = _imp->tree.layers.front();
    }
    if (base) collectLayerDrawables(&result, *base, onlyActivated, time);
    return result;
}

int RotoContext::getNCurves() const { return int(getCurvesByRenderOrder(true).size()); }

bool RotoContext::isRotoPaintTreeConcatenatableInternal(const std::list<RotoDrawableItemPtr>& items, int* op) {
    if (items.empty()) return false;
    const int first = items.front()->getCompositingOperator();
    for (const RotoDrawableItemPtr& item : items) {
        if (item->getCompositingOperator() != first) return false;
        // One merge for all holds a single operator: an item whose operator changes with the frame keeps its own.
        if (const KnobChoicePtr op = item->getOperatorKnob(); op && (op->isAnimated(0) || op->hasExpression(0))) {
            return false;
        }
        if (item->isPaintStroke() && item->getBrushType() != eRotoStrokeTypeSolid) return false;
    }
    if (op) *op = first;
    return true;
}

bool RotoContext::isRotoPaintTreeConcatenatable() const {
    int op = 0;
    return isRotoPaintTreeConcatenatableInternal(getCurvesByRenderOrder(false), &op);
}

NodePtr RotoContext::getOrCreateGlobalMergeNode(int* inputIndex) {
    {
        const std::lock_guard<std::mutex> lock(_nodeSide->mutex);
        for (const NodePtr& merge : _nodeSide->globalMergeNodes) {
            const auto& inputs = merge->getInputs();
            if (inputs.size() > 1 && !inputs[1].lock()) {
                *inputIndex = 1;
                return merge;
            }
            for (std::size_t i = 3; i < inputs.size(); ++i) {
                if (!inputs[i].lock()) {
                    *inputIndex = int(i);
                    return merge;
                }
            }
        }
    }
    const NodePtr merge = createGlobalMergeNode();
    if (merge) *inputIndex = 1;
    return merge;
}

NodePtr RotoContext::createGlobalMergeNode() {
    const NodePtr node = getNode();
    const AppInstancePtr app = node ? node->getApp() : nullptr;
    if (!app) return nullptr;
    CreateNodeArgs args(kPluginIdOfxMerge, NodeCollectionPtr());
    args.setProperty<bool>(kCreateNodeArgsPropOutOfProject, true);
    args.setProperty<bool>(kCreateNodeArgsPropNoNodeGUI, true);
    args.setProperty<bool>(kCreateNodeArgsPropSilent, true);
    args.setProperty<std::string>(kCreateNodeArgsPropNodeInitialName, node->getScriptName_mt_safe() + "_globalMerge_");
    const NodePtr merge = app->createNode(args);
    if (!merge) return nullptr;
    merge->setUseAlpha0ToConvertFromRGBToRGBA(true);
    if (node->isDuringPaintStrokeCreation()) merge->setWhileCreatingPaintStroke(true);
    const std::lock_guard<std::mutex> lock(_nodeSide->mutex);
    _nodeSide->globalMergeNodes.push_back(merge);
    return merge;
}

void RotoContext::refreshRotoPaintTree() {
    if (isLoading() || deferPaintTreeRefresh(*this)) return;
    const NodePtr owner = getNode();
    const AppInstancePtr app = owner ? owner->getApp() : nullptr;
    // Each connection would refresh everything below it on its own: make them all, then refresh what changed once.
    NodesList before;
    getRotoPaintTreeNodes(&before);
    std::map<NodePtr, std::vector<NodePtr>> inputsBefore;
    for (const NodePtr& node : before) inputsBefore[node] = inputsOf(*node);
    {
        const CreatingNodeTree_RAII creating(app);
        wirePaintTree();
    }
    NodesList after;
    getRotoPaintTreeNodes(&after);
    NodesList changed;
    for (const NodePtr& node : after) {
        const auto found = inputsBefore.find(node);
        if (found == inputsBefore.end() || found->second != inputsOf(*node)) changed.push_back(node);
    }
    for (const NodePtr& node : changed) node->markInputRelatedDataDirtyRecursive();
    if (!changed.empty()) Node::refreshInputRelatedDataFrom(changed);
}

void RotoContext::wirePaintTree() {
    const std::list<RotoDrawableItemPtr> items = getCurvesByRenderOrder(false);
    int op = 0;
    const bool concatenate = isRotoPaintTreeConcatenatableInternal(items, &op);
    const NodePtr node = getNode();

    // What each merge node of the context should hold: filled in order, a full one feeding input 0 of the next.
    std::vector<NodePtr> merges;
    {
        const std::lock_guard<std::mutex> lock(_nodeSide->mutex);
        merges = _nodeSide->globalMergeNodes;
    }
    std::vector<std::vector<NodePtr>> wanted(merges.size());
    for (std::size_t i = 0; i < merges.size(); ++i) wanted[i].assign(std::size_t(merges[i]->getNInputs()), nullptr);

    for (const RotoDrawableItemPtr& item : items) item->refreshNodesConnections();

    NodePtr last;
    if (concatenate && node) {
        // The plan is made before any input is wired, so the existing merge nodes are taken in list order and only
        // those past them are made anew; a search for free inputs would find them all free.
        auto ensure = [&](std::size_t index) {
            while (merges.size() <= index) {
                const NodePtr made = createGlobalMergeNode();
                if (!made) return false;
                merges.push_back(made);
                wanted.emplace_back(std::size_t(made->getNInputs()), nullptr);
            }
            return true;
        };
        bool complete = ensure(0);
        std::size_t current = 0;
        std::size_t slot = 0;
        // The merge node that takes the last item carries them all: the next one, fed by a full one, adds none.
        std::size_t carrier = 0;
        // A full merge node feeds input 0 of the next one, which takes the following items.
        auto advance = [&] {
            if (!ensure(current + 1)) return false;
            wanted[current + 1][0] = merges[current];
            ++current;
            slot = 0;
            return true;
        };
        if (complete) wanted[0][0] = node->getInput(0);
        for (auto item = items.begin(); complete && item != items.end(); ++item) {
            const NodePtr effectNode = (*item)->getEffectNode();
            if (!effectNode) continue;
            const std::vector<int> slots = itemInputs(int(wanted[current].size()));
            if (slots.empty()) {
                complete = false;
                break;
            }
            wanted[current][std::size_t(slots[slot++])] = effectNode;
            carrier = current;
            // The chain goes on past a full node even after the last item; without a further node it ends there.
            if (slot == slots.size() && !advance() && std::next(item) != items.end()) complete = false;
        }
        if (complete) {
            last = merges[carrier];
        } else {
            // No merge node to take the rest: the items' own chain carries them all.
            for (auto& inputs : wanted) std::fill(inputs.begin(), inputs.end(), nullptr);
        }
    }

    for (std::size_t i = 0; i < merges.size(); ++i) {
        const NodePtr& merge = merges[i];
        const int count = merge->getNInputs();
        for (int input = 0; input < count; ++input)
            wire(merge, input, input < int(wanted[i].size()) ? wanted[i][std::size_t(input)] : nullptr);
        if (last && std::any_of(wanted[i].begin(), wanted[i].end(), [](const NodePtr& n) { return bool(n); }))
            setOperator(merge, op);
    }
    const std::lock_guard<std::mutex> lock(_nodeSide->mutex);
    _nodeSide->bottomMerge = last ? last : items.empty() ? nullptr : items.back()->getMergeNode();
    _nodeSide->bottomKnown = true;
}

NodePtr RotoContext::getRotoPaintBottomMergeNode() const {
    {
        // What the latest wiring ended with: every change of the items or of their operators rewires the tree.
        const std::lock_guard<std::mutex> lock(_nodeSide->mutex);
        if (_nodeSide->bottomKnown) return _nodeSide->bottomMerge;
    }
    const std::list<RotoDrawableItemPtr> items = getCurvesByRenderOrder(false);
    return items.empty() ? nullptr : items.back()->getMergeNode();
}

void RotoContext::getRotoPaintTreeNodes(NodesList* nodes) const {
    for (const RotoDrawableItemPtr& item : getCurvesByRenderOrder(false)) {
        for (const NodePtr& node :
             {item->getEffectNode(), item->getMergeNode(), item->getTimeOffsetNode(), item->getFrameHoldNode()})
            if (node) nodes->push_back(node);
    }
    const std::lock_guard<std::mutex> lock(_nodeSide->mutex);
    for (const NodePtr& merge : _nodeSide->globalMergeNodes) nodes->push_back(merge);
}

void RotoContext::setPaintTreeActivated(bool activated) {
    NodesList nodes;
    getRotoPaintTreeNodes(&nodes);
    for (const NodePtr& node : nodes) {
        if (activated) {
            node->activate({}, false, false);
        } else {
            node->deactivate({}, true, false, false, false, true);
        }
    }
    // Their connections were let go with them.
    if (activated) refreshRotoPaintTree();
}

void RotoContext::setWhileCreatingPaintStrokeOnMergeNodes(bool creating) {
    if (const NodePtr node = getNode()) node->setWhileCreatingPaintStroke(creating);
    std::vector<NodePtr> merges;
    {
        const std::lock_guard<std::mutex> lock(_nodeSide->mutex);
        merges = _nodeSide->globalMergeNodes;
    }
    for (const NodePtr& merge : merges) merge->setWhileCreatingPaintStroke(creating);
}

void RotoContext::onRotoPaintInputChanged(const NodePtr& /*node*/) { refreshRotoPaintTree(); }

void RotoContext::getItemsRegionOfDefinition(const std::list<RotoItemPtr>& items, double time, ViewIdx /*view*/,
                                             RectD* rod) const {
    NodePtr drawingNode;
    RotoStrokeItemPtr drawing;
    bool isDrawing = false;
    const NodePtr node = getNode();
    if (const AppInstancePtr app = node ? node->getApp() : nullptr)
        app->getActiveRotoDrawingStroke(&drawingNode, &drawing, &isDrawing);

    RectD box = nullBox();
    bool set = false;
    for (const RotoItemPtr& item : items) {
        const auto drawable = std::dynamic_pointer_cast<RotoDrawableItem>(item);
        if (!drawable || !drawable->isActivated(time)) continue;
        RectD itemBox;
        if (const auto shape = std::dynamic_pointer_cast<Bezier>(item)) {
            if (shape->getControlPointsCount() < 2) continue;
            itemBox = shape->getBoundingBox(time);
        } else if (drawable->isPaintStroke()) {
            // The stroke being drawn counts with what its nodes have painted so far.
            const NodePtr merge = drawable->getMergeNode();
            itemBox = isDrawing && merge && merge->isDuringPaintStrokeCreation()
                          ? merge->getPaintStrokeRoD_duringPainting()
                          : drawable->getBoundingBox(time);
        } else {
            continue;
        }
        // An empty box would stretch the union to the origin.
        if (itemBox.isNull()) continue;
        if (!set) {
            box = itemBox;
            set = true;
        } else {
            box.merge(itemBox);
        }
    }
    *rod = box;
}

void RotoContext::getMaskRegionOfDefinition(double time, ViewIdx view, RectD* rod) const {
    std::list<RotoItemPtr> all;
    std::list<RotoLayerPtr> layers;
    {
        const std::lock_guard<std::mutex> lock(_imp->rotoContextMutex);
        layers = _imp->tree.layers;
    }
    for (const RotoLayerPtr& layer : layers) {
        const RotoItems children = layer->getItems_mt_safe();
        all.insert(all.end(), children.begin(), children.end());
    }
    getItemsRegionOfDefinition(all, time, view, rod);
}

namespace {
RotoMath::ControlPointList valuesAt(const BezierCPs& points, double time) {
    RotoMath::ControlPointList values;
    values.reserve(points.size());
    for (const BezierCPPtr& point : points) {
        RotoMath::ControlPointValues v;
        point->getPositionAtTime(true, time, ViewIdx(0), &v.position.x, &v.position.y);
        point->getLeftBezierPointAtTime(true, time, ViewIdx(0), &v.left.x, &v.left.y);
        point->getRightBezierPointAtTime(true, time, ViewIdx(0), &v.right.x, &v.right.y);
        values.push_back(v);
    }
    return values;
}
}  // namespace

BezierPtr RotoContext::isNearbyBezier(double x, double y, double acceptance, int* index, double* t,
                                      bool* feather) const {
    struct Hit {
        BezierPtr shape;
        int index;
        double t;
        bool feather;
    };
    const double time = getTimelineCurrentTime();
    std::list<RotoLayerPtr> layers;
    {
        const std::lock_guard<std::mutex> lock(_imp->rotoContextMutex);
        layers = _imp->tree.layers;
    }
    std::vector<Hit> hits;
    for (const RotoLayerPtr& layer : layers) {
        for (const RotoItemPtr& child : layer->getItems_mt_safe()) {
            const auto shape = std::dynamic_pointer_cast<Bezier>(child);
            if (!shape || shape->isLockedRecursive()) continue;
            Transform::Matrix3x3 transform;
            shape->getTransformAtTime(time, &transform);
            double param = 0;
            bool onFeather = false;
            const int segment = RotoMath::isPointOnCurve(
                valuesAt(shape->getControlPoints_mt_safe(), time), valuesAt(shape->getFeatherPoints_mt_safe(), time),
                shape->isCurveFinished(), transform, x, y, acceptance, &param, &onFeather);
            if (segment != -1) hits.push_back({shape, segment, param, onFeather});
        }
    }
    if (hits.empty()) return nullptr;
    const Hit* winner = &hits.front();
    for (const Hit& hit : hits)
        if (isSelected(hit.shape)) {
            winner = &hit;
            break;
        }
    *index = winner->index;
    *t = winner->t;
    *feather = winner->feather;
    return winner->shape;
}

}  // namespace Ombrix
