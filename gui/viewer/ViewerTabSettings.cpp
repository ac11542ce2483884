#include <QApplication>
#include <QCheckBox>
#include <QPointer>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <cmath>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"
#include "engine/base/time/TimeLine.h"
#include "engine/node/Node.h"
#include "engine/output/RenderEngine.h"
#include "engine/project/Project.h"
#include "engine/viewer/ViewerInstance.h"
#include "engine/viewer/ViewerSettings.h"
#include "gui/curves/CurveEditor.h"
#include "gui/curves/CurveWidget.h"
#include "gui/dopesheet/DopeSheetEditor.h"
#include "gui/dialogs/RenderStatsDialog.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/panes/TabWidget.h"
#include "gui/overlays/InfoViewerWidget.h"
#include "gui/viewer/NodeViewerContext.h"
#include "gui/viewer/TimeLineGui.h"
#include "gui/viewer/ViewerGL.h"
#include "gui/viewer/ViewerLog.h"
#include "gui/viewer/ViewerProjection.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/viewer/ViewerTabPrivate.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/ComboBox.h"
#include "gui/widgets/ScaleSlider.h"
#include "gui/widgets/SpinBox.h"
#include "gui/window/Gui.h"

namespace Ombrix {

namespace {

void setDownAndChecked(Button* button, bool on) {
    if (!button) return;
    button->setDown(on);
    button->setChecked(on);
}

/// A gain factor the display can apply and a project keeps: a finite number above 0.
bool isUsableGain(double gain) {
    return gain > 0. && std::isfinite(gain);
}

bool projectIsLoading(const ViewerTab* pane) {
    return pane->priv().isProjectLoading();
}

/// Gives the viewer node its proxy level. The frames marked as cached on the time line go when the level shown
/// changes with it, as they go with a zoom to another level.
void setProxyLevel(ViewerTab* pane, ViewerTabPrivate& d, int level) {
    if (!d.viewerNode) return;
    const unsigned zoomLevel = mipMapLevelFromZoomFactor(d.viewer->getZoomFactor());
    const unsigned before = std::max(zoomLevel, d.viewerNode->getViewerMipMapLevel());
    d.viewerNode->onMipMapLevelChanged(level);
    if (std::max(zoomLevel, d.viewerNode->getViewerMipMapLevel()) != before) pane->clearTimelineCacheLine();
}

}  // namespace

// ---- Plain accessors ------------------------------------------------------------------------------------------

bool ViewerTab::isClippedToProject() const {
    return _imp->viewer->isClippingImageToFormat();
}

void ViewerTab::setClipToProject(bool clip) {
    onClipToProjectButtonToggle(clip);
}

void ViewerTab::setFullFrameProcessing(bool fullFrame) {
    onFullFrameButtonToggle(fullFrame);
}

bool ViewerTab::isFullFrameProcessingEnabled() const {
    const ViewerInstance* node = _imp->viewerNode;
    return node && node->isFullFrameProcessingEnabled();
}

void ViewerTab::setUserRoIEnabled(bool enabled) {
    onEnableViewerRoIButtonToggle(enabled);
}

void ViewerTab::setUserRoI(const RectD& rect) {
    _imp->viewer->setUserRoI(rect);
}

bool ViewerTab::isAutoContrastEnabled() const {
    const ViewerInstance* node = _imp->viewerNode;
    return node && node->isAutoContrastEnabled();
}

double ViewerTab::getGain() const {
    const ViewerInstance* node = _imp->viewerNode;
    return node ? node->getGain() : 1.;
}

double ViewerTab::getGamma() const {
    const ViewerInstance* node = _imp->viewerNode;
    return node ? node->getGamma() : 1.;
}

int ViewerTab::getMipMapLevel() const {
    const ViewerInstance* node = _imp->viewerNode;
    return node ? static_cast<int>(node->getMipMapLevel()) : 0;
}

bool ViewerTab::getRenderScaleActivated() const {
    return getMipMapLevel() != 0;
}

void ViewerTab::setZoomOrPannedSinceLastFit(bool enabled) {
    _imp->viewer->setZoomOrPannedSinceLastFit(enabled);
}

bool ViewerTab::getZoomOrPannedSinceLastFit() const {
    return _imp->viewer->getZoomOrPannedSinceLastFit();
}

// The panes take their sizes while the project loads, when resizing makes no fit; the view that the file saved (made
// for another window), or the unfitted one of a viewer that the file has no settings of, would stay until the user
// fits it.
void ViewerTab::fitImageOnceProjectLoaded() {
    QPointer<ViewerTab> guard(this);
    QTimer::singleShot(0, this, [guard] {
        if (!guard) return;
        if (guard->_imp->isProjectLoading()) {
            guard->fitImageOnceProjectLoaded();
            return;
        }
        ViewerGL* gl = guard->_imp->viewer;
        if (gl && gl->isVisible() && !gl->getZoomOrPannedSinceLastFit() && gl->width() > 0 && gl->height() > 0) {
            gl->fitImageToFormat();
        }
    });
}

DisplayChannelsEnum ViewerTab::getChannels() const {
    const ViewerInstance* node = _imp->viewerNode;
    return node ? node->getChannels(0) : eDisplayChannelsRGB;
}

bool ViewerTab::isViewerPaused(int textureIndex) const {
    const ViewerInstance* node = _imp->viewerNode;
    return node && node->isViewerPaused(textureIndex);
}

TimeLinePtr ViewerTab::getTimeLine() const {
    return _imp->timeLineGui ? _imp->timeLineGui->getTimeline() : TimeLinePtr();
}

void ViewerTab::setTimelineBounds(int first, int last) {
    _imp->timeLineGui->setBoundaries(first, last);
}

void ViewerTab::getTimelineBounds(int* first, int* last) const {
    _imp->timeLineGui->getBounds(first, last);
}

void ViewerTab::centerOn(SequenceTime left, SequenceTime right) {
    _imp->timeLineGui->centerOn(left, right, 5);
}

void ViewerTab::centerOn_tripleSync(SequenceTime left, SequenceTime right) {
    _imp->timeLineGui->centerOn_tripleSync(left, right);
}

void ViewerTab::setFrameRangeEdited(bool edited) {
    _imp->timeLineGui->setFrameRangeEdited(edited);
}

void ViewerTab::connectToViewerCache() {
    _imp->timeLineGui->connectSlotsToViewerCache();
}

void ViewerTab::disconnectFromViewerCache() {
    _imp->timeLineGui->disconnectSlotsFromViewerCache();
}

void ViewerTab::clearTimelineCacheLine() {
    if (_imp->timeLineGui) _imp->timeLineGui->clearCachedFrames();
}

void ViewerTab::redrawGLWidgets() {
    _imp->viewer->update();
    _imp->timeLineGui->update();
}

void ViewerTab::setAsFileDialogViewer() {
    _imp->isFileDialogViewer = true;
    // A file's preview shows its own frames, not the project's range.
    if (_imp->timeLineGui) _imp->timeLineGui->setShowsOwnRange(true);
}

bool ViewerTab::isFileDialogViewer() const {
    return _imp->isFileDialogViewer;
}

bool ViewerTab::isPickerEnabled() const {
    return _imp->pickerButton->isChecked();
}

bool ViewerTab::isViewersSynchroEnabled() const {
    // A file dialog's preview shows a file: its view is its own, and moves none of the project's viewers.
    return !_imp->isFileDialogViewer && _imp->syncViewersButton->isDown();
}

void ViewerTab::setTurboButtonDown(bool down) {
    setDownAndChecked(_imp->turboButton, down);
}

void ViewerTab::onRenderStatsAvailable(int time, ViewIdx view, double wallTime, const RenderStatsMap& stats) {
    // Shown or hidden, the window keeps what the renders measure; before it exists there is nowhere to keep it. A
    // file dialog's preview renders no part of the project: its nodes are the program's own.
    if (isFileDialogViewer()) return;
    Gui* gui = getGui();
    if (RenderStatsDialog* dialog = gui ? gui->getRenderStatsDialog() : nullptr)
        dialog->addStats(time, view, wallTime, stats);
}

bool ViewerTab::isFPSLocked() const {
    const std::lock_guard lock(_imp->fpsLockedMutex);
    return _imp->fpsLocked;
}

double ViewerTab::getDesiredFps() const {
    const std::lock_guard lock(_imp->fpsMutex);
    return _imp->fps;
}

bool ViewerTab::isCheckerboardEnabled() const {
    const std::lock_guard lock(_imp->checkerboardMutex);
    return _imp->checkerboardEnabled;
}

#define OMBRIX_VISIBILITY_GETTER(name, field)          \
    bool ViewerTab::name() const {                     \
        const std::lock_guard lock(_imp->visibilityMutex);     \
        return _imp->field;                            \
    }
OMBRIX_VISIBILITY_GETTER(isInfobarVisible, infobarVisible)
OMBRIX_VISIBILITY_GETTER(isPlayerVisible, playerVisible)
OMBRIX_VISIBILITY_GETTER(isTimelineVisible, timelineVisible)
OMBRIX_VISIBILITY_GETTER(isLeftToolbarVisible, leftToolbarVisible)
OMBRIX_VISIBILITY_GETTER(isRightToolbarVisible, rightToolbarVisible)
OMBRIX_VISIBILITY_GETTER(isTopToolbarVisible, topToolbarVisible)
#undef OMBRIX_VISIBILITY_GETTER

// ---- Channels and colour space ---------------------------------------------------------------------------------

std::string ViewerTab::getColorSpace() const {
    const ViewerInstance* node = _imp->viewerNode;
    if (!node) return std::string();
    switch (node->getLutType()) {
        case eViewerColorSpaceSRGB: return "sRGB";
        case eViewerColorSpaceLinear: return "Linear(None)";
        case eViewerColorSpaceRec709: return "Rec.709";
    }
    return std::string();
}

void ViewerTab::setColorSpace(const std::string& colorSpaceName) {
    const int index = _imp->colorSpaceCombo->itemIndex(QString::fromStdString(colorSpaceName));
    if (index >= 0) _imp->colorSpaceCombo->setCurrentIndex(index);
}

std::string ViewerTab::getChannelsString(DisplayChannelsEnum channels) {
    switch (channels) {
        case eDisplayChannelsRGB: return "RGB";
        case eDisplayChannelsR: return "R";
        case eDisplayChannelsG: return "G";
        case eDisplayChannelsB: return "B";
        case eDisplayChannelsA: return "A";
        case eDisplayChannelsY: return "Luminance";
        // A saved "" would reopen on RGB: Matte has a name of its own.
        case eDisplayChannelsMatte: return "Matte";
    }
    return std::string();
}

std::string ViewerTab::getChannelsString() const {
    return getChannelsString(getChannels());
}

void ViewerTab::setChannels(const std::string& channelsStr) {
    // Item order of the channels box: Luminance, RGB, Red, Green, Blue, Alpha, Matte. Older files wrote "" for Matte.
    static const char* const names[] = {"Luminance", "RGB", "R", "G", "B", "A", "Matte"};
    int index = -1;
    for (int i = 0; i < 7; ++i) {
        if (channelsStr == names[i]) index = i;
    }
    if (channelsStr.empty()) index = 6;
    if (index < 0) index = _imp->channelsCombo->itemIndex(QString::fromStdString(channelsStr));
    if (index < 0) return;
    _imp->channelsCombo->setCurrentIndex_no_emit(index);
    setDisplayChannels(index, true);
}

// ---- Gain and gamma --------------------------------------------------------------------------------------------

void ViewerTab::setGain(double gain) {
    // A gain is a positive factor: another, which a damaged or crafted project may hold, has no f-stops to show.
    if (!isUsableGain(gain)) return;
    const double fstops = std::log(gain) * 1.4426950408889634;
    _imp->gainBox->setValue(fstops);
    _imp->gainSlider->seekScalePosition(fstops);
    _imp->viewer->setGain(gain);
    if (_imp->viewerNode) _imp->viewerNode->onGainChanged(gain);
    setDownAndChecked(_imp->gainToggleButton, gain != 1.);
    _imp->lastFstop = fstops;
    _imp->viewer->update();
}

void ViewerTab::onGainSliderChanged(double v) {
    if (!_imp->gainToggleButton->isChecked()) setDownAndChecked(_imp->gainToggleButton, true);
    _imp->gainBox->setValue(v);
    const double gain = std::pow(2., v);
    _imp->viewer->setGain(gain);
    if (_imp->viewerNode) _imp->viewerNode->onGainChanged(gain);
    _imp->lastFstop = v;
    _imp->viewer->update();
    _imp->noteSavedSettingEdited();
}

void ViewerTab::onGainSpinBoxValueChanged(double value) {
    const double gain = std::pow(2., value);
    // So many f-stops that their factor is no number, or none above 0, would show a white or black image that the
    // project could not reopen: the box shows back the gain in use.
    if (!isUsableGain(gain)) {
        _imp->gainBox->setValue(std::log(getGain()) * 1.4426950408889634);
        return;
    }
    if (!_imp->gainToggleButton->isChecked()) setDownAndChecked(_imp->gainToggleButton, true);
    _imp->gainSlider->seekScalePosition(value);
    _imp->viewer->setGain(gain);
    if (_imp->viewerNode) _imp->viewerNode->onGainChanged(gain);
    _imp->lastFstop = value;
    _imp->viewer->update();
    _imp->noteSavedSettingEdited();
}

void ViewerTab::onGainToggled(bool clicked) {
    const double fstops = clicked ? _imp->lastFstop : 0.;
    _imp->gainToggleButton->setDown(clicked);
    _imp->gainBox->setValue(fstops);
    _imp->gainSlider->seekScalePosition(fstops);
    const double gain = std::pow(2., fstops);
    _imp->viewer->setGain(gain);
    if (_imp->viewerNode) _imp->viewerNode->onGainChanged(gain);
    _imp->viewer->update();
    _imp->noteSavedSettingEdited();
}

void ViewerTab::setGamma(double gamma) {
    if (!std::isfinite(gamma)) return;
    _imp->gammaBox->setValue(gamma);
    _imp->gammaSlider->seekScalePosition(gamma);
    if (_imp->viewerNode) _imp->viewerNode->onGammaChanged(gamma);
    _imp->viewer->setGamma(gamma);
    setDownAndChecked(_imp->gammaToggleButton, gamma != 1.);
    _imp->lastGamma = gamma;
    _imp->viewer->update();
}

void ViewerTab::onGammaSliderValueChanged(double value) {
    if (!_imp->gammaToggleButton->isChecked()) setDownAndChecked(_imp->gammaToggleButton, true);
    _imp->gammaBox->setValue(value);
    _imp->viewer->setGamma(value);
    if (_imp->viewerNode) _imp->viewerNode->onGammaChanged(value);
    _imp->lastGamma = value;
    _imp->viewer->update();
    _imp->noteSavedSettingEdited();
}

void ViewerTab::onGammaSpinBoxValueChanged(double value) {
    if (!_imp->gammaToggleButton->isChecked()) setDownAndChecked(_imp->gammaToggleButton, true);
    _imp->gammaSlider->seekScalePosition(value);
    _imp->viewer->setGamma(value);
    if (_imp->viewerNode) _imp->viewerNode->onGammaChanged(value);
    _imp->lastGamma = value;
    _imp->viewer->update();
    _imp->noteSavedSettingEdited();
}

void ViewerTab::onGammaToggled(bool clicked) {
    const double gamma = clicked ? _imp->lastGamma : 1.;
    _imp->gammaToggleButton->setDown(clicked);
    _imp->gammaBox->setValue(gamma);
    _imp->gammaSlider->seekScalePosition(gamma);
    _imp->viewer->setGamma(gamma);
    if (_imp->viewerNode) _imp->viewerNode->onGammaChanged(gamma);
    _imp->viewer->update();
    _imp->noteSavedSettingEdited();
}

void ViewerTab::onGainSliderEditingFinished(bool hasMovedOnce) {
    // Proxy scrubbing renders a full-resolution frame at release; the main window's render of all viewers does it.
    Gui* gui = getGui();
    if (gui && hasMovedOnce && appPTR && appPTR->getCurrentSettings()->isAutoProxyEnabled()) {
        gui->renderAllViewers(true);
    }
}

void ViewerTab::onGammaSliderEditingFinished(bool hasMovedOnce) {
    onGainSliderEditingFinished(hasMovedOnce);
}

void ViewerTab::onAutoContrastChanged(bool b) {
    ViewerTabPrivate& d = *_imp;
    setDownAndChecked(d.autoContrastButton, b);
    for (QWidget* w : std::initializer_list<QWidget*>{d.gainSlider, d.gainBox, d.gainToggleButton, d.gammaBox,
                                                      d.gammaSlider, d.gammaToggleButton}) {
        w->setEnabled(!b);
    }
    if (!d.viewerNode) return;
    if (!b) {
        d.viewerNode->onGainChanged(std::pow(2., d.gainBox->value()));
        d.viewerNode->onGammaChanged(d.gammaBox->value());
    }
    d.viewerNode->onAutoContrastChanged(b, true);
}

void ViewerTab::setAutoContrastEnabled(bool enabled) {
    ViewerTabPrivate& d = *_imp;
    d.autoContrastButton->setChecked(enabled);
    for (QWidget* w : std::initializer_list<QWidget*>{d.gainSlider, d.gainBox, d.gainToggleButton, d.gammaBox,
                                                      d.gammaSlider, d.gammaToggleButton}) {
        w->setEnabled(!enabled);
    }
    if (d.viewerNode) d.viewerNode->onAutoContrastChanged(enabled, true);
}

// ---- Proxy and pause -------------------------------------------------------------------------------------------

void ViewerTab::onRenderScaleButtonClicked(bool checked) {
    {
        const QSignalBlocker blocker(_imp->proxyButton);
        _imp->proxyActive = checked;
        setDownAndChecked(_imp->proxyButton, checked);
    }
    setProxyLevel(this, *_imp, _imp->proxyActive ? _imp->proxyLevelCombo->activeIndex() + 1 : 0);
    _imp->viewer->checkIfViewPortRoIValidOrRender();
}

void ViewerTab::setRenderScaleActivated(bool activated) {
    onRenderScaleButtonClicked(activated);
}

void ViewerTab::onRenderScaleComboIndexChanged(int index) {
    setProxyLevel(this, *_imp, _imp->proxyActive ? index + 1 : 0);
    _imp->viewer->checkIfViewPortRoIValidOrRender();
}

void ViewerTab::setMipMapLevel(int level) {
    // Only the levels that the proxy choice offers: another, which a damaged or crafted project may hold, would render
    // nothing while the choice shows one of its own.
    if (level < 0 || level > _imp->proxyLevelCombo->count()) return;
    if (level > 0) _imp->proxyLevelCombo->setCurrentIndex(level - 1);
    setProxyLevel(this, *_imp, level);
    _imp->viewer->checkIfViewPortRoIValidOrRender();
}

void ViewerTab::setViewerPaused(bool paused, bool allInputs) {
    setDownAndChecked(_imp->pauseButton, paused);
    if (!_imp->viewerNode) return;
    // One button shows the pause: up, no input may stay paused where nothing shows it, input B included.
    _imp->viewerNode->setViewerPaused(paused, allInputs || !paused);
    abortRendering();
    if (!paused && !projectIsLoading(this)) _imp->viewerNode->renderCurrentFrame(true);
}

void ViewerTab::onPauseViewerButtonClicked(bool clicked) {
    setViewerPaused(clicked, QApplication::keyboardModifiers().testFlag(Qt::ShiftModifier));
}

void ViewerTab::toggleViewerPauseMode(bool allInputs) {
    setViewerPaused(!_imp->pauseButton->isDown(), allInputs);
}

// ---- In and out points, frame rate -----------------------------------------------------------------------------

namespace {

void showBounds(ViewerTabPrivate& d, int first, int last) {
    d.playbackInSpinBox->setValue(first);
    d.playbackOutSpinBox->setValue(last);
}

}  // namespace

void ViewerTab::onPlaybackInButtonClicked() {
    int first, last;
    getTimelineBounds(&first, &last);
    first = std::min(_imp->timeLineGui->currentFrame(), last);
    _imp->timeLineGui->setBoundaries(first, last);
    _imp->timeLineGui->recenterOnBounds();
    showBounds(*_imp, first, last);
    abortViewersAndRefresh();
    _imp->noteSavedSettingEdited();
}

void ViewerTab::onPlaybackOutButtonClicked() {
    int first, last;
    getTimelineBounds(&first, &last);
    last = std::max(_imp->timeLineGui->currentFrame(), first);
    _imp->timeLineGui->setBoundaries(first, last);
    _imp->timeLineGui->recenterOnBounds();
    showBounds(*_imp, first, last);
    abortViewersAndRefresh();
    _imp->noteSavedSettingEdited();
}

void ViewerTab::onPlaybackInSpinboxValueChanged(double value) {
    int first, last;
    getTimelineBounds(&first, &last);
    first = std::min(static_cast<int>(value), last);
    _imp->timeLineGui->setBoundaries(first, last);
    _imp->timeLineGui->recenterOnBounds();
    showBounds(*_imp, first, last);
    abortViewersAndRefresh();
    _imp->noteSavedSettingEdited();
}

void ViewerTab::onPlaybackOutSpinboxValueChanged(double value) {
    int first, last;
    getTimelineBounds(&first, &last);
    last = std::max(static_cast<int>(value), first);
    _imp->timeLineGui->setBoundaries(first, last);
    _imp->timeLineGui->recenterOnBounds();
    showBounds(*_imp, first, last);
    abortViewersAndRefresh();
    _imp->noteSavedSettingEdited();
}

void ViewerTab::setFrameRange(int first, int last) {
    _imp->timeLineGui->setBoundaries(first, last);
    // The boxes show the bounds the time line took: it keeps its own for a range that ends before it starts.
    getTimelineBounds(&first, &last);
    showBounds(*_imp, first, last);
    abortViewersAndRefresh();
    _imp->timeLineGui->recenterOnBounds();
}

void ViewerTab::onTimelineBoundariesChanged(SequenceTime first, SequenceTime last) {
    showBounds(*_imp, first, last);
    abortViewersAndRefresh();
}

void ViewerTab::onCanSetFPSClicked(bool toggled) {
    _imp->fpsBox->setEnabled(toggled);
    {
        const std::lock_guard lock(_imp->fpsLockedMutex);
        _imp->fpsLocked = !toggled;
    }
    if (toggled) {
        double fps;
        {
            const std::lock_guard lock(_imp->fpsMutex);
            fps = _imp->userFps;
        }
        onSpinboxFpsChangedInternal(fps);
    } else {
        refreshFPSBoxFromClipPreferences();
    }
}

void ViewerTab::onCanSetFPSLabelClicked(bool toggled) {
    _imp->canEditFpsBox->setChecked(toggled);
    onCanSetFPSClicked(toggled);
}

void ViewerTab::setFPSLocked(bool fpsLocked) {
    _imp->canEditFpsBox->setChecked(!fpsLocked);
    onCanSetFPSClicked(!fpsLocked);
}

namespace {

/// The player keeps its rate for any other: it would play at one rate while the box, and the project saved, held
/// another.
bool isPlayableFps(double fps) {
    return fps > 0. && std::isfinite(fps);
}

}  // namespace

void ViewerTab::onSpinboxFpsChanged(double fps) {
    if (!isPlayableFps(fps)) {
        double inUse;
        {
            const std::lock_guard lock(_imp->fpsMutex);
            inUse = _imp->fps;
        }
        _imp->fpsBox->setValue(inUse);
        return;
    }
    {
        const std::lock_guard lock(_imp->fpsMutex);
        _imp->userFps = fps;
    }
    onSpinboxFpsChangedInternal(fps);
}

void ViewerTab::onSpinboxFpsChangedInternal(double fps) {
    if (!getGui()) return;
    _imp->fpsBox->setValue(fps);
    if (_imp->viewerNode) {
        if (const RenderEnginePtr engine = _imp->viewerNode->getRenderEngine()) engine->setDesiredFPS(fps);
    }
    const std::lock_guard lock(_imp->fpsMutex);
    _imp->fps = fps;
}

void ViewerTab::setDesiredFps(double fps) {
    if (!isPlayableFps(fps)) return;
    {
        const std::lock_guard lock(_imp->fpsMutex);
        _imp->fps = _imp->userFps = fps;
    }
    _imp->fpsBox->setValue(fps);
    if (_imp->viewerNode) {
        if (const RenderEnginePtr engine = _imp->viewerNode->getRenderEngine()) engine->setDesiredFPS(fps);
    }
}

// ---- Visibility of the pane's parts ----------------------------------------------------------------------------

void ViewerTab::setInfobarVisible(bool visible) {
    const std::lock_guard lock(_imp->visibilityMutex);
    _imp->infobarVisible = visible;
    _imp->infoWidget[0]->setVisible(visible);
    bool inputBSet = false;
    const QString b = _imp->inputBCombo->getCurrentIndexText();
    for (const auto& entry : _imp->inputNames) inputBSet = inputBSet || entry.second.label == b;
    if (inputBSet && getCompositingOperator() != eViewerCompositingOperatorNone) _imp->infoWidget[1]->setVisible(visible);
}

void ViewerTab::setPlayerVisible(bool visible) {
    const std::lock_guard lock(_imp->visibilityMutex);
    _imp->playerVisible = visible;
    _imp->playerButtonsContainer->setVisible(visible);
}

void ViewerTab::setTimelineVisible(bool visible) {
    const std::lock_guard lock(_imp->visibilityMutex);
    _imp->timelineVisible = visible;
    _imp->timeLineGui->setVisible(visible);
}

void ViewerTab::setLeftToolbarVisible(bool visible) {
    const std::lock_guard lock(_imp->visibilityMutex);
    _imp->leftToolbarVisible = visible;
    for (const auto& active : _imp->activeNodeContexts) {
        if (QToolBar* bar = active.context ? active.context->getToolBar() : nullptr) bar->setVisible(visible);
    }
}

void ViewerTab::setRightToolbarVisible(bool visible) {
    const std::lock_guard lock(_imp->visibilityMutex);
    _imp->rightToolbarVisible = visible;
}

void ViewerTab::setTopToolbarVisible(bool visible) {
    const std::lock_guard lock(_imp->visibilityMutex);
    _imp->topToolbarVisible = visible;
    _imp->topRow1->setVisible(visible);
    _imp->topRow2->setVisible(visible);
    for (const auto& active : _imp->activeNodeContexts) {
        if (QWidget* row = active.context ? active.context->getContainerWidget() : nullptr) row->setVisible(visible);
    }
}

void ViewerTab::toggleInfobarVisbility() {
    setInfobarVisible(!isInfobarVisible());
    _imp->noteSavedSettingEdited();
}

void ViewerTab::togglePlayerVisibility() {
    setPlayerVisible(!isPlayerVisible());
    _imp->noteSavedSettingEdited();
}

void ViewerTab::toggleTimelineVisibility() {
    setTimelineVisible(!isTimelineVisible());
    _imp->noteSavedSettingEdited();
}

void ViewerTab::toggleLeftToolbarVisiblity() {
    setLeftToolbarVisible(!isLeftToolbarVisible());
    _imp->noteSavedSettingEdited();
}

void ViewerTab::toggleRightToolbarVisibility() {
    setRightToolbarVisible(!isRightToolbarVisible());
    _imp->noteSavedSettingEdited();
}

void ViewerTab::toggleTopToolbarVisibility() {
    setTopToolbarVisible(!isTopToolbarVisible());
    _imp->noteSavedSettingEdited();
}

void ViewerTab::showAllToolbars() {
    if (!isTopToolbarVisible()) toggleTopToolbarVisibility();
    if (!isRightToolbarVisible()) toggleRightToolbarVisibility();
    if (!isLeftToolbarVisible()) toggleLeftToolbarVisiblity();
    if (!isInfobarVisible()) toggleInfobarVisbility();
    if (!isPlayerVisible()) togglePlayerVisibility();
    if (!isTimelineVisible()) toggleTimelineVisibility();
}

void ViewerTab::hideAllToolbars() {
    if (isTopToolbarVisible()) toggleTopToolbarVisibility();
    if (isRightToolbarVisible()) toggleRightToolbarVisibility();
    if (isLeftToolbarVisible()) toggleLeftToolbarVisiblity();
    if (isInfobarVisible()) toggleInfobarVisbility();
    if (isPlayerVisible()) togglePlayerVisibility();
    if (isTimelineVisible()) toggleTimelineVisibility();
}

// ---- Checkerboard, pickers, synchronisation ------------------------------------------------------------------

void ViewerTab::onCheckerboardButtonClicked() {
    bool enabled;
    {
        const std::lock_guard lock(_imp->checkerboardMutex);
        enabled = _imp->checkerboardEnabled = !_imp->checkerboardEnabled;
    }
    _imp->checkerboardButton->setDown(enabled);
    _imp->checkerboardButton->setChecked(enabled);
    _imp->viewer->redraw();
    _imp->noteSavedSettingEdited();
}

void ViewerTab::setCheckerboardEnabled(bool enabled) {
    {
        const std::lock_guard lock(_imp->checkerboardMutex);
        _imp->checkerboardEnabled = enabled;
    }
    setDownAndChecked(_imp->checkerboardButton, enabled);
}

void ViewerTab::onPickerButtonClicked(bool clicked) {
    // The info bars that the button shows or hides, in this pane and the others, are kept by the project, as their
    // own toggles' are.
    ViewerTab* changed = !isFileDialogViewer() && isInfobarVisible() != clicked ? this : nullptr;
    if (Gui* gui = getGui()) {
        for (ViewerTab* pane : gui->getViewersList()) {
            if (!changed && !pane->isFileDialogViewer() && pane->isInfobarVisible() != clicked) changed = pane;
        }
    }
    onPickerButtonClickedInternal(this, clicked);
    if (changed) changed->_imp->noteSavedSettingEdited();
}

void ViewerTab::onPickerButtonClickedInternal(ViewerTab* caller, bool clicked) {
    if (caller == this && getGui()) {
        for (ViewerTab* pane : getGui()->getViewersList()) {
            if (pane != this) pane->onPickerButtonClickedInternal(this, clicked);
        }
    }
    // Checked too: the other panes' buttons were not clicked, and being checked is what shows them on and what
    // isPickerEnabled answers.
    setDownAndChecked(_imp->pickerButton, clicked);
    // A file dialog's preview keeps the bars that the dialog chose for it, whatever the project's viewers show.
    if (!isFileDialogViewer()) setInfobarVisible(clicked);
    if (Gui* gui = getGui()) gui->clearColorPickers();
}

void ViewerTab::setPickerEnabled(bool enabled) {
    setDownAndChecked(_imp->pickerButton, enabled);
    if (!isFileDialogViewer()) setInfobarVisible(true);
}

void ViewerTab::onMousePressCalledInViewer() {
    // A file dialog's preview lives in the dialog: the window's keys stay with the panel clicked before it opened.
    if (!isFileDialogViewer()) takeClickFocus();
    if (getGui()) getGui()->setActiveViewer(this);
}

void ViewerTab::onSyncViewersButtonPressed(bool clicked) {
    if (Gui* gui = getGui()) {
        for (ViewerTab* pane : gui->getViewersList()) setDownAndChecked(pane->_imp->syncViewersButton, clicked);
    }
    setDownAndChecked(_imp->syncViewersButton, clicked);
    if (clicked) synchronizeOtherViewersProjection();
}

void ViewerTab::synchronizeOtherViewersProjection() {
    Gui* gui = getGui();
    if (!gui) return;
    gui->setMasterSyncViewer(this);
    double left, bottom, zoom, aspect;
    _imp->viewer->getProjection(&left, &bottom, &zoom, &aspect);
    // The view's fitting goes with it: a viewer that believed itself fitted would fit itself again when resized and
    // carry that fit to the others, throwing away the view that they share.
    const bool zoomedOrPanned = _imp->viewer->getZoomOrPannedSinceLastFit();
    for (ViewerTab* pane : gui->getViewersList()) {
        // A file dialog's preview shows its file as it fits it.
        if (pane == this || pane->isFileDialogViewer()) continue;
        pane->getViewer()->setProjection(left, bottom, zoom, aspect);
        pane->getViewer()->setZoomOrPannedSinceLastFit(zoomedOrPanned);
        if (ViewerInstance* node = pane->getInternalNode()) node->renderCurrentFrame(true);
    }
}

// ---- Zoom --------------------------------------------------------------------------------------------------------

void ViewerTab::setProjection(double left, double bottom, double zoomFactor, double zoomAspectRatio) {
    _imp->viewer->setProjection(left, bottom, zoomFactor, zoomAspectRatio);
    _imp->zoomCombo->setCurrentText_no_emit(QStringLiteral("  ") +
                                            QString::number(std::floor(zoomFactor * 100 + 0.5), 'g', 6) +
                                            QStringLiteral("%  "));
}

namespace {

/// The whole percentage that zooming in (`in`) or out by 10 % from `zoomFactor` goes to. Below 10 % a tenth rounds
/// back to the percentage shown, so that zooming in at 1 to 4 % and out at 5 % would stay: the step is then one
/// percent. Kept within the zooms the viewer takes, so that the zoom box shows the zoom that is set.
int steppedZoomPercent(double zoomFactor, bool in) {
    const double current = zoomFactor * 100.;
    constexpr double kRounding = 1e-6;
    double percent = std::floor(zoomFactor * (in ? 110.00000000000001 : 90.) + 0.5);
    if (in && percent <= current + kRounding) percent = std::floor(current + kRounding) + 1.;
    if (!in && percent >= current - kRounding) percent = std::ceil(current - kRounding) - 1.;
    return static_cast<int>(std::clamp(percent, ViewerProjection::kMinZoom * 100., ViewerProjection::kMaxZoom * 100.));
}

}  // namespace

void ViewerTab::zoomIn() {
    const int percent = steppedZoomPercent(_imp->viewer->getZoomFactor(), true);
    _imp->viewer->zoomSlot(percent);
    _imp->zoomCombo->setCurrentText_no_emit(QString::number(percent) + QStringLiteral("%"));
}

void ViewerTab::zoomOut() {
    const int percent = steppedZoomPercent(_imp->viewer->getZoomFactor(), false);
    _imp->viewer->zoomSlot(percent);
    _imp->zoomCombo->setCurrentText_no_emit(QString::number(percent) + QStringLiteral("%"));
}

void ViewerTab::onZoomComboboxCurrentIndexChanged(int index) {
    const QString text = _imp->zoomCombo->itemText(index);
    if (text == QLatin1String("+")) {
        zoomIn();
    } else if (text == QLatin1String("-")) {
        zoomOut();
    } else if (text == QLatin1String("Fit")) {
        centerViewer();
        // A fit that keeps the zoom tells no new zoom: the box would stand on "Fit", and choosing it again, after a
        // pan, would change nothing.
        const int percent = static_cast<int>(_imp->viewer->getZoomFactor() * 100);
        updateZoomComboBox(percent == 0 ? 1 : percent);
    } else {
        QString number = text;
        number.remove(QLatin1Char('%'));
        _imp->viewer->zoomSlot(number.toInt());
    }
}

void ViewerTab::toggleTripleSync(bool toggled) {
    _imp->tripleSyncButton->setDown(toggled);
    Gui* gui = getGui();
    if (!gui) return;
    gui->setTripleSyncEnabled(toggled);
    // The synchronisation is the window's: every viewer's button shows it, not only the one clicked.
    for (ViewerTab* pane : gui->getViewersList()) {
        if (pane == this) continue;
        const QSignalBlocker blocker(pane->_imp->tripleSyncButton);
        setDownAndChecked(pane->_imp->tripleSyncButton, toggled);
    }
    if (!toggled) return;
    // The editors take this pane's range, and the curve editor's tree the dope sheet's width.
    DopeSheetEditor* dopeSheet = gui->getDopeSheetEditor();
    CurveEditor* curves = curveEditorOf(gui);
    if (curves && dopeSheet) curves->setTreeWidgetWidth(dopeSheet->getTreeWidgetWidth());
    SequenceTime left = 0, right = 0;
    _imp->timeLineGui->getVisibleRange(&left, &right);
    gui->centerOpenedViewersOn(left, right);
    if (dopeSheet) dopeSheet->centerOn(left, right);
    if (CurveWidget* curveWidget = curves ? curves->getCurveWidget() : nullptr) curveWidget->centerOn(left, right);
}

// ---- Rendering state, names, focus ------------------------------------------------------------------------------

void ViewerTab::refreshViewerRenderingState() {
    const ViewerInstance* viewer = _imp->viewerNode;
    const NodePtr node = viewer ? viewer->getNode() : NodePtr();
    const int counter = node ? node->getIsNodeRenderingCounter() : 0;
    _imp->refreshButton->setIcon(counter < 1 ? _imp->refreshIdleIcon : _imp->refreshBusyIcon);
}

void ViewerTab::onInternalNodeLabelChanged(const QString& name) {
    // Inside a group the label keeps the groups' path that the pane opened with ("Comp/Viewer1").
    const ViewerInstance* viewer = _imp->viewerNode;
    const NodePtr node = viewer ? viewer->getNode() : NodePtr();
    const QString label = node ? viewerPaneLabel(node) : name;
    // Out of every pane too (a script took its tab out): the tab that brings it back is written from this label.
    setLabel(label);
    // A tab's page sits inside its tab pane's stack, not directly under the pane.
    if (TabWidget* pane = getParentPane()) pane->setTabLabel(this, label);
}

void ViewerTab::onInternalNodeScriptNameChanged(const QString& /*name*/) {
    const ViewerInstance* viewer = _imp->viewerNode;
    const NodePtr node = viewer ? viewer->getNode() : NodePtr();
    if (!node) return;
    QString newName = QString::fromStdString(node->getFullyQualifiedName()).replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString oldName = getScriptName();
    Gui* gui = getGui();
    if (gui) gui->unregisterTab(this);
    // A name another tab holds is numbered, as at the pane's creation.
    if (gui) newName = gui->getAvailableTabName(newName, this);
    setScriptName(newName);
    if (gui) gui->registerTab(this, this);
    if (TabWidget* pane = getParentPane()) pane->onTabScriptNameChanged(this, oldName, newName);
}

void ViewerTab::onPanelMadeCurrent() {
    ViewerInstance* node = _imp->viewerNode;
    Gui* gui = getGui();
    if (!node || !gui || projectIsLoading(this)) return;
    const AppInstancePtr app = _imp->app();
    if (app && !app->getNodesBeingCreated().empty()) return;
    node->renderCurrentFrame(true);
}

}  // namespace Ombrix
