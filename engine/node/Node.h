#pragma once

#include <QObject>
#include <QString>
#include <bitset>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/EngineFwd.h"
#include "engine/base/Enums.h"
#include "engine/base/geometry/ViewIdx.h"
#include "engine/cache/CacheEntryHolder.h"
#include "engine/node/NodeContexts.h"
#include "engine/node/NodeEnums.h"
#include "engine/node/NodeGuiI.h"

namespace Ombrix {

struct ChoiceOption;

/// One vertex of the graph. It owns its effect, which does the image processing and holds every parameter.
///
/// A node is always owned by a shared pointer, and is usable once load() has returned. Whatever changes it runs on
/// the main thread. Queries may run on any thread, except those that return a reference.
class Node : public QObject, public std::enable_shared_from_this<Node>, public CacheEntryHolder {
    Q_OBJECT

public:
    /// The node's state, for the sources of this room.
    struct Implementation;

    /// The first link made from this node to a parameter of `masterNode`.
    struct KnobLink {
        KnobIWPtr slave;
        KnobIWPtr master;
        NodeWPtr masterNode;
        int dimension = 0;
    };

    enum StreamWarningEnum {
        eStreamWarningBitDepth,
        eStreamWarningPixelAspectRatio,
        eStreamWarningFrameRate,
    };

    /// `group` and `plugin` may be null.
    Node(const AppInstancePtr& app, const NodeCollectionPtr& group, Plugin* plugin);
    ~Node() override;

    // Creation

    /// Creates the effect, the name, the inputs and the parameters, and restores what `args` carries. Call it once,
    /// after adding the node to its collection. Throws on failure, without undoing the steps already done.
    void load(const CreateNodeArgs& args);
    bool isNodeCreated() const;

    /// The steps of load() that the OpenFX host runs itself while it creates an effect.
    void setEffect(const EffectInstancePtr& effect);
    void initNodeScriptName(const NodeSerialization* serialization, const QString& fixedName);
    void createRotoContextConditionnally();
    void createTrackerContextConditionnally();
    void initializeKnobs(bool loadingSerialization);
    void refreshAcceptedBitDepths();
    /// Applies the initial parameter values of `args`.
    void setValuesFromSerialization(const CreateNodeArgs& args);

    // Restoring a saved node

    /// Restores everything but connections, links and expressions. Does nothing with a null record.
    void loadKnobs(const NodeSerialization& serialization);
    void loadKnob(const KnobIPtr& knob, const NodeSerialization& serialization);
    void restoreUserKnobs(const NodeSerialization& serialization);
    /// Restores links and expressions, once all the nodes of the load exist.
    void restoreKnobsLinks(const NodeSerialization& serialization, const NodesList& allNodes,
                           const std::map<std::string, std::string>& scriptNameChanges);
    std::list<std::string> getPagesOrder() const;
    /// Moves the named parameters to the front, in that order.
    void setPagesOrder(const std::list<std::string>& pages);

    // Leaving and re-entering the graph

    bool isActivated() const;
    /// Takes the node out of the graph, in a way that activate() undoes. Only `outputsToDisconnect` let go of it,
    /// unless `disconnectAll`. With `reconnect`, they are given the node's sole input in its place. With
    /// `unslaveKnobs`, parameters of other nodes lose their links to it and their expressions become invalid.
    void deactivate(const NodesList& outputsToDisconnect = {}, bool disconnectAll = true, bool reconnect = true,
                    bool hideGui = true, bool triggerRender = true, bool unslaveKnobs = true);
    void activate(const NodesList& outputsToRestore = {}, bool restoreAll = true, bool triggerRender = true);
    /// Removes the node for good. While a thread works for it and `blockingDestroy` is false, that happens later,
    /// from the event loop; otherwise before the call returns.
    void destroyNode(bool blockingDestroy, bool autoReconnect);

    // The threads that work for the node: its render engine, its preview and its tracker

    bool areAllProcessingThreadsQuit() const;
    void quitAnyProcessing_non_blocking();
    /// Without `allowRestarts`, previews are refused from then on.
    void quitAnyProcessing_blocking(bool allowRestarts);
    void abortAnyProcessing_non_blocking();
    void abortAnyProcessing_blocking();

    // Surroundings

    AppInstancePtr getApp() const;
    /// The collection that holds the node; null when there is none.
    NodeCollectionPtr getGroup() const;
    /// Null before load() and after destruction.
    EffectInstancePtr getEffectInstance() const;
    bool isPartOfProject() const;
    /// The Read or Write node that embeds this one, or null.
    NodePtr getIOContainer() const;
    /// Records the precomp effect whose project holds this node.
    void setPrecompNode(const EffectInstancePtr& precomp);
    EffectInstancePtr isPartOfPrecomp() const;

    bool isMultiInstance() const;
    std::string getParentMultiInstanceName() const;
    NodePtr getParentMultiInstance() const;
    /// Appends.
    void getChildrenMultiInstance(NodesList* nodes) const;
    /// Finds the parent by the name that the node was created with, and joins it.
    void fetchParentMultiInstancePointer();

    // The plug-in. A PyPlug that was not edited answers with its own identity.

    Plugin* getPlugin() const;
    void switchInternalPlugin(Plugin* plugin);
    std::string getPluginID() const;
    int getMajorVersion() const;
    int getMinorVersion() const;
    std::string getPluginLabel() const;
    std::string getPluginDescription() const;
    std::string getPluginIconFilePath() const;
    std::string getPluginResourcesPath() const;
    void getPluginGrouping(std::list<std::string>* grouping) const;
    /// The plug-in's reference page, as XHTML or as Markdown.
    QString makeDocumentation(bool genHTML) const;

    /// Makes the node an unedited PyPlug with that identity.
    void setPluginIDAndVersionForGui(const std::list<std::string>& grouping, const std::string& label,
                                     const std::string& id, const std::string& description,
                                     const std::string& iconFilePath, unsigned int version);
    void setPyPlugEdited(bool edited);
    /// Also true for a node that never was a PyPlug.
    bool hasPyPlugBeenEdited() const;
    bool isPyPlug() const;
    void setPluginPythonModule(const std::string& module);
    std::string getPluginPythonModule() const;
    std::string getPyPlugID() const;
    std::string getPyPlugLabel() const;
    std::string getPyPlugDescription() const;
    std::string getPyPlugIconFilePath() const;
    void getPyPlugGrouping(std::list<std::string>* grouping) const;
    int getPyPlugMajorVersion() const;

    // Kinds of node

    bool isInputNode() const;
    bool isOutputNode() const;
    bool isOpenFXNode() const;
    bool isRotoNode() const;
    bool isRotoPaintingNode() const;
    bool isTrackerNodePlugin() const;
    bool isPointTrackerNode() const;
    bool isBackdropNode() const;
    /// The effect as that class, or null.
    ViewerInstance* isEffectViewer() const;
    NodeGroup* isEffectGroup() const;

    // Names

    const std::string& getScriptName() const;
    std::string getScriptName_mt_safe() const;
    const std::string& getLabel() const;
    std::string getLabel_mt_safe() const;
    /// The script names of the enclosing groups and of the node, joined with full stops.
    std::string getFullyQualifiedName() const;
    std::string getCacheID() const override;
    /// Throws std::runtime_error when the name is refused.
    void setScriptName(const std::string& name);
    /// Logs a refusal instead.
    void setScriptName_no_error_check(const std::string& name);
    /// The dimensions whose expressions read a parameter of this node or of one named after it, which a rename
    /// rewrites.
    std::vector<std::pair<KnobIPtr, int>> getExpressionsNamingIt();
    void setLabel(const std::string& label);

    // Inputs. While the node renders, changes reach only the GUI's copy of the connections.

    /// Brings the input slots in line with the effect. Slots that remain keep their connection.
    void initializeInputs();
    int getNInputs() const;

    /// The node that feeds an input, seen through groups and precomps. Null when there is none or no such input.
    NodePtr getInput(int inputNb) const;
    NodePtr getGuiInput(int inputNb) const;
    /// The node as it is connected.
    NodePtr getRealInput(int inputNb) const;
    NodePtr getRealGuiInput(int inputNb) const;
    const std::vector<NodeWPtr>& getInputs() const;
    const std::vector<NodeWPtr>& getGuiInputs() const;
    std::vector<NodeWPtr> getInputs_copy() const;
    /// The first input that holds `node` (for null: the first empty one), or -1.
    int getInputIndex(const Node* node) const;
    /// The first input that holds `node`, or -1. A multi-instance child answers for its parent.
    int inputIndex(const NodePtr& node) const;
    bool isInputConnected(int inputNb) const;
    bool hasInputConnected() const;
    bool hasAllInputsConnected() const;
    bool hasMandatoryInputDisconnected() const;

    /// These six throw std::invalid_argument when there is no such input.
    std::string getInputLabel(int inputNb) const;
    void setInputLabel(int inputNb, const std::string& label);
    std::string getInputHint(int inputNb) const;
    void setInputHint(int inputNb, const std::string& hint);
    bool isInputVisible(int inputNb) const;
    void setInputVisible(int inputNb, bool visible);
    const std::vector<std::string>& getInputLabels() const;

    /// Adds the script name of each connected node under its input's key: the label, followed by "#" and the input
    /// number when an earlier input has the same label.
    void getInputNames(std::map<std::string, std::string>& inputNames) const;
    /// The first input with that label, or else with that key; -1 when there is none.
    int getInputNumberFromLabel(const std::string& label) const;

    /// The connected input that a disabled node passes through, or -1.
    virtual int getPreferredInput() const;
    /// The empty input that an automatic connection should use, or -1.
    virtual int getPreferredInputForConnection() const;
    NodePtr getPreferredInputNode() const;

    /// Whether `node` feeds this one, directly or not, in either copy of the connections.
    void isNodeUpstream(const Node* node, bool* found) const;
    bool hasSequentialOnlyNodeUpstream(std::string& nodeName) const;

    // Outputs: one entry for each connection

    const NodesWList& getOutputs() const;
    const NodesWList& getGuiOutputs() const;
    void getOutputs_mt_safe(NodesWList& outputs) const;
    /// Each output with the first of its inputs that this node feeds.
    void getOutputsConnectedToThisNode(std::map<NodePtr, int>* outputs) const;
    /// Adds the outputs. A group answers with the nodes that its inputs feed; the output node of a group or of a
    /// precomp with the outputs of that container.
    void getOutputsWithGroupRedirection(NodesList& outputs) const;
    bool hasOutputConnected() const;
    /// Append the first viewer, or output effect, on each path downstream.
    void hasViewersConnected(std::list<ViewerInstance*>* viewers) const;
    void hasOutputNodesConnected(std::list<OutputEffectInstance*>* outputs) const;

    // Connecting

    bool canOthersConnectToThisNode() const;
    ConnectInputStatusEnum canConnectInput(const NodePtr& input, int inputNumber) const;
    /// As canConnectInput(), judging an input that is already connected as if it were free: whether `input` may
    /// take its place.
    ConnectInputStatusEnum canReplaceInput(const NodePtr& input, int inputNumber) const;
    /// False for null and for a node that would close a cycle.
    bool checkIfConnectingInputIsOk(const Node* input) const;
    /// Refuses an occupied input.
    virtual bool connectInput(const NodePtr& input, int inputNumber);
    bool replaceInput(const NodePtr& input, int inputNumber);
    /// Return the number of the input that was emptied, or -1.
    virtual int disconnectInput(int inputNumber);
    virtual int disconnectInput(Node* input);
    void switchInput0And1();

    /// Brackets several connection changes, so that what depends on the inputs is refreshed once. Brackets nest.
    void beginInputEdition();
    void endInputEdition(bool triggerRender);
    bool duringInputChangedAction() const;
    /// Tells the effect, and whatever sees through this node, that an input now gives something else.
    void onInputChanged(int inputNb, bool isInputA = true);

    // What depends on the inputs: metadata, layer menus, draft flag, identity state

    bool isInputRelatedDataDirty() const;
    void markAllInputRelatedDataDirty();
    /// Marks this node and everything downstream.
    void markInputRelatedDataDirtyRecursive();
    /// Refreshes the marked nodes from here downstream, each once and after its inputs.
    void refreshInputRelatedDataRecursive();
    /// The same from many nodes at once.
    static void refreshInputRelatedDataFrom(const NodesList& nodes);
    /// Marks, then refreshes.
    void forceRefreshAllInputRelatedData();
    /// Refreshes this node alone. Returns whether anything changed.
    bool refreshAllInputRelatedData();
    /// Refills the layer and mask menus. Returns whether one changed.
    bool refreshChannelSelectors();
    bool isDraftModeUsed() const;

    // The hash, which stands for the parameters and for everything upstream

    std::uint64_t getHashValue() const;
    std::uint64_t getKnobsAge() const;
    /// Records a change that matters for rendering.
    void incrementKnobsAge();
    /// Recomputes this hash and those downstream. From another thread, that happens later on the main thread.
    void computeHash();
    void removeAllImagesFromCache(bool blocking);
    void clearLastRenderedImage();
    void purgeAllInstancesCaches();
    bool shouldCacheOutput(bool isFrameVaryingOrAnimated, double time, ViewIdx view, int visitsCount) const;

    // Render capabilities: what the effect declares, less what the user turned off

    void refreshDynamicProperties();
    void setRenderThreadSafety(RenderSafetyEnum safety);
    RenderSafetyEnum getCurrentRenderThreadSafety() const;
    void revertToPluginThreadSafety();
    void setCurrentOpenGLRenderSupport(PluginOpenGLRenderSupport support);
    PluginOpenGLRenderSupport getCurrentOpenGLRenderSupport() const;
    void setCurrentSequentialRenderSupport(SequentialPreferenceEnum preference);
    SequentialPreferenceEnum getCurrentSequentialRenderSupport() const;
    void setCurrentSupportTiles(bool support);
    bool getCurrentSupportTiles() const;
    void setCurrentCanTransform(bool canTransform);
    bool getCurrentCanTransform() const;
    bool isMultiThreadingSupportEnabledForPlugin() const;
    bool isRenderScaleSupportEnabledForPlugin() const;
    bool isGLFinishRequiredBeforeRender() const;
    /// `support` is 1 when the effect found that it can render at a reduced scale.
    void onSetSupportRenderScaleMaybeSet(int support);
    void onOpenGLEnabledKnobChangedOnProject(bool activated);

    // Accepted images. Input -1 is the output.

    bool isSupportedComponent(int inputNb, const ImagePlaneDesc& comp) const;
    bool isInputOnlyAlpha(int inputNb) const;
    ImagePlaneDesc findClosestSupportedComponents(int inputNb, const ImagePlaneDesc& comp) const;
    /// The channel count of findClosestSupportedComponents for the colour plane of `nComps` channels, without a copy.
    int findClosestSupportedChannelCount(int inputNb, int nComps) const;
    /// The entry with as many channels as `comp` (`comp` itself when `multiPlanar`), else the smallest with more,
    /// else the first. The empty plane for an empty list.
    static ImagePlaneDesc findClosestInList(const ImagePlaneDesc& comp, const std::list<ImagePlaneDesc>& components,
                                            bool multiPlanar);
    bool isSupportedBitDepth(ImageBitDepthEnum depth) const;
    ImageBitDepthEnum getClosestSupportedBitDepth(ImageBitDepthEnum depth) const;
    ImageBitDepthEnum getBestSupportedBitDepth() const;
    bool usesAlpha0ToConvertFromRGBToRGBA() const;
    void setUseAlpha0ToConvertFromRGBToRGBA(bool use);

    // While rendering

    /// Whether a RenderingFlagSetter marks the node. Edits are then held back until dequeueActions().
    bool isNodeRendering() const;
    bool aborted() const;
    /// Marks an image as being rendered by the caller; lock() waits while another thread has marked it.
    void lock(const ImagePtr& image);
    bool tryLock(const ImagePtr& image);
    void unlock(const ImagePtr& image);
    ImagePtr getImageBeingRendered(double time, unsigned int mipMapLevel, ViewIdx view) const;
    /// Held around the renders that must not overlap on this node.
    std::recursive_mutex& getRenderInstancesSharedMutex() const;

    /// Throttled notices for the GUI. Send the end exactly when the start returned true.
    bool notifyRenderingStarted();
    void notifyRenderingEnded();
    bool notifyInputNIsRendering(int inputNb);
    void notifyInputNIsFinishedRendering(int inputNb);
    int getIsNodeRenderingCounter() const;
    int getIsInputNRenderingCounter(int inputNb) const;
    void registerPluginMemory(std::size_t nBytes);
    void unregisterPluginMemory(std::size_t nBytes);

    // Parameters

    const KnobsVec& getKnobs() const;
    KnobIPtr getKnobByName(const std::string& name) const;
    /// The effect's first page; a "Settings" page when it has none.
    KnobPagePtr getOrCreateMainPage();
    void beginEditKnobs();
    void endEditKnobs();
    /// Freezes the parameters of this node and of everything upstream.
    void setKnobsFrozen(bool frozen);
    /// The node's reaction, after the plug-in's. Returns whether the change was the node's business.
    bool onEffectKnobValueChanged(KnobI* knob, ValueChangedReasonEnum reason);

    /// By its own switch, by its lifetime at the effect's current time, or with its group or container.
    bool isNodeDisabled() const;
    bool isNodeDisabledAt(double time) const;
    void setNodeDisabled(bool disabled);
    KnobBoolPtr getDisabledKnob() const;
    /// The outputs are only written when the result is true.
    bool isLifetimeActivated(int* firstFrame, int* lastFrame) const;
    /// Whether a lifetime, the node's own or that of a node around it, makes isNodeDisabled() depend on the time.
    bool hasLifetime() const;
    /// Whether isNodeDisabled() may answer otherwise at another frame: through a lifetime, or a disable switch that an
    /// expression or keys drive, the node's own or that of a node around it.
    bool isDisabledStateTimeDependent() const;
    bool isForceCachingEnabled() const;
    bool useScaleOneImagesWhenRenderScaleSupportIsDisabled() const;
    /// 1 without host mixing.
    double getHostMixingValue(double time, ViewIdx view) const;
    /// A writer's frame increment, at least 1.
    int getFrameStepKnobValue() const;
    bool getHideInputsKnobValue() const;
    void setHideInputsKnobValue(bool hidden);

    /// The rich text shown under the node's label. The effect's share of it sits between <Ombrix> tags.
    std::string getNodeExtraLabel() const;
    void replaceCustomDataInlabel(const QString& data);
    void updateEffectLabelKnob(const QString& text);
    /// HTML for the "Info" page. Input -1 is the output; empty when nothing is connected.
    std::string makeInfoForInput(int inputNb) const;
    std::string makeCacheInfo() const;

    bool hasAnimatedKnob() const;
    /// Appends the frame of each keyframe of the visible parameters, repeats included.
    void getAllKnobsKeyframes(std::list<int>* keyframes) const;
    /// Whether the keys of the node's parameters are on the time line (while its panel is open). The parameters'
    /// widgets keep the markers and follow this answer; an instance of a multi-instance node, which has no widgets,
    /// adds and removes its keys' markers itself (emitSignal: whether the time line repaints). Main thread.
    void showKeyframesOnTimeline(bool emitSignal);
    void hideKeyframesFromTimeline(bool emitSignal);
    bool areKeyframesVisibleOnTimeline() const;

    // Layers and channels. Input -1 is the output.

    /// Returns whether a selector applies to the input. `processChannels` may be null; `layer` is the empty plane
    /// when all planes are processed or the chosen one is not available.
    bool getSelectedLayer(int inputNb, const std::list<ImagePlaneDesc>& availableLayers,
                          std::bitset<4>* processChannels, bool* isAll, ImagePlaneDesc* layer) const;
    bool getSelectedLayerChoiceRaw(int inputNb, std::string& layer) const;
    KnobChoicePtr getChannelSelectorKnob(int inputNb) const;
    KnobBoolPtr getProcessAllLayersKnob() const;
    /// The chosen mask channel's index within `layer`; -1 and the empty plane when there is none.
    int getMaskChannel(int inputNb, const std::list<ImagePlaneDesc>& availableLayers, ImagePlaneDesc* layer) const;
    /// The input whose mask channel `knob` chooses, or -1.
    int isMaskChannelKnob(const KnobI* knob) const;
    bool isMaskEnabled(int inputNb) const;
    bool isPluginUsingHostChannelSelectors() const;
    /// Channels 0 to 3 are red, green, blue and alpha.
    bool getProcessChannel(int channelIndex) const;
    bool hasAtLeastOneChannelToProcess() const;
    void setProcessChannelsValues(bool red, bool green, bool blue, bool alpha);
    /// Names the four channel check boxes after the channels of `layer`.
    void refreshEnabledKnobsLabel(const ImagePlaneDesc& layer);
    void checkForPremultWarningAndCheckboxes();
    /// Adds a plane and selects it. False when the node has no output layer choice or has the plane already.
    bool addUserComponents(const ImagePlaneDesc& plane);
    void getUserCreatedComponents(std::list<ImagePlaneDesc>* planes) const;

    // A plug-in's choice among the project's formats

    void findPluginFormatKnobs();
    void refreshFormatParamChoice(const std::vector<ChoiceOption>& entries, int defaultIndex,
                                  bool loadingSerialization);
    /// When `knob` is the format choice, copies the format to the size and ratio parameters and returns true.
    bool handleFormatKnob(KnobI* knob);

    // Readers and writers

    /// Sets "originalFrameRange" from the files on disk.
    void computeFrameRangeForReader(KnobI* fileKnob);
    static void getOriginalFrameRangeForReader(const std::string& pluginID, const std::string& canonicalFileName,
                                               int* firstFrame, int* lastFrame);
    void onFileNameParameterChanged(KnobI* fileKnob);
    void setOutputFilesForWriter(const std::string& pattern);
    /// Reads the views that a reader offers and, unless `silent`, offers to add the missing ones to the project.
    void refreshCreatedViews(bool silent);
    void refreshCreatedViews(KnobI* availableViewsKnob, bool silent);
    const std::vector<std::string>& getCreatedViews() const;

    // Links to other nodes

    void onAllKnobsSlaved(bool isSlave, KnobHolder* master);
    void onKnobSlaved(const KnobIPtr& slave, const KnobIPtr& master, int dimension, bool isSlave);
    /// The node that all parameters follow, or null.
    NodePtr getMasterNode() const;
    /// One record for each node that a parameter is linked to.
    void getKnobsLinks(std::list<KnobLink>& links) const;

    // Python

    void declareNodeVariableToPython(const std::string& fullName);
    void setNodeVariableToPython(const std::string& oldFullName, const std::string& newFullName);
    void deleteNodeVariableToPython(const std::string& fullName);
    /// Gives the node's variable an attribute for each parameter that has none yet.
    void declarePythonFields();
    void removeParameterFromPython(const std::string& parameterName);
    void declareRotoPythonField();
    void declareTrackerPythonField();
    void declareAllPythonAttributes();

    /// The names of the user's callbacks; empty when unset.
    std::string getKnobChangedCallback() const;
    std::string getInputChangedCallback() const;
    std::string getAfterNodeCreatedCallback() const;
    std::string getBeforeNodeRemovalCallback() const;
    std::string getBeforeRenderCallback() const;
    std::string getBeforeFrameRenderCallback() const;
    std::string getAfterRenderCallback() const;
    std::string getAfterFrameRenderCallback() const;
    void runInputChangedCallback(int inputNb);

    // Messages

    /// Shows a dialog, or writes to the error log from another thread. False when the message was only printed, or
    /// a question was not answered with yes.
    bool message(MessageTypeEnum type, const std::string& content) const;
    /// Stays on the node until cleared. In background mode it is printed instead. With `untilCleared` a render
    /// that begins does not clear it either: only clearPersistentMessage does, as reloading the file.
    void setPersistentMessage(MessageTypeEnum type, const std::string& content, bool untilCleared = false);
    /// With `recurse`, clears everything upstream too.
    void clearPersistentMessage(bool recurse);
    /// What a render that begins clears: the message that an earlier render left, not one set until cleared.
    void clearRenderMessage();
    bool hasPersistentMessage() const;
    /// Whether this node, rather than its container, holds one.
    bool hasAnyPersistentMessage() const;
    /// Appends to `message`.
    void getPersistentMessage(QString* message, int* type, bool prefixLabelAndType = true) const;
    /// An empty text means no warning of that kind.
    void setStreamWarning(StreamWarningEnum kind, const QString& text);
    void setStreamWarnings(const std::map<StreamWarningEnum, QString>& warnings);
    void clearStreamWarning(StreamWarningEnum kind);
    void getStreamWarnings(std::map<StreamWarningEnum, QString>* warnings) const;

    // The thumbnail

    /// Renders the output into `buf` as ARGB words, top row first, shrinking `width` or `height` to keep the
    /// proportions. On failure returns false and leaves the buffer alone. For the preview thread.
    bool makePreviewImage(int time, int* width, int* height, unsigned int* buf);
    bool isRenderingPreview() const;
    bool makePreviewByDefault() const;
    bool isPreviewEnabled() const;
    void togglePreview();
    void refreshPreviewsAfterProjectLoad();
    void refreshPreviewsRecursivelyUpstream(double time);
    void refreshPreviewsRecursivelyDownstream(double time);

    // The GUI object. Without one, these do nothing and answer false or zero.

    void setNodeGuiPointer(const NodeGuiIPtr& gui);
    NodeGuiIPtr getNodeGui() const;
    void setPosition(double x, double y);
    void getPosition(double* x, double* y) const;
    void setSize(double width, double height);
    void getSize(double* width, double* height) const;
    void setColor(double r, double g, double b);
    bool getColor(double* r, double* g, double* b) const;
    bool isUserSelected() const;
    /// The GUI calls this whenever the node's panel is shown or hidden, so that render threads need not ask it.
    void setSettingsPanelVisible(bool visible);
    /// Whether a panel that edits this node's values is open: its own, its parent's or that of a node it is linked to.
    bool isSettingsPanelVisible() const;
    bool isSettingsPanelMinimized() const;
    /// Asks for the GUI to be told which input, if any, the node passes through.
    void refreshIdentityState();
    /// Performs the command, through the GUI's undo stack when there is one.
    void pushUndoCommand(const std::shared_ptr<UndoCommand>& command);

    // Handles that the host draws in the viewer. `invert` and `interactive` may be null.

    void addPositionInteract(const KnobDoublePtr& position, const KnobBoolPtr& interactive);
    void addTransformInteract(const KnobDoublePtr& translate, const KnobDoublePtr& scale,
                              const KnobBoolPtr& scaleUniform, const KnobDoublePtr& rotate, const KnobDoublePtr& skewX,
                              const KnobDoublePtr& skewY, const KnobChoicePtr& skewOrder, const KnobDoublePtr& center,
                              const KnobBoolPtr& invert, const KnobBoolPtr& interactive);
    void addCornerPinInteract(const KnobDoublePtr& from1, const KnobDoublePtr& from2, const KnobDoublePtr& from3,
                              const KnobDoublePtr& from4, const KnobDoublePtr& to1, const KnobDoublePtr& to2,
                              const KnobDoublePtr& to3, const KnobDoublePtr& to4, const KnobBoolPtr& enable1,
                              const KnobBoolPtr& enable2, const KnobBoolPtr& enable3, const KnobBoolPtr& enable4,
                              const KnobChoicePtr& overlayPoints, const KnobBoolPtr& invert,
                              const KnobBoolPtr& interactive);
    /// Hands the GUI object the handles that were added before it existed.
    void initializeHostOverlays();
    void removePositionHostOverlay(KnobI* knob);
    bool hasHostOverlay() const;
    bool hasHostOverlayForParam(const KnobI* knob) const;
    bool hasOverlay() const;
    bool shouldDrawOverlay() const;
    bool canHandleRenderScaleForOverlays() const;
    bool getOverlayColor(double* r, double* g, double* b) const;
    void setCurrentViewportForHostOverlays(OverlaySupport* viewport);
    void setCurrentCursor(CursorEnum cursor);
    bool setCurrentCursor(const QString& customCursorFile);

    void drawHostOverlay(double time, const RenderScale& scale, ViewIdx view);
    /// These return whether a handle consumed the event.
    bool onOverlayPenDownDefault(double time, const RenderScale& scale, ViewIdx view, const QPointF& viewportPos,
                                 const QPointF& pos, double pressure);
    bool onOverlayPenDoubleClickedDefault(double time, const RenderScale& scale, ViewIdx view,
                                          const QPointF& viewportPos, const QPointF& pos);
    bool onOverlayPenMotionDefault(double time, const RenderScale& scale, ViewIdx view, const QPointF& viewportPos,
                                   const QPointF& pos, double pressure);
    bool onOverlayPenUpDefault(double time, const RenderScale& scale, ViewIdx view, const QPointF& viewportPos,
                               const QPointF& pos, double pressure);
    bool onOverlayKeyDownDefault(double time, const RenderScale& scale, ViewIdx view, Key key,
                                 KeyboardModifiers modifiers);
    bool onOverlayKeyUpDefault(double time, const RenderScale& scale, ViewIdx view, Key key,
                               KeyboardModifiers modifiers);
    bool onOverlayKeyRepeatDefault(double time, const RenderScale& scale, ViewIdx view, Key key,
                                   KeyboardModifiers modifiers);
    bool onOverlayFocusGainedDefault(double time, const RenderScale& scale, ViewIdx view);
    bool onOverlayFocusLostDefault(double time, const RenderScale& scale, ViewIdx view);

    // Shapes, strokes and tracks. Each is null for a node that has none.

    RotoContextPtr getRotoContext() const;
    TrackerContextPtr getTrackerContext() const;
    /// Makes this an internal node of the tree that renders `item`.
    void attachRotoItem(const std::shared_ptr<PaintItemI>& item);
    RotoDrawableItemPtr getAttachedRotoItem() const;
    /// The same three, for rooms that need no more than the interfaces.
    std::shared_ptr<RotoContextI> getRotoContextI() const;
    std::shared_ptr<TrackerContextI> getTrackerContextI() const;
    std::shared_ptr<PaintItemI> getAttachedPaintItemI() const;
    std::uint64_t getRotoAge() const;

    // The stroke being drawn

    void setWhileCreatingPaintStroke(bool creating);
    bool isDuringPaintStrokeCreation() const;
    void prepareForNextPaintStrokeRender();
    /// Bracket a render made while painting, on a node that is not itself a paint node.
    void setLastPaintStrokeDataNoRotopaint();
    void invalidateLastPaintStrokeDataNoRotopaint();
    /// Whether a render has taken the area of the latest movement since the last preparation.
    bool isLastPaintStrokeBitmapCleared() const;
    void clearLastPaintStrokeRoD();
    RectD getPaintStrokeRoD_duringPainting() const;
    /// These three throw std::logic_error when they need the attached stroke and there is none.
    void getPaintStrokeRoD(double time, RectD* bbox) const;
    void getLastPaintStrokePoints(double time, unsigned int mipMapLevel, std::list<StrokePoints>* strokes,
                                  int* strokeIndex) const;
    ImagePtr getOrRenderLastStrokeImage(unsigned int mipMapLevel, double par, const ImagePlaneDesc& components,
                                        ImageBitDepthEnum depth) const;

public Q_SLOTS:
    void setKnobsAge(quint64 newAge);
    /// Applies the edits that were held back while the node rendered.
    void dequeueActions();
    void doRefreshEdgesGUI();
    void computePreviewImage(double time);
    void refreshPreviewImage(double time);
    void notifySettingsPanelClosed(bool closed);

Q_SIGNALS:
    void activated(bool triggerRender);
    void deactivated(bool triggerRender);
    void labelChanged(QString label);
    void scriptNameChanged(QString name);
    void nodeExtraLabelChanged(QString text);

    void inputsInitialized();
    void inputChanged(int inputNb);
    void outputsChanged();
    /// The node connected to that input has a new label.
    void inputLabelChanged(int inputNb, QString label);
    /// The input itself has a new label.
    void inputEdgeLabelChanged(int inputNb, QString label);
    void inputVisibilityChanged(int inputNb);
    void refreshEdgesGUI();

    void knobsInitialized();
    void knobsAgeChanged(quint64 age);
    void allKnobsSlaved(bool slaved);
    void knobsLinksChanged();
    void knobSlaved();
    void previewKnobToggled();
    void disabledKnobToggled(bool disabled);
    void hideInputsKnobChanged(bool hidden);
    void rightClickMenuKnobPopulated();
    void outputLayerChanged();
    void availableViewsChanged();
    void settingsPanelClosed(bool closed);
    void canUndoChanged(bool canUndo);
    void canRedoChanged(bool canRedo);

    void persistentMessageChanged();
    void streamWarningsChanged();

    void previewImageChanged(double time);
    /// As previewImageChanged(), but also when automatic previews are off.
    void previewRefreshRequested(double time);
    void s_refreshPreviewsAfterProjectLoadRequested();

    void renderingStarted();
    void renderingEnded();
    void inputNIsRendering(int inputNb);
    void inputNIsFinishedRendering(int inputNb);
    void pluginMemoryUsageChanged(qint64 bytes);

    /// The node's requests to itself, served on the main thread.
    void mustComputeHashOnMainThread();
    void mustDequeueActions();
    void refreshIdentityStateRequested();

private:
    void onMasterNodeDeactivated();
    void onParentMultiInstanceInputChanged(int inputNb);
    void onRefreshIdentityStateRequestReceived();

    const std::unique_ptr<Implementation> _imp;
};

}  // namespace Ombrix
