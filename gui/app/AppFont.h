#pragma once

#include <QString>

class QSettings;

namespace Ombrix {

/// The interface font of the program.
struct AppFont {
    QString family;
    int pointSize = 11;
};

/// From the settings store: `defaultFamily` unless a store written by a version above 1 names its "systemFont", and
/// the stored "fontSize" (11 without one, or when it is not a positive number).
AppFont chooseAppFont(const QSettings& store, const QString& defaultFamily);

/// Dots per inch to the ratio with 72, by which fixed widget sizes are scaled.
double dpiRatio(int dotsPerInch);

}  // namespace Ombrix
