/*
 * Connects a viewer node to its widget, its display settings and its running renders. Setters
 * change a value through `settings.update`, which reports whether anything changed, and then start
 * a render, redraw the widget or do nothing. The widget can go away while render threads work, so
 * its pointer is atomic, and `widgetMutex` keeps it in place during a call. Closing depends on
 * order: invalidateUiContext clears the pointer, aborts the renders, then waits until none in
 * flight is left.
 */
#include "engine/viewer/ViewerInstance.h"

#include <condition_variable>

#include "engine/app/AppInstance.h"
#include "engine/app/PluginIds.h"
#include "engine/base/color/Lut.h"
#include "engine/base/threading/MainThread.h"
#include "engine/base/time/TimeLine.h"
#include "engine/node/InspectorNode.h"
#include "engine/output/RenderEngine.h"
#include "engine/output/ViewerRenderEngine.h"
#include "engine/project/Project.h"
#include "engine/python/PythonGILLocker.h"
#include "engine/viewer/FrameLocks.h"
#include "engine/viewer/RenderAges.h"
#include "engine/viewer/ViewerSettings.h"

namespace Ombrix {

struct ViewerInstance::Implementation {
    /// Shared while a render thread calls the widget, unique while the widget comes or goes.
    mutable std::shared_mutex widgetMutex;
    // Atomic, so getUiContext can read it without `widgetMutex`. The read alone does not keep the
    // widget in place; holding the mutex does.
    std::atomic<OpenGLViewerI*> uiContext{nullptr};

    ViewerSettings settings;
    RenderAges ages;
    FrameLocks frameLocks;

    mutable std::mutex lastUpdateParamsMutex;
    // One record per texture. Readers get a shared copy, so a record cleared or replaced here
    // stays valid for a render that already took it.
    std::array<UpdateViewerParamsPtr, 2> lastUpdateParams;

    /// The renders that may still call the widget.
    std::mutex inFlightMutex;
    std::condition_variable inFlightChanged;
    // Guarded by `inFlightMutex`; the wait in invalidateUiContext ends when it reaches 0.
    int inFlight = 0;
};

// Counts a render for as long as this object lives, so it must exist before the render first
// touches the widget and last until after its final call.
ViewerInstance::RenderInFlight::RenderInFlight(Implementation& imp) : _imp(imp) {
    const std::lock_guard lock(_imp.inFlightMutex);
    ++_imp.inFlight;
}

ViewerInstance::RenderInFlight::~RenderInFlight() {
    {
        const std::lock_guard lock(_imp.inFlightMutex);
        --_imp.inFlight;
    }
    _imp.inFlightChanged.notify_all();
}

EffectInstancePtr ViewerInstance::BuildEffect(const NodePtr& node) {
    return std::make_shared<ViewerInstance>(node);
}

ViewerInstance::ViewerInstance(const NodePtr& node)
    : OutputEffectInstance(node), _imp(std::make_unique<Implementation>()) {
    setSupportsRenderScaleMaybe(eSupportsYes);
    // With Qt's default connection type, a signal emitted on another thread is queued to the
    // thread this object lives in, so a render thread can ask for the disconnection without
    // touching the widget itself.
    connect(this, &ViewerInstance::disconnectTextureRequest, this,
            &ViewerInstance::executeDisconnectTextureRequestOnMainThread);
}

ViewerInstance::~ViewerInstance() {
    if (OpenGLViewerI* widget = getUiContext()) widget->removeGUI();
}

std::string ViewerInstance::getPluginID() const {
    return kPluginIdViewer;
}

std::string ViewerInstance::getPluginDescription() const {
    return "The Viewer node can display the output of a node graph.";
}

// The inputs on display are the required ones: with A on input 2 and no B, input 2 is required and
// input 0 is optional. When neither is set, input 0 becomes the required one.
bool ViewerInstance::isInputOptional(int inputNb) const {
    int a = -1;
    int b = -1;
    getActiveInputs(a, b);
    if (inputNb == 0 && a == -1 && b == -1) return false;
    return inputNb != a && inputNb != b;
}

void ViewerInstance::addAcceptedComponents(int /*inputNb*/, PlaneList* planes) {
    planes->push_back(ImagePlaneDesc::getRGBAComponents());
    planes->push_back(ImagePlaneDesc::getRGBComponents());
    planes->push_back(ImagePlaneDesc::getAlphaComponents());
}

void ViewerInstance::addSupportedBitDepth(std::list<ImageBitDepthEnum>* depths) const {
    depths->push_back(eImageBitDepthFloat);
    depths->push_back(eImageBitDepthShort);
    depths->push_back(eImageBitDepthByte);
}

// The viewer asks each connected input for the very window it renders, whether or not that input
// is on display.
void ViewerInstance::getRegionsOfInterest(double /*time*/, const RenderScale& /*scale*/, const RectD& /*outputRoD*/,
                                          const RectD& renderWindow, ViewIdx /*view*/, InputRoIMap* regions) {
    for (int i = 0; i < getNInputs(); ++i) {
        if (const EffectInstancePtr input = getInput(i)) regions->emplace(input, renderWindow);
    }
}

// Spans both active inputs: A over 1 to 50 and B over 20 to 80 give 1 to 80. With no active input
// the range is 1 to 1.
void ViewerInstance::getFrameRange(double* first, double* last) {
    *first = *last = 1.;
    int a = -1;
    int b = -1;
    getActiveInputs(a, b);
    if (const EffectInstancePtr input = getInput(a)) input->getFrameRange_public(input->getRenderHash(), first, last);
    if (const EffectInstancePtr input = getInput(b)) {
        double bFirst = 1.;
        double bLast = 1.;
        input->getFrameRange_public(input->getRenderHash(), &bFirst, &bLast);
        if (!(bFirst >= *first)) *first = bFirst;
        if (bLast > *last) *last = bLast;
    }
}

void ViewerInstance::clearLastRenderedImage() {
    EffectInstance::clearLastRenderedImage();
    if (OpenGLViewerI* widget = getUiContext()) widget->clearLastRenderedImage();
    const std::lock_guard lock(_imp->lastUpdateParamsMutex);
    // Forgetting the paint-stroke records as well makes the next stroke start from a fresh block
    // instead of adding to cleared pixels.
    _imp->lastUpdateParams = {};
}

void ViewerInstance::onInputChanged(int /*inputNb*/) {
    Q_EMIT clipPreferencesChanged();
}

void ViewerInstance::onMetadataRefreshed(const NodeMetadata& /*metadata*/) {
    Q_EMIT clipPreferencesChanged();
}

void ViewerInstance::onChannelsSelectorRefreshed() {
    Q_EMIT availableComponentsChanged();
}

// Evaluations reported on another thread are dropped here, not passed on to the main thread.
void ViewerInstance::onTreeEvaluated(bool isSignificant) {
    if (isSignificant && isMainThread()) renderIfNotLoading();
}

void ViewerInstance::reportStats(int time, ViewIdx view, double wallTime, const RenderStatsMap& stats) {
    Q_EMIT renderStatsAvailable(time, view, wallTime, stats);
}

RenderEnginePtr ViewerInstance::createRenderEngine() {
    return std::make_shared<ViewerRenderEngine>(std::static_pointer_cast<ViewerInstance>(shared_from_this()));
}

// The widget

OpenGLViewerI* ViewerInstance::getUiContext() const {
    return _imp->uiContext;
}

std::shared_mutex& ViewerInstance::widgetMutex() const {
    return _imp->widgetMutex;
}

void ViewerInstance::setUiContext(OpenGLViewerI* viewer) {
    // Waits for render threads that hold the mutex shared, so none is inside the old widget when
    // the pointer changes.
    const std::unique_lock lock(_imp->widgetMutex);
    _imp->uiContext = viewer;
}

void ViewerInstance::invalidateUiContext() {
    {
        // The Python lock is given up before waiting: a render thread inside the widget may need
        // it to finish, and the two would otherwise wait for each other.
        const PythonGILReleaser releaser;
        const std::unique_lock lock(_imp->widgetMutex);
        // Cleared before the abort, so renders that look for the widget from now on find none. The
        // scope then ends to free `widgetMutex`, which a render may still have to take before it
        // can finish.
        _imp->uiContext = nullptr;
    }
    // In draft mode or during partial updates this still spares the oldest render of each texture,
    // despite `false`; the wait below covers that one.
    markAllOnGoingRendersAsAborted(false);
    if (const RenderEnginePtr engine = getRenderEngine()) engine->abortRenderingNoRestart(false);
    const PythonGILReleaser releaser;
    std::unique_lock lock(_imp->inFlightMutex);
    // Aborting only asks a render to stop. Returning before the count reaches 0 would let the
    // caller destroy a widget that a render still uses.
    _imp->inFlightChanged.wait(lock, [this] { return _imp->inFlight == 0; });
}

// -1 stands for no input. Both stay -1 when the node is not an InspectorNode, so callers must be
// ready for it.
void ViewerInstance::getActiveInputs(int& a, int& b) const {
    a = b = -1;
    const auto inspector = std::dynamic_pointer_cast<InspectorNode>(getNode());
    if (inspector) inspector->getActiveInputs(a, b);
}

TimeLinePtr ViewerInstance::getTimeline() const {
    // A null timeline from the widget falls through to the application's, and the result is null
    // when there is no application either.
    if (TimeLinePtr timeline = callWidget([](OpenGLViewerI& widget) { return widget.getTimeline(); }, TimeLinePtr())) {
        return timeline;
    }
    const AppInstancePtr app = getApp();
    return app ? app->getTimeLine() : nullptr;
}

void ViewerInstance::forceFullComputationOnNextFrame() {
    _imp->settings.forceFullComputation();
}

// Null for any color space other than sRGB and Rec709, so callers must handle having no table. The
// tables are filled before the pointer is handed out.
const Color::Lut* ViewerInstance::lutFromColorspace(ViewerColorSpaceEnum colorspace) {
    const Color::Lut* lut = nullptr;
    if (colorspace == eViewerColorSpaceSRGB) lut = Color::LutManager::sRGBLut();
    if (colorspace == eViewerColorSpaceRec709) lut = Color::LutManager::Rec709Lut();
    if (lut) lut->ensureTablesFilled();
    return lut;
}

// Display settings

void ViewerInstance::renderIfNotLoading() {
    const AppInstancePtr app = getApp();
    const ProjectPtr project = app ? app->getProject() : nullptr;
    if (project && project->isLoadingProject()) return;
    renderCurrentFrame(true);
}

// Byte textures already contain gain, gamma and color space in their pixels, so such a change
// needs a new render. For other depths a redraw is enough: a new gain on a float texture starts no
// render. While a project loads, a byte texture is merely redrawn too.
void ViewerInstance::refreshAfterChange(bool bakedIntoBytes) {
    OpenGLViewerI* const widget = getUiContext();
    const AppInstancePtr app = getApp();
    const bool loading = app && app->getProject() && app->getProject()->isLoadingProject();
    if (bakedIntoBytes && widget && widget->getBitDepth() == eImageBitDepthByte && !loading) {
        renderCurrentFrame(true);
    } else if (widget) {
        widget->redraw();
    }
}

void ViewerInstance::onGammaChanged(double gamma) {
    const bool changed = _imp->settings.update([gamma](ViewerDisplayValues& values) {
        // NaN differs from every number, itself included, so without the second test it would be
        // stored and then count as a change on each call.
        if (!(gamma != values.gamma) || std::isnan(gamma)) return false;
        values.gamma = gamma;
        // Built in the same update as the value it derives from, so that the two stay a pair.
        values.gammaLookup = makeGammaLookup(gamma);
        return true;
    });
    if (changed) refreshAfterChange(true);
}

double ViewerInstance::getGamma() const {
    return _imp->settings.values().gamma;
}

void ViewerInstance::onGainChanged(double gain) {
    const bool changed = _imp->settings.update([gain](ViewerDisplayValues& values) {
        // NaN is turned away as in onGammaChanged, and an equal gain causes no refresh.
        if (!(gain != values.gain) || std::isnan(gain)) return false;
        values.gain = gain;
        return true;
    });
    if (changed) refreshAfterChange(true);
}

double ViewerInstance::getGain() const {
    return _imp->settings.values().gain;
}

void ViewerInstance::onColorSpaceChanged(ViewerColorSpaceEnum colorspace) {
    const bool changed = _imp->settings.update(
        [colorspace](ViewerDisplayValues& values) { return std::exchange(values.lutType, colorspace) != colorspace; });
    if (changed) refreshAfterChange(true);
}

ViewerColorSpaceEnum ViewerInstance::getLutType() const {
    return _imp->settings.values().lutType;
}

void ViewerInstance::onAutoContrastChanged(bool enabled, bool refresh) {
    const bool changed = _imp->settings.update(
        [enabled](ViewerDisplayValues& values) { return std::exchange(values.autoContrast, enabled) != enabled; });
    // Unlike gain or gamma, this asks for a render at every bit depth. With `refresh` false the
    // setting is stored and the caller decides when to render.
    if (changed && refresh) renderIfNotLoading();
}

bool ViewerInstance::isAutoContrastEnabled() const {
    return _imp->settings.values().autoContrast;
}

void ViewerInstance::setDisplayChannels(DisplayChannelsEnum channels, bool bothInputs) {
    const bool changed = _imp->settings.update([=](ViewerDisplayValues& values) {
        bool any = std::exchange(values.displayChannels[0], channels) != channels;
        // `|=` evaluates its right side even when `any` is already true; a short-circuiting `||`
        // would leave the second texture on its old channels.
        if (bothInputs) any |= std::exchange(values.displayChannels[1], channels) != channels;
        return any;
    });
    if (changed) renderIfNotLoading();
}

DisplayChannelsEnum ViewerInstance::getChannels(int textureIndex) const {
    return _imp->settings.values().displayChannels.at(textureIndex);
}

void ViewerInstance::setActiveLayer(const ImagePlaneDesc& layer, bool doRender) {
    const bool changed = _imp->settings.update([&](ViewerDisplayValues& values) {
        if (values.layer == layer) return false;
        values.layer = layer;
        return true;
    });
    if (changed && doRender) renderIfNotLoading();
}

// Layer and channel name are compared separately but stored in one update, so changing both starts
// one render, not two.
void ViewerInstance::setAlphaChannel(const ImagePlaneDesc& layer, const std::string& channelName, bool doRender) {
    const bool changed = _imp->settings.update([&](ViewerDisplayValues& values) {
        bool any = false;
        if (!(values.alphaLayer == layer)) {
            values.alphaLayer = layer;
            any = true;
        }
        if (values.alphaChannelName != channelName) {
            values.alphaChannelName = channelName;
            any = true;
        }
        return any;
    });
    if (changed && doRender) renderIfNotLoading();
}

ImagePlaneDesc ViewerInstance::getActiveLayer() const {
    return _imp->settings.values().layer;
}

std::string ViewerInstance::getAlphaChannelName() const {
    return _imp->settings.values().alphaChannelName;
}

void ViewerInstance::onMipMapLevelChanged(int level) {
    _imp->settings.update([level](ViewerDisplayValues& values) {
        // Negative levels are stored as 0, since the field is unsigned and -1 would become a huge
        // level. The result of the update is not used: a new level starts no render by itself.
        const auto wanted = static_cast<unsigned>(std::max(level, 0));
        return std::exchange(values.mipMapLevel, wanted) != wanted;
    });
}

unsigned ViewerInstance::getViewerMipMapLevel() const {
    return _imp->settings.values().mipMapLevel;
}

unsigned ViewerInstance::getMipMapLevelFromZoomFactor() const {
    return mipMapLevelFromZoomFactor(callWidget([](OpenGLViewerI& widget) { return widget.getZoomFactor(); }, 1.));
}

void ViewerInstance::setFullFrameProcessingEnabled(bool enabled) {
    const bool changed = _imp->settings.update([enabled](ViewerDisplayValues& values) {
        return std::exchange(values.fullFrameProcessing, enabled) != enabled;
    });
    if (changed) renderIfNotLoading();
}

bool ViewerInstance::isFullFrameProcessingEnabled() const {
    return _imp->settings.values().fullFrameProcessing;
}

void ViewerInstance::setViewerPaused(bool paused, bool allInputs) {
    _imp->settings.setPaused(paused, allInputs);
}

bool ViewerInstance::isViewerPaused(int textureIndex) const {
    return _imp->settings.isPaused(textureIndex);
}

void ViewerInstance::setInputA(int inputNb) {
    if (const auto inspector = std::dynamic_pointer_cast<InspectorNode>(getNode())) inspector->setInputA(inputNb);
    Q_EMIT availableComponentsChanged();
}

// The signal is sent even when the node is no InspectorNode or the input is the same as before, so
// receivers may be told without a real change.
void ViewerInstance::setInputB(int inputNb) {
    if (const auto inspector = std::dynamic_pointer_cast<InspectorNode>(getNode())) inspector->setInputB(inputNb);
    Q_EMIT availableComponentsChanged();
}

float ViewerInstance::interpolateGammaLut(float value) const {
    return Ombrix::interpolateGammaLut(*_imp->settings.gammaLookup(getGamma()), value);
}

ViewIdx ViewerInstance::getViewerCurrentView() const {
    return callWidget([](OpenGLViewerI& widget) { return widget.getCurrentView(); }, ViewIdx(0));
}

// The frame on screen can lag behind the timeline, so the widget's displayed time comes first,
// then the timeline's current frame, then 1.
int ViewerInstance::getLastRenderedTime() const {
    if (OpenGLViewerI* widget = getUiContext()) return widget->getCurrentlyDisplayedTime();
    const TimeLinePtr timeline = getTimeline();
    return timeline ? timeline->currentFrame() : 1;
}

void ViewerInstance::getTimelineBounds(int* first, int* last) const {
    *first = *last = 0;
    callWidget(
        [&](OpenGLViewerI& widget) {
            // The bounds are written through the captured pointers, and the returned `true` merely
            // gives callWidget a value to pass back. Without a widget both bounds stay 0.
            widget.getViewerFrameRange(first, last);
            return true;
        },
        false);
}

// Hand-over

void ViewerInstance::disconnectTexture(int textureIndex, bool clearRoD) {
    if (getUiContext()) Q_EMIT disconnectTextureRequest(textureIndex, clearRoD);
}

void ViewerInstance::executeDisconnectTextureRequestOnMainThread(int index, bool clearRoD) {
    // The widget is looked up again because the request may have been queued, and the widget may
    // have gone since it was sent.
    if (OpenGLViewerI* widget = getUiContext()) widget->disconnectInputTexture(index, clearRoD);
}

void ViewerInstance::disconnectViewer() {
    if (getUiContext()) Q_EMIT viewerDisconnected();
}

void ViewerInstance::aboutToUpdateTextures() {
    if (OpenGLViewerI* widget = getUiContext()) widget->clearPartialUpdateTextures();
}

bool ViewerInstance::isViewerUIVisible() const {
    return callWidget([](OpenGLViewerI& widget) { return widget.isViewerUIVisible(); }, false);
}

void ViewerInstance::redrawViewer() {
    if (OpenGLViewerI* widget = getUiContext()) widget->redraw();
}

void ViewerInstance::redrawViewerNow() {
    if (OpenGLViewerI* widget = getUiContext()) widget->redrawNow();
}

void ViewerInstance::markAllOnGoingRendersAsAborted(bool keepOldestRender) {
    const AppInstancePtr app = getApp();
    // Draft mode and partial updates override a `false` argument. With ages 4, 5 and 6 running on
    // a texture, 5 and 6 are aborted and 4 may finish, so a steady flow of requests does not
    // cancel every render; a single running render is left alone.
    const bool keepOldest = (app && app->isDraftRenderEnabled()) || isDoingPartialUpdates() || keepOldestRender;
    _imp->ages.abortOngoingRenders(keepOldest);
}

bool ViewerInstance::isLatestRender(int textureIndex, std::uint64_t age) const {
    return _imp->ages.isLatestRender(textureIndex, age);
}

void ViewerInstance::setPartialUpdateParams(const std::list<RectD>& rects, bool recenterViewer) {
    ViewerPoint center;
    // The center is the middle of the box around all rectangles: x ranges 0 to 10 and 30 to 50
    // give a box from 0 to 50 and a center at 25. An empty list has no box, and `center` keeps its
    // default.
    if (recenterViewer && !rects.empty()) {
        RectD box = rects.front();
        for (const RectD& rect : rects) {
            box.set(std::min(box.x1, rect.x1), std::min(box.y1, rect.y1), std::max(box.x2, rect.x2),
                    std::max(box.y2, rect.y2));
        }
        center = {(box.x1 + box.x2) * 0.5, (box.y1 + box.y2) * 0.5};
    }
    _imp->settings.updatePartialUpdates([&](PartialUpdateValues& values) {
        values.rects = rects;
        values.recenterViewer = recenterViewer;
        values.viewportCenter = center;
    });
}

// The stored center and the `doingPartialUpdates` flag are left as they are; the flag has its own
// setter and must be reset separately.
void ViewerInstance::clearPartialUpdateParams() {
    _imp->settings.updatePartialUpdates([](PartialUpdateValues& values) {
        values.rects.clear();
        values.recenterViewer = false;
    });
}

void ViewerInstance::setDoingPartialUpdates(bool doing) {
    _imp->settings.updatePartialUpdates([doing](PartialUpdateValues& values) { values.doingPartialUpdates = doing; });
}

bool ViewerInstance::isDoingPartialUpdates() const {
    return _imp->settings.partialUpdates().doingPartialUpdates;
}

// A const method can return a mutable reference because the settings live behind `_imp`. The
// reference, like the two below, must not be kept longer than this instance.
ViewerSettings& ViewerInstance::settings() const {
    return _imp->settings;
}

RenderAges& ViewerInstance::renderAges() const {
    return _imp->ages;
}

FrameLocks& ViewerInstance::frameLocks() const {
    return _imp->frameLocks;
}

UpdateViewerParamsPtr ViewerInstance::getLastUpdateParams(int textureIndex) const {
    const std::lock_guard lock(_imp->lastUpdateParamsMutex);
    return _imp->lastUpdateParams.at(textureIndex);
}

// A null `params` drops the record, after which the next paint stroke on that texture cannot reuse
// its block. An index other than 0 or 1 throws from `at`.
void ViewerInstance::setLastUpdateParams(int textureIndex, const UpdateViewerParamsPtr& params) {
    const std::lock_guard lock(_imp->lastUpdateParamsMutex);
    _imp->lastUpdateParams.at(textureIndex) = params;
}

}  // namespace Ombrix
