// Spreading the rows of a render over the host's threads.
#pragma once

#include <functional>

namespace fx {

class ImageEffect;

/// Calls `work(y1, y2)` on disjoint bands of rows that together cover [y1, y2), on the host's threads; the calling
/// thread finishes what the host's threads leave, and does all the work when the host serves no thread suite. Returns
/// when every band is done. The first exception from `work` is rethrown here. With an effect, each band first polls for
/// an abort, and once aborted no band starts and Aborted is thrown.
void forEachRowBand(const ImageEffect* effect, int y1, int y2, const std::function<void(int y1, int y2)>& work);

}  // namespace fx
