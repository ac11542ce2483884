#include <algorithm>

#include "engine/app/AppInstance.h"
#include "engine/base/threading/MainThread.h"
#include "engine/group/NodeGroup.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/NodeImplementation.h"
#include "engine/node/graph/GroupRedirection.h"
#include "engine/node/graph/NodeHash.h"
#include "engine/node/params/InfoPage.h"
#include "engine/node/params/LayerSelection.h"
#include "engine/node/params/NodeLabel.h"
#include "engine/project/Project.h"

namespace Ombrix {

namespace {

void startRender(const Node& node) {
    const auto writer = std::dynamic_pointer_cast<OutputEffectInstance>(node.getEffectInstance());
    const AppInstancePtr app = node.getApp();
    if (!writer || !writer->isWriter()) return;
    AppInstance::RenderWork work;
    work.writer = writer.get();
    work.useRenderStats = app->isRenderStatsActionChecked();
    app->startWritersRendering(false, {work});
}

/// A group's members are disabled with it, which their hashes must show.
void rehashMembers(const Node& node) {
    const NodeGroup* group = node.isEffectGroup();
    if (!group) return;
    NodesList members;
    group->getNodes_recursive(members, false);
    incrementKnobsAges(members);
}

void onDisabledChanged(Node& node) {
    const bool disabled = valueOf(stateOf(node).params.disable);
    // A writer turned off while it renders would write no more files and still finish: its render stops and fails.
    // A switch driven by an expression (or following animated keys) turns the writer off only at the frames where it
    // says so, which the render reads at each: the render goes on.
    const KnobBoolPtr knob = stateOf(node).params.disable.lock();
    if (disabled && knob && !knob->hasAnimation()) abortGroupWriterRenders(node, false);
    Q_EMIT node.disabledKnobToggled(disabled);
    if (isMainThread()) node.getApp()->redrawAllViewers();
    rehashMembers(node);
}

bool onHostParamChanged(Node& node, const KnobI* knob, ValueChangedReasonEnum reason) {
    const HostParams& params = stateOf(node).params;
    const bool byUser = reason == eValueChangedReasonUserEdited;
    if (isParam(params.preview, knob)) {
        // However it was turned, by the user, a script or a link, the node's box follows it.
        Q_EMIT node.previewKnobToggled();
        // The file keeps the preview with the node's place in the graph, not as a parameter.
        const AppInstancePtr app = node.isNodeCreated() && isMainThread() ? node.getApp() : AppInstancePtr();
        if (app) app->triggerAutoSave();
    } else if (isParam(params.renderButton, knob)) {
        startRender(node);
    } else if (isParam(params.disable, knob) && !node.isMultiInstance() && !node.getParentMultiInstance()) {
        onDisabledChanged(node);
    } else if (isParam(params.label, knob)) {
        Q_EMIT node.nodeExtraLabelChanged(QString::fromStdString(node.getNodeExtraLabel()));
    } else if (isParam(params.hideInputs, knob)) {
        Q_EMIT node.hideInputsKnobChanged(node.getHideInputsKnobValue());
    } else if (isParam(params.refreshInfo, knob) || (byUser && isParam(params.infoPage, knob))) {
        refreshInfoText(node);
    } else if (isParam(params.gpuRendering, knob)) {
        node.onOpenGLEnabledKnobChangedOnProject(stateOf(node).project()->isOpenGLRenderActivated());
    } else if (std::any_of(params.processChannels.begin(), params.processChannels.end(),
                           [knob](const KnobBoolWPtr& box) { return isParam(box, knob); })) {
        node.checkForPremultWarningAndCheckboxes();
    } else {
        return onLayerChanged(node, knob);
    }
    return true;
}

bool onEffectParamChanged(Node& node, const EffectInstance& effect, KnobI* knob) {
    const std::string& name = knob->getName();
    auto* group = dynamic_cast<KnobGroup*>(knob);
    const NodeGuiIPtr gui = node.getNodeGui();
    const NodePtr groupNode = stateOf(node).kind == NodeKind::GroupInput ? stateOf(node).groupNode() : nullptr;
    if (name == kParamSublabel) {
        onSublabelChanged(node, *knob);
    } else if (name == kParamAvailableViews && effect.isReader()) {
        node.refreshCreatedViews(knob, false);
    } else if (group && group->getIsDialog() && gui) {
        gui->showGroupKnobAsDialog(group);
    } else if (groupNode && (name == "optional" || name == "isMask")) {
        groupNode->initializeInputs();
    } else {
        return false;
    }
    return true;
}

}  // namespace

bool Node::onEffectKnobValueChanged(KnobI* knob, ValueChangedReasonEnum reason) {
    const EffectInstancePtr effect = getEffectInstance();
    const AppInstancePtr app = getApp();
    if (!knob || !effect || !app) return false;
    onMaskSelectorChanged(*this, knob);
    if (isParam(_imp->params.enableLifetime, knob) || isParam(_imp->params.lifetimeRange, knob)) rehashMembers(*this);
    return onHostParamChanged(*this, knob, reason) || onEffectParamChanged(*this, *effect, knob);
}

}  // namespace Ombrix
