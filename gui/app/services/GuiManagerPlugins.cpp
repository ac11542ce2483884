// The manager's answers to the engine's plug-in loading: tool buttons and keys for each plug-in, then the stored
// shortcuts over every registered default.

#include "gui/app/GuiApplicationManager.h"

namespace Ombrix {

void GuiApplicationManager::onPluginLoaded(Plugin* plugin) {
    addPluginToolButton(plugin);
}

void GuiApplicationManager::ignorePlugin(Plugin* plugin) {
    removePluginToolButton(plugin);
}

void GuiApplicationManager::onAllPluginsLoaded() {
    AppManager::onAllPluginsLoaded();
    loadShortcuts();
    settleStartUpCommandKeys();
}

}  // namespace Ombrix
