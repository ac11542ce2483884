/*
 * Matches what is asked for, planes and bit depths, with what a node accepts. Accepted planes are
 * kept per input and reached through withAcceptedPlanes(); depths are one list for the whole node,
 * filled by refreshAcceptedBitDepths(), which has to run before the depth queries can find
 * anything. An exact match is not required: the "closest" methods settle on a substitute.
 */
#include <algorithm>

#include "engine/effect/EffectInstance.h"
#include "engine/node/NodeImplementation.h"

namespace Ombrix {

bool Node::isSupportedComponent(int inputNb, const ImagePlaneDesc& comp) const {
    return _imp->inputs.withAcceptedPlanes(inputNb, [&](const PlaneList& planes) {
        return std::find(planes.begin(), planes.end(), comp) != planes.end();
    });
}

bool Node::isInputOnlyAlpha(int inputNb) const {
    // A negative input number is turned down before the planes are looked up.
    return inputNb >= 0 && _imp->inputs.withAcceptedPlanes(inputNb, [](const PlaneList& planes) {
        return planes.size() == 1 && planes.front().getNumComponents() == 1;
    });
}

ImagePlaneDesc Node::findClosestSupportedComponents(int inputNb, const ImagePlaneDesc& comp) const {
    const EffectInstancePtr effect = getEffectInstance();
    const bool multiPlanar = effect && effect->isMultiPlanar();
    return _imp->inputs.withAcceptedPlanes(
        inputNb, [&](const PlaneList& planes) { return findClosestInList(comp, planes, multiPlanar); });
}

int Node::findClosestSupportedChannelCount(int inputNb, int nComps) const {
    return _imp->inputs.closestChannelCount(inputNb, nComps);
}

// Prefers an equal channel count, then the smallest larger one, then the first in the list.
// Wanting 2 from counts 1, 4, 3 gives 3; wanting 4 from 1, 3 gives 1. An empty list gives the none
// plane.
ImagePlaneDesc Node::findClosestInList(const ImagePlaneDesc& comp, const PlaneList& components, bool multiPlanar) {
    const int wanted = comp.getNumComponents();
    const ImagePlaneDesc* smallestLarger = nullptr;
    for (const ImagePlaneDesc& candidate : components) {
        const int count = candidate.getNumComponents();
        // A multi-planar effect gets the plane asked for, which may be another layer of the same
        // size; others get the plane they listed.
        if (count == wanted) return multiPlanar ? comp : candidate;
        if (count > wanted && (!smallestLarger || count < smallestLarger->getNumComponents()))
            smallestLarger = &candidate;
    }
    if (smallestLarger) return *smallestLarger;
    return components.empty() ? ImagePlaneDesc::getNoneComponents() : components.front();
}

void Node::refreshAcceptedBitDepths() {
    if (const EffectInstancePtr effect = getEffectInstance()) effect->addSupportedBitDepth(&_imp->capabilities.depths);
}

bool Node::isSupportedBitDepth(ImageBitDepthEnum depth) const {
    const std::list<ImageBitDepthEnum>& depths = _imp->capabilities.depths;
    return std::find(depths.begin(), depths.end(), depth) != depths.end();
}

ImageBitDepthEnum Node::getClosestSupportedBitDepth(ImageBitDepthEnum depth) const {
    // An effect that lists float first gets float, even when it also takes the depth asked for.
    for (const ImageBitDepthEnum supported : _imp->capabilities.depths) {
        // Asked for byte, the list "float, byte" gives float, while "byte, float" gives byte.
        if (supported == depth || supported == eImageBitDepthFloat) return supported;
    }
    // Reached only when the list has neither `depth` nor float, so the result is short, byte or
    // none.
    return getBestSupportedBitDepth();
}

ImageBitDepthEnum Node::getBestSupportedBitDepth() const {
    // Goes from the most precise depth to the least; the order of the effect's own list plays no
    // part.
    for (const ImageBitDepthEnum depth : {eImageBitDepthFloat, eImageBitDepthShort, eImageBitDepthByte}) {
        if (isSupportedBitDepth(depth)) return depth;
    }
    return eImageBitDepthNone;
}

bool Node::usesAlpha0ToConvertFromRGBToRGBA() const {
    return _imp->capabilities.alpha0ForRGBToRGBA;
}

void Node::setUseAlpha0ToConvertFromRGBToRGBA(bool use) {
    _imp->capabilities.alpha0ForRGBToRGBA = use;
}

}  // namespace Ombrix
