#pragma once

#include <QObject>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "engine/EngineFwd.h"
#include "engine/base/geometry/ViewIdx.h"
#include "engine/node/NodeContexts.h"
#include "engine/roto/RotoStrokeType.h"
#include "engine/roto/model/RotoItem.h"

namespace Ombrix {

class RotoContextSerialization;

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
    /// `baseName` followed by the first number that no item of the tree has.
    std::string generateUniqueName(const std::string& baseName) const;
    /// Layer, shape or stroke; null when there is none.
    RotoItemPtr getItemByName(const std::string& name) const;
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
    RotoItemPtr getLastLockedItem() const;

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
    /// Commits the edits made while the node rendered; true when there were some.
    bool dequeueGuiActionsOfShapes();
    void dequeueGuiActions() override;
    void exportToPython(ScriptWriter& script) const override;

    RotoContextPtr asRotoContext() override { return shared_from_this(); }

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

private:
    explicit RotoContext(const NodePtr& node);

    RotoLayerPtr addLayerInternal(bool declareToPython);
    /// The caller holds the context mutex.
    RotoLayerPtr deepestSelectedLayerLocked() const;
    /// The layer that receives a new shape or stroke; creates the base layer when there is none.
    RotoLayerPtr findTargetLayer();

    struct Implementation;
    std::unique_ptr<Implementation> _imp;
};

}  // namespace Ombrix
