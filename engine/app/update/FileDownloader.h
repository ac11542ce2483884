#pragma once

#include <QByteArray>
#include <QUrl>
#include <chrono>
#include <optional>

namespace Ombrix {

struct DownloadLimits {
    /// Without any data.
    std::chrono::milliseconds idleTime{5000};
    std::chrono::milliseconds totalTime{15000};
    qint64 bytes = 64 * 1024;
};

/// Fetches a small file past any cache, running an event loop meanwhile. Nothing when the request fails or goes
/// beyond a limit.
std::optional<QByteArray> downloadFile(const QUrl& url, const DownloadLimits& limits = {});

}  // namespace Ombrix
