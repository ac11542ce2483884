#pragma once

#include <QColor>

namespace Ombrix {

/// The colours of the preferences that widgets paint with; each is read at the moment of asking. Without
/// preferences (no application), a fixed neutral colour.
enum class PreferenceColor { Raised, Interpolated, Keyframe, Expression, Text, AlteredText, Selection };

QColor preferenceColor(PreferenceColor which);

}  // namespace Ombrix
