#pragma once

#include <QKeySequence>
#include <QString>
#include <QStringList>
#include <list>
#include <memory>
#include <string>

#include "engine/app/plugins/PluginGroupNode.h"
#include "engine/base/PixmapEnum.h"
#include "gui/shortcuts/ShortcutRegistry.h"

class QPixmap;

namespace Ombrix {

class ActionWithShortcut;
class DocumentationManager;
class Plugin;
class PluginToolButtons;

/// The services that the windowed program's manager offers every panel: the shortcut registry and its store, the
/// icons, the plug-in tool-button tree and the documentation server. GuiApplicationManager inherits them; they are
/// reached through it. Main thread.
class GuiManagerServices {
public:
    GuiManagerServices();
    virtual ~GuiManagerServices();

    // Shortcuts.
    bool matchesKeybind(const std::string& group, const std::string& actionId, const Qt::KeyboardModifiers& modifiers,
                        int key) const;
    bool matchesMouseShortcut(const std::string& group, const std::string& actionId,
                              const Qt::KeyboardModifiers& modifiers, int button) const;
    std::list<QKeySequence> getKeySequenceForAction(const QString& group, const QString& actionId) const;
    const ShortcutGroupsMap& getAllShortcuts() const;
    ShortcutRegistry& getShortcutRegistry() { return *_shortcuts; }
    void notifyShortcutChanged(KeyBoundAction* entry);
    /// The defaults in memory; `saveShortcuts` makes them last.
    void restoreDefaultShortcuts();
    void addShortcutAction(const QString& group, const QString& actionId, ActionWithShortcut* action);
    void removeShortcutAction(const QString& group, const QString& actionId, ActionWithShortcut* action);
    /// Registers the built-in table; once, when the Qt application exists.
    void populateShortcuts();
    /// Puts the stored bindings over the registered ones; after every plug-in registered its own.
    void loadShortcuts();
    void saveShortcuts() const;
    /// False when the stored bindings were made for an older default table and the user was not asked yet.
    bool isShorcutVersionUpToDate() const;
    /// The user answered the "Shortcuts" question: with `restoreDefaults` the defaults replace the stored bindings
    /// now and after a restart; either way the question is not asked again.
    void answerOutdatedShortcuts(bool restoreDefaults);

    // Icons of the built-in table, from the process-wide pixmap cache.
    void getIcon(PixmapEnum value, QPixmap* pixmap) const;
    /// Scaled so that its larger side is `size`.
    void getIcon(PixmapEnum value, int size, QPixmap* pixmap) const;

    // Plug-in tool buttons.
    PluginGroupNodePtr findPluginToolButtonOrCreate(const QStringList& grouping, const QString& name,
                                                    const QStringList& groupIconPath, const QString& iconPath,
                                                    int major, int minor, bool isUserCreatable);
    const std::list<PluginGroupNodePtr>& getTopLevelPluginsToolButtons() const;
    /// The plug-in version's entry in the tree and its keys (the manager's onPluginLoaded).
    void addPluginToolButton(Plugin* plugin);
    /// Retracts the version's entry, and its node-creation key (the manager's ignorePlugin).
    void removePluginToolButton(Plugin* plugin);

    // Documentation.
    /// Starts the documentation server on the loopback address at the preferences' port (0: any free one).
    void startDocumentationServer();
    /// 0 when it does not listen.
    int getDocumentationServerPort() const;

private:
    std::unique_ptr<ShortcutRegistry> _shortcuts;
    std::unique_ptr<PluginToolButtons> _toolButtons;
    std::unique_ptr<DocumentationManager> _documentation;
};

}  // namespace Ombrix
