#pragma once

#include <functional>
#include <list>
#include <memory>

#include "engine/roto/model/RotoItem.h"

namespace Ombrix {

using RotoItems = std::list<RotoItemPtr>;

/// An item that holds others in order: the order of saving and copying, from which the context derives the render
/// order. Each child is listed once and names this layer as its parent. Changing the list keeps the children's
/// script attributes and the context's paint tree in step; copying and loading leave that to the caller.
///
/// The list is changed on the main thread under the item mutex; other threads read it through getItems_mt_safe().
/// Locks go from layer to child, never back.
class RotoLayer : public RotoItem {
    Q_OBJECT

public:
    RotoLayer(const RotoContextPtr& context, const std::string& name, const RotoLayerPtr& parent);
    ~RotoLayer() override;

    /// A copy of `other` and its whole sub-tree (shapes and strokes with all their data), with the same names.
    /// The copy's sub-layers are registered with the context.
    static RotoLayerPtr makeCopy(const RotoLayer& other);

    /// Main thread only.
    const RotoItems& getItems() const;
    RotoItems getItems_mt_safe() const;
    /// -1 when the item is not a child.
    int getChildIndex(const RotoItemPtr& item) const;
    /// Calls `visit` under the layer's mutex on each child that follows `after` (on every child when it is null, on
    /// none when it is not a child), until one call answers true, and tells whether one did. `visit` may read the
    /// children and their sub-trees but change nothing. Any thread.
    bool visitChildrenAfter(const RotoItem* after, const std::function<bool(const RotoItemPtr&)>& visit) const;

    /// Appends the item, taking it out of its former layer (this one included). Refuses (false) an item of another
    /// context, this layer or a layer above it.
    bool addItem(const RotoItemPtr& item, bool declareToPython = true);
    /// Inserts the item before the child at `index` counted on the list without it: 0 first, -1 or any index past
    /// the end appends, -2 before the last child. Refuses as addItem does.
    bool insertItem(const RotoItemPtr& item, int index);
    /// Takes a child out and clears its parent. An item that this layer does not list is left alone.
    /// Each of these three changes the owning node's hash and re-renders it when it changes the tree. Main thread.
    void removeItem(const RotoItemPtr& item);

    /// Copies the item fields and, from a layer, the children in full.
    void clone(const RotoItem* other) override;
    /// Throws std::logic_error for a record that is not a layer's.
    void save(RotoItemSerialization* record) const override;
    /// Rebuilds the sub-tree; throws std::bad_cast for a record that is not a layer's. Every child takes this layer
    /// as its parent. Declares no script attribute and leaves the paint tree alone.
    void load(const RotoItemSerialization& record) override;

private:
    /// Whether `item` may become a child: of this context, and neither this layer nor one above it.
    bool canHold(const RotoItemPtr& item) const;

    struct Implementation;
    std::unique_ptr<Implementation> _imp;
};

}  // namespace Ombrix
