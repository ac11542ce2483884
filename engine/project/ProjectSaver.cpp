#include "engine/project/ProjectSaver.h"

#include <QDateTime>
#include <QDir>
#include <QScopeGuard>
#include <ostream>
#include <system_error>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/Dialogs.h"
#include "engine/base/system/AtomicFile.h"
#include "engine/cache/Hash64.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/project/AutoSaveLocks.h"
#include "engine/project/AutoSaver.h"
#include "engine/project/PathVariables.h"
#include "engine/project/Project.h"
#include "engine/project/ProjectCallbacks.h"
#include "engine/project/ProjectFileState.h"
#include "engine/project/ProjectFiles.h"
#include "engine/project/ProjectKnobs.h"
#include "engine/serialization/ProjectArchive.h"
#include "engine/serialization/ProjectSerialization.h"

namespace Ombrix {

namespace {

constexpr int kAutoSaveRetryMS = 2000;

/// The folder of a project that has none is the auto-saves directory.
QString autoSaveFolder(const QString& projectDirectory) {
    if (!projectDirectory.isEmpty()) return absoluteDirectory(projectDirectory);
    QDir().mkpath(Project::autoSavesDir());
    return absoluteDirectory(Project::autoSavesDir());
}

/// A project's auto-save is claimed for this process before it is first written, so that other processes never offer
/// or remove it while this one runs. A saved project's auto-save lies beside it under its name; when another program
/// that has the same project open holds that file, this one writes its own beside it. Untitled projects share one
/// folder and one name, so the time and the process tell their auto-saves apart. A project keeps the file of its first
/// auto-save (or of the one it was restored from) for as long as it keeps its name: each auto-save then replaces the
/// last in one step, and a crash at any moment leaves exactly one.
QString autoSavePath(const QString& projectDirectory, const QString& name, const QString& lastAutoSave) {
    const QString path = autoSaveFolder(projectDirectory) + name + kAutoSaveSuffix;
    if (!lastAutoSave.isEmpty()) {
        const QFileInfo last(lastAutoSave);
        if (last.fileName().startsWith(name + kAutoSaveSuffix) &&
            last.absoluteDir() == QDir(autoSaveFolder(projectDirectory)) && AutoSaveLocks::acquire(lastAutoSave))
            return lastAutoSave;
    }
    if (!projectDirectory.isEmpty() && AutoSaveLocks::acquire(path)) return path;
    Hash64 hash;
    hash.append(QDateTime::currentMSecsSinceEpoch());
    hash.append(QCoreApplication::applicationPid());
    hash.computeHash();
    const QString fresh = path + '.' + QString::number(hash.value());
    // Unclaimed only where no lock can be written: the auto-save is still worth writing.
    AutoSaveLocks::acquire(fresh);
    return fresh;
}

void writeProjectFile(const QString& filePath, const std::string& text) {
    const std::string path = filePath.toStdString();
    std::string failure = Project::tr("Failed to open file ").toStdString();
    try {
        AtomicFile file(path);
        failure = "Failed to save to ";
        file.write([&text](std::ostream& stream) { stream << text; });
        file.commit();
    } catch (const std::system_error& error) {
        throw std::runtime_error(failure + path + '\n' + error.code().message());
    }
}

}  // namespace

QString ProjectSaver::save(const QString& path, const QString& name, bool autoSave, bool updateProjectProperties) {
    return runExclusively(!autoSave, [&] {
        if (updateProjectProperties) {
            return autoSave ? saveAutomatically(autoSavePath(path, name, _project.getLastAutoSaveFilePath()))
                            : saveAs(absoluteDirectory(path), name);
        }
        return saveCopy((autoSave ? autoSaveFolder(path) : absoluteDirectory(path)) + name, autoSave);
    });
}

void ProjectSaver::autoSaveWhenIdle() {
    const AppInstancePtr app = _project.getApp();
    if (!app || _project._closing) return;
    if (_project.hasNodeRendering() || app->isShowingDialog()) {
        _project._autoSaver->schedule(kAutoSaveRetryMS);
        return;
    }

    runExclusively(false, [this] {
        const QString filePath =
            autoSavePath(_project.getProjectPath(), _project.getProjectFilename(), _project.getLastAutoSaveFilePath());
        const QString target = redirect(filePath, true);
        const auto write = [target, text = serialize()] {
            try {
                writeProjectFile(target, text);
            } catch (const std::exception&) {
                return false;  // The previous auto-save stays, and the next edit tries again.
            }
            return true;
        };
        _project._autoSaver->writeInBackground(write, [project = &_project, filePath](bool written) {
            if (written) {
                ProjectSaver(*project).recordAutoSave(filePath);
            } else {
                // Nothing was written, say in a folder the user may not write to: the window still shows that
                // its edits are unsaved.
                Q_EMIT project->projectNameChanged(project->getProjectPath() + project->getProjectFilename(), true);
            }
        });
        return target;
    });
}

template <typename Step>
QString ProjectSaver::runExclusively(bool reportFailure, Step step) {
    if (_project._loading || _project._saving.exchange(true)) return {};
    QString written;
    {
        const auto endSaving = qScopeGuard([this] { _project._saving = false; });
        _project._autoSaver->finishWriting();
        try {
            written = step();
        } catch (const std::exception& error) {
            if (reportFailure) {
                Dialogs::errorDialog(Project::tr("Save").toStdString(), error.what());
                // A background run that was asked to save and could not has failed, whatever its script goes on to do.
                if (appPTR) appPTR->markRunFailed();
            }
        }
    }
    // A project saved is worth its cached images too, should this run end without writing their tables.
    if (appPTR) appPTR->saveCaches();
    return written;
}

QString ProjectSaver::saveAs(const QString& directory, const QString& name) {
    const QString target = redirect(directory + name, false);

    Project::PathVariableMap oldVariables;
    _project.getEnvironmentVariables(oldVariables);
    auto pointBack = qScopeGuard([&, oldTable = _project.getEnvVarKnob()->getValue()] {
        // Node paths were re-based only if there was a directory to come from and one to go to.
        const QString oldDirectory = QString::fromStdString(oldVariables[PathVariables::kProject]);
        if (!oldDirectory.isEmpty() && QDir(directory).exists()) _project.autoSetProjectDirectory(oldDirectory);
        _project.getEnvVarKnob()->setValue(oldTable);
    });
    _project.autoSetProjectDirectory(directory);
    recordAuthor();
    writeProjectFile(target, serialize());
    pointBack.dismiss();

    becomeFile(directory, name);
    return target;
}

QString ProjectSaver::saveCopy(const QString& filePath, bool autoSave) {
    const QString target = redirect(filePath, autoSave);
    writeProjectFile(target, serialize());
    return target;
}

QString ProjectSaver::saveAutomatically(const QString& filePath) {
    const QString target = saveCopy(filePath, true);
    recordAutoSave(filePath);
    return target;
}

void ProjectSaver::becomeFile(const QString& directory, const QString& name) {
    _project.removeLockFile();
    _project.setFile(directory, name);
    _project.createLockFile();

    _project._autoSaver->cancel();
    // The user may have saved under the very name of the auto-save.
    if (QFileInfo(_project.getLastAutoSaveFilePath()) == QFileInfo(directory + name)) {
        AutoSaveLocks::release(_project.getLastAutoSaveFilePath());
        _project._file->setLastAutoSavePath({});
    }
    _project.removeLastAutosave();

    _project._file->savedByUser = true;
    _project._file->upToDate = true;
    Q_EMIT _project.projectNameChanged(directory + name, false);
}

void ProjectSaver::recordAuthor() {
    const ProjectKnobs& settings = *_project._settings;
    settings.lastSaveDate->setValue(QDateTime::currentDateTime().toString().toStdString());
    settings.lastAuthor->setValue(generateAuthorName());
    settings.softwareVersion->setValue(savedWithText());
}

void ProjectSaver::recordAutoSave(const QString& filePath) {
    const QString previous = _project.getLastAutoSaveFilePath();
    if (!previous.isEmpty() && QFileInfo(previous) != QFileInfo(filePath)) AutoSaveLocks::removeAutoSave(previous);
    _project._file->setLastAutoSavePath(filePath);
    _project._file->upToDate = false;
    Q_EMIT _project.projectNameChanged(_project.getProjectPath() + _project.getProjectFilename(), true);
}

QString ProjectSaver::redirect(const QString& filePath, bool autoSave) const {
    return QString::fromStdString(runOnProjectSaveCallback(_project, filePath.toStdString(), autoSave));
}

std::string ProjectSaver::serialize() const {
    const ProjectKnobs& settings = *_project._settings;
    ProjectSerialization record;
    // These have defaults that depend on who runs what and when (the previews' and the callbacks' on the preferences
    // for new projects), so a reader could not supply them: a project reopened under other preferences would lose
    // its callbacks, or run others.
    record.initialize(_project, {settings.softwareVersion, settings.originalAuthor, settings.lastAuthor,
                                 settings.creationDate, settings.autoPreviews, settings.afterProjectLoad,
                                 settings.beforeProjectSave, settings.afterNodeCreated, settings.beforeNodeRemoval});

    if (_project.isBackground()) return writeProjectArchive(record);
    return writeProjectArchive(record, [app = _project.getApp()](auto& archive) { app->saveProjectGui(archive); });
}

}  // namespace Ombrix
