#pragma once

#include <QUrl>

/// Differences between the platforms that Qt leaves to the caller.
namespace Ombrix::QtCompat {

/// A URL of a dropped or chosen file, as a URL whose local file is the file's path. Some desktops hand out
/// references to files instead of their paths; the ones this program runs on hand out paths, so every URL comes
/// back as it was given. Any thread.
QUrl toLocalFileUrlFixed(const QUrl& url);

}  // namespace Ombrix::QtCompat
