// What follows from a change of a preference.

#include <QThreadPool>
#include <algorithm>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"
#include "engine/app/settings/PreferenceTable.h"
#include "engine/base/gl/GPUContextPool.h"
#include "engine/knobs/core/KnobI.h"

namespace Ombrix {

// Connected to the settings' change signal in loadSettings(). The preference table maps the knob's
// name to one kind of effect; a name that is not in the table counts as None and has no further
// consequence.
void AppManager::applySetting(KnobI* knob) {
    // Calls one member function on each open instance with the same arguments. It returns nothing,
    // which is why the cases below can return the call itself.
    const auto tellInstances = [this](auto hook, auto... arguments) {
        for (const AppInstancePtr& app : getAppInstances()) ((*app).*hook)(arguments...);
    };
    const Preference* preference = findPreference(knob->getName());
    switch (preference ? preference->effect : PreferenceEffect::None) {
        case PreferenceEffect::None:
        // Handled like None: nothing is done while the program runs.
        case PreferenceEffect::Restart:
            return;
        case PreferenceEffect::PluginSearch:
            return clearPluginsLoadedCache();
        case PreferenceEffect::Threads:
            return applyThreadSettings();
        case PreferenceEffect::CacheLimits:
            return applyCacheSettings();
        case PreferenceEffect::ViewerTiles:
            return onViewerTileCacheSizeChanged();
        case PreferenceEffect::OpenGL:
            return applyOpenGLSettings();
        case PreferenceEffect::RenderQueue:
            return tellInstances(&AppInstance::onRenderQueuingChanged, _settings->isRenderQueuingEnabled());
        case PreferenceEffect::MaxPanels:
            return tellInstances(&AppInstance::onMaxPanelsOpenedChanged, _settings->getMaxPanelsOpened());
        case PreferenceEffect::AutoHideInputs:
            return tellInstances(&AppInstance::toggleAutoHideGraphInputs);
        case PreferenceEffect::UndoLimit:
            return setUndoRedoStackLimit(_settings->getMaximumUndoRedoNodeGraph());
        case PreferenceEffect::Stylesheet:
            return reloadStylesheets();
        case PreferenceEffect::ScriptEditorFont:
            return reloadScriptEditorFonts();
        case PreferenceEffect::Checkerboard:
            Q_EMIT checkerboardSettingsChanged();
            return;
    }
}

// Also called directly from loadSettings(), since the change signal is connected only after the
// settings have been restored.
void AppManager::applyThreadSettings() {
    setNThreadsToRender(_settings->getNumberOfThreads());
    setNThreadsPerEffect(_settings->getNumberOfThreadsPerEffect());
    setUseThreadPool(_settings->useGlobalThreadPool());
}

// The pool is cleared first, so that contexts pooled under the old settings are gone from it
// before the nodes refresh their flags.
void AppManager::applyOpenGLSettings() {
    getGPUContextPool()->clear();
    refreshOpenGLRenderingFlagOnAllInstances();
}

}  // namespace Ombrix
