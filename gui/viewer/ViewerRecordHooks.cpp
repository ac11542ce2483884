// What the project's GUI section keeps of each viewer pane: its view, display settings, bars, inputs and playback.

#include "engine/node/Node.h"
#include "engine/viewer/ViewerInstance.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/panes/ProjectGui.h"
#include "gui/panes/ProjectGuiSerialization.h"
#include "gui/viewer/ViewerGL.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/viewer/ViewerTabPrivate.h"
#include "gui/widgets/Button.h"
#include "gui/window/Gui.h"

namespace Ombrix {

namespace {

ViewerTab* paneOf(const NodePtr& node) {
    auto* viewer = node ? dynamic_cast<ViewerInstance*>(node->getEffectInstance().get()) : nullptr;
    const auto app = viewer ? std::dynamic_pointer_cast<GuiAppInstance>(node->getApp()) : GuiAppInstancePtr();
    Gui* gui = app ? app->getGui() : nullptr;
    return gui ? gui->getViewerTabForInstance(viewer) : nullptr;
}

bool captureViewer(const NodePtr& node, ViewerData* data) {
    ViewerTab* pane = paneOf(node);
    ViewerGL* gl = pane ? pane->getViewer() : nullptr;
    if (!gl) return false;
    double aspect = 1;
    gl->getProjection(&data->zoomLeft, &data->zoomBottom, &data->zoomFactor, &aspect);
    data->userRoI = gl->getUserRegionOfInterest();
    data->userRoIEnabled = gl->isUserRegionOfInterestEnabled();
    data->isClippedToProject = pane->isClippedToProject();
    data->autoContrastEnabled = pane->isAutoContrastEnabled();
    data->gain = pane->getGain();
    data->gamma = pane->getGamma();
    data->colorSpace = pane->getColorSpace();
    data->channels = pane->getChannelsString();
    data->renderScaleActivated = pane->getRenderScaleActivated();
    data->mipMapLevel = pane->getMipMapLevel();
    data->zoomOrPanSinceLastFit = pane->getZoomOrPannedSinceLastFit();
    data->wipeCompositingOp = static_cast<int>(pane->getCompositingOperator());
    data->topToolbarVisible = pane->isTopToolbarVisible();
    data->leftToolbarVisible = pane->isLeftToolbarVisible();
    data->rightToolbarVisible = pane->isRightToolbarVisible();
    data->playerVisible = pane->isPlayerVisible();
    data->infobarVisible = pane->isInfobarVisible();
    data->timelineVisible = pane->isTimelineVisible();
    data->checkerboardEnabled = pane->isCheckerboardEnabled();
    data->isFullFrameProcessEnabled = pane->isFullFrameProcessingEnabled();
    data->fps = pane->getDesiredFps();
    data->fpsLocked = pane->isFPSLocked();
    data->isPauseEnabled[0] = pane->isViewerPaused(0);
    data->isPauseEnabled[1] = pane->isViewerPaused(1);
    data->layerName = pane->getCurrentLayerName().toStdString();
    data->alphaLayerName = pane->getCurrentAlphaLayerName().toStdString();
    pane->getTimelineBounds(&data->leftBound, &data->rightBound);
    pane->getActiveInputs(&data->aChoice, &data->bChoice);
    data->version = 14;
    return true;
}

void restoreViewer(const NodePtr& node, const ViewerData& data, int first, int last) {
    ViewerTab* pane = paneOf(node);
    if (!pane) return;
    pane->setProjection(data.zoomLeft, data.zoomBottom, data.zoomFactor, 1.0);
    pane->setChannels(data.channels);
    pane->setColorSpace(data.colorSpace);
    pane->setGain(data.gain);
    pane->setGamma(data.gamma);
    pane->setUserRoIEnabled(data.userRoIEnabled);
    pane->setAutoContrastEnabled(data.autoContrastEnabled);
    pane->getViewer()->restoreUserRoI(data.userRoI);
    pane->setClipToProject(data.isClippedToProject);
    pane->setRenderScaleActivated(data.renderScaleActivated);
    pane->setMipMapLevel(data.mipMapLevel);
    pane->setZoomOrPannedSinceLastFit(data.zoomOrPanSinceLastFit);
    if (!data.zoomOrPanSinceLastFit) pane->fitImageOnceProjectLoaded();
    pane->setTopToolbarVisible(data.topToolbarVisible);
    pane->setLeftToolbarVisible(data.leftToolbarVisible);
    pane->setRightToolbarVisible(data.rightToolbarVisible);
    pane->setPlayerVisible(data.playerVisible);
    pane->setInfobarVisible(data.infobarVisible);
    // The picker button shows and hides the bar: it opens as the bar does, or its first click would hide a bar hidden
    // already.
    if (Button* picker = pane->priv().pickerButton) {
        picker->setChecked(data.infobarVisible);
        picker->setDown(data.infobarVisible);
    }
    pane->setTimelineVisible(data.timelineVisible);
    pane->setCheckerboardEnabled(data.checkerboardEnabled);
    pane->setFullFrameProcessing(data.isFullFrameProcessEnabled);
    if (!data.layerName.empty()) {
        pane->setCurrentLayers(QString::fromStdString(data.layerName), QString::fromStdString(data.alphaLayerName));
    }
    if (data.isPauseEnabled[0]) pane->setViewerPaused(true, data.isPauseEnabled[1]);
    // Since the inputs are kept, none is kept too: the input that the viewer's connections gave a side while the
    // project loaded goes again.
    if (data.aChoice >= 0 || data.version >= 11) pane->setInputA(data.aChoice);
    if (data.bChoice >= 0 || data.version >= 11) pane->setInputB(data.bChoice);
    // After the inputs, whose choice of a B input starts a wipe: the saved operator holds, none included. An operator
    // this version does not know is left out; the rest of the settings still apply.
    if (data.wipeCompositingOp >= eViewerCompositingOperatorNone &&
        data.wipeCompositingOp <= eViewerCompositingOperatorStackOnionSkin) {
        pane->setCompositingOperator(static_cast<ViewerCompositingOperatorEnum>(data.wipeCompositingOp));
    }
    // A range that ends before it starts, which a damaged or crafted file may hold, is none the user set: the pane
    // plays the project's and follows it, as for a record older than the saved range.
    if (data.version < 9 || data.rightBound < data.leftBound) {
        pane->setFrameRange(first, last);
        pane->setFrameRangeEdited(false);
    } else {
        pane->setFrameRange(data.leftBound, data.rightBound);
        pane->setFrameRangeEdited(data.leftBound != first || data.rightBound != last);
    }
    if (!data.fpsLocked) pane->setDesiredFps(data.fps);
    pane->setFPSLocked(data.fpsLocked);
}

}  // namespace

void installViewerHooks(ProjectGuiItems& items) {
    items.captureViewer = captureViewer;
    items.restoreViewer = restoreViewer;
    items.fitViewer = [](const NodePtr& node) {
        if (ViewerTab* pane = paneOf(node)) pane->fitImageOnceProjectLoaded();
    };
}

}  // namespace Ombrix
