#include "engine/project/Project.h"

#include <QDateTime>
#include <QScopeGuard>
#include <algorithm>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/app/PluginIds.h"
#include "engine/app/Settings.h"
#include "engine/base/threading/GenericWatcher.h"
#include "engine/base/time/TimeLine.h"
#include "engine/knobs/types/KnobString.h"
#include "engine/node/Node.h"
#include "engine/output/OutputEffectInstance.h"
#include "engine/project/AutoSaveLocks.h"
#include "engine/project/AutoSaver.h"
#include "engine/project/FormatList.h"
#include "engine/project/ProjectCallbacks.h"
#include "engine/project/ProjectFileState.h"
#include "engine/project/ProjectFiles.h"
#include "engine/project/ProjectKnobs.h"
#include "engine/project/ProjectSaver.h"
#include "engine/project/ProjectTables.h"
#include "engine/project/QuitRequests.h"

namespace Ombrix {

namespace {

struct ResetWatcherArgs : GenericWatcherCallerArgs {
    bool aboutToQuit = false;
};

TimeLinePtr makeTimeLine(const AppInstanceWPtr& weakApp) {
    return std::make_shared<TimeLine>([weakApp](OutputEffectInstance* caller) {
        if (const AppInstancePtr app = weakApp.lock()) app->setLastViewerUsingTimeline(caller ? caller->getNode() : nullptr);
    });
}

}  // namespace

ProjectPtr Project::create(const AppInstancePtr& app) {
    ProjectPtr project(new Project(app));
    project->_self = project;
    return project;
}

Project::Project(const AppInstancePtr& app)
    : KnobHolder(app),
      NodeCollection(app),
      _timeline(makeTimeLine(app)),
      _settings(std::make_unique<ProjectKnobs>()),
      _formats(std::make_unique<FormatList>()),
      _tables(std::make_unique<ProjectTables>(*_settings)),
      _file(std::make_unique<ProjectFileState>()),
      _quitRequests(std::make_unique<QuitRequests>()),
      _autoSaver(std::make_unique<AutoSaver>([this] { ProjectSaver(*this).autoSaveWhenIdle(); })) {
    qRegisterMetaType<Format>("Ombrix::Format");
    _formats->adoptsNextFormat = appPTR->getCurrentSettings()->isAutoProjectFormatEnabled();
}

Project::~Project() = default;

bool Project::isBackground() const {
    const AppInstancePtr app = getApp();
    return !app || app->isBackground();
}

TimeLinePtr Project::getTimeLine() const { return std::atomic_load(&_timeline); }

void Project::setTimeLine(const TimeLinePtr& timeline) { std::atomic_store(&_timeline, timeline); }

int Project::currentFrame() const { return getTimeLine()->currentFrame(); }

void Project::reset(bool aboutToQuit, bool blocking) {
    ++_resets;
    _closing = true;
    // An auto-save written while the nodes stop would outlive the project, and be offered when its file is opened.
    _autoSaver->cancel();
    if (blocking) {
        quitAnyProcessingForAllNodes_blocking();
    } else {
        const auto args = std::make_shared<ResetWatcherArgs>();
        args->aboutToQuit = aboutToQuit;
        if (quitAnyProcessingForAllNodes(this, args)) return;
    }
    finishReset(aboutToQuit);
}

void Project::resetProject() {
    reset(false, true);
    createViewer();
}

void Project::createViewer() {
    if (isBackground()) return;
    CreateNodeArgs args(kPluginIdViewer, _self.lock());
    args.setProperty(kCreateNodeArgsPropAutoConnect, false);
    args.setProperty(kCreateNodeArgsPropAddUndoRedoCommand, false);
    getApp()->createNode(args);
}

bool Project::quitAnyProcessingForAllNodes(AfterQuitProcessingI* receiver,
                                           const std::shared_ptr<GenericWatcherCallerArgs>& args) {
    NodesList nodes;
    getNodes_recursive(nodes, false);
    if (nodes.empty()) return false;
    _quitRequests->start(nodes, receiver, args);
    return true;
}

void Project::afterQuitProcessingCallback(const std::shared_ptr<GenericWatcherCallerArgs>& args) {
    if (const auto* resetArgs = dynamic_cast<const ResetWatcherArgs*>(args.get())) finishReset(resetArgs->aboutToQuit);
}

void Project::finishReset(bool aboutToQuit) {
    const auto endClosing = qScopeGuard([this] { _closing = false; });
    runOnProjectCloseCallback(*this);
    _autoSaver->cancel();
    _autoSaver->finishWriting();
    removeLockFile();

    // Processing has stopped, so this does not wait; and the names are free again when it returns.
    clearNodesBlocking();
    if (!aboutToQuit) restoreDefaults();
}

void Project::restoreDefaults() {
    _formats->adoptsNextFormat = appPTR->getCurrentSettings()->isAutoProjectFormatEnabled();
    _readerFormatChoice.reset();
    _readerRangeChoice.reset();
    _formats->setAdditional({});
    // An auto-save the project leaves behind (closed without being asked) is no longer this process's: another may
    // offer it.
    if (hasEverAutoSaved()) AutoSaveLocks::release(getLastAutoSaveFilePath());
    _file->reset();
    // A new project lost nothing, whatever the load that it stopped had lost.
    _loadedCompletely = true;
    setFile({}, kUntitledProjectName);
    if (const AppInstancePtr app = getApp()) app->removeAllKeyframesIndicators();
    Q_EMIT projectNameChanged(kUntitledProjectName, false);

    const ScopedChanges changes(this, true);
    // The new project is created now, not when the application started.
    _settings->creationDate->setDefaultValue(QDateTime::currentDateTime().toString().toStdString());
    for (const KnobIPtr& knob : getKnobs_mt_safe()) {
        for (int dimension = 0; dimension < knob->getDimension(); ++dimension) knob->resetToDefaultValue(dimension);
    }
    onOCIOConfigPathChanged(appPTR->getOCIOConfigPath(), true);
    _file->settingsEdited = false;
}

bool Project::isGraphWorthLess() const {
    // A saved project that was emptied since its last save still differs from its file: deleting nodes is an edit.
    if (hasProjectBeenSavedByUser()) return !hasNodes() && isSaveUpToDate();
    // Nor is a project without a file worthless once its settings were edited: only a question may drop them.
    if (_file->settingsEdited) return false;
    if (hasEverAutoSaved()) return !hasNodes();
    const NodesList nodes = getNodes();
    return std::all_of(nodes.begin(), nodes.end(),
                       [](const NodePtr& node) { return node->getPluginID() == kPluginIdViewer; });
}

}  // namespace Ombrix
