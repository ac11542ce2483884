#pragma once

#include <QColor>
#include <QFont>

class QWidget;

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

/// The font of the script editors: `family` at `pointSize` when the system has that family, else a fixed-pitch font
/// of that size, so that code keeps its columns. The preference keeps its value either way.
QFont codeFont(const QString& family, int pointSize);
/// Gives `editor` the font, in a style sheet of its own: the program's style sheet sets every widget's font, which a
/// plain QWidget::setFont() does not outweigh.
void setCodeFont(QWidget* editor, const QFont& font);

/// Whether a widget may take the keyboard focus on mouse-over: not while a text field, or a combo box that takes
/// typing, has it.
bool isFocusStealingPossible();

}  // namespace Ombrix
