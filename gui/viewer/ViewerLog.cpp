/*
 * Prints each message through Qt's warning stream, then adds it, stamped with the current time, to
 * the application's error log if the application object exists.
 */
#include "gui/viewer/ViewerLog.h"

#include <QDateTime>
#include <QDebug>

#include "engine/app/AppManager.h"

namespace Ombrix {

void viewerLog(const QString& message) {
    qWarning().noquote() << "Viewer:" << message;
    if (appPTR) appPTR->writeToErrorLog_mt_safe(QStringLiteral("Viewer"), QDateTime::currentDateTime(), message);
}

}  // namespace Ombrix
