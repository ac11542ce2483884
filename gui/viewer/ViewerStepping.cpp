/*
 * Works out by index arithmetic which layer, view or display channel a step or a menu entry leads
 * to.
 */
#include "gui/viewer/ViewerStepping.h"

#include "engine/base/Enums.h"

namespace Ombrix {

int nextLayerIndex(int active, int count) {
    if (count <= 0) return -1;
    int next = (active + 1) % count;
    if (next < 0) next = 0;
    // From entry 4 of 5 the step wraps to 0 and moves on to 1; a single entry stays at 0.
    if (next == 0 && count > 1) next = 1;
    return next;
}

int previousLayerIndex(int active, int count) {
    if (count <= 0) return -1;
    // From entry 1 of 5 the step starts at 5 and lands on 4.
    const int from = active <= 1 ? count : active;
    return from > 0 ? from - 1 : -1;
}

int previousViewIndex(int current, int count) {
    if (count <= 0) return -1;
    return current <= 0 || current > count ? count - 1 : current - 1;
}

int nextViewIndex(int current, int count) {
    if (count <= 0) return -1;
    return current + 1 >= count || current < 0 ? 0 : current + 1;
}

int displayChannelsOfEntry(int index) {
    static const DisplayChannelsEnum channels[7] = {eDisplayChannelsY, eDisplayChannelsRGB, eDisplayChannelsR,
                                                    eDisplayChannelsG, eDisplayChannelsB,   eDisplayChannelsA,
                                                    eDisplayChannelsMatte};
    return index >= 0 && index < 7 ? channels[index] : eDisplayChannelsRGB;
}

}  // namespace Ombrix
