#include "engine/project/ProjectLoader.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QScopeGuard>
#include <algorithm>
#include <iostream>
#include <list>
#include <tuple>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/Dialogs.h"
#include "engine/app/Version.h"
#include "engine/base/time/TimeLine.h"
#include "engine/group/PyPlugResolver.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/project/AutoSaveLocks.h"
#include "engine/project/FormatList.h"
#include "engine/project/Project.h"
#include "engine/project/ProjectCallbacks.h"
#include "engine/project/ProjectFileState.h"
#include "engine/project/ProjectFiles.h"
#include "engine/project/ProjectKnobs.h"
#include "engine/serialization/KnobSerialization.h"
#include "engine/serialization/NodeSerialization.h"
#include "engine/serialization/ProjectArchive.h"
#include "engine/serialization/ProjectSerialization.h"

namespace Ombrix {

namespace {

/// The first class version of the project record that holds the frame range.
constexpr unsigned kFirstVersionWithFrameRange = 4;

/// Thrown when the project was closed or replaced while the load waited for the user: the project is no longer the
/// one the load fills.
struct LoadSuperseded {};

/// Asks about each Python plug-in whose version changed since the file was saved, as the node restore will meet
/// them, so that the answers are in `decisions` before any node is made.
void askAboutPyPlugVersions(const std::list<NodeSerializationPtr>& records,
                            NodeCollectionSerialization::PyPlugDecisions& decisions) {
    for (const NodeSerializationPtr& record : records) {
        if (record && !resolveNodeSource(*record, decisions).usesScript) askAboutPyPlugVersions(record->children, decisions);
    }
}

std::string readWholeFile(const QString& filePath) {
    QFile file(filePath);
    if (!file.exists()) throw std::invalid_argument(filePath.toStdString() + " : no such file.");
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(Project::tr("Failed to open %1").arg(filePath).toStdString());
    return file.readAll().toStdString();
}

bool isNewerThanThisVersion(const ProjectBeingLoadedInfo& writer) {
    return std::tie(writer.versionMajor, writer.versionMinor, writer.versionRevision) >
           std::tie(kVersionMajor, kVersionMinor, kVersionRevision);
}

QString whyUnreadable(const ProjectBeingLoadedInfo& writer) {
    if (!isNewerThanThisVersion(writer)) return Project::tr("Unrecognized or damaged project file");
    return Project::tr(
               "This project was saved with a more recent version (%1.%2.%3) of %4. Projects are not forward compatible "
               "and may only be opened in a version of %4 equal or more recent than the version that saved it.")
        .arg(writer.versionMajor)
        .arg(writer.versionMinor)
        .arg(writer.versionRevision)
        .arg(kApplicationName);
}

void restoreSetting(KnobI& knob, const KnobSerialization& record) {
    auto* choice = dynamic_cast<KnobChoice*>(&knob);
    if (!choice) {
        if (knob.isTypeCompatible(record.knob)) knob.clone(record.knob.get());
        return;
    }
    auto* saved = dynamic_cast<KnobChoice*>(record.knob.get());
    const auto* selection = std::get_if<ChoiceExtraData>(&record.extraData);
    if (!saved || !selection) return;

    // Two formats may share a name, so the saved index counts as long as it still leads to that name.
    const std::string& id = selection->choiceString;
    const int index = saved->getValue();
    const bool indexHolds = index >= 0 && index < choice->getNumEntries() && choice->getEntry(index).id == id;
    choice->choiceRestoration(saved, id, indexHolds ? index : choice->choiceRestorationId(saved, id));
}

}  // namespace

bool readsAsProject(const std::string& text, QString* newerVersion) {
    if (newerVersion) newerVersion->clear();
    ProjectSerialization record;
    try {
        readProjectArchive(text, record);
    } catch (...) {
        if (newerVersion && isNewerThanThisVersion(record.writer)) *newerVersion = whyUnreadable(record.writer);
        return false;
    }
    return true;
}

ProjectLoader::ProjectLoader(Project& project, const QString& path, const QString& name)
    : _project(project), _app(project.getApp()), _directory(absoluteDirectory(path)), _projectName(name), _fileName(name) {}

bool ProjectLoader::load(bool isUntitledAutosave, bool attemptToLoadAutosave) {
    _project.reset(false, true);
    _resetsAtStart = _project._resets;
    _project._loadedCompletely = false;
    _project._loadSuperseded = false;
    try {
        if (isUntitledAutosave) {
            _source = Source::UntitledAutoSave;
        } else if (!_project.isBackground()) {
            considerAutoSave(attemptToLoadAutosave);
            // The question lets events through as well: a project closed or replaced meanwhile ends the load before
            // its file is even read.
            if (isSuperseded()) throw LoadSuperseded();
        }
        loadFile();

        // The events let through as the load ended may have closed the project, or loaded another in its place:
        // the file is not written over with that one.
        const bool stillLoaded = !isSuperseded();
        if (!_project._loadedCompletely) {
            appPTR->showErrorLog();
        } else if (_mustSave && _source == Source::ProjectFile && stillLoaded) {
            _project.saveProject(_directory, _projectName);
        }
        _project.refreshViewersAndPreviews();
        return true;
    } catch (const LoadSuperseded&) {
        // The project is another's now: it is left as that made it.
        _project._loadSuperseded = true;
        appPTR->writeToErrorLog_mt_safe(
            Project::tr("Project loader"), QDateTime::currentDateTime(),
            Project::tr("The load of %1 stopped: the project was closed or replaced while it was loading.").arg(_directory + _fileName));
    } catch (const std::exception& error) {
        reportFailure(Project::tr("Error while loading project: %1").arg(QString::fromUtf8(error.what())));
    } catch (...) {
        reportFailure(Project::tr("Unkown error while loading project."));
    }
    // An auto-save chosen for a load that stopped or failed is left for whoever opens the project next, unless the
    // project that took this one's place went on in that very auto-save.
    const QString autoSave = _directory + _fileName;
    if (_source == Source::AutoSave && _project.getLastAutoSaveFilePath() != autoSave) AutoSaveLocks::release(autoSave);
    return false;
}

bool ProjectLoader::isSuperseded() const { return _project._resets != _resetsAtStart; }

void ProjectLoader::reportFailure(const QString& message) {
    _project._loadedCompletely = false;
    Dialogs::errorDialog(Project::tr("Project loader").toStdString(), message.toStdString());
    _project.createViewer();
}

void ProjectLoader::considerAutoSave(bool mayAsk) {
    // An auto-save or a save cut off by a kill leaves its write's hidden file beside the project, which nothing reads.
    const QDateTime writeEnded = QDateTime::currentDateTime().addSecs(-kUnfinishedWriteSecs);
    removeUnfinishedWrites(_directory, writeEnded, kAutoSaveSuffix);
    removeUnfinishedWrites(_directory, writeEnded, QStringLiteral(".") + kProjectFileExtension);
    QString autoSaveName;
    if (!Project::findAutoSaveForProject(_directory, _projectName, &autoSaveName)) return;

    const QString question = Project::tr(
                                 "A recent auto-save of %1 was found.\nWould you like to use it instead? Clicking No "
                                 "will remove this auto-save.")
                                 .arg(_projectName);
    const StandardButtonEnum answer =
        mayAsk ? Dialogs::questionDialog(Project::tr("Auto-save").toStdString(), question.toStdString(), false,
                                         eStandardButtonYes | eStandardButtonNo, eStandardButtonYes)
               : eStandardButtonNo;
    if (answer == eStandardButtonNo) {
        AutoSaveLocks::removeAutoSave(_directory + autoSaveName);
    } else if (answer == eStandardButtonEscape) {
        AutoSaveLocks::release(_directory + autoSaveName);
    } else {
        _fileName = autoSaveName;
        _source = Source::AutoSave;
    }
}

void ProjectLoader::loadFile() {
    _project._loading = true;
    const auto endLoading = qScopeGuard([this] { _project._loading = false; });

    const QString filePath = _directory + _fileName;
    std::cout << Project::tr("Loading project: %1").arg(filePath).toStdString() << std::endl;
    const std::string text = readWholeFile(filePath);

    _app->createLoadProjectSplashScreen(_fileName);
    const auto closeSplash = qScopeGuard([this] { _app->closeLoadPRojectSplashScreen(); });
    readArchive(text);
    // Each status the splash screen shows lets events through, up to the last of the window's layout: a project
    // closed or replaced meanwhile does not take this file's name.
    if (isSuperseded()) throw LoadSuperseded();

    Q_EMIT _project.formatChanged(_project._formats->selected());
    _project._settings->softwareVersion->setValue(savedWithText());
    nameProject();
    runOnProjectLoadCallback(_project);
    _app->processEventsFromCommand();
}

void ProjectLoader::readArchive(const std::string& text) {
    _app->setProjectBeingLoadedInfo({});
    ProjectSerialization record;
    bool guiRead = false;
    try {
        readProjectArchive(
            text, record, [&] { restore(record); },
            [this, &guiRead](auto& archive) {
                guiRead = true;
                _app->loadProjectGui(_source != Source::ProjectFile, archive);
            });
    } catch (...) {
        if (isSuperseded()) throw LoadSuperseded();
        throw std::runtime_error(whyUnreadable(record.writer).toStdString());
    }
    if (!guiRead) _app->onProjectLoadedWithoutGui();
}

void ProjectLoader::restore(const ProjectSerialization& record) {
    _app->setProjectBeingLoadedInfo(record.writer);
    _project._restoring = true;
    const auto endRestoring = qScopeGuard([this] {
        _project._restoring = false;
        _app->setProjectWasCreatedWithLowerCaseIDs(false);
    });

    // The questions wait for the user while events go on, and a script run meanwhile may close the project or load
    // another: they are asked before anything of the file reaches the project, which then takes nothing more of it.
    NodeCollectionSerialization::PyPlugDecisions decisions;
    askAboutPyPlugVersions(record.nodes.nodes, decisions);
    if (isSuperseded()) throw LoadSuperseded();
    {
        const CreatingNodeTree_RAII creatingTree(_app);
        _project._file->creationTime = record.creationDate;
        _app->updateProjectLoadStatus(Project::tr("Restoring project settings..."));
        restoreSettings(record);
        _project.getTimeLine()->seekFrame(record.currentTime, false, nullptr, eTimelineChangeReasonOtherSeek);

        // A node's creation may let events through too (a plug-in's message): once the project is closed or
        // replaced, no later node of the file goes into the one that took its place.
        const bool complete = NodeCollectionSerialization::restoreFromSerialization(
            record.nodes.nodes, _project._self.lock(), &decisions, [this] { return isSuperseded(); });
        // A project loaded in this one's place keeps what its own load found.
        if (isSuperseded()) throw LoadSuperseded();
        _project._loadedCompletely = complete;
        _mustSave = std::any_of(decisions.begin(), decisions.end(), [](const auto& entry) { return entry.second; });
        _app->updateProjectLoadStatus(Project::tr("Restoring graph stream preferences..."));
    }
    // The status lets events through: the frame range of a project that took this one's place stays its own.
    if (isSuperseded()) throw LoadSuperseded();
    _project.forceComputeInputDependentDataOnAllTrees();
    if (record.fileVersion < kFirstVersionWithFrameRange) _project.recomputeFrameRangeFromReaders();
}

void ProjectLoader::restoreSettings(const ProjectSerialization& record) {
    _project._formats->setAdditional(record.additionalFormats);
    _project._formats->adoptsNextFormat = false;
    _project._readerFormatChoice.reset();
    _project._readerRangeChoice.reset();

    for (const KnobIPtr& knob : _project.getKnobs_mt_safe()) {
        const auto saved = std::find_if(record.knobs.begin(), record.knobs.end(),
                                        [&](const KnobSerializationPtr& other) { return other->getName() == knob->getName(); });
        if (saved != record.knobs.end()) restoreSetting(*knob, **saved);
    }

    // A render process reads a copy of the project, whose paths still start from the original's directory. A project
    // that was never saved has no directory, although its auto-save comes from the auto-saves folder.
    if (appPTR->getAppType() != AppManager::eAppTypeBackgroundAutoRunLaunchedFromGui && _source != Source::UntitledAutoSave)
        _project.autoSetProjectDirectory(_directory);
    _project.onOCIOConfigPathChanged(appPTR->getOCIOConfigPath(), false);
    _app->setProjectWasCreatedWithLowerCaseIDs(_project._settings->softwareVersion->getValue() == "Ombrix v1.0.0");
}

void ProjectLoader::nameProject() {
    const bool isUntitled = _source == Source::UntitledAutoSave;
    const bool isAutoSave = _source != Source::ProjectFile;
    _project.setFile(isUntitled ? QString() : _directory, isUntitled ? kUntitledProjectName : _projectName);
    _project._file->savedByUser = !isUntitled;
    _project._file->upToDate = !isAutoSave;
    // An auto-save holds edits that no file of the user's does.
    _project._file->settingsEdited = isAutoSave;
    Q_EMIT _project.projectNameChanged(_project.getProjectPath() + _project.getProjectFilename(), isAutoSave);

    if (isAutoSave) {
        // An auto-save that another running process still writes stays its own: this project writes one of its own,
        // and never removes that one.
        const QString autoSave = _directory + _fileName;
        if (AutoSaveLocks::acquire(autoSave)) _project._file->setLastAutoSavePath(autoSave);
    }
    // A lock left by a process that was killed is taken over, so that this session removes it as it closes. A saved
    // project that goes on in its auto-save is that file's, and holds its lock as when the file itself is opened.
    if (!isUntitled && LockFile::isFreeOrStale(_project.getLockAbsoluteFilePath())) _project.createLockFile();
}

}  // namespace Ombrix
