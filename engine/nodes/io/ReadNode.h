#pragma once

#include "engine/effect/BuiltinEffect.h"
#include "engine/nodes/io/EmbeddedPlugin.h"

namespace Ombrix {

/// Reads images and movies. It decodes nothing itself: every action goes to the reader plug-in that it embeds for the
/// file's format, so that renders see that plug-in. Without a file name or a reader, they fail with a message.
class ReadNode final : public BuiltinEffect<EffectInstance>, private EmbeddedPlugin::Owner {
    Q_OBJECT

public:
    static EffectInstancePtr BuildEffect(const NodePtr& node) { return std::make_shared<ReadNode>(node); }

    explicit ReadNode(const NodePtr& node);

    /// Whether the Read node embeds this reader. Projects of early releases store identifiers in lower case: pass
    /// `ignoreCase` for them. Any thread.
    static bool isBundledReader(const std::string& pluginID, bool ignoreCase) {
        return Ombrix::isBundledReader(pluginID, ignoreCase);
    }
    /// Whether this is the movie reader. Any thread.
    static bool isVideoReader(const std::string& pluginID) { return pluginID == kPluginIdOfxReadFFmpeg; }

    bool isReader() const override { return true; }
    bool isGenerator() const override { return true; }
    bool isVideoReader() const override;
    int getNInputs() const override { return 1; }
    std::string getInputLabel(int /*inputNb*/) const override { return "Sync"; }
    bool isInputOptional(int /*inputNb*/) const override { return true; }

    NodePtr getEmbeddedNode() const override { return _reader.node(); }
    /// The node that decodes the file; null while there is none. Any thread.
    NodePtr getEmbeddedReader() const { return _reader.node(); }
    /// Makes `node` the reader from the moment it exists, before its effect is made.
    void setEmbeddedReader(const NodePtr& node) { _reader.setNode(node); }
    void setEmbeddedNode(const NodePtr& node) override { setEmbeddedReader(node); }

    void initializeKnobs() override;
    void onKnobsAboutToBeLoaded(const NodeSerialization& serialization) override { _reader.restore(serialization); }
    /// Throws when the user picks no file in the dialog, or one that no bundled reader can read.
    void onEffectCreated(bool mayCreateFileDialog, const CreateNodeArgs& args) override;
    bool knobChanged(KnobI* knob, ValueChangedReasonEnum reason, ViewSpec view, double time,
                     bool originatedFromMainThread) override;

    // The reader's answers

    void addAcceptedComponents(int inputNb, PlaneList* planes) override;
    void addSupportedBitDepth(std::list<ImageBitDepthEnum>* depths) const override;
    RenderSafetyEnum renderThreadSafety() const override;
    SequentialPreferenceEnum getSequentialPreference() const override;
    bool supportsTiles() const override;
    bool supportsMultiResolution() const override;
    bool supportsMultipleClipDepths() const override;
    bool isMultiPlanar() const override;
    PassThroughEnum isPassThroughForNonRenderedPlanes() const override;
    bool isViewAware() const override;
    ViewInvarianceEnum isViewInvariant() const override;

    StatusEnum getPreferredMetadata(NodeMetadata& metadata) override;
    void onMetadataRefreshed(const NodeMetadata& metadata) override;
    void onInputChanged(int inputNb) override;
    void purgeCaches() override;

    StatusEnum getRegionOfDefinition(std::uint64_t hash, double time, const RenderScale& scale, ViewIdx view,
                                     RectD* rod) override;
    void getRegionsOfInterest(double time, const RenderScale& scale, const RectD& outputRoD, const RectD& renderWindow,
                              ViewIdx view, InputRoIMap* regions) override;
    NeededFramesMap getFramesNeeded(double time, ViewIdx view) override;
    void getFrameRange(double* first, double* last) override;
    void getComponentsNeededAndProduced(double time, ViewIdx view, NeededComponentsMap* planes, double* passThroughTime,
                                        ViewIdx* passThroughView, int* passThroughInputNb) override;
    StatusEnum beginSequenceRender(const SequenceRenderArgs& args) override;
    StatusEnum endSequenceRender(const SequenceRenderArgs& args) override;
    StatusEnum render(const RenderActionArgs& args) override;

private:
    std::string pluginToEmbed(const std::string& wantedID, bool isRestoring) const override;
    NodeCollectionPtr embeddingCollection() override { return nullptr; }
    void onPluginEmbedded(bool isNew) override;

    bool isBundled(const std::string& pluginID) const;
    std::string askForFile() const;
    void refreshSeparatorVisibility() const;
    void refreshFileInfoVisibility() const;
    bool showFileInfo() const;

    /// The reader, if the frame has a file for it. Otherwise null, and the node says what is missing.
    EffectInstancePtr readerFor(double time, ViewIdx view);
    template <typename Answer>
    Answer ask(Answer (EffectInstance::*question)() const, Answer withoutReader) const;

    KnobButtonPtr _fileInfo;
    EmbeddedPlugin _reader;
};

}  // namespace Ombrix
