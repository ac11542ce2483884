/*
 * Ties one project to the helpers that work on it: project calls go to the project, node creation
 * to a factory, renders to a queue and broken expressions to a list. The instance must be owned by
 * a shared pointer and loaded before nearly anything else is called, since the project does not
 * exist until then. Dialogs here are printed to standard output and questions are answered with
 * yes, so nothing waits for a user. A render that fails to start, or an expression that fails
 * during a background render, marks the whole run as failed.
 */
#include "engine/app/AppInstance.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <iostream>
#include <stdexcept>

#include "engine/app/AppManager.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/app/Dialogs.h"
#include "engine/app/Version.h"
#include "engine/app/cli/CLArgs.h"
#include "engine/app/instance/DocsExporter.h"
#include "engine/app/instance/InvalidExpressionList.h"
#include "engine/app/instance/NodeFactory.h"
#include "engine/app/instance/StartupWork.h"
#include "engine/app/instance/WriterRenderQueue.h"
#include "engine/app/update/UpdateCheck.h"
#include "engine/base/geometry/RectD.h"
#include "engine/effect/EffectInstance.h"
#include "engine/group/NodeGroup.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"

namespace Ombrix {

namespace {

/// The option of a writer's "frameRange" that takes the range from its first and last frame.
constexpr int kManualFrameRange = 2;

// Joins the line into one string before printing and flushes it, so that it is out even if the
// process ends soon after. The flag may be null; otherwise it is set to false, as no one can ask
// here for the messages to stop.
void printDialog(const char* kind, const std::string& title, const std::string& message, bool* stopAsking = nullptr) {
    std::cout << kind + (": " + title) + ": " + message + '\n' << std::flush;
    if (stopAsking) *stopAsking = false;
}

/// The folder, with its trailing separator, and the name.
std::pair<QString, QString> splitPath(const std::string& filename) {
    // A relative name is resolved against the current directory: "shots/a" with the current
    // directory "/work" gives "/work/shots/" and "a".
    const QFileInfo file(QString::fromStdString(filename));
    return {file.absolutePath() + '/', file.fileName()};
}

}  // namespace

// The helpers receive a reference to an instance that is still being built. The project cannot be
// made here, because it needs shared_from_this, which works only once a shared pointer owns the
// instance.
AppInstance::AppInstance(int appID)
    : _appID(appID),
      _nodeFactory(std::make_unique<NodeFactory>(*this)),
      _renderQueue(std::make_unique<WriterRenderQueue>(*this)),
      _invalidExpressions(std::make_unique<InvalidExpressionList>()) {}

AppInstance::~AppInstance() {
    // The project is null when the instance was never loaded.
    if (_project) _project->clearNodesBlocking();
}

// The project is assigned before its knobs are set up and before the startup work, which is handed
// this instance and may call the methods that use the project.
void AppInstance::load(const CLArgs& args, bool makeEmptyInstance) {
    _project = Project::create(shared_from_this());
    _project->initializeKnobsPublic();
    loadInternal(args, makeEmptyInstance);
}

void AppInstance::loadInternal(const CLArgs& args, bool makeEmptyInstance) {
    // Done for an empty instance as well; only the startup work is left out for one.
    declareCurrentAppVariable_Python();
    if (!makeEmptyInstance) runStartupWork(*this, args);
}

std::string AppInstance::getAppIDString() const {
    // In the background the first instance goes by the plain name "app"; an instance with another
    // number, or one with an interface, uses its numbered name.
    return _appID == 0 && appPTR->isBackground() ? "app" : getNumberedVariableName();
}

TimeLinePtr AppInstance::getTimeLine() const {
    return _project->getTimeLine();
}

NodePtr AppInstance::getNodeByFullySpecifiedName(const std::string& name) const {
    return _project->getNodeByFullySpecifiedName(name);
}

void AppInstance::getFrameRange(double* first, double* last) const {
    _project->getFrameRange(first, last);
}

double AppInstance::getProjectFrameRate() const {
    return _project->getProjectFrameRate();
}

ViewerColorSpaceEnum AppInstance::getDefaultColorSpaceForBitDepth(ImageBitDepthEnum depth) const {
    return _project->getDefaultColorSpaceForBitDepth(depth);
}

void AppInstance::onOCIOConfigPathChanged(const std::string& path) {
    _project->onOCIOConfigPathChanged(path, false);
}

bool AppInstance::save(const std::string& filename) {
    // The given name counts only until the user has saved the project once. From then on the
    // project goes to its own path and name, and choosing another place takes saveAs.
    if (!_project->hasProjectBeenSavedByUser()) return saveAs(filename);
    return _project->saveProject(_project->getProjectPath(), _project->getProjectFilename());
}

bool AppInstance::saveAs(const std::string& filename) {
    const auto [folder, name] = splitPath(filename);
    return _project->saveProject(folder, name);
}

bool AppInstance::saveTemp(const std::string& filename) {
    const auto [folder, name] = splitPath(filename);
    return _project->saveProject_imp(folder, name, false, false);
}

AppInstancePtr AppInstance::loadProject(const std::string& filename) {
    // Checked before the reset, so that a wrong name leaves the open project as it was and just
    // answers null.
    if (!QFileInfo::exists(QString::fromStdString(filename))) return nullptr;
    const auto [folder, name] = splitPath(filename);
    _project->resetProject();
    if (_project->loadProject(folder, name)) return shared_from_this();
    // A project that took the place of this one while it loaded is not what the failure left behind.
    if (!_project->wasLoadSuperseded()) _project->resetProject();
    return nullptr;
}

bool AppInstance::resetProject() {
    _project->reset(false, true);
    return true;
}

bool AppInstance::closeProject() {
    // Quitting resets the project; doing so here as well would run its close callback twice.
    quitNow();
    return true;
}

AppInstancePtr AppInstance::newProject() {
    // This opens another instance; the project of this one stays open.
    return appPTR->newAppInstance(CLArgs(), false);
}

void AppInstance::aboutToQuit() {
    _project->reset(true, true);
}

void AppInstance::processEventsFromCommand() {
    // Handlers of pending events run inside this call, so state that the caller read before it may
    // have changed afterwards.
    QCoreApplication::processEvents();
}

void AppInstance::quit() {
    // The pointer passed here also keeps this instance alive until the call returns, even if the
    // last other owner lets go of it meanwhile.
    appPTR->quit(shared_from_this());
}

void AppInstance::quitNow() {
    appPTR->quitNow(shared_from_this());
}

void AppInstance::triggerAutoSave() {
    _project->triggerAutoSave();
}

void AppInstance::clearOpenFXPluginsCaches() {
    NodesList nodes;
    // The nodes are gathered in a local list first, so the loop does not walk a container of the
    // project while the nodes are at work.
    _project->getActiveNodes(&nodes);
    for (const NodePtr& node : nodes) node->purgeAllInstancesCaches();
}

void AppInstance::clearAllLastRenderedImages() {
    NodesList nodes;
    _project->getNodes_recursive(nodes, false);
    for (const NodePtr& node : nodes) node->clearLastRenderedImage();
}

NodePtr AppInstance::createNode(CreateNodeArgs& args) {
    return _nodeFactory->create(args);
}

NodePtr AppInstance::createReader(const std::string& filename, CreateNodeArgs& args) {
    std::string canonicalName = filename;
    // The canonical path serves only to look up the frame range. The node itself receives the name
    // as the caller gave it.
    _project->canonicalizePath(canonicalName);
    // The range stays 1 to 1 unless the lookup writes another.
    int first = 1, last = 1;
    Node::getOriginalFrameRangeForReader({}, canonicalName, &first, &last);
    args.addInitialParamValue("filename", filename);
    args.addInitialParamValuesN<int>("originalFrameRange", {first, last});
    return createNode(args);
}

NodePtr AppInstance::createWriter(const std::string& filename, CreateNodeArgs& args, int firstFrame, int lastFrame) {
    args.addInitialParamValue("filename", filename);
    // Both bounds are needed: INT_MIN as first or INT_MAX as last stands for a missing one. With
    // 10 and INT_MAX nothing is set, not even the 10, and the writer keeps its own range option;
    // with 10 and 20 the manual option is chosen along with both frames.
    if (firstFrame != INT_MIN && lastFrame != INT_MAX) {
        args.addInitialParamValue("frameRange", kManualFrameRange);
        args.addInitialParamValue("firstFrame", firstFrame);
        args.addInitialParamValue("lastFrame", lastFrame);
    }
    return createNode(args);
}

const NodesList& AppInstance::getNodesBeingCreated() const {
    return _nodeFactory->nodesBeingCreated();
}

bool AppInstance::isCreatingPythonGroup() const {
    return _nodeFactory->isCreatingPythonGroup();
}

bool AppInstance::isCreatingNodeTree() const {
    return _nodeFactory->isCreatingNodeTree();
}

void AppInstance::setIsCreatingNodeTree(bool creating) {
    _nodeFactory->setIsCreatingNodeTree(creating);
}

// Inputs are initialized for every node, group or not, and before the group's data is computed. A
// group that comes from a serialization, or is made while the project loads, skips that
// computation here.
void AppInstance::onGroupCreationFinished(const NodePtr& node, const NodeSerializationPtr& serialization,
                                          bool /*autoConnect*/) {
    node->initializeInputs();
    NodeGroup* group = node->isEffectGroup();
    if (group && !serialization && !_project->isLoadingProject()) group->forceComputeInputDependentDataOnAllTrees();
}

bool AppInstance::startWritersRendering(bool blocking, const std::list<RenderWork>& writers) {
    const bool succeeded = _renderQueue->start(blocking, writers);
    // The mark outlives this call, so a failure counts for the run even when the caller ignores
    // the result.
    if (!succeeded) appPTR->markRunFailed();
    return succeeded;
}

bool AppInstance::startWritersRenderingFromNames(bool enableRenderStats, bool blocking,
                                                 const std::list<std::string>& writers,
                                                 const std::list<FrameRange>& frameRanges) {
    std::list<OutputEffectInstance*> effects;
    for (const std::string& name : writers) effects.push_back(findWriter(*this, QString::fromStdString(name)));
    // No names means all writers of the project; with names, only those are looked up.
    if (writers.empty()) _project->getWriters(&effects);

    std::list<RenderWork> request;
    for (OutputEffectInstance* writer : effects) {
        // A writer that cannot render is passed over without a message. Each of the others is
        // given the same list of frame ranges.
        if (canRender(*writer)) appendRenderWork(writer, frameRanges, enableRenderStats, &request);
    }
    // Tested after the filtering, so this also throws when the project has writers but none of
    // them can render.
    if (request.empty()) {
        throw std::invalid_argument("Project file is missing a writer node. This project cannot render anything.");
    }
    return startWritersRendering(blocking, request);
}

void AppInstance::removeRenderFromQueue(OutputEffectInstance* writer) {
    _renderQueue->removeWaiting(writer);
}

bool AppInstance::isRenderWaiting(const OutputEffectInstance* writer) const {
    return _renderQueue->isWaiting(writer);
}

bool AppInstance::isRenderWaitingOrRunning(const OutputEffectInstance* writer) const {
    return _renderQueue->isWaitingOrRunning(writer);
}

void AppInstance::addInvalidExpressionKnob(const KnobIPtr& knob) {
    // The knob is listed in every case; what follows concerns background runs only.
    _invalidExpressions->add(knob);
    // Without an interface no one sees the parameter's mark, and a frame rendered with the value that the expression
    // should have replaced is not what was asked for: say so once, and end the run with a failure. This also holds
    // for an expression that was already invalid when the project was loaded and that the render could not run.
    if (!appPTR->isBackground()) return;
    const auto* effect = dynamic_cast<const EffectInstance*>(knob->getHolder());
    // The order of these tests matters. Asking for the first report comes last, so that a call
    // outside a render, or for a knob whose holder is not an effect, does not use up the knob's
    // single report.
    if (!effect || !effect->getParallelRenderArgsTLS() || !_invalidExpressions->firstReport(knob.get())) return;
    std::string reason;
    // Stops at the first dimension that gives a reason. If the second of three does, the third is
    // not asked.
    for (int i = 0; i < knob->getDimension() && reason.empty(); ++i) knob->isExpressionValid(i, &reason);
    const QString message = tr("The expression failed during the render: %1").arg(QString::fromStdString(reason));
    Dialogs::errorDialog(effect->getScriptName_mt_safe() + '.' + knob->getName(), message.toStdString());
    appPTR->markRunFailed();
}

void AppInstance::removeInvalidExpressionKnob(const KnobI* knob) {
    _invalidExpressions->remove(knob);
}

void AppInstance::recheckInvalidExpressions() {
    // While the project closes, the list is left as it is.
    if (!_project->isProjectClosing()) _invalidExpressions->recheck();
}

bool AppInstance::exportDocs(const QString& path) {
    // An empty path counts as success and exports nothing.
    return path.isEmpty() || DocsExporter(*this, path).run();
}

void AppInstance::checkForNewVersion() const {
    checkForUpdates(getUpdateServer(), getDownloadPage());
}

void AppInstance::errorDialog(const std::string& title, const std::string& message, bool) const {
    printDialog("ERROR", title, message);
}

void AppInstance::errorDialog(const std::string& title, const std::string& message, bool* stopAsking, bool) const {
    printDialog("ERROR", title, message, stopAsking);
}

void AppInstance::warningDialog(const std::string& title, const std::string& message, bool) const {
    printDialog("WARNING", title, message);
}

void AppInstance::warningDialog(const std::string& title, const std::string& message, bool* stopAsking, bool) const {
    printDialog("WARNING", title, message, stopAsking);
}

void AppInstance::informationDialog(const std::string& title, const std::string& message, bool) const {
    printDialog("INFO", title, message);
}

void AppInstance::informationDialog(const std::string& title, const std::string& message, bool* stopAsking,
                                    bool) const {
    printDialog("INFO", title, message, stopAsking);
}

// The answer is yes whatever buttons are offered and whichever is the default, so a caller must
// word its question so that yes is the answer that lets an unattended run go on.
StandardButtonEnum AppInstance::questionDialog(const std::string& title, const std::string& message, bool,
                                               StandardButtons, StandardButtonEnum) const {
    printDialog("QUESTION", title, message);
    return eStandardButtonYes;
}

StandardButtonEnum AppInstance::questionDialog(const std::string&, const std::string&, bool, StandardButtons,
                                               StandardButtonEnum, bool*) const {
    // This overload prints nothing and does not write to the flag, so the caller's flag keeps the
    // value it had.
    return eStandardButtonYes;
}

// No stroke is tracked here, so this and the next method answer with a default rectangle.
RectD AppInstance::getLastPaintStrokeBbox() const {
    return {};
}

RectD AppInstance::getPaintStrokeWholeBbox() const {
    return {};
}

// Raises the flag for as long as this object lives, so that it is lowered on an early return or an
// exception too. The instance may be null, and is held weakly so that this object does not prolong
// its life.
CreatingNodeTree_RAII::CreatingNodeTree_RAII(const AppInstancePtr& app) : _app(app) {
    if (app) app->setIsCreatingNodeTree(true);
}

CreatingNodeTree_RAII::~CreatingNodeTree_RAII() {
    // If the instance is already gone there is no flag left to lower.
    if (const AppInstancePtr app = _app.lock()) app->setIsCreatingNodeTree(false);
}

}  // namespace Ombrix
