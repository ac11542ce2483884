#pragma once

namespace Ombrix {

class OverlaySupport;
class TrackerNodeInteract;

/// Draws the tracker's overlay in `viewport` at `time`: every track of the node, in track order, an unselected one
/// as a cross at its centre and a selected one with its trajectory, pattern, search window, handles and label; then
/// the magnification window and keyframe strip of the magnified track, when that track was drawn in full; then the
/// add-track cursor in add-track mode. The handles that the pointer hovers or drags are green.
///
/// Main thread, with the viewer's OpenGL context current and its matrices mapping canonical coordinates onto the
/// viewport. Immediate-mode drawing needs a compatibility-profile context: in a core-profile one nothing is drawn.
/// All OpenGL state is restored on return.
void drawTrackerOverlay(const TrackerNodeInteract& interact, double time, OverlaySupport& viewport);

/// Whether the current OpenGL context can draw in immediate mode.
bool canDrawImmediateMode();

}  // namespace Ombrix
