/*
 * Fills the layer and mask menus from what the connected nodes offer, and turns the user's choices
 * back into layers and channels for the effect. refreshChannelSelectors() first records what this
 * node offers, then refills the menus whose sources changed. That record, kept in
 * InputRelatedSources, is also what the nodes downstream compare with, so a node must be refreshed
 * before those it feeds for them to skip work. The change handlers adjust the dependent widgets
 * before they refresh the metadata, and leave the metadata alone while a refresh of the
 * input-related data is running.
 */
#include "engine/node/params/LayerSelection.h"

#include <algorithm>
#include <optional>

#include "engine/app/AppInstance.h"
#include "engine/effect/EffectInstance.h"
#include "engine/effect/PlaneLists.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/NodeImplementation.h"
#include "engine/project/Project.h"

namespace Ombrix {

namespace {

KnobChoicePtr layerChoiceOf(const HostParams& params, int inputNb) {
    // Uses find() because indexing would add an empty entry for an unknown input. Null means
    // either that the input has no choice or that its parameter no longer exists.
    const auto found = params.layerChoices.find(inputNb);
    return found == params.layerChoices.end() ? nullptr : found->second.lock();
}

const MaskSelector* maskSelectorOf(const HostParams& params, int inputNb) {
    const auto found = params.maskSelectors.find(inputNb);
    // Points into the map, so the result must not be kept across a change of the selectors.
    return found == params.maskSelectors.end() ? nullptr : &found->second;
}

// The result can refer into `availableLayers`, so the list must outlive its use. A chosen layer
// that the list no longer has gives the "none" layer.
const ImagePlaneDesc& selectedLayer(const KnobChoice& choice, const PlaneList& availableLayers) {
    const std::string id = choice.getActiveEntryID();
    const auto found = std::find_if(availableLayers.begin(), availableLayers.end(),
                                    [&](const ImagePlaneDesc& layer) { return layer.getPlaneID() == id; });
    return found == availableLayers.end() ? ImagePlaneDesc::getNoneComponents() : *found;
}

PlaneList availableLayersOf(const Node& node, int inputNb) {
    PlaneList layers;
    node.getEffectInstance()->getAvailableLayers(stateOf(node).currentFrame(), ViewIdx(0), inputNb, &layers);
    return layers;
}

// Lives for the whole program so that the two functions below can return a reference even when
// there is no answer.
const PlaneList noPlanes;

const PlaneList& passedThrough(const ComponentsNeeded* answer) {
    return answer ? answer->passThroughPlanes : noPlanes;
}

const PlaneList& produced(const ComponentsNeeded* answer) {
    if (!answer) return noPlanes;
    // Key -1 holds the planes that the node produces itself; the other keys are input numbers.
    const auto found = answer->neededComponents.find(-1);
    return found == answer->neededComponents.end() ? noPlanes : found->second;
}

/// Reads the layers that `node` gives to the nodes it feeds, and counts a change of them.
void refreshOfferedLayers(Node& node) {
    const EffectInstancePtr effect = node.getEffectInstance();
    InputRelatedSources& sources = stateOf(node).inputRelatedSources;
    const std::uint64_t hash = effect->getRenderHash();
    const int frame = stateOf(node).currentFrame();
    const ComponentsNeededPtr answer = effect->getComponentsNeededAndProduced_public(hash, frame, ViewIdx(0));
    // An answer equal to the one read last comes back as that same answer: nothing to compare.
    if (answer != sources.offered) {
        if (!samePlanes(passedThrough(answer.get()), passedThrough(sources.offered.get())) ||
            !samePlanes(produced(answer.get()), produced(sources.offered.get()))) {
            // Menus remember the number they were filled at. If it was 7 and the layers change, it
            // becomes 8 and each menu filled at 7 is refilled; a new answer with the same planes
            // leaves it at 7.
            ++sources.layersGeneration;
        }
        sources.offered = answer;
    }
    // Recorded even when the planes are the same: menuFillOf() trusts the generation only for this
    // exact hash and frame.
    sources.offeredKnown = true;
    sources.offeredHash = hash;
    sources.offeredFrame = frame;
}

/// What the menu of `inputNb` would be filled from now; nothing when the layers that its source offers may have
/// moved since that source last read them, as after a change that did not refresh it.
std::optional<MenuFill> menuFillOf(const Node& node, const KnobChoiceWPtr& menu, int inputNb) {
    MenuFill fill;
    fill.menu = menu;
    const EffectInstancePtr effect = node.getEffectInstance();
    const EffectInstancePtr source = inputNb < 0 ? effect : effect->getInput(inputNb);
    // An unconnected input leaves the source empty. Two such fills still compare equal, so the
    // menu of a disconnected input is not rebuilt each time.
    if (const NodePtr sourceNode = source ? source->getNode() : nullptr) {
        const InputRelatedSources& offered = stateOf(*sourceNode).inputRelatedSources;
        if (!offered.offeredKnown || offered.offeredHash != source->getRenderHash() ||
            offered.offeredFrame != stateOf(node).currentFrame()) {
            return std::nullopt;
        }
        fill.source = sourceNode;
        fill.layersGeneration = offered.layersGeneration;
    }
    fill.userPlanes = stateOf(node).userComponents.get();
    // The project's default layers are noted for the output menu only, so a change of them makes
    // that menu refill without touching those of the inputs.
    if (inputNb < 0) fill.projectLayers = node.getApp()->getProject()->getProjectDefaultLayersShared();
    return fill;
}

template <typename Pointer>
bool sameObject(const Pointer& a, const Pointer& b) {
    // Compares ownership rather than addresses. This works on expired weak pointers without
    // locking them, treats two empty ones as equal, and cannot confuse a dead object with a new
    // one at the same address.
    return !a.owner_before(b) && !b.owner_before(a);
}

bool sameSource(const MenuFill& a, const MenuFill& b) {
    return sameObject(a.source, b.source) && a.layersGeneration == b.layersGeneration &&
           samePlanes(a.userPlanes, b.userPlanes) && a.projectLayers == b.projectLayers;
}

/// Whether `menu` was last filled from what it would be filled from now. Otherwise forgets that last fill, and
/// gives in `refill` what to remember once the menu is filled again.
bool isFilledFrom(const Node& node, const KnobChoiceWPtr& menu, int inputNb, std::optional<MenuFill>* refill) {
    std::vector<MenuFill>& fills = stateOf(node).inputRelatedSources.menus;
    const auto found =
        std::find_if(fills.begin(), fills.end(), [&](const MenuFill& fill) { return sameObject(fill.menu, menu); });
    *refill = menu.expired() ? std::nullopt : menuFillOf(node, menu, inputNb);
    if (found != fills.end() && *refill && sameSource(*found, **refill)) return true;
    // The old record goes before the menu is refilled. If the new source cannot be vouched for,
    // nothing replaces it, and the next refresh fills the menu again instead of trusting an
    // outdated record.
    if (found != fills.end()) fills.erase(found);
    return false;
}

void rememberFill(const Node& node, std::optional<MenuFill> fill) {
    if (fill) stateOf(node).inputRelatedSources.menus.push_back(std::move(*fill));
}

/// A refresh of the input-related data is about to do it anyway.
void refreshMetadataUnlessRefreshing(Node& node) {
    if (stateOf(node).inputRelatedDataRefreshDepth == 0) node.getEffectInstance()->refreshMetadata_public(true);
}

bool isRestoringConnections(const Node& node) {
    // Both conditions are needed: the node itself came from a saved record, and the project is
    // loading or a node tree is being created other than by a Python group.
    const AppInstancePtr app = node.getApp();
    return stateOf(node).restoredFromRecord && (app->getProject()->isLoadingProjectInternal() ||
                                                (app->isCreatingNodeTree() && !app->isCreatingPythonGroup()));
}

/// Returns whether the menu changed.
bool fillMenu(const KnobChoiceWPtr& param, std::vector<ChoiceOption> options) {
    const KnobChoicePtr choice = param.lock();
    if (!choice) return false;
    const std::vector<ChoiceOption> before = choice->getEntries_mt_safe();
    // Entries are compared by ID and order, so a changed label or hint alone does not count as a
    // change. The options are still handed over below, which brings such texts up to date.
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

    // Entry 0 is the "None" that refreshChannelSelectors() puts first in each mask menu.
    const bool hasChannel = valueOf(selector->channel) != 0;
    // The box's enabled state tells whether a channel was chosen before. Going from entry 2 to
    // entry 3 therefore leaves the box as the user set it; only a move to or from "None" changes
    // it.
    if (!hasChannel && enabled->isEnabled(0)) {
        enabled->setValue(false);
        enabled->setEnabled(0, false);
    } else if (hasChannel && !enabled->isEnabled(0)) {
        enabled->setEnabled(0, true);
        // Without a connection the box becomes usable but stays unchecked.
        if (node.isInputConnected(inputNb)) enabled->setValue(true);
    }
    refreshMetadataUnlessRefreshing(node);
}

bool onLayerChanged(Node& node, const KnobI* knob) {
    const HostParams& params = stateOf(node).params;
    const KnobChoicePtr output = layerChoiceOf(params, -1);
    // "All Planes" counts as a change of the output, but only while the output's choice exists;
    // otherwise it is not handled here and the result is false.
    const bool isOutput = output && (knob == output.get() || isParam(params.processAllLayers, knob));
    const auto isChanged = [knob](const auto& entry) { return isParam(entry.second, knob); };
    if (!isOutput && std::none_of(params.layerChoices.begin(), params.layerChoices.end(), isChanged)) return false;

    const bool allPlanes = valueOf(params.processAllLayers);
    if (isOutput) {
        // "All Planes" overrides the layer choices of the inputs as well, so the visibility of
        // each one is worked out again.
        for (const auto& [inputNb, choice] : params.layerChoices) refreshLayersChoiceSecretness(node, inputNb);
    }
    refreshMetadataUnlessRefreshing(node);
    // The first check box stands for all four. With all planes processed there is no single layer
    // to name them after, so the "none" layer is passed.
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
    // Kept in a local because `layer` may refer into it.
    const PlaneList userLayers = stateOf(node).userComponents.get();
    const ImagePlaneDesc& layer = selectedLayer(*output, userLayers);
    // No components means that the chosen layer is not among the user's, and the labels are then
    // left as they are.
    if (layer.getNumComponents() > 0) node.refreshEnabledKnobsLabel(layer);
}

void refreshMaskEnabledNess(Node& node, int inputNb) {
    const MaskSelector* selector = maskSelectorOf(stateOf(node).params, inputNb);
    const KnobBoolPtr enabled = selector ? selector->enabled.lock() : nullptr;
    const bool connected = node.isInputConnected(inputNb);
    // The value is written only when it differs from the connection state, so an unchanged box
    // causes no notification.
    if (!enabled || enabled->getValue() == connected || isRestoringConnections(node)) return;
    enabled->blockValueChanges();
    enabled->setValue(connected);
    enabled->unblockValueChanges();
}

void refreshLayersChoiceSecretness(Node& node, int inputNb) {
    const HostParams& params = stateOf(node).params;
    if (const KnobChoicePtr choice = layerChoiceOf(params, inputNb)) {
        // The output has no connection to wait for, so only "All Planes" hides its choice; an
        // input's choice is also hidden while nothing is connected.
        choice->setSecret(valueOf(params.processAllLayers) || (inputNb >= 0 && !node.getRealInput(inputNb)));
    }
}

bool Node::refreshChannelSelectors() {
    const EffectInstancePtr effect = getEffectInstance();
    // Before the node is fully created, nothing is recorded or filled.
    if (!effect || !isNodeCreated()) return false;
    // Those fed by this node read its layers into their own menus, as does its own output menu. A menu is filled
    // again only when the layers it lists may have changed: below an edit that leaves them, as a switch on a long
    // chain, each node would otherwise build and compare every menu.
    refreshOfferedLayers(*this);
    const ChoiceOption none("None");
    bool changed = false;
    std::optional<MenuFill> refill;
    for (const auto& [inputNb, choice] : _imp->params.layerChoices) {
        if (isFilledFrom(*this, choice, inputNb, &refill)) continue;
        std::vector<ChoiceOption> options;
        // Only inputs can be set to "None"; the output menu starts directly with its first layer.
        if (inputNb >= 0) options.push_back(none);
        for (const ImagePlaneDesc& layer : availableLayersOf(*this, inputNb)) options.push_back(layer.getPlaneOption());
        const bool filled = fillMenu(choice, std::move(options));
        // The record is stored whether or not the entries differ, since the menu is now up to date
        // with that source. isFilledFrom() assigns `refill` anew on each pass, so moving from it
        // here is fine.
        rememberFill(*this, std::move(refill));
        if (!filled) continue;
        changed = true;
        if (inputNb == -1) Q_EMIT outputLayerChanged();
    }
    for (const auto& [inputNb, selector] : _imp->params.maskSelectors) {
        if (isFilledFrom(*this, selector.channel, inputNb, &refill)) continue;
        std::vector<ChoiceOption> options{none};
        for (const ImagePlaneDesc& layer : availableLayersOf(*this, inputNb)) {
            // Masks pick a single channel, so each layer contributes one entry per channel: two
            // layers of 4 and 2 channels give 7 entries with "None".
            for (int i = 0; i < layer.getNumComponents(); ++i) options.push_back(layer.getChannelOption(i));
        }
        changed |= fillMenu(selector.channel, std::move(options));
        rememberFill(*this, std::move(refill));
    }
    // A refill that moved a menu's value may have changed what the node produces.
    if (effect->getRenderHash() != _imp->inputRelatedSources.offeredHash) refreshOfferedLayers(*this);
    effect->onChannelsSelectorRefreshed();
    return changed;
}

bool Node::getSelectedLayer(int inputNb, const PlaneList& availableLayers, std::bitset<4>* processChannels, bool* isAll,
                            ImagePlaneDesc* layer) const {
    // Callers that only want the layer pass no `isAll`.
    bool all = false;
    if (!isAll) isAll = &all;
    // A mask channel takes precedence over any layer choice. It comes with all four channels set,
    // so the "process" check boxes do not limit a mask. The call also resets `layer` to "none",
    // even when it finds no mask.
    if (getMaskChannel(inputNb, availableLayers, layer) != -1) {
        *isAll = false;
        if (processChannels) processChannels->set();
        return true;
    }
    KnobChoicePtr choice = layerChoiceOf(_imp->params, inputNb);
    // An input without a choice of its own follows the output's.
    if (!choice) choice = layerChoiceOf(_imp->params, -1);
    *isAll = valueOf(_imp->params.processAllLayers);
    // With all planes, `layer` stays at the "none" set above, and callers have to look at `isAll`.
    if (choice && !*isAll) *layer = selectedLayer(*choice, availableLayers);
    for (int i = 0; processChannels && i < 4; ++i) processChannels->set(i, getProcessChannel(i));
    // True means that a choice exists, not that its layer was found: a chosen layer missing from
    // the list gives true with the "none" layer.
    return choice != nullptr;
}

bool Node::getSelectedLayerChoiceRaw(int inputNb, std::string& layer) const {
    const KnobChoicePtr choice = layerChoiceOf(_imp->params, inputNb);
    if (choice) layer = choice->getActiveEntry().label;
    return choice != nullptr;
}

KnobChoicePtr Node::getChannelSelectorKnob(int inputNb) const {
    const KnobChoicePtr choice = layerChoiceOf(_imp->params, inputNb);
    // Only the output falls back on the effect's own parameter of that name, and only if it is a
    // choice.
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
    // Matches by ID rather than by menu position, so the result holds even if `availableLayers`
    // differs from the list that filled the menu.
    const std::string id = choice->getActiveEntryID();
    for (const ImagePlaneDesc& candidate : availableLayers) {
        for (int i = 0; i < candidate.getNumComponents(); ++i) {
            if (candidate.getChannelOption(i).id != id) continue;
            *layer = candidate;
            // This is the index within the layer, not in the menu: the fourth channel of a layer
            // gives 3 wherever its entry stands.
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
    // An input without a mask selector counts as enabled, so callers need not ask first whether it
    // is a mask. A selector whose check box is gone counts as disabled.
    return !selector || valueOf(selector->enabled);
}

bool Node::addUserComponents(const ImagePlaneDesc& plane) {
    KnobIPtr outputLayer = getKnobByName(kParamOutputChannels);
    if (!outputLayer) outputLayer = layerChoiceOf(_imp->params, -1);
    // The search and the insertion run inside one write() call, and the returned flag tells
    // whether the list grew. Planes are the same when their IDs are, whatever their labels.
    const auto addIfNew = [&](PlaneList& planes) {
        const auto hasSameID = [&](const ImagePlaneDesc& other) { return other.getPlaneID() == plane.getPlaneID(); };
        if (std::any_of(planes.begin(), planes.end(), hasSameID)) return false;
        planes.push_back(plane);
        return true;
    };
    // The order matters: without an output parameter to select it in, the plane is not added at
    // all. A duplicate also returns false and leaves caches and selection alone.
    if (!outputLayer || !_imp->userComponents.write(addIfNew)) return false;

    // The layers that the effect offers are remembered for as long as the hash stays.
    getEffectInstance()->clearActionsCache();
    refreshMetadataUnlessRefreshing(*this);
    // The effect's parameter may be of another type; the plane is then added, and true returned,
    // without being selected.
    if (auto* choice = dynamic_cast<KnobChoice*>(outputLayer.get())) choice->setValueFromID(plane.getPlaneID());
    return true;
}

void Node::getUserCreatedComponents(PlaneList* planes) const {
    *planes = _imp->userComponents.get();
}

}  // namespace Ombrix
