/*
 * Small lookups in Qt's resources, the primary screen and the shortcut registry, with a neutral
 * answer when the screen or the registry is absent.
 */
#include "gui/panes/PaneIcons.h"

#include <QGuiApplication>
#include <QScreen>

#include "gui/shortcuts/ShortcutRegistry.h"

namespace Ombrix {

QIcon paneIcon(const char* image) {
    return QIcon(QStringLiteral(":/Resources/Images/") + QLatin1String(image));
}

double logicalDpiRatioX() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // A screen at 96 logical dots per inch gives about 1.33; without a screen the ratio is 1.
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
