/*
 * Builds the window's menu bar, mostly from one static table whose rows name a menu, an action and
 * the call it triggers. createMenuActions makes the empty menus first, then the recent-file and
 * viewer-input actions, then walks the table, storing each new action in its GuiPrivate field, and
 * ends with the Help entries and the users' Python commands. findActionRecursive finds or creates
 * an entry along a path of menu texts, and setUndoRedoActions swaps the pair shown in the Edit
 * menu, so both rely on menus that already exist. The Help handlers at the end open fixed
 * addresses or the documentation.
 */
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QUrl>
#include <algorithm>

#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/app/GuiApplicationManager.h"
#include "gui/docs/OpenDocumentation.h"
#include "gui/widgets/SmallWidgets.h"
#include "gui/window/GuiPrivate.h"
#include "gui/shortcuts/ActionWithShortcut.h"
#include "gui/window/MenuActions.h"

namespace Ombrix {

namespace {

const char* const kWebsite = "https://ombrix.org";
const char* const kForum = "https://forum.ombrix.org";
const char* const kIssues = "https://ombrix.org/issues";

/// What a menu row connects to.
using Trigger = void (*)(Gui*, GuiPrivate*);

// One entry of the table. Rows with the id "-", "recent" or "viewers" are placeholders with a null
// field, text and trigger; createMenuActions must handle them before it reads any of the three.
struct MenuRow {
    // A pointer to member rather than an action, so one constant table serves every window: each
    // GuiPrivate stores its own action through it.
    QAction* GuiPrivate::*field;
    // Must be one of the keys of the map in createMenuActions; the lookup uses at(), which throws
    // for any other name.
    const char* menu;
    const char* actionID;
    const char* text;
    const char* icon;
    // On macOS, Qt moves entries with the About, Preferences and Quit roles to the application
    // menu. NoRole keeps the others where the table puts them, where Qt's default would guess from
    // the text.
    QAction::MenuRole role;
    // A plain function pointer, so the lambdas of the table cannot capture anything: the window
    // and its private data come as arguments.
    Trigger trigger;
};

// Clears the application's node cache first, then the OpenFX caches of this window's project
// instance. The second step is skipped when the window has no instance, and both are when there is
// no application manager.
void clearNodeCaches(Gui* gui, GuiPrivate*) {
    if (!appPTR) return;
    appPTR->clearNodeCache();
    if (const GuiAppInstancePtr app = gui->getApp()) app->clearOpenFXPluginsCaches();
}

// The menus in order, with their commands; "-" rows are separators.
const MenuRow kMenuRows[] = {
    {&GuiPrivate::actionShowAbout, "File", "showAbout", "About Ombrix", nullptr, QAction::AboutRole,
     [](Gui* g, GuiPrivate*) { g->showAbout(); }},
    {&GuiPrivate::actionNewProject, "File", "newProject", "New Project", "document-new", QAction::NoRole,
     [](Gui* g, GuiPrivate*) { g->newProject(); }},
    {&GuiPrivate::actionOpenProject, "File", "openProject", "Open Project...", "document-open", QAction::NoRole,
     [](Gui* g, GuiPrivate*) { g->openProject(); }},
    {nullptr, "File", "recent", nullptr, nullptr, QAction::NoRole, nullptr},
    {&GuiPrivate::actionReloadProject, "File", "reloadProject", "Reload Project", "document-open", QAction::NoRole,
     [](Gui* g, GuiPrivate*) { g->reloadProject(); }},
    {nullptr, "File", "-", nullptr, nullptr, QAction::NoRole, nullptr},
    {&GuiPrivate::actionCloseProject, "File", "closeProject", "Close Project", "document-close", QAction::NoRole,
     [](Gui* g, GuiPrivate*) { g->closeProject(); }},
    {&GuiPrivate::actionSaveProject, "File", "saveProject", "Save Project", "document-save", QAction::NoRole,
     [](Gui* g, GuiPrivate*) { g->saveProject(); }},
    {&GuiPrivate::actionSaveProjectAs, "File", "saveAsProject", "Save Project As..", "document-save-as",
     QAction::NoRole, [](Gui* g, GuiPrivate*) { g->saveProjectAs(); }},
    {&GuiPrivate::actionSaveAndIncrVersion, "File", "saveAndIncr", "New Project Version", nullptr, QAction::NoRole,
     [](Gui* g, GuiPrivate*) { g->saveAndIncrVersion(); }},
    {&GuiPrivate::actionExportAsGroup, "File", "exportAsGroup", "Export Project As Group", "document-save-as",
     QAction::NoRole, [](Gui* g, GuiPrivate*) { g->exportProjectAsGroup(); }},
    {nullptr, "File", "-", nullptr, nullptr, QAction::NoRole, nullptr},
    {&GuiPrivate::actionQuit, "File", "quit", "Quit", "application-exit", QAction::QuitRole,
     [](Gui*, GuiPrivate*) {
         // Like the cache rows written as lambdas below, this calls the application manager and
         // not the window, and does nothing while there is none.
         if (appPTR) appPTR->exitAppWithSaveWarning();
     }},
    {&GuiPrivate::actionPreferences, "Edit", "preferences", "Preferences...", nullptr, QAction::PreferencesRole,
     [](Gui* g, GuiPrivate*) { g->showSettings(); }},
    {&GuiPrivate::actionImportLayout, "Layout", "importLayout", "Import Layout...", nullptr, QAction::NoRole,
     [](Gui* g, GuiPrivate*) { g->importLayout(); }},
    {&GuiPrivate::actionExportLayout, "Layout", "exportLayout", "Export Layout...", nullptr, QAction::NoRole,
     [](Gui* g, GuiPrivate*) { g->exportLayout(); }},
    {&GuiPrivate::actionRestoreDefaultLayout, "Layout", "restoreDefaultLayout", "Restore Default Layout", nullptr,
     QAction::NoRole, [](Gui* g, GuiPrivate*) { g->restoreDefaultLayout(); }},
    {&GuiPrivate::actionPrevTab, "Layout", "prevTab", "Previous Tab", nullptr, QAction::NoRole,
     [](Gui* g, GuiPrivate*) { g->onPrevTabTriggered(); }},
    {&GuiPrivate::actionNextTab, "Layout", "nextTab", "Next Tab", nullptr, QAction::NoRole,
     [](Gui* g, GuiPrivate*) { g->onNextTabTriggered(); }},
    {&GuiPrivate::actionCloseTab, "Layout", "closeTab", "Close Tab", nullptr, QAction::NoRole,
     [](Gui* g, GuiPrivate*) { g->onCloseTabTriggered(); }},
    {&GuiPrivate::actionNewViewer, "Display", "newViewer", "New Viewer", nullptr, QAction::NoRole,
     [](Gui* g, GuiPrivate*) { g->createNewViewer(); }},
    {nullptr, "Display", "viewers", nullptr, nullptr, QAction::NoRole, nullptr},
    {&GuiPrivate::actionProjectSettings, "Display", "projectSettings", "Show Project Settings...",
     "document-properties", QAction::NoRole, [](Gui* g, GuiPrivate*) { g->setVisibleProjectSettingsPanel(); }},
    {&GuiPrivate::actionShowErrorLog, "Display", "showErrorLog", "Show Project Errors Log...", nullptr,
     QAction::NoRole, [](Gui* g, GuiPrivate*) { g->showErrorLog(); }},
    {nullptr, "Display", "-", nullptr, nullptr, QAction::NoRole, nullptr},
    {&GuiPrivate::actionFullScreen, "Display", "fullScreen", "Enter Full Screen", "view-fullscreen", QAction::NoRole,
     [](Gui* g, GuiPrivate*) { g->toggleFullScreen(); }},
    {&GuiPrivate::actionRenderAll, "Render", "renderAll", "Render All Writers", nullptr, QAction::NoRole,
     [](Gui* g, GuiPrivate*) { g->renderAllWriters(); }},
    {&GuiPrivate::actionRenderSelected, "Render", "renderSelect", "Render Selected Writers", nullptr,
     QAction::NoRole, [](Gui* g, GuiPrivate*) { g->renderSelectedNode(); }},
    {&GuiPrivate::actionEnableRenderStats, "Render", "enableRenderStats", "Enable Render Statistics", nullptr,
     QAction::NoRole, [](Gui* g, GuiPrivate*) { g->onEnableRenderStatsActionTriggered(); }},
    {&GuiPrivate::actionClearDiskCache, "Cache", "clearDiskCache", "Clear Disk Cache", nullptr, QAction::NoRole,
     [](Gui*, GuiPrivate*) {
         if (appPTR) appPTR->clearDiskCache();
     }},
    {&GuiPrivate::actionClearPlaybackCache, "Cache", "clearPlaybackCache", "Clear Playback Cache", nullptr,
     QAction::NoRole,
     [](Gui*, GuiPrivate*) {
         if (appPTR) appPTR->clearPlaybackCache();
     }},
    {&GuiPrivate::actionClearNodeCache, "Cache", "clearNodeCache", "Clear Per-Node Cache", nullptr, QAction::NoRole,
     clearNodeCaches},
    {&GuiPrivate::actionClearAllCaches, "Cache", "clearAllCaches", "Clear All Caches", nullptr, QAction::NoRole,
     [](Gui*, GuiPrivate*) {
         if (appPTR) appPTR->clearAllCaches();
     }},
    {nullptr, "Cache", "-", nullptr, nullptr, QAction::NoRole, nullptr},
    {&GuiPrivate::actionClearPluginsLoadCache, "Cache", "clearPluginsCache", "Clear Plug-ins Load Cache", nullptr,
     QAction::NoRole,
     [](Gui*, GuiPrivate*) {
         if (appPTR) appPTR->clearPluginsLoadedCache();
     }},
};

// The desktop theme's icon wins; the resource of the same name is the fallback. "document-save" is
// looked up in the theme, then as ":icons/document-save".
QIcon themeIcon(const char* name) {
    const QString text = QString::fromLatin1(name);
    return QIcon::fromTheme(text, QIcon(QStringLiteral(":icons/") + text));
}

}  // namespace

// The order matters: actions are added to menus made before them, and the settings after the table
// loop use fields that only the loop fills, such as actionFullScreen.
void GuiPrivate::createMenuActions() {
    menuBar = new QMenuBar(gui);
    gui->setMenuBar(menuBar);

    // The parent given to a menu only owns it. A menu shows up in the bar or in another menu once
    // its menuAction is added there, which happens further down.
    fileMenu = new QMenu(QCoreApplication::translate("Gui", "File"), menuBar);
    recentFilesMenu = new QMenu(QCoreApplication::translate("Gui", "Open Recent"), fileMenu);
    editMenu = new QMenu(QCoreApplication::translate("Gui", "Edit"), menuBar);
    layoutMenu = new QMenu(QCoreApplication::translate("Gui", "Layout"), menuBar);
    displayMenu = new QMenu(QCoreApplication::translate("Gui", "Display"), menuBar);
    renderMenu = new QMenu(QCoreApplication::translate("Gui", "Render"), menuBar);
    viewersMenu = new QMenu(QCoreApplication::translate("Gui", "Viewer(s)"), displayMenu);
    viewerInputsAMenu = new QMenu(QCoreApplication::translate("Gui", "Connect to A Side"), viewersMenu);
    viewerInputsBMenu = new QMenu(QCoreApplication::translate("Gui", "Connect to B Side"), viewersMenu);
    viewsMenu = new QMenu(QCoreApplication::translate("Gui", "View"), viewersMenu);
    cacheMenu = new QMenu(QCoreApplication::translate("Gui", "Cache"), menuBar);
    helpMenu = new QMenu(QCoreApplication::translate("Gui", "Help"), menuBar);

    // Keyed by the untranslated names used in the table, while the titles above are translated.
    // Help has no key because no row names it.
    const std::map<std::string, QMenu*> menus = {{"File", fileMenu},     {"Edit", editMenu},
                                                 {"Layout", layoutMenu}, {"Display", displayMenu},
                                                 {"Render", renderMenu}, {"Cache", cacheMenu}};

    // The ten entries are made once and start hidden; they share one handler.
    for (int i = 0; i < 10; ++i) {
        recentFileActions[i] = new QAction(gui);
        recentFileActions[i]->setVisible(false);
        QObject::connect(recentFileActions[i], &QAction::triggered, gui, &Gui::openRecentFile);
    }
    // Numbers 0 to 9 are the A side and 10 to 19 the B side. For i = 13 the input is 3, the id
    // "connectViewerBInput4" and the text ends in "Input 4": ids and texts count from 1, the
    // stored data from 0.
    for (int i = 0; i < 20; ++i) {
        const bool aSide = i < 10;
        const int input = i % 10;
        // Gui::runWindowShortcut builds the same ids to match key presses, so a change of the
        // scheme must be made in both places.
        const std::string id = (aSide ? "connectViewerInput" : "connectViewerBInput") + std::to_string(input + 1);
        const QString text = aSide ? QStringLiteral("Connect Viewer to Input %1").arg(input + 1)
                                   : QStringLiteral("Connect Viewer B Side to Input %1").arg(input + 1);
        QAction* action = createMenuAction("Global", id, text, gui);
        action->setData(input);
        // With this context the action takes its key only while a widget that holds it has the
        // focus. Elsewhere the key is left to Gui::keyPressEvent, whose runWindowShortcut makes
        // the connection; a wider context would let the action consume the key first.
        action->setShortcutContext(Qt::WidgetShortcut);
        if (aSide) {
            actionConnectInputA[input] = action;
            // qOverload<>() picks the overload without arguments, so the checked flag that
            // triggered sends is dropped.
            QObject::connect(action, &QAction::triggered, gui, qOverload<>(&Gui::connectAInput));
            viewerInputsAMenu->addAction(action);
        } else {
            actionConnectInputB[input] = action;
            QObject::connect(action, &QAction::triggered, gui, qOverload<>(&Gui::connectBInput));
            viewerInputsBMenu->addAction(action);
        }
    }

    // This list sets the order of the menu bar. The menus are still empty, which does no harm: the
    // bar refers to them and shows whatever they hold when opened.
    for (QMenu* menu : {fileMenu, editMenu, layoutMenu, displayMenu, renderMenu, cacheMenu, helpMenu}) {
        menuBar->addAction(menu->menuAction());
    }
    // Entries appear in the order of the rows within each menu. The three placeholder ids leave
    // the loop body early, before their null members would be used.
    for (const MenuRow& row : kMenuRows) {
        QMenu* menu = menus.at(row.menu);
        const std::string id = row.actionID;
        if (id == "-") {
            menu->addSeparator();
            continue;
        }
        if (id == "recent") {
            menu->addAction(recentFilesMenu->menuAction());
            continue;
        }
        if (id == "viewers") {
            viewersMenu->addAction(viewerInputsAMenu->menuAction());
            viewersMenu->addAction(viewerInputsBMenu->menuAction());
            viewersMenu->addAction(viewsMenu->menuAction());
            menu->addAction(viewersMenu->menuAction());
            continue;
        }
        QAction* action = createMenuAction("Global", id, QString::fromLatin1(row.text), gui);
        if (row.icon) action->setIcon(themeIcon(row.icon));
        action->setMenuRole(row.role);
        const Trigger trigger = row.trigger;
        // The window is the connection's context, so the connection ends with it. The lambda keeps
        // this, so the GuiPrivate must live as long as the action can be triggered.
        QObject::connect(action, &QAction::triggered, gui, [this, trigger] { trigger(gui, this); });
        this->*(row.field) = action;
        menu->addAction(action);
    }
    // Each window's own: one key for the whole program would be ambiguous with two windows open, and do nothing.
    // Its floating windows share it.
    actionFullScreen->setShortcutContext(Qt::WindowShortcut);
    actionEnableRenderStats->setCheckable(true);
    // Setting the state from code does not emit triggered, so the handler connected in the loop
    // does not run here.
    actionEnableRenderStats->setChecked(false);
    // The view entries appear once the project has several views.
    viewersMenu->removeAction(viewsMenu->menuAction());

    gui->updateRecentFileActions();
    // Hidden actions take no room in a menu, so all ten can be added however few recent files
    // there are.
    for (QAction* action : recentFileActions) recentFilesMenu->addAction(action);
    // The files behind the entries may have come or gone since the list last changed: opened, the menu lists them as
    // they are now.
    QObject::connect(fileMenu, &QMenu::aboutToShow, gui, &Gui::updateRecentFileActions);

    // The Help entries are plain actions made outside the table: they get no id from
    // createMenuAction and appear in the order of the list below.
    actionHelpDocumentation = new QAction(QCoreApplication::translate("Gui", "Documentation"), gui);
    actionHelpWebsite = new QAction(QCoreApplication::translate("Gui", "Website"), gui);
    actionHelpForum = new QAction(QCoreApplication::translate("Gui", "Forum"), gui);
    actionHelpIssues = new QAction(QCoreApplication::translate("Gui", "Issues"), gui);
    QObject::connect(actionHelpDocumentation, &QAction::triggered, gui, &Gui::openHelpDocumentation);
    QObject::connect(actionHelpWebsite, &QAction::triggered, gui, &Gui::openHelpWebsite);
    QObject::connect(actionHelpForum, &QAction::triggered, gui, &Gui::openHelpForum);
    QObject::connect(actionHelpIssues, &QAction::triggered, gui, &Gui::openHelpIssues);
    for (QAction* action : {actionHelpDocumentation, actionHelpWebsite, actionHelpForum, actionHelpIssues}) {
        helpMenu->addAction(action);
    }

    // The commands are kept by the application manager, so each window built adds them anew, after
    // its own entries. Without a manager there are none to add.
    if (const GuiApplicationManager* manager = guiApp()) {
        for (const UserPythonCommand& command : manager->getUserPythonCommands()) {
            gui->addMenuEntry(command.grouping, command.pythonFunction, command.key, command.modifiers);
        }
    }
}

// Replaces the pair at the end of the Edit menu. The old actions are only taken out of the menu,
// not deleted, so they stay with their owner; a null argument leaves that entry out.
void GuiPrivate::setUndoRedoActions(QAction* undo, QAction* redo) {
    if (currentUndoAction) editMenu->removeAction(currentUndoAction);
    if (currentRedoAction) editMenu->removeAction(currentRedoAction);
    currentUndoAction = undo;
    currentRedoAction = redo;
    if (undo) editMenu->addAction(undo);
    if (redo) editMenu->addAction(redo);
}

// Walks the path one element per call. For {"Tools", "Import", "Plates"} from the menu bar, it
// finds or makes the menus Tools and Import, then returns the command Plates. The path must have
// at least one element, since grouping[index] is read at once. The result is null when an element
// before the last names an entry that has no submenu.
QAction* GuiPrivate::findActionRecursive(int index, QWidget* parent, const QStringList& grouping) {
    const bool last = index == grouping.size() - 1;
    // A script's path element is shown as written: a lone "&" in a menu text would mark the next letter as its
    // keyboard mnemonic and vanish.
    const QString text = withLiteralAmpersands(grouping[index]);
    // Texts are compared as shown, and the first match decides: a later entry with the same text
    // is not tried.
    for (QAction* action : parent->actions()) {
        if (action->text() != text) continue;
        // An entry already there is returned as it is, without a second connection, so that
        // repeating a path does not make one click run the handler twice.
        if (last) return action;
        if (!action->menu()) return nullptr;
        return findActionRecursive(index + 1, action->menu(), grouping);
    }
    if (!last) {
        auto* menu = new QMenu(text, parent);
        if (qobject_cast<QMenu*>(parent) || qobject_cast<QMenuBar*>(parent)) parent->addAction(menu->menuAction());
        // The new menu is empty, so the calls below find no match and create the rest of the path.
        return findActionRecursive(index + 1, menu, grouping);
    }
    // Only the last element makes the id: {"Tools", "Clean"} and {"Comp", "Clean"} give the same
    // one, and the second becomes a plain action.
    const std::string id = userCommandActionId(grouping[index]);
    // The shortcut entry of a name is that of the first command of the name. Another command ending alike, under
    // another menu, keeps the key it declared: following the entry, both menu entries would show one key and neither
    // fire.
    const bool entryTaken = std::any_of(pythonCommands.begin(), pythonCommands.end(), [&id](const auto& command) {
        // The name alone does not tell who holds the entry, since plain duplicates get the same
        // object name below; the cast leaves them out.
        return isUserCommand(command.first) && dynamic_cast<ActionWithShortcut*>(command.first) &&
               command.first->objectName() == QString::fromStdString(id);
    });
    QAction* action = entryTaken ? new QAction(text, parent) : createMenuAction("Global", id, text, parent);
    if (entryTaken) {
        action->setObjectName(QString::fromStdString(id));
        action->setShortcutContext(Qt::WindowShortcut);
    }
    // The action is not put into pythonCommands here. Until it is listed there, the search above
    // does not see it, and another command of the same name would take the entry too.
    markAsUserCommand(action);
    QObject::connect(action, &QAction::triggered, gui, &Gui::onUserCommandTriggered);
    // A path of one element names a command of the menu bar itself: left out of it, it could not be reached.
    if (qobject_cast<QMenu*>(parent) || qobject_cast<QMenuBar*>(parent)) parent->addAction(action);
    return action;
}

void Gui::openHelpWebsite() {
    openInBrowser(QUrl(QString::fromLatin1(kWebsite)));
}

void Gui::openHelpForum() {
    openInBrowser(QUrl(QString::fromLatin1(kForum)));
}

void Gui::openHelpIssues() {
    openInBrowser(QUrl(QString::fromLatin1(kIssues)));
}

void Gui::openHelpDocumentation() {
    openDocumentation(QString());
}

}  // namespace Ombrix
