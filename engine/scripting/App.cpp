#include "engine/scripting/App.h"

#include <QCoreApplication>
#include <iostream>
#include <stdexcept>

#include "engine/app/AppInstance.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/app/PluginIds.h"
#include "engine/base/threading/MainThread.h"
#include "engine/base/time/TimeLine.h"
#include "engine/effect/EffectInstance.h"
#include "engine/group/NodeGroup.h"
#include "engine/image/ImagePlaneDesc.h"
#include "engine/node/Node.h"
#include "engine/output/OutputEffectInstance.h"
#include "engine/output/RenderCallbacks.h"
#include "engine/output/RenderWaits.h"
#include "engine/project/Project.h"
#include "engine/python/PythonGILLocker.h"
#include "engine/scripting/Effect.h"
#include "engine/scripting/ImageLayer.h"
#include "engine/scripting/Param.h"
#include "engine/scripting/ScriptText.h"

namespace Scripting {

using namespace Ombrix;

namespace {

/// Nodes and projects are Qt objects of the thread that makes them, and hand their work (hashing, their window and
/// its items) to the main thread through signals: made or replaced on a script's own thread, which no event loop
/// serves, they would hand that work to themselves without end. Refused with the call's name.
void requireMainThread(const char* operation, const char* what) {
    if (!isMainThread()) {
        throw std::runtime_error(std::string("App.") + operation + "() " + what +
                                 " and can only be called from the main thread.");
    }
}

constexpr char kMakesNode[] = "makes a node";
constexpr char kReplacesProject[] = "opens or replaces a project";

void reportInvalidWriter() {
    std::cerr << QCoreApplication::translate("App", "Invalid write node").toStdString() << std::endl;
}

/// The writer of a handle, or null for anything that is not an output effect. Plug-in effects share the writers'
/// class, so the class alone does not make a writer.
OutputEffectInstance* outputEffectOf(const Effect* effect) {
    const NodePtr node = effect ? effect->getInternalNode() : nullptr;
    const EffectInstancePtr instance = node ? node->getEffectInstance() : nullptr;
    auto* writer = dynamic_cast<OutputEffectInstance*>(instance.get());
    return writer && writer->isOutput() ? writer : nullptr;
}

/// Applies the script's properties in key order. A property that cannot be set is reported and skipped.
void applyScriptProperties(AppInstance& app, const NodeCreationPropertyMap& props, CreateNodeArgs& args) {
    bool noGuiForced = false;
    for (const auto& [key, property] : props) {
        const std::string name = toUtf8(key);
        const bool failIfNotExisting = !key.startsWith(QLatin1String(kCreateNodeArgsPropParamValue));
        try {
            if (const auto* ints = dynamic_cast<const IntNodeCreationProperty*>(property)) {
                args.setPropertyN<int>(name, ints->getValues(), failIfNotExisting);
            } else if (const auto* bools = dynamic_cast<const BoolNodeCreationProperty*>(property)) {
                if (name == kCreateNodeArgsPropNoNodeGUI && noGuiForced) continue;
                // A node out of the project has no interface; only a true value asks for that.
                if (name == kCreateNodeArgsPropOutOfProject && !bools->getValues().empty() &&
                    bools->getValues().front()) {
                    args.setProperty<bool>(kCreateNodeArgsPropNoNodeGUI, true, 0, true);
                    noGuiForced = true;
                }
                args.setPropertyN<bool>(name, bools->getValues(), failIfNotExisting);
            } else if (const auto* floats = dynamic_cast<const FloatNodeCreationProperty*>(property)) {
                args.setPropertyN<double>(name, floats->getValues(), failIfNotExisting);
            } else if (const auto* strings = dynamic_cast<const StringNodeCreationProperty*>(property)) {
                args.setPropertyN<std::string>(name, strings->getValues(), failIfNotExisting);
            }
        } catch (const std::exception& error) {
            app.appendToScriptEditor("Error while setting property " + name + ": " + error.what());
        }
    }
}

/// An instance that is still loading has no project yet, and nothing to offer to scripts.
AppInstancePtr withProject(AppInstancePtr app) {
    return app && app->getProject() ? std::move(app) : nullptr;
}

/// A render callback, or an expression that a render runs, that replaced the project would wait for the render that
/// runs it. An afterRender callback may, unless another render waits for its own: its render renders no more.
void refuseInRenderCallback(const AppInstance& app, const char* call) {
    if (isRunningRenderCallbackWhileRendering(app)) {
        throw std::runtime_error(std::string("App.") + call + "(): a callback of a render cannot replace the project " +
                                 "that renders");
    }
    if (!isRunningRenderCallbackOf(app) && isWorkingForARenderOf(app)) {
        throw std::runtime_error(std::string("App.") + call + "(): a render cannot replace the project that it renders");
    }
    if (isAwaitedByARenderOf(app)) {
        throw std::runtime_error(std::string("App.") + call +
                                 "(): a render that another render of the project waits for cannot replace it");
    }
}

/// What every node made by a script gets, before the script's own properties.
void fillCreateNodeArgsFromScript(AppInstance& app, const std::string& pluginID, int majorVersion,
                                  const NodeCollectionPtr& collection, const NodeCreationPropertyMap& props,
                                  CreateNodeArgs& args) {
    args.setProperty<std::string>(kCreateNodeArgsPropPluginID, pluginID);
    args.setProperty<NodeCollectionPtr>(kCreateNodeArgsPropGroupContainer, collection);
    args.setProperty<int>(kCreateNodeArgsPropPluginVersion, majorVersion);
    args.setProperty<bool>(kCreateNodeArgsPropAddUndoRedoCommand, false);
    args.setProperty<bool>(kCreateNodeArgsPropSettingsOpened, false);
    args.setProperty<bool>(kCreateNodeArgsPropAutoConnect, false);
    args.setProperty<bool>(kCreateNodeArgsPropSilent, true);
    args.setProperty<bool>(kCreateNodeArgsPropAllowNonUserCreatablePlugins, true);
    applyScriptProperties(app, props, args);
}

}  // namespace

App::App(const AppInstancePtr& instance) : _instance(instance), _appID(instance ? instance->getAppID() : 0) {
    if (instance && instance->getProject()) init(instance->getProject());
}

App::~App() = default;

int App::getAppID() const {
    // Kept from the start: a closed window's 0 would be the first window's identifier, and a script that asks the
    // application for its instance by it would reach that window.
    return _appID;
}

AppInstancePtr App::getInternalApp() const {
    return _instance.lock();
}

NodeCollectionPtr App::getCollectionFromGroup(Group* group) const {
    const AppInstancePtr app = withProject(getInternalApp());
    if (!app) return nullptr;
    if (const auto* other = dynamic_cast<App*>(group)) {
        const AppInstancePtr otherApp = withProject(other->getInternalApp());
        return otherApp ? otherApp->getProject() : nullptr;
    }
    if (const auto* effect = dynamic_cast<Effect*>(group)) {
        const NodePtr node = effect->getInternalNode();
        if (!node) return nullptr;
        if (auto nodeGroup = std::dynamic_pointer_cast<NodeGroup>(node->getEffectInstance())) return nodeGroup;
    }
    return app->getProject();
}

Effect* App::createNode(const QString& pluginID, int majorVersion, Group* group,
                        const NodeCreationPropertyMap& props) const {
    requireMainThread("createNode", kMakesNode);
    const AppInstancePtr app = withProject(getInternalApp());
    const NodeCollectionPtr collection = getCollectionFromGroup(group);
    if (!app || !collection) return nullptr;
    CreateNodeArgs args;
    fillCreateNodeArgsFromScript(*app, toUtf8(pluginID), majorVersion, collection, props, args);
    const NodePtr node = app->createNode(args);
    return node ? new Effect(node) : nullptr;
}

Effect* App::createReader(const QString& filename, Group* group, const NodeCreationPropertyMap& props) const {
    requireMainThread("createReader", kMakesNode);
    const AppInstancePtr app = withProject(getInternalApp());
    const NodeCollectionPtr collection = getCollectionFromGroup(group);
    if (!app || !collection) return nullptr;
    CreateNodeArgs args;
    fillCreateNodeArgsFromScript(*app, kPluginIdRead, -1, collection, props, args);
    const NodePtr node = app->createReader(toUtf8(filename), args);
    return node ? new Effect(node) : nullptr;
}

Effect* App::createWriter(const QString& filename, Group* group, const NodeCreationPropertyMap& props) const {
    requireMainThread("createWriter", kMakesNode);
    const AppInstancePtr app = withProject(getInternalApp());
    const NodeCollectionPtr collection = getCollectionFromGroup(group);
    if (!app || !collection) return nullptr;
    CreateNodeArgs args;
    fillCreateNodeArgsFromScript(*app, kPluginIdWrite, -1, collection, props, args);
    const NodePtr node = app->createWriter(toUtf8(filename), args, INT_MIN, INT_MAX);
    return node ? new Effect(node) : nullptr;
}

int App::timelineGetTime() const {
    const AppInstancePtr app = withProject(getInternalApp());
    return app ? static_cast<int>(app->getTimeLine()->currentFrame()) : 0;
}

int App::timelineGetLeftBound() const {
    const AppInstancePtr app = withProject(getInternalApp());
    if (!app) return 0;
    double first = 0., last = 0.;
    app->getFrameRange(&first, &last);
    return static_cast<int>(first);
}

int App::timelineGetRightBound() const {
    const AppInstancePtr app = withProject(getInternalApp());
    if (!app) return 0;
    double first = 0., last = 0.;
    app->getFrameRange(&first, &last);
    return static_cast<int>(last);
}

namespace {

/// A render of a window shows its progress there, in widgets that only the main thread may make.
void requireWindowThreadForRender(const AppInstancePtr& app) {
    if (app && !app->isBackground()) requireMainThread("render", "shows its progress in the window");
}

}  // namespace

void App::render(Effect* writeNode, int firstFrame, int lastFrame, int frameStep) {
    requireWindowThreadForRender(getInternalApp());
    renderInternal(false, writeNode, firstFrame, lastFrame, frameStep);
}

void App::render(const std::list<Effect*>& effects, const std::list<int>& firstFrames, const std::list<int>& lastFrames,
                 const std::list<int>& frameSteps) {
    requireWindowThreadForRender(getInternalApp());
    renderInternal(false, effects, firstFrames, lastFrames, frameSteps);
}

namespace {

/// Raises the failure of a render that was waited for, or of one that could not start, in the script.
void startRendering(AppInstance& app, bool blocking, const std::list<AppInstance::RenderWork>& works) {
    bool succeeded = false;
    {
        // Render threads run expressions and callbacks, which need the interpreter.
        const PythonGILReleaser released;
        succeeded = app.startWritersRendering(blocking, works);
    }
    if (!succeeded) throw std::runtime_error(QCoreApplication::translate("App", "Rendering failed").toStdString());
}

}  // namespace

void App::renderInternal(bool forceBlocking, Effect* writeNode, int firstFrame, int lastFrame, int frameStep) {
    const AppInstancePtr app = withProject(getInternalApp());
    if (!app) return;
    // A node that is gone is no writer that refused: the script hears that it is gone.
    if (writeNode) writeNode->liveNode();
    OutputEffectInstance* writer = outputEffectOf(writeNode);
    if (!writer) {
        reportInvalidWriter();
        return;
    }
    AppInstance::RenderWork work;
    work.writer = writer;
    work.firstFrame = firstFrame;
    work.lastFrame = lastFrame;
    work.frameStep = frameStep;
    startRendering(*app, forceBlocking, {work});
}

void App::renderInternal(bool forceBlocking, const std::list<Effect*>& effects, const std::list<int>& firstFrames,
                         const std::list<int>& lastFrames, const std::list<int>& frameSteps) {
    const AppInstancePtr app = withProject(getInternalApp());
    if (!app) return;
    if (effects.size() != firstFrames.size() || effects.size() != lastFrames.size() ||
        effects.size() != frameSteps.size()) {
        std::cerr << QCoreApplication::translate("App", "The lists of a render must have the same length").toStdString()
                  << std::endl;
        return;
    }
    for (const Effect* effect : effects) {
        if (effect) effect->liveNode();
    }
    std::list<AppInstance::RenderWork> works;
    auto first = firstFrames.begin();
    auto last = lastFrames.begin();
    auto step = frameSteps.begin();
    for (const Effect* effect : effects) {
        OutputEffectInstance* writer = outputEffectOf(effect);
        if (!writer) {
            reportInvalidWriter();
            return;
        }
        AppInstance::RenderWork work;
        work.writer = writer;
        work.firstFrame = *first++;
        work.lastFrame = *last++;
        work.frameStep = *step++;
        works.push_back(work);
    }
    startRendering(*app, forceBlocking, works);
}

Param* App::getProjectParam(const QString& name) const {
    const AppInstancePtr app = withProject(getInternalApp());
    if (!app) return nullptr;
    const KnobIPtr knob = app->getProject()->getKnobByName(toUtf8(name));
    return knob ? Effect::createParamWrapperForKnob(knob) : nullptr;
}

void App::writeToScriptEditor(const QString& message) {
    if (const AppInstancePtr app = getInternalApp()) app->appendToScriptEditor(toUtf8(message));
}

void App::addFormat(const QString& formatSpec) {
    const AppInstancePtr app = withProject(getInternalApp());
    if (app && !app->getProject()->addFormat(toUtf8(formatSpec))) app->appendToScriptEditor(toUtf8(formatSpec));
}

bool App::saveTempProject(const QString& filename) {
    const AppInstancePtr app = withProject(getInternalApp());
    return app && app->saveTemp(toUtf8(filename));
}

bool App::saveProject(const QString& filename) {
    const AppInstancePtr app = withProject(getInternalApp());
    return app && app->save(toUtf8(filename));
}

bool App::saveProjectAs(const QString& filename) {
    const AppInstancePtr app = withProject(getInternalApp());
    return app && app->saveAs(toUtf8(filename));
}

App* App::loadProject(const QString& filename) {
    const AppInstancePtr app = withProject(getInternalApp());
    if (!app) return nullptr;
    // A render's callbacks run on its threads: they hear why they in particular cannot replace the project.
    refuseInRenderCallback(*app, "loadProject");
    requireMainThread("loadProject", kReplacesProject);
    AppInstancePtr loaded;
    {
        // Loading replaces the project, which waits for the renders of its nodes.
        const PythonGILReleaser released;
        loaded = app->loadProject(toUtf8(filename));
    }
    return loaded ? new App(loaded) : nullptr;
}

bool App::resetProject() {
    const AppInstancePtr app = withProject(getInternalApp());
    if (!app) return false;
    // A render's callbacks run on its threads: they hear why they in particular cannot replace the project.
    refuseInRenderCallback(*app, "resetProject");
    requireMainThread("resetProject", kReplacesProject);
    const PythonGILReleaser released;
    return app->resetProject();
}

bool App::closeProject() {
    const AppInstancePtr app = withProject(getInternalApp());
    if (!app) return false;
    // A render's callbacks run on its threads: they hear why they in particular cannot replace the project.
    refuseInRenderCallback(*app, "closeProject");
    requireMainThread("closeProject", kReplacesProject);
    const PythonGILReleaser released;
    return app->closeProject();
}

App* App::newProject() {
    requireMainThread("newProject", kReplacesProject);
    const AppInstancePtr app = withProject(getInternalApp());
    if (!app) return nullptr;
    const AppInstancePtr created = app->newProject();
    return created ? new App(created) : nullptr;
}

QStringList App::getViewNames() const {
    const AppInstancePtr app = withProject(getInternalApp());
    return app ? toStringList(app->getProject()->getProjectViewNames()) : QStringList();
}

void App::addProjectLayer(const ImageLayer& layer) {
    if (const AppInstancePtr app = withProject(getInternalApp()))
        app->getProject()->addProjectDefaultLayer(*layer._comps);
}

}  // namespace Scripting
