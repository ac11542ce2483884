#pragma once

#include <QString>
#include <QStringList>

namespace Scripting {

class App;
class AppSettings;

/// The scripts' entry point to the process: versions, the platform, the open projects, the plug-ins, the
/// preferences and the project callbacks. Holds nothing; handles returned are new and owned by the caller.
class PyCoreApplication {
public:
    PyCoreApplication() = default;
    virtual ~PyCoreApplication() = default;

    /// Every registered plug-in identifier, in ascending order.
    QStringList getPluginIDs() const;
    /// Those that contain `filter`, whatever the case.
    QStringList getPluginIDs(const QString& filter) const;
    int getNumInstances() const;
    /// Null when no instance has that ID.
    App* getInstance(int idx) const;
    App* getActiveInstance() const;
    AppSettings* getSettings() const;
    /// The directories searched for Python plug-ins.
    QStringList getOmbrixPath() const;
    void appendToOmbrixPath(const QString& path);
    /// Names the Python function, of one argument `app`, called after a project is created or loaded.
    void setOnProjectCreatedCallback(const QString& pythonFunctionName);
    void setOnProjectLoadedCallback(const QString& pythonFunctionName);

    QString getOmbrixVersionString() const;
    int getOmbrixVersionMajor() const;
    int getOmbrixVersionMinor() const;
    int getOmbrixVersionRevision() const;
    /// major × 10000 + minor × 100 + revision.
    int getOmbrixVersionEncoded() const;
    QString getOmbrixDevelopmentStatus() const;
    int getBuildNumber() const;
    int getNumCpus() const;
    bool isBackground() const;
    bool is64Bit() const;
    bool isLinux() const;
    bool isMacOSX() const;
    bool isUnix() const;
    bool isWindows() const;
};

}  // namespace Scripting
