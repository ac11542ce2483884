/*
 * Searches, merges and compares lists of planes, where one colour plane counts as a match for
 * another. Removal and merging go through the same search, so they agree on what a match is. The
 * comparisons at the end do not use that rule: they go by order, identifiers, labels and channels.
 */
#include "engine/effect/PlaneLists.h"

#include <algorithm>

namespace Ombrix {

namespace {

bool isColor(const ImagePlaneDesc& plane) {
    return plane.isColorPlane();
}

}  // namespace

PlaneList::const_iterator findMatchingPlane(const PlaneList& planes, const ImagePlaneDesc& plane) {
    if (!plane.isColorPlane()) return std::find(planes.begin(), planes.end(), plane);
    const auto last = std::find_if(planes.rbegin(), planes.rend(), isColor);
    // The base of a reverse iterator lies one past the element it refers to, hence the step back:
    // in {colour, X, colour, Y} the base is at Y and the result is the second colour plane.
    return last == planes.rend() ? planes.end() : std::prev(last.base());
}

PlaneList::const_iterator findFirstColorPlane(const PlaneList& planes) {
    return std::find_if(planes.begin(), planes.end(), isColor);
}

void removeMatchingPlane(PlaneList& planes, const ImagePlaneDesc& plane) {
    if (const auto match = findMatchingPlane(planes, plane); match != planes.end()) planes.erase(match);
}

// Merging a colour plane into {colour, X} gives {X, colour}, the last one with the new value.
void mergePlane(const ImagePlaneDesc& plane, PlaneList& destination) {
    // A match moves to the end and takes the plane's value, in the storage it has.
    if (const auto match = findMatchingPlane(destination, plane); match != destination.end()) {
        destination.splice(destination.end(), destination, match);
        destination.back() = plane;
    } else {
        destination.push_back(plane);
    }
}

void mergePlanes(const PlaneList& source, PlaneList& destination) {
    for (const ImagePlaneDesc& plane : source) mergePlane(plane, destination);
}

bool samePlanes(const PlaneList& a, const PlaneList& b) {
    // With both ends given, lists of different lengths compare unequal instead of being read past
    // the shorter one.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const ImagePlaneDesc& x, const ImagePlaneDesc& y) {
        return x.getPlaneID() == y.getPlaneID() && x.getPlaneLabel() == y.getPlaneLabel() &&
               x.getChannelsLabel() == y.getChannelsLabel() && x.getChannels() == y.getChannels();
    });
}

bool sameComponents(const ComponentsNeeded& a, const ComponentsNeeded& b) {
    const auto sameInput = [](const auto& x, const auto& y) {
        return x.first == y.first && samePlanes(x.second, y.second);
    };
    return a.processChannels == b.processChannels && a.processAllLayers == b.processAllLayers &&
           a.passThroughInputNb == b.passThroughInputNb && a.passThroughTime == b.passThroughTime &&
           a.passThroughView == b.passThroughView && samePlanes(a.passThroughPlanes, b.passThroughPlanes) &&
           std::equal(a.neededComponents.begin(), a.neededComponents.end(), b.neededComponents.begin(),
                      b.neededComponents.end(), sameInput);
}

}  // namespace Ombrix
