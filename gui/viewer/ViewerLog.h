#pragma once

#include <QString>

namespace Ombrix {

/// Writes a message of the viewer to the application's error log (and to standard error). Any thread.
void viewerLog(const QString& message);

}  // namespace Ombrix
