#pragma once

#include <QWidget>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "engine/EngineFwd.h"
#include "engine/base/Enums.h"
#include "engine/base/geometry/RectD.h"
#include "engine/base/geometry/RenderScale.h"
#include "engine/base/geometry/ViewIdx.h"
#include "engine/base/time/SequenceTime.h"
#include "engine/effect/KeySymbols.h"
#include "engine/render/RenderStats.h"
#include "gui/GuiFwd.h"
#include "gui/panes/PanelWidget.h"

class QMouseEvent;

namespace Ombrix {

class ImagePlaneDesc;
class NodeViewerContext;
class ViewerTabPrivate;

/// The pane of one viewer node: two top tool bars with the display settings, the OpenGL image area (`ViewerGL`)
/// with the information bars of inputs A and B, the time line and the player bar. It is the bridge between those
/// controls, the image widget and the engine's viewer node: a control's slot sets the widget and the node, and the
/// node's signals reach the controls queued on the main thread.
///
/// Main thread, except the getters marked "any thread", which read a copy under the pane's own locks. A pane may
/// exist without a viewer node (then nothing renders) and without a main window (then it paints nothing).
class ViewerTab : public QWidget, public PanelWidget {
    Q_OBJECT

public:
    /// `existingNodesContext` and `activePluginsContext` are the nodes whose viewer interfaces the pane shows from
    /// the start. The caller registers the pane with the main window.
    ViewerTab(const std::list<NodeGuiPtr>& existingNodesContext, const std::list<NodeGuiPtr>& activePluginsContext,
              Gui* gui, ViewerInstance* node, QWidget* parent = nullptr);
    ViewerTab(Gui* gui, ViewerInstance* node, QWidget* parent = nullptr);
    ~ViewerTab() override;

    ViewerGL* getViewer() const;
    /// Null after discardInternalNodePointer().
    ViewerInstance* getInternalNode() const;
    /// The viewer node goes before the pane.
    void discardInternalNodePointer();
    ViewerTabPrivate& priv() const { return *_imp; }

    // ---- Display settings -----------------------------------------------------------------------------------------

    bool isClippedToProject() const;
    void setClipToProject(bool clip);
    void setFullFrameProcessing(bool fullFrame);
    bool isFullFrameProcessingEnabled() const;
    void setUserRoIEnabled(bool enabled);
    void setUserRoI(const RectD& rect);
    bool isAutoContrastEnabled() const;
    void setAutoContrastEnabled(bool enabled);
    /// Gain as a factor (the controls show f-stops).
    void setGain(double gain);
    double getGain() const;
    void setGamma(double gamma);
    double getGamma() const;
    void setMipMapLevel(int level);
    int getMipMapLevel() const;
    void setRenderScaleActivated(bool activated);
    /// Whether the viewer node renders at a proxy level.
    bool getRenderScaleActivated() const;
    void setZoomOrPannedSinceLastFit(bool enabled);
    bool getZoomOrPannedSinceLastFit() const;
    /// Fits the image once the project being opened has loaded, in the size the pane then has, unless the user zoomed
    /// or panned by then or the pane is hidden behind another tab (showing it resizes it, which fits it then).
    void fitImageOnceProjectLoaded();
    DisplayChannelsEnum getChannels() const;
    /// "RGB", "R", "G", "B", "A", "Luminance" and "Matte"; empty for an unknown value.
    static std::string getChannelsString(DisplayChannelsEnum channels);
    std::string getChannelsString() const;
    /// A name of getChannelsString() or an item text of the channels box; "" still means Matte (older files).
    void setChannels(const std::string& channelsStr);
    /// Sets the channels of input A, and of B with `setBothInputs`.
    void setDisplayChannels(int index, bool setBothInputs);
    /// "sRGB", "Linear(None)" or "Rec.709".
    std::string getColorSpace() const;
    void setColorSpace(const std::string& colorSpaceName);
    void setViewerPaused(bool paused, bool allInputs);
    void toggleViewerPauseMode(bool allInputs);
    bool isViewerPaused(int textureIndex) const;
    /// Any thread.
    bool isCheckerboardEnabled() const;
    void setCheckerboardEnabled(bool enabled);
    bool isPickerEnabled() const;
    void setPickerEnabled(bool enabled);
    void onPickerButtonClickedInternal(ViewerTab* caller, bool clicked);
    bool isViewersSynchroEnabled() const;
    void synchronizeOtherViewersProjection();
    void setProjection(double left, double bottom, double zoomFactor, double zoomAspectRatio);
    void zoomIn();
    void zoomOut();
    void setAsFileDialogViewer();
    bool isFileDialogViewer() const;
    void redrawGLWidgets();
    void onMousePressCalledInViewer();
    void refreshFPSBoxFromClipPreferences();

    // ---- Playback and time -------------------------------------------------------------------------------------

    TimeLinePtr getTimeLine() const;
    void setTimelineBounds(int first, int last);
    void getTimelineBounds(int* first, int* last) const;
    void setFrameRange(int first, int last);
    void centerOn(SequenceTime left, SequenceTime right);
    void centerOn_tripleSync(SequenceTime left, SequenceTime right);
    void setFrameRangeEdited(bool edited);
    void connectToViewerCache();
    void disconnectFromViewerCache();
    void clearTimelineCacheLine();
    void setCustomTimeline(const TimeLinePtr& timeline);
    void manageTimelineSlot(bool disconnectPrevious, const TimeLinePtr& timeline);
    void seek(SequenceTime time);
    void refresh(bool enableRenderStats);
    /// Restarts the current-frame render of every viewer pane.
    void abortViewersAndRefresh();
    void setPlaybackMode(PlaybackModeEnum mode);
    /// Any thread.
    PlaybackModeEnum getPlaybackMode() const;
    /// Any thread.
    bool isFPSLocked() const;
    /// Any thread.
    double getDesiredFps() const;
    void setDesiredFps(double fps);
    void onSpinboxFpsChangedInternal(double fps);
    void updateViewsMenu(const std::vector<std::string>& viewNames);
    void setCurrentView(ViewIdx view);
    /// Any thread.
    ViewIdx getCurrentView() const;

    // ---- Inputs, compositing, layers and the info bars ---------------------------------------------------------

    /// Any thread.
    ViewerCompositingOperatorEnum getCompositingOperator() const;
    ViewerCompositingOperatorEnum getCompositingOperatorPrevious() const;
    void setCompositingOperator(ViewerCompositingOperatorEnum op);
    /// The viewer node's inputs shown as A and B; -1 for none.
    void getActiveInputs(int* a, int* b) const;
    void setImageFormat(int textureIndex, const ImagePlaneDesc& planes, ImageBitDepthEnum depth);
    void setInfoBarAndViewerResolution(const Format& format, const RectD& canonicalFormat, double par,
                                       int textureIndex);
    void refreshLayerAndAlphaChannelComboBox();
    /// The layer and alpha texts chosen last. Any thread.
    QString getCurrentLayerName() const;
    QString getCurrentAlphaLayerName() const;
    /// Restores a saved choice; texts that name no available plane or channel fall back as a rebuild does.
    void setCurrentLayers(const QString& layer, const QString& alpha);
    void manageSlotsForInfoWidget(int textureIndex, bool connect);
    bool isInfobarVisible() const;
    bool isPlayerVisible() const;
    bool isTimelineVisible() const;
    bool isLeftToolbarVisible() const;
    bool isRightToolbarVisible() const;
    bool isTopToolbarVisible() const;

    // ---- Overlays: the nodes whose overlays show in this pane -------------------------------------------------

    void drawOverlays(double time, const RenderScale& renderScale) const;
    bool notifyOverlaysPenDown(const RenderScale& renderScale, PenType pen, const QPointF& viewportPos,
                               const QPointF& pos, double pressure, double timestamp);
    bool notifyOverlaysPenDoubleClick(const RenderScale& renderScale, const QPointF& viewportPos, const QPointF& pos);
    bool notifyOverlaysPenMotion(const RenderScale& renderScale, const QPointF& viewportPos, const QPointF& pos,
                                 double pressure, double timestamp);
    bool notifyOverlaysPenUp(const RenderScale& renderScale, const QPointF& viewportPos, const QPointF& pos,
                             double pressure, double timestamp);
    bool notifyOverlaysKeyDown(const RenderScale& renderScale, QKeyEvent* e);
    bool notifyOverlaysKeyUp(const RenderScale& renderScale, QKeyEvent* e);
    bool notifyOverlaysKeyRepeat(const RenderScale& renderScale, QKeyEvent* e);
    bool notifyOverlaysFocusGained(const RenderScale& renderScale);
    bool notifyOverlaysFocusLost(const RenderScale& renderScale);

    // ---- Node viewer interfaces --------------------------------------------------------------------------------

    void createNodeViewerInterface(const NodeGuiPtr& node);
    void setPluginViewerInterface(const NodeGuiPtr& node);
    void removeNodeViewerInterface(const NodeGuiPtr& node, bool permanently, bool setAnotherFromSamePlugin);
    /// The nodes with a viewer interface in this pane, in its order, and those shown, the oldest first.
    void getNodesViewerInterface(std::list<NodeGuiPtr>* nodesWithContext, std::list<NodeGuiPtr>* activeNodes) const;
    /// The node's viewer tool bar in this pane picks `toolID`, as mirrored from another pane.
    void updateSelectedToolForNode(const QString& toolID, const NodeGuiPtr& node);
    /// Runs the node's viewer tool bar shortcut bound to the key, if any: toggles or presses a button parameter, or
    /// selects a role's tool.
    bool checkNodeViewerContextShortcuts(const NodePtr& node, Qt::Key key, const Qt::KeyboardModifiers& modifiers);

    // ---- Choosing inputs by key ------------------------------------------------------------------------------
    /// Shows input `inputNb` of the viewer node on side A or B.
    void connectToInput(int inputNb, bool isASide);
    void connectToAInput(int inputNb) { connectToInput(inputNb, true); }
    void connectToBInput(int inputNb) { connectToInput(inputNb, false); }

    void onPanelMadeCurrent() override;

public Q_SLOTS:
    void onPauseViewerButtonClicked(bool clicked);
    void onPlaybackInButtonClicked();
    void onPlaybackOutButtonClicked();
    void onPlaybackInSpinboxValueChanged(double value);
    void onPlaybackOutSpinboxValueChanged(double value);
    void onZoomComboboxCurrentIndexChanged(int index);
    void toggleStartForward();
    void toggleStartBackward();
    void startPause(bool play);
    void abortRendering();
    void startBackward(bool play);
    void previousFrame();
    void nextFrame();
    void previousIncrement();
    void nextIncrement();
    void firstFrame();
    void lastFrame();
    void centerViewer();
    void togglePlaybackMode();
    void onViewerChannelsChanged(int index);
    void onFullFrameButtonToggle(bool enabled);
    void onClipToProjectButtonToggle(bool clip);
    void onTimeLineTimeChanged(SequenceTime time, int reason);
    void onCurrentTimeSpinBoxChanged(double value);
    void updateZoomComboBox(int value);
    void onRenderScaleComboIndexChanged(int index);
    void disconnectViewer();
    void refresh();
    void onViewsComboboxChanged(int index);
    void onEnableViewerRoIButtonToggle(bool enabled);
    void onCreateNewRoIPressed();
    void onAutoContrastChanged(bool b);
    void onRenderScaleButtonClicked(bool checked);
    void onColorSpaceComboBoxChanged(int v);
    void onCompositingOperatorIndexChanged(int index);
    void onFirstInputNameChanged(const QString& text);
    void onSecondInputNameChanged(const QString& text);
    void switchInputAAndB();
    /// Show input `index` of the viewer node on side A or B; below 0, none.
    void setInputA(int index);
    void setInputB(int index);
    void onActiveInputsChanged();
    void onInputNameChanged(int inputNb, const QString& name);
    void onInputChanged(int inputNb);
    void onCanSetFPSClicked(bool toggled);
    void onCanSetFPSLabelClicked(bool toggled);
    void setFPSLocked(bool fpsLocked);
    void onTimelineBoundariesChanged(SequenceTime first, SequenceTime last);
    void setLeftToolbarVisible(bool visible);
    void setRightToolbarVisible(bool visible);
    void setTopToolbarVisible(bool visible);
    void setPlayerVisible(bool visible);
    void setTimelineVisible(bool visible);
    void setInfobarVisible(bool visible);
    void toggleInfobarVisbility();
    void togglePlayerVisibility();
    void toggleTimelineVisibility();
    void toggleLeftToolbarVisiblity();
    void toggleRightToolbarVisibility();
    void toggleTopToolbarVisibility();
    void showAllToolbars();
    void hideAllToolbars();
    void onCheckerboardButtonClicked();
    void onPickerButtonClicked(bool clicked);
    void onSpinboxFpsChanged(double fps);
    void onEngineStopped();
    void onEngineStarted(bool forward);
    void onSetDownPlaybackButtonsTimeout();
    void refreshViewerRenderingState();
    void setTurboButtonDown(bool down);
    void onClipPreferencesChanged();
    void onAvailableComponentsChanged();
    void onInternalNodeLabelChanged(const QString& name);
    void onInternalNodeScriptNameChanged(const QString& name);
    void onAlphaChannelComboChanged(int index);
    void onLayerComboChanged(int index);
    void onGammaToggled(bool clicked);
    void onGammaSliderValueChanged(double value);
    void onGammaSpinBoxValueChanged(double value);
    void onGainToggled(bool clicked);
    void onGainSliderChanged(double v);
    void onGainSpinBoxValueChanged(double value);
    void onGammaSliderEditingFinished(bool hasMovedOnce);
    void onGainSliderEditingFinished(bool hasMovedOnce);
    void onSyncViewersButtonPressed(bool clicked);
    void onRenderStatsAvailable(int time, ViewIdx view, double wallTime, const RenderStatsMap& stats);
    void nextLayer();
    void previousLayer();
    void previousView();
    void nextView();
    void toggleTripleSync(bool toggled);

protected:
    bool eventFilter(QObject* target, QEvent* e) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void enterEvent(QEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void notifyGuiClosing() override;

private:
    void buildTopToolBars();
    void buildImageArea();
    void buildPlayerBar();
    void wireControls(const std::list<NodeGuiPtr>& existingNodesContext,
                      const std::list<NodeGuiPtr>& activePluginsContext);
    void goToFrame(SequenceTime time);
    /// Moves the time line to `time` and refreshes the previews; the frame box is left to the caller.
    void seekTimeLine(SequenceTime time);

    std::unique_ptr<ViewerTabPrivate> _imp;
};

}  // namespace Ombrix
