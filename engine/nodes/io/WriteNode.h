#pragma once

#include "engine/group/NodeGroup.h"
#include "engine/nodes/io/EmbeddedPlugin.h"

namespace Ombrix {

/// Writes images and movies. It encodes nothing itself: it is a group around the writer plug-in for the file's format,
/// and that writer is what its render engine renders. With "readBack" on, the nodes downstream get the written files.
class WriteNode final : public NodeGroup, private EmbeddedPlugin::Owner {
    Q_OBJECT

public:
    static EffectInstancePtr BuildEffect(const NodePtr& node) { return std::make_shared<WriteNode>(node); }

    explicit WriteNode(const NodePtr& node);

    /// Whether the Write node embeds this writer, as for a reader. Any thread.
    static bool isBundledWriter(const std::string& pluginID, bool ignoreCase) {
        return Ombrix::isBundledWriter(pluginID, ignoreCase);
    }
    /// Whether this is the movie writer. Any thread.
    static bool isVideoWriter(const std::string& pluginID) { return pluginID == kPluginIdOfxWriteFFmpeg; }

    bool isWriter() const override { return true; }
    bool isOutput() const override { return true; }
    bool isVideoWriter() const override;
    bool isSubGraphUserVisible() const override { return false; }

    NodePtr getEmbeddedNode() const override { return _writer.node(); }
    /// The node that encodes the file; null while there is none. Any thread.
    NodePtr getEmbeddedWriter() const { return _writer.node(); }
    /// The node that reads the written files back, if "readBack" made one. Any thread.
    NodePtr getReadBackReader() const { return readBackReader(); }
    /// Makes `node` the writer from the moment it exists, before its effect is made.
    void setEmbeddedWriter(const NodePtr& node) { _writer.setNode(node); }
    void setEmbeddedNode(const NodePtr& node) override { setEmbeddedWriter(node); }

    // The writer's answers, when there is one

    bool isViewAware() const override;
    void getFrameRange(double* first, double* last) override;
    double getCurrentTime() const override;
    ViewIdx getCurrentView() const override;

    void initializeKnobs() override;
    void onKnobsAboutToBeLoaded(const NodeSerialization& serialization) override;
    /// Throws when the user picks a file in the dialog that no plug-in can write.
    void onEffectCreated(bool mayCreateFileDialog, const CreateNodeArgs& args) override;
    bool knobChanged(KnobI* knob, ValueChangedReasonEnum reason, ViewSpec view, double time,
                     bool originatedFromMainThread) override;

    /// Throws std::runtime_error, which fails the render, when there is no file name or no writer. Any thread.
    void onSequenceRenderStarted() override;

private:
    static bool canEncode(const std::string& pluginID);
    std::string pluginToEmbed(const std::string& wantedID, bool isRestoring) const override;
    NodeCollectionPtr embeddingCollection() override;
    void onPluginEmbedded(bool isNew) override;
    /// Lets the writer show or hide the rows that its frame range calls for.
    void announceFrameRange();

    std::string askForFile() const;
    void checkEncoderCreated();

    // The inner graph. Main thread.

    void createGroupEnds();
    void onReadBackChanged();
    void connectInnerGraph();
    /// The output shows the files unless they are being written, and otherwise what the writer is given.
    void feedOutput(bool isWriting);
    void replaceReadBackReader();
    NodePtr createReadBackReader();
    void copyFrameRangeToReader() const;
    void onSequenceRenderFinished();

    KnobBoolPtr _readBack;
    EmbeddedPlugin _writer;
    NodeWPtr _groupInput;
    NodeWPtr _groupOutput;
    /// Set on the main thread; read by the scheduler and by the nodes downstream while they render.
    mutable std::mutex _readBackMutex;
    NodeWPtr _readBackReader;
    NodePtr readBackReader() const;
    /// Returns the reader that was there.
    NodePtr setReadBackReader(const NodePtr& reader);
};

}  // namespace Ombrix
