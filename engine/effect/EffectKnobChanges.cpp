// What happens when a parameter of an effect changes.

#include <QScopeGuard>
#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/base/threading/AbortableRenderInfo.h"
#include "engine/base/threading/MainThread.h"
#include "engine/effect/EffectImplementation.h"
#include "engine/effect/EvaluationBatch.h"
#include "engine/group/NodeGroup.h"
#include "engine/knobs/types/KnobBool.h"
#include "engine/knobs/types/KnobButton.h"
#include "engine/knobs/types/KnobFile.h"
#include "engine/knobs/types/KnobOutputFile.h"
#include "engine/knobs/value/Knob.h"
#include "engine/node/Node.h"
#include "engine/node/NodeContexts.h"
#include "engine/node/graph/GraphWalk.h"
#include "engine/node/graph/GroupRedirection.h"
#include "engine/node/io/PreviewRefresh.h"
#include "engine/output/RenderCallbacks.h"
#include "engine/python/Callback.h"
#include "engine/render/ParallelRenderArgs.h"

namespace Ombrix {

namespace {

struct KnobChange {
    KnobI* knob;
    ValueChangedReasonEnum reason;
    double time;
    ViewSpec view;
    bool originatedFromMainThread;
};

/// The plug-in may fetch images while it reacts, so the tree gets the arguments of a render that nothing aborts.
bool deliverToPlugin(EffectInstance& effect, const KnobChange& change) {
    AbortableRenderInfoPtr abortInfo;
    std::optional<ParallelRenderArgsSetter> frameArgs;
    if (change.reason != eValueChangedReasonTimeChanged) {
        abortInfo = std::make_shared<AbortableRenderInfo>(false, 0);
        const ViewIdx view(change.view.isViewIdx() ? change.view.value() : 0);
        frameArgs.emplace(change.time, view, /*isUserInteraction*/ true, /*isSequential*/ false, abortInfo,
                          effect.getNode(), /*textureIndex*/ 0, effect.getApp()->getTimeLine().get(),
                          /*activeRotoPaintNode*/ nullptr, /*isAnalysis*/ true, /*draftMode*/ false, /*stats*/ nullptr);
    }
    const ActionScope action(effect, ActionScope::eMayNest, "OfxActionInstanceChanged");
    return effect.knobChanged(change.knob, change.reason, change.view, change.time, change.originatedFromMainThread);
}

void redrawOverlays(EffectInstance& effect, const Node& node, KnobI* knob) {
    if (effect.hasOverlay() && node.shouldDrawOverlay() && !node.hasHostOverlayForParam(knob)) {
        effect.incrementRedrawNeededCounter();
        // Inside an action, or a run of queued values, the request waits for the outer code.
        if (!effect.isDequeueingValuesSet() && effect.getRecursionLevel() == 0 && effect.checkIfOverlayRedrawNeeded()) {
            effect.redrawOverlayInteract();
        }
    }
    if (effect.isOverlaySlaveParam(knob)) knob->redraw();
}

/// Runs of the callbacks within one another on this thread: a callback that changes a parameter runs one inside.
thread_local int t_callbacksRunning = 0;
/// Far more than callbacks that change each other's parameters need, and far less than would exhaust the stack.
constexpr int kMaxCallbacksRunning = 100;

void runChangedParamCallback(const EffectInstance& effect, const KnobI& knob, bool userEdited) {
    const std::string callback = effect.getNode()->getKnobChangedCallback();
    if (callback.empty() || knob.getName() == "onParamChanged") return;
    // A deleted node has no variable of its own: its name may be another node's now.
    if (!effect.getNode()->isActivated()) return;
    const std::optional<ScriptLocation> location = effect.getScriptLocation();
    if (!location) return;

    const std::string node = location->appName + '.' + location->nodePath();
    const std::string param = node + '.' + knob.getName();
    const std::string group = location->appName + (location->groupPath.empty() ? "" : '.' + location->groupPath);
    if (!Python::isVariableDefined(param)) return;

    const auto text = [](const char* source) { return EffectInstance::tr(source).toStdString(); };
    if (t_callbacksRunning >= kMaxCallbacksRunning) {
        effect.getApp()->appendToScriptEditor(
            text("Failed to run onParamChanged callback: ") +
            EffectInstance::tr("the callback recursed too deep: each run changed a parameter that ran a "
                               "callback again, %1 runs within one another.")
                .arg(kMaxCallbacksRunning)
                .toStdString());
        return;
    }
    ++t_callbacksRunning;
    const auto leave = qScopeGuard([] { --t_callbacksRunning; });
    Python::runCallback(*effect.getApp(), callback,
                        {{"thisParam", Python::Variable{param}},
                         {"thisNode", Python::Variable{node}},
                         {"thisGroup", Python::Variable{group}},
                         {"app", Python::Variable{location->appName}},
                         {"userEdited", userEdited}},
                        {text("Failed to run onParamChanged callback: "),
                         text("The param changed callback supports the following signature(s):") +
                             "\n- callback(thisParam,thisNode,thisGroup,app,userEdited)",
                         text("Failed to execute onParamChanged callback: ")});
}

/// The nodes below which a change of `node` shows.
NodesList renderEntryNodes(const NodePtr& node) {
    if (const NodeGroup* group = node->isEffectGroup()) {
        NodesList readers;
        group->getInputsOutputs(&readers, false);
        return readers;
    }
    if (const auto item = node->getAttachedPaintItemI()) {
        const NodePtr owner = item->getOwnerNode();
        return owner ? NodesList{owner} : NodesList();
    }
    return {node};
}

NodesList outputsOf(const NodePtr& node) {
    NodesList outputs;
    node->getOutputsWithGroupRedirection(outputs);
    return outputs;
}

/// An edited node and what its edit asks to refresh below it.
struct Evaluation {
    NodeWPtr node;
    bool isSignificant;
    bool refreshMetadata;
};

void runDeferredNodeRefreshes();

/// Refreshes what lies below the edited nodes: their metadata and that of the nodes downstream, each once and after
/// its inputs, with what the switched nodes left waiting; then each node downstream hears once that its tree was evaluated, significantly when a significant
/// edit lies above it; then the previews below the significant edits. Main thread.
void evaluateBelow(const std::vector<Evaluation>& edits) {
    std::vector<NodePtr> edited, metadataStarts, significant;
    for (const Evaluation& edit : edits) {
        const NodePtr node = edit.node.lock();
        if (!node) continue;
        edited.push_back(node);
        if (edit.refreshMetadata && node->isNodeCreated()) metadataStarts.push_back(node);
        if (edit.isSignificant) significant.push_back(node);
    }
    if (!metadataStarts.empty()) refreshMetadataDownstream(metadataStarts);
    runDeferredNodeRefreshes();

    std::unordered_set<NodePtr> told;
    for (const NodePtr& affected : reachableFrom<NodePtr>(significant, outputsOf)) {
        told.insert(affected);
        if (const EffectInstancePtr effect = affected->getEffectInstance()) effect->onTreeEvaluated(true);
    }
    for (const NodePtr& affected : reachableFrom<NodePtr>(edited, outputsOf)) {
        if (told.count(affected)) continue;
        if (const EffectInstancePtr effect = affected->getEffectInstance()) effect->onTreeEvaluated(false);
    }
    // Nodes of one project share its time line; those of several may stand at other frames.
    std::map<double, std::vector<NodePtr>> previewsAt;
    for (const NodePtr& node : significant) {
        if (const EffectInstancePtr effect = node->getEffectInstance()) {
            previewsAt[effect->getCurrentTime()].push_back(node);
        }
    }
    for (const auto& [time, nodes] : previewsAt) refreshPreviewsDownstream(nodes, time);
}

/// What the open batches left to evaluate. Main thread.
struct PendingEvaluations {
    int depth = 0;
    std::vector<Evaluation> edits;
    /// Where each node's edit is in `edits`.
    std::unordered_map<const Node*, std::size_t> editOf;
    /// The nodes below the edits that aborted renders, and the viewers and writers found below them.
    std::unordered_set<NodePtr> abortWalked;
    std::vector<NodePtr> abortOutputs;
    /// What the switched nodes left for the close, and where each node's is.
    struct NodeRefresh {
        NodeWPtr node;
        bool clearActionsCache;
        bool refreshCapabilities;
    };
    std::vector<NodeRefresh> nodeRefreshes;
    std::unordered_map<const Node*, std::size_t> nodeRefreshOf;
};

PendingEvaluations& pendingEvaluations() {
    static PendingEvaluations pending;
    return pending;
}

void runNodeRefresh(Node& node, bool clearActionsCache, bool refreshCapabilities) {
    if (refreshCapabilities) node.refreshDynamicProperties();
    if (const EffectInstancePtr effect = clearActionsCache ? node.getEffectInstance() : nullptr) {
        effect->clearActionsCache();
    }
}

/// Those that no metadata refresh of the close took.
void runDeferredNodeRefreshes() {
    PendingEvaluations& pending = pendingEvaluations();
    if (pending.depth > 0) return;
    pending.nodeRefreshOf.clear();
    for (const PendingEvaluations::NodeRefresh& refresh : std::exchange(pending.nodeRefreshes, {})) {
        if (const NodePtr node = refresh.node.lock()) {
            runNodeRefresh(*node, refresh.clearActionsCache, refresh.refreshCapabilities);
        }
    }
}

/// While a batch is open, gives the outputs whose renders an edit of `node` aborts, and returns true: each edit
/// aborts the renders below it as it would alone, and those below the nodes that earlier edits of the batch walked,
/// without walking them again.
bool abortsInBatch(const NodePtr& node, std::list<OutputEffectInstance*>& outputs) {
    PendingEvaluations& pending = pendingEvaluations();
    if (!isMainThread() || pending.depth == 0) return false;
    const NodesList entries = renderEntryNodes(node);
    for (NodePtr& output : findDownstream({entries.begin(), entries.end()}, isRenderOutput, pending.abortWalked)) {
        pending.abortOutputs.push_back(std::move(output));
    }
    for (const NodePtr& output : pending.abortOutputs) {
        if (auto* effect = dynamic_cast<OutputEffectInstance*>(output->getEffectInstance().get())) {
            outputs.push_back(effect);
        }
    }
    return true;
}

/// Whether a switch that nothing drives turns the writer off at every frame: its own, its group's or one it follows.
/// Read under held values, this is the switch as the user has just set it.
bool isSwitchedOff(const Node& writer) {
    return writer.isNodeDisabled() && !writer.isDisabledStateTimeDependent();
}

/// The viewers and writers whose renders a change of `node` reaches. A group's switch also reaches the writers
/// rendering inside it that it turns off, which need lie below none of its inputs.
std::list<OutputEffectInstance*> outputsReachedBy(const NodePtr& node) {
    std::list<OutputEffectInstance*> outputs;
    if (!abortsInBatch(node, outputs)) {
        for (const NodePtr& entry : renderEntryNodes(node)) entry->hasOutputNodesConnected(&outputs);
    }
    if (const NodeGroup* group = node->isEffectGroup()) {
        NodesList inside;
        group->getNodes_recursive(inside, true);
        for (const NodePtr& inner : inside) {
            auto* output = dynamic_cast<OutputEffectInstance*>(inner->getEffectInstance().get());
            if (!output || inner->isEffectViewer() || !output->isDoingSequentialRender() || !isSwitchedOff(*inner))
                continue;
            if (std::find(outputs.begin(), outputs.end(), output) == outputs.end()) outputs.push_back(output);
        }
    }
    return outputs;
}

}  // namespace

bool EffectInstance::onKnobValueChanged_public(KnobI* knob, ValueChangedReasonEnum reason, double time, ViewSpec view,
                                               bool originatedFromMainThread) {
    const NodePtr node = getNode();
    if (!node) return false;
    if (reason == eValueChangedReasonUserEdited && dynamic_cast<KnobButton*>(knob) && node->isNodeDisabled()) {
        return false;
    }
    const bool isTimeChange = reason == eValueChangedReasonTimeChanged;
    const bool userEdited = reason == eValueChangedReasonUserEdited || reason == eValueChangedReasonOmbrixGuiEdited;
    const bool isFileName = !isTimeChange && (isReader() || isWriter()) && knob->getName() == "filename";
    if (isFileName) node->computeFrameRangeForReader(knob);
    if (isFileName && isReader()) {
        const auto* file = dynamic_cast<const KnobStringBase*>(knob);
        if (file && !file->getValue().empty()) _imp->readerFileChanged = true;
    }

    bool handled = false;
    if (!node->handleFormatKnob(knob) && knob->isDeclaredByPlugin()) {
        // While a Python plug-in builds its nodes, a plug-in hears of its parameters when it syncs its private data.
        // The engine's own effects have nothing to sync, and must react now: a Read or Write node makes its decoder
        // or encoder when it is given its file.
        if (isApplicationCreatingPythonGroup() && isOpenFXEffect()) {
            _imp->privateDataSyncPending = true;
        } else {
            if (userEdited) reason = eValueChangedReasonUserEdited;
            handled = deliverToPlugin(*this, {knob, reason, time, view, originatedFromMainThread});
        }
    }
    if (isFileName) node->onFileNameParameterChanged(knob);
    if (!isTimeChange && originatedFromMainThread && isMainThread()) redrawOverlays(*this, *node, knob);
    handled |= node->onEffectKnobValueChanged(knob, reason);
    if (isTimeChange) return false;
    // A value held back from the render shows only here before the render ends: a switch it turns on stops the
    // writers below that it turns off, as one set outside a render does.
    if (ShownValuesScope::active() && knob->getEvaluateOnChange()) {
        for (OutputEffectInstance* output : outputsReachedBy(node)) {
            const NodePtr outputNode = output->getNode();
            if (output->isDoingSequentialRender() && outputNode && !outputNode->isEffectViewer() &&
                isSwitchedOff(*outputNode)) {
                output->abortOwnRenders(true);
            }
        }
    }
    // A parameter that asks for no render is still kept in the project: its edit is one to save as well. Those that
    // render count as they evaluate; a button or a page holds nothing to save.
    const bool kept = knob->getIsPersistent() && !knob->isContainer() && !dynamic_cast<KnobButton*>(knob);
    if (kept && !knob->getEvaluateOnChange() && reason != eValueChangedReasonSlaveRefresh) onSavedStateEdited(knob);

    runChangedParamCallback(*this, *knob, userEdited);
    // What the node can render is the plug-in's to say, and the node's switch reaches none of the plug-in's code: a
    // chain switched off at once would otherwise read every plug-in's properties again.
    const bool isSwitch = knob == node->getDisabledKnob().get();
    if (!isSwitch && !deferNodeRefresh(node, false, true)) node->refreshDynamicProperties();
    clearRenderInstances();
    return handled;
}

void EffectInstance::evaluate(bool isSignificant, bool refreshMetadata) {
    const NodePtr node = getNode();
    if (!node || deferEvaluation(node, isSignificant, refreshMetadata)) return;
    evaluateBelow({{node, isSignificant, refreshMetadata}});
}

EvaluationBatch_RAII::EvaluationBatch_RAII() : _open(isMainThread()) {
    if (!_open) return;
    _rehash.emplace();
    ++pendingEvaluations().depth;
}

EvaluationBatch_RAII::~EvaluationBatch_RAII() {
    if (!_open) return;
    // The hashes below the edits first, as a lone edit has them before it evaluates.
    _rehash.reset();
    PendingEvaluations& pending = pendingEvaluations();
    if (--pending.depth > 0) return;
    pending.editOf.clear();
    pending.abortWalked.clear();
    pending.abortOutputs.clear();
    evaluateBelow(std::exchange(pending.edits, {}));
}

bool deferEvaluation(const NodePtr& node, bool isSignificant, bool refreshMetadata) {
    PendingEvaluations& pending = pendingEvaluations();
    if (!isMainThread() || pending.depth == 0) return false;
    const auto [at, added] = pending.editOf.emplace(node.get(), pending.edits.size());
    if (added || pending.edits[at->second].node.lock() != node) {
        at->second = pending.edits.size();
        pending.edits.push_back({node, isSignificant, refreshMetadata});
    } else {
        pending.edits[at->second].isSignificant |= isSignificant;
        pending.edits[at->second].refreshMetadata |= refreshMetadata;
    }
    return true;
}

bool deferNodeRefresh(const NodePtr& node, bool clearActionsCache, bool refreshCapabilities) {
    PendingEvaluations& pending = pendingEvaluations();
    if (!isMainThread() || pending.depth == 0) return false;
    const auto [at, added] = pending.nodeRefreshOf.emplace(node.get(), pending.nodeRefreshes.size());
    if (added || pending.nodeRefreshes[at->second].node.lock() != node) {
        at->second = pending.nodeRefreshes.size();
        pending.nodeRefreshes.push_back({node, clearActionsCache, refreshCapabilities});
    } else {
        pending.nodeRefreshes[at->second].clearActionsCache |= clearActionsCache;
        pending.nodeRefreshes[at->second].refreshCapabilities |= refreshCapabilities;
    }
    return true;
}

void runDeferredNodeRefresh(Node& node) {
    PendingEvaluations& pending = pendingEvaluations();
    const auto at = pending.nodeRefreshOf.find(&node);
    if (at == pending.nodeRefreshOf.end()) return;
    PendingEvaluations::NodeRefresh& refresh = pending.nodeRefreshes[at->second];
    const NodePtr waiting = refresh.node.lock();
    const bool clearActionsCache = refresh.clearActionsCache;
    const bool refreshCapabilities = refresh.refreshCapabilities;
    pending.nodeRefreshOf.erase(at);
    if (waiting.get() != &node) return;
    refresh.node.reset();
    runNodeRefresh(node, clearActionsCache, refreshCapabilities);
}

void EffectInstance::onSavedStateEdited(KnobI* /*knob*/) {
    const NodePtr node = getNode();
    // A node made outside the project (a preview's, a documentation page's) is none of the project's changes.
    if (!node || !node->isNodeCreated() || !node->isPartOfProject() || !isMainThread()) return;
    if (const AppInstancePtr app = getApp()) app->triggerAutoSave();
}

void EffectInstance::onSignificantEvaluateAboutToBeCalled(KnobI* knob) {
    abortAnyEvaluation(true);
    const NodePtr node = getNode();
    // Plug-ins set parameters while they render; that must not outdate the very images they produce.
    if (!node || !node->isNodeCreated() || !isMainThread()) return;
    if ((!knob || knob->getEvaluateOnChange()) && node->isPartOfProject()) getApp()->triggerAutoSave();
    node->refreshIdentityState();
    node->incrementKnobsAge();
}

void EffectInstance::abortAnyEvaluation(bool autoRestart) {
    const NodePtr node = getNode();
    if (!node) return;
    // Without a window, values are set at once, even on nodes that render: a frame under way would read some of them
    // before and some after the change, so a change above a writer stops its range there.
    const bool changesWait = !appPTR->isBackground();
    for (OutputEffectInstance* output : outputsReachedBy(node)) {
        // A writer that renders its range has nothing to restart from: a change above it waits for the frames
        // under way, and the run goes on. A change of the writer's own, a switch that turned it off (its own, its
        // group's or one it follows) and a stop without restart still stop it.
        if (autoRestart && output != this && output->isDoingSequentialRender()) {
            const NodePtr outputNode = output->getNode();
            const bool isWriter = outputNode && !outputNode->isEffectViewer();
            if (isWriter && changesWait && !isSwitchedOff(*outputNode)) continue;
            // The writer's beforeRender callback runs before its first frame: every frame reads what it sets.
            if (isWriter && isRunningBeforeRenderCallbackOf(*outputNode) && !isSwitchedOff(*outputNode)) continue;
            // A switch that turned the writer off is told as such at the render's end.
            if (isWriter && !changesWait && !isSwitchedOff(*outputNode)) {
                output->setRenderStopReason(tr("Stopped: %1 above the writer was changed while it rendered.")
                                                .arg(QString::fromStdString(node->getLabel_mt_safe())));
            }
        }
        output->abortOwnRenders(autoRestart);
    }
}

void EffectInstance::onNodeHashChanged(std::uint64_t hash) {
    _imp->actionsCache->invalidateAll(hash);
    // Only a dimension under an expression keeps results, and a node without animation has no expression: a walk
    // over every parameter of every node below an edit would cost far more than the results it clears.
    KnobsVec knobs;
    if (getHasAnimation()) knobs = getKnobs_mt_safe();
    // The parameters of the node's roto shapes have no holder, and those of its tracks are held by the tracks: they
    // count in none of the node's animation. The shapes are walked only once one of them has had an expression.
    if (const NodePtr node = getNode()) {
        KnobsVec own;
        if (const std::shared_ptr<RotoContextI> shapes = node->getRotoContextI(); shapes && getHasOwnedExpressions())
            own = shapes->getItemsKnobs();
        if (const std::shared_ptr<TrackerContextI> tracks = node->getTrackerContextI()) own = tracks->getTracksKnobs();
        knobs.insert(knobs.end(), own.begin(), own.end());
    }
    for (const KnobIPtr& knob : knobs) {
        for (int dimension = 0; dimension < knob->getDimension(); ++dimension) {
            if (knob->hasExpression(dimension)) knob->clearExpressionsResults(dimension);
        }
    }
}

void EffectInstance::aboutToRestoreDefaultValues() {
    const NodePtr node = getNode();
    // The time line's markers follow the keys that the reset removes, through the parameters' widgets.
    node->incrementKnobsAge();
}

void EffectInstance::refreshExtraStateAfterTimeChanged(bool /*isPlayback*/, double /*time*/) {
    if (const NodePtr node = getNode()) node->refreshIdentityState();
}

bool EffectInstance::canSetValue() const {
    const NodePtr node = getNode();
    return !node || !node->isNodeRendering() || appPTR->isBackground();
}

void EffectInstance::onAllKnobsSlaved(bool isSlave, KnobHolder* master) {
    if (const NodePtr node = getNode()) node->onAllKnobsSlaved(isSlave, master);
}

void EffectInstance::onKnobSlaved(const KnobIPtr& slave, const KnobIPtr& master, int dimension, bool isSlave) {
    if (const NodePtr node = getNode()) node->onKnobSlaved(slave, master, dimension, isSlave);
}

void EffectInstance::onKnobDeleted(KnobI* knob) {
    const NodePtr node = getNode();
    if (!node) return;
    node->removePositionHostOverlay(knob);
    if (const NodeGuiIPtr gui = node->getNodeGui()) gui->onKnobDeleted(knob);
    node->removeParameterFromPython(knob->getName());
}

void EffectInstance::openImageFileKnob() {
    for (const KnobIPtr& knob : getKnobs()) {
        if (auto* input = dynamic_cast<KnobFile*>(knob.get()); input && input->isSequenceInput()) {
            if (input->getValue().empty()) Q_EMIT input->openFile();
            return;
        }
        if (auto* output = dynamic_cast<KnobOutputFile*>(knob.get()); output && output->isSequenceOutput()) {
            if (output->getValue().empty()) Q_EMIT output->openFile(output->isSequenceDialogEnabled());
            return;
        }
    }
}

void EffectInstance::setOutputFilesForWriter(const std::string& pattern) {
    if (!isWriter()) return;
    for (const KnobIPtr& knob : getKnobs()) {
        if (auto* output = dynamic_cast<KnobOutputFile*>(knob.get()); output && output->isSequenceOutput()) {
            output->setValue(pattern);
            return;
        }
    }
}

}  // namespace Ombrix
