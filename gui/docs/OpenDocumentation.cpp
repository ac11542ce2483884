/*
 * Sends the user to the documentation that the settings choose. The entry point asks for the
 * source and the server's port together, then either builds an address for the desktop's browser
 * or shows a dialog.
 */
#include "gui/docs/OpenDocumentation.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>

#include "engine/app/AppManager.h"
#include "engine/app/Dialogs.h"
#include "engine/app/Settings.h"
#include "gui/app/services/GuiManagerServices.h"

namespace Ombrix {

const char* const kOnlineDocumentation = "https://ombrix.org/documentation";

int documentationSource(int* port) {
    // Without a manager that offers the GUI services the cast gives null, and the port becomes 0,
    // which reads as not listening.
    const auto* services = dynamic_cast<GuiManagerServices*>(appPTR);
    *port = services ? services->getDocumentationServerPort() : 0;
    const Settings* settings = appPTR ? appPTR->getCurrentSettings().get() : nullptr;
    const int source = settings ? settings->getDocumentationSource() : 1;
    // Only source 0 depends on the port: 0 with port 0 becomes 1, while 2 with port 0 stays 2.
    return source == 0 && *port == 0 ? 1 : source;
}

bool openInBrowser(const QUrl& url) {
    if (QDesktopServices::openUrl(url)) return true;
    Dialogs::errorDialog(QCoreApplication::translate("Gui", "Web browser").toStdString(),
                         QCoreApplication::translate("Gui", "No web browser could be started to show %1.")
                             .arg(url.toString())
                             .toStdString(),
                         false);
    return false;
}

void openDocumentation(const QString& page) {
    int port = 0;
    switch (documentationSource(&port)) {
        case 0:
            // The port is filled in before the page is appended, so a percent sign in the page is
            // not taken for a placeholder.
            openInBrowser(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port) + page));
            break;
        case 1:
            openInBrowser(QUrl(QString::fromLatin1(kOnlineDocumentation)));
            break;
        case 2:
            Dialogs::informationDialog(
                QCoreApplication::translate("Gui", "Missing documentation").toStdString(),
                QCoreApplication::translate("Gui", "Missing documentation, please go to settings and select "
                                                   "local or online documentation source.")
                    .toStdString(),
                true);
            break;
        default:
            break;
    }
}

}  // namespace Ombrix
