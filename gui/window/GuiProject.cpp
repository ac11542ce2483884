#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QScreen>
#include <QSettings>
#include <QSysInfo>
#include <climits>

#include "engine/app/AppManager.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/app/PluginIds.h"
#include "engine/app/Settings.h"
#include "engine/app/cli/CLArgs.h"
#include "engine/base/system/ProcInfo.h"
#include "engine/project/Project.h"
#include "gui/panes/SerializableWindow.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/app/GuiApplicationManager.h"
#include "gui/filedialog/SequenceFileDialog.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/widgets/LineEdit.h"
#include "gui/window/GuiPrivate.h"
#include "gui/window/ProjectNames.h"

namespace Ombrix {

namespace {

/// A project refuses a save while another save or a load runs, without a word: the user who asked is told instead.
bool refusedWhileBusy(Gui* gui) {
    const GuiAppInstancePtr app = gui->getApp();
    const ProjectPtr project = app ? app->getProject() : ProjectPtr();
    if (!project || !(project->isSavingProject() || project->isLoadingProject())) return false;
    gui->warningDialog(QCoreApplication::translate("Gui", "Save").toStdString(),
                       QCoreApplication::translate(
                           "Gui",
                           "Another save or a load of this project is under way, so it was not saved now. Save "
                           "it again once that has ended.")
                           .toStdString(),
                       false);
    return true;
}

QString directoryOf(const QString& path) {
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash + 1);
}

QString fileNameOf(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString withSeparator(QString dir) {
    if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
    return dir;
}

std::vector<std::string> readerExtensions() {
    std::vector<std::string> extensions;
    if (appPTR) appPTR->getSupportedReaderFileFormats(&extensions);
    return extensions;
}

std::vector<std::string> writerExtensions() {
    std::vector<std::string> extensions;
    if (appPTR) appPTR->getSupportedWriterFileFormats(&extensions);
    return extensions;
}

}  // namespace

// File dialogs.

std::string runSequenceFileDialog(QWidget* parent, Gui* gui, bool save, bool sequenceDialog,
                                  const std::vector<std::string>& filters, const std::string& initialDir,
                                  bool allowRelativePaths) {
    SequenceFileDialog dialog(parent, filters, sequenceDialog,
                              save ? SequenceFileDialog::eFileDialogModeSave : SequenceFileDialog::eFileDialogModeOpen,
                              initialDir, gui, allowRelativePaths);
    if (dialog.exec() != QDialog::Accepted) return {};
    const std::string file = save ? dialog.filesToSave() : dialog.selectedFiles();
    if (gui) {
        // A name typed with a folder of its own opens or saves there: that folder is the one to come back to, not
        // the one the dialog was showing.
        QString dir = dialog.currentDirectory().absolutePath();
        const QFileInfo chosen(QString::fromStdString(file));
        if (!file.empty() && chosen.isAbsolute() && chosen.absoluteDir().exists()) dir = chosen.absolutePath();
        if (sequenceDialog) {
            save ? gui->updateLastSequenceSavedPath(dir) : gui->updateLastSequenceOpenedPath(dir);
        } else {
            save ? gui->updateLastSavedProjectPath(dir) : gui->updateLastOpenedProjectPath(dir);
        }
    }
    return file;
}

std::string Gui::popOpenFileDialog(bool sequenceDialog, const std::vector<std::string>& filters,
                                   const std::string& initialDir, bool allowRelativePaths) {
    return runSequenceFileDialog(this, this, false, sequenceDialog, filters, initialDir, allowRelativePaths);
}

std::string Gui::popSaveFileDialog(bool sequenceDialog, const std::vector<std::string>& filters,
                                   const std::string& initialDir, bool allowRelativePaths) {
    return runSequenceFileDialog(this, this, true, sequenceDialog, filters, initialDir, allowRelativePaths);
}

std::string Gui::openImageSequenceDialog() {
    return popOpenFileDialog(true, readerExtensions(), _imp->lastLoadSequenceDir.toStdString(), true);
}

std::string Gui::saveImageSequenceDialog() {
    return popSaveFileDialog(true, writerExtensions(), _imp->lastSaveSequenceDir.toStdString(), true);
}

// Commands.

AppInstancePtr Gui::createNewProject() {
    if (!appPTR) return {};
    // The new window's start-up runs the callback for created projects, as for the first window: once.
    return appPTR->newAppInstance(CLArgs(), false);
}

void Gui::newProject() {
    createNewProject();
}

void Gui::openProject() {
    const std::string path = popOpenFileDialog(false, {"oxp"}, _imp->lastLoadProjectDir.toStdString(), false);
    if (path.empty()) return;
    // A typed name may name no file: say so rather than open nothing without a word.
    if (!QFileInfo::exists(QString::fromStdString(path))) {
        _imp->reportMissingProjectFile(QString::fromStdString(path));
        return;
    }
    _imp->lastLoadProjectDir = directoryOf(QString::fromStdString(path));
    openProject(path);
}

AppInstancePtr GuiPrivate::loadProjectHere(const QString& directory, const QString& fileName, bool offerAutosave) {
    const GuiAppInstancePtr app = gui->getApp();
    if (!app || !appPTR) return {};
    AppInstancePtr target = app;
    if (!app->getProject()->isGraphWorthLess()) target = appPTR->newAppInstance(CLArgs(), false);
    if (!target) return {};
    const bool loaded = target->getProject()->loadProject(directory, fileName, false, offerAutosave);
    if (loaded) return target;
    // A window opened for a project that does not load would be left empty: it goes, the user's window stays. One
    // that another project took while the load ran holds that one, and stays.
    if (target != app && !target->getProject()->wasLoadSuperseded()) target->quit();
    return {};
}

AppInstancePtr Gui::openProject(const std::string& filename) {
    const QFileInfo info(QString::fromStdString(filename));
    // A folder is no project file: it would only go into the recent files, where it can never be opened.
    if (!info.isFile()) return {};
    const QString absolute = info.absoluteFilePath();
    if (appPTR) {
        const int openedIn = appPTR->isProjectAlreadyOpened(absolute.toStdString());
        if (openedIn != -1) {
            const AppInstancePtr other = appPTR->getAppInstance(openedIn);
            if (auto* guiApp = dynamic_cast<GuiAppInstance*>(other.get())) {
                if (Gui* window = guiApp->getGui()) window->activateWindow();
                return other;
            }
        }
    }
    const AppInstancePtr loaded = _imp->loadProjectHere(info.absolutePath() + QLatin1Char('/'), info.fileName(), true);
    _imp->addRecentFile(absolute);
    return loaded;
}

bool Gui::saveProject() {
    const GuiAppInstancePtr app = getApp();
    if (!app || refusedWhileBusy(this)) return false;
    // The value being typed when the save key was pressed is saved with the rest.
    commitFieldWithFocus();
    const ProjectPtr project = app->getProject();
    if (!project->hasProjectBeenSavedByUser()) return saveProjectAs();
    const QString name = project->getProjectFilename();
    const QString dir = project->getProjectPath();
    if (!checkProjectLockAndWarn(dir, name)) return false;
    const bool saved = project->saveProject(dir, name, nullptr);
    if (saved) _imp->addRecentFile(withSeparator(dir) + name);
    return saved;
}

bool Gui::saveProjectAs() {
    if (refusedWhileBusy(this)) return false;
    const std::string path = popSaveFileDialog(false, {"oxp"}, _imp->lastSaveProjectDir.toStdString(), false);
    if (path.empty()) return false;
    // The dialog asked about the name as typed, such as "sh010.v2"; the project goes to that name with the extension
    // added, which may be the file of another project.
    const QString typed = QString::fromStdString(path);
    const QString written = projectFileNameForSaveAs(typed);
    if (!written.isEmpty() && written != typed && QFileInfo::exists(written) &&
        questionDialog(QCoreApplication::translate("Gui", "Existing file").toStdString(),
                       QCoreApplication::translate("Gui", "The file %1 already exists.\nWould you like to replace it?")
                           .arg(written)
                           .toStdString(),
                       false, eStandardButtonYes | eStandardButtonNo, eStandardButtonYes) != eStandardButtonYes) {
        return false;
    }
    return saveProjectAs(path);
}

bool Gui::saveProjectAs(const std::string& filename) {
    const GuiAppInstancePtr app = getApp();
    if (!app || refusedWhileBusy(this)) return false;
    commitFieldWithFocus();
    QString path = projectFileNameForSaveAs(QString::fromStdString(filename));
    // A name without a folder, as a script may give, is saved in the working directory: the recent files and the
    // next dialog go by that folder, not by the root of the file system.
    if (!path.isEmpty()) path = QFileInfo(path).absoluteFilePath();
    if (path.isEmpty()) {
        errorDialog(QCoreApplication::translate("Gui", "Save As").toStdString(),
                    QCoreApplication::translate("Gui", "%1 names a folder, not a project file.")
                        .arg(QString::fromStdString(filename))
                        .toStdString(),
                    false);
        return false;
    }
    const QString dir = directoryOf(path);
    const QString name = fileNameOf(path);
    // Written over the file of another window's project, this one would be lost at that window's next save.
    if (appPTR) {
        const int openedIn = appPTR->isProjectAlreadyOpened(QFileInfo(path).absoluteFilePath().toStdString());
        if (openedIn != -1 && openedIn != app->getAppID()) {
            errorDialog(QCoreApplication::translate("Gui", "Save As").toStdString(),
                        QCoreApplication::translate("Gui",
                                                    "The project %1 is open in another window, so it was not saved "
                                                    "over. Save this one under another name, or close the other "
                                                    "window first.")
                            .arg(path)
                            .toStdString(),
                        false);
            return false;
        }
    }
    if (!checkProjectLockAndWarn(dir, name)) return false;
    // A folder that is not there is no place for the next dialog to start in: the save below fails, and the folder
    // the user came from stays the one to come back to.
    if (QFileInfo(dir).isDir()) _imp->lastSaveProjectDir = dir;
    const bool saved = app->getProject()->saveProject(dir, name, nullptr);
    if (saved) _imp->addRecentFile(withSeparator(dir) + name);
    return saved;
}

void Gui::saveAndIncrVersion() {
    const GuiAppInstancePtr app = getApp();
    if (!app || refusedWhileBusy(this)) return;
    commitFieldWithFocus();
    const ProjectPtr project = app->getProject();
    if (!project->hasProjectBeenSavedByUser()) {
        saveProjectAs();
        return;
    }
    const QString dir = withSeparator(project->getProjectPath());
    // Never over a later version saved earlier: step on to the first free number.
    const QString name = nextFreeVersionFileName(project->getProjectFilename(),
                                                 [&dir](const QString& candidate) { return QFileInfo::exists(dir + candidate); });
    if (!checkProjectLockAndWarn(dir, name)) return;
    if (project->saveProject(dir, name, nullptr)) _imp->addRecentFile(dir + name);
}

void Gui::autoSave() {
    if (const GuiAppInstancePtr app = getApp()) app->getProject()->autoSave();
}

int Gui::saveWarning() {
    const GuiAppInstancePtr app = getApp();
    if (!app) return -1;
    const ProjectPtr project = app->getProject();
    // A value still being typed is a change too: closing would commit it after nobody asked.
    commitFieldWithFocus();
    if (project->isSaveUpToDate()) return -1;
    const StandardButtonEnum reply = questionDialog(
        "Ombrix",
        QCoreApplication::translate("Gui", "Save changes to %1?").arg(project->getProjectFilename()).toStdString(),
        false, eStandardButtonSave | eStandardButtonDiscard | eStandardButtonCancel, eStandardButtonSave);
    if (reply == eStandardButtonEscape || reply == eStandardButtonCancel) return 2;
    if (reply == eStandardButtonDiscard) return 1;
    return 0;
}

void Gui::createNewViewer() {
    const GuiAppInstancePtr app = getApp();
    NodeGraph* graph = _imp->targetGraph();
    if (!app || !graph) return;
    CreateNodeArgs args(kPluginIdViewer, graph->getGroup());
    app->createNode(args);
}

NodePtr Gui::createReader() {
    const GuiAppInstancePtr app = getApp();
    NodeGraph* graph = _imp->targetGraph();
    if (!app || !graph) return {};
    const std::string pattern = popOpenFileDialog(true, readerExtensions(), _imp->lastLoadSequenceDir.toStdString(), true);
    if (pattern.empty()) return {};
    CreateNodeArgs args(kPluginIdRead, graph->getGroup());
    return app->createReader(pattern, args);
}

NodePtr Gui::createWriter() {
    const GuiAppInstancePtr app = getApp();
    NodeGraph* graph = _imp->targetGraph();
    if (!app || !graph) return {};
    std::string file;
    if (appPTR && appPTR->getCurrentSettings()->isFileDialogEnabledForNewWriters()) {
        file = popSaveFileDialog(true, writerExtensions(), _imp->lastSaveSequenceDir.toStdString(), true);
        if (file.empty()) return {};
        _imp->lastSaveSequenceDir = directoryOf(QString::fromStdString(file));
    }
    CreateNodeArgs args(kPluginIdWrite, graph->getGroup());
    return app->createWriter(file, args, INT_MIN, INT_MAX);
}

void GuiPrivate::reportMissingProjectFile(const QString& path) {
    gui->errorDialog(QCoreApplication::translate("Gui", "Open Project").toStdString(),
                     QCoreApplication::translate("Gui", "The file %1 does not exist.").arg(path).toStdString(), false);
}

// Recent files.

void GuiPrivate::addRecentFile(const QString& path) {
    const auto settings = openSettingsStore();
    settings->setValue(QStringLiteral("recentFileList"),
                       withRecentFile(settings->value(QStringLiteral("recentFileList")).toStringList(), path));
    settings->sync();
    if (GuiApplicationManager* manager = guiApp()) {
        manager->updateAllRecentFileMenus();
    } else {
        gui->updateRecentFileActions();
    }
}

void Gui::updateRecentFileActions() {
    const QStringList stored = openSettingsStore()->value(QStringLiteral("recentFileList")).toStringList();
    QStringList existing, absolute;
    for (const QString& path : stored) {
        if (existing.size() == 10) break;
        const QFileInfo info(path);
        if (!info.isFile()) continue;
        const QString canonical = QDir(info.absolutePath()).canonicalPath() + QLatin1Char('/') + info.fileName();
        // One project opened through a linked folder and through its own is one entry, its most recent, rather than
        // two that read alike and open the same file.
        if (absolute.contains(canonical)) continue;
        existing.push_back(path);
        absolute.push_back(canonical);
    }
    const QStringList texts = recentFileDisplayNames(absolute);
    for (int i = 0; i < 10; ++i) {
        QAction* action = _imp->recentFileActions[i];
        if (!action) continue;
        if (i < existing.size()) {
            // An "&" in a menu text marks the next letter as the entry's key: doubled, the name shows as it is.
            action->setText(QString(texts[i]).replace(QLatin1Char('&'), QStringLiteral("&&")));
            action->setData(existing[i]);
            action->setVisible(true);
        } else {
            action->setVisible(false);
        }
    }
    // With no file to offer, the entry would open an empty menu: it says so by being greyed out.
    if (_imp->recentFilesMenu) _imp->recentFilesMenu->menuAction()->setEnabled(!existing.isEmpty());
}

void Gui::openRecentFile() {
    auto* action = qobject_cast<QAction*>(sender());
    if (!action) return;
    const QFileInfo info(action->data().toString());
    // The file went since the menu was made: the load would only empty this window's project before it failed.
    if (!info.isFile()) {
        _imp->reportMissingProjectFile(action->data().toString());
        if (GuiApplicationManager* manager = guiApp()) {
            manager->updateAllRecentFileMenus();
        } else {
            updateRecentFileActions();
        }
        return;
    }
    if (appPTR) {
        const int openedIn = appPTR->isProjectAlreadyOpened(info.absoluteFilePath().toStdString());
        if (openedIn != -1) {
            if (auto* guiApp = dynamic_cast<GuiAppInstance*>(appPTR->getAppInstance(openedIn).get())) {
                if (Gui* window = guiApp->getGui()) window->activateWindow();
                return;
            }
        }
    }
    _imp->loadProjectHere(info.absolutePath() + QLatin1Char('/'), info.fileName(), true);
}

void Gui::onProjectNameChanged(const QString& filePath, bool modified) {
    setWindowModified(modified);
    setWindowFilePath(filePath.isEmpty() ? QStringLiteral("Untitled.oxp") : filePath);
}

// Last directories, geometry and the lock.

QString Gui::getLastLoadProjectDirectory() const {
    return _imp->lastLoadProjectDir;
}

QString Gui::getLastSaveProjectDirectory() const {
    return _imp->lastSaveProjectDir;
}

QString Gui::getLastPluginDirectory() const {
    return _imp->lastPluginDir;
}

void Gui::updateLastOpenedProjectPath(const QString& dir) {
    _imp->lastLoadProjectDir = dir;
}

void Gui::updateLastSavedProjectPath(const QString& dir) {
    _imp->lastSaveProjectDir = dir;
}

void Gui::updateLastSequenceOpenedPath(const QString& dir) {
    _imp->lastLoadSequenceDir = dir;
}

void Gui::updateLastSequenceSavedPath(const QString& dir) {
    _imp->lastSaveSequenceDir = dir;
}

void Gui::updateLastPluginDirectory(const QString& dir) {
    _imp->lastPluginDir = dir;
}

void GuiPrivate::restoreGuiGeometry() {
    const auto settings = openSettingsStore();
    settings->beginGroup(QStringLiteral("MainWindow"));
    const bool placed = settings->contains(QStringLiteral("pos"));
    if (placed) gui->move(settings->value(QStringLiteral("pos")).toPoint());
    // A size that reads as none (damaged, empty or negative) is no size a window was closed at: it counts as missing,
    // rather than leaving the window at the least size that its panes allow.
    const QSize size = settings->value(QStringLiteral("size")).toSize();
    const bool sized = size.isValid() && !size.isEmpty();
    if (sized) {
        gui->resize(size);
    } else if (QScreen* screen = QApplication::primaryScreen()) {
        const QRect geometry = screen->geometry();
        gui->resize(static_cast<int>(0.93 * geometry.width()), static_cast<int>(0.93 * geometry.height()));
    }
    // A stored place far down, or on a screen that is gone, would leave the window out of reach, or its menu bar
    // alone in sight: it comes back whole on a screen, and no larger than it.
    if (placed || sized) {
        placeOnScreen(gui, gui->pos(), gui->size());
    }
    // A settings panel or a pane opened later must not push the window past the screen's edge either.
    keepLeastSizeOnScreen(gui);
    if (settings->value(QStringLiteral("fullScreen"), false).toBool()) {
        gui->setWindowState(gui->windowState() | Qt::WindowFullScreen);
    }
    if (settings->contains(QStringLiteral("ToolbarHidden"))) {
        leftToolBarOnHoverOnly = settings->value(QStringLiteral("ToolbarHidden")).toBool();
    }
    settings->endGroup();
    const std::pair<const char*, QString*> dirs[] = {{"LastOpenProjectDialogPath", &lastLoadProjectDir},
                                                     {"LastSaveProjectDialogPath", &lastSaveProjectDir},
                                                     {"LastLoadSequenceDialogPath", &lastLoadSequenceDir},
                                                     {"LastSaveSequenceDialogPath", &lastSaveSequenceDir}};
    for (const auto& entry : dirs) {
        const QString key = QString::fromLatin1(entry.first);
        if (!settings->contains(key)) continue;
        *entry.second = settings->value(key).toString();
        if (!QDir(*entry.second).exists()) entry.second->clear();
    }
    if (settings->contains(QStringLiteral("LastPluginDir"))) {
        lastPluginDir = settings->value(QStringLiteral("LastPluginDir")).toString();
    }
}

void GuiPrivate::saveGuiGeometry() {
    const auto settings = openSettingsStore();
    settings->beginGroup(QStringLiteral("MainWindow"));
    // A full-screen window keeps the place it had before: leaving full screen after a restart gives that window
    // back, not one as large as the screen.
    const QRect kept = gui->normalGeometry();
    const bool useKept = gui->isFullScreen() && kept.isValid();
    settings->setValue(QStringLiteral("pos"), useKept ? kept.topLeft() + normalFrameOffset : gui->pos());
    settings->setValue(QStringLiteral("size"), useKept ? kept.size() : gui->size());
    settings->setValue(QStringLiteral("fullScreen"), gui->isFullScreen());
    settings->setValue(QStringLiteral("ToolbarHidden"), leftToolBarOnHoverOnly);
    settings->endGroup();
    settings->setValue(QStringLiteral("LastOpenProjectDialogPath"), lastLoadProjectDir);
    settings->setValue(QStringLiteral("LastSaveProjectDialogPath"), lastSaveProjectDir);
    settings->setValue(QStringLiteral("LastLoadSequenceDialogPath"), lastLoadSequenceDir);
    settings->setValue(QStringLiteral("LastSaveSequenceDialogPath"), lastSaveSequenceDir);
    settings->setValue(QStringLiteral("LastPluginDir"), lastPluginDir);
    settings->sync();
}

bool Gui::checkProjectLockAndWarn(const QString& projectPath, const QString& projectName) {
    QString author, date, host;
    qint64 pid = 0;
    if (!Project::getLockFileInfos(projectPath, projectName, &author, &date, &host, &pid)) return true;
    // A lock file without a host line names the host as the project reads it, in the project's own words.
    const bool sameHost = host == QSysInfo::machineHostName() || host == Project::tr("unknown host");
    if (sameHost) {
        // On this machine the process tells: ours, or gone, or no longer this program.
        if (pid == QCoreApplication::applicationPid()) return true;
        if (!ProcInfo::checkIfProcessIsRunning(QCoreApplication::applicationFilePath().toStdString(), pid)) return true;
    }
    // On another machine nothing here can tell whether it still runs: ask.
    const QString text = QCoreApplication::translate(
                             "Gui",
                             "This project may be open in another instance of Ombrix running on %1 as process ID %2, "
                             "and was opened by %3 on %4.\nContinue anyway?")
                             .arg(host, QString::number(pid), author, date);
    return questionDialog(QCoreApplication::translate("Gui", "Project").toStdString(), text.toStdString(), false,
                          eStandardButtonYes | eStandardButtonNo, eStandardButtonNoButton) == eStandardButtonYes;
}

}  // namespace Ombrix
