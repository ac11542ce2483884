#pragma once

#include <QString>
#include <string>

#include "engine/EngineFwd.h"

namespace Ombrix {

class ProjectSerialization;

/// Whether the text of a project file reads whole, touching no project. When it does not because a more recent
/// version of the program wrote it, `newerVersion` (when given) receives the words a load reports that with, and is
/// left empty otherwise. Any thread.
bool readsAsProject(const std::string& text, QString* newerVersion = nullptr);

/// One load of a project file into a project. Main thread.
class ProjectLoader {
public:
    ProjectLoader(Project& project, const QString& path, const QString& name);

    /// See Project::loadProject().
    bool load(bool isUntitledAutosave, bool attemptToLoadAutosave);

private:
    enum class Source { ProjectFile, AutoSave, UntitledAutoSave };

    void considerAutoSave(bool mayAsk);
    void loadFile();
    void readArchive(const std::string& text);
    void restore(const ProjectSerialization& record);
    void restoreSettings(const ProjectSerialization& record);
    void nameProject();
    void reportFailure(const QString& message);
    /// Whether the project was reset since the load began (closed, or another load started): it is no longer this
    /// load's.
    bool isSuperseded() const;

    Project& _project;
    const AppInstancePtr _app;
    const QString _directory;
    const QString _projectName;
    /// The project's own file, or its auto-save.
    QString _fileName;
    Source _source = Source::ProjectFile;
    /// The user chose another version of a Python plug-in than the file holds.
    bool _mustSave = false;
    /// The project's count of resets once the load's own reset was made.
    unsigned _resetsAtStart = 0;
};

}  // namespace Ombrix
