// The operations of Project on its file, its auto-saves and its lock file.

#include <QDir>

#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"
#include "engine/app/Version.h"
#include "engine/base/threading/HandOver.h"
#include "engine/base/system/StandardPaths.h"
#include "engine/knobs/types/KnobString.h"
#include "engine/project/AutoSaveLocks.h"
#include "engine/project/AutoSaver.h"
#include "engine/project/Project.h"
#include "engine/project/ProjectFileState.h"
#include "engine/project/ProjectFiles.h"
#include "engine/project/ProjectKnobs.h"
#include "engine/project/ProjectLoader.h"
#include "engine/project/ProjectSaver.h"

namespace Ombrix {

namespace {

/// Marks the copy of a project that a render in another process reads.
constexpr char kRenderCopyMark[] = "RENDER_SAVE";

}  // namespace

bool Project::loadProject(const QString& path, const QString& name, bool isUntitledAutosave,
                          bool attemptToLoadAutosave) {
    return ProjectLoader(*this, path, name).load(isUntitledAutosave, attemptToLoadAutosave);
}

bool Project::saveProject(const QString& path, const QString& name, QString* newFilePath) {
    return saveProject_imp(path, name, false, true, newFilePath);
}

// A false result covers a failed save as well as one refused because a load or another save is
// under way. The path handed back can differ from the one asked for, as the callback run before
// saving may redirect it; it is empty on failure, overwriting what the caller had there.
bool Project::saveProject_imp(const QString& path, const QString& name, bool autoSave, bool updateProjectProperties,
                              QString* newFilePath) {
    const QString written = ProjectSaver(*this).save(path, name, autoSave, updateProjectProperties);
    if (newFilePath) *newFilePath = written;
    return !written.isEmpty();
}

QString Project::getProjectFilename() const { return QString::fromStdString(_settings->projectName->getValue()); }

QString Project::getProjectPath() const { return QString::fromStdString(_settings->projectPath->getValue()); }

// The lock file's path is derived from these two knobs. The old lock must therefore be removed
// before this call and the new one created after it, as ProjectSaver::becomeFile does.
void Project::setFile(const QString& path, const QString& name) {
    _settings->projectName->setValue(name.toStdString());
    _settings->projectPath->setValue(path.toStdString());
}

bool Project::hasProjectBeenSavedByUser() const { return _file->savedByUser; }

bool Project::isSaveUpToDate() const { return _file->upToDate; }

qint64 Project::getProjectCreationTime() const { return _file->creationTime; }

// May be called from any thread that changes the project. The project is marked as out of date
// first, so that this holds even where the checks below decide against an auto-save.
void Project::triggerAutoSave() {
    if (_loading || _closing) return;
    _file->upToDate = false;

    const SettingsPtr preferences = appPTR->getCurrentSettings();
    if (isBackground() || !appPTR->isLoaded()) return;
    if (!hasProjectBeenSavedByUser() && !preferences->isAutoSaveEnabledForUnsavedProjects()) return;
    // The timer belongs to this object's thread, so scheduling is passed on to it; the delay is
    // read here, on the caller's side.
    QMetaObject::invokeMethod(
        this, handOver([this, delay = preferences->getAutoSaveDelayMS()] { _autoSaver->schedule(delay); }));
}

// Saves at once instead of through the idle timer. As the project's properties are updated, the
// file written becomes the last auto-save and replaces the record of the previous one.
void Project::autoSave() {
    if (!isBackground()) saveProject_imp(getProjectPath(), getProjectFilename(), true, true);
}

QString Project::getLastAutoSaveFilePath() const { return _file->lastAutoSavePath(); }

// Waits for the worker first: a write still under way could otherwise put the file back after its
// removal.
void Project::removeLastAutosave() {
    _autoSaver->finishWriting();
    if (hasEverAutoSaved()) AutoSaveLocks::removeAutoSave(getLastAutoSaveFilePath());
    if (getProjectPath().isEmpty()) return;
    // The auto-save under the project's own name may be that of another program that has the project open.
    const QString besideProject = absoluteDirectory(getProjectPath()) + getProjectFilename() + kAutoSaveSuffix;
    // Acquiring the lock fails while another process holds it, and the file is then left to that
    // process.
    if (QFileInfo::exists(besideProject) && AutoSaveLocks::acquire(besideProject))
        AutoSaveLocks::removeAutoSave(besideProject);
}

QString Project::autoSavesDir() {
    return StandardPaths::writableLocation(StandardPaths::eStandardLocationData) + "/Autosaves";
}

// Auto-saves are recognised by the project extension standing inside the name with a dot after it,
// so a project that simply ends in the extension is left alone. Copies made for a render are
// skipped, since the rendering process may still have to read them.
void Project::clearAutoSavesDir() {
    QDir directory(autoSavesDir());
    const QString autoSaveMark = QString(".%1.").arg(kProjectFileExtension);
    for (const QString& entry : directory.entryList(QDir::Files)) {
        if (!entry.contains(autoSaveMark) || entry.contains(kRenderCopyMark)) continue;
        // The auto-save of a project that another process still has open is that process's to remove.
        const QString path = directory.filePath(entry);
        if (AutoSaveLocks::acquire(path)) AutoSaveLocks::removeAutoSave(path);
    }
}

// Looks only beside a project file that exists. On success the name comes without its directory,
// and the auto-save stays claimed for this process; otherwise autoSaveFileName is not touched.
bool Project::findAutoSaveForProject(const QString& path, const QString& name, QString* autoSaveFileName) {
    const QDir directory(path);
    if (!directory.exists(name)) return false;
    for (const QString& entry : directory.entryList(QDir::Files)) {
        // A prefix is compared because a process that found the plain name taken appends a dot and
        // a number to it.
        if (!entry.startsWith(name + kAutoSaveSuffix)) continue;
        // Another program that has the project open still writes this one: it is neither offered nor removed here.
        if (!AutoSaveLocks::acquire(directory.filePath(entry))) continue;
        *autoSaveFileName = entry;
        return true;
    }
    return false;
}

// Empty for a project that was never saved, which makes both creating and removing the lock do
// nothing.
QString Project::getLockAbsoluteFilePath() const {
    const QString directory = getProjectPath();
    return directory.isEmpty() ? QString() : LockFile::pathFor(directory, getProjectFilename());
}

// The author is the one last recorded in the settings, so a save has to update lastAuthor before
// it gets here.
void Project::createLockFile() {
    const QString path = getLockAbsoluteFilePath();
    if (!path.isEmpty()) LockFile::write(path, QString::fromStdString(_settings->lastAuthor->getValue()));
}

void Project::removeLockFile() {
    const QString path = getLockAbsoluteFilePath();
    if (!path.isEmpty()) LockFile::removeIfOurs(path);
}

// The outputs are set only when a lock could be read. A lock that names no host yields a
// translated placeholder, so callers can show the text as it is.
bool Project::getLockFileInfos(const QString& projectPath, const QString& projectName, QString* author, QString* date,
                               QString* host, qint64* pid) {
    const std::optional<LockFile> lock = LockFile::read(LockFile::pathFor(projectPath, projectName));
    if (!lock) return false;
    *author = lock->author;
    *date = lock->date;
    *host = lock->host.value_or(tr("unknown host"));
    *pid = lock->pid;
    return true;
}

}  // namespace Ombrix
