// The operations of Project on its path variables.

#include <algorithm>

#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"
#include "engine/knobs/types/KnobPath.h"
#include "engine/project/PathVariables.h"
#include "engine/project/Project.h"
#include "engine/project/ProjectKnobs.h"
#include "engine/project/ProjectTables.h"

namespace Ombrix {

// Merges into what the caller passes: a name already in env takes the project's value, and other
// entries stay as they were.
void Project::getEnvironmentVariables(PathVariableMap& env) const {
    // The shared pointer keeps this map alive through the loop, even if another thread changes the
    // table and a new map takes its place in the cache.
    const auto variables = _tables->pathVariables();
    for (const auto& [name, value] : *variables) env[name] = value;
}

KnobPathPtr Project::getEnvVarKnob() const { return _settings->projectPaths; }

void Project::canonicalizePath(std::string& path) const { PathVariables::canonicalize(*_tables->pathVariables(), path); }

void Project::simplifyPath(std::string& path) const { PathVariables::simplify(*_tables->pathVariables(), path); }

void Project::makeRelativeToProject(std::string& path) const {
    const auto variables = _tables->pathVariables();
    const auto project = variables->find(PathVariables::kProject);
    // A project without a directory has nothing to be relative to, so the path is left as it came.
    if (project == variables->end() || project->second.empty()) return;
    PathVariables::makeRelative(project->first, project->second, path);
}

bool Project::fixFilePath(const std::string& projectPathName, const std::string& newProjectPath,
                          std::string& filePath) const {
    return PathVariables::rebase(*_tables->pathVariables(), projectPathName, newProjectPath, filePath);
}

void Project::onOCIOConfigPathChanged(const std::string& path, bool blockEval) {
    const ScopedChanges changes(this, blockEval);
    setPathVariable(PathVariables::kOCIO, path, blockEval);
}

void Project::autoSetProjectDirectory(const QString& directory) {
    // One trailing slash is dropped, so "/shows/a/" is stored as "/shows/a" and a variable
    // followed by "/" expands to a single slash. The root "/" is kept, as it would otherwise
    // become empty.
    const QString value = directory.endsWith('/') && directory != "/" ? directory.chopped(1) : directory;
    setPathVariable(PathVariables::kProject, value.toStdString(), false);
}

// Works on a copy of the table's rows and writes it back only at the end, so until then readers of
// pathVariables() still get the old value.
void Project::setPathVariable(const std::string& name, const std::string& value, bool blockEval) {
    KnobTable::Table rows;
    _settings->projectPaths->getTable(&rows);
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const KnobTable::Row& cells) { return cells[0] == name; });
    // The exchange puts the new value in the copied row and yields the old one. If both are equal
    // the method ends here, with no path rewritten and no knob change raised. A variable that has
    // no row yet is added and goes on, whatever its value.
    if (row == rows.end()) {
        rows.push_back({name, value});
    } else if (std::exchange(row->at(1), value) == value) {
        return;
    }

    // While the variable still has its old value, which the paths are expanded with.
    if (appPTR->getCurrentSettings()->isAutoFixRelativeFilePathEnabled()) fixRelativeFilePaths(name, value, blockEval);
    // The new table text makes the next call of pathVariables() decode again, so from here on
    // paths expand with the new value.
    _settings->projectPaths->setTable(rows);
}

bool Project::expandVariable(const std::string& name, const std::string& value, std::string& path) {
    return PathVariables::expand(name, value, path);
}

void Project::expandVariable(const PathVariableMap& env, std::string& path) { PathVariables::expand(env, path); }

void Project::findReplaceVariable(const PathVariableMap& env, std::string& path) { PathVariables::simplify(env, path); }

void Project::makeRelativeToVariable(const std::string& name, const std::string& value, std::string& path) {
    PathVariables::makeRelative(name, value, path);
}

bool Project::isRelative(const std::string& path) { return PathVariables::isRelative(path); }

}  // namespace Ombrix
