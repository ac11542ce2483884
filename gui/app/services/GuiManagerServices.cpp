/*
 * Forwards requests about shortcuts, icons, tool buttons and documentation to the objects that do
 * the work, and adds the handling of stored shortcuts. The registry made by the constructor is
 * shared: it is also the process's current one, and plug-ins entering the tool-button tree
 * register their keys in it. Defaults must be registered before loadShortcuts lays the stored
 * bindings over them. Each operation on the stored bindings opens its own short-lived Store.
 */
#include "gui/app/services/GuiManagerServices.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QSettings>

#include "engine/app/AppManager.h"
#include "engine/app/Dialogs.h"
#include "engine/app/Settings.h"
#include "engine/app/Version.h"
#include "gui/app/toolbuttons/PluginToolButtons.h"
#include "gui/docs/DocumentationManager.h"
#include "gui/resources/Icons.h"
#include "gui/shortcuts/DefaultShortcuts.h"
#include "gui/shortcuts/ShortcutStore.h"
#include "gui/window/Gui.h"

namespace Ombrix {

namespace {

// The settings file of the bindings. As with any QSettings, pending changes are written at the
// latest when the object is destroyed, so a local one is enough for each operation.
struct Store : QSettings {
    Store() : QSettings(kOrganizationName, kApplicationName) {}
};

/// Writes the bindings, and tells when the store would not take them.
void save(const ShortcutRegistry& registry, Store& store) {
    // A refused write is only reported: the bindings in memory stay as they are.
    if (Ombrix::saveShortcuts(registry, store)) return;
    Dialogs::errorDialog(
        QCoreApplication::translate("GuiApplicationManager", "Shortcuts").toStdString(),
        QCoreApplication::translate("GuiApplicationManager", "The shortcuts could not be saved to %1.")
            .arg(store.fileName())
            .toStdString());
}

}  // namespace

GuiManagerServices::GuiManagerServices()
    : _shortcuts(std::make_unique<ShortcutRegistry>()), _toolButtons(std::make_unique<PluginToolButtons>()) {
    // The current registry is a plain pointer without ownership, which is why the destructor has
    // to clear it.
    ShortcutRegistry::setCurrent(_shortcuts.get());
}

GuiManagerServices::~GuiManagerServices() {
    // The documentation server goes first, while the registry is still the current one and the
    // tool-button tree still exists.
    _documentation.reset();
    // Cleared only while it still points to this object's registry: another registry made current
    // since then must stay so.
    if (ShortcutRegistry::current() == _shortcuts.get()) ShortcutRegistry::setCurrent(nullptr);
}

bool GuiManagerServices::matchesKeybind(const std::string& group, const std::string& actionId,
                                        const Qt::KeyboardModifiers& modifiers, int key) const {
    return _shortcuts->matchesKeybind(group, actionId, modifiers, key);
}

bool GuiManagerServices::matchesMouseShortcut(const std::string& group, const std::string& actionId,
                                              const Qt::KeyboardModifiers& modifiers, int button) const {
    return _shortcuts->matchesMouseShortcut(group, actionId, modifiers, button);
}

std::list<QKeySequence> GuiManagerServices::getKeySequenceForAction(const QString& group,
                                                                    const QString& actionId) const {
    return _shortcuts->getKeySequenceForAction(group, actionId);
}

const ShortcutGroupsMap& GuiManagerServices::getAllShortcuts() const {
    return _shortcuts->getAllShortcuts();
}

void GuiManagerServices::notifyShortcutChanged(KeyBoundAction* entry) {
    _shortcuts->notifyShortcutChanged(entry);
}

void GuiManagerServices::restoreDefaultShortcuts() {
    _shortcuts->restoreDefaultShortcuts();
}

void GuiManagerServices::addShortcutAction(const QString& group, const QString& actionId, ActionWithShortcut* action) {
    _shortcuts->addShortcutAction(group, actionId, action);
}

void GuiManagerServices::removeShortcutAction(const QString& group, const QString& actionId,
                                              ActionWithShortcut* action) {
    _shortcuts->removeShortcutAction(group, actionId, action);
}

void GuiManagerServices::populateShortcuts() {
    populateDefaultShortcuts(*_shortcuts);
    Gui::registerWindowKeys(*_shortcuts);
}

void GuiManagerServices::loadShortcuts() {
    // The conditional yields a temporary pointer, and binding it to the const reference keeps it
    // alive to the end of the function. It is null when there is no manager yet.
    const SettingsPtr& settings = appPTR ? appPTR->getCurrentSettings() : SettingsPtr();
    Store store;
    // The qualifier is needed: inside the class the plain name finds the member without
    // parameters. The last argument is true only when a settings object exists and says that
    // settings were there at start-up.
    Ombrix::loadShortcuts(*_shortcuts, store, settings && settings->didSettingsExistOnStartup());
}

void GuiManagerServices::saveShortcuts() const {
    // They are preferences: with saving off, their changes last until the program ends, as the others' do.
    const SettingsPtr& settings = appPTR ? appPTR->getCurrentSettings() : SettingsPtr();
    // Without a settings object the bindings are written, as if saving were on.
    if (settings && !settings->getSaveSettings()) return;
    Store store;
    save(*_shortcuts, store);
}

bool GuiManagerServices::isShorcutVersionUpToDate() const {
    // The flag lives in the registry, and answerOutdatedShortcuts clears it.
    return !_shortcuts->shortcutsOutdated;
}

void GuiManagerServices::answerOutdatedShortcuts(bool restoreDefaults) {
    Store store;
    // When the user keeps the stored bindings, neither the registry's bindings nor the stored ones
    // are touched, and only the version below is written.
    if (restoreDefaults) {
        _shortcuts->restoreDefaultShortcuts();
        // With saving off the defaults last until the program ends, as any other change of the preferences: the
        // stored bindings stay.
        const SettingsPtr& settings = appPTR ? appPTR->getCurrentSettings() : SettingsPtr();
        if (!settings || settings->getSaveSettings()) save(*_shortcuts, store);
    }
    // Written for both answers and whatever the saving preference: the stored version is what
    // keeps the question from coming back at the next start.
    writeShortcutsVersion(store);
    // The stored version does not change the flag in memory, so it is cleared here for the rest of
    // this run.
    _shortcuts->shortcutsOutdated = false;
}

void GuiManagerServices::getIcon(PixmapEnum value, QPixmap* pixmap) const {
    getPixmapForEnum(value, pixmap);
}

void GuiManagerServices::getIcon(PixmapEnum value, int size, QPixmap* pixmap) const {
    getPixmapForEnum(value, size, pixmap);
}

PluginGroupNodePtr GuiManagerServices::findPluginToolButtonOrCreate(const QStringList& grouping, const QString& name,
                                                                    const QStringList& groupIconPath,
                                                                    const QString& iconPath, int major, int minor,
                                                                    bool isUserCreatable) {
    // The result is null when the grouping is empty.
    return _toolButtons->findOrCreate(grouping, name, groupIconPath, iconPath, major, minor, isUserCreatable);
}

const std::list<PluginGroupNodePtr>& GuiManagerServices::getTopLevelPluginsToolButtons() const {
    return _toolButtons->topLevel();
}

void GuiManagerServices::addPluginToolButton(Plugin* plugin) {
    // A null plug-in is ignored. The registry is passed too because a plug-in's keys are
    // registered along with its entry.
    if (plugin) addPluginToToolButtons(*plugin, *_toolButtons, *_shortcuts);
}

void GuiManagerServices::removePluginToolButton(Plugin* plugin) {
    if (plugin) removePluginFromToolButtons(*plugin, *_toolButtons, *_shortcuts);
}

void GuiManagerServices::startDocumentationServer() {
    // The old manager is destroyed before the new one is built. The assignment alone would destroy
    // it only after the new one had been constructed, so both would exist for a moment.
    _documentation.reset();
    _documentation = std::make_unique<DocumentationManager>();
    _documentation->startServer();
}

int GuiManagerServices::getDocumentationServerPort() const {
    // Before the first start there is no manager, which reads as port 0.
    return _documentation ? _documentation->serverPort() : 0;
}


}  // namespace Ombrix
