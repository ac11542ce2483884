// Which planes an effect needs, produces and offers.

#include "engine/app/AppInstance.h"
#include "engine/effect/EffectImplementation.h"
#include "engine/effect/PlaneLists.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"

namespace Ombrix {

namespace {

/// The plane of an input's metadata, then its pair, as far as they exist.
PlaneList metadataPlanes(const EffectInstance& effect, int inputNb) {
    // Starts with two blank planes. The second is filled only for paired types, and blanks are
    // then removed: a motion type leaves backward and forward, a colour type with 4 components
    // leaves one plane.
    PlaneList planes(2);
    effect.getMetadataComponents(inputNb, &planes.front(), &planes.back());
    planes.remove_if([](const ImagePlaneDesc& plane) { return plane.getNumComponents() == 0; });
    return planes;
}

// Never empty: without a usable plane in the metadata it falls back to RGBA.
PlaneList clipPlanes(const EffectInstance& effect, int inputNb) {
    const PlaneList planes = metadataPlanes(effect, inputNb);
    return planes.empty() ? PlaneList{ImagePlaneDesc::getRGBAComponents()} : planes;
}

// Returned by value, for callers that merge further planes into the list.
PlaneList projectPlanes(const EffectInstance& effect) {
    return effect.getApp()->getProject()->getProjectDefaultLayers();
}

/// The same, without a copy.
std::shared_ptr<const PlaneList> sharedProjectPlanes(const EffectInstance& effect) {
    return effect.getApp()->getProject()->getProjectDefaultLayersShared();
}

PlaneList userPlanes(const EffectInstance& effect) {
    PlaneList planes;
    effect.getNode()->getUserCreatedComponents(&planes);
    return planes;
}

/// A selector that is on the colour plane leaves the choice of channels to the metadata.
bool overridesMetadata(const ImagePlaneDesc& selected) {
    return selected.getNumComponents() > 0 && !selected.isColorPlane();
}

// The first match decides: the mask channel, then a layer picked in the selector, then the
// metadata of the input.
PlaneList planesNeededFromInput(EffectInstance& effect, double time, ViewIdx view, int inputNb) {
    PlaneList available;
    effect.getAvailableLayers(time, view, inputNb, &available);

    ImagePlaneDesc plane;
    if (effect.getMaskChannel(inputNb, available, &plane) != -1 && plane.getNumComponents() > 0) return {plane};
    bool isAll = false;
    // A selector set to all layers names no single plane, so it falls through to the metadata, as
    // does one on the colour plane.
    if (effect.getNode()->getSelectedLayer(inputNb, available, nullptr, &isAll, &plane) && !isAll &&
        overridesMetadata(plane)) {
        return {plane};
    }
    return clipPlanes(effect, inputNb);
}

ComponentsNeeded multiPlanarComponents(EffectInstance& effect, double time, ViewIdx view) {
    ComponentsNeeded answer;
    // Set beforehand, so that an override which leaves them alone passes through the requested
    // time and view.
    answer.passThroughTime = time;
    answer.passThroughView = view;
    effect.getComponentsNeededAndProduced(time, view, &answer.neededComponents, &answer.passThroughTime,
                                          &answer.passThroughView, &answer.passThroughInputNb);

    // The [] creates the output entry if the plug-in gave none; getAvailableLayers relies on it
    // being there.
    PlaneList& produced = answer.neededComponents[-1];
    // Uses metadataPlanes and not clipPlanes, so no RGBA is added for an effect whose metadata
    // names no plane.
    PlaneList fromMetadata = metadataPlanes(effect, -1);
    fromMetadata.reverse();
    mergePlanes(fromMetadata, produced);

    if (effect.isPassThroughForNonRenderedPlanes() != ePassThroughBlockNonRenderedPlanes &&
        answer.passThroughInputNb != -1) {
        effect.getAvailableLayers(time, view, answer.passThroughInputNb, &answer.passThroughPlanes);
        // What the effect produces itself must not also be offered as passing through from the
        // input.
        for (const ImagePlaneDesc& plane : produced) removeMatchingPlane(answer.passThroughPlanes, plane);
    }
    const NodePtr node = effect.getNode();
    for (int channel = 0; channel < 4; ++channel) answer.processChannels[channel] = node->getProcessChannel(channel);
    return answer;
}

}  // namespace

ComponentsNeeded EffectInstance::getComponentsNeededDefault(double time, ViewIdx view) {
    const NodePtr node = getNode();
    ComponentsNeeded answer;
    answer.passThroughTime = time;
    answer.passThroughView = view;
    // -1 means that there is no input to pass planes from, and the pass-through list then stays
    // empty.
    answer.passThroughInputNb = node->getPreferredInput();
    if (answer.passThroughInputNb != -1) {
        getAvailableLayers(time, view, answer.passThroughInputNb, &answer.passThroughPlanes);
    }

    PlaneList outputClip = clipPlanes(*this, -1);
    // The selector can choose among what passes through, the effect's own output, the project's
    // layers and the user's layers, gathered in that order.
    PlaneList choices = answer.passThroughPlanes;
    choices.insert(choices.end(), outputClip.begin(), outputClip.end());
    mergePlanes(*sharedProjectPlanes(*this), choices);
    mergePlanes(userPlanes(*this), choices);

    ImagePlaneDesc selected;
    // This call also fills processChannels and processAllLayers, so it matters even when the
    // selected plane is not used below.
    const bool hasSelector =
        node->getSelectedLayer(-1, choices, &answer.processChannels, &answer.processAllLayers, &selected);
    // A selector on a motion plane makes that plane the only output; one on the colour plane
    // leaves the metadata's choice, so an RGBA output stays RGBA.
    answer.neededComponents[-1] =
        hasSelector && overridesMetadata(selected) ? PlaneList{selected} : std::move(outputClip);

    // Each input is asked what it offers, which has it work out its own needs in turn, so the
    // question travels up the graph.
    for (int i = 0; i < getNInputs(); ++i) answer.neededComponents[i] = planesNeededFromInput(*this, time, view, i);
    return answer;
}

// The answer for a multi-planar effect that does not override this. The pass-through planes are
// dropped, as multiPlanarComponents collects them itself.
void EffectInstance::getComponentsNeededAndProduced(double time, ViewIdx view, NeededComponentsMap* planes,
                                                    double* passThroughTime, ViewIdx* passThroughView,
                                                    int* passThroughInputNb) {
    ComponentsNeeded answer = getComponentsNeededDefault(time, view);
    *planes = std::move(answer.neededComponents);
    *passThroughTime = answer.passThroughTime;
    *passThroughView = answer.passThroughView;
    *passThroughInputNb = answer.passThroughInputNb;
}

// The answer is cached by hash, time and view, and a hit returns before any action is opened. The
// stored object is const because callers share it.
ComponentsNeededPtr EffectInstance::getComponentsNeededAndProduced_public(std::uint64_t hash, double time,
                                                                          ViewIdx view) {
    if (const auto known = _imp->actionsCache->getComponentsNeededResults(hash, time, view)) return *known;

    const ActionScope action(*this);
    const auto answer = std::make_shared<const ComponentsNeeded>(
        isMultiPlanar() ? multiPlanarComponents(*this, time, view) : getComponentsNeededDefault(time, view));
    return _imp->actionsCache->setComponentsNeededResults(hash, time, view, answer);
}

void EffectInstance::getAvailableLayers(double time, ViewIdx view, int inputNb, PlaneList* layers) {
    // A negative index means the effect itself. An input that is not connected adds nothing to the
    // list.
    const EffectInstancePtr source = inputNb < 0 ? shared_from_this() : getInput(inputNb);
    if (!source) return;

    const ComponentsNeededPtr answer =
        source->getComponentsNeededAndProduced_public(source->getRenderHash(), time, view);
    // Copied because the cached answer is shared, while the splice below takes planes out of the
    // list.
    PlaneList offered = answer->passThroughPlanes;
    mergePlanes(answer->neededComponents.at(-1), offered);

    const auto color = findFirstColorPlane(offered);
    // Noted before the splice, after which the iterator points into layers and can no longer be
    // compared with the end of offered.
    const bool hasColor = color != offered.end();
    // Puts colour first and removes it from offered, so the later merge does not meet it again.
    if (hasColor) layers->splice(layers->begin(), offered, color);

    if (inputNb == -1) {
        // The project's default layers, less their colour plane when the source offers one.
        const std::shared_ptr<const PlaneList> defaults = sharedProjectPlanes(*this);
        // Without a colour plane in the source this is the end iterator, and no default is
        // skipped. If the source offers RGBA, and the defaults are colour and motion, only motion
        // is merged.
        const auto defaultColor = hasColor ? findFirstColorPlane(*defaults) : defaults->end();
        for (auto plane = defaults->begin(); plane != defaults->end(); ++plane) {
            if (plane != defaultColor) mergePlane(*plane, *layers);
        }
    }
    mergePlanes(offered, *layers);
    mergePlanes(userPlanes(*this), *layers);
}

// The reference points into data of the calling thread, and a later call on that thread may change
// the list behind it.
const std::vector<std::string>& EffectInstance::getUserPlanes() const {
    PlaneList planes = projectPlanes(*this);
    mergePlanes(userPlanes(*this), planes);

    std::vector<std::string> current;
    for (const ImagePlaneDesc& plane : planes) current.push_back(ImagePlaneDesc::mapPlaneToOFXPlaneString(plane));
    // Plug-ins read the names one by one and keep them: those handed out stay while the list stays the same.
    std::vector<std::string>& names = _imp->tlsData->getOrCreateTLSData()->userPlaneStrings;
    if (names != current) names = std::move(current);
    return names;
}

// This query and those below are passed straight to the node, so the effect must have one.
bool EffectInstance::isSupportedComponent(int inputNb, const ImagePlaneDesc& plane) const {
    return getNode()->isSupportedComponent(inputNb, plane);
}

ImagePlaneDesc EffectInstance::findClosestSupportedComponents(int inputNb, const ImagePlaneDesc& plane) const {
    return getNode()->findClosestSupportedComponents(inputNb, plane);
}

bool EffectInstance::isSupportedBitDepth(ImageBitDepthEnum depth) const {
    return getNode()->isSupportedBitDepth(depth);
}

ImageBitDepthEnum EffectInstance::getBestSupportedBitDepth() const {
    return getNode()->getBestSupportedBitDepth();
}

bool EffectInstance::isMaskEnabled(int inputNb) const {
    return getNode()->isMaskEnabled(inputNb);
}

// A result of -1 stands for no mask channel, which is how planesNeededFromInput reads it.
int EffectInstance::getMaskChannel(int inputNb, const PlaneList& availableLayers, ImagePlaneDesc* maskLayer) const {
    return getNode()->getMaskChannel(inputNb, availableLayers, maskLayer);
}

}  // namespace Ombrix
