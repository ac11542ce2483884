#include "engine/node/params/LayerSelection.h"

#include <algorithm>

#include "engine/app/AppInstance.h"
#include "engine/effect/EffectInstance.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/NodeImplementation.h"
#include "engine/project/Project.h"

namespace Ombrix {

namespace {

KnobChoicePtr layerChoiceOf(const HostParams& params, int inputNb) {
    const auto found = params.layerChoices.find(inputNb);
    return found == params.layerChoices.end() ? nullptr : found->second.lock();
}

const MaskSelector* maskSelectorOf(const HostParams& params, int inputNb) {
    const auto found = params.maskSelectors.find(inputNb);
    return found == params.maskSelectors.end() ? nullptr : &found->second;
}

const ImagePlaneDesc& selectedLayer(const KnobChoice& choice, const PlaneList& availableLayers) {
    const std::string id = choice.getActiveEntry().id;
    const auto found = std::find_if(availableLayers.begin(), availableLayers.end(),
                                    [&](const ImagePlaneDesc& layer) { return layer.getPlaneID() == id; });
    return found == availableLayers.end() ? ImagePlaneDesc::getNoneComponents() : *found;
}

PlaneList availableLayersOf(const Node& node, int inputNb) {
    PlaneList layers;
    node.getEffectInstance()->getAvailableLayers(stateOf(node).currentFrame(), ViewIdx(0), inputNb, &layers);
    return layers;
}

/// The layers that `node` gives to the nodes it feeds, as the menus of those nodes name them.
std::vector<std::string> offeredLayerIds(const Node& node) {
    const EffectInstancePtr effect = node.getEffectInstance();
    const ComponentsNeededPtr answer =
        effect->getComponentsNeededAndProduced_public(effect->getRenderHash(), stateOf(node).currentFrame(), ViewIdx(0));
    std::vector<std::string> ids;
    const auto add = [&ids](const PlaneList& planes) {
        for (const ImagePlaneDesc& plane : planes) {
            std::string id = plane.getPlaneOption().id;
            for (int i = 0; i < plane.getNumComponents(); ++i) id += '\n' + plane.getChannelOption(i).id;
            ids.push_back(std::move(id));
        }
    };
    add(answer->passThroughPlanes);
    const auto produced = answer->neededComponents.find(-1);
    if (produced != answer->neededComponents.end()) add(produced->second);
    return ids;
}

/// A refresh of the input-related data is about to do it anyway.
void refreshMetadataUnlessRefreshing(Node& node) {
    if (stateOf(node).inputRelatedDataRefreshDepth == 0) node.getEffectInstance()->refreshMetadata_public(true);
}

bool isRestoringConnections(const Node& node) {
    const AppInstancePtr app = node.getApp();
    return stateOf(node).restoredFromRecord && (app->getProject()->isLoadingProjectInternal() ||
                                                (app->isCreatingNodeTree() && !app->isCreatingPythonGroup()));
}

/// Returns whether the menu changed.
bool fillMenu(const KnobChoiceWPtr& param, std::vector<ChoiceOption> options) {
    const KnobChoicePtr choice = param.lock();
    if (!choice) return false;
    const std::vector<ChoiceOption> before = choice->getEntries_mt_safe();
    const bool isSame = std::equal(before.begin(), before.end(), options.begin(), options.end(),
                                   [](const ChoiceOption& a, const ChoiceOption& b) { return a.id == b.id; });
    choice->populateChoices(std::move(options));
    return !isSame;
}

}  // namespace

void onMaskSelectorChanged(Node& node, const KnobI* knob) {
    const int inputNb = node.isMaskChannelKnob(knob);
    const MaskSelector* selector = maskSelectorOf(stateOf(node).params, inputNb);
    const KnobBoolPtr enabled = selector ? selector->enabled.lock() : nullptr;
    if (!enabled) return;

    const bool hasChannel = valueOf(selector->channel) != 0;
    if (!hasChannel && enabled->isEnabled(0)) {
        enabled->setValue(false);
        enabled->setEnabled(0, false);
    } else if (hasChannel && !enabled->isEnabled(0)) {
        enabled->setEnabled(0, true);
        if (node.isInputConnected(inputNb)) enabled->setValue(true);
    }
    refreshMetadataUnlessRefreshing(node);
}

bool onLayerChanged(Node& node, const KnobI* knob) {
    const HostParams& params = stateOf(node).params;
    const KnobChoicePtr output = layerChoiceOf(params, -1);
    const bool isOutput = output && (knob == output.get() || isParam(params.processAllLayers, knob));
    const auto isChanged = [knob](const auto& entry) { return isParam(entry.second, knob); };
    if (!isOutput && std::none_of(params.layerChoices.begin(), params.layerChoices.end(), isChanged)) return false;

    const bool allPlanes = valueOf(params.processAllLayers);
    if (isOutput) {
        for (const auto& [inputNb, choice] : params.layerChoices) refreshLayersChoiceSecretness(node, inputNb);
    }
    refreshMetadataUnlessRefreshing(node);
    if (isOutput && !params.processChannels[0].expired()) {
        node.refreshEnabledKnobsLabel(allPlanes ? ImagePlaneDesc::getNoneComponents()
                                                : selectedLayer(*output, availableLayersOf(node, -1)));
        Q_EMIT node.outputLayerChanged();
    }
    return true;
}

void showUserLayerChannels(Node& node) {
    const HostParams& params = stateOf(node).params;
    const KnobChoicePtr output = layerChoiceOf(params, -1);
    if (!output || params.processChannels[0].expired() || valueOf(params.processAllLayers)) return;
    const PlaneList userLayers = stateOf(node).userComponents.get();
    const ImagePlaneDesc& layer = selectedLayer(*output, userLayers);
    if (layer.getNumComponents() > 0) node.refreshEnabledKnobsLabel(layer);
}

void refreshMaskEnabledNess(Node& node, int inputNb) {
    const MaskSelector* selector = maskSelectorOf(stateOf(node).params, inputNb);
    const KnobBoolPtr enabled = selector ? selector->enabled.lock() : nullptr;
    const bool connected = node.isInputConnected(inputNb);
    if (!enabled || enabled->getValue() == connected || isRestoringConnections(node)) return;
    enabled->blockValueChanges();
    enabled->setValue(connected);
    enabled->unblockValueChanges();
}

void refreshLayersChoiceSecretness(Node& node, int inputNb) {
    const HostParams& params = stateOf(node).params;
    if (const KnobChoicePtr choice = layerChoiceOf(params, inputNb)) {
        choice->setSecret(valueOf(params.processAllLayers) || (inputNb >= 0 && !node.getRealInput(inputNb)));
    }
}

bool Node::refreshChannelSelectors() {
    const EffectInstancePtr effect = getEffectInstance();
    if (!effect || !isNodeCreated()) return false;
    const ChoiceOption none("None");
    bool changed = false;
    for (const auto& [inputNb, choice] : _imp->params.layerChoices) {
        std::vector<ChoiceOption> options;
        if (inputNb >= 0) options.push_back(none);
        for (const ImagePlaneDesc& layer : availableLayersOf(*this, inputNb)) options.push_back(layer.getPlaneOption());
        if (!fillMenu(choice, std::move(options))) continue;
        changed = true;
        if (inputNb == -1) Q_EMIT outputLayerChanged();
    }
    for (const auto& [inputNb, selector] : _imp->params.maskSelectors) {
        std::vector<ChoiceOption> options{none};
        for (const ImagePlaneDesc& layer : availableLayersOf(*this, inputNb)) {
            for (int i = 0; i < layer.getNumComponents(); ++i) options.push_back(layer.getChannelOption(i));
        }
        changed |= fillMenu(selector.channel, std::move(options));
    }
    // Those fed by this node read its layers into their own menus.
    InputRelatedSources& sources = _imp->inputRelatedSources;
    std::vector<std::string> offered = offeredLayerIds(*this);
    if (offered != sources.offeredLayers) ++sources.layersGeneration;
    sources.offeredLayers = std::move(offered);
    effect->onChannelsSelectorRefreshed();
    return changed;
}

bool Node::getSelectedLayer(int inputNb, const PlaneList& availableLayers, std::bitset<4>* processChannels, bool* isAll,
                            ImagePlaneDesc* layer) const {
    // Callers that only want the layer pass no `isAll`.
    bool all = false;
    if (!isAll) isAll = &all;
    if (getMaskChannel(inputNb, availableLayers, layer) != -1) {
        *isAll = false;
        if (processChannels) processChannels->set();
        return true;
    }
    KnobChoicePtr choice = layerChoiceOf(_imp->params, inputNb);
    if (!choice) choice = layerChoiceOf(_imp->params, -1);
    *isAll = valueOf(_imp->params.processAllLayers);
    if (choice && !*isAll) *layer = selectedLayer(*choice, availableLayers);
    for (int i = 0; processChannels && i < 4; ++i) processChannels->set(i, getProcessChannel(i));
    return choice != nullptr;
}

bool Node::getSelectedLayerChoiceRaw(int inputNb, std::string& layer) const {
    const KnobChoicePtr choice = layerChoiceOf(_imp->params, inputNb);
    if (choice) layer = choice->getActiveEntry().label;
    return choice != nullptr;
}

KnobChoicePtr Node::getChannelSelectorKnob(int inputNb) const {
    const KnobChoicePtr choice = layerChoiceOf(_imp->params, inputNb);
    return choice || inputNb != -1 ? choice
                                   : std::dynamic_pointer_cast<KnobChoice>(getKnobByName(kParamOutputChannels));
}

KnobBoolPtr Node::getProcessAllLayersKnob() const {
    return _imp->params.processAllLayers.lock();
}

int Node::getMaskChannel(int inputNb, const PlaneList& availableLayers, ImagePlaneDesc* layer) const {
    *layer = ImagePlaneDesc::getNoneComponents();
    const MaskSelector* selector = maskSelectorOf(_imp->params, inputNb);
    const KnobChoicePtr choice = selector ? selector->channel.lock() : nullptr;
    if (!choice) return -1;
    const std::string id = choice->getActiveEntry().id;
    for (const ImagePlaneDesc& candidate : availableLayers) {
        for (int i = 0; i < candidate.getNumComponents(); ++i) {
            if (candidate.getChannelOption(i).id != id) continue;
            *layer = candidate;
            return i;
        }
    }
    return -1;
}

int Node::isMaskChannelKnob(const KnobI* knob) const {
    for (const auto& [inputNb, selector] : _imp->params.maskSelectors) {
        if (isParam(selector.channel, knob)) return inputNb;
    }
    return -1;
}

bool Node::isMaskEnabled(int inputNb) const {
    const MaskSelector* selector = maskSelectorOf(_imp->params, inputNb);
    return !selector || valueOf(selector->enabled);
}

bool Node::addUserComponents(const ImagePlaneDesc& plane) {
    KnobIPtr outputLayer = getKnobByName(kParamOutputChannels);
    if (!outputLayer) outputLayer = layerChoiceOf(_imp->params, -1);
    const auto addIfNew = [&](PlaneList& planes) {
        const auto hasSameID = [&](const ImagePlaneDesc& other) { return other.getPlaneID() == plane.getPlaneID(); };
        if (std::any_of(planes.begin(), planes.end(), hasSameID)) return false;
        planes.push_back(plane);
        return true;
    };
    if (!outputLayer || !_imp->userComponents.write(addIfNew)) return false;

    // The layers that the effect offers are remembered for as long as the hash stays.
    getEffectInstance()->clearActionsCache();
    refreshMetadataUnlessRefreshing(*this);
    if (auto* choice = dynamic_cast<KnobChoice*>(outputLayer.get())) choice->setValueFromID(plane.getPlaneID());
    return true;
}

void Node::getUserCreatedComponents(PlaneList* planes) const {
    *planes = _imp->userComponents.get();
}

}  // namespace Ombrix
