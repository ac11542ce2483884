#pragma once

#include <QPointF>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "engine/cache/ImageLocker.h"
#include "engine/effect/EffectTypes.h"
#include "engine/effect/KeySymbols.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/node/UndoCommand.h"

namespace Ombrix {

class RotoContextI;
class TrackerContextI;
struct NodeFrameRequest;
struct PluginActionShortcut;

using NodeFrameRequestPtr = std::shared_ptr<NodeFrameRequest>;
using FrameRequestMap = std::map<NodePtr, NodeFrameRequestPtr>;

/// The base of every effect: it holds a node's parameters, answers its actions and renders its images.
///
/// Subclasses override the virtual actions; everybody else calls their `_public` wrappers, which memoise answers under
/// the node hash and count the recursion level. What describes a render in progress is kept per thread, so any number
/// of threads may render one effect. An effect is always owned by a shared pointer.
class EffectInstance : public NamedKnobHolder,
                       public LockManagerI<Image>,
                       public std::enable_shared_from_this<EffectInstance> {
    Q_OBJECT

public:
    using OpenGLContextEffectData = Ombrix::OpenGLContextEffectData;
    using PlaneToRender = Ombrix::PlaneToRender;
    using RenderActionArgs = Ombrix::RenderActionArgs;
    using RenderRoIArgs = Ombrix::RenderRoIArgs;
    using SupportsEnum = Ombrix::SupportsEnum;
    struct Implementation;
    class NotifyInputNRenderingStarted_RAII;
    class NotifyRenderingStarted_RAII;

    /// `node` is null for an effect that is built only to describe its plug-in.
    explicit EffectInstance(const NodePtr& node);
    ~EffectInstance() override;
    EffectInstance& operator=(const EffectInstance&) = delete;

    // ---- The plug-in --------------------------------------------------------------------------------------------

    virtual std::string getPluginID() const = 0;
    virtual std::string getPluginLabel() const = 0;
    virtual std::string getPluginDescription() const = 0;
    virtual bool isPluginDescriptionInMarkdown() const { return false; }
    /// Appends the menu path.
    virtual void getPluginGrouping(std::list<std::string>* grouping) const = 0;
    virtual void getPluginShortcuts(std::list<PluginActionShortcut>* /*shortcuts*/) const {}
    virtual int getMajorVersion() const = 0;
    virtual int getMinorVersion() const = 0;

    virtual bool isGenerator() const { return false; }
    virtual bool isFilter() const { return false; }
    virtual bool isReader() const { return false; }
    virtual bool isVideoReader() const { return false; }
    virtual bool isWriter() const { return false; }
    virtual bool isVideoWriter() const { return false; }
    virtual bool isOutput() const { return false; }
    virtual bool isOpenFXEffect() const { return false; }
    virtual bool isTrackerNodePlugin() const { return false; }
    virtual bool isBuiltinTrackerNode() const { return false; }
    virtual bool isRotoPaintEffect() const { return false; }
    /// Its images go to the disk cache; without a GUI it is an identity of input 0.
    virtual bool isDiskCacheEffect() const { return false; }
    /// Whether the node gets a settings panel at all.
    virtual bool makesSettingsPanel() const { return true; }
    /// Null unless the effect is a viewer.
    virtual ViewerInstance* asViewer() { return nullptr; }
    /// The node of a precomp's project that renders for it; null for other effects. Any thread.
    virtual NodePtr getPrecompOutputNode() const { return nullptr; }
    /// The decoder or encoder of a Read or Write node; null for other effects. Any thread.
    virtual NodePtr getEmbeddedNode() const { return nullptr; }
    /// Called by the decoder or encoder as soon as it has its effect.
    virtual void setEmbeddedNode(const NodePtr& /*node*/) {}

    // ---- Inputs -------------------------------------------------------------------------------------------------

    virtual int getNInputs() const = 0;
    virtual bool isInputOptional(int inputNb) const = 0;
    virtual bool isInputMask(int /*inputNb*/) const { return false; }
    virtual bool isInputRotoBrush(int /*inputNb*/) const { return false; }
    virtual int getRotoBrushInputIndex() const { return -1; }
    /// "A", "B", ... by default.
    virtual std::string getInputLabel(int inputNb) const;
    virtual std::string getInputHint(int /*inputNb*/) const { return {}; }
    virtual void addAcceptedComponents(int inputNb, PlaneList* planes) = 0;
    virtual void addSupportedBitDepth(std::list<ImageBitDepthEnum>* depths) const = 0;

    /// The effect that feeds the input, seen through groups; null when there is none.
    EffectInstancePtr getInput(int inputNb) const;
    /// This effect when it is enabled, else the first enabled one along the main inputs. The result is itself
    /// disabled when the chain ends before one is found.
    EffectInstancePtr getNearestNonDisabled();
    /// The last effect of the chain of disabled effects that starts here; `inputNb` gets the input that leaves it.
    EffectInstancePtr getNearestNonDisabledPrevious(int* inputNb);
    /// The first effect, from this one upwards, that does not pass an input through at `time`.
    EffectInstancePtr getNearestNonIdentity(double time);

    // ---- Capabilities -------------------------------------------------------------------------------------------

    virtual RenderSafetyEnum renderThreadSafety() const = 0;
    virtual SequentialPreferenceEnum getSequentialPreference() const { return eSequentialPreferenceNotSequential; }
    virtual PluginOpenGLRenderSupport supportsOpenGLRender() const { return ePluginOpenGLRenderSupportNone; }
    virtual bool supportsConcurrentOpenGLRenders() const { return true; }
    virtual bool supportsTiles() const { return false; }
    virtual bool supportsMultiResolution() const { return true; }
    virtual bool supportsRenderQuality() const { return false; }
    virtual bool supportsMultipleClipPARs() const { return false; }
    virtual bool supportsMultipleClipDepths() const { return false; }
    virtual bool supportsMultipleClipFrameRates() const { return false; }
    virtual bool doesTemporalClipAccess() const { return false; }
    virtual bool isMultiPlanar() const { return false; }
    virtual PassThroughEnum isPassThroughForNonRenderedPlanes() const { return ePassThroughPassNonRenderedPlanes; }
    virtual bool isViewAware() const { return false; }
    virtual ViewInvarianceEnum isViewInvariant() const { return eViewInvarianceAllViewsDiffer; }
    /// Whether getTransform() can stand for a render.
    virtual bool getCanTransform() const { return false; }
    /// Appends the inputs on which the effect can apply an upstream matrix itself.
    virtual bool getInputsHoldingTransform(std::list<int>* /*inputs*/) const { return false; }
    /// Whether the render action draws over its own previous output.
    virtual bool isPaintingOverItselfEnabled() const;
    virtual bool shouldCacheOutput(bool isFrameVarying, double time, ViewIdx view, int visitsCount) const;

    /// An effect must answer yes or no before it renders.
    void setSupportsRenderScaleMaybe(SupportsEnum support);
    SupportsEnum supportsRenderScaleMaybe() const;
    /// Throws std::runtime_error while the answer is still maybe.
    bool supportsRenderScale() const;

    // ---- What the node adds to the effect's parameters ------------------------------------------------------------

    virtual bool wantsDefaultKnobs() const { return true; }
    virtual bool getCreateChannelSelectorKnob() const;
    virtual bool isHostChannelSelectorSupported(bool* defaultR, bool* defaultG, bool* defaultB, bool* defaultA) const;
    /// The mask is the last input.
    virtual bool isHostMaskingEnabled() const { return false; }
    virtual bool isHostMixingEnabled() const { return false; }
    virtual bool isPreviewOnByDefault() const { return isReader(); }

    // ---- Notifications from the node ----------------------------------------------------------------------------

    /// False until the plug-in's own instance exists.
    virtual bool isEffectCreated() const { return true; }
    virtual void initializeData() {}
    void initializeKnobs() override {}
    /// The shapes or tracks that the node will own; null for an effect that has none.
    virtual std::shared_ptr<RotoContextI> createRotoContext() { return nullptr; }
    virtual std::shared_ptr<TrackerContextI> createTrackerContext() { return nullptr; }
    virtual void onKnobsAboutToBeLoaded(const NodeSerialization& /*serialization*/) {}
    virtual void onKnobsLoaded() {}
    virtual void onEffectCreated(bool /*mayCreateFileDialog*/, const CreateNodeArgs& /*args*/) {}
    virtual void onScriptNameChanged(const std::string& /*fullyQualifiedName*/) {}
    virtual void onInputChanged(int /*inputNb*/) {}
    /// The user picked the B side of an InspectorNode: a viewer that compares nothing yet starts a wipe.
    virtual void onInputBChosen() {}
    virtual void onChannelsSelectorRefreshed() {}
    virtual void onEnableOpenGLKnobValueChanged(bool /*activated*/) {}
    virtual void beginEditKnobs() {}
    /// The user no longer edits the node (it left the graph); pairs with `beginEditKnobs`.
    virtual void endEditKnobs() {}
    virtual void purgeCaches() {}
    virtual void clearLastRenderedImage() {}
    /// Parameters changed without the plug-in being told; it must read them again.
    virtual void onSyncPrivateDataRequested() {}
    /// The node's hash moved: its own parameters or something upstream changed.
    virtual void onNodeHashChanged(std::uint64_t hash);

    // ---- The node -----------------------------------------------------------------------------------------------

    /// Null once the node is gone.
    NodePtr getNode() const { return _node.lock(); }
    std::uint64_t getHash() const;
    std::uint64_t getKnobsAge() const;
    void setKnobsAge(std::uint64_t age);
    std::string getScriptName() const;
    std::string getScriptName_mt_safe() const override;
    bool hasOutputConnected() const;
    int getRenderViewsCount() const;

    /// The answer to a question. These four do nothing without a node.
    bool message(MessageTypeEnum type, const std::string& content) const;
    void setPersistentMessage(MessageTypeEnum type, const std::string& content, bool untilCleared = false);
    bool hasPersistentMessage() const;
    void clearPersistentMessage(bool recurse);

    void lock(const ImagePtr& image) override;
    bool tryLock(const ImagePtr& image) override;
    void unlock(const ImagePtr& image) override;

    // ---- Actions ------------------------------------------------------------------------------------------------

    /// Canonical. By default the union of the inputs that are not masks.
    virtual StatusEnum getRegionOfDefinition(std::uint64_t hash, double time, const RenderScale& scale, ViewIdx view,
                                             RectD* rod);
    /// The output format, in canonical coordinates.
    virtual void calcDefaultRegionOfDefinition(std::uint64_t hash, double time, const RenderScale& scale, ViewIdx view,
                                               RectD* rod);
    /// `inputNb` is an input, or kIdentityOfSelf. `roi` is in pixels at `scale`.
    virtual bool isIdentity(double /*time*/, const RenderScale& /*scale*/, const RectI& /*roi*/, ViewIdx /*view*/,
                            double* /*inputTime*/, ViewIdx* /*inputView*/, int* /*inputNb*/) {
        return false;
    }
    /// By default the render window, or each input's whole region for an effect without tiles.
    virtual void getRegionsOfInterest(double time, const RenderScale& scale, const RectD& outputRoD,
                                      const RectD& renderWindow, ViewIdx view, InputRoIMap* regions);
    /// By default the same time and view of each connected input.
    virtual NeededFramesMap getFramesNeeded(double time, ViewIdx view);
    /// By default the union of the inputs' ranges; the limits of `int` stand for no bound.
    virtual void getFrameRange(double* first, double* last);
    /// The matrix is in pixels at `scale`, from `inputToTransform` to the output.
    virtual StatusEnum getTransform(double /*time*/, const RenderScale& /*scale*/, bool /*draftRender*/,
                                    ViewIdx /*view*/, EffectInstancePtr* /*inputToTransform*/,
                                    Transform::Matrix3x3* /*transform*/) {
        return eStatusReplyDefault;
    }
    /// Asked of multi-planar effects only.
    virtual void getComponentsNeededAndProduced(double time, ViewIdx view, NeededComponentsMap* planes,
                                                double* passThroughTime, ViewIdx* passThroughView,
                                                int* passThroughInputNb);
    virtual StatusEnum beginSequenceRender(const SequenceRenderArgs& /*args*/) { return eStatusOK; }
    virtual StatusEnum endSequenceRender(const SequenceRenderArgs& /*args*/) { return eStatusOK; }
    /// An effect that writes no pixels has none to give: its buffers would otherwise pass for rendered.
    virtual StatusEnum render(const RenderActionArgs& /*args*/) { return eStatusFailed; }

    /// Infinite edges are clipped. An empty region comes with the action's status the first time, and with
    /// eStatusFailed from the memo. `isProjectFormat` may be null.
    StatusEnum getRegionOfDefinition_public(std::uint64_t hash, double time, const RenderScale& scale, ViewIdx view,
                                            RectD* rod, bool* isProjectFormat = nullptr);
    /// Runs no action: eStatusFailed unless the memo holds a region that is not empty.
    StatusEnum getRegionOfDefinitionFromCache(std::uint64_t hash, double time, const RenderScale& scale, ViewIdx view,
                                              RectD* rod, bool* isProjectFormat = nullptr) const;
    /// Clips infinite edges to the inputs and the output format. True when a generator took the format.
    bool ifInfiniteApplyHeuristic(std::uint64_t hash, double time, const RenderScale& scale, ViewIdx view, RectD* rod);
    /// A disabled node is an identity of its preferred input, which is -1 when it has none.
    bool isIdentity_public(bool useIdentityCache, std::uint64_t hash, double time, const RenderScale& scale,
                           const RectI& renderWindow, ViewIdx view, double* inputTime, ViewIdx* inputView,
                           int* inputNb);
    void getRegionsOfInterest_public(double time, const RenderScale& scale, const RectD& outputRoD,
                                     const RectD& renderWindow, ViewIdx view, InputRoIMap* regions);
    /// An exception of the action becomes an error on the node and an empty answer.
    NeededFramesMap getFramesNeeded_public(std::uint64_t hash, double time, ViewIdx view, unsigned mipMapLevel);
    /// An answer from the memo is rounded to whole frames.
    void getFrameRange_public(std::uint64_t hash, double* first, double* last, bool byPassCache = false);
    StatusEnum getTransform_public(double time, const RenderScale& scale, bool draftRender, ViewIdx view,
                                   EffectInstancePtr* inputToTransform, Transform::Matrix3x3* transform);
    /// Never null.
    ComponentsNeededPtr getComponentsNeededAndProduced_public(std::uint64_t hash, double time, ViewIdx view);
    StatusEnum beginSequenceRender_public(const SequenceRenderArgs& args);
    StatusEnum endSequenceRender_public(const SequenceRenderArgs& args);
    StatusEnum render_public(const RenderActionArgs& args);
    void clearActionsCache();

    // ---- Planes -------------------------------------------------------------------------------------------------

    /// What the node's layer, mask and channel selectors choose.
    ComponentsNeeded getComponentsNeededDefault(double time, ViewIdx view);
    /// Adds the planes that an input, or the output, offers; the colour plane goes first.
    void getAvailableLayers(double time, ViewIdx view, int inputNb, PlaneList* layers);
    /// OpenFX names of the project's and the user's planes. On this thread they stay valid while the planes stay.
    const std::vector<std::string>& getUserPlanes() const;
    bool isSupportedComponent(int inputNb, const ImagePlaneDesc& plane) const;
    ImagePlaneDesc findClosestSupportedComponents(int inputNb, const ImagePlaneDesc& plane) const;
    bool isSupportedBitDepth(ImageBitDepthEnum depth) const;
    ImageBitDepthEnum getBestSupportedBitDepth() const;
    bool isMaskEnabled(int inputNb) const;
    /// -1 when no channel is chosen.
    int getMaskChannel(int inputNb, const PlaneList& availableLayers, ImagePlaneDesc* maskLayer) const;

    // ---- Metadata. The accessors may be called from any thread. -----------------------------------------------------

    /// Amends the default metadata.
    virtual StatusEnum getPreferredMetadata(NodeMetadata& /*metadata*/) { return eStatusOK; }
    virtual void onMetadataRefreshed(const NodeMetadata& /*metadata*/) {}

    /// What follows from the inputs and the project alone.
    StatusEnum getDefaultMetadata(NodeMetadata& metadata);
    StatusEnum getPreferredMetadata_public(NodeMetadata& metadata);
    /// With `recurse`, also every node downstream, each once and after its inputs. True when this effect's changed.
    bool refreshMetadata_public(bool recurse);
    void setDefaultMetadata();
    /// True when it differs from the stored one.
    bool setMetadataInternal(const NodeMetadata& metadata);
    /// While it is set, a recursive refresh stops at this effect.
    void setClipPreferencesRunning(bool running);

    double getAspectRatio(int inputNb) const;
    ImageBitDepthEnum getBitDepth(int inputNb) const;
    int getMetadataNComps(int inputNb) const;
    /// `pairedPlane` may be null; it is written for motion and disparity only.
    void getMetadataComponents(int inputNb, ImagePlaneDesc* plane, ImagePlaneDesc* pairedPlane = nullptr) const;
    ImagePremultiplicationEnum getPremult() const;
    ImageFieldingOrderEnum getFieldingOrder() const;
    RectI getOutputFormat() const;
    double getFrameRate() const;
    bool canRenderContinuously() const;
    bool isFrameVarying() const;
    /// Whether the output may differ between frames, because of this node or of one upstream.
    bool isFrameVaryingOrAnimated_Recursive() const;

    // ---- Rendering ----------------------------------------------------------------------------------------------

    /// Adds an image for each requested plane that the effect can produce. An image is rendered over the requested
    /// region as far as the effect's image extends; its bounds may be larger, and say nothing about the other pixels.
    /// It may be shared with the cache: never write to it. Its buffer never moves, so it can be read without a lock.
    /// Throws std::runtime_error when an action fails, here or upstream. Any thread.
    RenderRoIResultEnum renderRoI(const RenderRoIArgs& args, PlaneImagesMap* outputPlanes);

    /// The image of an input for the render that this thread runs, or null. `roiPixel` gets the pixels that were asked
    /// for: the image holds those that lie in its bounds. `transform` is written when the image comes from above a
    /// chain of transforms, which the effect must then apply.
    ImagePtr getImage(const GetImageArgs& args, RectI* roiPixel = nullptr,
                      std::shared_ptr<Transform::Matrix3x3>* transform = nullptr);
    /// From inside render(): the buffer for one more output plane, over the render window. Null outside a render.
    ImagePtr allocateImagePlaneAndSetInThreadLocalStorage(const ImagePlaneDesc& plane);

    /// Adds an entry for each input above which transforms can be folded into one matrix.
    void tryConcatenateTransforms(double time, bool draftRender, ViewIdx view, const RenderScale& scale,
                                  InputMatrixMap* inputTransforms);

    /// Works out what one frame will ask of each node above `treeRoot`, so that each renders once, over the union.
    /// Call it under a ParallelRenderArgsSetter, and give that the result.
    static StatusEnum computeRequestPass(double time, ViewIdx view, unsigned mipMapLevel, const RectD& renderWindow,
                                         const NodePtr& treeRoot, FrameRequestMap& requests);

    /// `image` itself when it has the depth and the number of channels, or is a texture; else a converted copy of its
    /// part inside `roi`.
    static ImagePtr convertPlanesFormatsIfNeeded(const AppInstancePtr& app, const ImagePtr& image, const RectI& roi,
                                                 const ImagePlaneDesc& targetPlane, ImageBitDepthEnum targetDepth,
                                                 bool useAlpha0, ImagePremultiplicationEnum outputPremult,
                                                 int alphaChannel);

    // ---- The render that the calling thread runs ------------------------------------------------------------------

    /// Frame arguments form a stack; ParallelRenderArgsSetter pushes and pops them for a whole tree.
    void setParallelRenderArgsTLS(const ParallelRenderArgsPtr& args);
    void invalidateParallelRenderArgsTLS();
    /// Null outside a render.
    ParallelRenderArgsPtr getParallelRenderArgsTLS() const;
    void setNodeRequestThreadLocal(const NodeFrameRequestPtr& request);
    void setDuringPaintStrokeCreationThreadLocal(bool duringPaintStroke);
    /// Ignored on the main thread.
    void updateThreadLocalRenderTime(double time);

    /// False outside a render. Cheap enough for inner loops.
    bool aborted() const;
    /// The node's hash when the frame began; its current one outside a render.
    std::uint64_t getRenderHash() const;
    double getCurrentTime() const override;
    ViewIdx getCurrentView() const override;
    int getFrameRenderArgsCurrentTime() const;
    ViewIdx getFrameRenderArgsCurrentView() const;
    bool isDuringPaintStrokeCreationThreadLocal() const;
    OSGLContextPtr getThreadLocalOpenGLContext() const;
    /// These three answer false, and write nothing, outside a render.
    bool getThreadLocalRotoPaintTreeNodes(NodesList* nodes) const;
    bool getThreadLocalRenderedPlanes(PlanesToRenderMap* planes, ImagePlaneDesc* planeBeingRendered,
                                      RectI* renderWindow) const;
    bool getThreadLocalNeededComponents(NeededComponentsMapPtr* components) const;

    void incrementRecursionLevel() override;
    void decrementRecursionLevel() override;
    int getRecursionLevel() const override;

    // ---- For the effects that own a render engine -------------------------------------------------------------------

    virtual bool isDoingSequentialRender() const { return false; }
    virtual bool isSequentialRenderBeingAborted() const { return false; }
    /// Something upstream is about to change: stop the engine's renders, without waiting.
    virtual void abortOwnRenders(bool /*autoRestart*/) {}
    /// A parameter changed here or upstream. A viewer renders its current frame, or only redraws.
    virtual void onTreeEvaluated(bool /*isSignificant*/) {}

    // ---- Plug-in memory, render clones, OpenGL contexts -------------------------------------------------------------

    /// Throws std::bad_alloc.
    PluginMemoryPtr newMemoryInstance(std::size_t nBytes);
    void addPluginMemoryPointer(const PluginMemoryPtr& block);
    void removePluginMemoryPointer(const PluginMemory* block);
    /// Blocks that outlive this call no longer call the effect.
    void clearPluginMemoryChunks();
    void registerPluginMemory(std::size_t nBytes);
    void unregisterPluginMemory(std::size_t nBytes);

    /// Null for an effect that cannot be cloned.
    virtual EffectInstancePtr createRenderClone() { return nullptr; }
    /// This effect when no render uses it, else a clone; give it back with releaseRenderInstance().
    EffectInstancePtr getOrCreateRenderInstance();
    void releaseRenderInstance(const EffectInstancePtr& instance);
    /// No clone made before this call is handed out again.
    void clearRenderInstances();

    virtual StatusEnum attachOpenGLContext(OpenGLContextEffectDataPtr* /*data*/) { return eStatusReplyDefault; }
    virtual StatusEnum dettachOpenGLContext(const OpenGLContextEffectDataPtr& /*data*/) { return eStatusReplyDefault; }
    /// On success `data` is not null. Without concurrent OpenGL renders, other threads wait here until the detach.
    StatusEnum attachOpenGLContext_public(const OSGLContextPtr& context, OpenGLContextEffectDataPtr* data);
    StatusEnum dettachOpenGLContext_public(const OSGLContextPtr& context, const OpenGLContextEffectDataPtr& data);
    void dettachAllOpenGLContexts();

    // ---- Parameter changes --------------------------------------------------------------------------------------

    /// For parameters that the plug-in declared. True when the change was handled.
    virtual bool knobChanged(KnobI* /*knob*/, ValueChangedReasonEnum /*reason*/, ViewSpec /*view*/, double /*time*/,
                             bool /*originatedFromMainThread*/) {
        return false;
    }

    /// Tells the plug-in, the node and the user's Python callback, in that order.
    bool onKnobValueChanged_public(KnobI* knob, ValueChangedReasonEnum reason, double time, ViewSpec view,
                                   bool originatedFromMainThread) override;
    void evaluate(bool isSignificant, bool refreshMetadata) override;
    void onSignificantEvaluateAboutToBeCalled(KnobI* knob) override;
    void onSavedStateEdited(KnobI* knob) override;
    /// Aborts the renders of the writers and viewers downstream, without waiting.
    void abortAnyEvaluation(bool autoRestart = true) override;
    void aboutToRestoreDefaultValues() override;
    void refreshExtraStateAfterTimeChanged(bool isPlayback, double time) override;
    bool canSetValue() const override;
    bool canEndChangesOffMainThread() const override { return true; }
    void onAllKnobsSlaved(bool isSlave, KnobHolder* master) override;
    void onKnobSlaved(const KnobIPtr& slave, const KnobIPtr& master, int dimension, bool isSlave) override;

    NodePtr getOwnerNode() const override { return getNode(); }
    std::optional<ScriptLocation> getScriptLocation() const override;
    /// The track of that name of the node's tracker, if it has one.
    KnobHolder* findTrackByName(const std::string& scriptName) const override;
    std::vector<std::string> getSiblingScriptNames() const override;
    std::uint64_t getRandomSeedHash() const override { return getHash(); }
    bool isDuringInputChangedAction() const override;
    void declareKnobsToScripts() override;
    void onKnobDeleted(KnobI* knob) override;

    /// Opens the file dialog of the first image file parameter, when that is empty.
    void openImageFileKnob();
    void setOutputFilesForWriter(const std::string& pattern);

    // ---- Overlays. Main thread. A handler answers whether it used the event. ----------------------------------------

    virtual bool hasOverlay() const { return false; }
    virtual void initializeOverlayInteract() {}
    virtual bool canHandleRenderScaleForOverlays() const { return true; }
    virtual bool shouldPreferPluginOverlayOverHostOverlay() const { return true; }
    virtual bool shouldDrawHostOverlay() const { return true; }
    virtual void redrawOverlayInteract();
    virtual void onInteractViewportSelectionCleared() {}
    virtual void onInteractViewportSelectionUpdated(const RectD& /*rectangle*/, bool /*onRelease*/) {}

    /// `viewportPos` is in widget pixels, `pos` canonical.
    void drawOverlay_public(double time, const RenderScale& scale, ViewIdx view);
    bool onOverlayPenDown_public(double time, const RenderScale& scale, ViewIdx view, const QPointF& viewportPos,
                                 const QPointF& pos, double pressure, double timestamp, PenType pen);
    bool onOverlayPenDoubleClicked_public(double time, const RenderScale& scale, ViewIdx view,
                                          const QPointF& viewportPos, const QPointF& pos);
    bool onOverlayPenMotion_public(double time, const RenderScale& scale, ViewIdx view, const QPointF& viewportPos,
                                   const QPointF& pos, double pressure, double timestamp);
    bool onOverlayPenUp_public(double time, const RenderScale& scale, ViewIdx view, const QPointF& viewportPos,
                               const QPointF& pos, double pressure, double timestamp);
    bool onOverlayKeyDown_public(double time, const RenderScale& scale, ViewIdx view, Key key,
                                 KeyboardModifiers modifiers);
    bool onOverlayKeyUp_public(double time, const RenderScale& scale, ViewIdx view, Key key,
                               KeyboardModifiers modifiers);
    bool onOverlayKeyRepeat_public(double time, const RenderScale& scale, ViewIdx view, Key key,
                                   KeyboardModifiers modifiers);
    bool onOverlayFocusGained_public(double time, const RenderScale& scale, ViewIdx view);
    bool onOverlayFocusLost_public(double time, const RenderScale& scale, ViewIdx view);
    void setCurrentViewportForOverlays_public(OverlaySupport* viewport);
    void setInteractColourPicker_public(const PickedColour& colour, bool setColour, bool hasColour);

    OverlaySupport* getCurrentViewportForOverlays() const;
    /// The viewport's render scale during an overlay action, else 1.
    RenderScale getOverlayInteractRenderScale() const;
    /// Any thread.
    bool isDoingInteractAction() const override;
    void setDoingInteractAction(bool doing);
    /// False, and no effect, outside an overlay action or once the node is gone.
    bool setCurrentCursor(CursorEnum cursor);
    bool setCurrentCursor(const QString& customCursorFilePath);
    /// Takes ownership.
    void pushUndoCommand(UndoCommand* command);
    void pushUndoCommand(const std::shared_ptr<UndoCommand>& command);
    /// A change of `knob` will redraw its own interact.
    void addOverlaySlaveParam(const KnobIPtr& knob);
    bool isOverlaySlaveParam(const KnobI* knob) const;

    /// For engine/effect and engine/render only.
    Implementation& implementation() const { return *_imp; }

protected:
    /// Builds a render clone: it shares the parameters, the per-thread state and the memo of `other`.
    EffectInstance(const EffectInstance& other);

    virtual void setCurrentViewportForOverlays(OverlaySupport* /*viewport*/) {}
    virtual void setInteractColourPicker(const PickedColour& /*colour*/, bool /*setColour*/, bool /*hasColour*/) {}
    /// The same for the custom interact of a parameter. True when that interact wants the colour.
    virtual bool setKnobInteractColourPicker(KnobI& /*knob*/, const PickedColour& /*colour*/, bool /*setColour*/,
                                             bool /*hasColour*/) {
        return false;
    }
    virtual void drawOverlay(double /*time*/, const RenderScale& /*scale*/, ViewIdx /*view*/) {}
    virtual bool onOverlayPenDown(double time, const RenderScale& scale, ViewIdx view, const QPointF& viewportPos,
                                  const QPointF& pos, double pressure, double timestamp, PenType pen);
    virtual bool onOverlayPenDoubleClicked(double time, const RenderScale& scale, ViewIdx view,
                                           const QPointF& viewportPos, const QPointF& pos);
    virtual bool onOverlayPenMotion(double time, const RenderScale& scale, ViewIdx view, const QPointF& viewportPos,
                                    const QPointF& pos, double pressure, double timestamp);
    virtual bool onOverlayPenUp(double time, const RenderScale& scale, ViewIdx view, const QPointF& viewportPos,
                                const QPointF& pos, double pressure, double timestamp);
    virtual bool onOverlayKeyDown(double time, const RenderScale& scale, ViewIdx view, Key key,
                                  KeyboardModifiers modifiers);
    virtual bool onOverlayKeyUp(double time, const RenderScale& scale, ViewIdx view, Key key,
                                KeyboardModifiers modifiers);
    virtual bool onOverlayKeyRepeat(double time, const RenderScale& scale, ViewIdx view, Key key,
                                    KeyboardModifiers modifiers);
    virtual bool onOverlayFocusGained(double time, const RenderScale& scale, ViewIdx view);
    virtual bool onOverlayFocusLost(double time, const RenderScale& scale, ViewIdx view);

private:
    NodeWPtr _node;
    std::unique_ptr<Implementation> _imp;
};

/// Shows a node, and the group around it, as rendering for a scope.
class EffectInstance::NotifyRenderingStarted_RAII {
public:
    explicit NotifyRenderingStarted_RAII(const NodePtr& node);
    ~NotifyRenderingStarted_RAII();
    Q_DISABLE_COPY(NotifyRenderingStarted_RAII)

private:
    NodePtr _notifiedNode;
    NodePtr _notifiedGroup;
};

/// Shows an input of a node as rendering for a scope.
class EffectInstance::NotifyInputNRenderingStarted_RAII {
public:
    NotifyInputNRenderingStarted_RAII(const NodePtr& node, int inputNb);
    ~NotifyInputNRenderingStarted_RAII();
    Q_DISABLE_COPY(NotifyInputNRenderingStarted_RAII)

private:
    NodePtr _notifiedNode;
    int _inputNb;
};

}  // namespace Ombrix
