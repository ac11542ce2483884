/*
 * Downloads over a local event loop that ends on completion, on too much data or when the total
 * time is up; the state of the reply afterwards tells which it was.
 */
#include "engine/app/update/FileDownloader.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

namespace Ombrix {

std::optional<QByteArray> downloadFile(const QUrl& url, const DownloadLimits& limits) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(static_cast<int>(limits.idleTime.count()));

    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        // Nothing is read before the end, so bytesAvailable() is all that has arrived. Exactly
        // 65536 bytes pass the default limit, 65537 don't.
        if (reply->bytesAvailable() > limits.bytes) loop.quit();
    });
    QTimer::singleShot(limits.totalTime, &loop, &QEventLoop::quit);
    loop.exec();

    if (!reply->isFinished() || reply->error() != QNetworkReply::NoError || reply->bytesAvailable() > limits.bytes) {
        reply->abort();
        return {};
    }
    return reply->readAll();
}

}  // namespace Ombrix
