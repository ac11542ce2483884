// What the user draws: the stroke item that pen strokes go into, the picked shape and point, the removal of an
// item being drawn, and the viewers' direct view of the node while painting.
#include <algorithm>
#include <vector>

#include "engine/app/AppInstance.h"
#include "engine/knobs/types/KnobBool.h"
#include "engine/knobs/types/KnobButton.h"
#include "engine/knobs/types/KnobChoice.h"
#include "engine/knobs/types/KnobColor.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/knobs/types/KnobInt.h"
#include "engine/node/Node.h"
#include "engine/node/graph/GraphWalk.h"
#include "engine/roto/interact/RotoPaintInteractPrivate.h"
#include "engine/roto/model/Bezier.h"
#include "engine/roto/model/BezierCP.h"
#include "engine/roto/model/RotoContext.h"
#include "engine/roto/model/RotoLayer.h"
#include "engine/roto/model/RotoStrokeItem.h"
#include "engine/roto/node/RotoPaint.h"
#include "engine/roto/render/MergeOperators.h"
#include "engine/viewer/ViewerInstance.h"

namespace Ombrix {
namespace {

struct BrushRow {
    RotoToolEnum tool;
    RotoStrokeType type;
    const char* baseName;
};

const BrushRow kBrushes[] = {
    {eRotoToolPaintSolid, eRotoStrokeTypeSolid, "Brush"}, {eRotoToolEraser, eRotoStrokeTypeEraser, "Eraser"},
    {eRotoToolClone, eRotoStrokeTypeClone, "Clone"},      {eRotoToolReveal, eRotoStrokeTypeReveal, "Reveal"},
    {eRotoToolBlur, eRotoStrokeTypeBlur, "Blur"},         {eRotoToolSharpen, eRotoStrokeTypeSharpen, "Sharpen"},
    {eRotoToolSmear, eRotoStrokeTypeSmear, "Smear"},      {eRotoToolDodge, eRotoStrokeTypeDodge, "Dodge"},
    {eRotoToolBurn, eRotoStrokeTypeBurn, "Burn"},
};

// Null for a tool that has no brush, which makes makeStroke() return at once.
const BrushRow* brushOf(RotoToolEnum tool) {
    for (const BrushRow& row : kBrushes)
        if (row.tool == tool) return &row;
    return nullptr;
}

template <typename T, typename K>
T valueOf(const KnobIPtr& knob, int dimension = 0) {
    // A missing knob, or one of another type, reads as zero or false, so makeStroke() need not
    // test each setting.
    const auto typed = std::dynamic_pointer_cast<K>(knob);
    return typed ? typed->getValue(dimension, ViewSpec::current()) : T();
}

template <typename K, typename T>
void setItemValue(const std::shared_ptr<K>& knob, const T& value) {
    if (knob) knob->setValue(value, ViewSpec::all(), 0, false);
}

/// Whether `target` lies upstream of `from`. Each node is entered once, so stacked diamonds cost linear time.
bool isUpstream(const NodePtr& from, const NodePtr& target) {
    bool found = false;
    walkDepthFirst(std::vector<NodePtr>{from}, [&](const NodePtr& node) {
        std::vector<NodePtr> inputs;
        if (node == target) {
            found = true;
            return inputs;
        }
        // After a hit, nodes still waiting in the walk return no inputs, so it does not spread any
        // further.
        if (found) return inputs;
        for (int i = 0; i < node->getNInputs(); ++i) inputs.push_back(node->getInput(i));
        return inputs;
    });
    return found;
}

}  // namespace

// Works in two modes. With `prepareOnly` it readies an empty stroke and its nodes ahead of the pen
// and stops before the item joins the context. Otherwise it takes the stroke at hand or makes one,
// adds it to a layer and appends `sample`. The painting call copies the tool's settings again, so
// changes made since the preparation still reach the stroke.
void RotoPaintInteract::makeStroke(bool prepareOnly, const RotoPoint& sample) {
    const BrushRow* brush = brushOf(_selectedTool);
    if (!brush) return;
    const RotoContextPtr context = getContext();
    if (!context) return;

    bool makeNew;
    if (prepareOnly) {
        // An empty stroke of the same brush will do. One that has points, or another brush, is
        // replaced by a new item, which is how one stroke item ends and the next begins.
        if (_strokeBeingPainted && _strokeBeingPainted->getBrushType() == brush->type && _strokeBeingPainted->isEmpty())
            return;
        makeNew = true;
    } else {
        // When painting, a stroke that already has points is continued, so several pen strokes can
        // go into one item.
        makeNew = !_strokeBeingPainted;
    }
    if (makeNew) {
        const std::string name = context->generateUniqueName(brush->baseName);
        _strokeBeingPainted = std::make_shared<RotoStrokeItem>(brush->type, context, name, nullptr);
        _strokeBeingPainted->createNodes(false);
    }

    const KnobReferences& k = *_knobs;
    const auto colorKnob = k.settings[eRotoSettingStrokeColor].lock();
    const double color[3] = {valueOf<double, KnobColor>(colorKnob, 0), valueOf<double, KnobColor>(colorKnob, 1),
                             valueOf<double, KnobColor>(colorKnob, 2)};
    const int operatorIndex = valueOf<int, KnobChoice>(setting(eRotoSettingBlendingMode));
    const double opacity = valueOf<double, KnobDouble>(setting(eRotoSettingOpacity));
    const double size = valueOf<double, KnobDouble>(setting(eRotoSettingSize));
    const double hardness = valueOf<double, KnobDouble>(setting(eRotoSettingHardness));
    const bool pressureOpacity = boolSetting(eRotoSettingPressureOpacity, false);
    const bool pressureSize = boolSetting(eRotoSettingPressureSize, false);
    const bool pressureHardness = boolSetting(eRotoSettingPressureHardness, false);
    const bool buildUp = boolSetting(eRotoSettingBuildUp, false);
    const int timeOffset = valueOf<int, KnobInt>(setting(eRotoSettingTimeOffset));
    const int timeOffsetMode = valueOf<int, KnobChoice>(setting(eRotoSettingTimeOffsetMode));
    const int sourceType = valueOf<int, KnobChoice>(setting(eRotoSettingSourceType));
    const double effect = valueOf<double, KnobDouble>(setting(eRotoSettingEffect));

    _strokeTime = context->getTimelineCurrentTime();

    RotoStrokeItem& stroke = *_strokeBeingPainted;
    if (const KnobColorPtr itemColor = stroke.getColorKnob())
        itemColor->setValues(color[0], color[1], color[2], ViewSpec::all(), eValueChangedReasonOmbrixGuiEdited);
    // The index of the tool's menu is read as a MergingFunctionEnum value, so the menu must list
    // its entries in the order of that enum. The item's knob is then set by name.
    if (const KnobChoicePtr op = stroke.getOperatorKnob())
        op->setValueFromID(getMergeOperatorName(static_cast<MergingFunctionEnum>(operatorIndex)), 0);
    setItemValue(stroke.getOpacityKnob(), opacity);
    setItemValue(stroke.getBrushSizeKnob(), size);
    setItemValue(stroke.getBrushHardnessKnob(), hardness);
    setItemValue(stroke.getPressureOpacityKnob(), pressureOpacity);
    setItemValue(stroke.getPressureSizeKnob(), pressureSize);
    setItemValue(stroke.getPressureHardnessKnob(), pressureHardness);
    setItemValue(stroke.getBuildupKnob(), buildUp);
    setItemValue(stroke.getBrushEffectKnob(), effect);
    // Not set for a prepared stroke, because the timeline may move before the pen comes down. The
    // painting call sets the frame.
    if (!prepareOnly) setItemValue(stroke.getLifeTimeFrameKnob(), _strokeTime);
    if (brush->type == eRotoStrokeTypeClone || brush->type == eRotoStrokeTypeReveal) {
        // The mode first, so that the offset reaches the node that the mode wires in.
        setItemValue(stroke.getTimeOffsetModeKnob(), timeOffsetMode);
        setItemValue(stroke.getTimeOffsetKnob(), timeOffset);
        setItemValue(stroke.getBrushSourceTypeKnob(), sourceType);
        // The offset changes sign: a clone offset of (30, -10) becomes a translation of (-30, 10).
        if (const KnobDoublePtr translate = stroke.getBrushCloneTranslateKnob())
            translate->setValues(-_cloneOffset.first, -_cloneOffset.second, ViewSpec::all(),
                                 eValueChangedReasonOmbrixGuiEdited);
    }

    if (prepareOnly) return;
    RotoLayerPtr layer = context->findDeepestSelectedLayer();
    if (!layer) layer = context->getOrCreateBaseLayer();
    // The item is in its layer, and the application knows that the user is painting, before the
    // first point is appended. Whatever that point sets off finds both in place.
    context->addItem(layer, 0, _strokeBeingPainted, RotoItem::eSelectionReasonOther);
    if (const AppInstancePtr app = _effect->getApp())
        app->setUserIsPainting(context->getNode(), _strokeBeingPainted, true);
    _strokeBeingPainted->appendPoint(true, sample);
}

void RotoPaintInteract::onBreakMultiStrokeTriggered() {
    // The sample goes unused, as the preparing mode returns before a point is appended. A stroke
    // already painted stays in the context, and the next pen stroke goes into a fresh item.
    makeStroke(true, emptySample());
}

RotoPoint RotoPaintInteract::emptySample() {
    RotoPoint p;
    p.pressure = 0.;
    return p;
}

void RotoPaintInteract::setBuiltBezier(const BezierPtr& shape) {
    _builtBezier = shape;
}

BezierPtr RotoPaintInteract::getBezierBeingBuild() const {
    return _builtBezier;
}

void RotoPaintInteract::handleBezierSelection(const BezierPtr& shape) {
    // Picking a shape that is already selected changes nothing, even without Shift, so a selection
    // of several shapes survives a click on one of them.
    if (!shape || isItemSelected(shape)) return;
    if (!isShiftDown()) clearBeziersSelection();
    _selectedItems.push_back(shape);
    if (const RotoContextPtr context = getContext()) context->select(shape, RotoItem::eSelectionReasonInteract);
}

BezierCPPtr RotoPaintInteract::controlPointOf(const RotoPointPair& pair) {
    // The pair may come in either order: both (point, feather) and (feather, point) give the point
    // here and the feather in featherPointOf().
    return pair.first && pair.first->isFeatherPoint() ? pair.second : pair.first;
}

BezierCPPtr RotoPaintInteract::featherPointOf(const RotoPointPair& pair) {
    return pair.first && pair.first->isFeatherPoint() ? pair.first : pair.second;
}

void RotoPaintInteract::handleControlPointSelection(const RotoPointPair& pair) {
    const BezierCPPtr cp = controlPointOf(pair);
    const auto found = std::find_if(_selectedCps.begin(), _selectedCps.end(),
                                    [&](const RotoPointPair& entry) { return controlPointOf(entry) == cp; });
    // Shift adds or removes one point, while a plain click on an unselected point replaces the
    // selection. A plain click on a selected point takes neither branch, so the whole group stays
    // selected for the drag that begins below.
    if (found == _selectedCps.end()) {
        if (!isShiftDown()) _selectedCps.clear();
        _selectedCps.push_back(pair);
        computeSelectedCpsBBOX();
    } else if (isShiftDown()) {
        _selectedCps.erase(found);
        computeSelectedCpsBBOX();
    }
    _cpBeingDragged = pair;
    _state = eEventStateDraggingControlPoint;
}

void RotoPaintInteract::removeCurve(const RotoDrawableItemPtr& item) {
    // Lets go of an item still being drawn, so that later drawing does not continue one that is
    // leaving the context.
    if (item && item == _builtBezier)
        _builtBezier.reset();
    else if (item && item == _strokeBeingPainted)
        _strokeBeingPainted.reset();
    // Nothing of an item that left the context stays selected.
    _selectedItems.remove(item);
    _selectedCps.remove_if([&](const RotoPointPair& pair) {
        const BezierCPPtr cp = controlPointOf(pair);
        return cp && cp->getBezier() == item;
    });
    if (const RotoContextPtr context = getContext()) context->removeItem(item, RotoItem::eSelectionReasonOther);
}

void RotoPaintInteract::checkViewersAreDirectlyConnected() {
    const NodePtr roto = _effect->getNode();
    if (!roto) return;
    std::list<ViewerInstance*> viewers;
    roto->hasViewersConnected(&viewers);
    for (ViewerInstance* viewer : viewers) {
        const NodePtr viewerNode = viewer ? viewer->getNode() : nullptr;
        if (!viewerNode) continue;
        int reconnected = -1;
        for (int i = 0; i < viewerNode->getNInputs(); ++i) {
            const NodePtr input = viewerNode->getInput(i);
            if (!input) continue;
            // The viewer shows the node directly from here on, so its remaining inputs are left
            // alone. A repeated call on an unchanged graph stops here too and records nothing new.
            if (input == roto) break;
            if (!isUpstream(input, roto)) continue;
            viewerNode->disconnectInput(i);
            // Only the first input that leads to the node is connected to it. If inputs 0 and 2
            // both do, input 0 shows the node and input 2 stays empty. Each recorded change keeps
            // the old input and whether the node took its place, enough to put the connection
            // back.
            const bool takesNode = reconnected < 0;
            if (takesNode) {
                viewerNode->connectInput(roto, i);
                reconnected = i;
            }
            _viewerRewiring.node = roto;
            _viewerRewiring.changes.push_back({viewerNode, i, input, takesNode});
        }
    }
}

}  // namespace Ombrix
