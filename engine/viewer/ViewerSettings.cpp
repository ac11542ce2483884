/*
 * Guards a viewer's display values, pause flags and forced refresh flags with three mutexes,
 * handing out copies, and turns a zoom into a mipmap level.
 */
#include "engine/viewer/ViewerSettings.h"

#include <cmath>

namespace Ombrix {

ViewerDisplayValues ViewerSettings::values() const {
    const std::lock_guard lock(_mutex);
    return _values;
}

std::shared_ptr<const GammaLookup> ViewerSettings::gammaLookup(double gamma) {
    const std::lock_guard lock(_mutex);
    // A table for any other gamma goes to the caller alone; storing it would pair `_values.gamma`
    // with the wrong table.
    if (_values.gamma != gamma) return makeGammaLookup(gamma);
    if (!_values.gammaLookup) _values.gammaLookup = makeGammaLookup(gamma);
    return _values.gammaLookup;
}

PartialUpdateValues ViewerSettings::partialUpdates() const {
    const std::lock_guard lock(_mutex);
    return _partial;
}

bool ViewerSettings::isPaused(int textureIndex) const {
    const std::lock_guard lock(_pausedMutex);
    return _paused.at(textureIndex);
}

void ViewerSettings::setPaused(bool paused, bool allInputs) {
    const std::lock_guard lock(_pausedMutex);
    _paused[0] = paused;
    if (allInputs) _paused[1] = paused;
}

void ViewerSettings::forceFullComputation() {
    const std::lock_guard lock(_forceRenderMutex);
    _forceRender = {true, true};
}

bool ViewerSettings::takeForceRender(int textureIndex) {
    const std::lock_guard lock(_forceRenderMutex);
    return std::exchange(_forceRender.at(textureIndex), false);
}

unsigned mipMapLevelFromZoomFactor(double zoom) {
    // The negated test also sends NaN to level 0.
    if (!(zoom < 1.) || zoom <= 0.) return 0;
    // A zoom of 0.3 has a log2 near -1.74, which rounds up to -1 and gives level 1; 0.25 gives 2.
    return static_cast<unsigned>(-std::ceil(std::log2(zoom)));
}

}  // namespace Ombrix
