#pragma once

class QEvent;
class QWidget;

namespace Ombrix {

/// Called by a widget that paints straight to the screen (the viewer, the time line) once it has handled `event`.
/// Such a widget takes its update requests itself, yet asking for one marks the whole window as having one on its
/// way: the window's views that are drawn off screen and composed into it (the curve view, the histogram, a
/// parameter's interact) then ask for none when they change, and keep their old picture until something else
/// repaints the window. After an update request of its own, the window is asked for one too, which draws whatever
/// waits and clears that mark.
void passUpdateRequestToWindow(QWidget* onScreen, const QEvent* event);

}  // namespace Ombrix
