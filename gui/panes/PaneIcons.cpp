#include "gui/panes/PaneIcons.h"

#include <QApplication>
#include <QFile>
#include <QScreen>
#include <QStyle>
#include <cstring>

#include "gui/shortcuts/ShortcutRegistry.h"

namespace Ombrix {

QIcon paneIcon(const char* image) {
    const QString path = QStringLiteral(":/Resources/Images/") + QLatin1String(image);
    if (QFile::exists(path)) return QIcon(path);
    struct StandIn {
        const char* image;
        QStyle::StandardPixmap pixmap;
    };
    static const StandIn standIns[] = {
        {"layout.png", QStyle::SP_TitleBarMenuButton},     {"layout_anchor.png", QStyle::SP_DialogYesButton},
        {"maximize.png", QStyle::SP_TitleBarNormalButton}, {"close.png", QStyle::SP_TitleBarCloseButton},
        {"splitVertically.png", QStyle::SP_ToolBarVerticalExtensionButton},
        {"splitHorizontally.png", QStyle::SP_ToolBarHorizontalExtensionButton},
    };
    for (const StandIn& standIn : standIns) {
        if (std::strcmp(standIn.image, image) == 0 && qApp) return qApp->style()->standardIcon(standIn.pixmap);
    }
    return {};
}

double logicalDpiRatioX() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchX() / 72. : 1.;
}

double logicalDpiRatioY() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchY() / 72. : 1.;
}

bool matchesPaneShortcut(const char* actionId, Qt::KeyboardModifiers modifiers, int key) {
    ShortcutRegistry* registry = ShortcutRegistry::current();
    return registry && registry->matchesKeybind("Global", actionId, modifiers, key);
}

}  // namespace Ombrix
