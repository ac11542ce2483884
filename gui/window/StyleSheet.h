#pragma once

#include <QColor>
#include <QString>
#include <array>

namespace Ombrix {

/// A colour component in [0, 1] as 0 to 255: clamped, then rounded in single precision.
int colorComponentTo8Bit(double value);
/// "rgb(r,g,b)".
QString styleSheetColor(double r, double g, double b);
/// The eleven colours of the style sheet, in placeholder order, from the preferences.
std::array<QString, 11> styleSheetColorsFromPreferences();
/// The font header and the template, the placeholders filled by successive arg() calls in order.
QString fillStyleSheet(const QString& fontFamily, int fontSize, const QString& templateText,
                       const std::array<QString, 11>& colors);
/// Makes the window room's resources (style sheet template, about texts) available.
void initWindowResources();

}  // namespace Ombrix
