// Opening and closing application instances.

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/Version.h"
#include "engine/app/manager/AppInstanceList.h"
#include "engine/base/threading/GenericWatcher.h"
#include "engine/base/threading/HandOver.h"
#include "engine/project/Project.h"
#include "engine/python/PythonGILLocker.h"

namespace Ombrix {

namespace {

/// A request to stop processing that is its own receiver: the project keeps it alive until it is answered.
class CallWhenQuiet : public GenericWatcherCallerArgs, public AfterQuitProcessingI {
public:
    explicit CallWhenQuiet(std::function<void()> action) : _action(std::move(action)) {}
    void afterQuitProcessingCallback(const std::shared_ptr<GenericWatcherCallerArgs>&) override { _action(); }

private:
    std::function<void()> _action;
};

}  // namespace

AppInstancePtr AppManager::makeNewInstance(int appID) const {
    return std::make_shared<AppInstance>(appID);
}

AppInstancePtr AppManager::newAppInstance(const CLArgs& cl, bool makeEmptyInstance) {
    return loadInstance(makeNewInstance(_instances->takeNextID()), cl, makeEmptyInstance, true);
}

// Builds a plain AppInstance instead of going through makeNewInstance(), and leaves the top-level
// instance as it is.
AppInstancePtr AppManager::newBackgroundInstance(const CLArgs& cl, bool makeEmptyInstance) {
    return loadInstance(std::make_shared<AppInstance>(_instances->takeNextID()), cl, makeEmptyInstance, false);
}

// The instance joins the list before it loads, so that code run by the load can find it by its ID.
// On failure the error is shown, the instance is closed and taken out again, and the caller gets
// null.
AppInstancePtr AppManager::loadInstance(const AppInstancePtr& app, const CLArgs& cl, bool makeEmptyInstance,
                                        bool topLevel) {
    _instances->add(app);
    if (topLevel) setAsTopLevelInstance(app->getAppID());
    std::string failure;
    try {
        app->load(cl, makeEmptyInstance);
        return app;
    } catch (const ExitRequest&) {
        // Not a failure to load: during startup, AppManager::load() turns it into the exit status.
        throw;
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = tr("Cannot load project").toStdString();
    }
    Dialogs::errorDialog(kApplicationName, failure);
    // Closing the project also removes its lock file.
    if (app->getProject()) app->aboutToQuit();
    _instances->remove(app);
    return nullptr;
}

AppInstancePtr AppManager::getAppInstance(int appID) const {
    return _instances->find(appID);
}

std::vector<AppInstancePtr> AppManager::getAppInstances() const {
    return _instances->all();
}

int AppManager::getNumInstances() const {
    return static_cast<int>(_instances->all().size());
}

AppInstancePtr AppManager::getTopLevelInstance() const {
    return _instances->topLevel();
}

void AppManager::setAsTopLevelInstance(int appID) {
    // The order of the tests matters. An unknown ID must not reach setTopLevel(), which would
    // store it, and isBackground() comes last so that a background run still records the change,
    // only without touching the viewers.
    if (!getAppInstance(appID) || !_instances->setTopLevel(appID) || isBackground()) return;
    for (const AppInstancePtr& app : getAppInstances()) {
        if (app->getAppID() == appID) {
            app->connectViewersToViewerCache();
            setOFXHostHandle(app->getOfxHostOSHandle());
        } else {
            app->disconnectViewersFromViewerCache();
        }
    }
}

// Gives the ID of the instance that has the file open, or -1. Paths are compared as cleaned text
// first, so "/a/../b/x" equals "/b/x" even when no such file exists.
int AppManager::isProjectAlreadyOpened(const std::string& absoluteFileName) const {
    const QString wanted = QDir::cleanPath(QString::fromStdString(absoluteFileName));
    // One file reached by two paths, through a linked folder for one, is one project.
    const QString wantedFile = QFileInfo(wanted).canonicalFilePath();
    for (const AppInstancePtr& app : getAppInstances()) {
        const ProjectPtr project = app->getProject();
        if (!project) continue;
        const QString path = QDir::cleanPath(project->getProjectPath() + '/' + project->getProjectFilename());
        // canonicalFilePath() is empty for a missing file; without the isEmpty() test two
        // different missing files would count as the same one.
        if (path == wanted || (!wantedFile.isEmpty() && QFileInfo(path).canonicalFilePath() == wantedFile)) {
            return app->getAppID();
        }
    }
    return -1;
}

// If the project answers false, there is nothing to wait for and the instance goes now; otherwise
// the request removes it later. The request captures a weak pointer, so waiting does not keep the
// instance alive.
void AppManager::quit(const AppInstancePtr& app) {
    // Queued, so that the project is not destroyed from inside its own call.
    const auto request = std::make_shared<CallWhenQuiet>([this, weakApp = AppInstanceWPtr(app)] {
        const auto remove = [this, weakApp] { removeInstance(weakApp.lock()); };
        QMetaObject::invokeMethod(this, handOver(remove), Qt::QueuedConnection);
    });
    if (!app->getProject()->quitAnyProcessingForAllNodes(request.get(), request)) removeInstance(app);
}

// The GIL is given up before the blocking wait, since a thread that needs it to finish could
// otherwise never end.
void AppManager::quitNow(const AppInstancePtr& app) {
    const PythonGILReleaser whileThreadsEnd;
    app->getProject()->quitAnyProcessingForAllNodes_blocking();
    removeInstance(app);
}

// A repeated request is ignored, as the instance is then gone or no longer listed. aboutToQuit()
// runs while the instance can still be found by its ID, and removing the last one ends the event
// loop.
void AppManager::removeInstance(const AppInstancePtr& app) {
    if (!app || !getAppInstance(app->getAppID())) return;
    app->aboutToQuit();
    _instances->remove(app);
    if (getNumInstances() == 0) QCoreApplication::quit();
}

void AppManager::exitApp(bool /*warnUserForSave*/) {
    // getAppInstances() returns a copy, so quitNow() can shrink the list during the loop.
    for (const AppInstancePtr& app : getAppInstances()) quitNow(app);
}

void AppManager::abortAnyProcessing() {
    for (const AppInstancePtr& app : getAppInstances()) {
        // An instance is listed before it has loaded, so its project may not be there yet.
        if (const ProjectPtr project = app->getProject()) project->quitAnyProcessingForAllNodes_non_blocking();
    }
}

void AppManager::refreshOpenGLRenderingFlagOnAllInstances() {
    for (const AppInstancePtr& app : getAppInstances()) app->getProject()->refreshOpenGLRenderingFlagOnNodes();
}

}  // namespace Ombrix
