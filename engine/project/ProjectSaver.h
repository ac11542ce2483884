#pragma once

#include <QString>
#include <string>

#include "engine/EngineFwd.h"

namespace Ombrix {

/// One save of a project. The project is read on the main thread, into memory; the file is then replaced in one step,
/// so that whatever fails, the file that was there survives.
class ProjectSaver {
public:
    explicit ProjectSaver(Project& project) : _project(project) {}

    /// The path written; empty on failure, and while a load or another save is under way. The arguments are those of
    /// Project::saveProject_imp(). Only a save that is no auto-save tells the user of its failure.
    QString save(const QString& path, const QString& name, bool autoSave, bool updateProjectProperties);

    /// Starts an auto-save whose file a worker writes, or puts it off while a node renders or a dialog is open.
    void autoSaveWhenIdle();

private:
    template <typename Step>
    QString runExclusively(bool reportFailure, Step step);

    QString saveAs(const QString& directory, const QString& name);
    QString saveCopy(const QString& filePath, bool autoSave);
    QString saveAutomatically(const QString& filePath);
    void becomeFile(const QString& directory, const QString& name);
    void recordAuthor();
    void recordAutoSave(const QString& filePath);

    QString redirect(const QString& filePath, bool autoSave) const;
    std::string serialize() const;

    Project& _project;
};

}  // namespace Ombrix
