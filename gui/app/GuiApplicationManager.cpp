#include "gui/app/GuiApplicationManager.h"

#include "gui/dialogs/PreviewThread.h"

#include <fontconfig/fontconfig.h>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QFontDatabase>
#include <QIcon>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <future>
#include <iostream>
#include <memory>
#include <set>

#include "engine/app/CreateNodeArgs.h"
#include "engine/app/Dialogs.h"
#include "engine/app/PluginIds.h"
#include "engine/app/Settings.h"
#include "engine/app/Version.h"
#include "engine/app/cli/CLArgs.h"
#include "engine/base/threading/HandOver.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "engine/python/Interpreter.h"
#include "gui/app/AppFont.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/app/SpecialCursors.h"
#include "gui/curves/CurveWidget.h"
#include "gui/knobs/KnobGuiFactory.h"
#include "gui/panes/SplashScreen.h"
#include "gui/python/GuiModule.h"
#include "gui/resources/Icons.h"
#include "gui/shortcuts/ShortcutRegistry.h"
#include "gui/viewer/ViewerGL.h"
#include "gui/window/Gui.h"
#include "gui/window/MenuActions.h"

namespace Ombrix {

namespace {

constexpr int kFontconfigStatusPeriodMS = 1000;
/// The shortcut group of the user's Python commands.
constexpr char kCommandShortcutGroup[] = "Global";

struct KnobClipBoard {
    KnobIPtr knob;
    KnobClipBoardType type = eKnobClipBoardTypeValue;
    int dimension = 0;
};

std::vector<GuiAppInstancePtr> guiInstances() {
    std::vector<GuiAppInstancePtr> result;
    for (const AppInstancePtr& app : appPTR->getAppInstances()) {
        if (auto gui = std::dynamic_pointer_cast<GuiAppInstance>(app)) result.push_back(std::move(gui));
    }
    return result;
}

/// Whether another action of the window holds the command's key, which it then keeps: two menu actions on one press
/// would neither of them fire. Says so in the error log; the command comes without a key, which the shortcut editor
/// can give it. The entries in `except` hold nothing.
bool isHeldByAnotherAction(AppManager& manager, const ShortcutRegistry& registry, const QString& name,
                           Qt::KeyboardModifiers modifiers, Qt::Key key, const std::set<const BoundAction*>& except) {
    const KeyBoundAction* holder = registry.entrySharingAPress(QString::fromLatin1(kCommandShortcutGroup), modifiers,
                                                               key, Qt::NoModifier, except);
    if (!holder) return false;
    manager.writeToErrorLog_mt_safe(
        name, QDateTime::currentDateTime(),
        QCoreApplication::translate("GuiApplicationManager",
                                    "Cannot bind the shortcut %1 because the following action is already using it: %2")
            .arg(makeKeySequence(modifiers, key).toString(QKeySequence::NativeText), holder->description));
    return true;
}

/// Loads the font configuration and builds its cache, which can take long on a first start. Any thread.
void updateFontConfigCache() {
    FcConfig* config = FcInitLoadConfig();
    if (!config) return;
    FcConfigBuildFonts(config);
    // The cache it wrote is what the build is for: the font database reads the current configuration, never this.
    FcConfigDestroy(config);
}

}  // namespace

class GuiApplicationManagerPrivate {
public:
    KnobClipBoard knobClipBoard;
    QCursor colorPickerCursor, linkToCursor, linkToMultCursor;
    QPointer<SplashScreen> splash;
    QString fileToOpen;
    QString fontFamily;
    int fontSize = 0;
    NodeClipBoard nodeClipBoard;
    std::list<UserPythonCommand> commands;
    /// The stored shortcuts have replaced the defaults: a command's key is weighed against them at once.
    bool storedShortcutsLoaded = false;
    CLArgs startupArgs;
    QTimer statusTimer;
    /// Takes the end of the font cache's build, which is dropped with it should the manager go first.
    QObject fontconfigReceiver;
    /// Ready once the font cache's build on the thread pool has ended; invalid before it starts.
    std::future<void> fontconfigBuilt;
    int dotCounter = 3;
    int dpiX = 96, dpiY = 96;
    /// Made on the first preview request.
    std::unique_ptr<PreviewThread> previewThread;
    /// The interface colours or the style sheet file changed since the sheet was last applied.
    bool stylesheetChanged = false;
    bool stylesheetReloadQueued = false;
    int stylesheetHolds = 0;
};

GuiApplicationManager* guiApp() {
    return dynamic_cast<GuiApplicationManager*>(appPTR);
}

// -- The Qt application ---------------------------------------------------------------------------------------------

Application::Application(GuiApplicationManager* manager, int& argc, char** argv)
    : QApplication(argc, argv), _manager(manager) {
    installEventFilter(this);
}

bool Application::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Hide || !watched->isWidgetType()) return false;
    const auto* dialog = static_cast<QWidget*>(watched);
    if (!dialog->isWindow() || !dialog->isModal() || !dialog->parentWidget()) return false;
    // Once the dialog has gone: a window that the program or the window manager activated meanwhile keeps the
    // keyboard; otherwise a modal dialog still open takes it, or else the window the dialog was opened over.
    const QPointer<QWidget> under = dialog->parentWidget()->window();
    QTimer::singleShot(0, under.data(), [under] {
        const QWidget* active = QApplication::activeWindow();
        if (active && active->isVisible()) return;
        QWidget* target = QApplication::activeModalWidget();
        if (!target) target = under;
        if (target->isVisible()) target->activateWindow();
    });
    return false;
}

bool Application::event(QEvent* event) {
    if (event->type() != QEvent::FileOpen) return QApplication::event(event);
    if (const auto* open = dynamic_cast<QFileOpenEvent*>(event)) {
        QString path = open->file();
        if (!path.isEmpty()) {
            path = AppManager::qt_tildeExpansion(path);
            const QFileInfo file(path);
            if (file.exists()) path = file.canonicalFilePath();
        }
        _manager->setFileToOpen(path);
    }
    return true;
}

// -- Start-up -------------------------------------------------------------------------------------------------------

GuiApplicationManager::GuiApplicationManager() : _imp(std::make_unique<GuiApplicationManagerPrivate>()) {}

GuiApplicationManager::~GuiApplicationManager() {
    // A preview being rendered ends before the nodes go.
    _imp->previewThread.reset();
    // A start cut short leaves the font cache's build running, or its end waiting in the event queue: neither may
    // reach this manager once its parts are gone, as they are when the base's destructor delivers what was posted.
    if (_imp->fontconfigBuilt.valid()) _imp->fontconfigBuilt.wait();
    // Before the instances and Qt's application go with the base.
    delete _imp->splash.data();
}

void GuiApplicationManager::appendTaskToPreviewThread(const NodeGuiPtr& node, double time) {
    if (!_imp->previewThread) _imp->previewThread = std::make_unique<PreviewThread>();
    _imp->previewThread->appendToQueue(node, time);
}

std::unique_ptr<QCoreApplication> GuiApplicationManager::initializeQApp(int& argc, char** argv) {
    // The viewers draw with the fixed-function pipeline, in contexts that share their objects.
    ViewerGL::setDefaultSurfaceFormat();
    auto app = std::make_unique<Application>(this, argc, argv);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        setCurrentLogicalDPI(screen->logicalDotsPerInchX(), screen->logicalDotsPerInchY());
    }
    QApplication::setQuitOnLastWindowClosed(true);
    initGuiResources();
    populateShortcuts();
    return app;
}

bool GuiApplicationManager::initGui(const CLArgs& cl) {
    const QSettings store(kOrganizationName, kApplicationName);
    registerApplicationFonts();
    const AppFont font = chooseAppFont(store, applicationFontFamily());
    QApplication::setFont(QFont(font.family, font.pointSize));
    for (const char* systemName : {".Lucida Grande UI", ".Helvetica Neue DeskInterface"}) {
        QFont::insertSubstitution(systemName, font.family);
    }
    _imp->fontFamily = font.family;
    _imp->fontSize = font.pointSize;

    _imp->splash = new SplashScreen(":/Resources/Images/splashscreen.png");
    _imp->splash->setAttribute(Qt::WA_DeleteOnClose, false);
    QCoreApplication::processEvents();
    QPixmap appIcon;
    getIcon(OMBRIX_PIXMAP_APP_ICON, &appIcon);
    QApplication::setWindowIcon(QIcon(appIcon));

    // The families the interface can be drawn with: those of the machine, and the names that stand for the bundled
    // one, among them the preferences' default, which the font menu then shows as chosen.
    QStringList latin = QFontDatabase().families(QFontDatabase::Latin);
    for (const QString& alias : applicationFontAliases()) {
        if (!latin.contains(alias)) latin << alias;
    }
    std::sort(latin.begin(), latin.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    std::vector<std::string> families;
    for (const QString& family : latin) families.push_back(family.toStdString());
    getCurrentSettings()->populateSystemFonts(store, families);

    _imp->colorPickerCursor = makeColorPickerCursor(QImage(":/Resources/Images/color_picker.png"));
    QPixmap link;
    getIcon(OMBRIX_PIXMAP_LINK_CURSOR, &link);
    _imp->linkToCursor = QCursor(link);
    getIcon(OMBRIX_PIXMAP_LINK_MULT_CURSOR, &link);
    _imp->linkToMultCursor = QCursor(link);
    _imp->startupArgs = cl;

    setLoadingStatus(QCoreApplication::translate("GuiApplicationManager", "Updating fontconfig cache..."));
    connect(&_imp->statusTimer, &QTimer::timeout, this, &GuiApplicationManager::onFontconfigTimerTriggered);
    _imp->statusTimer.start(kFontconfigStatusPeriodMS);
    auto built = std::make_shared<std::promise<void>>();
    _imp->fontconfigBuilt = built->get_future();
    QThreadPool::globalInstance()->start(handOver([this, receiver = &_imp->fontconfigReceiver, built] {
        updateFontConfigCache();
        QMetaObject::invokeMethod(receiver, handOver([this] { onFontconfigCacheUpdateFinished(); }),
                                  Qt::QueuedConnection);
        built->set_value();
    }));
    Gui::loadStyleSheet();
    startDocumentationServer();
    // A request taken before any event loop ran (while the fonts were registered) asked a loop that was not there to
    // end: the program must not wait for the cache build to notice it.
    if (isTerminationRequested()) return false;
    return exec() == 0;
}

void GuiApplicationManager::onFontconfigTimerTriggered() {
    _imp->dotCounter = (_imp->dotCounter + 1) % 4;
    setLoadingStatus(QCoreApplication::translate("GuiApplicationManager", "Updating fontconfig cache") +
                     QString(_imp->dotCounter, '.'));
}

void GuiApplicationManager::onFontconfigCacheUpdateFinished() {
    _imp->statusTimer.stop();
    // A first window that cannot be made ends the run as a failure; the event loop has been asked to end.
    if (!loadInternalAfterInitGui(_imp->startupArgs)) {
        markRunFailed();
        QCoreApplication::exit(1);
    }
}

AppInstancePtr GuiApplicationManager::makeNewInstance(int appID) const {
    return std::make_shared<GuiAppInstance>(appID);
}

void GuiApplicationManager::setLoadingStatus(const QString& status) {
    if (isLoaded() || !_imp->splash) return;
    _imp->splash->updateText(status);
}

void GuiApplicationManager::hideSplashScreen() {
    // A dialog or an error report asked for by another thread closes the splash screen first; it is a widget of the
    // main thread, and goes there, before the dialog that the request brings to the main thread after it.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, handOver([this] { hideSplashScreen(); }), Qt::QueuedConnection);
        return;
    }
    if (!_imp->splash) return;
    _imp->splash->close();
    delete _imp->splash.data();
}

bool GuiApplicationManager::isSplashcreenVisible() const {
    return !_imp->splash.isNull();
}

QString GuiApplicationManager::getAppFont() const {
    return _imp->fontFamily;
}

int GuiApplicationManager::getAppFontSize() const {
    return _imp->fontSize;
}

// -- Open-file requests and quitting ----------------------------------------------------------------------------------

void GuiApplicationManager::setFileToOpen(const QString& path) {
    _imp->fileToOpen = path;
    if (isLoaded() && !path.isEmpty()) handleOpenFileRequest();
}

void GuiApplicationManager::onLoadCompleted() {
    if (!_imp->fileToOpen.isEmpty()) handleOpenFileRequest();
}

void GuiApplicationManager::handleOpenFileRequest() {
    // The first window may have been closed: the request goes to the window the user works in.
    GuiAppInstancePtr app = std::dynamic_pointer_cast<GuiAppInstance>(getTopLevelInstance());
    if (!app || !app->getGui()) {
        app.reset();
        for (const GuiAppInstancePtr& candidate : guiInstances()) {
            if (candidate->getGui()) {
                app = candidate;
                break;
            }
        }
    }
    if (!app) return;
    const std::string filename = _imp->fileToOpen.toStdString();
    _imp->fileToOpen.clear();
    app->handleFileOpenEvent(filename);
}

bool GuiApplicationManager::handleImageFileOpenRequest(const std::string& requested) {
    // A relative name would be read relative to the project's folder once the project is saved.
    const std::string filename =
        QDir::cleanPath(QFileInfo(QString::fromStdString(requested)).absoluteFilePath()).toStdString();
    const std::string extension = QFileInfo(QString::fromStdString(filename)).suffix().toStdString();
    const std::string readerID = getReaderPluginIDForFileType(extension);
    if (readerID.empty()) {
        Dialogs::errorDialog(QCoreApplication::translate("GuiApplicationManager", "Open file").toStdString(),
                             QCoreApplication::translate("GuiApplicationManager", "No reader can read %1.")
                                 .arg(QString::fromStdString(filename))
                                 .toStdString());
        return false;
    }
    AppInstancePtr app = getTopLevelInstance();
    bool madeHere = false;
    if (!app || !app->getProject() || !app->getProject()->isGraphWorthLess()) {
        app = newAppInstance(CLArgs(), false);
        madeHere = true;
    }
    if (!app) return false;

    const ProjectPtr project = app->getProject();
    CreateNodeArgs readerArgs(readerID, project);
    readerArgs.addInitialParamValue("filename", filename);
    readerArgs.setProperty<bool>(kCreateNodeArgsPropAddUndoRedoCommand, false);
    readerArgs.setProperty<bool>(kCreateNodeArgsPropAutoConnect, false);
    const NodePtr reader = app->createNode(readerArgs);
    if (!reader) {
        // Told before the window made for the image goes: with it the program may end, and a message shown after
        // that would never come up.
        Dialogs::errorDialog(QCoreApplication::translate("GuiApplicationManager", "Open file").toStdString(),
                             QCoreApplication::translate("GuiApplicationManager", "Cannot read %1.")
                                 .arg(QString::fromStdString(filename))
                                 .toStdString());
        if (madeHere) app->quit();
        return false;
    }

    NodePtr viewer;
    for (const NodePtr& node : project->getNodes()) {
        if (node->isEffectViewer()) {
            viewer = node;
            break;
        }
    }
    if (!viewer) {
        CreateNodeArgs viewerArgs(kPluginIdViewer, project);
        viewerArgs.setProperty<bool>(kCreateNodeArgsPropAddUndoRedoCommand, false);
        viewerArgs.setProperty<bool>(kCreateNodeArgsPropAutoConnect, false);
        viewer = app->createNode(viewerArgs);
    }
    if (!viewer) return false;
    // Both nodes were made where the graph puts a node it does not connect: the reader goes above its viewer, so
    // that it does not cover it.
    double viewerX = 0, viewerY = 0, viewerWidth = 0, viewerHeight = 0, readerWidth = 0, readerHeight = 0;
    viewer->getPosition(&viewerX, &viewerY);
    viewer->getSize(&viewerWidth, &viewerHeight);
    reader->getSize(&readerWidth, &readerHeight);
    reader->setPosition(viewerX + (viewerWidth - readerWidth) / 2, viewerY - readerHeight - 100);
    return viewer->connectInput(reader, 0);
}

void GuiApplicationManager::exitApp(bool warnUserForSave) {
    // Before the first instance is made (the splash screen shows) there is no window whose closing would end the
    // event loop.
    if (!isLoaded() && getAppInstances().empty()) {
        QCoreApplication::exit(1);
        return;
    }
    std::set<GuiAppInstancePtr> asked;
    const auto remaining = [&asked] {
        std::vector<GuiAppInstancePtr> left;
        for (const GuiAppInstancePtr& app : guiInstances()) {
            if (!asked.count(app)) left.push_back(app);
        }
        return left;
    };
    bool windowStays = false;
    for (std::vector<GuiAppInstancePtr> left = remaining(); !left.empty(); left = remaining()) {
        const GuiAppInstancePtr app = left.front();
        asked.insert(app);
        // An instance still starting, or already closing, has no window to ask.
        if (Gui* gui = app->getGui()) {
            if (!gui->abortProject(true, warnUserForSave, true)) windowStays = true;
        } else {
            app->quit();
        }
    }
    // Instances of other kinds, such as the projects of precomp nodes, go with the windows: one that stays keeps
    // them, for its precomps still read from them.
    if (windowStays) return;
    for (const AppInstancePtr& app : getAppInstances()) {
        if (!std::dynamic_pointer_cast<GuiAppInstance>(app)) app->quit();
    }
}

void GuiApplicationManager::updateAllRecentFileMenus() {
    for (const GuiAppInstancePtr& app : guiInstances()) {
        if (Gui* gui = app->getGui()) gui->updateRecentFileActions();
    }
}

// -- Services ---------------------------------------------------------------------------------------------------------

void GuiApplicationManager::setKnobClipBoard(KnobClipBoardType type, const KnobIPtr& knob, int dimension) {
    _imp->knobClipBoard = {knob, type, dimension};
}

void GuiApplicationManager::getKnobClipBoard(KnobClipBoardType* type, KnobIPtr* knob, int* dimension) const {
    *type = _imp->knobClipBoard.type;
    *knob = _imp->knobClipBoard.knob;
    *dimension = _imp->knobClipBoard.dimension;
}

bool GuiApplicationManager::isNodeClipBoardEmpty() const {
    return _imp->nodeClipBoard.nodes.empty() && _imp->nodeClipBoard.nodesUI.empty();
}

NodeClipBoard& GuiApplicationManager::getNodeClipBoard() {
    return _imp->nodeClipBoard;
}

void GuiApplicationManager::initPython() {
    AppManager::initPython();
    // What a script's timer, slot or panel printed or raised once the script had ended shows in the script editor,
    // rather than as the output or the failure of whichever script runs next.
    Python::setStrayTextHandler([](const std::string& text) {
        const AppInstancePtr app = appPTR ? appPTR->getTopLevelInstance() : AppInstancePtr();
        if (app) {
            app->appendToScriptEditor(text);
        } else {
            std::cerr << text << std::flush;
        }
    });
    // It shows as soon as the main thread is free, not only when some Python runs next: a panel's button that
    // prints, or a timer's function that raises, is heard at once.
    Python::setStrayTextNotifier([] {
        if (QCoreApplication* application = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(application, [] { Python::flushStrayText(); }, Qt::QueuedConnection);
        }
    });
    Python::importGuiModule();
}

void GuiApplicationManager::initBuiltinPythonModules() {
    AppManager::initBuiltinPythonModules();
    Python::registerGuiModule();
}

void GuiApplicationManager::addCommand(const QString& grouping, const std::string& pythonFunction, Qt::Key key,
                                       Qt::KeyboardModifiers modifiers) {
    const QStringList path = grouping.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (path.isEmpty()) return;
    const QString menuPath = path.join(QLatin1Char('/'));
    const std::string actionID = userCommandActionId(path.back());
    ShortcutRegistry& registry = getShortcutRegistry();
    // Until the stored shortcuts are loaded, the defaults they replace tell nothing: the start-up scripts' commands
    // are weighed once they are.
    if (_imp->storedShortcutsLoaded && isHeldByAnotherAction(*this, registry, path.back(), modifiers, key, {})) {
        key = Qt::Key(0);
        modifiers = Qt::NoModifier;
    }
    _imp->commands.push_back({menuPath, pythonFunction, key, modifiers});
    registry.addKeybind(kCommandShortcutGroup, actionID, path.back().toStdString(), modifiers, key);
    // Windows made from now on list the command in their menus; those open now get it at once.
    for (const AppInstancePtr& instance : getAppInstances()) {
        const auto window = std::dynamic_pointer_cast<GuiAppInstance>(instance);
        if (Gui* gui = window ? window->getGui() : nullptr) gui->addMenuEntry(menuPath, pythonFunction, key, modifiers);
    }
}

void GuiApplicationManager::settleStartUpCommandKeys() {
    _imp->storedShortcutsLoaded = true;
    ShortcutRegistry& registry = getShortcutRegistry();
    // A binding of its own that the user stored stays: the shortcut editor let no other action share it.
    const auto storedOwnBinding = [](const KeyBoundAction* entry) {
        return entry && !entry->keys.empty() &&
               (entry->keys != entry->defaultKeys || entry->modifiers != entry->defaultModifiers);
    };
    // Each command's own entry, while that command is the first of its name: the entry holds its declared key. Until
    // its command is weighed it holds nothing, unless the user stored its binding.
    std::vector<KeyBoundAction*> owned;
    std::set<const BoundAction*> notYetWeighed;
    std::set<const BoundAction*> listed;
    for (const UserPythonCommand& command : _imp->commands) {
        auto* entry = dynamic_cast<KeyBoundAction*>(registry.find(
            QString::fromLatin1(kCommandShortcutGroup),
            QString::fromStdString(userCommandActionId(command.grouping.section(QLatin1Char('/'), -1)))));
        const bool owns = command.key != 0 && entry && entry->defaultKeys == std::vector<Qt::Key>{command.key} &&
                          entry->defaultModifiers == std::vector<Qt::KeyboardModifiers>{command.modifiers} &&
                          !listed.count(entry);
        owned.push_back(owns ? entry : nullptr);
        if (!owns) continue;
        listed.insert(entry);
        if (!storedOwnBinding(entry)) notYetWeighed.insert(entry);
    }
    // In the order the scripts declared them, as they would have been weighed one by one: the first keeps the key.
    auto ownedEntry = owned.begin();
    for (UserPythonCommand& command : _imp->commands) {
        KeyBoundAction* entry = *ownedEntry++;
        if (command.key == 0) continue;
        const bool held = !storedOwnBinding(entry) &&
                          isHeldByAnotherAction(*this, registry, command.grouping.section(QLatin1Char('/'), -1),
                                                command.modifiers, command.key, notYetWeighed);
        if (entry) notYetWeighed.erase(entry);
        if (!held) continue;
        command.key = Qt::Key(0);
        command.modifiers = Qt::NoModifier;
        if (!entry) continue;
        entry->defaultKeys.clear();
        entry->defaultModifiers.clear();
        entry->keys.clear();
        entry->modifiers.clear();
    }
}

const std::list<UserPythonCommand>& GuiApplicationManager::getUserPythonCommands() const {
    return _imp->commands;
}

KnobGuiPtr GuiApplicationManager::createGuiForKnob(const KnobIPtr& knob, KnobGuiContainerI* container) const {
    return KnobGuiFactory::createGuiForKnob(knob, container);
}

const QCursor& GuiApplicationManager::getColorPickerCursor() const {
    return _imp->colorPickerCursor;
}

const QCursor& GuiApplicationManager::getLinkToCursor() const {
    return _imp->linkToCursor;
}

const QCursor& GuiApplicationManager::getLinkToMultCursor() const {
    return _imp->linkToMultCursor;
}

void GuiApplicationManager::setCurrentLogicalDPI(double dpiX, double dpiY) {
    _imp->dpiX = static_cast<int>(dpiX);
    _imp->dpiY = static_cast<int>(dpiY);
}

double GuiApplicationManager::getLogicalDPIXRATIO() const {
    return dpiRatio(_imp->dpiX);
}

double GuiApplicationManager::getLogicalDPIYRATIO() const {
    return dpiRatio(_imp->dpiY);
}

void GuiApplicationManager::setUndoRedoStackLimit(int limit) {
    for (const GuiAppInstancePtr& app : guiInstances()) app->setUndoRedoStackLimit(limit);
}

void GuiApplicationManager::reloadStylesheets() {
    // A restyle goes through every widget of every window. Changes that come together (the channels of a colour, a
    // page of preferences put back to their defaults) restyle once, at the next turn of the event loop.
    _imp->stylesheetChanged = true;
    if (_imp->stylesheetHolds > 0 || _imp->stylesheetReloadQueued) return;
    _imp->stylesheetReloadQueued = true;
    QTimer::singleShot(0, this, [this] {
        _imp->stylesheetReloadQueued = false;
        applyChangedStylesheet();
    });
}

void GuiApplicationManager::holdStylesheetReloads() {
    ++_imp->stylesheetHolds;
}

void GuiApplicationManager::releaseStylesheetReloads() {
    if (_imp->stylesheetHolds > 0 && --_imp->stylesheetHolds == 0) applyChangedStylesheet();
}

void GuiApplicationManager::applyChangedStylesheet() {
    if (!_imp->stylesheetChanged || _imp->stylesheetHolds > 0) return;
    _imp->stylesheetChanged = false;
    // The sheet is the whole application's: loaded once, so that a file that cannot be read is told once.
    Gui::loadStyleSheet();
    for (const GuiAppInstancePtr& app : guiInstances()) app->reloadStylesheet();
}

void GuiApplicationManager::registerGuiMetaTypes() const {
    qRegisterMetaType<CurveWidget*>("CurveWidget*");
}

void GuiApplicationManager::reloadScriptEditorFonts() {
    for (const GuiAppInstancePtr& app : guiInstances()) app->reloadScriptEditorFonts();
}

void GuiApplicationManager::clearLastRenderedTextures() {
    for (const GuiAppInstancePtr& app : guiInstances()) app->clearAllLastRenderedImages();
}

void GuiApplicationManager::updateAboutWindowLibrariesVersion() {
    for (const GuiAppInstancePtr& app : guiInstances()) {
        if (Gui* gui = app->getGui()) gui->updateAboutWindowLibrariesVersion();
    }
}

void GuiApplicationManager::debugImage(const Image* image, const RectI& roi, const QString& filename) const {
    Gui::debugImage(image, roi, filename);
}

void GuiApplicationManager::showErrorLog() {
    hideSplashScreen();
    const auto app = std::dynamic_pointer_cast<GuiAppInstance>(getTopLevelInstance());
    if (Gui* gui = app ? app->getGui() : nullptr) {
        gui->showErrorLog();
    } else {
        AppManager::showErrorLog();
    }
}

}  // namespace Ombrix
