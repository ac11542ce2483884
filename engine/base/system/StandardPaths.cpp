/*
 * Translates the program's own folder names into Qt's through a table, then lets Qt find the path.
 * The table and the enumeration must keep the same order, since the value is the index.
 */
#include "engine/base/system/StandardPaths.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <iterator>

namespace Ombrix {
namespace {

/// Indexed by StandardLocationEnum.
constexpr QStandardPaths::StandardLocation kPlatformLocations[] = {
    QStandardPaths::DesktopLocation,      QStandardPaths::DocumentsLocation,     QStandardPaths::FontsLocation,
    QStandardPaths::ApplicationsLocation, QStandardPaths::MusicLocation,         QStandardPaths::MoviesLocation,
    QStandardPaths::PicturesLocation,     QStandardPaths::TempLocation,          QStandardPaths::HomeLocation,
    QStandardPaths::GenericDataLocation,  QStandardPaths::GenericCacheLocation,  QStandardPaths::GenericDataLocation,
    QStandardPaths::GenericDataLocation,  QStandardPaths::GenericConfigLocation, QStandardPaths::DownloadLocation,
    QStandardPaths::GenericCacheLocation,
};

}  // namespace

QString StandardPaths::writableLocation(StandardLocationEnum location) {
    // A value past the table's end gets the desktop folder instead of reading beyond the array.
    if (location >= std::size(kPlatformLocations)) location = eStandardLocationDesktop;
    QString path = QStandardPaths::writableLocation(kPlatformLocations[location]);
    // Qt's generic locations, used for these two, carry no application names, so they are added
    // here.
    if (location == eStandardLocationData || location == eStandardLocationCache) appendOrganizationAndApp(path);
    return path;
}

void StandardPaths::appendOrganizationAndApp(QString& path) {
    for (const QString& name : {QCoreApplication::organizationName(), QCoreApplication::applicationName()}) {
        // With an empty organisation and the application "App", "/home/u/.cache" becomes
        // "/home/u/.cache/App", without a doubled slash.
        if (!name.isEmpty()) path += '/' + name;
    }
}

}  // namespace Ombrix
