// Refreshing and reading an effect's metadata.

#include <QScopeGuard>
#include <functional>
#include <iterator>

#include "engine/app/AppInstance.h"
#include "engine/base/geometry/Format.h"
#include "engine/base/threading/MainThread.h"
#include "engine/effect/EffectImplementation.h"
#include "engine/effect/EvaluationBatch.h"
#include "engine/effect/MetadataRules.h"
#include "engine/node/Node.h"
#include "engine/node/graph/GraphWalk.h"
#include "engine/project/Project.h"

namespace Ombrix {

namespace {

// Recomputes the metadata that an effect publishes and answers questions from the stored copy. A
// recursive refresh collects the nodes downstream in dependency order and takes them one by one
// through refreshNodeState, which marks the effect as running, asks for its preferred metadata and
// stores the result with setMetadataInternal. The running mark is what canRefresh tests, so work
// started by a refresh does not enter the same node again. The getters at the end compute nothing:
// they read one value from the stored metadata, with -1 as the index of the output.
template <typename Getter, typename... Index>
auto readMetadata(const EffectInstance& effect, Getter getter, Index... index) {
    return effect.implementation().metadata.read(
        [&](const NodeMetadata& metadata) { return std::invoke(getter, metadata, index...); });
}

/// The project takes the format of the first file read as soon as the reader knows it, on the main thread, rather
/// than in the middle of the first render, which would then mix frames of both formats.
void offerFileFormatToProject(EffectInstance& effect, const NodeMetadata& metadata) {
    // The thread is tested before the exchange, so a refresh on another thread leaves the flag set
    // for a later one on the main thread. Once the exchange has run the offer is spent, even if
    // the project turns out not to take formats.
    if (!isMainThread() || !effect.implementation().readerFileChanged.exchange(false)) return;
    const AppInstancePtr app = effect.getApp();
    const ProjectPtr project = app ? app->getProject() : nullptr;
    if (!project || !project->isAutoSetProjectFormatEnabled()) return;
    project->offerReaderFormat(effect.getNode(), Format(metadata.getOutputFormat(), metadata.getPixelAspectRatio(-1)));
}

bool refreshOwnMetadata(EffectInstance& effect) {
    const NodePtr node = effect.getNode();
    if (!node) return false;

    NodeMetadata metadata;
    effect.getPreferredMetadata_public(metadata);
    // Comes before the store, so the values compared and published are those that the check has
    // left in place.
    checkMetadata(effect, metadata);
    const bool changed = effect.setMetadataInternal(metadata);
    // Answers may rest on the metadata of the inputs too, which can change under the same hash.
    effect.clearActionsCache();
    // Called even when the metadata is equal to the old one, unlike the label and warning updates
    // below.
    effect.onMetadataRefreshed(metadata);
    offerFileFormatToProject(effect, metadata);
    if (changed) {
        ImagePlaneDesc outputPlane;
        effect.getMetadataComponents(-1, &outputPlane);
        node->checkForPremultWarningAndCheckboxes();
        node->refreshEnabledKnobsLabel(outputPlane);
    }
    return changed;
}

// The children of a multi-instance node follow only when the parent's own metadata changed, and
// their results do not count in the return value.
bool refreshWithChildren(EffectInstance& effect) {
    if (!refreshOwnMetadata(effect)) return false;
    NodesList children;
    effect.getNode()->getChildrenMultiInstance(&children);
    for (const NodePtr& child : children) refreshOwnMetadata(*child->getEffectInstance());
    return true;
}

// False for a node without an effect and for one whose refresh is still under way.
bool canRefresh(const NodePtr& node) {
    const EffectInstancePtr effect = node->getEffectInstance();
    return effect && !effect->implementation().metadataRefreshRunning;
}

/// Refreshing menus changes parameters, which would otherwise start the same refresh again.
bool refreshNodeState(Node& node) {
    const EffectInstancePtr effect = node.getEffectInstance();
    effect->setClipPreferencesRunning(true);
    // The guard clears the mark on every way out; a mark left set would make canRefresh refuse
    // this node from then on.
    const auto done = qScopeGuard([&] { effect->setClipPreferencesRunning(false); });

    runDeferredNodeRefresh(node);
    const bool changed = refreshWithChildren(*effect);
    node.refreshIdentityState();
    // The selectors are left alone while an input change is being handled.
    if (!node.duringInputChangedAction()) node.refreshChannelSelectors();
    return changed;
}

// Gives the edges of the walk. A node that cannot be refreshed is dropped here, and with it
// whatever can be reached only through it.
NodesList refreshableOutputs(const NodePtr& node) {
    NodesList outputs;
    node->getOutputsWithGroupRedirection(outputs);
    outputs.remove_if(std::not_fn(canRefresh));
    return outputs;
}

}  // namespace

StatusEnum EffectInstance::getDefaultMetadata(NodeMetadata& metadata) {
    if (!getNode()) return eStatusFailed;
    deriveDefaultMetadata(*this, metadata);
    return eStatusOK;
}

StatusEnum EffectInstance::getPreferredMetadata_public(NodeMetadata& metadata) {
    const StatusEnum status = getDefaultMetadata(metadata);
    // The failure test must come first: failure means that there is no node to ask whether it is
    // disabled. A disabled node keeps the defaults, and the plug-in is not consulted.
    if (status == eStatusFailed || getNode()->isNodeDisabled()) return status;
    // The exchange makes one request lead to one sync, done before the plug-in answers from its
    // private data.
    if (_imp->privateDataSyncPending.exchange(false)) onSyncPrivateDataRequested();
    return getPreferredMetadata(metadata);
}

void refreshMetadataDownstream(const std::vector<NodePtr>& nodes) {
    std::vector<NodePtr> starts;
    std::copy_if(nodes.begin(), nodes.end(), std::back_inserter(starts), canRefresh);
    for (const NodePtr& node : dependencyOrder<NodePtr>(starts, refreshableOutputs)) {
        // Asked again because refreshing an earlier node in the loop may have changed the state of
        // this one.
        if (canRefresh(node)) refreshNodeState(*node);
    }
}

// Without recursion the running mark is neither tested nor set here. With it, nodes downstream are
// refreshed even if this one did not change, but only a change of this one is reported.
bool EffectInstance::refreshMetadata_public(bool recurse) {
    if (!recurse) return refreshWithChildren(*this);

    const NodePtr start = getNode();
    if (!start || !canRefresh(start)) return false;
    bool changed = false;
    for (const NodePtr& node : dependencyOrder<NodePtr>({start}, refreshableOutputs)) {
        // The comparison with the start comes last, so that the refresh itself runs for the other
        // nodes too.
        if (canRefresh(node) && refreshNodeState(*node) && node == start) changed = true;
    }
    return changed;
}

void EffectInstance::setDefaultMetadata() {
    NodeMetadata metadata;
    if (getDefaultMetadata(metadata) == eStatusFailed) return;
    setMetadataInternal(metadata);
    onMetadataRefreshed(metadata);
}

// The exchange hands back the previous metadata, so the comparison is old against new. Equal
// metadata leaves the generation and the render instances as they were.
bool EffectInstance::setMetadataInternal(const NodeMetadata& metadata) {
    if (_imp->metadata.exchange(metadata) == metadata) return false;
    ++_imp->metadataGeneration;
    clearRenderInstances();
    return true;
}

void EffectInstance::setClipPreferencesRunning(bool running) {
    _imp->metadataRefreshRunning = running;
}

double EffectInstance::getAspectRatio(int inputNb) const {
    return readMetadata(*this, &NodeMetadata::getPixelAspectRatio, inputNb);
}

ImageBitDepthEnum EffectInstance::getBitDepth(int inputNb) const {
    return readMetadata(*this, &NodeMetadata::getBitDepth, inputNb);
}

int EffectInstance::getMetadataNComps(int inputNb) const {
    return readMetadata(*this, &NodeMetadata::getNComps, inputNb);
}

void EffectInstance::getMetadataComponents(int inputNb, ImagePlaneDesc* plane, ImagePlaneDesc* pairedPlane) const {
    // Type and count are taken in one read, so that they belong to the same metadata even if it is
    // replaced meanwhile.
    const auto [type, nComps] = _imp->metadata.read([inputNb](const NodeMetadata& metadata) {
        return std::pair(metadata.getComponentsType(inputNb), metadata.getNComps(inputNb));
    });
    // Only the two stereo and motion types have a pair; otherwise pairedPlane is not written. A
    // colour type with 4 components maps to the colour plane for 4, and an unknown type is mapped
    // with a count of 0.
    if (type == "Disparity") {
        *plane = ImagePlaneDesc::getDisparityLeftComponents();
        if (pairedPlane) *pairedPlane = ImagePlaneDesc::getDisparityRightComponents();
    } else if (type == "Motion") {
        *plane = ImagePlaneDesc::getBackwardMotionComponents();
        if (pairedPlane) *pairedPlane = ImagePlaneDesc::getForwardMotionComponents();
    } else {
        *plane = ImagePlaneDesc::mapNCompsToColorPlane(ImagePlaneDesc::isColorPlane(type) ? nComps : 0);
    }
}

ImagePremultiplicationEnum EffectInstance::getPremult() const {
    return readMetadata(*this, &NodeMetadata::getOutputPremult);
}

ImageFieldingOrderEnum EffectInstance::getFieldingOrder() const {
    return readMetadata(*this, &NodeMetadata::getOutputFielding);
}

RectI EffectInstance::getOutputFormat() const {
    return readMetadata(*this, &NodeMetadata::getOutputFormat);
}

double EffectInstance::getFrameRate() const {
    return readMetadata(*this, &NodeMetadata::getOutputFrameRate);
}

bool EffectInstance::canRenderContinuously() const {
    return readMetadata(*this, &NodeMetadata::getIsContinuous);
}

bool EffectInstance::isFrameVarying() const {
    return readMetadata(*this, &NodeMetadata::getIsFrameVarying);
}

// The effect's own reasons to vary are tested on each call, before the cache; only the answer
// drawn from the inputs is stored.
bool EffectInstance::isFrameVaryingOrAnimated_Recursive() const {
    const NodePtr node = getNode();
    if (isFrameVarying() || getHasAnimation() || node->getRotoContextI() || node->getAttachedPaintItemI() ||
        node->hasLifetime()) {
        return true;
    }

    const std::uint64_t hash = getRenderHash();
    // Saves walking a shared upstream branch again for each path that leads to it.
    // refreshOwnMetadata clears this cache.
    if (const auto known = _imp->actionsCache->getFrameVaryingResult(hash)) return *known;
    bool varying = false;
    for (int i = 0; i < getNInputs() && !varying; ++i) {
        const EffectInstancePtr input = getInput(i);
        varying = input && input->isFrameVaryingOrAnimated_Recursive();
    }
    _imp->actionsCache->setFrameVaryingResult(hash, varying);
    return varying;
}

}  // namespace Ombrix
