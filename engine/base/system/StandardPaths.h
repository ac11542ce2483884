#pragma once

#include <QString>

namespace Ombrix {

/// The user's standard folders, after the XDG conventions.
class StandardPaths {
public:
    enum StandardLocationEnum {
        eStandardLocationDesktop,
        eStandardLocationDocuments,
        eStandardLocationFonts,
        eStandardLocationApplications,
        eStandardLocationMusic,
        eStandardLocationMovies,
        eStandardLocationPictures,
        eStandardLocationTemp,
        eStandardLocationHome,
        eStandardLocationData,
        eStandardLocationCache,
        eStandardLocationGenericData,
        eStandardLocationRuntime,
        eStandardLocationConfig,
        eStandardLocationDownload,
        eStandardLocationGenericCache,
    };

    /// An absolute path, which may not exist yet. The data and cache folders end with the organisation's and the
    /// application's names.
    static QString writableLocation(StandardLocationEnum location);

    /// Appends the application object's two names as folders, each unless it is empty.
    static void appendOrganizationAndApp(QString& path);
};

}  // namespace Ombrix
