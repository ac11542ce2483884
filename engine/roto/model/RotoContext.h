#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "engine/EngineFwd.h"
#include "engine/base/geometry/ViewIdx.h"
#include "engine/node/NodeContexts.h"
#include "engine/roto/RotoStrokeType.h"
#include "engine/roto/model/RotoItem.h"

namespace Ombrix {

class RotoContextSerialization;
class RotoContextParams;

/// Keeps the script attributes of a context's items, at paths that mirror the layer tree. The scripting side
/// installs one; without it the items have no attributes. Main thread.
class RotoScriptAttributesI {
public:
    virtual ~RotoScriptAttributesI() = default;

    /// The item and, for a layer, everything below it.
    virtual void declareItem(const RotoItemPtr& item) = 0;
    virtual void removeItem(const RotoItemPtr& item) = 0;
    /// Both are fully qualified item names.
    virtual void renameItem(const std::string& oldFullName, const std::string& newFullName) = 0;
};

/// The items of one roto or roto-paint node: a tree of layers whose leaves are shapes and paint strokes, their
/// selection, the editing flags of the roto tools, and an age that every change raises. The node holds the context
/// by a shared pointer; the context holds the node, and the items hold the context, weakly.
///
/// The tree, the selection and the items are changed on the main thread; render threads read the layers, the
/// selection and the age under the context's lock. The context's lock comes before any item's lock and is never
/// held while items are inserted, nodes are made or signals are emitted.
class RotoContext : public QObject, public RotoContextI, public std::enable_shared_from_this<RotoContext> {
    Q_OBJECT

public:
    static RotoContextPtr create(const NodePtr& node);
    ~RotoContext() override;

    // Ownership and state.
    /// Null once the node is gone.
    NodePtr getNode() const;
    /// The roto-paint node paints by default; the roto node only draws shapes.
    bool isRotoPaint() const;
    /// The timeline's current frame; 0 without an application.
    int getTimelineCurrentTime() const;
    bool isEmpty() const;
    /// Every layer, flat, the base layer first. Main thread.
    const std::list<RotoLayerPtr>& getLayers() const;
    RotoItemPtr getLastInsertedItem() const;
    /// The owning node's script name; empty without one. Any thread.
    std::string getRotoNodeName() const;

    // Layers.
    /// Registers a layer made outside the context (undo, copy, load); nothing when it is registered already.
    void addLayer(const RotoLayerPtr& layer);
    RotoLayerPtr getLayerByName(const std::string& name) const;
    /// The deepest layer that holds or is a selected item; of equal depths the first selected decides.
    RotoLayerPtr findDeepestSelectedLayer() const;
    RotoLayerPtr getDeepestSelectedLayer() const;

    // Items and names.
    /// `baseName` followed by the first number that no item of the tree has, as its name or as its label.
    std::string generateUniqueName(const std::string& baseName) const;
    /// Layer, shape or stroke; null when there is none.
    RotoItemPtr getItemByName(const std::string& name) const;
    /// The shape or stroke of the tree, in a layer that is off too, whose own parameter `knob` is; null for any other
    /// parameter, and for one of an item taken out of the tree.
    RotoDrawableItemPtr getItemOwningKnob(const KnobI& knob) const;
    /// Inserts an existing item into `layer` before the child at `indexInLayer` and announces it with that index.
    void addItem(const RotoLayerPtr& layer, int indexInLayer, const RotoItemPtr& item,
                 RotoItem::SelectionReasonEnum reason);

    // Creating and removing.
    void createBaseLayer() override;
    /// In the deepest selected layer, or the base layer; selected.
    RotoLayerPtr addLayer();
    RotoLayerPtr getOrCreateBaseLayer();
    /// A selected shape with one point, first in the deepest selected layer. With auto-keying on, the shape is
    /// keyed at the current frame.
    BezierPtr makeBezier(double x, double y, const std::string& baseName, double time, bool isOpenBezier);
    /// A closed four-point ellipse around (x, y) or below its top point.
    BezierPtr makeEllipse(double x, double y, double diameter, bool fromCenter, double time);
    /// A closed square from its top-left corner (x, y), extending towards +x and -y.
    BezierPtr makeSquare(double x, double y, double initialSize, double time);
    RotoStrokeItemPtr makeStroke(RotoStrokeType type, const std::string& baseName, bool clearSel);
    /// Takes the item out of its layer; a removed layer keeps its sub-tree, so that it can be inserted again.
    void removeItem(const RotoItemPtr& item, RotoItem::SelectionReasonEnum reason = RotoItem::eSelectionReasonOther);
    void removeItemRecursively(const RotoItemPtr& item, RotoItem::SelectionReasonEnum reason);
    /// A link of a parameter to a parameter of an item that leaves the tree: of one dimension, or for `dimension` -1
    /// the whole parameter as an alias.
    struct FollowerLink {
        KnobIWPtr follower;
        int dimension = -1;
        KnobIWPtr master;
        int masterDimension = -1;
    };
    using FollowerLinks = std::vector<FollowerLink>;
    /// Lets each parameter that follows a parameter of `items`, or of the items their layers hold, go of it, keeping
    /// the value it had, and answers those links: a project could not keep them once the items are out of the tree.
    /// A parameter of those items themselves keeps its link.
    static FollowerLinks unlinkFollowersOf(const std::list<RotoItemPtr>& items);
    /// Ties again each of `links` whose follower and master are still there and whose follower took no other master.
    static void relinkFollowers(const FollowerLinks& links);

    // Editing flags, age and re-render.
    void setAutoKeyingEnabled(bool enabled);
    bool isAutoKeyingEnabled() const;
    void setFeatherLinkEnabled(bool enabled);
    bool isFeatherLinkEnabled() const;
    void setRippleEditEnabled(bool enabled);
    bool isRippleEditEnabled() const;
    void incrementAge();
    std::uint64_t getAge() const override;
    /// Raises the age and re-renders the node.
    void evaluateChange();

    // Selection.
    /// In selection order, each item once.
    std::list<RotoItemPtr> getSelectedItems() const;
    bool isSelected(const RotoItemPtr& item) const;
    void select(const RotoItemPtr& item, RotoItem::SelectionReasonEnum reason);
    void deselect(const RotoItemPtr& item, RotoItem::SelectionReasonEnum reason);
    void clearSelection(RotoItem::SelectionReasonEnum reason);
    /// Without a signal; a layer brings its children. Selecting never changes an item's values.
    void selectInternal(const RotoItemPtr& item);
    void deselectInternal(const RotoItemPtr& item);
    RotoItemPtr getLastItemLocked() const;

    // Reports of the items.
    void onItemLockedChanged(const RotoItemPtr& item, RotoItem::SelectionReasonEnum reason);
    void onItemScriptNameChanged(const RotoItemPtr& item);
    void onItemLabelChanged(const RotoItemPtr& item);
    /// An item's value changed: redraw the overlays and re-render.
    void onItemKnobChanged();

    // Paint tree.
    /// The drawable items, in the order in which they are rendered (the last one ends on top). Items of
    /// deactivated layers are left out. Any thread.
    std::list<RotoDrawableItemPtr> getCurvesByRenderOrder() const;
    /// Rewires the items' nodes in render order; nothing while loading.
    void refreshRotoPaintTree();
    void getRotoPaintTreeNodes(NodesList* nodes) const override;
    NodePtr getRotoPaintBottomMergeNode() const override;
    void setWhileCreatingPaintStrokeOnMergeNodes(bool creating);
    bool isLoading() const;

    // Script attributes.
    void setScriptAttributes(const std::shared_ptr<RotoScriptAttributesI>& attributes);
    void declareItemAsPythonField(const RotoItemPtr& item);
    void removeItemAsPythonField(const RotoItemPtr& item);
    void changeItemScriptName(const std::string& oldFullName, const std::string& newFullName);
    void declarePythonFields() override;

    // Records.
    void save(RotoContextSerialization* record) const;
    /// Fills the existing base layer.
    void load(const RotoContextSerialization& record);
    void loadFrom(const NodeSerialization& record) override;
    void saveTo(NodeSerialization* record) const override;
    void restoreLinks(const NodeSerialization& record, const NodesList& allNodes,
                      const ScriptNameMapping& scriptNameChanges) override;
    KnobsVec getItemsKnobs() const override;
    KnobsVec getExportedItemsKnobs() const override;
    /// Commits the edits made while the node rendered; true when there were some.
    bool dequeueGuiActionsOfShapes();
    void dequeueGuiActions() override;
    void exportToPython(ScriptWriter& script) const override;

    RotoContextPtr asRotoContext() override { return shared_from_this(); }

    // The node's side: the context parameters, selection, paint tree, regions, evaluation and records. Defined in
    // engine/roto/params and engine/roto/node.

    /// Creates the five pages of node-level parameters on the node's effect, with their transform handles. The
    /// node's effect calls it once, right after create(), before its own parameters.
    void createParameters();
    /// Null before createParameters().
    const RotoContextParams* getParameters() const;
    /// Null when it is gone.
    KnobColorPtr getColorKnob() const;
    /// The selected shapes and strokes, a selected layer's below it included; each once, in selection order.
    std::list<RotoDrawableItemPtr> getSelectedCurves() const;
    void select(const std::list<RotoItemPtr>& items, RotoItem::SelectionReasonEnum reason);
    void deselect(const std::list<RotoItemPtr>& items, RotoItem::SelectionReasonEnum reason);
    /// Clears the selection, then selects the item that follows `item` in its layer, if any.
    void clearAndSelectPreviousItem(const RotoItemPtr& item, RotoItem::SelectionReasonEnum reason);

    /// The render order; with `onlyActivated`, only the items active at the node's current time. Any thread.
    std::list<RotoDrawableItemPtr> getCurvesByRenderOrder(bool onlyActivated) const;
    /// The number of items active at the current time.
    int getNCurves() const;
    /// True when `items` is not empty, they share one operator and no stroke uses a brush other than solid; the
    /// shared operator then goes to `op`.
    static bool isRotoPaintTreeConcatenatableInternal(const std::list<RotoDrawableItemPtr>& items, int* op);
    bool isRotoPaintTreeConcatenatable() const;
    /// A merge node of the context with a free item input, whose index goes to `inputIndex`; null (index
    /// untouched) when a new one is needed and cannot be made. Main thread.
    NodePtr getOrCreateGlobalMergeNode(int* inputIndex);
    /// Rebuilds the paint tree; the argument is ignored.
    void onRotoPaintInputChanged(const NodePtr& node);
    /// The union of the non-empty boxes of the active items at `time`, in canonical coordinates; (0, 0, 0, 0) when
    /// none counts. The stroke being drawn counts with the region painted so far. Any thread.
    void getItemsRegionOfDefinition(const std::list<RotoItemPtr>& items, double time, ViewIdx view, RectD* rod) const;
    /// The same over every item of the context.
    void getMaskRegionOfDefinition(double time, ViewIdx view, RectD* rod) const;
    /// The unlocked shape whose drawn outline or feather passes within `acceptance` of (x, y) at the current frame,
    /// a selected one first, else the first listed; null when none. The segment, its parameter and whether the
    /// feather was hit go to the outputs. Main thread.
    BezierPtr isNearbyBezier(double x, double y, double acceptance, int* index, double* t, bool* feather) const;

    /// Handles the context's buttons; false for any other parameter. An edit of a node-level parameter goes to
    /// every selected item that has a parameter of that script name.
    bool knobChanged(KnobI* knob, ValueChangedReasonEnum reason, ViewSpec view, double time,
                     bool originatedFromMainThread);
    /// `center` (and `cloneCenter`) at the middle of the selected items' box at the current frame.
    void resetTransformsCenter(bool doClone, bool doTransform);
    void resetTransformCenter();
    void resetCloneTransformCenter();
    void resetTransform();
    void resetCloneTransform();
    /// The keyframe commands of the roto panel, on the selected shapes and the shapes of selected layers.
    void setKeyframeOnSelectedCurves();
    void removeKeyframeOnSelectedCurves();
    void removeAnimationOnSelectedCurves();
    void goToPreviousKeyframe();
    void goToNextKeyframe();
    /// Appends the keyframe times of each active shape, in render order.
    void getBeziersKeyframeTimes(std::list<double>* times) const;
    /// An interval of zero length at `time`: the context has no motion blur.
    void getGlobalMotionBlurSettings(double time, double* startTime, double* endTime, double* timeStep) const;

    /// Re-renders the viewers downstream without changing the age or the node's hash (pen samples).
    void evaluateChange_noIncrement();
    void clearViewersLastRenderedStrokes();
    void emitRefreshViewerOverlays();
    // The full-quality render that follows a paint stroke. Any thread.
    bool isDoingNeatRender() const;
    bool mustDoNeatRender() const;
    void setIsDoingNeatRender(bool doing);
    /// Main thread, on pen up: asks for the neat render and waits for one that has started.
    void evaluateNeatStrokeRender();

Q_SIGNALS:
    void breakMultiStroke();
    void selectionChanged(int reason);
    void itemInserted(int index, int reason);
    void itemRemoved(const RotoItemPtr& item, int reason);
    void refreshViewerOverlays();
    void itemLockedChanged(int reason);
    void itemScriptNameChanged(const RotoItemPtr& item);
    void itemLabelChanged(const RotoItemPtr& item);

public Q_SLOTS:
    void onAutoKeyingChanged(bool enabled);
    void onFeatherLinkChanged(bool enabled);
    void onRippleEditChanged(bool enabled);
    /// A value of a selected item changed: the node-level parameter of that script name shows it.
    void onSelectedKnobCurveChanged();
    void onLifeTimeKnobValueChanged(ViewSpec view, int dimension, int reason);

private:
    explicit RotoContext(const NodePtr& node);

    RotoLayerPtr addLayerInternal(bool declareToPython);
    /// Calls `visit` for each shape and stroke of the tree, depth first, until it answers false.
    void forEachDrawable(const std::function<bool(const RotoDrawableItemPtr&)>& visit) const;
    /// The caller holds the context mutex.
    RotoLayerPtr deepestSelectedLayerLocked() const;
    /// The layer that receives a new shape or stroke; creates the base layer when there is none.
    RotoLayerPtr findTargetLayer();

    struct Implementation;
    std::unique_ptr<Implementation> _imp;

    /// Makes the paint tree's connections, leaving the refresh of what depends on them to the caller.
    void wirePaintTree();
    /// A new merge node of the context, appended to its list; null when the merge plug-in cannot be made.
    NodePtr createGlobalMergeNode();
    /// The paint tree's nodes follow the node that owns them into and out of the graph.
    void setPaintTreeActivated(bool activated);

    // The node's side (see above): its own state and lock.
    struct NodeSide;
    struct NodeSideDeleter {
        void operator()(NodeSide* side) const;
    };
    static NodeSide* makeNodeSide();
    std::unique_ptr<NodeSide, NodeSideDeleter> _nodeSide{makeNodeSide()};
};

}  // namespace Ombrix
