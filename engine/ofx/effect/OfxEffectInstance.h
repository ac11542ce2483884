#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "engine/effect/OverlayActions.h"
#include "engine/ofx/effect/AbstractOfxEffectInstance.h"

namespace OFX::Host::ImageEffect {
class Base;
class ClipDescriptor;
}  // namespace OFX::Host::ImageEffect

namespace Ombrix {

class OfxClipInstance;
class OfxImageEffectInstance;
class OfxOverlayInteract;
class PreferencesLock;

/// Runs one instance of an OpenFX plug-in inside a node: each action of the engine becomes one of the plug-in.
/// Until its creation has succeeded, it answers from the plug-in's description and its actions fail.
class OfxEffectInstance : public AbstractOfxEffectInstance {
    Q_OBJECT

public:
    /// The node's plug-in must be an OpenFX one.
    explicit OfxEffectInstance(const NodePtr& node);
    ~OfxEffectInstance() override;

    // Creation and identity

    void createOfxImageEffectInstance(OFX::Host::ImageEffect::ImageEffectPlugin* plugin,
                                      OFX::Host::ImageEffect::Descriptor* descriptor, ContextEnum context,
                                      const NodeSerialization* serialization, const CreateNodeArgs& args) override;
    EffectInstancePtr createRenderClone() override;

    /// Null before creation, and after it failed.
    OfxImageEffectInstance* effectInstance() const { return _effect.get(); }
    /// Whether the create-instance action has run, and whether the whole creation has.
    bool isCreated() const { return _created; }
    bool isInitialized() const { return _initialized; }
    bool isEffectCreated() const override { return _created; }

    /// Empty for eContextNone.
    static std::string mapContextToString(ContextEnum context);
    /// Throws std::invalid_argument for an unknown context.
    static ContextEnum mapToContextEnum(const std::string& context);

    std::string getPluginID() const override;
    std::string getPluginLabel() const override;
    std::string getShortLabel() const;
    std::string getPluginDescription() const override;
    bool isPluginDescriptionInMarkdown() const override;
    void getPluginGrouping(std::list<std::string>* grouping) const override;
    int getMajorVersion() const override;
    int getMinorVersion() const override;

    bool isOpenFXEffect() const override { return true; }
    bool isReader() const override { return _context == eContextReader; }
    bool isWriter() const override { return _context == eContextWriter; }
    bool isOutput() const override { return _output; }
    bool isTrackerNodePlugin() const override { return _context == eContextTracker; }
    bool isVideoReader() const override;
    bool isVideoWriter() const override;
    /// These two go by all the contexts that the plug-in supports.
    bool isGenerator() const override;
    bool isFilter() const override;

    // Inputs: the clips in the order of their declaration, without the output

    int getNInputs() const override { return static_cast<int>(_clipsInfos.size()); }
    /// The input clips that the plug-in's description declares, by input number. Empty before the instance exists.
    std::vector<OFX::Host::ImageEffect::ClipDescriptor*> inputClipsCopyWithoutOutput() const;
    /// Null when there is no such input.
    OfxClipInstance* getClipCorrespondingToInput(int inputNb) const;
    /// -1 for the output clip; 0 for a clip that is neither an input nor the output.
    int getClipInputNumber(const OfxClipInstance* clip) const;
    /// The plug-in changed a clip's look in the node.
    void onClipLabelChanged(int inputNb, const std::string& label);
    void onClipHintChanged(int inputNb, const std::string& hint);
    void onClipSecretChanged(int inputNb, bool isSecret);
    std::string getInputLabel(int inputNb) const override;
    std::string getInputHint(int inputNb) const override;
    bool isInputOptional(int inputNb) const override;
    bool isInputMask(int inputNb) const override;
    bool isInputRotoBrush(int inputNb) const override;
    int getRotoBrushInputIndex() const override;

    // Capabilities

    void addAcceptedComponents(int inputNb, PlaneList* planes) override;
    void addSupportedBitDepth(std::list<ImageBitDepthEnum>* depths) const override;
    RenderSafetyEnum renderThreadSafety() const override;
    SequentialPreferenceEnum getSequentialPreference() const override;
    bool supportsTiles() const override;
    bool supportsMultiResolution() const override;
    bool supportsRenderQuality() const override;
    bool supportsMultipleClipPARs() const override { return _traits.multipleClipPARs; }
    bool supportsMultipleClipDepths() const override { return _traits.multipleClipDepths; }
    bool doesTemporalClipAccess() const override { return _traits.temporalAccess; }
    bool isMultiPlanar() const override { return _traits.multiPlanar; }
    PassThroughEnum isPassThroughForNonRenderedPlanes() const override;
    bool isViewAware() const override;
    ViewInvarianceEnum isViewInvariant() const override;
    bool getCanTransform() const override;
    bool getInputsHoldingTransform(std::list<int>* inputs) const override;
    bool isHostChannelSelectorSupported(bool* defaultR, bool* defaultG, bool* defaultB, bool* defaultA) const override;
    bool isHostMaskingEnabled() const override;
    bool isHostMixingEnabled() const override;

    // Render actions. Any thread.

    /// Also finds out, the first time that it can, whether the plug-in supports a render scale.
    StatusEnum getRegionOfDefinition(std::uint64_t hash, double time, const RenderScale& scale, ViewIdx view,
                                     RectD* rod) override;
    void calcDefaultRegionOfDefinition(std::uint64_t hash, double time, const RenderScale& scale, ViewIdx view,
                                       RectD* rod) override;
    /// An effect that feeds several clips gets the union of their regions.
    void getRegionsOfInterest(double time, const RenderScale& scale, const RectD& outputRoD, const RectD& renderWindow,
                              ViewIdx view, InputRoIMap* regions) override;
    NeededFramesMap getFramesNeeded(double time, ViewIdx view) override;
    void getFrameRange(double* first, double* last) override;
    bool isIdentity(double time, const RenderScale& scale, const RectI& roi, ViewIdx view, double* inputTime,
                    ViewIdx* inputView, int* inputNb) override;
    void getComponentsNeededAndProduced(double time, ViewIdx view, NeededComponentsMap* planes, double* passThroughTime,
                                        ViewIdx* passThroughView, int* passThroughInputNb) override;
    StatusEnum getTransform(double time, const RenderScale& scale, bool draftRender, ViewIdx view,
                            EffectInstancePtr* inputToTransform, Transform::Matrix3x3* transform) override;
    StatusEnum beginSequenceRender(const SequenceRenderArgs& args) override;
    StatusEnum endSequenceRender(const SequenceRenderArgs& args) override;
    StatusEnum render(const RenderActionArgs& args) override;

    StatusEnum getPreferredMetadata(NodeMetadata& metadata) override;
    /// Waits for the actions of other threads. From inside an action, the clips change when that action ends.
    void onMetadataRefreshed(const NodeMetadata& metadata) override;

    // OpenGL

    PluginOpenGLRenderSupport supportsOpenGLRender() const override;
    /// True once the plug-in has shown that it keeps its data for each context.
    bool supportsConcurrentOpenGLRenders() const override { return _supportsConcurrentGLRenders; }
    StatusEnum attachOpenGLContext(OpenGLContextEffectDataPtr* data) override;
    StatusEnum dettachOpenGLContext(const OpenGLContextEffectDataPtr& data) override;
    void onEnableOpenGLKnobValueChanged(bool activated) override;

    // Changes

    static const char* ombrixValueChangedReasonToOfxValueChangedReason(ValueChangedReasonEnum reason);
    bool knobChanged(KnobI* knob, ValueChangedReasonEnum reason, ViewSpec view, double time,
                     bool originatedFromMainThread) override;
    void beginKnobsValuesChanged(ValueChangedReasonEnum reason) override;
    void endKnobsValuesChanged(ValueChangedReasonEnum reason) override;
    void onInputChanged(int inputNb) override;
    void onScriptNameChanged(const std::string& fullyQualifiedName) override;
    void beginEditKnobs() override;
    void endEditKnobs() override;
    void purgeCaches() override;
    /// Has the main thread run the sync-private-data action, unless a dialog is showing. Any thread.
    void syncPrivateData_other_thread();

    // Overlays. Main thread.

    void initializeOverlayInteract() override { tryInitializeOverlayInteracts(); }
    /// Creates the overlay and the interacts of the parameters that the plug-in has and that do not exist yet.
    void tryInitializeOverlayInteracts();
    bool hasOverlay() const override { return _overlayInteract != nullptr; }
    bool canHandleRenderScaleForOverlays() const override;
    void redrawOverlayInteract() override;
    void onInteractViewportSelectionCleared() override;
    void onInteractViewportSelectionUpdated(const RectD& rectangle, bool onRelease) override;

public Q_SLOTS:
    void onSyncPrivateDataRequested() override;

Q_SIGNALS:
    void syncPrivateDataRequested();

protected:
    void setCurrentViewportForOverlays(OverlaySupport* viewport) override;
    void setInteractColourPicker(const PickedColour& colour, bool setColour, bool hasColour) override;
    bool setKnobInteractColourPicker(KnobI& knob, const PickedColour& colour, bool setColour, bool hasColour) override;
    OMBRIX_OVERLAY_ACTION_OVERRIDES;

private:
    /// The plug-in's begin-sequence (`begins`) or end-sequence render action, with the options of `args`.
    StatusEnum sequenceRenderAction(const SequenceRenderArgs& args, bool begins);
    /// What the plug-in cannot change once it is instantiated.
    struct Traits {
        bool multipleClipPARs = false;
        bool multipleClipDepths = false;
        bool temporalAccess = false;
        bool multiPlanar = false;
    };

    /// One input of the node: one clip of the plug-in.
    struct ClipsInfo {
        bool optional = false;
        bool mask = false;
        bool rotoBrush = false;
        OfxClipInstance* clip = nullptr;
        std::string label;
        std::string hint;
        bool visible = true;
    };

    /// The parameters, found by name, through which a plug-in talks to the viewer and to the undo stack.
    struct SpecialKnobs {
        KnobStringWPtr cursor;
        KnobIntWPtr selectionRectangleState;
        KnobStringWPtr undoRedoText;
        KnobBoolWPtr undoRedoState;
    };

    /// A render clone, still without an instance of its own.
    OfxEffectInstance(const OfxEffectInstance& other);

    /// The instance's properties or, without one, those of the plug-in's description.
    const OFX::Host::ImageEffect::Base& properties() const;

    void setUpClipsInfos();
    void setUpNode(const NodeSerialization* serialization, const CreateNodeArgs& args);
    void findSpecialKnobs();
    void probeRenderScaleSupport();

    /// Gives the plug-in's OfxStatus.
    int runRegionOfDefinitionAction(double time, const RenderScale& scale, ViewIdx view, RectD* rod);
    bool lacksMandatoryInput() const;
    void reportRenderFailure(int ofxStatus);

    void createOverlayInteract();
    void setViewportSelection(const RectD& rectangle, int state);
    /// Whether the plug-in handled the event; redraws the overlay if the plug-in asked for it.
    bool overlayEventResult(int status);

    OFX::Host::ImageEffect::ImageEffectPlugin* _plugin = nullptr;
    std::string _pluginID;
    ContextEnum _context = eContextNone;
    Traits _traits;
    SequentialPreferenceEnum _sequentialPreference = eSequentialPreferenceNotSequential;
    std::unique_ptr<OfxImageEffectInstance> _effect;
    /// The clips belong to the main instance; its render clones point at them too, and share its lock.
    std::vector<ClipsInfo> _clipsInfos;
    OfxClipInstance* _outputClip = nullptr;
    const std::shared_ptr<PreferencesLock> _preferencesLock;
    /// The engine's clips of `_effect`, each with the input it stands for (-1 for the output), which every metadata
    /// refresh gives its preferences: found again for another `_effect` or number of clips. Under the write lock.
    std::vector<std::pair<OfxClipInstance*, int>> _clipInputs;
    const OfxImageEffectInstance* _clipInputsOf = nullptr;
    std::size_t _clipInputsFrom = 0;
    /// -1 until the plug-in's render safety is known.
    mutable std::atomic<int> _renderSafety{-1};

    std::unique_ptr<OfxOverlayInteract> _overlayInteract;
    SpecialKnobs _specialKnobs;
    bool _output = false;
    bool _penDown = false;
    bool _overlaysHandleRenderScale = true;
    std::atomic<bool> _created{false};
    std::atomic<bool> _initialized{false};
    std::atomic<bool> _supportsConcurrentGLRenders{false};
    /// A clone shares the knobs of its main effect.
    const bool _isRenderClone = false;
};

using OfxEffectInstancePtr = std::shared_ptr<OfxEffectInstance>;

}  // namespace Ombrix
