#pragma once

#include <QDateTime>
#include <QString>
#include <atomic>
#include <mutex>

namespace Ombrix {

/// How a project stands towards its file. Any thread.
class ProjectFileState {
public:
    /// The project has a file of its own: the user saved it, or it was loaded from one.
    std::atomic<bool> savedByUser{false};
    /// That file holds every edit.
    std::atomic<bool> upToDate{true};
    /// A setting was changed since the project was created or loaded: a project without a file of its own and
    /// without nodes still holds that work.
    std::atomic<bool> settingsEdited{false};
    /// Milliseconds since the epoch.
    std::atomic<qint64> creationTime{QDateTime::currentMSecsSinceEpoch()};

    /// The last auto-save that was written, or the one that was loaded in place of the file.
    QString lastAutoSavePath() const {
        const std::lock_guard lock(_mutex);
        return _lastAutoSavePath;
    }

    void setLastAutoSavePath(const QString& path) {
        const std::lock_guard lock(_mutex);
        _lastAutoSavePath = path;
    }

    /// The state of a new project.
    void reset() {
        savedByUser = false;
        upToDate = true;
        settingsEdited = false;
        creationTime = QDateTime::currentMSecsSinceEpoch();
        setLastAutoSavePath({});
    }

private:
    mutable std::mutex _mutex;
    QString _lastAutoSavePath;
};

}  // namespace Ombrix
