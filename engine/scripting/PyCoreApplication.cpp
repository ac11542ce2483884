/*
 * Answers a script's questions about the running process. Calls that need the application manager
 * test appPTR first, and without a manager they give a fixed fallback answer or do nothing, so
 * scripts can call them at any stage. Version, build and platform queries use constants and
 * compiler macros instead, and do not need the manager. Text is converted between QString and
 * UTF-8 at this boundary, and nothing is remembered between calls.
 */
#include "engine/scripting/PyCoreApplication.h"

#include "engine/app/AppManager.h"
#include "engine/app/Version.h"
#include "engine/scripting/App.h"
#include "engine/scripting/AppSettings.h"
#include "engine/scripting/ScriptText.h"

namespace Scripting {

using namespace Ombrix;

QStringList PyCoreApplication::getPluginIDs() const {
    return appPTR ? toStringList(appPTR->getPluginIDs()) : QStringList();
}

QStringList PyCoreApplication::getPluginIDs(const QString& filter) const {
    return appPTR ? toStringList(appPTR->getPluginIDs(toUtf8(filter))) : QStringList();
}

int PyCoreApplication::getNumInstances() const {
    return appPTR ? appPTR->getNumInstances() : 0;
}

App* PyCoreApplication::getInstance(int idx) const {
    // The instance is fetched once and tested before it is wrapped, so a script gets null rather
    // than an App around nothing.
    const AppInstancePtr app = appPTR ? appPTR->getAppInstance(idx) : nullptr;
    return app ? new App(app) : nullptr;
}

App* PyCoreApplication::getActiveInstance() const {
    const AppInstancePtr app = appPTR ? appPTR->getTopLevelInstance() : nullptr;
    return app ? new App(app) : nullptr;
}

AppSettings* PyCoreApplication::getSettings() const {
    return appPTR ? new AppSettings(appPTR->getCurrentSettings()) : nullptr;
}

QStringList PyCoreApplication::getOmbrixPath() const {
    return appPTR ? toStringList(appPTR->getOmbrixPath()) : QStringList();
}

void PyCoreApplication::appendToOmbrixPath(const QString& path) {
    if (appPTR) appPTR->appendToOmbrixPath(toUtf8(path));
}

void PyCoreApplication::setOnProjectCreatedCallback(const QString& pythonFunctionName) {
    if (appPTR) appPTR->setOnProjectCreatedCallback(toUtf8(pythonFunctionName));
}

void PyCoreApplication::setOnProjectLoadedCallback(const QString& pythonFunctionName) {
    if (appPTR) appPTR->setOnProjectLoadedCallback(toUtf8(pythonFunctionName));
}

QString PyCoreApplication::getOmbrixVersionString() const {
    return QString::fromLatin1(kVersionString);
}

int PyCoreApplication::getOmbrixVersionMajor() const {
    return kVersionMajor;
}

int PyCoreApplication::getOmbrixVersionMinor() const {
    return kVersionMinor;
}

int PyCoreApplication::getOmbrixVersionRevision() const {
    return kVersionRevision;
}

int PyCoreApplication::getOmbrixVersionEncoded() const {
    return kVersionEncoded;
}

QString PyCoreApplication::getOmbrixDevelopmentStatus() const {
    return QString::fromLatin1(kDevelopmentStatus);
}

int PyCoreApplication::getBuildNumber() const {
    return kBuildNumber;
}

int PyCoreApplication::getNumCpus() const {
    // The fallback is 1, not 0, so a script that divides its work by this count still has a valid
    // divisor.
    return appPTR ? appPTR->getHardwareIdealThreadCount() : 1;
}

bool PyCoreApplication::isBackground() const {
    // With no manager the answer is true, so a script that asks before it uses the interface takes
    // the branch that does without it.
    return !appPTR || appPTR->isBackground();
}

bool PyCoreApplication::is64Bit() const {
    // Measures the pointers of this build, not the operating system: a 32-bit build on a 64-bit
    // system answers false.
    return sizeof(void*) == 8;
}

bool PyCoreApplication::isLinux() const {
#ifdef __linux__
    return true;
#else
    return false;
#endif
}

bool PyCoreApplication::isMacOSX() const {
#ifdef __APPLE__
    return true;
#else
    return false;
#endif
}

// Apple's compilers do not define __unix__, hence the second test. A Mac therefore answers true
// here and in isMacOSX.
bool PyCoreApplication::isUnix() const {
#if defined(__unix__) || defined(__APPLE__)
    return true;
#else
    return false;
#endif
}

bool PyCoreApplication::isWindows() const {
#ifdef _WIN32
    return true;
#else
    return false;
#endif
}

}  // namespace Scripting
