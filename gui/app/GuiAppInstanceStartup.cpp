// The start of a GUI application instance: its window and tool buttons, the questions asked at start-up, the
// auto-saves of untitled projects offered back, and the files named on the command line or sent by the system.

#include "gui/app/GuiAppInstance.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <list>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/app/AppManager.h"
#include "engine/app/Dialogs.h"
#include "engine/app/Settings.h"
#include "engine/app/Version.h"
#include "engine/app/cli/CLArgs.h"
#include "engine/app/plugins/PluginGroupNode.h"
#include "engine/base/time/TimeLine.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/output/process/PrivateServer.h"
#include "engine/project/Project.h"
#include "engine/project/ProjectFiles.h"
#include "gui/app/GuiAppInstancePrivate.h"
#include "gui/app/GuiApplicationManager.h"
#include "gui/app/UntitledAutoSaves.h"
#include "gui/python/GuiModule.h"
#include "gui/window/Gui.h"

namespace Ombrix {

namespace {

/// The buttons of the groups and plug-ins, depth first in the tree's order.
void createPluginToolButtons(const std::list<PluginGroupNodePtr>& nodes, Gui* gui) {
    for (const PluginGroupNodePtr& node : nodes) {
        gui->findOrCreateToolButton(node);
        createPluginToolButtons(node->getChildren(), gui);
    }
}

}  // namespace


void GuiAppInstance::loadInternal(const CLArgs& args, bool makeEmptyInstance) {
    GuiApplicationManager* manager = guiApp();
    const bool isFirst = getAppID() == 0;
    if (isFirst) manager->setLoadingStatus(QCoreApplication::translate("GuiAppInstance", "Creating user interface..."));
    declareCurrentAppVariable_Python();

    const auto self = std::static_pointer_cast<GuiAppInstance>(shared_from_this());
    _imp->gui = new Gui(self);
    _imp->gui->createGui();
    if (!_imp->declaredVariablesScript.empty()) _imp->gui->printAutoDeclaredVariable(_imp->declaredVariablesScript);
    createPluginToolButtons(manager->getTopLevelPluginsToolButtons(), _imp->gui.data());
    _imp->gui->sortAllPluginsToolButtons();
    pluginsPopulated();
    _imp->gui->show();
    connect(getProject().get(), &Project::formatChanged, this, &GuiAppInstance::projectFormatChanged);
    // Each frame that the time line shows may be read and cached: the dates of the readers' files are noted then,
    // so that a later change of any of them is caught, during playback as well.
    connect(getTimeLine().get(), &TimeLine::frameChanged, this,
            [this](SequenceTime time, int) { noteAllReaderFileDates(time); });

    // The window may be closed, or the program asked to end, while a start-up question waits: start-up then stops.
    askStartupQuestions();
    if (isClosing()) return;
    QDir().mkpath(Project::autoSavesDir());
    if (isFirst) {
        // What killed programs left behind: auto-saves cut off midway and the folders of their render channels.
        removeUnfinishedWrites(Project::autoSavesDir(), QDateTime::currentDateTime().addSecs(-kUnfinishedWriteSecs));
        PrivateServer::removeStaleDirectories();
        QString missing;
        if (!appPTR->hasOpenGLForRequirements(eOpenGLRequirementsTypeViewer, &missing)) {
            throw std::runtime_error(missing.toStdString());
        }
        appPTR->getCurrentSettings()->doOCIOStartupCheckIfNeeded();
        askAboutOutdatedShortcuts();
        if (isClosing()) return;
    }
    if (makeEmptyInstance) return;

    executeCommandLinePythonCommands(args);
    // A restored auto-save is the work the user wants back: nothing is added to it.
    if (isFirst && args.getScriptFilename().isEmpty() && findAndTryLoadUntitledAutoSave()) return;
    if (isClosing()) return;
    openCommandLineFiles(args);
    const QFileInfo onLoadScript(args.getDefaultOnProjectLoadedScript());
    if (!args.getDefaultOnProjectLoadedScript().isEmpty() && onLoadScript.exists()) loadPythonScript(onLoadScript);
}

void GuiAppInstance::declareCurrentAppVariable_Python() {
    // The declarations as the script editor shows them once the window exists.
    const std::string app = getAppIDString();
    std::string script = app + " = OmbrixGui.ombrix.getGuiInstance(" + std::to_string(getAppID()) + ") \n";
    for (const KnobIPtr& knob : getProject()->getKnobs()) {
        script += app + '.' + knob->getName() + " = " + app + ".getProjectParam('" + knob->getName() + "')\n";
    }
    _imp->declaredVariablesScript = script;
    if (!Python::declareGuiAppVariable(*this)) {
        throw std::runtime_error("GuiAppInstance::declareCurrentAppVariable_Python() failed!");
    }
}

namespace {

/// The preferences of the run whose user answered the question about updates. With saving off the answer is not
/// stored, and every further window of that run would ask it again.
std::weak_ptr<Settings>& updatesAnsweredFor() {
    static std::weak_ptr<Settings> settings;
    return settings;
}

}  // namespace

void GuiAppInstance::askStartupQuestions() {
    const SettingsPtr& settings = appPTR->getCurrentSettings();
    const QSettings store(kOrganizationName, kApplicationName);
    if (!store.contains(QStringLiteral("checkForUpdates")) && updatesAnsweredFor().lock() != settings) {
        const StandardButtonEnum answer = Dialogs::questionDialog(
            QCoreApplication::translate("GuiAppInstance", "Updates").toStdString(),
            QCoreApplication::translate("GuiAppInstance",
                                        "Do you want %1 to check for updates on launch of the application?")
                .arg(kApplicationName)
                .toStdString(),
            false, eStandardButtonYes | eStandardButtonNo, eStandardButtonNoButton);
        // Left unanswered when the window closes meanwhile: asked again at the next start.
        if (isClosing()) return;
        settings->setCheckUpdatesEnabled(answer == eStandardButtonYes);
        updatesAnsweredFor() = settings;
    }
    if (settings->isCheckForUpdatesEnabled()) {
        guiApp()->setLoadingStatus(
            QCoreApplication::translate("GuiAppInstance", "Checking if updates are available..."));
        checkForNewVersion();
    }
    if (settings->isDefaultAppearanceOutdated()) {
        const StandardButtonEnum answer = Dialogs::questionDialog(
            QCoreApplication::translate("GuiAppInstance", "Appearance").toStdString(),
            QCoreApplication::translate("GuiAppInstance",
                                        "The default appearance of %1 changed since last version.\n"
                                        "Would you like to use the new default appearance?")
                .arg(kApplicationName)
                .toStdString(),
            false, eStandardButtonYes | eStandardButtonNo, eStandardButtonNoButton);
        // Either answer is kept: No keeps the user's colours without asking again at every start.
        if (isClosing()) return;
        if (answer == eStandardButtonYes) {
            settings->restoreDefaultAppearance();
        } else if (answer == eStandardButtonNo) {
            settings->keepCurrentAppearance();
        }
    }
}

void GuiAppInstance::askAboutOutdatedShortcuts() {
    GuiApplicationManager* manager = guiApp();
    if (manager->isShorcutVersionUpToDate()) return;
    const StandardButtonEnum answer = questionDialog(
        QCoreApplication::translate("GuiAppInstance", "Shortcuts").toStdString(),
        QCoreApplication::translate(
            "GuiAppInstance",
            "Default shortcuts for %1 have changed, would you like to set them to their defaults?\n"
            "Clicking no will keep the old shortcuts hence if a new shortcut has been set to something else than an "
            "empty shortcut you will not benefit of it.")
            .arg(kApplicationName)
            .toStdString(),
        false, eStandardButtonYes | eStandardButtonNo, eStandardButtonNo);
    // Either answer is kept, so that the question comes once and Yes holds after a restart too; a question that the
    // closing window took away was not answered.
    if (isClosing()) return;
    manager->answerOutdatedShortcuts(answer == eStandardButtonYes);
}

void GuiAppInstance::openCommandLineFiles(const CLArgs& args) {
    GuiApplicationManager* manager = guiApp();
    const QString& filename = args.getScriptFilename();
    const QFileInfo file(filename);
    if (filename.isEmpty() || !file.exists()) {
        // A name that leads nowhere is told, rather than passed over for the empty project that opens instead.
        if (!filename.isEmpty()) {
            Dialogs::errorDialog(
                QCoreApplication::translate("GuiAppInstance", "Invalid file").toStdString(),
                QCoreApplication::translate("GuiAppInstance", "%1 does not exist.").arg(filename).toStdString());
        }
        getProject()->createViewer();
        execOnProjectCreatedCallback();
        // A name relative to the folder the program was started in would be looked for, once the project is saved,
        // in the project's folder, and meanwhile in whatever folder is current.
        const QString& image = args.getImageFilename();
        if (!image.isEmpty()) handleFileOpenEvent(QDir::cleanPath(QFileInfo(image).absoluteFilePath()).toStdString());
        return;
    }
    if (file.suffix() == "py") {
        manager->setLoadingStatus(QCoreApplication::translate("GuiAppInstance", "Loading script: ") + filename);
        loadPythonScript(file);
        execOnProjectCreatedCallback();
    } else if (file.suffix() == kProjectFileExtension) {
        const QString folder = file.absolutePath() + '/';
        manager->setLoadingStatus(QCoreApplication::translate("GuiAppInstance", "Loading project: ") + folder +
                                  file.fileName());
        getProject()->loadProject(folder, file.fileName(), false, true);
        // A request for this very file may have arrived during start-up.
        manager->setFileToOpen({});
    } else {
        Dialogs::errorDialog(
            QCoreApplication::translate("GuiAppInstance", "Invalid file").toStdString(),
            QCoreApplication::translate("GuiAppInstance", "%1 only accepts python scripts or .oxp project files")
                .arg(kApplicationName)
                .toStdString());
        execOnProjectCreatedCallback();
    }
}

bool GuiAppInstance::findAndTryLoadUntitledAutoSave() {
    if (!appPTR->getCurrentSettings()->isAutoSaveEnabledForUnsavedProjects()) return false;
    const QString folder = Project::autoSavesDir();
    // The auto-saves of other programs still running are theirs: neither offered nor removed here.
    const QStringList found = claimUntitledAutoSaves(folder);
    if (found.isEmpty()) return false;

    guiApp()->hideSplashScreen();
    const StandardButtonEnum answer = Dialogs::questionDialog(
        QCoreApplication::translate("GuiAppInstance", "Auto-save").toStdString(),
        QCoreApplication::translate("GuiAppInstance",
                                    "An auto-saved project was found with no associated project file.\n"
                                    "Would you like to restore it?\n"
                                    "Clicking No will remove this auto-save.")
            .toStdString(),
        false, eStandardButtonYes | eStandardButtonNo, eStandardButtonYes);
    // A window that closes while the question waits answers nothing: the files stay for the next start.
    if (isClosing()) {
        releaseAutoSaves(folder, found);
        return false;
    }
    if (answer == eStandardButtonNo || answer == eStandardButtonEscape) {
        // Only what was offered: the auto-saves of saved projects and the render copies are their own.
        removeAutoSaves(folder, found);
        return false;
    }

    const QString path = folder + '/';
    // Whether this window holds a project now: one restored, or one that a script put in its place meanwhile.
    bool windowTaken = false;
    for (int index = 0; index < found.size(); ++index) {
        const QString& name = found[index];
        // The first one restored goes into this window, each later one into a window of its own.
        const AppInstancePtr app =
            isClosing() ? nullptr : windowTaken ? appPTR->newAppInstance(CLArgs(), false) : shared_from_this();
        if (!app) {
            // What was not restored is left for the next start, and for any other program.
            releaseAutoSaves(folder, found.mid(index));
            break;
        }
        if (app->getProject()->loadProject(path, name, true, true)) {
            windowTaken = true;
            continue;
        }
        if (app->getProject()->wasLoadSuperseded()) {
            // The window holds the project that took this one's place, which stays as it is; the auto-save is left
            // for the next start.
            windowTaken = true;
            releaseAutoSaves(folder, {name});
            continue;
        }
        app->getProject()->reset(false, true);
        Dialogs::errorDialog(
            QCoreApplication::translate("GuiAppInstance", "Auto-save").toStdString(),
            QCoreApplication::translate("GuiAppInstance", "The auto-save %1 could not be restored.")
                .arg(path + name)
                .toStdString());
        if (windowTaken) app->quit();
        // One that cannot be read does not keep the others from the user, as it would at every start, the folder
        // listing it first each time; it is left for the next start.
        releaseAutoSaves(folder, {name});
    }
    return windowTaken;
}

void GuiAppInstance::handleFileOpenEvent(const std::string& filename) {
    QString name = QString::fromStdString(filename);
    name.replace('\\', '/');
    if (QFileInfo(name).suffix() == kProjectFileExtension) {
        const AppInstancePtr opened = _imp->gui ? _imp->gui->openProject(filename) : nullptr;
        if (!opened) {
            Dialogs::errorDialog(
                QCoreApplication::translate("GuiAppInstance", "Project").toStdString(),
                QCoreApplication::translate("GuiAppInstance", "Failed to open project").toStdString() + ' ' + filename);
        }
        return;
    }
    guiApp()->handleImageFileOpenRequest(filename);
}

}  // namespace Ombrix
