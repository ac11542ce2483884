// From the command line to the first application instance.

#include <QCoreApplication>
#include <QDir>
#include <QTextCodec>
#include <QThreadPool>
#include <iostream>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"
#include "engine/app/Version.h"
#include "engine/app/cli/CLArgs.h"
#include "engine/app/cli/PythonCommands.h"
#include "engine/app/manager/TerminationWatcher.h"
#include "engine/base/threading/QtHandOvers.h"
#include "engine/base/threading/RenderWatchdog.h"
#include "engine/effect/EffectInstance.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/node/Node.h"
#include "engine/output/process/ProcessInputChannel.h"
#include "engine/python/Interpreter.h"

namespace Ombrix {

namespace {

/// How long a background run may take to stop after SIGINT or SIGTERM, should a plug-in ignore the abort.
constexpr unsigned kTerminationGraceSeconds = 10;

class AskAboutStalledRenders : public StalledRenderHandler {
    NodeDescription describeNode(const Node& node) const override {
        const EffectInstancePtr effect = node.getEffectInstance();
        return {node.getFullyQualifiedName(), node.getPluginID(), effect && (effect->isReader() || effect->isWriter())};
    }

    // No is the default button, and an answer other than Yes does not count as consent.
    bool askToKill(const std::string& title, const std::string& message) override {
        return Dialogs::questionDialog(title, message, false, eStandardButtonYes | eStandardButtonNo,
                                       eStandardButtonNo) == eStandardButtonYes;
    }
};

// Leaves a FONTCONFIG_PATH from the environment alone. The path comes from _binaryPath, so this
// has to run after startQt().
void useBundledFontConfiguration(const QString& binaryPath) {
    const QDir folder(binaryPath + "/../Resources/etc/fonts");
    if (!qEnvironmentVariableIsSet("FONTCONFIG_PATH") && folder.exists()) {
        qputenv("FONTCONFIG_PATH", folder.canonicalPath().toUtf8());
    }
}

// Interpreter mode wins over everything else. In a background run the script decides: none gives
// eAppTypeBackground, a script alone eAppTypeBackgroundAutoRun, and a script with a pipe name
// eAppTypeBackgroundAutoRunLaunchedFromGui.
AppManager::AppTypeEnum appTypeFor(const CLArgs& cl, bool isBackground) {
    if (cl.isInterpreterMode()) return AppManager::eAppTypeInterpreter;
    if (!isBackground) return AppManager::eAppTypeGui;
    if (cl.getScriptFilename().isEmpty()) return AppManager::eAppTypeBackground;
    return cl.getIPCPipeName().isEmpty() ? AppManager::eAppTypeBackgroundAutoRun
                                         : AppManager::eAppTypeBackgroundAutoRunLaunchedFromGui;
}

}  // namespace

// An exit request keeps its own status, while other standard exceptions are printed and mark the
// run as failed. The result comes from getExitStatus(), so a requested exit with a status other
// than 0 gives false too.
bool AppManager::load(int argc, char** argv, const CLArgs& cl) {
    try {
        startQt(argc, argv);
        useBundledFontConfiguration(_binaryPath);
        initPython();
        registerEngineMetaTypes();
        registerGuiMetaTypes();
        _termination = std::make_unique<TerminationWatcher>([this] { onTerminationRequested(); },
                                                            isBackground() ? kTerminationGraceSeconds : 0);
        if (!isBackground()) RenderWatchdog::setHandler(std::make_shared<AskAboutStalledRenders>());
        loadSettings(cl);
        if (!initGui(cl)) _failed = true;
    } catch (const ExitRequest& request) {
        _requestedExitStatus = request.status;
    } catch (const std::exception& error) {
        std::cerr << error.what() << std::endl;
        _failed = true;
    }
    return getExitStatus() == 0;
}

void AppManager::startQt(int argc, char** argv) {
    // _argv points into these strings, so _arguments must not change once the pointers are taken;
    // that is why the fallback name is added before the loop.
    _arguments.assign(argv, argv + argc);
    if (_arguments.empty()) _arguments.emplace_back(kApplicationName);
    for (std::string& argument : _arguments) _argv.push_back(argument.data());
    _argc = static_cast<int>(_argv.size());
    // Added after the count is taken: with two arguments _argc is 2 and _argv has three entries,
    // the last one null as for main().
    _argv.push_back(nullptr);

    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    markQueuedCallHandOvers();
    // Qt keeps a reference to the count and uses the array for as long as the application object
    // lives, so both are members.
    _qApp = initializeQApp(_argc, _argv.data());
    // After Qt, which sets the locale from the environment.
    setApplicationLocale();
    QCoreApplication::setOrganizationName(kOrganizationName);
    QCoreApplication::setApplicationName(kApplicationName);
    // A negative timeout keeps idle pool threads from ever expiring.
    QThreadPool::globalInstance()->setExpiryTimeout(-1);
    _binaryPath = QCoreApplication::applicationDirPath();
}

std::unique_ptr<QCoreApplication> AppManager::initializeQApp(int& argc, char** argv) {
    return std::make_unique<QCoreApplication>(argc, argv);
}

void AppManager::initPython() {
    _ownsInterpreter = Python::startInterpreter([this] { initBuiltinPythonModules(); });
    Python::setStreamsCaptured(!isBackground());
}

void AppManager::loadSettings(const CLArgs& cl) {
    _settings = Settings::create();
    if (!cl.isLoadedUsingDefaultSettings()) _settings->restoreAllSettings();
    // Values set for one run, or defaults forced on it, must not overwrite the saved settings.
    if (cl.isLoadedUsingDefaultSettings() || !cl.getSettingCommands().empty()) _settings->setSaveSettings(false);
    applyThreadSettings();
    if (!isBackground() || _settings->isOpenGLRenderingEnabled())
        _settings->populateOpenGLRenderers(getOpenGLRenderers());
    // Connected after the restore, so that restored values do not reach applySetting() through it,
    // and before the statements, whose changes should.
    connect(_settings.get(), &Settings::settingChanged, this, &AppManager::applySetting);
    // Located before as well as after the statements, which may move it or clear the plug-in cache that it holds.
    locateDiskCache();
    runCommandLineStatements(cl.getSettingCommands());
}

// A termination request is looked for before the caches are made and again after the plug-ins are
// loaded, since a background run has to notice it by itself. False means that no instance was
// started or that it did not load.
bool AppManager::loadInternalAfterInitGui(const CLArgs& cl) {
    _appType = appTypeFor(cl, isBackground());
    if (isTerminationRequested()) return false;
    createCaches(cl.isCacheClearRequestedOnLaunch());
    setLoadingStatus(tr("Loading plugin cache..."));
    loadAllPlugins(!cl.isLoadedUsingDefaultSettings());
    if (isBackground() && !cl.getIPCPipeName().isEmpty()) {
        _inputChannel = std::make_unique<ProcessInputChannel>(cl.getIPCPipeName(), [this] { abortAnyProcessing(); });
    }
    return !isTerminationRequested() && runFirstInstance(cl);
}

bool AppManager::runFirstInstance(const CLArgs& cl) {
    const AppInstancePtr app = newAppInstance(cl, false);
    _loaded = true;
    hideSplashScreen();
    if (!app) {
        QCoreApplication::quit();
        return false;
    }
    onLoadCompleted();
    // Interpreter and auto-run types have done their work once the instance is loaded, so it is
    // closed at once; plain background and GUI runs keep it.
    if (_appType != eAppTypeBackground && _appType != eAppTypeGui) {
        Python::cancelInterrupt();
        quitNow(app);
    }
    return true;
}

void AppManager::onTerminationRequested() {
    Python::cancelInterrupt();
    // This only asks the nodes to stop, without waiting; the wait comes with exitApp(), through
    // quitNow() for each instance.
    abortAnyProcessing();
    // A background run notices by itself, between its steps.
    if (!isBackground()) exitApp(false);
}

}  // namespace Ombrix
