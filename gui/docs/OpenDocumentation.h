#pragma once

#include <QString>

class QUrl;

namespace Ombrix {

/// The online documentation, for when the program's own server is not chosen or does not listen.
extern const char* const kOnlineDocumentation;

/// Where help goes, as the preferences choose: 0 the program's own documentation server, 1 online, 2 nowhere (the
/// caller shows what it has). The program's own server falls back to online while it does not listen. `port` takes
/// the server's port, 0 when it does not listen.
int documentationSource(int* port);

/// Opens `url` in the desktop's web browser. When none could be started the user is told, in an error dialog that
/// names the address, so that it can be opened by hand: false then.
bool openInBrowser(const QUrl& url);

/// Opens `page` of the chosen documentation in the browser: "" for the index, or the server's page such as
/// "_prefs.html" (the online documentation opens at its index). With no documentation chosen, says so in a dialog.
void openDocumentation(const QString& page);

}  // namespace Ombrix
