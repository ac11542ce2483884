/*
 * Stores what an effect can do when rendering and answers queries about it.
 * refreshDynamicProperties() copies the abilities from the effect into the node's capabilities.
 * Thread safety and OpenGL support are narrowed again on each read by the current settings, so a
 * changed setting counts without a refresh. The other abilities are returned as stored.
 */
#include <algorithm>

#include "engine/app/AppInstance.h"
#include "engine/app/plugins/Plugin.h"
#include "engine/effect/EffectInstance.h"
#include "engine/knobs/types/KnobChoice.h"
#include "engine/node/NodeImplementation.h"
#include "engine/project/Project.h"

namespace Ombrix {

namespace {

// Only a declared "yes" is open to refinement, by the plug-in's switch and then by the effect.
// Other declarations are passed on unchanged.
PluginOpenGLRenderSupport declaredOpenGLSupport(const Plugin* plugin, const EffectInstance& effect) {
    if (!plugin) return ePluginOpenGLRenderSupportNone;
    const PluginOpenGLRenderSupport declared = plugin->getPluginOpenGLRenderSupport();
    if (declared != ePluginOpenGLRenderSupportYes) return declared;
    return plugin->isOpenGLEnabled() ? effect.supportsOpenGLRender() : ePluginOpenGLRenderSupportNone;
}

// The background choice depends on how the app runs, and a node without an app is then refused the
// GPU.
bool isGpuAllowedOnNode(const Node& node) {
    const int choice = valueOf(stateOf(node).params.gpuRendering);
    if (choice != eGpuChoiceDisabledIfBackground) return choice != eGpuChoiceDisabled;
    const AppInstancePtr app = node.getApp();
    return app && !app->isBackground();
}

}  // namespace

void Node::refreshDynamicProperties() {
    const EffectInstancePtr effect = getEffectInstance();
    if (!effect) return;
    setCurrentOpenGLRenderSupport(declaredOpenGLSupport(getPlugin(), *effect));
    setRenderThreadSafety(effect->renderThreadSafety());
    // Tiles count as supported only when the effect handles multiple resolutions as well.
    setCurrentSupportTiles(effect->supportsTiles() && effect->supportsMultiResolution());
    setCurrentSequentialRenderSupport(effect->getSequentialPreference());
    setCurrentCanTransform(effect->getCanTransform());
}

void Node::setRenderThreadSafety(RenderSafetyEnum safety) {
    _imp->capabilities.safety = safety;
}

RenderSafetyEnum Node::getCurrentRenderThreadSafety() const {
    // std::min relies on the enumerators running from least to most safe: a value above
    // eRenderSafetyInstanceSafe is lowered to it, a lower one is kept.
    const RenderSafetyEnum safety = _imp->capabilities.safety;
    // The preference only ever restricts: an unsafe plug-in stays unsafe.
    return isMultiThreadingSupportEnabledForPlugin() ? safety : std::min(safety, eRenderSafetyInstanceSafe);
}

// The plug-in's own safety is stored apart from the current one, which is why an override can be
// undone.
void Node::revertToPluginThreadSafety() {
    setRenderThreadSafety(_imp->capabilities.pluginSafety);
}

void Node::setCurrentOpenGLRenderSupport(PluginOpenGLRenderSupport support) {
    _imp->capabilities.openGL = support;
}

// A declaration other than "yes" is returned before the project and the node are consulted, so
// their settings affect only plug-ins that declare "yes". For those, a missing project means no
// support.
PluginOpenGLRenderSupport Node::getCurrentOpenGLRenderSupport() const {
    if (const Plugin* plugin = getPlugin()) {
        const PluginOpenGLRenderSupport declared = plugin->getPluginOpenGLRenderSupport();
        if (declared != ePluginOpenGLRenderSupportYes) return declared;
        if (!plugin->isOpenGLEnabled()) return ePluginOpenGLRenderSupportNone;
    }
    const ProjectPtr project = _imp->project();
    const bool isAllowed = project && project->isGPURenderingEnabledInProject() && isGpuAllowedOnNode(*this);
    return isAllowed ? _imp->capabilities.openGL.load() : ePluginOpenGLRenderSupportNone;
}

void Node::onOpenGLEnabledKnobChangedOnProject(bool activated) {
    if (const KnobChoicePtr choice = _imp->params.gpuRendering.lock()) choice->setAllDimensionsEnabled(true);
    if (const EffectInstancePtr effect = getEffectInstance()) {
        // The effect sees the combined result: with the project switch on but the node's choice
        // set to disabled, it is told false.
        effect->onEnableOpenGLKnobValueChanged(activated && isGpuAllowedOnNode(*this));
    }
}

void Node::setCurrentSequentialRenderSupport(SequentialPreferenceEnum preference) {
    _imp->capabilities.sequential = preference;
}

SequentialPreferenceEnum Node::getCurrentSequentialRenderSupport() const {
    return _imp->capabilities.sequential;
}

void Node::setCurrentSupportTiles(bool support) {
    _imp->capabilities.tiles = support;
}

bool Node::getCurrentSupportTiles() const {
    return _imp->capabilities.tiles;
}

void Node::setCurrentCanTransform(bool canTransform) {
    _imp->capabilities.canTransform = canTransform;
}

bool Node::getCurrentCanTransform() const {
    return _imp->capabilities.canTransform;
}

// Without a plug-in there is no preference to apply, so nothing is restricted.
bool Node::isMultiThreadingSupportEnabledForPlugin() const {
    const Plugin* plugin = getPlugin();
    return !plugin || plugin->isMultiThreadingEnabled();
}

bool Node::isRenderScaleSupportEnabledForPlugin() const {
    const Plugin* plugin = getPlugin();
    return !plugin || plugin->isRenderScaleEnabled();
}

bool Node::isGLFinishRequiredBeforeRender() const {
    return _imp->capabilities.glFinishBeforeRender;
}

}  // namespace Ombrix
