#pragma once

// The state behind Node. Only the sources of this room include it.

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/effect/EffectTypes.h"
#include "engine/image/ImagePlaneDesc.h"
#include "engine/node/Node.h"
#include "engine/node/graph/InputDescriptions.h"
#include "engine/node/graph/NodeConnections.h"
#include "engine/node/graph/RenderingFlags.h"
#include "engine/node/params/HostParams.h"
#include "engine/node/params/NodeLinks.h"
#include "engine/node/state/Guarded.h"
#include "engine/node/state/ImageLocks.h"
#include "engine/node/state/PreviewGate.h"
#include "engine/node/state/RenderNotifications.h"
#include "engine/node/state/ScriptReach.h"

namespace Ombrix {

class NodeRenderWatcher;

/// The built-in nodes that the graph treats apart.
enum class NodeKind { Ordinary, Backdrop, GroupInput, GroupOutput, OneView, Precomp, Viewer };

struct NodeNames {
    std::string scriptName;
    std::string label;
    std::string cacheID;
};

struct PyPlugIdentity {
    /// False once the user has edited the group.
    bool active = false;
    std::string module;
    std::string id;
    std::string label;
    std::string description;
    std::string iconFilePath;
    std::list<std::string> grouping;
    int majorVersion = 0;
};

struct RenderCapabilities {
    /// What the effect declared when the node was loaded.
    std::atomic<RenderSafetyEnum> pluginSafety{eRenderSafetyInstanceSafe};
    std::atomic<RenderSafetyEnum> safety{eRenderSafetyInstanceSafe};
    std::atomic<PluginOpenGLRenderSupport> openGL{ePluginOpenGLRenderSupportNone};
    std::atomic<SequentialPreferenceEnum> sequential{eSequentialPreferenceNotSequential};
    std::atomic<bool> tiles{false};
    std::atomic<bool> canTransform{false};
    std::atomic<bool> draftModeUsed{false};
    std::atomic<bool> alpha0ForRGBToRGBA{false};
    /// These two are written while the node is set up.
    std::list<ImageBitDepthEnum> depths;
    bool glFinishBeforeRender = false;
};

struct PersistentMessage {
    QString text;
    MessageTypeEnum type = eMessageTypeInfo;
    /// Set with `untilCleared`: a render that begins leaves it (Node::clearRenderMessage).
    bool untilCleared = false;
};

/// Written on the main thread while the family is created or loaded, except `children`.
struct MultiInstanceFamily {
    bool isParent = false;
    std::string parentName;
    NodeWPtr parent;
    Guarded<std::vector<NodeWPtr>> children;
};

struct PaintStrokeState {
    /// Written before the node first renders.
    std::weak_ptr<PaintItemI> item;
    std::atomic<bool> creating{false};
    std::atomic<bool> bitmapCleared{false};
    /// Held while the accumulated stroke image is drawn into.
    std::mutex drawingMutex;
};

/// Main thread.
struct InputEdition {
    int depth = 0;
    bool hasChanges = false;
};

/// An input of another node.
struct InputSlot {
    NodeWPtr node;
    int inputNb = 0;
};

/// One node that another's input-related data was computed from, and what it gave at that moment.
struct InputStamp {
    NodeWPtr node;
    std::uint64_t metadataGeneration = 0;
    std::uint64_t layersGeneration = 0;
};

/// What one layer or mask menu was last filled from: the node whose layers it lists and their count then, the
/// planes added to the menu's own node and, for the output menu, the project's default layers.
struct MenuFill {
    KnobChoiceWPtr menu;
    NodeWPtr source;
    std::uint64_t layersGeneration = 0;
    std::list<ImagePlaneDesc> userPlanes;
    std::shared_ptr<const std::list<ImagePlaneDesc>> projectLayers;
};

/// What a node's metadata and layer menus were last computed from. While it holds, an upstream change that
/// leaves every input's metadata and layers alone needs only a new hash here.
struct InputRelatedSources {
    bool known = false;
    std::vector<InputStamp> stamps;
    /// The answer that the layers the node offers to those it feeds were last read from (those it passes through,
    /// then those it produces), the hash and frame they were read at, and a count that goes up when they change.
    ComponentsNeededPtr offered;
    bool offeredKnown = false;
    std::uint64_t offeredHash = 0;
    int offeredFrame = 0;
    std::uint64_t layersGeneration = 0;
    std::vector<MenuFill> menus;
};

/// A number that no other node of this process has had.
std::uint64_t nextNodeSerial();

struct Node::Implementation {
    Implementation(Node& owner, const AppInstancePtr& app, const NodeCollectionPtr& group, Plugin* plugin);

    static Implementation& of(const Node& node) { return *node._imp; }

    /// Null once the application instance is gone.
    ProjectPtr project() const;
    /// Also true once the application instance is gone.
    bool isProjectClosing() const;
    bool isLoadingProject() const;
    bool isCreatingNodeTree() const;
    int currentFrame() const;
    /// The node of the group that holds this one; null at the top level.
    NodePtr groupNode() const;
    /// The internal nodes of the shapes and strokes.
    NodesList rotoTreeNodes() const;
    /// Writes to the error log, in the node's colour.
    void logError(const std::string& source, const QString& text) const;

    Node& node;

    // Set while the node is created, before another thread can see it.
    const AppInstanceWPtr app;
    const NodeCollectionWPtr group;
    const std::weak_ptr<NodeGroup> enclosingGroup;
    const NodeKind kind;
    NodeWPtr ioContainer;
    EffectInstanceWPtr precomp;
    bool partOfProject = true;
    bool createdSilently = false;
    std::shared_ptr<RotoContextI> rotoContext;
    std::shared_ptr<TrackerContextI> trackerContext;
    HostParams params;
    MultiInstanceFamily family;

    // Any thread.
    std::atomic<Plugin*> plugin;
    Guarded<EffectInstancePtr> effect;
    /// The effect again, when it is a group.
    std::atomic<NodeGroup*> effectAsGroup{nullptr};
    Guarded<NodeNames> names;
    Guarded<PyPlugIdentity> pyPlug;
    Guarded<std::weak_ptr<NodeGuiI>> gui;
    Guarded<PersistentMessage> persistentMessage;
    Guarded<std::map<StreamWarningEnum, QString>> streamWarnings;
    Guarded<std::list<ImagePlaneDesc>> userComponents;
    NodeConnections connections;
    InputDescriptions inputs;
    NodeLinks links;
    RenderCapabilities capabilities;
    RenderingFlags renderingFlags;
    RenderNotifications renderNotices;
    RenderNotifications inputNotices;
    ImageLocks imageLocks;
    PreviewGate preview;
    PaintStrokeState stroke;
    std::recursive_mutex renderInstancesSharedMutex;
    std::atomic<std::uint64_t> knobsAge{0};
    /// 0 until it is first computed.
    std::atomic<std::uint64_t> hash{0};
    /// Tells this node from any other that had its name and age earlier in the process.
    const std::uint64_t serial = nextNodeSerial();
    std::atomic<bool> created{false};
    std::atomic<bool> activated{true};
    std::atomic<bool> beingDestroyed{false};
    std::atomic<bool> inputRelatedDataDirty{true};
    std::atomic<bool> identityRefreshPending{false};
    std::atomic<bool> panelVisible{false};
    /// Whether a parameter has keys, with the curves' keyed generation it was worked out at (shifted left by one);
    /// 0 before the first answer.
    std::atomic<std::uint64_t> animatedKnobs{0};

    // Main thread.
    InputEdition inputEdition;
    int inputRelatedDataRefreshDepth = 0;
    InputRelatedSources inputRelatedSources;
    /// False while a deactivated node is left out of its inputs' output lists.
    bool listedByInputs = true;
    /// The slots of such nodes, in either copy, that hold this one: readers that its output lists do not show.
    int unlistedReaders = 0;
    bool restoredFromRecord = false;
    bool keyframesOnTimeline = false;
    /// The marks that an instance of a multi-instance node put on the time line for its keys, while they are shown:
    /// the ones it takes back, whatever keys it has by then.
    std::list<int> timelineMarks;
    /// The inputs that the last deactivation let go of.
    std::vector<InputSlot> deactivatedOutputs;
    /// The message that the last deactivation cleared: the node comes back with it, as it was when it went.
    PersistentMessage deactivatedMessage;
    /// The group members and instances that the last deactivation switched off with it: the ones that come back with
    /// it. One that was off already (deleted, or taken from its parent's table) stays off.
    std::vector<std::weak_ptr<Node>> membersSwitchedOff;
    std::vector<QMetaObject::Connection> masterConnections;
    std::vector<HostOverlayKnobsPtr> pendingOverlays;
    std::vector<std::string> createdViews;
    std::shared_ptr<NodeRenderWatcher> destroyWatcher;
};

inline Node::Implementation& stateOf(const Node& node) {
    return Node::Implementation::of(node);
}

/// A text for the user, translated in the node's context.
QString nodeText(const char* source);

/// For a node coming back from deactivation: when an activated node of its collection took its script name in the
/// meantime, it takes the first free "name_2", "name_3"... and the expressions that reach it follow.
void takeFreeNameIfTaken(Node& node);

}  // namespace Ombrix
