#pragma once

#include <QColor>

namespace Ombrix {

class Settings;

/// The preferences that the small widgets read, with their defaults while no application runs (as in a widget
/// test). Main thread.
const Settings* currentSettings();
bool cursorPositionAwareFields();
bool renderOnEditingFinishedOnly();
bool autoProxyScrubbing();
QColor preferenceTextColor();
QColor preferenceAltTextColor();
QColor preferenceSliderColor();
QColor preferenceSelectionColor();

/// Whether a widget may take the keyboard focus on mouse-over: not while a text field has it.
bool isFocusStealingPossible();

}  // namespace Ombrix
