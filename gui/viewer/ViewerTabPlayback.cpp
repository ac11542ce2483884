#include <QApplication>
#include <QScopedValueRollback>
#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"
#include "engine/base/time/TimeLine.h"
#include "engine/node/Node.h"
#include "engine/output/RenderEngine.h"
#include "engine/project/Project.h"
#include "engine/viewer/ViewerInstance.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/app/GuiApplicationManager.h"
#include "gui/dialogs/ProgressPanel.h"
#include "gui/dialogs/RenderStatsDialog.h"
#include "gui/viewer/TimeLineGui.h"
#include "gui/viewer/ViewerGL.h"
#include "gui/viewer/ViewerLog.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/viewer/ViewerTabPrivate.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/ComboBox.h"
#include "gui/widgets/SmallWidgets.h"
#include "gui/widgets/SpinBox.h"
#include "gui/window/Gui.h"

namespace Ombrix {

namespace {

void setDownAndChecked(Button* button, bool on) {
    if (!button) return;
    button->setDown(on);
    button->setChecked(on);
}

void release(Button* button) {
    setDownAndChecked(button, false);
}

RenderEnginePtr engineOf(const ViewerTab* pane) {
    ViewerInstance* node = pane->getInternalNode();
    return node ? node->getRenderEngine() : RenderEnginePtr();
}

/// `from` moved by a whole `step` of frames, held at the first or last frame there is.
SequenceTime steppedFrame(SequenceTime from, double step) {
    const double to = double(from) + std::trunc(step);
    if (std::isnan(to)) return from;
    return static_cast<SequenceTime>(std::clamp(to, double(INT_MIN), double(INT_MAX)));
}

bool autoTurbo() {
    return appPTR && appPTR->getCurrentSettings() && appPTR->getCurrentSettings()->isAutoTurboEnabled();
}

/// The panes whose player shows the playback of `pane`: every viewer of the project's, which play one time line. A
/// file dialog's preview plays a file's frames on a time line of its own: its player is its own alone, and the
/// project's viewers neither show its playback nor freeze the window for it.
std::vector<ViewerTab*> playbackPeers(Gui* gui, ViewerTab* pane) {
    if (pane->isFileDialogViewer()) return {pane};
    std::vector<ViewerTab*> peers;
    for (ViewerTab* other : gui->getViewersList()) {
        if (!other->isFileDialogViewer()) peers.push_back(other);
    }
    return peers;
}

/// Whether a viewer that shares the player of `except` plays: starting a playback stops every other, and the stops
/// that this causes come in while it runs.
bool anotherPlays(Gui* gui, ViewerTab* except) {
    for (ViewerTab* pane : playbackPeers(gui, except)) {
        const RenderEnginePtr engine = pane != except ? engineOf(pane) : RenderEnginePtr();
        if (engine && engine->isDoingSequentialRender()) return true;
    }
    return false;
}

/// Whether any viewer that shares the player of `pane`, itself included, plays.
bool anyPlays(Gui* gui, ViewerTab* pane) {
    const RenderEnginePtr own = engineOf(pane);
    return (own && own->isDoingSequentialRender()) || anotherPlays(gui, pane);
}

/// Set while a playback that starts stops the one it replaces: the window stays frozen for the one that follows.
bool startingPlayback = false;

}  // namespace

void setGuiFrozen(Gui* gui, bool frozen) {
    if (!gui) return;
    gui->onFreezeUIButtonClicked(frozen);
    // Every pane's turbo button shows the window's state.
    for (ViewerTab* pane : gui->getViewersList()) pane->setTurboButtonDown(frozen);
}

namespace {

/// Thaws the window that automatic turbo froze for the playback that `pane` stops. A preview never froze it, and a
/// writer that renders here keeps it frozen to its end.
void thawAtStop(Gui* gui, ViewerTab* pane) {
    const bool rendersHere = gui->getProgressPanel() && gui->getProgressPanel()->rendersHere();
    if (!pane->isFileDialogViewer() && gui->isGUIFrozen() && autoTurbo() && !rendersHere) setGuiFrozen(gui, false);
}

}  // namespace

// ---- Playback ----------------------------------------------------------------------------------------------------

void ViewerTab::toggleStartForward() {
    startPause(!_imp->playForwardButton->isDown());
}

void ViewerTab::toggleStartBackward() {
    startBackward(!_imp->playBackwardButton->isDown());
}

namespace {

/// Starts the playback of `pane`; false when it does not start.
bool startPlayback(ViewerTab* pane, ViewerTabPrivate& d, int direction) {
    const AppInstancePtr app = d.app();
    if (!pane->getGui() || !app || !d.viewerNode) return false;
    // A reader whose file changed on disk stops the playback before it starts; the instance tells the user.
    if (auto* guiApp = dynamic_cast<GuiAppInstance*>(app.get()); guiApp && guiApp->checkAllReadersModificationDate(true)) {
        return false;
    }
    // A preview plays a time line of its own, which leads none of the project's viewers.
    if (!pane->isFileDialogViewer()) app->setLastViewerUsingTimeline(d.viewerNode->getNode());
    std::vector<ViewIdx> views;
    {
        const std::lock_guard lock(d.currentViewMutex);
        views.push_back(ViewIdx(d.currentViewIndex));
    }
    const RenderEnginePtr engine = d.viewerNode->getRenderEngine();
    if (!engine) return false;
    engine->renderFromCurrentFrame(app->isRenderStatsActionChecked(), views,
                                   direction == 0 ? eRenderDirectionForward : eRenderDirectionBackward);
    return true;
}

/// Stops what plays; with `play`, then plays in `direction`. A playback started over another keeps the window frozen
/// for it: thawing enables every widget of the open panels, and the start would disable them all again.
void stopAndStart(ViewerTab* pane, ViewerTabPrivate& d, bool play, int direction) {
    {
        const QScopedValueRollback keepFrozen(startingPlayback, play);
        pane->abortRendering();
    }
    if (play && !startPlayback(pane, d, direction) && pane->getGui()) thawAtStop(pane->getGui(), pane);
}

}  // namespace

void ViewerTab::startPause(bool play) {
    stopAndStart(this, *_imp, play, 0);
}

void ViewerTab::startBackward(bool play) {
    stopAndStart(this, *_imp, play, 1);
}

void ViewerTab::abortRendering() {
    release(_imp->playForwardButton);
    release(_imp->playBackwardButton);
    Gui* gui = getGui();
    if (!gui) return;
    if (!startingPlayback) thawAtStop(gui, this);
    // A preview stops its own playback alone.
    for (ViewerTab* pane : playbackPeers(gui, this)) {
        if (const RenderEnginePtr engine = engineOf(pane)) engine->abortRenderingNoRestart(true);
    }
}

void ViewerTab::onEngineStarted(bool forward) {
    if (!getGui()) return;
    for (ViewerTab* pane : playbackPeers(getGui(), this)) {
        Button* f = pane->_imp->playForwardButton;
        Button* b = pane->_imp->playBackwardButton;
        if (f) {
            f->setDown(forward);
            f->setChecked(forward);
        }
        if (b) {
            b->setDown(!forward);
            b->setChecked(!forward);
        }
    }
    if (!isFileDialogViewer() && !getGui()->isGUIFrozen() && autoTurbo()) setGuiFrozen(getGui(), true);
}

void ViewerTab::onEngineStopped() {
    if (!getGui()) return;
    _imp->playbackButtonsTimer.start(200);
    _imp->timeLineGui->showHeldFrame();
    if (_imp->viewerNode) {
        if (const TimeLinePtr timeline = _imp->viewerNode->getTimeline()) {
            _imp->showFrameInBox(timeline->currentFrame());
        }
    }
    Gui* gui = getGui();
    // The window stays as the playback that goes on wants it; a preview's playback left it as it was.
    if (isFileDialogViewer() || anotherPlays(gui, this)) return;
    if (gui->isGUIFrozen() && autoTurbo()) {
        // An edit during playback stops it and asks for it again within the same events: the thaw waits for their
        // end, and a playback that runs by then keeps the window frozen. Thawing enables every widget of the open
        // panels, and the restart would disable them all again.
        QMetaObject::invokeMethod(
            this,
            [this] {
                Gui* window = getGui();
                if (window && !anyPlays(window, this)) thawAtStop(window, this);
            },
            Qt::QueuedConnection);
    } else {
        // Parameters that follow the time were left alone during playback.
        gui->refreshAllTimeEvaluationParams(true);
    }
}

void ViewerTab::onSetDownPlaybackButtonsTimeout() {
    const RenderEnginePtr engine = engineOf(this);
    // A pane whose viewer node has gone since its stop plays no more either: the other panes' buttons go up too.
    if ((engine && engine->isDoingSequentialRender()) || !getGui()) return;
    // A stop that another pane's playback caused leaves the buttons to that playback.
    if (anotherPlays(getGui(), this)) return;
    // Every pane: a stop ends the playback that all of them show.
    for (ViewerTab* pane : playbackPeers(getGui(), this)) {
        release(pane->_imp->playForwardButton);
        release(pane->_imp->playBackwardButton);
    }
}

void ViewerTab::setPlaybackMode(PlaybackModeEnum mode) {
    static const PixmapEnum icons[3] = {OMBRIX_PIXMAP_PLAYER_LOOP_MODE, OMBRIX_PIXMAP_PLAYER_BOUNCE,
                                        OMBRIX_PIXMAP_PLAYER_PLAY_ONCE};
    QPixmap pixmap;
    if (mode >= 0 && mode <= 2) {
        if (auto* manager = dynamic_cast<GuiApplicationManager*>(appPTR)) manager->getIcon(icons[mode], &pixmap);
    }
    {
        const std::lock_guard lock(_imp->playbackModeMutex);
        _imp->playbackMode = mode;
    }
    _imp->playbackModeButton->setIcon(QIcon(pixmap));
    if (const RenderEnginePtr engine = engineOf(this)) engine->setPlaybackMode(mode);
}

PlaybackModeEnum ViewerTab::getPlaybackMode() const {
    const std::lock_guard lock(_imp->playbackModeMutex);
    return static_cast<PlaybackModeEnum>(_imp->playbackMode);
}

void ViewerTab::togglePlaybackMode() {
    const RenderEnginePtr engine = engineOf(this);
    const int mode = engine ? engine->getPlaybackMode() : getPlaybackMode();
    setPlaybackMode(static_cast<PlaybackModeEnum>((mode + 1) % 3));
}

// ---- Refresh -------------------------------------------------------------------------------------------------

void ViewerTab::refresh(bool enableRenderStats) {
    if (!getGui() || !_imp->viewerNode) return;
    if (auto* guiApp = dynamic_cast<GuiAppInstance*>(_imp->app().get())) guiApp->checkAllReadersModificationDate(false);
    abortRendering();
    _imp->viewerNode->forceFullComputationOnNextFrame();
    _imp->viewerNode->clearPersistentMessage(true);
    if (enableRenderStats) {
        if (RenderStatsDialog* dialog = getGui()->getOrCreateRenderStatsDialog()) dialog->setVisible(true);
        _imp->viewerNode->renderCurrentFrameWithRenderStats(false);
    }
    else _imp->viewerNode->renderCurrentFrame(true);
}

void ViewerTab::refresh() {
    const Qt::KeyboardModifiers modifiers = QApplication::keyboardModifiers();
    refresh(modifiers.testFlag(Qt::ShiftModifier) && modifiers.testFlag(Qt::ControlModifier));
}

void ViewerTab::abortViewersAndRefresh() {
    if (!getGui()) return;
    for (ViewerTab* pane : getGui()->getViewersList()) {
        if (const RenderEnginePtr engine = engineOf(pane)) {
            engine->abortRenderingAutoRestart();
            engine->renderCurrentFrame(false, true);
        }
    }
}

// ---- Frames ------------------------------------------------------------------------------------------------------

void ViewerTab::goToFrame(SequenceTime time) {
    _imp->currentFrameBox->setValue(time);
    seekTimeLine(time);
}

void ViewerTab::seek(SequenceTime time) {
    // Asked from elsewhere (a script), the seek leaves a frame being typed into the box as typed, as a move of the
    // time line from elsewhere does.
    _imp->showFrameInBox(time);
    seekTimeLine(time);
}

void ViewerTab::seekTimeLine(SequenceTime time) {
    _imp->timeLineGui->seek(time);
    if (getGui()) {
        if (const AppInstancePtr app = _imp->app()) app->refreshAllPreviews();
    }
}

void ViewerTab::previousFrame() {
    const SequenceTime current = _imp->timeLineGui->currentFrame();
    goToFrame(_imp->timeLineGui->leftBound() < current ? current - 1 : _imp->timeLineGui->rightBound());
}

void ViewerTab::nextFrame() {
    const SequenceTime current = _imp->timeLineGui->currentFrame();
    goToFrame(current < _imp->timeLineGui->rightBound() ? current + 1 : _imp->timeLineGui->leftBound());
}

void ViewerTab::previousIncrement() {
    goToFrame(steppedFrame(_imp->timeLineGui->currentFrame(), -_imp->incrementSpinBox->value()));
}

void ViewerTab::nextIncrement() {
    goToFrame(steppedFrame(_imp->timeLineGui->currentFrame(), _imp->incrementSpinBox->value()));
}

void ViewerTab::firstFrame() {
    goToFrame(_imp->timeLineGui->leftBound());
}

void ViewerTab::lastFrame() {
    goToFrame(_imp->timeLineGui->rightBound());
}

void ViewerTab::onTimeLineTimeChanged(SequenceTime time, int reason) {
    const AppInstancePtr app = _imp->app();
    if (!getGui() || !app) return;
    // The box follows the cursor during playback too: a box that only catches up at the stop reads as a wrong frame.
    // The time line's own slot ran first; when it holds the cursor for the viewer's image, the box waits with it.
    (void)reason;
    if (!_imp->timeLineGui->isFrameHeld()) _imp->showFrameInBox(time);
    if (_imp->timeLineGui->getTimeline() != app->getTimeLine() && _imp->viewerNode) {
        _imp->viewerNode->renderCurrentFrame(true);
    }
}

void ViewerTab::onCurrentTimeSpinBoxChanged(double value) {
    _imp->timeLineGui->seek(static_cast<SequenceTime>(value));
}

void ViewerTab::setCustomTimeline(const TimeLinePtr& timeline) {
    manageTimelineSlot(true, timeline);
}

void ViewerTab::manageTimelineSlot(bool disconnectPrevious, const TimeLinePtr& timeline) {
    if (disconnectPrevious) {
        if (const TimeLinePtr previous = _imp->timeLineGui->getTimeline()) {
            disconnect(previous.get(), &TimeLine::frameChanged, this, &ViewerTab::onTimeLineTimeChanged);
        }
        _imp->timeLineGui->setTimeline(timeline);
    }
    if (timeline) connect(timeline.get(), &TimeLine::frameChanged, this, &ViewerTab::onTimeLineTimeChanged);
}

// ---- Views -------------------------------------------------------------------------------------------------------

void ViewerTab::updateViewsMenu(const std::vector<std::string>& viewNames) {
    int index = _imp->viewsCombo->activeIndex();
    _imp->viewsCombo->clear();
    // A view's name shows as written: an ampersand in it is no mark of a key.
    for (const std::string& name : viewNames) {
        _imp->viewsCombo->addItem(withLiteralAmpersands(QString::fromStdString(name)));
    }
    _imp->viewsCombo->setVisible(viewNames.size() != 1);
    if (index < 0 || index >= _imp->viewsCombo->count()) index = 0;
    _imp->viewsCombo->setCurrentIndex(index);
    // The refilled box already stands on its first item, and choosing it again says nothing: a view that is gone
    // would stay the one rendered while the box shows another.
    if (getCurrentView() != index) onViewsComboboxChanged(index);
    if (Gui* gui = getGui()) gui->updateViewsActions(static_cast<int>(viewNames.size()));
}

void ViewerTab::setCurrentView(ViewIdx view) {
    _imp->viewsCombo->setCurrentIndex(view);
}

ViewIdx ViewerTab::getCurrentView() const {
    const std::lock_guard lock(_imp->currentViewMutex);
    return ViewIdx(_imp->currentViewIndex);
}

void ViewerTab::onViewsComboboxChanged(int index) {
    {
        const std::lock_guard lock(_imp->currentViewMutex);
        _imp->currentViewIndex = index;
    }
    abortRendering();
    if (_imp->viewerNode) _imp->viewerNode->renderCurrentFrame(true);
}

// ---- Tool bar slots ----------------------------------------------------------------------------------------------

void ViewerTab::onColorSpaceComboBoxChanged(int v) {
    static const ViewerColorSpaceEnum spaces[3] = {eViewerColorSpaceLinear, eViewerColorSpaceSRGB,
                                                   eViewerColorSpaceRec709};
    if (v < 0 || v > 2) {
        viewerLog(QStringLiteral("unknown colour space index %1").arg(v));
        return;
    }
    _imp->viewer->setLut(spaces[v]);
    if (_imp->viewerNode) _imp->viewerNode->onColorSpaceChanged(spaces[v]);
    _imp->viewer->update();
}

void ViewerTab::onEnableViewerRoIButtonToggle(bool enabled) {
    setDownAndChecked(_imp->userRoIButton, enabled);
    _imp->viewer->setUserRoIEnabled(enabled);
}

void ViewerTab::onCreateNewRoIPressed() {
    _imp->userRoIButton->setDown(true);
    _imp->userRoIButton->setChecked(true);
    _imp->viewer->setBuildNewUserRoI(true);
    _imp->viewer->setUserRoIEnabled(true);
}

void ViewerTab::onFullFrameButtonToggle(bool enabled) {
    // Checked too: a click toggles from the checked state, and the icon shows it. Set by a key or a loaded project
    // with the button only down, the next click would turn on what is on already.
    setDownAndChecked(_imp->fullFrameButton, enabled);
    if (_imp->viewerNode) _imp->viewerNode->setFullFrameProcessingEnabled(enabled);
}

void ViewerTab::onClipToProjectButtonToggle(bool clip) {
    setDownAndChecked(_imp->clipToProjectButton, clip);
    _imp->viewer->setClipToFormat(clip);
}

void ViewerTab::updateZoomComboBox(int value) {
    _imp->zoomCombo->setCurrentText_no_emit(QStringLiteral("  ") + QString::number(value) + QStringLiteral("%  "));
}

void ViewerTab::centerViewer() {
    _imp->viewer->fitImageToFormat();
    if (_imp->viewer->displayingImage() && _imp->viewerNode) _imp->viewerNode->renderCurrentFrame(true);
    else _imp->viewer->update();
}

void ViewerTab::disconnectViewer() {
    _imp->viewer->disconnectViewer();
}

QSize ViewerTab::sizeHint() const {
    return !_imp->playerButtonsContainer->isHidden() ? QWidget::sizeHint() : QSize(500, 200);
}

QSize ViewerTab::minimumSizeHint() const {
    return !_imp->playerButtonsContainer->isHidden() ? QWidget::minimumSizeHint() : QSize(500, 200);
}

}  // namespace Ombrix
