// The internal nodes of a drawable item: an effect that makes what the item paints, for clone and reveal strokes a
// time offset and a frame hold in front of it, and a merge that composites it onto what lies below the item.

#include <QCoreApplication>
#include <QDateTime>
#include <QSignalBlocker>
#include <algorithm>
#include <functional>
#include <stdexcept>
#include <vector>

#include "engine/animation/Curve.h"
#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/app/PluginIds.h"
#include "engine/base/threading/MainThread.h"
#include "engine/effect/EffectInstance.h"
#include "engine/knobs/core/KnobSignalSlotHandler.h"
#include "engine/knobs/types/KnobBool.h"
#include "engine/knobs/types/KnobChoice.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/knobs/types/KnobInt.h"
#include "engine/node/Node.h"
#include "engine/node/NodeEnums.h"
#include "engine/node/graph/NodeHash.h"
#include "engine/project/Project.h"
#include "engine/roto/model/RotoContext.h"
#include "engine/roto/model/RotoDrawableItemPrivate.h"
#include "engine/roto/model/RotoLayer.h"
#include "engine/roto/render/MergeOperators.h"

namespace Ombrix {

namespace {

constexpr char kMergePlugin[] = "kelvo.openfx.MergePlugin";
constexpr char kTimeOffsetPlugin[] = "kelvo.openfx.timeOffset";
constexpr char kFrameHoldPlugin[] = "kelvo.openfx.FrameHold";

/// The plug-in of the effect node; empty for brushes that have none.
std::string effectPluginOf(RotoStrokeType type) {
    switch (type) {
        case eRotoStrokeTypeSolid:
            return kPluginIdOfxRoto;
        case eRotoStrokeTypeEraser:
            return "kelvo.openfx.ConstantPlugin";
        case eRotoStrokeTypeClone:
        case eRotoStrokeTypeReveal:
            return "kelvo.openfx.TransformPlugin";
        case eRotoStrokeTypeBlur:
            return "kelvo.cimg.CImgBlur";
        case eRotoStrokeTypeSmear:
            return kPluginIdRotoSmear;
        default:
            return {};
    }
}

MergingFunctionEnum operatorOf(RotoStrokeType type) {
    switch (type) {
        case eRotoStrokeTypeSolid:
            return eMergeOver;
        case eRotoStrokeTypeDodge:
            return eMergeColorDodge;
        case eRotoStrokeTypeBurn:
            return eMergeColorBurn;
        default:
            return eMergeCopy;
    }
}

bool hasTimeNodes(RotoStrokeType type) {
    return type == eRotoStrokeTypeClone || type == eRotoStrokeTypeReveal;
}

template <typename K>
std::shared_ptr<K> knobOf(const NodePtr& node, const std::string& name) {
    return node ? std::dynamic_pointer_cast<K>(node->getKnobByName(name)) : nullptr;
}

/// Sets input `index` of `node` to `input` unless it holds it already.
void setInput(const NodePtr& node, int index, const NodePtr& input) {
    if (!node || node->getInput(index) == input) return;
    node->disconnectInput(index);
    if (input) node->connectInput(input, index);
}

void selectOperator(const NodePtr& merge, const std::string& id) {
    if (const auto operation = knobOf<KnobChoice>(merge, "operation")) operation->setValueFromID(id, 0);
}

/// Gives dimension `dimension` of `target`, a parameter of one of the item's nodes, what dimension `ownDimension` of
/// the item's parameter `own` holds. An expression runs where it was written: the names it reads mean nothing on the
/// node, so while there is one the node's parameter reads the item's through a link, at every frame and through
/// every later edit; otherwise it holds a copy, values and keys.
void forwardDimension(const KnobIPtr& target, int dimension, const KnobIPtr& own, int ownDimension) {
    const auto [masterDimension, master] = target->getMaster(dimension);
    if (own->hasExpression(ownDimension)) {
        if (master == own && masterDimension == ownDimension) return;
        if (master) target->unSlave(dimension, false);
        target->slaveTo(dimension, own, ownDimension);
        return;
    }
    if (master) target->unSlave(dimension, false);
    target->clone(own.get(), dimension, ownDimension);
}

/// The same for each dimension that the two parameters share.
void forwardParameter(const KnobIPtr& target, const KnobIPtr& own) {
    for (int i = 0; i < target->getDimension() && i < own->getDimension(); ++i) forwardDimension(target, i, own, i);
}

/// Lets go of the item's parameter: a node that no longer reads the parameter keeps what it last read.
void stopForwarding(const KnobIPtr& target) {
    for (int i = 0; target && i < target->getDimension(); ++i) {
        if (target->getMaster(i).second) target->unSlave(i, false);
    }
}

bool projectIsLoading(const NodePtr& node) {
    const AppInstancePtr app = node ? node->getApp() : nullptr;
    const ProjectPtr project = app ? app->getProject() : nullptr;
    return project && project->isLoadingProject();
}

}  // namespace

void RotoDrawableItem::createNodes(bool connectNodes) {
    for (const KnobIPtr& knob : _imp->params.knobs) {
        connect(knob->getSignalSlotHandler().get(), &KnobSignalSlotHandler::valueChanged, this,
                &RotoDrawableItem::onRotoKnobChanged, Qt::AutoConnection);
    }
    const RotoContextPtr context = getContext();
    const NodePtr rotoNode = context ? context->getNode() : nullptr;
    const AppInstancePtr app = rotoNode ? rotoNode->getApp() : nullptr;
    if (!app) throw std::runtime_error("The roto item's nodes need a node in an application.");
    // The merge holds an operator that an expression gives over the project's frames: other frames, other keys.
    if (const ProjectPtr project = app->getProject()) {
        connect(project.get(), &Project::frameRangeChanged, this, [this] {
            if (!_imp->params.compositingOperator->hasExpression(0)) return;
            forwardOperator();
            incrementNodesAge();
        });
    }
    // An expression given or cleared with no change of value (a link made in the panel, an undo or a copy that
    // clears one after giving the value back) changes what each frame reads all the same: the nodes follow it as they
    // follow a value. One that only turns valid or invalid, as the frames it is read at fail or not, is the same
    // expression.
    for (const KnobIPtr& knob : _imp->params.knobs) {
        std::vector<std::string> seen;
        for (int i = 0; i < knob->getDimension(); ++i) seen.push_back(knob->getExpression(i));
        connect(knob->getSignalSlotHandler().get(), &KnobSignalSlotHandler::expressionChanged, this,
                [this, weak = KnobIWPtr(knob), seen = std::move(seen)](int dimension) mutable {
                    const KnobIPtr changed = weak.lock();
                    if (!changed || dimension < 0 || dimension >= int(seen.size())) return;
                    if (std::string now = changed->getExpression(dimension); now != seen[dimension]) {
                        seen[dimension] = std::move(now);
                        rotoKnobChanged(changed, eValueChangedReasonOmbrixInternalEdited);
                    }
                });
    }
    const std::string base =
        rotoNode->getScriptName_mt_safe() + "_" + getScriptName() + "_" + std::to_string(context->getAge()) + "_";
    const auto self = std::static_pointer_cast<RotoDrawableItem>(shared_from_this());
    const RotoStrokeType type = getBrushType();

    const auto make = [&](const std::string& pluginID, const std::string& name, bool trusted) {
        CreateNodeArgs args(pluginID, NodeCollectionPtr());
        args.setProperty<bool>(kCreateNodeArgsPropOutOfProject, true);
        args.setProperty<bool>(kCreateNodeArgsPropNoNodeGUI, true);
        args.setProperty<std::string>(kCreateNodeArgsPropNodeInitialName, name);
        if (trusted) {
            args.setProperty<bool>(kCreateNodeArgsPropTrustPluginID, true);
            args.setProperty<bool>(kCreateNodeArgsPropAllowNonUserCreatablePlugins, true);
        }
        NodePtr node = app->createNode(args);
        if (!node) throw std::runtime_error("Rotopaint requires the plug-in " + pluginID + " in order to work");
        return node;
    };

    const std::string effectPlugin = effectPluginOf(type);
    if (!effectPlugin.empty()) {
        _imp->effectNode = make(effectPlugin, base + "Effect", true);
        if (hasTimeNodes(type)) {
            _imp->timeOffsetNode = make(kTimeOffsetPlugin, base + "TimeOffset", false);
            _imp->frameHoldNode = make(kFrameHoldPlugin, base + "FrameHold", false);
        }
    }
    _imp->mergeNode = make(kMergePlugin, base + "Merge", false);

    if (type != eRotoStrokeTypeSolid && type != eRotoStrokeTypeSmear) {
        const EffectInstancePtr mergeEffect = _imp->mergeNode->getEffectInstance();
        for (int i = 0; mergeEffect && i < _imp->mergeNode->getNInputs(); ++i) {
            if (mergeEffect->isInputMask(i)) {
                _imp->mergeNode->connectInput(rotoNode, i);
                break;
            }
        }
    }

    const std::string op = getMergeOperatorName(operatorOf(type));
    selectOperator(_imp->mergeNode, op);
    {
        // The merge node has it already, and the caller wires the tree once the nodes are made.
        const KnobSignalSlotHandlerPtr handler = _imp->params.compositingOperator->getSignalSlotHandler();
        const QSignalBlocker blocker(handler.get());
        _imp->params.compositingOperator->setValueFromID(op, 0);
    }

    // A stroke enters the painting state only when a sub-stroke starts, not when its nodes are made.
    if (isPaintStroke()) {
        if (type == eRotoStrokeTypeSmear) _imp->params.brushSpacing->setValue(0.05, ViewSpec::all(), 0);
        if (type == eRotoStrokeTypeBlur) forwardBrushEffect();
    }

    for (const NodePtr& node : {_imp->effectNode, _imp->mergeNode, _imp->timeOffsetNode, _imp->frameHoldNode}) {
        if (node) node->attachRotoItem(self);
    }
    if (hasTimeNodes(type)) {
        forwardTimeOffset();
        for (const KnobIPtr& knob : _imp->params.knobs) forwardCloneParameter(knob);
    }
    if (connectNodes) refreshNodesConnections();
}

void RotoDrawableItem::keepCopiedBrushValues(const RotoDrawableItem& source) {
    _imp->params.compositingOperator->clone(source._imp->params.compositingOperator.get());
    _imp->params.brushSpacing->clone(source._imp->params.brushSpacing.get());
    pushValuesToNodes();
}

void RotoDrawableItem::refreshNodesConnections() {
    refreshNodesConnections(findPreviousInHierarchy());
}

void RotoDrawableItem::refreshNodesConnections(const RotoDrawableItem* previous) {
    const RotoContextPtr context = getContext();
    const NodePtr rotoNode = context ? context->getNode() : nullptr;
    if (!_imp->mergeNode) return;
    const NodePtr source = rotoNode ? rotoNode->getInput(0) : nullptr;
    const NodePtr below = previous && previous->getMergeNode() ? previous->getMergeNode() : source;
    const RotoStrokeType type = getBrushType();
    const NodePtr& merge = _imp->mergeNode;

    if (type != eRotoStrokeTypeEraser && _imp->effectNode) {
        NodePtr head = _imp->effectNode;
        if (_imp->timeOffsetNode) {
            head = _imp->params.timeOffsetMode->getValue() != 0 ? _imp->frameHoldNode : _imp->timeOffsetNode;
            setInput(_imp->effectNode, 0, head);
        }
        setInput(merge, 1, _imp->effectNode);
        setInput(merge, 0, below);
        NodePtr headSource;
        const int sourceType = _imp->params.sourceType->getValue();
        if (hasTimeNodes(type) && sourceType >= 1) {
            headSource = rotoNode ? rotoNode->getInput(sourceType - 1) : nullptr;
        } else if (type != eRotoStrokeTypeSolid) {
            headSource = below;
        }
        setInput(head, 0, headSource);
    } else if (type == eRotoStrokeTypeEraser) {
        setInput(merge, 1, source ? source : _imp->effectNode);
        setInput(merge, 0, below);
    } else {
        // Dodge and burn blend what lies below with itself; a sharpen stroke, which has no effect, passes it on.
        setInput(merge, 1, below);
        setInput(merge, 0, below);
    }
}

RotoDrawableItem* RotoDrawableItem::findPreviousInHierarchy() const {
    // The first drawable item after this one in a depth-first walk of the tree, skipping layers that are off,
    // which the render order leaves out. The lists are read in place, each under its layer's mutex, taken from
    // parent to child.
    RotoDrawableItem* found = nullptr;
    std::function<bool(const RotoItemPtr&)> visit = [&](const RotoItemPtr& item) {
        if (auto* drawable = dynamic_cast<RotoDrawableItem*>(item.get())) {
            found = drawable;
            return true;
        }
        const auto* layer = dynamic_cast<const RotoLayer*>(item.get());
        return layer && layer->isGloballyActivated() && layer->visitChildrenAfter(nullptr, visit);
    };
    const RotoItem* child = this;
    for (RotoLayerPtr layer = getParentLayer(); layer; layer = layer->getParentLayer()) {
        if (layer->visitChildrenAfter(child, visit)) return found;
        child = layer.get();
    }
    return nullptr;
}

void RotoDrawableItem::disconnectNodes() {
    if (_imp->mergeNode) {
        _imp->mergeNode->disconnectInput(0);
        _imp->mergeNode->disconnectInput(1);
    }
    for (const NodePtr& node : {_imp->effectNode, _imp->timeOffsetNode, _imp->frameHoldNode}) {
        if (node) node->disconnectInput(0);
    }
}

void RotoDrawableItem::deactivateNodes() {
    std::vector<NodePtr> nodes;
    for (const NodePtr& node : {_imp->effectNode, _imp->mergeNode, _imp->timeOffsetNode, _imp->frameHoldNode}) {
        if (node) nodes.push_back(node);
    }
    const auto deactivate = [nodes] {
        for (const NodePtr& node : nodes) node->deactivate({}, true, false, false, false, true);
    };
    // A render that held the item last lets go of it on its own thread; the graph is edited on the main thread only.
    if (isMainThread()) {
        deactivate();
    } else {
        postToMainThread(deactivate);
    }
}

void RotoDrawableItem::activateNodes() {
    for (const NodePtr& node : {_imp->effectNode, _imp->mergeNode, _imp->timeOffsetNode, _imp->frameHoldNode}) {
        if (node) node->activate({}, false, false);
    }
}

void RotoDrawableItem::setNodesThreadSafetyForRotopainting() {
    const RotoContextPtr context = getContext();
    const NodePtr rotoNode = context ? context->getNode() : nullptr;
    if (rotoNode) rotoNode->setRenderThreadSafety(eRenderSafetyInstanceSafe);
    if (context) context->setWhileCreatingPaintStrokeOnMergeNodes(true);
    for (const NodePtr& node : {_imp->effectNode, _imp->mergeNode, _imp->timeOffsetNode, _imp->frameHoldNode}) {
        if (!node) continue;
        node->setWhileCreatingPaintStroke(true);
        node->setRenderThreadSafety(eRenderSafetyInstanceSafe);
    }
}

void RotoDrawableItem::resetNodesThreadSafety() {
    for (const NodePtr& node : {_imp->effectNode, _imp->mergeNode, _imp->timeOffsetNode, _imp->frameHoldNode}) {
        if (node) node->revertToPluginThreadSafety();
    }
    const RotoContextPtr context = getContext();
    if (const NodePtr rotoNode = context ? context->getNode() : nullptr) rotoNode->revertToPluginThreadSafety();
}

void RotoDrawableItem::incrementNodesAge() {
    if (_imp->ageBatches > 0) {
        _imp->agePending = true;
        return;
    }
    const RotoContextPtr context = getContext();
    const NodePtr rotoNode = context ? context->getNode() : nullptr;
    if (projectIsLoading(rotoNode)) return;
    NodesList nodes;
    for (const NodePtr& node : {_imp->effectNode, _imp->mergeNode, _imp->timeOffsetNode, _imp->frameHoldNode}) {
        if (node) nodes.push_back(node);
    }
    // One pass over the nodes and what lies downstream of them.
    incrementKnobsAges(nodes);
    // The owning node's own renders show the item too; while a stroke is being painted its samples are drawn
    // into the node's running image instead.
    if (rotoNode && !rotoNode->isDuringPaintStrokeCreation()) rotoNode->incrementKnobsAge();
}

RotoDrawableItem::NodesAgeBatch::NodesAgeBatch(RotoDrawableItem& item) : _item(item) {
    ++_item._imp->ageBatches;
}

RotoDrawableItem::NodesAgeBatch::~NodesAgeBatch() {
    if (--_item._imp->ageBatches > 0 || !_item._imp->agePending) return;
    _item._imp->agePending = false;
    _item.incrementNodesAge();
}

NodePtr RotoDrawableItem::getEffectNode() const {
    return _imp->effectNode;
}
NodePtr RotoDrawableItem::getMergeNode() const {
    return _imp->mergeNode;
}
NodePtr RotoDrawableItem::getTimeOffsetNode() const {
    return _imp->timeOffsetNode;
}
NodePtr RotoDrawableItem::getFrameHoldNode() const {
    return _imp->frameHoldNode;
}

void RotoDrawableItem::onRotoKnobChanged(ViewSpec, int, int reason) {
    const auto* handler = qobject_cast<KnobSignalSlotHandler*>(sender());
    if (!handler) return;
    rotoKnobChanged(handler->getKnob(), static_cast<ValueChangedReasonEnum>(reason));
}

void RotoDrawableItem::forwardCloneParameter(const KnobIPtr& knob) {
    if (!knob || !_imp->effectNode) return;
    const RotoDrawableItemParams& p = _imp->params;
    const std::pair<KnobIPtr, const char*> pairs[] = {
        {p.cloneTranslate, "translate"},   {p.cloneRotate, "rotate"}, {p.cloneScale, "scale"},
        {p.cloneUniform, "uniform"},       {p.cloneSkewX, "skewX"},   {p.cloneSkewY, "skewY"},
        {p.cloneSkewOrder, "skewOrder"},   {p.cloneCenter, "center"}, {p.cloneFilter, "filter"},
        {p.blackOutside, "black_outside"},
    };
    for (const auto& [ours, theirs] : pairs) {
        if (ours != knob) continue;
        const KnobIPtr target = _imp->effectNode->getKnobByName(theirs);
        if (target && target->typeName() == knob->typeName()) forwardParameter(target, knob);
        return;
    }
}

void RotoDrawableItem::forwardTimeOffset() {
    if (!_imp->timeOffsetNode) return;
    const bool absolute = _imp->params.timeOffsetMode->getValue() != 0;
    const auto target = absolute ? knobOf<KnobInt>(_imp->frameHoldNode, "firstFrame")
                                 : knobOf<KnobInt>(_imp->timeOffsetNode, "timeOffset");
    if (target) forwardParameter(target, _imp->params.timeOffset);
    // The time node out of the tree reads nothing of the item's.
    stopForwarding(absolute ? knobOf<KnobInt>(_imp->timeOffsetNode, "timeOffset")
                            : knobOf<KnobInt>(_imp->frameHoldNode, "firstFrame"));
}

void RotoDrawableItem::forwardOperator() {
    const KnobChoicePtr& op = _imp->params.compositingOperator;
    try {
        // A keyed operator is carried key by key, each option found by its ID, so that the merge renders each frame
        // with the operator of that frame.
        const auto operation = knobOf<KnobChoice>(_imp->mergeNode, "operation");
        if (operation && operation->isAnimated(0)) operation->removeAnimation(ViewSpec::all(), 0);
        const CurvePtr curve = op->isAnimated(0) ? op->getCurve(ViewSpec(0), 0) : nullptr;
        const bool driven = op->hasExpression(0);
        if (operation && (curve || driven)) {
            // The merge plug-in's menu does not animate by itself: its keys would land as one value, the last.
            operation->setAnimationEnabled(true);
            const std::vector<ChoiceOption> options = operation->getEntries_mt_safe();
            const auto optionOf = [&](int value) {
                const std::string id = op->getEntry(value).id;
                const auto found = std::find_if(options.begin(), options.end(),
                                                [&](const ChoiceOption& option) { return option.id == id; });
                if (found == options.end()) throw std::runtime_error("no option " + id);
                return int(found - options.begin());
            };
            if (!driven) {
                for (const KeyFrame& key : curve->getKeyFrames_mt_safe()) {
                    operation->setValueAtTime(key.getTime(), optionOf(int(key.getValue())), ViewSpec::all(), 0);
                }
                return;
            }
            // An expression, which wins over keys, gives the operator of each frame: the merge is keyed where the
            // operator changes over the project's frames, whose ends hold for the frames past them.
            const RotoContextPtr context = getContext();
            const NodePtr node = context ? context->getNode() : nullptr;
            const AppInstancePtr app = node ? node->getApp() : nullptr;
            const ProjectPtr project = app ? app->getProject() : nullptr;
            double first = op->getCurrentTime(), last = first;
            if (project) project->getFrameRange(&first, &last);
            int previous = -1;
            for (double time = first; time <= last; ++time) {
                const int option = optionOf(op->getValueAtTime(time));
                if (option != previous) operation->setValueAtTime(time, option, ViewSpec::all(), 0);
                previous = option;
            }
            return;
        }
        selectOperator(_imp->mergeNode, op->getEntry(op->getValue()).id);
    } catch (const std::exception& error) {
        // The merge keeps its former operator: say so, since the picture no longer follows the item.
        const RotoContextPtr context = getContext();
        const NodePtr node = context ? context->getNode() : nullptr;
        appPTR->writeToErrorLog_mt_safe(
            QString::fromStdString(node ? node->getLabel_mt_safe() : getScriptName()), QDateTime::currentDateTime(),
            QCoreApplication::translate("RotoDrawableItem", "The operator of %1 cannot be applied: %2")
                .arg(QString::fromStdString(getScriptName()), QString::fromUtf8(error.what())));
    }
}

void RotoDrawableItem::forwardBrushEffect() {
    if (getBrushType() != eRotoStrokeTypeBlur) return;
    const auto size = knobOf<KnobDouble>(_imp->effectNode, "size");
    if (!size) return;
    // Both dimensions of the blur's size follow the one-dimensional strength, with its animation.
    for (int i = 0; i < size->getDimension(); ++i) forwardDimension(size, i, _imp->params.brushEffect, 0);
}

void RotoDrawableItem::rotoKnobChanged(const KnobIPtr& knob, ValueChangedReasonEnum reason) {
    const RotoDrawableItemParams& p = _imp->params;
    const RotoContextPtr context = getContext();
    if (reason == eValueChangedReasonSlaveRefresh && knob != p.center && knob != p.cloneCenter && context) {
        Q_EMIT context->breakMultiStroke();
    }
    if (knob && knob == p.compositingOperator) {
        forwardOperator();
        // Scripts change the operator too; the tree follows every change (the context skips it while loading).
        if (context) context->refreshRotoPaintTree();
    } else if (knob && knob == p.sourceType) {
        refreshNodesConnections();
    } else if (knob && knob == p.brushEffect) {
        forwardBrushEffect();
    } else if (knob && knob == p.timeOffset) {
        forwardTimeOffset();
    } else if (knob && knob == p.timeOffsetMode && _imp->timeOffsetNode) {
        refreshNodesConnections();
        forwardTimeOffset();
    }
    if (hasTimeNodes(getBrushType())) forwardCloneParameter(knob);
    incrementNodesAge();
}

void RotoDrawableItem::pushValuesToNodes() {
    const RotoDrawableItemParams& p = _imp->params;
    forwardOperator();
    if (hasTimeNodes(getBrushType())) {
        for (const KnobIPtr& knob : p.knobs) forwardCloneParameter(knob);
        forwardTimeOffset();
    }
    forwardBrushEffect();
}

}  // namespace Ombrix
