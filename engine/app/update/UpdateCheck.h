#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "engine/app/update/FileDownloader.h"

namespace Ombrix {

/// The notice, in HTML, for the contents of a version file; nothing unless it announces a newer version than this one.
std::optional<QString> updateNotice(const QByteArray& versionFile, const QString& downloadPage);

/// Fetches the version file of `server`, a host with an optional port, and shows its notice if there is one. A failure
/// shows nothing.
void checkForUpdates(const QString& server, const QString& downloadPage, const DownloadLimits& limits = {});

}  // namespace Ombrix
