/*
 * Answers whether OpenGL can be used, from two separate pieces of evidence: a flag that a window
 * has a working context, and a list of renderers that is examined on first request. The AppManager
 * methods here forward to the one OpenGLSupport object behind `_openGL`. Asking for the list may
 * therefore load the drivers, while the flag costs nothing to read.
 */
#include "engine/app/manager/OpenGLSupport.h"

#include <list>

#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"
#include "engine/app/Version.h"
#include "engine/base/gl/OSGLContext.h"

namespace Ombrix {

namespace {

// Without current settings the defaults of Preferences stand. With rendering disabled the renderer
// is not asked for and keeps its default, but the context limit is still filled in.
GPUContextPool::Preferences readPreferences() {
    GPUContextPool::Preferences preferences;
    if (const SettingsPtr& settings = appPTR->getCurrentSettings()) {
        preferences.isRenderingEnabled = settings->isOpenGLRenderingEnabled();
        if (preferences.isRenderingEnabled) preferences.renderer = settings->getActiveOpenGLRendererID();
        preferences.maxContexts = settings->getMaxOpenGLContexts();
    }
    return preferences;
}

}  // namespace

OpenGLSupport::OpenGLSupport() : _contextPool(readPreferences) {}

const std::vector<OpenGLRendererInfo>& OpenGLSupport::renderers() {
    // Threads that arrive during the examination wait for it to end. Afterwards the vector no
    // longer changes, which is why callers may read the returned reference without a lock. An
    // empty result is final too; only an exception lets a later call try again.
    std::call_once(_examined, [this] {
        std::list<OpenGLRendererInfo> found;
        OSGLContext::getGPUInfos(found);
        _renderers.assign(found.begin(), found.end());
    });
    return _renderers;
}

GPUContextPool* AppManager::getGPUContextPool() const {
    return &_openGL->contextPool();
}

bool AppManager::isOpenGLLoaded() const {
    return _openGL->isLoaded();
}

const std::vector<OpenGLRendererInfo>& AppManager::getOpenGLRenderers() const {
    return _openGL->renderers();
}

void AppManager::initializeOpenGLFunctionsOnce(bool createContext) {
    if (createContext) {
        // Called for its effect of examining the drivers; the list itself is not needed here.
        _openGL->renderers();
    } else if (_openGL->noteWindowContext()) {
        updateAboutWindowLibrariesVersion();
    }
}

bool AppManager::hasOpenGLForRequirements(OpenGLRequirementsTypeEnum type, QString* missing) const {
    const bool forViewer = type == eOpenGLRequirementsTypeViewer;
    // The viewer is content with either piece of evidence, and a noted window context spares the
    // examination. Rendering on the GPU needs a listed renderer, so a window context alone does
    // not count. `missing` may be null and is left alone on success.
    if (forViewer ? isOpenGLLoaded() : !getOpenGLRenderers().empty()) return true;
    if (missing) {
        const QString need =
            forViewer ? tr("%1 requires at least OpenGL %2.%3 with the following extensions so the viewer works "
                           "appropriately:")
                      : tr("%1 requires at least OpenGL %2.%3 with the following extensions to render on the GPU:");
        *missing = need.arg(kApplicationName).arg(kRequiredGLVersion.major).arg(kRequiredGLVersion.minor) +
                   " GL_ARB_framebuffer_object, GL_ARB_texture_float";
    }
    return false;
}

}  // namespace Ombrix
