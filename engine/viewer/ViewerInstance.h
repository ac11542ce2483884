#pragma once

#include <array>
#include <list>
#include <memory>
#include <shared_mutex>
#include <string>

#include "engine/output/OutputEffectInstance.h"
#include "engine/render/RenderStats.h"
#include "engine/viewer/ViewerRecords.h"

namespace Ombrix {

namespace Color {
class Lut;
}
class FrameLocks;
class RenderAges;
class ViewerSettings;
struct ViewerCurrentFrameRequest;

/// The two textures that a viewer draws: input A, and input B while the widget compares it with A.
using ViewerArgsPair = std::array<ViewerArgsPtr, 2>;

/// The effect behind every viewer node: it renders the visible tiles of its input A (and of input B) through the
/// viewer cache into display buffers, and hands them to the widget, which uploads them on the main thread. It has no
/// parameters of its own; its display settings are set by the widget's tab. Without a widget it only answers the
/// effect actions.
class ViewerInstance : public OutputEffectInstance {
    Q_OBJECT

public:
    static EffectInstancePtr BuildEffect(const NodePtr& node);
    explicit ViewerInstance(const NodePtr& node);
    /// Tells an attached widget to go.
    ~ViewerInstance() override;

    ViewerInstance* asViewer() override { return this; }

    // ---- The plug-in and its actions ------------------------------------------------------------------------------

    std::string getPluginID() const override;
    std::string getPluginLabel() const override { return "Viewer"; }
    std::string getPluginDescription() const override;
    void getPluginGrouping(std::list<std::string>* grouping) const override { grouping->push_back("Image"); }
    int getMajorVersion() const override { return 1; }
    int getMinorVersion() const override { return 0; }
    int getNInputs() const override { return 10; }
    /// Only the inputs shown as A and B are needed; input 0 while neither is chosen.
    bool isInputOptional(int inputNb) const override;
    std::string getInputLabel(int inputNb) const override { return std::to_string(inputNb + 1); }
    void addAcceptedComponents(int inputNb, PlaneList* planes) override;
    void addSupportedBitDepth(std::list<ImageBitDepthEnum>* depths) const override;
    RenderSafetyEnum renderThreadSafety() const override { return eRenderSafetyFullySafe; }
    bool wantsDefaultKnobs() const override { return false; }
    bool makesSettingsPanel() const override { return false; }
    bool supportsMultipleClipPARs() const override { return true; }
    bool supportsMultipleClipDepths() const override { return true; }
    bool supportsMultipleClipFrameRates() const override { return true; }
    bool supportsTiles() const override { return true; }
    /// Each connected input is asked for the window itself.
    void getRegionsOfInterest(double time, const RenderScale& scale, const RectD& outputRoD, const RectD& renderWindow,
                              ViewIdx view, InputRoIMap* regions) override;
    /// The union of the ranges of inputs A and B; 1 to 1 without either (B alone thus counts from 1).
    void getFrameRange(double* first, double* last) override;
    /// Also the widget's and the last paint-stroke records.
    void clearLastRenderedImage() override;
    void onInputChanged(int inputNb) override;
    void onMetadataRefreshed(const NodeMetadata& metadata) override;
    void onChannelsSelectorRefreshed() override;
    /// A parameter changed upstream: render the current frame.
    void onTreeEvaluated(bool isSignificant) override;
    /// Emits renderStatsAvailable(); writes no file.
    void reportStats(int time, ViewIdx view, double wallTime, const RenderStatsMap& stats) override;

    // ---- The widget ---------------------------------------------------------------------------------------------

    /// Null without one. The pointer may go at any time on another thread: render threads use callWidget().
    OpenGLViewerI* getUiContext() const;
    /// Main thread.
    void setUiContext(OpenGLViewerI* viewer);
    /// Main thread. Aborts the renders and waits for them, so that none reaches the widget afterwards.
    void invalidateUiContext();
    /// Calls `call` with the widget while it cannot go, and returns its result; `fallback` without a widget.
    template <typename Call, typename Result>
    Result callWidget(Call&& call, Result fallback) const {
        const std::shared_lock lock(widgetMutex());
        OpenGLViewerI* const widget = getUiContext();
        return widget ? call(*widget) : fallback;
    }

    /// -1 for a side without an input; both -1 once the node is gone. Any thread.
    void getActiveInputs(int& a, int& b) const;
    /// The widget's time line, else the application's.
    TimeLinePtr getTimeline() const;
    /// The next render of each texture ignores the viewer cache.
    void forceFullComputationOnNextFrame();
    /// The display table of a colour space, with its tables built; null for linear.
    static const Color::Lut* lutFromColorspace(ViewerColorSpaceEnum colorspace);

    // ---- Display settings. Setters are for the main thread; they render or redraw as the change needs. ----------

    void onGammaChanged(double gamma);
    double getGamma() const;
    void onGainChanged(double gain);
    double getGain() const;
    void onColorSpaceChanged(ViewerColorSpaceEnum colorspace);
    ViewerColorSpaceEnum getLutType() const;
    void onAutoContrastChanged(bool enabled, bool refresh);
    bool isAutoContrastEnabled() const;
    void setDisplayChannels(DisplayChannelsEnum channels, bool bothInputs);
    DisplayChannelsEnum getChannels(int textureIndex) const;
    void setActiveLayer(const ImagePlaneDesc& layer, bool doRender);
    void setAlphaChannel(const ImagePlaneDesc& layer, const std::string& channelName, bool doRender);
    ImagePlaneDesc getActiveLayer() const;
    std::string getAlphaChannelName() const;
    unsigned getViewerMipMapLevel() const;
    unsigned getMipMapLevel() const { return getViewerMipMapLevel(); }
    unsigned getMipMapLevelFromZoomFactor() const;
    void setFullFrameProcessingEnabled(bool enabled);
    bool isFullFrameProcessingEnabled() const;
    void setViewerPaused(bool paused, bool allInputs);
    bool isViewerPaused(int textureIndex) const;
    void setInputA(int inputNb);
    void setInputB(int inputNb);
    void setActivateInputChangeRequestedFromViewer(bool requested) { _inputChangeRequestedFromViewer = requested; }
    bool isInputChangeRequestedFromViewer() const { return _inputChangeRequestedFromViewer; }
    /// The current gamma table at `value`.
    float interpolateGammaLut(float value) const;

    ViewIdx getViewerCurrentView() const;
    int getLastRenderedTime() const;
    void getTimelineBounds(int* first, int* last) const;

    // ---- Rendering. On scheduler and render threads. ------------------------------------------------------------

    /// Prepares one texture under a new render age: what to show, and which of its tiles the viewer cache holds.
    /// Off the main thread, it first waits for an edit under way of the nodes it reads; the edits that follow are
    /// held back until the render ends.
    ViewerRenderResultEnum getRenderViewerArgsAndCheckCache_public(int time, bool isSequential, ViewIdx view,
                                                                   int textureIndex, bool canAbort,
                                                                   const NodePtr& rotoPaintNode,
                                                                   const RenderStatsPtr& stats, ViewerArgs* outArgs);
    ViewerRenderResultEnum getRenderViewerArgsAndCheckCache(int time, bool isSequential, ViewIdx view, int textureIndex,
                                                            const NodePtr& rotoPaintNode,
                                                            const std::shared_ptr<AbortableRenderInfo>& abortInfo,
                                                            const RenderStatsPtr& stats, ViewerArgs* outArgs);
    /// Renders the prepared textures (either may be null). eViewerRenderResultUpdate when both ended well, then
    /// their records are for the widget; eViewerRenderResultFailed otherwise.
    ViewerRenderResultEnum renderViewer(ViewIdx view, bool singleThreaded, bool isSequential,
                                        const NodePtr& rotoPaintNode, bool setParallelArgs, ViewerArgsPair& args,
                                        const std::shared_ptr<ViewerCurrentFrameRequest>& request,
                                        const RenderStatsPtr& stats);
    /// Prepares and renders both textures while `strokeItem` is painted through `rotoPaintNode`: only what the
    /// stroke's new points touch. eViewerRenderResultNothingNew when the stroke has not changed, and
    /// eViewerRenderResultFailed when neither texture could be made; else the records are handed out.
    ViewerRenderResultEnum getViewerArgsAndRenderViewer(int time, bool canAbort, ViewIdx view,
                                                        const NodePtr& rotoPaintNode,
                                                        const RotoStrokeItemPtr& strokeItem,
                                                        const RenderStatsPtr& stats, ViewerArgsPtr* outArgsA,
                                                        ViewerArgsPtr* outArgsB);
    /// Renders one prepared texture.
    ViewerRenderResultEnum renderViewer_internal(ViewIdx view, bool singleThreaded, bool isSequential,
                                                 const NodePtr& rotoPaintNode, bool setParallelArgs,
                                                 const std::shared_ptr<ViewerCurrentFrameRequest>& request,
                                                 const RenderStatsPtr& stats, ViewerArgs& args);
    /// The region of definition of the input, the visible tiles and those that the viewer cache holds. With
    /// `useOnlyRoDCache` it runs no action, and leaves the lookup pending when the region is not known yet.
    ViewerRenderResultEnum getRoDAndLookupCache(bool useOnlyRoDCache, const NodePtr& rotoPaintNode,
                                                const RenderStatsPtr& stats, ViewerArgs* outArgs);

    /// Asks the widget, on the main thread, to stop drawing a texture.
    void disconnectTexture(int textureIndex, bool clearRoD);
    /// Emits viewerDisconnected() while a widget is attached.
    void disconnectViewer();

    // ---- Hand-over. Main thread, unless said otherwise. --------------------------------------------------------

    /// Uploads a record, unless it or its texture is paused.
    void updateViewer(const UpdateViewerParamsPtr& params);
    /// Before a batch of updateViewer().
    void aboutToUpdateTextures();
    bool isViewerUIVisible() const;
    /// Any thread. Aborts the running current-frame renders, all but the oldest of each texture with
    /// `keepOldestRender`, in draft mode or during partial updates.
    void markAllOnGoingRendersAsAborted(bool keepOldestRender);
    bool isLatestRender(int textureIndex, std::uint64_t age) const;
    /// The canonical rectangles that the next renders are limited to, while partial updates are on.
    void setPartialUpdateParams(const std::list<RectD>& rects, bool recenterViewer);
    void clearPartialUpdateParams();
    void setDoingPartialUpdates(bool doing);
    bool isDoingPartialUpdates() const;

    ViewerSettings& settings() const;
    RenderAges& renderAges() const;
    FrameLocks& frameLocks() const;
    /// The record of the last paint-stroke render of a texture.
    UpdateViewerParamsPtr getLastUpdateParams(int textureIndex) const;
    void setLastUpdateParams(int textureIndex, const UpdateViewerParamsPtr& params);

public Q_SLOTS:
    void onMipMapLevelChanged(int level);
    void redrawViewer();
    void redrawViewerNow();
    void executeDisconnectTextureRequestOnMainThread(int index, bool clearRoD);

Q_SIGNALS:
    void renderStatsAvailable(int time, ViewIdx view, double wallTime, const RenderStatsMap& stats);
    void viewerDisconnected();
    void clipPreferencesChanged();
    void availableComponentsChanged();
    void disconnectTextureRequest(int index, bool clearRoD);

protected:
    RenderEnginePtr createRenderEngine() override;

private:
    struct Implementation;
    /// Counts a render that may reach the widget, so that detaching the widget can wait for the render's end.
    class RenderInFlight {
    public:
        explicit RenderInFlight(Implementation& imp);
        ~RenderInFlight();
        RenderInFlight(const RenderInFlight&) = delete;
        RenderInFlight& operator=(const RenderInFlight&) = delete;

    private:
        Implementation& _imp;
    };

    std::shared_mutex& widgetMutex() const;
    ViewerRenderResultEnum getViewerRoIAndTexture(const RectD& rod, bool useCache, bool isDraft, unsigned mipMapLevel,
                                                  const RenderStatsPtr& stats, ViewerArgs* outArgs);
    /// Uploads a copy of the record's tiles on the main thread, unless a newer request of its texture came first.
    void showCachedTilesNow(const UpdateViewerParamsPtr& params);
    /// Hands `rendering` to `outArgs` once the record is complete.
    void setupMinimalUpdateViewerParams(int time, ViewIdx view, int textureIndex,
                                        const std::shared_ptr<AbortableRenderInfo>& abortInfo,
                                        std::shared_ptr<RenderingFlagSetter> rendering, ViewerArgs* outArgs);
    /// Renders or redraws after a display setting changed: a float texture shows gain, gamma and colour space by
    /// itself.
    void refreshAfterChange(bool bakedIntoBytes);
    void renderIfNotLoading();

    std::unique_ptr<Implementation> _imp;
    bool _inputChangeRequestedFromViewer = false;
};

}  // namespace Ombrix
